/*
 * Runs the operation page: it loads walls, signals, modes, rights and devices from the library and
 * builds from them the wall and seat tree, the chosen wall's mode table, six-tile preview pages
 * and seven-tile audio pages. Each show queues a reload that frees and refills every vector and
 * rebuilds the views in order, or only replaces the picture clients when the server is not
 * connected or the device check fails. The chosen wall is a copy reached through m_currentWall,
 * whose address the panel holds. A timer polls audio routes while the page is shown. Modes are
 * built from the panel's windows and the routes, and are recalled by reopening them.
 */
#include "operation/coptinterface.h"

#include "common/channelblock.h"
#include "common/logging.h"
#include "operation/caudioview.h"
#include "operation/cmodeedit.h"
#include "operation/csignalpreview.h"
#include "operation/wallpanel.h"
#include "platform/heapmemory.h"
#include "preview/cgetimage.h"
#include "preview/imagemetatype.h"
#include "preview/nosignalpicture.h"
#include "tessafoldmanage.h"
#include "ui_coptinterface.h"
#include "widgets/csignaltree.h"
#include "widgets/customtabstyle.h"
#include "widgets/dialogconventions.h"
#include "widgets/hiddenrows.h"
#include "widgets/messageboxes.h"
#include "widgets/resourceicons.h"

#include <QFontMetrics>
#include <QMouseEvent>
#include <QSlider>
#include <QTimer>
#include <QToolButton>

#include <cstring>
#include <memory>

#include <algorithm>

using namespace ClientLib;

namespace {

// findChosenWallAgain tells the seats top apart by comparing its text with kSeatsTop, so the tops
// must keep exactly these texts.
const QString kWallsTop = QStringLiteral("显示墙");
const QString kSeatsTop = QStringLiteral("坐席");

// Signals of these types have a preview node: unset, DHD, AHD, CV, NET.
bool isPreviewable(const SIGNAL_RESOURCE* signal)
{
    // This is a comparison, not a list: any type whose value is at or below SIGTYPE_NET passes, so
    // the order of the type constants decides.
    return signal->signalType <= SIGTYPE_NET;
}

// A hidden tile keeps its share of the layout. Hiding the unused tiles of a last page therefore
// leaves the others where they were.
void keepPlaceWhenHidden(QWidget* widget)
{
    QSizePolicy policy = widget->sizePolicy();
    policy.setRetainSizeWhenHidden(true);
    widget->setSizePolicy(policy);
}

bool contains(const QString& name, const QString& text)
{
    // An empty search text matches every name. Otherwise the name must contain the text, ignoring
    // case.
    return text.isEmpty() || name.contains(text, Qt::CaseInsensitive);
}

// The function key's width beyond its text (the indicator and a margin),
// and its least width, as the form gives it.
constexpr int kKeyTextMargin = 35;
constexpr int kKeyMinWidth = 150;

// The number of audio tiles on a page. Paging moves m_audioIndex by this many entries.
constexpr int kAudioTiles = 7;
// The route polling period while the page is shown and at least one channel exists.
constexpr int kAudioRefreshMs = 200;

// The boxes of the audio controls: a refused open, and the other three.
void openAudioBox()
{
    MessageBoxes::warning(nullptr, QStringLiteral("提示"), QStringLiteral("打开音频操作失败！"), QStringLiteral("是(Y)"));
}

void soundBox()
{
    // Unlike the other boxes, this one offers a standard OK button rather than a custom text.
    MessageBoxes::warning(nullptr, QStringLiteral("提示"), QStringLiteral("声音操作失败!"), QMessageBox::Ok);
}

} // namespace

// The user record, the audio channel vector and the picture client vector are owned here and freed
// in the destructor.
COptInterface::COptInterface(QWidget* parent)
    : QWidget(parent),
      m_ui(new Ui_COptInterface),
      m_user(new USER_RESOURE),
      m_audioChannels(new QVector<AudioChannelInfo>),
      m_imageClients(new QVector<CGetImage*>)
{
    m_ui->setupUi(this);

    // The timer is only started by executeComplexOpt, and only when the strip has channels.
    m_timer = new QTimer(this);
    connect(m_timer, &QTimer::timeout, this, &COptInterface::timerTimeout);

    connect(m_ui->radioButton_FuncKey, &QAbstractButton::clicked, this, &COptInterface::OptFuncKey);
    connect(m_ui->BTN_NewCreate, &QAbstractButton::clicked, this, &COptInterface::Button_ModeNewCreate);
    connect(m_ui->BTN_Remove, &QAbstractButton::clicked, this, &COptInterface::Button_ModeRemove);
    connect(m_ui->BTN_Replace, &QAbstractButton::clicked, this, &COptInterface::Button_ModeReplace);
    connect(m_ui->treeWidget_SeatWall, &QTreeWidget::itemDoubleClicked, this, &COptInterface::douClickedSeatWall);
    connect(m_ui->tableWidget_Pattern, &QTableWidget::itemDoubleClicked, this, &COptInterface::modeListDbclicked);
    connect(m_ui->BTN_next, &QAbstractButton::clicked, this, &COptInterface::btnViewNextClicked);
    connect(m_ui->BTN_Previous, &QAbstractButton::clicked, this, &COptInterface::btnViewPreClicked);
    connect(m_ui->BTN_next1, &QAbstractButton::clicked, this, &COptInterface::btnAoNextClicked);
    connect(m_ui->BTN_Previous1, &QAbstractButton::clicked, this, &COptInterface::btnAoPreClicked);

    CSignalPreView* const tiles[] = {m_ui->viewSignal0, m_ui->viewSignal1, m_ui->viewSignal2,
                                     m_ui->viewSignal3, m_ui->viewSignal4, m_ui->viewSignal5};
    // Preview tiles start hidden; paging shows the ones it fills. The event filter lets a left
    // press move the highlight to the pressed tile.
    for (int i = 0; i < 6; ++i) {
        m_previewViews[i] = tiles[i];
        tiles[i]->installEventFilter(this);
        keepPlaceWhenHidden(tiles[i]);
        tiles[i]->hide();
    }
    // A press on an audio tile takes the highlight off the preview tiles too.
    CAudioView* const audio[] = {m_ui->viewAudio0, m_ui->viewAudio1, m_ui->viewAudio2, m_ui->viewAudio3,
                                 m_ui->viewAudio4, m_ui->viewAudio5, m_ui->viewAudio6};
    for (int i = 0; i < kAudioTiles; ++i) {
        CAudioView* tile = audio[i];
        m_audioViews[i] = tile;
        tile->installEventFilter(this);
        // The play and volume handlers find their tile through sender(), by matching one of the
        // seven tiles' buttons or sliders.
        connect(tile->m_playBtn, &QAbstractButton::clicked, this, &COptInterface::clickAudioPlay);
        // The volume is sent on release only, never while dragging. That handler also unblocks the
        // refresh the press blocked.
        connect(tile->m_slider, &QSlider::sliderReleased, this, &COptInterface::clickAudioVolume);
        // No refresh overwrites a slider while it is held; the release
        // lets the refresh go on.
        connect(tile->m_slider, &QSlider::sliderPressed, this, [this] { m_timer->blockSignals(true); });
        connect(tile, &CAudioView::clickClose, this, &COptInterface::clickAudioClose);
        connect(tile, &CAudioView::dropSignal, this, &COptInterface::dropOpenAudio);
        keepPlaceWhenHidden(tile);
        tile->hide();
    }

    // By signature text, as the panel's slots are named.
    WallPanel* panel = m_ui->widget;
    connect(m_ui->BTN_4X4, SIGNAL(clicked()), panel, SLOT(clickWindowSize4()));
    connect(m_ui->BTN_3X3, SIGNAL(clicked()), panel, SLOT(clickWindowSize3()));
    connect(m_ui->BTN_2X2, SIGNAL(clicked()), panel, SLOT(clickWindowSize2()));
    connect(m_ui->BTN_1X1, SIGNAL(clicked()), panel, SLOT(clickWindowSize1()));
    connect(m_ui->BTN_FillWall, SIGNAL(clicked()), panel, SLOT(clickWindowMax()));
    connect(m_ui->BTN_Close, SIGNAL(clicked()), panel, SLOT(clickWindowClose()));
    connect(m_ui->BTN_Clear, SIGNAL(clicked()), panel, SLOT(clickWindowCloseall()));
    connect(m_ui->BTN_Refresh, SIGNAL(clicked()), panel, SLOT(clickWindowRefresh()));
    // Toggling widget_Key through the function key then leaves the row's other items in place.
    keepPlaceWhenHidden(m_ui->widget_Key);
    // The name follows the key's width, which the row's layout sets.
    m_ui->radioButton_FuncKey->installEventFilter(this);

    connectSearchRow(m_ui->lineEdit_2, m_ui->pushButton_3, m_ui->pushButton_4, &COptInterface::applyWallSearch);
    connectSearchRow(m_ui->lineEdit_5, m_ui->pushButton_19, m_ui->pushButton_20,
                     &COptInterface::applySignalSearch);
    connectSearchRow(m_ui->lineEdit_4, m_ui->pushButton_17, m_ui->pushButton_18, &COptInterface::applyModeSearch);

    // Before any picture client exists: their frames reach the tiles queued.
    registerImageReferenceType();
    qRegisterMetaType<QList<int>>("QList<int>");

    CustomTabStyle::styleTabs(m_ui->InputPreviewWidget, 100, 25, false);
    CustomTabStyle::styleTabs(m_ui->tabWidget_Opt, 80, 25, false);
}

// Teardown order matters. The panel drops its wall pointer before the record is deleted. Clients
// are stopped and joined before the vector holding them is freed. Released clients the event loop
// has not yet deleted are deleted through their guarded pointers.
COptInterface::~COptInterface()
{
    delete m_timer;
    m_timer = nullptr;
    // The panel lets go of the wall before its record goes.
    m_ui->widget->disconnectWall();
    delete m_currentWall;
    m_currentWall = nullptr;
    // No event loop may follow (the main window goes after the program's
    // loop has ended), so the clients are stopped and joined here rather
    // than left to deleteLater; so are those an earlier refresh released.
    PictureClient::releaseAll(*m_imageClients, PictureClient::Release::Now);
    // An entry whose client is already gone reads as null, and deleting null does nothing.
    for (const QPointer<CGetImage>& client : qAsConst(m_releasedClients))
        delete client.data();
    delete m_imageClients;
    delete m_audioChannels;
    delete m_user;
    delete m_ui;
}

// Copies the user record and settings, hands the panel its context, then loads and builds every
// list. The preview tiles are not paged here; only the audio strip is moved to its first page.
void COptInterface::initResources(USER_RESOURE*& user, SETTINGS& info)
{
    *m_user = *user;
    m_settings = info;
    // The panel gets the addresses of the page's pointers, not their targets. A wall or client
    // vector replaced later is therefore still seen through them.
    m_ui->widget->setContext(&m_user, m_signals.vector(), &m_imageClients);
    loadResources();
    m_ui->treeWidget_Signal->setSignals(m_signals.vector());
    applySignalSearch();
    buildWallTree();
    buildPreviewList();
    // Only system administrators log in: every channel.
    buildAudioChannels({}, true);
    // Starting at -7, the next-page step adds 7 and lands on 0. Its guard, -7 + 6 >= n, holds for
    // no non-empty list, so any channel list opens on its first page.
    m_audioIndex = -7;
    btnAoNextClicked();
}

// Fills the five resource vectors from the library. During a refresh it runs only after
// freeResources has emptied them.
void COptInterface::loadResources()
{
    TessafoldManage* lib = TessafoldManage::getInstance();
    lib->getAllVideoWallRes(m_walls.vector());
    lib->getAllSignalRes(m_signals.vector());
    lib->getSceneModeRes(m_modes.vector());
    lib->getAllUserAccessRes(m_access.vector());
    lib->getAllMDeviceRes(m_mdevs.vector());
}

void COptInterface::freeResources()
{
    // Its pointers would dangle until the list is built again.
    m_previewSignals.clear();
    m_walls.clear();
    m_signals.clear();
    m_modes.clear();
    m_access.clear();
    m_mdevs.clear();
}

// Queued on every show. A reload clears the views, frees and reloads the records, rebuilds trees,
// clients, preview list and audio entries, and keeps the chosen wall if the new tree still lists
// it.
void COptInterface::executeComplexOpt()
{
    if (!TessafoldManage::getInstance()->m_connected || !TessafoldManage::getInstance()->devAbnormalDetect()) {
        // Down: the lists, trees and the chosen wall stay as they are.
        qCDebug(lcOperation) << "refresh without the server: picture clients only";
        rebuildImageClients();
        m_previewIndex = -6;
        btnViewNextClicked();
        return;
    }
    // Views built from the old records go before the records themselves.
    m_ui->treeWidget_Signal->clear();
    m_ui->treeWidget_SeatWall->clear();
    clearModeTable();
    freeResources();
    loadResources();

    m_ui->treeWidget_Signal->setSignals(m_signals.vector());
    applySignalSearch();
    buildWallTree();
    // The clients are rebuilt before the preview paging below, because bindTile finds a tile's
    // client by signal id.
    rebuildImageClients();
    buildPreviewList();
    buildAudioChannels({}, true);

    // With the wall still present, fillModeTable lists its modes from the reloaded vector. With it
    // gone, the table stays empty.
    if (m_currentWall) {
        findChosenWallAgain();
        fillModeTable();
    }
    // -6 plus 6 lands on the first page. The next-page guard, -6 + 5 >= n, holds for no non-empty
    // list.
    m_previewIndex = -6;
    btnViewNextClicked();
    m_audioIndex = -7;
    btnAoNextClicked();
    // The refresh is stopped on hide and when the connection drops; a later show starts it again.
    if (!m_audioChannels->isEmpty())
        m_timer->start(kAudioRefreshMs);
}

void COptInterface::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // Invoked by name and queued, so the reload runs from the event loop after the show has been
    // handled. executeComplexOpt must be known to the meta-object system for this to reach it.
    QMetaObject::invokeMethod(this, "executeComplexOpt", Qt::QueuedConnection);
}

void COptInterface::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    // Route polling stops while the page is away.
    if (m_timer->isActive())
        m_timer->stop();
}

void COptInterface::resizeEvent(QResizeEvent* event)
{
    // The function key's least width follows the room the page now gives it.
    updateFuncKeyText();
    QWidget::resizeEvent(event);
}

bool COptInterface::eventFilter(QObject* watched, QEvent* event)
{
    // The key's own resize re-elides its text to the width it actually got. The event is then
    // passed on unchanged.
    if (watched == m_ui->radioButton_FuncKey && event->type() == QEvent::Resize) {
        showFuncKeyText();
        return QWidget::eventFilter(watched, event);
    }
    // Any watched widget counts, so every tile's highlight becomes whether it was the one pressed.
    // A press on an audio tile therefore clears all six.
    if (event->type() == QEvent::MouseButtonPress
        && static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
        for (CSignalPreView* tile : m_previewViews)
            tile->setSelected(tile == watched);
    }
    return QWidget::eventFilter(watched, event);
}

void COptInterface::OptFuncKey(bool state)
{
    m_ui->widget_Key->setVisible(state);
}

// ---------------------------------------------------------- walls and seats

void COptInterface::buildWallTree()
{
    QTreeWidget* tree = m_ui->treeWidget_SeatWall;
    // The two tops cannot be selected, always show an expander, and start open.
    const auto top = [tree](const QString& text) {
        auto* item = new QTreeWidgetItem(tree);
        item->setText(0, text);
        item->setToolTip(0, text);
        item->setIcon(0, ResourceIcons::icon(QStringLiteral(":/icons/folder.png")));
        item->setFlags(item->flags() & ~Qt::ItemIsSelectable);
        item->setChildIndicatorPolicy(QTreeWidgetItem::ShowIndicator);
        item->setExpanded(true);
        return item;
    };
    QTreeWidgetItem* walls = top(kWallsTop);
    QTreeWidgetItem* seats = top(kSeatsTop);
    for (const WALL_RESOURCE* wall : qAsConst(*m_walls.vector())) {
        // Any record not of the wall type goes under the seats top.
        const bool isWall = wall->wallType == WALL_TYPE_WALL;
        auto* item = new QTreeWidgetItem(isWall ? walls : seats);
        item->setText(0, wall->name);
        item->setToolTip(0, wall->name);
        item->setIcon(0, ResourceIcons::icon(isWall ? QStringLiteral(":/icons/wall.png") : QStringLiteral(":/icons/seat.png")));
        // The id in UserRole is how a double click and the refresh find the record again; names
        // are not used.
        item->setData(0, Qt::UserRole, QVariant::fromValue(wall->id));
    }
    tree->viewport()->update();
    // The current search is applied again to the new rows.
    applyWallSearch();
}

void COptInterface::douClickedSeatWall(QTreeWidgetItem* item)
{
    // Items without a parent are the two tops and do nothing.
    if (!item || !item->parent())
        return;
    m_ui->widget->setEnabled(true);
    const QUuid id = item->data(0, Qt::UserRole).value<QUuid>();
    const auto& walls = *m_walls.vector();
    // Only an id that is still among the loaded walls is acted on.
    if (std::none_of(walls.cbegin(), walls.cend(), [&id](const WALL_RESOURCE* w) { return w->id == id; }))
        return;
    // From the event loop: connecting to the wall's controller blocks and
    // may show a box, which must not happen inside the double-click.
    QMetaObject::invokeMethod(this, [this, id] { chooseWall(id); }, Qt::QueuedConnection);
}

// Looks the id up again, since a reload may have replaced the vector between the double click and
// this queued call.
void COptInterface::chooseWall(const QUuid& wallId)
{
    const WALL_RESOURCE* record = nullptr;
    for (const WALL_RESOURCE* wall : qAsConst(*m_walls.vector())) {
        if (wall->id == wallId) {
            record = wall;
            break;
        }
    }
    if (!record)
        return;
    // The panel lets go before the old copy is freed. It holds the address of m_currentWall, so it
    // reaches the new copy through the same pointer.
    m_ui->widget->disconnectWall();
    delete m_currentWall;
    m_currentWall = nullptr;
    // A copy, so that a reload freeing the wall vector leaves the chosen wall intact.
    m_currentWall = new WALL_RESOURCE(*record);
    updateFuncKeyText();
    m_ui->widget->setWall(&m_currentWall);
    fillModeTable();
}

void COptInterface::findChosenWallAgain()
{
    // The top of the chosen record's type: seats under "坐席", walls under
    // the other; any other type ends on the last top, as the seats do.
    QTreeWidget* tree = m_ui->treeWidget_SeatWall;
    QTreeWidgetItem* top = nullptr;
    for (int i = 0; i < tree->topLevelItemCount(); ++i) {
        top = tree->topLevelItem(i);
        const bool seats = top->text(0) == kSeatsTop;
        if ((seats && m_currentWall->wallType == WALL_TYPE_SEAT)
            || (!seats && m_currentWall->wallType == WALL_TYPE_WALL))
            break;
    }
    QTreeWidgetItem* found = nullptr;
    // Children are matched by the id in UserRole, not by text. A renamed wall is therefore still
    // found.
    for (int i = 0; top && i < top->childCount() && !found; ++i)
        if (top->child(i)->data(0, Qt::UserRole).value<QUuid>() == m_currentWall->id)
            found = top->child(i);
    if (found) {
        // The copy taken at the choice stays; the panel lists its windows
        // again, now with the new picture clients.
        tree->setCurrentItem(found);
        // Emitting the refresh button's clicked signal runs the panel's refresh slot as a press
        // would.
        emit m_ui->BTN_Refresh->clicked(true);
        return;
    }
    qCDebug(lcOperation) << "the chosen wall is gone:" << m_currentWall->name;
    // Everything a choice set up is undone. The key gets no text or tool tip and falls back to its
    // least width, and the panel is disabled.
    m_ui->widget->disconnectWall();
    delete m_currentWall;
    m_currentWall = nullptr;
    m_ui->radioButton_FuncKey->setText(QString());
    m_ui->radioButton_FuncKey->setToolTip(QString());
    m_ui->radioButton_FuncKey->setMinimumWidth(kKeyMinWidth);
    m_ui->widget->setEnabled(false);
}

void COptInterface::updateFuncKeyText()
{
    if (!m_currentWall)
        return;
    // The key asks for the whole name's width, as far as the row has room:
    // its text alone would ask for no more than the elided name it shows.
    QRadioButton* key = m_ui->radioButton_FuncKey;
    const int whole = QFontMetrics(key->font()).horizontalAdvance(m_currentWall->name) + kKeyTextMargin;
    // Take a 200-pixel name: whole is 235. With 400 pixels of room the key asks for 235. With 100
    // pixels, the upper bound becomes max(150, 100) = 150, so it asks for 150.
    key->setMinimumWidth(qBound(kKeyMinWidth, whole, qMax(kKeyMinWidth, funcKeyRoom())));
    showFuncKeyText();
}

void COptInterface::showFuncKeyText()
{
    if (!m_currentWall)
        return;
    QRadioButton* key = m_ui->radioButton_FuncKey;
    const QString& name = m_currentWall->name;
    // The text gets the key's width less the indicator margin. The tool tip carries the whole name
    // only when the name was cut.
    const QString shown = QFontMetrics(key->font()).elidedText(name, Qt::ElideRight, key->width() - kKeyTextMargin);
    key->setText(shown);
    key->setToolTip(shown == name ? QString() : name);
}

// The width left for the key: the frame's content width, less the column's margins, the gaps
// between the row's items and widget_Key's least width. This can be negative; the caller floors it
// at kKeyMinWidth.
int COptInterface::funcKeyRoom() const
{
    // The row's spacers give way first; the buttons keep their least width.
    const QLayout* column = m_ui->frame->layout();
    const QMargins margins = column->contentsMargins();
    const QBoxLayout* row = m_ui->horizontalLayout_23;
    // One spacing per gap: four items with a spacing of 6 give 18 pixels.
    const int gaps = row->spacing() * (row->count() - 1);
    return m_ui->frame->contentsRect().width() - margins.left() - margins.right() - gaps
           - m_ui->widget_Key->minimumSizeHint().width();
}

void COptInterface::fillModeTable()
{
    QTableWidget* table = m_ui->tableWidget_Pattern;
    table->setRowCount(0);
    if (!m_currentWall)
        return;
    // Only modes of the chosen wall that the logged-in user owns are listed.
    for (const MODE_RESOURCE* mode : qAsConst(*m_modes.vector()))
        if (mode->wallId == m_currentWall->id && mode->ownerId == m_user->id)
            appendModeRow(mode);
    applyModeSearch();
}

void COptInterface::appendModeRow(const MODE_RESOURCE* mode)
{
    QTableWidget* table = m_ui->tableWidget_Pattern;
    auto* item = new QTableWidgetItem(mode->name);
    item->setToolTip(mode->name);
    item->setData(Qt::TextAlignmentRole, int(Qt::AlignHCenter | Qt::AlignVCenter));
    // Replace, remove and recall find the mode by this id, never by the row's text.
    item->setData(Qt::UserRole, QVariant::fromValue(mode->id));
    const int row = table->rowCount();
    table->insertRow(row);
    table->setItem(row, 0, item);
}

void COptInterface::clearModeTable()
{
    m_ui->tableWidget_Pattern->clearContents();
    m_ui->tableWidget_Pattern->setRowCount(0);
}

// ----------------------------------------------------------------- previews

void COptInterface::buildPreviewList()
{
    // Pointers into the signal vector. The list is rebuilt after every reload and keeps the
    // vector's order.
    m_previewSignals.clear();
    for (SIGNAL_RESOURCE* signal : qAsConst(*m_signals.vector()))
        if (isPreviewable(signal))
            m_previewSignals.append(signal);
}

void COptInterface::rebuildImageClients()
{
    // Drops entries whose client the event loop has already deleted.
    m_releasedClients.erase(std::remove_if(m_releasedClients.begin(), m_releasedClients.end(),
                                           [](const QPointer<CGetImage>& c) { return c.isNull(); }),
                            m_releasedClients.end());
    for (CGetImage* client : qAsConst(*m_imageClients)) {
        m_releasedClients.append(client);
        // One count across all batches. The heap is trimmed when the last client released so far
        // is destroyed. With three released and two gone the count is 1; the third brings it to 0.
        ++m_clientsBeingReleased;
        // Each client's thread decoded in an arena of its own; what it freed
        // there would stay resident across every later return to the page.
        connect(client, &QObject::destroyed, this, [this] {
            if (--m_clientsBeingReleased == 0)
                HeapMemory::releaseFreed();
        });
    }
    // All are told to stop at once; their threads are joined as the event
    // loop deletes them.
    PictureClient::releaseAll(*m_imageClients, PictureClient::Release::Later);
    for (const SIGNAL_RESOURCE* signal : qAsConst(*m_signals.vector())) {
        if (!isPreviewable(signal))
            continue;
        // One client per previewable signal, in the signal vector's order.
        auto* client = new CGetImage(*signal, nullptr);
        // Every new client starts at the stored frame rate; setPreviewnFps changes the rate on all
        // of them.
        client->setFps(m_settings.nFps);
        m_imageClients->append(client);
    }
}

// Linear search by signal id; returns null when no client serves that signal.
CGetImage* COptInterface::imageClientOf(const QUuid& signalId) const
{
    for (CGetImage* client : qAsConst(*m_imageClients))
        if (client->m_signalRes.id == signalId)
            return client;
    return nullptr;
}

// Keeps the settings for clients built later and applies the rate to the existing ones.
void COptInterface::setPreviewnFps(SETTINGS& info)
{
    m_settings = info;
    for (CGetImage* client : qAsConst(*m_imageClients))
        client->setFps(info.nFps);
}

// Detaches the tile from its client before the tile forgets which signal it showed, then shows the
// no-signal picture.
void COptInterface::resetTile(CSignalPreView* tile, bool clearHighlight)
{
    if (!tile->m_signalId.isNull())
        if (CGetImage* client = imageClientOf(tile->m_signalId))
            client->stopShowingIn(tile);
    QImage none = noSignalPicture();
    tile->updatePixmap(none);
    tile->m_signalId = QUuid();
    if (clearHighlight)
        tile->m_selected = false;
    tile->m_name.clear();
    // Shown again; paging hides the unused tiles afterwards.
    tile->show();
}

void COptInterface::bindTile(CSignalPreView* tile, const SIGNAL_RESOURCE* signal)
{
    tile->m_name = signal->name;
    tile->m_signalId = signal->id;
    // A signal without a client still gets its name and id on the tile, but shows the no-signal
    // picture.
    if (CGetImage* client = imageClientOf(signal->id)) {
        client->showIn(tile, &CSignalPreView::updatePixmap);
    } else {
        QImage none = noSignalPicture();
        tile->updatePixmap(none);
    }
}

void COptInterface::btnViewNextClicked()
{
    const int n = m_previewSignals.size();
    // There is no next page when start + 5 is at or past the end. With 14 signals and a start of
    // 6, 11 < 14, so the page moves to 12, shows 12 and 13, and hides tiles 2 to 5.
    if (n == 0 || m_previewIndex + 5 >= n)
        return;
    m_previewIndex += 6;
    // Paging forward also clears the highlight; paging back keeps it.
    for (CSignalPreView* tile : m_previewViews)
        resetTile(tile, true);
    for (int i = 0; i < 6; ++i) {
        if (m_previewIndex + i >= n) {
            for (int k = i; k < 6; ++k)
                m_previewViews[k]->hide();
            break;
        }
        bindTile(m_previewViews[i], m_previewSignals.at(m_previewIndex + i));
    }
}

void COptInterface::btnViewPreClicked()
{
    const int n = m_previewSignals.size();
    // There is nothing before the first page.
    if (m_previewIndex <= 0 || n == 0)
        return;
    m_previewIndex -= 6;
    // resetTile shows every tile again, including those the last page hid. A page before the end
    // is full.
    for (CSignalPreView* tile : m_previewViews)
        resetTile(tile, false);
    for (int i = 0; i < 6 && m_previewIndex + i < n; ++i)
        bindTile(m_previewViews[i], m_previewSignals.at(m_previewIndex + i));
}

// ------------------------------------------------------------- search rows

void COptInterface::connectSearchRow(QLineEdit* field, QAbstractButton* find, QAbstractButton* reset,
                                     void (COptInterface::*apply)())
{
    connect(find, &QAbstractButton::clicked, this, apply);
    // Reset empties the field first, so the apply call sees no text and shows every row.
    connect(reset, &QAbstractButton::clicked, this, [this, field, apply] {
        field->clear();
        (this->*apply)();
    });
}

// Two levels only. Each child is shown if its text matches. A folder is hidden only while a search
// is on and none of its children match, so with no search even empty folders show.
void COptInterface::filterTree(QTreeWidget* tree, const QString& text)
{
    for (int i = 0; i < tree->topLevelItemCount(); ++i) {
        QTreeWidgetItem* folder = tree->topLevelItem(i);
        bool anyShown = false;
        for (int k = 0; k < folder->childCount(); ++k) {
            const bool shown = contains(folder->child(k)->text(0), text);
            folder->child(k)->setHidden(!shown);
            anyShown = anyShown || shown;
        }
        folder->setHidden(!text.isEmpty() && !anyShown);
    }
}

void COptInterface::applyWallSearch()
{
    filterTree(m_ui->treeWidget_SeatWall, m_ui->lineEdit_2->text());
}

void COptInterface::applySignalSearch()
{
    filterTree(m_ui->treeWidget_Signal, m_ui->lineEdit_5->text());
}

void COptInterface::applyModeSearch()
{
    QTableWidget* table = m_ui->tableWidget_Pattern;
    const QString text = m_ui->lineEdit_4->text();
    for (int row = 0; row < table->rowCount(); ++row) {
        const QTableWidgetItem* item = table->item(row, 0);
        // A row without an item counts as an empty name, shown only when there is no search.
        table->setRowHidden(row, !contains(item ? item->text() : QString(), text));
    }
    // "替换" and "删除" take the current mode: never one out of sight.
    HiddenRows::drop(table);
}

// ------------------------------------------------------------- audio strip

void COptInterface::buildAudioChannels(QList<ACCESS_AUDIO> rights, bool all)
{
    // Rebuilt from scratch out of the device records and the routes the server reports now.
    m_audioChannels->clear();
    for (const MDEV_RESOURCE* device : qAsConst(*m_mdevs.vector())) {
        // Only audio-output devices that have a channel count and channel data are read.
        if (device->mdevType != MDEV_AUDIO_OUT || device->channelCount == 0 || !device->ext)
            continue;
        // Never past the bytes the record holds, whatever its count says.
        const ChannelBlock::Reading block =
            ChannelBlock::read(reinterpret_cast<const char*>(device->ext), device->extLen, device->channelCount);
        // A short block still lists the channels that were read; the missing ones are only logged.
        if (!block.complete)
            qCWarning(lcOperation).nospace() << "channel data of " << device->name << " ends after "
                                             << block.entries.size() << " of " << device->channelCount
                                             << " channels in " << device->extLen << " bytes";
        for (const ChannelBlock::Entry& entry : block.entries) {
            // With all set the rights list is ignored. Otherwise a channel needs a right naming
            // both this device and this channel number.
            const bool allowed = all || std::any_of(rights.cbegin(), rights.cend(), [&](const ACCESS_AUDIO& r) {
                                     return r.deviceId == device->id && r.channel == entry.channel;
                                 });
            if (!allowed)
                continue;
            AudioChannelInfo info;
            info.name = entry.name;
            info.channel = entry.channel;
            m_audioChannels->append(info);
        }
    }
    QVector<VRTQAUDIO> routes;
    // Routes name a channel by number alone, so each route lands on the first entry with that
    // number, whichever device it came from. A failed enumeration leaves every entry at param 0
    // with no source.
    if (TessafoldManage::getInstance()->AudioEnum(routes, QUuid())) {
        for (const VRTQAUDIO& route : qAsConst(routes)) {
            const int at = entryOfChannel(route.channel);
            if (at >= 0) {
                (*m_audioChannels)[at].param = route.param;
                (*m_audioChannels)[at].signalId = route.signalId;
            }
        }
    }
    // Sorted by channel number; the sort is stable, so equal numbers keep the device order.
    std::stable_sort(m_audioChannels->begin(), m_audioChannels->end(),
                     [](const AudioChannelInfo& a, const AudioChannelInfo& b) { return a.channel < b.channel; });
    // Drops on any tile are checked against the current signal vector.
    for (CAudioView* tile : m_audioViews)
        tile->setSignalList(m_signals.vector());
}

int COptInterface::entryOfChannel(int channel) const
{
    for (int i = 0; i < m_audioChannels->size(); ++i)
        if (m_audioChannels->at(i).channel == channel)
            return i;
    return -1;
}

const SIGNAL_RESOURCE* COptInterface::findSignal(const QUuid& id)
{
    for (const SIGNAL_RESOURCE* signal : qAsConst(*m_signals.vector()))
        if (signal->id == id)
            return signal;
    return nullptr;
}

// Empty when there is no route or the routed signal is not among the loaded ones.
QString COptInterface::inputNameOf(const AudioChannelInfo& entry)
{
    const SIGNAL_RESOURCE* signal = entry.signalId.isNull() ? nullptr : findSignal(entry.signalId);
    return signal ? signal->name : QString();
}

void COptInterface::showParam(CAudioView* tile, qint32 param)
{
    // Bit 7 set means muted, so the button, where checked means sound on, shows its inverse. Bits
    // 0 to 6 are the volume: 0x85 shows muted at 5.
    tile->m_playBtn->setChecked(!(param & 0x80));
    tile->m_slider->setValue(param & 0x7F);
}

void COptInterface::showEntry(CAudioView* tile, const AudioChannelInfo& entry)
{
    showParam(tile, entry.param);
    tile->setAudioInfo(inputNameOf(entry), entry.name, entry.channel);
}

// Every tile is emptied and shown; paging then hides the ones past the end.
void COptInterface::resetAudioTiles()
{
    for (CAudioView* tile : m_audioViews) {
        tile->clearAll();
        tile->show();
    }
}

void COptInterface::btnAoNextClicked()
{
    const int n = m_audioChannels->size();
    // With 10 channels at index 0, 6 < 10, so the page moves to 7, shows entries 7 to 9, and hides
    // tiles 3 to 6.
    if (n == 0 || m_audioIndex + 6 >= n)
        return;
    m_audioIndex += kAudioTiles;
    resetAudioTiles();
    for (int i = 0; i < kAudioTiles; ++i) {
        if (m_audioIndex + i >= n) {
            for (int k = i; k < kAudioTiles; ++k)
                m_audioViews[k]->hide();
            break;
        }
        showEntry(m_audioViews[i], m_audioChannels->at(m_audioIndex + i));
    }
}

void COptInterface::btnAoPreClicked()
{
    const int n = m_audioChannels->size();
    if (m_audioIndex <= 0 || n == 0)
        return;
    m_audioIndex -= kAudioTiles;
    // This also shows again the tiles the last page hid.
    resetAudioTiles();
    for (int i = 0; i < kAudioTiles && m_audioIndex + i < n; ++i)
        showEntry(m_audioViews[i], m_audioChannels->at(m_audioIndex + i));
}

void COptInterface::timerTimeout()
{
    TessafoldManage* lib = TessafoldManage::getInstance();
    if (!lib->m_connected) {
        // A connection that comes back restarts it with the next show.
        m_timer->stop();
        return;
    }
    // Nothing is refreshed before the strip has been paged to its first page.
    if (m_audioIndex < 0)
        return;
    QVector<VRTQAUDIO> routes;
    // A failed enumeration changes nothing until the next tick.
    if (!lib->AudioEnum(routes, QUuid()))
        return;
    // Every entry is updated, but only the entries on the current page touch a tile.
    for (int i = 0; i < m_audioChannels->size(); ++i) {
        AudioChannelInfo& entry = (*m_audioChannels)[i];
        const VRTQAUDIO* route = nullptr;
        for (const VRTQAUDIO& r : qAsConst(routes)) {
            if (r.channel == entry.channel) {
                route = &r;
                break;
            }
        }
        // With no route now, an entry that had a source loses it, and one without a source is
        // skipped entirely.
        if (!route) {
            if (entry.signalId.isNull())
                continue;
            entry.signalId = QUuid(); // the volume stays as last seen
        } else {
            entry.param = route->param;
            entry.signalId = route->signalId;
        }
        // With index 7, entries 7 to 13 map to tiles 0 to 6.
        if (i < m_audioIndex || i > m_audioIndex + kAudioTiles - 1)
            continue;
        CAudioView* tile = m_audioViews[i - m_audioIndex];
        tile->setAudioInfo(inputNameOf(entry), entry.name, entry.channel);
        // A channel without a route shows sound on at volume 0, whatever param still holds.
        if (!route) {
            tile->m_playBtn->setChecked(true);
            tile->m_slider->setValue(0);
        } else {
            showParam(tile, route->param);
        }
    }
}

// Maps the sender (a tile, its play button or its slider) to the entry it shows: page start plus
// the tile's position. The tile is reported even when that index is past the end, in which case -1
// is returned.
int COptInterface::senderEntry(CAudioView** tile) const
{
    const QObject* from = sender();
    for (int i = 0; i < kAudioTiles; ++i) {
        CAudioView* t = m_audioViews[i];
        if (from != t && from != t->m_playBtn && from != t->m_slider)
            continue;
        if (tile)
            *tile = t;
        const int at = m_audioIndex + i;
        // With index 7 and 9 entries, tile 2 maps to 9, which is out of range, so -1.
        return at >= 0 && at < m_audioChannels->size() ? at : -1;
    }
    return -1;
}

void COptInterface::dropOpenAudio(QUuid signalID)
{
    // Null when the call does not come from a tile's signal; the channel lookup below then fails.
    auto* tile = qobject_cast<CAudioView*>(sender());
    const SIGNAL_RESOURCE* signal = findSignal(signalID);
    // A camera's parameter block is laid out otherwise: it is not read.
    if (!signal || signal->signalType == SIGTYPE_IPC) {
        qCDebug(lcOperation) << "信号源不存在或为IPC信号源";
        openAudioBox();
        return;
    }
    tagSIGNAL block{};
    // The parser is handed a local copy of the signal's command bytes.
    unsigned char cmd[sizeof signal->cmd];
    std::memcpy(cmd, signal->cmd, sizeof cmd);
    TessafoldManage::getInstance()->getCmdParse(block, cmd);
    // Only an audio signal, or a DHD signal whose parsed block has its audio flag, can be routed.
    if (signal->signalType != SIGTYPE_AUDIO && !(signal->signalType == SIGTYPE_DHD && block.audio)) {
        qCDebug(lcOperation) << "信号源类型错误";
        openAudioBox();
        return;
    }
    const int at = tile ? entryOfChannel(tile->channel()) : -1;
    if (at < 0) {
        qCDebug(lcOperation) << "音频通道不存在";
        openAudioBox();
        return;
    }
    const AudioChannelInfo entry = m_audioChannels->at(at);
    // Dropping the source already routed to the channel does nothing.
    if (entry.signalId == signalID)
        return;
    QUuid source = signalID;
    QUuid user = m_user->id;
    // The route keeps the channel's current parameter, so volume and mute carry over to the new
    // source.
    if (!TessafoldManage::getInstance()->AudioOpen(entry.channel, entry.param, source, user)) {
        qCDebug(lcOperation) << "音频通道打开失败" << entry.channel << entry.param << signalID << user;
        openAudioBox();
        return;
    }
    (*m_audioChannels)[at].signalId = signalID;
    // The tile changes only after the server accepted the route.
    tile->clearInput();
    tile->setAudioInfo(signal->name, entry.name, entry.channel);
    showParam(tile, entry.param);
}

void COptInterface::clickAudioPlay()
{
    CAudioView* tile = nullptr;
    const int at = senderEntry(&tile);
    if (at < 0)
        return;
    const AudioChannelInfo entry = m_audioChannels->at(at);
    // Only bit 7 flips: 0x32, sound on at 50, becomes 0xB2, and 0xB2 becomes 0x32.
    const qint32 param = (entry.param & 0x80) ? (entry.param & 0x7F) : (entry.param | 0x80);
    // Without a source nothing is sent and a box is shown.
    if (entry.signalId.isNull()) {
        qCDebug(lcOperation) << "音频通道未设置关联信号源";
        soundBox();
    } else if (!TessafoldManage::getInstance()->AudioParamSet(entry.channel, param)) {
        qCDebug(lcOperation) << "音频通道参数设置失败";
        soundBox();
    }
    // Shown and kept either way; the next refresh says what holds.
    tile->m_playBtn->setChecked(!(param & 0x80));
    if (at < m_audioChannels->size())
        (*m_audioChannels)[at].param = param;
}

void COptInterface::clickAudioVolume()
{
    CAudioView* tile = nullptr;
    const int at = senderEntry(&tile);
    if (at >= 0) {
        AudioChannelInfo& entry = (*m_audioChannels)[at];
        const int volume = tile->m_slider->value();
        // What the slider showed: it stops at 100, a route may hold up to
        // 127. A release there sends nothing.
        const int shown = qMin(entry.param & 0x7F, 100);
        if (volume != shown) {
            // The mute bit is kept and the volume replaced: param 0x80 | 30 with the slider at 60
            // becomes 0x80 | 60. The entry keeps this even if sending fails.
            entry.param = (entry.param & 0x80) | volume;
            if (!TessafoldManage::getInstance()->AudioParamSet(entry.channel, entry.param)) {
                qCDebug(lcOperation) << "音频通道参数设置失败";
                soundBox();
            }
        }
    }
    // Unblocked on every release, including one from a sender that maps to no entry, so a press
    // never leaves the refresh stopped.
    m_timer->blockSignals(false);
}

void COptInterface::clickAudioClose()
{
    CAudioView* tile = nullptr;
    const int at = senderEntry(&tile);
    if (at < 0)
        return;
    // The entry and tile are cleared only after the server closed the route. The entry then holds
    // param 0 and no source, as before any route was seen.
    if (!TessafoldManage::getInstance()->AudioClose(m_audioChannels->at(at).channel)) {
        qCDebug(lcOperation) << "音频通道关闭失败";
        soundBox();
        return;
    }
    (*m_audioChannels)[at].param = 0;
    (*m_audioChannels)[at].signalId = QUuid();
    tile->clearInput();
}

// ------------------------------------------------------------- scene modes

MODE_RESOURCE* COptInterface::findMode(const QUuid& id)
{
    // Returns a pointer into the mode vector, valid until a reload or until that mode is removed.
    for (MODE_RESOURCE* mode : qAsConst(*m_modes.vector()))
        if (mode->id == id)
            return mode;
    return nullptr;
}

void COptInterface::modeBox(const QString& text)
{
    MessageBoxes::warning(nullptr, QStringLiteral("提示"), text, QStringLiteral("是(Y)"));
}

void COptInterface::Button_ModeNewCreate()
{
    if (!m_currentWall)
        return;
    // Only channels with a source are offered. One whose signal is no longer loaded is flagged, so
    // the editor leaves it unticked.
    auto* audios = new QVector<AUDIO_DESC>;
    for (const AudioChannelInfo& entry : qAsConst(*m_audioChannels)) {
        if (entry.signalId.isNull())
            continue;
        AUDIO_DESC row;
        row.channel = entry.channel;
        row.outputName = entry.name;
        row.inputName = inputNameOf(entry);
        row.sourceDeleted = !findSignal(entry.signalId);
        audios->append(row);
    }
    auto* windows = new QVector<WINDOW_DESC>;
    // The panel fills the window rows; the editor takes both vectors and deletes them.
    m_ui->widget->windowDescriptions(*windows);
    auto* dialog = DialogConventions::newDialog<CModeEdit>(windows, audios, nullptr);
    connect(dialog, &CModeEdit::sendModeInfo, this, &COptInterface::newCreateMode);
    // Modal. newCreateMode runs from the editor's OK while exec is still on the stack.
    dialog->exec();
}

void COptInterface::newCreateMode(QList<int> seleWnds, QList<int> seleAuds, QString modeName)
{
    // The wall may have gone with a refresh while the editor was open.
    if (!m_currentWall)
        return;
    // A unique pointer, so every failure path frees the record. It is released into the mode
    // vector only on success.
    auto mode = std::make_unique<MODE_RESOURCE>();
    mode->id = QUuid::createUuid();
    mode->name = modeName;
    mode->kind = RES_MODE;
    mode->wallId = m_currentWall->id;
    mode->ownerId = m_user->id;
    // Only the windows ticked in the editor, by the ids it listed.
    mode->windows = m_ui->widget->snapshotOf(seleWnds);
    QVector<VRTQAUDIO> routes;
    // Routes are read fresh from the server rather than from the strip's entries. A failure here
    // creates nothing.
    if (!TessafoldManage::getInstance()->AudioEnum(routes, QUuid())) {
        modeBox(QStringLiteral("用户场景模式创建失败！"));
        return;
    }
    // Kept in the editor's channel order. A ticked channel with no route now is left out; one with
    // several routes adds each of them.
    for (int channel : qAsConst(seleAuds))
        for (const VRTQAUDIO& route : qAsConst(routes))
            if (route.channel == channel)
                mode->audios.append(route);
    if (!TessafoldManage::getInstance()->modeResOpt(*mode, KIND_UUID(RES_MODE), OPT_ADD)) {
        modeBox(QStringLiteral("用户场景模式创建失败！"));
        return;
    }
    // The table row and the stored record are added only after the server took the new mode.
    appendModeRow(mode.get());
    m_modes.vector()->append(mode.release());
    applyModeSearch();
}

void COptInterface::Button_ModeReplace()
{
    QTableWidget* table = m_ui->tableWidget_Pattern;
    const QTableWidgetItem* item = table->currentItem();
    if (!item)
        return;
    const QUuid id = item->data(Qt::UserRole).value<QUuid>();
    const MODE_RESOURCE* stored = findMode(id);
    if (!stored || !m_currentWall)
        return;
    // Edited on a copy; the stored record stays as it was unless the server accepts.
    auto copy = std::make_unique<MODE_RESOURCE>(*stored);
    copy->windows.clear();
    // All the panel's windows, not a chosen subset. A failed snapshot ends the replace without a
    // box here.
    if (!m_ui->widget->windowSnapshot(copy->windows))
        return;
    copy->audios.clear();
    // Every current route, unlike a new mode, which takes only the ticked channels.
    if (!TessafoldManage::getInstance()->AudioEnum(copy->audios, QUuid())) {
        modeBox(QStringLiteral("用户场景模式替换失败！"));
        return;
    }
    copy->ownerId = m_user->id;
    copy->wallId = m_currentWall->id;
    if (!TessafoldManage::getInstance()->modeResOpt(*copy, KIND_UUID(RES_MODE), OPT_MODIFY)) {
        modeBox(QStringLiteral("用户场景模式替换失败！"));
        return;
    }
    QVector<MODE_RESOURCE*>& modes = *m_modes.vector();
    // Swapped in place by id, so the vector's order is kept. The name comes from the stored
    // record, so the table row needs no change.
    for (MODE_RESOURCE*& mode : modes) {
        if (mode->id == id) {
            delete mode;
            mode = copy.release();
            break;
        }
    }
    table->clearSelection();
    table->clearFocus();
}

void COptInterface::Button_ModeRemove()
{
    QTableWidget* table = m_ui->tableWidget_Pattern;
    const QTableWidgetItem* item = table->currentItem();
    if (!item)
        return;
    // The id is read before the confirmation box, which runs the event loop.
    const QUuid id = item->data(Qt::UserRole).value<QUuid>();
    if (!MessageBoxes::confirm(nullptr, QStringLiteral("提示"), QStringLiteral("是否删除选中模式？")))
        return;
    // Looked up after the box, so a vector changed while the box was open is searched as it now
    // is.
    MODE_RESOURCE* mode = findMode(id);
    if (!mode)
        return;
    if (!TessafoldManage::getInstance()->modeResOpt(*mode, KIND_UUID(RES_MODE), OPT_DELETE)) {
        modeBox(QStringLiteral("用户场景模式删除失败！"));
        return;
    }
    // Taken out of the vector before it is deleted, so no pointer to it remains there.
    m_modes.vector()->removeOne(mode);
    delete mode;
    // The row of that mode (the current one, unless the box let it change).
    for (int row = table->rowCount() - 1; row >= 0; --row) {
        // Walking backwards, removing a row leaves the rows still to be checked where they were.
        const QTableWidgetItem* cell = table->item(row, 0);
        if (cell && cell->data(Qt::UserRole).value<QUuid>() == id)
            table->removeRow(row);
    }
    table->viewport()->update();
}

void COptInterface::modeListDbclicked(QTableWidgetItem* item)
{
    if (!item)
        return;
    // Found before anything is closed: a mode that is gone leaves the wall
    // as it is. A copy, as the boxes below run the event loop.
    const MODE_RESOURCE* stored = findMode(item->data(Qt::UserRole).value<QUuid>());
    if (!stored) {
        modeBox(QStringLiteral("操作失败！"));
        return;
    }
    const MODE_RESOURCE mode = *stored;
    WallPanel* panel = m_ui->widget;
    // Every window is closed before the mode's windows open; if the panel refuses, nothing of the
    // mode is applied.
    if (!panel->closeAllWindows())
        return; // the panel has said why

    // A window whose signal is missing is skipped with a box. A refused window stops the recall,
    // leaving the windows opened so far.
    for (const MODE_WININFO& window : mode.windows) {
        const SIGNAL_RESOURCE* signal = findSignal(window.signalId);
        if (!signal) {
            modeBox(QStringLiteral("当前窗口信号不存在"));
            continue;
        }
        tagWININFO info;
        info.signalType = signal->signalType;
        info.winId = 0; // the controller gives the id
        info.rect = window.rect;
        info.reserved = window.reserved;
        info.userId = m_user->id;
        info.reserved2 = 0;
        info.signalId = signal->id;
        // The signal's command bytes go with the window, copied whole.
        std::memcpy(info.cmd, signal->cmd, sizeof info.cmd);
        if (!panel->openWindow(&info)) {
            modeBox(QStringLiteral("操作失败"));
            return;
        }
    }

    // Routes are opened only once every window has opened; each route keeps its stored parameter,
    // and a refusal ends the recall.
    for (const VRTQAUDIO& route : mode.audios) {
        const SIGNAL_RESOURCE* signal = findSignal(route.signalId);
        if (!signal) {
            modeBox(QStringLiteral("当前音频信号不存在"));
            continue;
        }
        QUuid source = route.signalId;
        QUuid user = m_user->id;
        if (!TessafoldManage::getInstance()->AudioOpen(route.channel, route.param, source, user)) {
            modeBox(QStringLiteral("音频操作失败"));
            return;
        }
        // Tiles before the channel's lose their input until the next
        // refresh; a channel on another page changes no tile.
        for (CAudioView* tile : m_audioViews) {
            tile->clearInput();
            if (tile->channel() != route.channel)
                continue;
            // The entry is updated only for a channel that is listed; the tile still shows the
            // route's parameter either way.
            const int at = entryOfChannel(route.channel);
            if (at >= 0) {
                AudioChannelInfo& entry = (*m_audioChannels)[at];
                entry.signalId = route.signalId;
                entry.param = route.param;
                tile->setAudioInfo(signal->name, entry.name, route.channel);
            }
            showParam(tile, route.param);
            break;
        }
    }
}
