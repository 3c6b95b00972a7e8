#include "operation/coptinterface.h"

#include "common/logging.h"
#include "operation/csignalpreview.h"
#include "operation/wallpanel.h"
#include "preview/cgetimage.h"
#include "preview/imagemetatype.h"
#include "preview/nosignalpicture.h"
#include "tessafoldmanage.h"
#include "ui_coptinterface.h"
#include "widgets/csignaltree.h"
#include "widgets/customtabstyle.h"

#include <QFontMetrics>
#include <QMouseEvent>

#include <algorithm>

using namespace ClientLib;

namespace {

const QString kWallsTop = QStringLiteral("显示墙");
const QString kSeatsTop = QStringLiteral("坐席");

// Signals of these types have a preview node: unset, DHD, AHD, CV, NET.
bool isPreviewable(const SIGNAL_RESOURCE* signal)
{
    return signal->signalType <= SIGTYPE_NET;
}

void keepPlaceWhenHidden(QWidget* widget)
{
    QSizePolicy policy = widget->sizePolicy();
    policy.setRetainSizeWhenHidden(true);
    widget->setSizePolicy(policy);
}

bool contains(const QString& name, const QString& text)
{
    return text.isEmpty() || name.contains(text, Qt::CaseInsensitive);
}

} // namespace

COptInterface::COptInterface(QWidget* parent)
    : QWidget(parent),
      m_ui(new Ui_COptInterface),
      m_user(new USER_RESOURE),
      m_imageClients(new QVector<CGetImage*>)
{
    m_ui->setupUi(this);

    connect(m_ui->radioButton_FuncKey, &QAbstractButton::clicked, this, &COptInterface::OptFuncKey);
    connect(m_ui->treeWidget_SeatWall, &QTreeWidget::itemDoubleClicked, this, &COptInterface::douClickedSeatWall);
    connect(m_ui->BTN_next, &QAbstractButton::clicked, this, &COptInterface::btnViewNextClicked);
    connect(m_ui->BTN_Previous, &QAbstractButton::clicked, this, &COptInterface::btnViewPreClicked);

    CSignalPreView* const tiles[] = {m_ui->viewSignal0, m_ui->viewSignal1, m_ui->viewSignal2,
                                     m_ui->viewSignal3, m_ui->viewSignal4, m_ui->viewSignal5};
    for (int i = 0; i < 6; ++i) {
        m_previewViews[i] = tiles[i];
        tiles[i]->installEventFilter(this);
        keepPlaceWhenHidden(tiles[i]);
        tiles[i]->hide();
    }
    // The audio strip's places: a press there takes the highlight off the
    // preview tiles too.
    for (QWidget* place : {m_ui->viewAudio0, m_ui->viewAudio1, m_ui->viewAudio2, m_ui->viewAudio3,
                           m_ui->viewAudio4, m_ui->viewAudio5, m_ui->viewAudio6}) {
        place->installEventFilter(this);
        keepPlaceWhenHidden(place);
        place->hide();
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
    keepPlaceWhenHidden(m_ui->widget_Key);

    connectSearchRow(m_ui->lineEdit_2, m_ui->pushButton_3, m_ui->pushButton_4, &COptInterface::applyWallSearch);
    connectSearchRow(m_ui->lineEdit_5, m_ui->pushButton_19, m_ui->pushButton_20,
                     &COptInterface::applySignalSearch);
    connectSearchRow(m_ui->lineEdit_4, m_ui->pushButton_17, m_ui->pushButton_18, &COptInterface::applyModeSearch);

    // Before any picture client exists: their frames reach the tiles queued.
    registerImageReferenceType();

    CustomTabStyle::styleTabs(m_ui->InputPreviewWidget, 100, 25, false);
    CustomTabStyle::styleTabs(m_ui->tabWidget_Opt, 80, 25, false);
}

COptInterface::~COptInterface()
{
    // The panel lets go of the wall before its record goes.
    m_ui->widget->disconnectWall();
    delete m_currentWall;
    m_currentWall = nullptr;
    // No event loop may follow (the main window goes after the program's
    // loop has ended), so the clients are stopped and joined here rather
    // than left to deleteLater; so are those an earlier refresh released.
    PictureClient::releaseAll(*m_imageClients, PictureClient::Release::Now);
    for (const QPointer<CGetImage>& client : qAsConst(m_releasedClients))
        delete client.data();
    delete m_imageClients;
    delete m_user;
    delete m_ui;
}

void COptInterface::initResources(USER_RESOURE*& user, SETTINGS& info)
{
    *m_user = *user;
    m_settings = info;
    m_ui->widget->setContext(&m_user, m_signals.vector(), &m_imageClients);
    loadResources();
    m_ui->treeWidget_Signal->setSignals(m_signals.vector());
    applySignalSearch();
    buildWallTree();
    buildPreviewList();
}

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
    m_ui->treeWidget_Signal->clear();
    m_ui->treeWidget_SeatWall->clear();
    clearModeTable();
    freeResources();
    loadResources();

    m_ui->treeWidget_Signal->setSignals(m_signals.vector());
    applySignalSearch();
    buildWallTree();
    rebuildImageClients();
    buildPreviewList();

    if (m_currentWall) {
        findChosenWallAgain();
        fillModeTable();
    }
    m_previewIndex = -6;
    btnViewNextClicked();
}

void COptInterface::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    QMetaObject::invokeMethod(this, "executeComplexOpt", Qt::QueuedConnection);
}

void COptInterface::resizeEvent(QResizeEvent* event)
{
    updateFuncKeyText();
    QWidget::resizeEvent(event);
}

bool COptInterface::eventFilter(QObject* watched, QEvent* event)
{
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
    const auto top = [tree](const QString& text) {
        auto* item = new QTreeWidgetItem(tree);
        item->setText(0, text);
        item->setToolTip(0, text);
        item->setIcon(0, QIcon(QStringLiteral(":/icons/folder.png")));
        item->setFlags(item->flags() & ~Qt::ItemIsSelectable);
        item->setChildIndicatorPolicy(QTreeWidgetItem::ShowIndicator);
        item->setExpanded(true);
        return item;
    };
    QTreeWidgetItem* walls = top(kWallsTop);
    QTreeWidgetItem* seats = top(kSeatsTop);
    for (const WALL_RESOURCE* wall : qAsConst(*m_walls.vector())) {
        const bool isWall = wall->wallType == WALL_TYPE_WALL;
        auto* item = new QTreeWidgetItem(isWall ? walls : seats);
        item->setText(0, wall->name);
        item->setToolTip(0, wall->name);
        item->setIcon(0, QIcon(isWall ? QStringLiteral(":/icons/wall.png") : QStringLiteral(":/icons/seat.png")));
        item->setData(0, Qt::UserRole, QVariant::fromValue(wall->id));
    }
    tree->viewport()->update();
    applyWallSearch();
}

void COptInterface::douClickedSeatWall(QTreeWidgetItem* item)
{
    if (!item || !item->parent())
        return;
    m_ui->widget->setEnabled(true);
    const QUuid id = item->data(0, Qt::UserRole).value<QUuid>();
    const auto& walls = *m_walls.vector();
    if (std::none_of(walls.cbegin(), walls.cend(), [&id](const WALL_RESOURCE* w) { return w->id == id; }))
        return;
    // From the event loop: connecting to the wall's controller blocks and
    // may show a box, which must not happen inside the double-click.
    QMetaObject::invokeMethod(this, [this, id] { chooseWall(id); }, Qt::QueuedConnection);
}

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
    m_ui->widget->disconnectWall();
    delete m_currentWall;
    m_currentWall = nullptr;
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
    for (int i = 0; top && i < top->childCount() && !found; ++i)
        if (top->child(i)->data(0, Qt::UserRole).value<QUuid>() == m_currentWall->id)
            found = top->child(i);
    if (found) {
        // The copy taken at the choice stays; the panel lists its windows
        // again, now with the new picture clients.
        tree->setCurrentItem(found);
        emit m_ui->BTN_Refresh->clicked(true);
        return;
    }
    qCDebug(lcOperation) << "the chosen wall is gone:" << m_currentWall->name;
    m_ui->widget->disconnectWall();
    delete m_currentWall;
    m_currentWall = nullptr;
    m_ui->radioButton_FuncKey->setText(QString());
    m_ui->widget->setEnabled(false);
}

void COptInterface::updateFuncKeyText()
{
    if (!m_currentWall)
        return;
    QRadioButton* key = m_ui->radioButton_FuncKey;
    key->setText(QFontMetrics(key->font()).elidedText(m_currentWall->name, Qt::ElideRight, key->width() - 35));
}

void COptInterface::fillModeTable()
{
    QTableWidget* table = m_ui->tableWidget_Pattern;
    table->setRowCount(0);
    if (!m_currentWall)
        return;
    for (const MODE_RESOURCE* mode : qAsConst(*m_modes.vector())) {
        if (mode->wallId != m_currentWall->id || mode->ownerId != m_user->id)
            continue;
        auto* item = new QTableWidgetItem(mode->name);
        item->setToolTip(mode->name);
        item->setData(Qt::TextAlignmentRole, int(Qt::AlignHCenter | Qt::AlignVCenter));
        item->setData(Qt::UserRole, QVariant::fromValue(mode->id));
        const int row = table->rowCount();
        table->insertRow(row);
        table->setItem(row, 0, item);
    }
    applyModeSearch();
}

void COptInterface::clearModeTable()
{
    m_ui->tableWidget_Pattern->clearContents();
    m_ui->tableWidget_Pattern->setRowCount(0);
}

// ----------------------------------------------------------------- previews

void COptInterface::buildPreviewList()
{
    m_previewSignals.clear();
    for (SIGNAL_RESOURCE* signal : qAsConst(*m_signals.vector()))
        if (isPreviewable(signal))
            m_previewSignals.append(signal);
}

void COptInterface::rebuildImageClients()
{
    m_releasedClients.erase(std::remove_if(m_releasedClients.begin(), m_releasedClients.end(),
                                           [](const QPointer<CGetImage>& c) { return c.isNull(); }),
                            m_releasedClients.end());
    for (CGetImage* client : qAsConst(*m_imageClients))
        m_releasedClients.append(client);
    // All are told to stop at once; their threads are joined as the event
    // loop deletes them.
    PictureClient::releaseAll(*m_imageClients, PictureClient::Release::Later);
    for (const SIGNAL_RESOURCE* signal : qAsConst(*m_signals.vector())) {
        if (!isPreviewable(signal))
            continue;
        auto* client = new CGetImage(*signal, nullptr);
        client->setFps(m_settings.nFps);
        m_imageClients->append(client);
    }
}

CGetImage* COptInterface::imageClientOf(const QUuid& signalId) const
{
    for (CGetImage* client : qAsConst(*m_imageClients))
        if (client->m_signalRes.id == signalId)
            return client;
    return nullptr;
}

void COptInterface::setPreviewnFps(SETTINGS& info)
{
    m_settings = info;
    for (CGetImage* client : qAsConst(*m_imageClients))
        client->setFps(info.nFps);
}

void COptInterface::resetTile(CSignalPreView* tile, bool clearHighlight)
{
    if (!tile->m_signalId.isNull())
        if (CGetImage* client = imageClientOf(tile->m_signalId))
            disconnect(client, &CGetImage::sendImage, tile, &CSignalPreView::updatePixmap);
    QImage none = noSignalPicture();
    tile->updatePixmap(none);
    tile->m_signalId = QUuid();
    if (clearHighlight)
        tile->m_selected = false;
    tile->m_name.clear();
    tile->show();
}

void COptInterface::bindTile(CSignalPreView* tile, const SIGNAL_RESOURCE* signal)
{
    tile->m_name = signal->name;
    tile->m_signalId = signal->id;
    if (CGetImage* client = imageClientOf(signal->id)) {
        connect(client, &CGetImage::sendImage, tile, &CSignalPreView::updatePixmap, Qt::UniqueConnection);
    } else {
        QImage none = noSignalPicture();
        tile->updatePixmap(none);
    }
}

void COptInterface::btnViewNextClicked()
{
    const int n = m_previewSignals.size();
    if (n == 0 || m_previewIndex + 5 >= n)
        return;
    m_previewIndex += 6;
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
    if (m_previewIndex <= 0 || n == 0)
        return;
    m_previewIndex -= 6;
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
    connect(reset, &QAbstractButton::clicked, this, [this, field, apply] {
        field->clear();
        (this->*apply)();
    });
}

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
        table->setRowHidden(row, !contains(item ? item->text() : QString(), text));
    }
}
