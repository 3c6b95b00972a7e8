#include "walls/cshowwallmgr.h"
#include "ui_cshowwallmgr.h"

#include "common/logging.h"
#include "common/nodetext.h"
#include "common/typedname.h"
#include "devmgr.h"
#include "tessafoldmanage.h"
#include "walls/unsavededits.h"
#include "widgets/currentrowfollower.h"
#include "widgets/hiddenrows.h"
#include "widgets/messageboxes.h"
#include "widgets/myintvalidator.h"
#include "widgets/wheelguard.h"

#include <QLineEdit>
#include <QHash>
#include <QMenu>
#include <QSignalBlocker>

#include <cstring>

using namespace ClientLib;

namespace {

constexpr quint16 kDevicePort = 8204;
// Walls of more than 16 rows or columns are kept but not applied.
constexpr int kMaxAppliedSide = 16;
// The master device counts a wall's cells in one byte.
constexpr int kMaxAppliedCells = 255;

const QString kDisplayWall = QStringLiteral("显示墙");
const QString kFormTitle = QStringLiteral("拼接墙配置");
const QString kCustom = QStringLiteral("自定义");
const QString kEditing = QStringLiteral("状态:[正在配置]");
const QString kConfigured = QStringLiteral("状态:[已配置]");
const QString kVideoOut = QStringLiteral("视频输出");
const QString kMaster = QStringLiteral("主控");
const QString kKvm = QStringLiteral("KVM");

QString addressOf(const NODE& node)
{
    return QString::fromUtf8(node.ip, int(qstrnlen(node.ip, sizeof node.ip)));
}

bool sameCell(const NODE& a, const NODE& b)
{
    return addressOf(a) == addressOf(b) && a.master == b.master && a.channel == b.channel && a.row == b.row
        && a.col == b.col;
}

// What "应用" would write differently: the fields of the form and the cells.
bool sameForm(const tagWALL_RESOURCE& a, const tagWALL_RESOURCE& b)
{
    if (a.name != b.name || a.wallType != b.wallType || a.geometry.rows != b.geometry.rows
        || a.geometry.cols != b.geometry.cols || a.geometry.unitWidth != b.geometry.unitWidth
        || a.geometry.unitHeight != b.geometry.unitHeight || a.nodes.size() != b.nodes.size())
        return false;
    for (int i = 0; i < a.nodes.size(); ++i)
        if (!sameCell(a.nodes.at(i), b.nodes.at(i)))
            return false;
    return true;
}

// A row shown under a search text: its whole text (for a node, the status
// lines too) holds it.
bool matches(const QTableWidgetItem* item, const QString& text)
{
    return text.isEmpty() || (item && item->text().contains(text));
}

void warn(const QString& title, const QString& text)
{
    MessageBoxes::warning(nullptr, title, text, QStringLiteral("确定"));
}

// A new wall's cells are all zero; any address, master mark or position
// other than the first says the stored cells describe the grid.
bool describesGrid(const QVector<NODE>& nodes)
{
    for (const NODE& n : nodes)
        if (n.ip[0] != '\0' || n.master || n.row != 0 || n.col != 0)
            return true;
    return false;
}

// The server has the wall whatever the devices did: said first, so that a
// failed device does not read as a lost wall. Then who took it and who did
// not, with the step where each failed.
QString partialApplyText(const QStringList& written, const QStringList& failures)
{
    QStringList lines;
    lines << QStringLiteral("显示墙已保存到数据服务器。");
    lines << QStringLiteral("写入成功的设备（重启设备后生效）：%1")
                 .arg(written.isEmpty() ? QStringLiteral("无") : written.join(QStringLiteral("、")));
    lines << QStringLiteral("写入失败的设备：");
    lines << failures;
    lines << QStringLiteral("可重新选择该显示墙并“应用”，再次写入设备。");
    return lines.join(QLatin1Char('\n'));
}

} // namespace

CShowWallMgr::CShowWallMgr(QWidget* parent) : QWidget(parent), ui(new Ui::CShowWallMgr)
{
    ui->setupUi(this);
    setStyleSheet(TessafoldManage::getInstance()->m_styleSheet);
    // "应用" writes the form's type and resolution: a stray notch must not
    // change them.
    WheelGuard::guardForm(ui->groupBox_11);

    connect(ui->pushButton_Next, &QPushButton::clicked, this, &CShowWallMgr::nextGroup);
    connect(ui->pushButton_Prev, &QPushButton::clicked, this, &CShowWallMgr::prevGroup);
    connect(ui->comboBox_Group, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
            &CShowWallMgr::setSpliceWallList);
    connect(ui->pushButton_WallFind, &QPushButton::clicked, this, &CShowWallMgr::spliceWallListSearch);
    connect(ui->pushButton_WallReset, &QPushButton::clicked, this, &CShowWallMgr::spliceWallListSearch);
    // A click, or a move of the highlight by any other way, shows the wall;
    // a click on the wall shown shows it afresh.
    m_follower = new CurrentRowFollower(ui->tableWidget_SpliceWall);
    connect(m_follower, &CurrentRowFollower::chosen, this, &CShowWallMgr::chooseWall);
    connect(ui->lineEdit_RowCount, &QLineEdit::textChanged, this, &CShowWallMgr::changeSpliceWallRowCol);
    connect(ui->lineEdit_ColumnCount, &QLineEdit::textChanged, this, &CShowWallMgr::changeSpliceWallRowCol);
    connect(ui->comboBox_Resolution, &QComboBox::currentTextChanged, this, &CShowWallMgr::setEnableResolution);
    connect(ui->pushButton_Apply, &QPushButton::clicked, this, &CShowWallMgr::clickApply);
    connect(this, &CShowWallMgr::notifyDestroyAllNodes, ui->widget_SpliceWall, &CSpliceWall::destroyAllLabel);

    ui->lineEdit_RowCount->setValidator(new MyIntValidator(1, 32, this));
    ui->lineEdit_ColumnCount->setValidator(new MyIntValidator(1, 32, this));
    ui->lineEdit_Width->setValidator(new MyIntValidator(1, 4096, this));
    ui->lineEdit_Height->setValidator(new MyIntValidator(1, 2160, this));
    ui->lineEdit_Width->setText(QStringLiteral("1920"));
    ui->lineEdit_Height->setText(QStringLiteral("1080"));
    ui->lineEdit_RowCount->setText(QStringLiteral("0"));
    ui->lineEdit_ColumnCount->setText(QStringLiteral("0"));
    ui->widget_SpliceWall->hide();
    // Node texts are dropped on the grid, never into a field.
    const QList<QLineEdit*> edits = findChildren<QLineEdit*>();
    for (QLineEdit* edit : edits)
        edit->setAcceptDrops(false);
}

CShowWallMgr::~CShowWallMgr()
{
    delete ui;
}

void CShowWallMgr::initWallList()
{
    ui->tableWidget_DevNodes->setStyleSheet(QStringLiteral(
        "\n        QTableWidget::item:hover {\n        background-color: rgb(70, 139, 209);\n        }\n    "));
    if (!m_nodeMenu) {
        m_nodeMenu = new QMenu(this);
        connect(m_nodeMenu->addAction(tr("刷新")), &QAction::triggered, this, &CShowWallMgr::devNodeListUpdate);
        connect(ui->tableWidget_DevNodes, &QWidget::customContextMenuRequested, this,
                &CShowWallMgr::devNodeListMenuShow);
        connect(ui->pushButton_NodeSearch, &QPushButton::clicked, this, &CShowWallMgr::devNodeListSearch);
        connect(ui->pushButton_NodeReset, &QPushButton::clicked, this, &CShowWallMgr::devNodeListSearch);
        connect(TessafoldManage::getInstance(), &TessafoldManage::findDevice, this,
                [this](QString ip) { BroadcastAddNodesList(ip); });
    }
    TessafoldManage* lib = TessafoldManage::getInstance();
    m_wallGroups = lib->getWallGroupRes();
    m_videoWalls = lib->getVideoWallRes();
    fillGroupCombo();
    initDevNodesList();
}

void CShowWallMgr::initDevNodesList()
{
    if (!TessafoldManage::getInstance()->searchDevice())
        qCDebug(lcWalls) << "进行广播搜索设备失败";
}

void CShowWallMgr::showEvent(QShowEvent* event)
{
    QMetaObject::invokeMethod(this, &CShowWallMgr::executeComplexOpt, Qt::QueuedConnection);
    QWidget::showEvent(event);
}

void CShowWallMgr::executeComplexOpt()
{
    TessafoldManage* lib = TessafoldManage::getInstance();
    // Before the login's initialisation there are no caches to show.
    const bool online = m_wallGroups && lib->m_connected && lib->devAbnormalDetect();
    // The server's walls first: a wall deleted meanwhile (on the wall-group
    // page, or by another console) is not asked about, it is gone.
    const bool read = online && lib->updateEnumGroupRes(RES_WALL);
    // The refresh empties the form: edits not applied are asked about
    // first, and kept, the page stays as it is.
    if (!settleEdits(read))
        return;
    resetWallForm();
    resetNodeStates();
    if (!online)
        return;
    clearNodeList();
    initDevNodesList();
    fillGroupCombo();
}

void CShowWallMgr::fillGroupCombo()
{
    ui->comboBox_Group->clear();
    if (!m_wallGroups)
        return;
    for (const tagGROUP_RESOURCE* group : qAsConst(*m_wallGroups))
        if (group->id != ROOT_WALL_GROUP_ID)
            ui->comboBox_Group->addItem(group->name, group->id);
}

void CShowWallMgr::nextGroup()
{
    QComboBox* box = ui->comboBox_Group;
    if (box->currentIndex() < 0)
        return;
    const int at = box->findData(box->currentData());
    if (at >= 0 && at < box->count() - 1)
        box->setCurrentIndex(at + 1);
}

void CShowWallMgr::prevGroup()
{
    QComboBox* box = ui->comboBox_Group;
    if (box->currentIndex() < 0)
        return;
    const QVariant id = box->currentData();
    for (int at = box->count() - 1; at >= 0; --at) {
        if (box->itemData(at) == id) {
            if (at > 0)
                box->setCurrentIndex(at - 1);
            return;
        }
    }
}

void CShowWallMgr::setSpliceWallList(int index)
{
    const QUuid groupId = index >= 0 ? ui->comboBox_Group->itemData(index).toUuid() : QUuid();
    // Another group empties the form: its edits are asked about first, and
    // kept, the chooser goes back to the group they belong to.
    if (groupId != m_listedGroup && !settleEdits()) {
        const QSignalBlocker block(ui->comboBox_Group);
        ui->comboBox_Group->setCurrentIndex(ui->comboBox_Group->findData(m_listedGroup));
        return;
    }
    m_listedGroup = groupId;
    m_groupWalls.clear();
    QList<const tagWALL_RESOURCE*> walls;
    if (m_wallGroups) {
        TessafoldManage* lib = TessafoldManage::getInstance();
        for (const tagGROUP_RESOURCE* group : qAsConst(*m_wallGroups)) {
            if (group->id != groupId)
                continue;
            for (const GROUP_LEAF& child : group->children) {
                if (const tagWALL_RESOURCE* wall = lib->idGetVideoWallRes(child.id)) {
                    m_groupWalls.append(wall->id);
                    walls.append(wall);
                }
            }
            break;
        }
    }
    QTableWidget* table = ui->tableWidget_SpliceWall;
    const CurrentRowFollower::Quiet quiet(m_follower);
    table->setRowCount(walls.size());
    table->setColumnCount(1);
    for (int row = 0; row < walls.size(); ++row) {
        auto* item = new QTableWidgetItem(walls.at(row)->name);
        item->setToolTip(walls.at(row)->name);
        item->setData(Qt::UserRole, walls.at(row)->id);
        item->setTextAlignment(Qt::AlignCenter);
        table->setItem(row, 0, item);
        // Listed as the search field says.
        table->setRowHidden(row, !matches(item, ui->lineEdit_WallSearch->text()));
    }
    resetWallForm();
    resetNodeStates();
}

void CShowWallMgr::searchTable(bool find, QLineEdit* edit, QTableWidget* table)
{
    if (!m_wallGroups || m_wallGroups->isEmpty())
        return;
    const QString text = find ? edit->text() : QString();
    if (!find)
        edit->clear();
    for (int row = 0; row < table->rowCount(); ++row)
        table->setRowHidden(row, !matches(table->item(row, 0), text));
}

void CShowWallMgr::spliceWallListSearch()
{
    const bool find = sender() == ui->pushButton_WallFind;
    // A search that would hide the wall being edited asks about its edits
    // first; kept, nothing is filtered.
    const QString text = ui->lineEdit_WallSearch->text();
    const QTableWidgetItem* shown = ui->tableWidget_SpliceWall->item(m_follower->rowOf(m_shownWall), 0);
    const bool hidesShown = find && shown && !text.isEmpty() && !shown->text().contains(text);
    if (hidesShown && m_wallGroups && !m_wallGroups->isEmpty() && !settleEdits())
        return;
    searchTable(find, ui->lineEdit_WallSearch, ui->tableWidget_SpliceWall);
    // The wall being edited went out of sight: "应用" must not write it.
    if (HiddenRows::drop(ui->tableWidget_SpliceWall)) {
        resetWallForm();
        resetNodeStates();
    }
}

void CShowWallMgr::devNodeListSearch()
{
    searchTable(sender() == ui->pushButton_NodeSearch, ui->lineEdit_Node, ui->tableWidget_DevNodes);
}

void CShowWallMgr::chooseWall(QTableWidgetItem* item)
{
    QTableWidgetItem* row = m_follower->take(item, [this] { return settleEdits(); }, [this] { backToShownWall(); });
    if (!row)
        return;
    // Gone from the cache since it was listed: no form for it, and none of
    // the wall shown before under its row. Gone from the server too
    // (deleted by another console): said, and no longer listed.
    TessafoldManage* lib = TessafoldManage::getInstance();
    const QUuid id = row->data(Qt::UserRole).toUuid();
    if (!lib->idGetVideoWallRes(id)) {
        const QString name = row->text();
        resetWallForm();
        resetNodeStates();
        if (!readServerWalls())
            return;
        if (!lib->idGetVideoWallRes(id)) {
            warn(QStringLiteral("提示"), QStringLiteral("显示墙[%1]已被删除。").arg(name));
            return;
        }
        m_follower->setCurrentRow(m_follower->rowOf(id));
        row = ui->tableWidget_SpliceWall->currentItem();
        if (!row)
            return;
    }
    setSpliceWallInfo(row);
}

void CShowWallMgr::backToShownWall()
{
    m_follower->setCurrentRow(m_follower->rowOf(m_shownWall));
}

void CShowWallMgr::setSpliceWallInfo(QTableWidgetItem* item)
{
    if (!item)
        return;
    const tagWALL_RESOURCE* wall = TessafoldManage::getInstance()->idGetVideoWallRes(item->data(Qt::UserRole).toUuid());
    if (!wall)
        return;
    // Copied first: the fields' change handlers below may not reach the
    // cache, but nothing here should depend on that.
    const tagWALL_RESOURCE shown = *wall;
    ui->lineEdit_name->setText(shown.name);
    ui->lineEdit_RowCount->setText(QString::number(shown.geometry.rows));
    ui->lineEdit_ColumnCount->setText(QString::number(shown.geometry.cols));
    ui->lineEdit_Width->setText(QString::number(shown.geometry.unitWidth));
    ui->lineEdit_Height->setText(QString::number(shown.geometry.unitHeight));
    ui->comboBox_WallType->setCurrentIndex(shown.wallType == WALL_TYPE_SEAT ? 1 : 0);

    ui->checkBox->setChecked(false);
    for (auto it = m_hdmiByIp.cbegin(); it != m_hdmiByIp.cend(); ++it) {
        for (const NODE& node : shown.nodes) {
            if (node.master && addressOf(node) == it.key()) {
                ui->checkBox->setChecked(it.value());
                break;
            }
        }
    }

    if (describesGrid(shown.nodes))
        ui->widget_SpliceWall->setNodes(shown.nodes);
    else
        ui->widget_SpliceWall->resetNodes();
    ui->widget_SpliceWall->show();
    markNodeRows(shown.id);
    m_shownWall = shown.id;
    m_shownForm = formWall(shown);
    m_shownHdmi = ui->checkBox->isChecked();
    // Whose settings these are, whatever is typed into the name meanwhile.
    ui->groupBox_11->setTitle(QStringLiteral("%1 [%2]").arg(kFormTitle, shown.name));
}

tagWALL_RESOURCE CShowWallMgr::formWall(const tagWALL_RESOURCE& base) const
{
    tagWALL_RESOURCE wall = base;
    // Stored without the blanks around it, as the add-wall dialog stores it.
    wall.name = TypedName::stored(ui->lineEdit_name->text());
    const int rows = ui->lineEdit_RowCount->text().toInt();
    const int cols = ui->lineEdit_ColumnCount->text().toInt();
    wall.geometry.rows = quint8(rows);
    wall.geometry.cols = quint8(cols);
    wall.geometry.unitWidth = ui->lineEdit_Width->text().toUShort();
    wall.geometry.unitHeight = ui->lineEdit_Height->text().toUShort();
    wall.wallType = ui->comboBox_WallType->currentText() == kDisplayWall ? WALL_TYPE_WALL : WALL_TYPE_SEAT;

    QHash<int, const NODE*> byCell;
    const QVector<NODE*> gridNodes = ui->widget_SpliceWall->getNodes();
    for (const NODE* node : gridNodes) {
        const int key = node->row << 8 | node->col;
        if (!byCell.contains(key))
            byCell.insert(key, node);
    }
    // Both the server and the master device keep rows × columns cells, row
    // by row; the grid's spare last row and column hold no output.
    wall.nodes.clear();
    wall.nodes.reserve(qMax(0, rows * cols));
    for (int r = 0; r < rows; ++r) {
        for (int c = 0; c < cols; ++c) {
            NODE cell;
            cell.channel = 255;
            cell.row = quint8(r);
            cell.col = quint8(c);
            if (const NODE* node = byCell.value(r << 8 | c))
                cell = *node;
            // A master mark on a cell without an output marks no device.
            if (cell.master && cell.ip[0] == '\0')
                cell.master = 0;
            wall.nodes.append(cell);
        }
    }
    wall.nodeCount = wall.nodes.size();
    return wall;
}

bool CShowWallMgr::hasEdits() const
{
    if (m_shownWall.isNull())
        return false;
    return ui->checkBox->isChecked() != m_shownHdmi || !sameForm(formWall(m_shownForm), m_shownForm);
}

bool CShowWallMgr::confirmLeave()
{
    if (!settleEdits())
        return false;
    // Applied or dropped: a refresh still queued while the window goes
    // finds nothing to ask about.
    resetWallForm();
    return true;
}

bool CShowWallMgr::settleEdits(bool wallsRead)
{
    if (!wallsRead && hasEdits())
        readServerWalls();
    if (dropGoneWall(false))
        return true;
    if (!hasEdits())
        return true;
    const bool goOn = UnsavedEdits::settle(this, QStringLiteral("显示墙"), m_shownForm.name,
                                           [this] { return applyShownWall(); });
    // An apply that found the wall gone has put the form away: there is
    // nothing left to stay with.
    return goOn || m_shownWall.isNull();
}

bool CShowWallMgr::dropGoneWall(bool told)
{
    if (m_shownWall.isNull() || TessafoldManage::getInstance()->idGetVideoWallRes(m_shownWall))
        return false;
    qCWarning(lcWalls) << "所选显示墙已不在缓存中" << m_shownWall;
    const bool edits = hasEdits();
    const QString name = m_shownForm.name;
    // Put away before the box, whose event loop may run a refresh.
    resetWallForm();
    resetNodeStates();
    if (edits)
        warn(QStringLiteral("提示"), QStringLiteral("显示墙[%1]已被删除，未应用的修改已放弃。").arg(name));
    else if (told)
        warn(QStringLiteral("提示"), QStringLiteral("显示墙[%1]已被删除。").arg(name));
    return true;
}

bool CShowWallMgr::readServerWalls()
{
    TessafoldManage* lib = TessafoldManage::getInstance();
    // Not connected: no wait for an answer that cannot come.
    if (!lib->m_connected || !lib->updateEnumRes(RES_WALL))
        return false;
    dropGoneRows();
    return true;
}

void CShowWallMgr::dropGoneRows()
{
    TessafoldManage* lib = TessafoldManage::getInstance();
    QTableWidget* table = ui->tableWidget_SpliceWall;
    // Quietly: the row of the wall shown goes only when that wall is gone,
    // and then the form is put away with the highlight.
    const CurrentRowFollower::Quiet quiet(m_follower);
    for (int row = table->rowCount() - 1; row >= 0; --row) {
        const QTableWidgetItem* item = table->item(row, 0);
        const QUuid id = item ? item->data(Qt::UserRole).toUuid() : QUuid();
        if (item && lib->idGetVideoWallRes(id))
            continue;
        table->removeRow(row);
        m_groupWalls.removeAll(id);
    }
}

void CShowWallMgr::markNodeRows(const QUuid& editedWall)
{
    QTableWidget* table = ui->tableWidget_DevNodes;
    for (int row = 0; row < table->rowCount(); ++row) {
        QTableWidgetItem* item = table->item(row, 0);
        if (!item)
            continue;
        const QUuid wallId = item->data(Qt::UserRole + 1).toUuid();
        if (wallId.isNull())
            continue;
        const bool editing = !editedWall.isNull() && wallId == editedWall;
        QStringList lines = item->text().split(QLatin1Char('\n'));
        while (lines.size() < 2)
            lines.append(QString());
        lines[1] = editing ? kEditing : kConfigured;
        item->setText(lines.join(QLatin1Char('\n')));
        item->setFlags(editing ? item->flags() | Qt::ItemIsDragEnabled : item->flags() & ~Qt::ItemIsDragEnabled);
    }
    table->viewport()->update();
}

void CShowWallMgr::resetNodeStates()
{
    markNodeRows(QUuid());
}

void CShowWallMgr::changeSpliceWallRowCol(QString text)
{
    if (sender() == ui->lineEdit_ColumnCount)
        ui->widget_SpliceWall->setColumnCount(text);
    else
        ui->widget_SpliceWall->setRowCount(text);
    ui->widget_SpliceWall->resetNodes();
}

void CShowWallMgr::setEnableResolution(QString item)
{
    const bool custom = item == kCustom;
    ui->lineEdit_Width->setEnabled(custom);
    ui->lineEdit_Height->setEnabled(custom);
    const QString current = ui->comboBox_Resolution->currentText();
    if (current == kCustom)
        return;
    const QStringList parts = current.split(QLatin1Char('X'));
    ui->lineEdit_Width->setText(parts.value(0));
    ui->lineEdit_Height->setText(parts.value(1));
}

void CShowWallMgr::resetWallForm()
{
    ui->widget_SpliceWall->hide();
    ui->lineEdit_Width->setText(QStringLiteral("1920"));
    ui->lineEdit_Height->setText(QStringLiteral("1080"));
    ui->lineEdit_RowCount->setText(QStringLiteral("0"));
    ui->lineEdit_ColumnCount->setText(QStringLiteral("0"));
    ui->lineEdit_name->clear();
    ui->comboBox_WallType->setCurrentIndex(0);
    ui->comboBox_Resolution->setCurrentIndex(0);
    ui->checkBox->setChecked(false);
    m_follower->setCurrentRow(-1);
    ui->tableWidget_SpliceWall->clearSelection();
    ui->groupBox_11->setTitle(kFormTitle);
    m_shownWall = QUuid();
    m_shownForm = tagWALL_RESOURCE();
    m_shownHdmi = false;
}

void CShowWallMgr::devNodeListMenuShow(QPoint pos)
{
    if (m_nodeMenu)
        m_nodeMenu->exec(ui->tableWidget_DevNodes->viewport()->mapToGlobal(pos));
}

void CShowWallMgr::clearNodeList()
{
    ui->tableWidget_DevNodes->clearContents();
    ui->tableWidget_DevNodes->setRowCount(0);
}

void CShowWallMgr::devNodeListUpdate()
{
    ui->tableWidget_DevNodes->clear();
    ui->tableWidget_DevNodes->setRowCount(0);
    ui->tableWidget_DevNodes->viewport()->update();
    m_hdmiByIp.clear();
    initDevNodesList();
}

void CShowWallMgr::BroadcastAddNodesList(QString ip)
{
    DevMgr* dev = DevMgr::getInstance();
    if (!dev->connectTcpServer(ip, kDevicePort)) {
        qCDebug(lcWalls) << "设备连接失败" << ip;
        return;
    }
    NET_SDK::DEVCFG cfg;
    if (!dev->getDevInfo(cfg)) {
        qCDebug(lcWalls) << "获取设备参数失败" << ip;
        return;
    }
    if (!cfg.functions.contains(kVideoOut))
        return;
    if (cfg.functions.contains(kMaster)) {
        tagMASTER_RESOURCE master;
        if (DevMgr::getInstance()->LoadMDevConfig(master))
            m_hdmiByIp[ip] = master.hdmiOut != 0;
        else
            qCDebug(lcWalls) << "获取主机配置信息失败!" << ip;
    }

    const QUuid editedWall = m_shownWall;
    QTableWidget* table = ui->tableWidget_DevNodes;
    for (int channel = 0; channel < cfg.outputCount; ++channel) {
        // The last wall of the cache that holds this output names it.
        QString wallName;
        QUuid wallId;
        if (m_videoWalls) {
            for (const tagWALL_RESOURCE* wall : qAsConst(*m_videoWalls)) {
                for (const NODE& node : wall->nodes) {
                    if (node.channel == channel && addressOf(node) == ip) {
                        wallName = wall->name;
                        wallId = wall->id;
                        break;
                    }
                }
            }
        }
        const QString nodeText = NodeText::make(ip, channel);
        bool draggable = true;
        QString extra;
        if (!wallName.isEmpty()) {
            const bool editing = !editedWall.isNull() && editedWall == wallId;
            draggable = editing;
            extra = (editing ? kEditing : kConfigured) + QLatin1Char('\n') + QStringLiteral("所在显示墙:")
                + QLatin1Char('[') + wallName + QLatin1Char(']');
        }
        bool listed = false;
        for (int row = 0; row < table->rowCount() && !listed; ++row)
            listed = table->item(row, 0) && table->item(row, 0)->data(Qt::UserRole).toString() == nodeText;
        if (listed)
            continue;
        const QString text = nodeText + QLatin1Char('\n') + extra;
        const int row = table->rowCount();
        table->insertRow(row);
        table->setRowHeight(row, 80);
        auto* item = new QTableWidgetItem(text);
        item->setData(Qt::UserRole, nodeText);
        item->setData(Qt::UserRole + 1, wallId);
        item->setTextAlignment(Qt::AlignCenter);
        item->setToolTip(text);
        if (!draggable)
            item->setFlags(item->flags() & ~Qt::ItemIsDragEnabled);
        table->setItem(row, 0, item);
        // The list refills after "刷新", an apply or a refresh: listed as
        // the search field says, like the rows before it.
        table->setRowHidden(row, !matches(item, ui->lineEdit_Node->text()));
    }
}

void CShowWallMgr::clickApply()
{
    m_follower->flush();
    applyShownWall();
}

bool CShowWallMgr::applyShownWall()
{
    if (m_shownWall.isNull()) {
        warn(QStringLiteral("警告"), QStringLiteral("请选择一个显示墙进行设置"));
        return false;
    }
    // Deleted since it was shown (here or by another console, as the
    // server's walls say now): nothing of it is checked, asked about or
    // written anywhere.
    readServerWalls();
    if (dropGoneWall(true))
        return false;
    // A name of blanks alone is no name.
    if (TypedName::stored(ui->lineEdit_name->text()).isEmpty()) {
        warn(QStringLiteral("警告"), QStringLiteral("名称不能为空！"));
        return false;
    }
    const int rows = ui->lineEdit_RowCount->text().toInt();
    const int cols = ui->lineEdit_ColumnCount->text().toInt();
    if (rows > kMaxAppliedSide || cols > kMaxAppliedSide || rows * cols > kMaxAppliedCells) {
        warn(QStringLiteral("警告"), QStringLiteral("参数设置错误!"));
        return false;
    }
    const QVector<NODE*> gridNodes = ui->widget_SpliceWall->getNodes();
    bool hasMaster = false;
    for (const NODE* node : gridNodes)
        hasMaster = hasMaster || node->master;
    if (!hasMaster) {
        warn(QStringLiteral("警告"), QStringLiteral("请设置主控!"));
        return false;
    }
    // Looked up now: any refill of the cache since the wall was chosen has
    // freed the record it was shown from.
    TessafoldManage* lib = TessafoldManage::getInstance();
    const tagWALL_RESOURCE* cached = lib->idGetVideoWallRes(m_shownWall);
    if (!cached)
        return false;

    // A master mark on a cell without an output marks no device, in the
    // grid too.
    for (NODE* node : gridNodes)
        if (node->master && node->ip[0] == '\0')
            node->master = 0;
    const tagWALL_RESOURCE wall = formWall(*cached);
    QStringList addresses;
    for (const NODE& cell : wall.nodes) {
        const QString ip = addressOf(cell);
        if (!ip.isEmpty() && !addresses.contains(ip))
            addresses.append(ip);
    }

    if (!lib->wallResOpt(wall, ROOT_WALL_GROUP_ID, OPT_MODIFY)) {
        // Refused: deleted meanwhile by another console? Then it is told as
        // such, once.
        readServerWalls();
        if (!dropGoneWall(true))
            warn(QStringLiteral("提示"), QStringLiteral("保存配置失败"));
        return false;
    }

    // Each device once: the master record to the master only, then its
    // functions. What fails is told to the operator at the end.
    const bool hdmi = ui->checkBox->isChecked();
    const bool displayWall = ui->comboBox_WallType->currentText() == kDisplayWall;
    QStringList failures;
    QStringList written;
    QString masterAddress;
    for (const QString& ip : qAsConst(addresses)) {
        QStringList failed;
        DevMgr* dev = DevMgr::getInstance();
        if (!dev->connectTcpServer(ip, kDevicePort)) {
            qCDebug(lcWalls) << "ip:" << ip << "连接失败！";
            failures << QStringLiteral("ip:%1 %2").arg(ip, QStringLiteral("连接失败！"));
            continue;
        }
        for (const NODE& node : qAsConst(wall.nodes)) {
            if (!node.master || addressOf(node) != ip)
                continue;
            masterAddress = ip;
            tagMASTER_RESOURCE master;
            // A device that never was a master has no record to start from:
            // it gets a zeroed head and no extra entries.
            if (!dev->LoadMDevConfig(master)) {
                qCDebug(lcWalls) << "获取主机配置信息失败!" << ip;
                master = tagMASTER_RESOURCE();
            }
            master.wallType = wall.wallType;
            master.hdmiOut = hdmi ? 1 : 0;
            master.geometry = wall.geometry;
            master.nodeCount = quint8(wall.nodeCount);
            master.nodes = wall.nodes;
            if (dev->SaveMasterConfig(master)) {
                m_hdmiByIp[ip] = hdmi;
                break;
            }
            qCDebug(lcWalls) << "保存主机配置信息失败!" << ip;
            if (!failed.contains(QStringLiteral("保存主机配置信息失败!")))
                failed << QStringLiteral("保存主机配置信息失败!");
        }
        NET_SDK::DEVCFG cfg;
        if (!dev->getDevInfo(cfg)) {
            // Saving now would write zeros over what was never read.
            qCDebug(lcWalls) << "获取设备配置信息失败！" << ip;
            failed << QStringLiteral("获取设备配置信息失败！");
        } else {
            if (displayWall)
                cfg.functions.removeAll(kKvm);
            else
                cfg.functions.append(kKvm);
            cfg.functions.removeAll(kMaster);
            if (ip == masterAddress)
                cfg.functions.append(kMaster);
            if (!dev->SaveDevConfig(cfg)) {
                qCDebug(lcWalls) << "设备配置数据保存失败！" << ip;
                failed << QStringLiteral("设备配置数据保存失败！");
            }
        }
        if (failed.isEmpty())
            written << ip;
        else
            failures << QStringLiteral("ip:%1 %2").arg(ip, failed.join(QLatin1Char(' ')));
    }

    // The cache owns the saved record from now on.
    for (tagWALL_RESOURCE*& record : *m_videoWalls) {
        if (record->id == wall.id) {
            delete record;
            record = new tagWALL_RESOURCE(wall);
            break;
        }
    }

    devNodeListUpdate();
    emit notifyDestroyAllNodes();
    resetWallForm();
    resetNodeStates();
    // The row of the wall written, wherever the highlight stands.
    if (QTableWidgetItem* item = ui->tableWidget_SpliceWall->item(m_follower->rowOf(wall.id), 0))
        item->setText(wall.name);

    // Last, once every device has been written: the box runs its own event
    // loop, and nothing of the apply is left to do after it.
    if (failures.isEmpty())
        warn(QStringLiteral("提示"), QStringLiteral("保存成功,重启设备后生效。"));
    else
        warn(QStringLiteral("提示"), partialApplyText(written, failures));
    return true;
}
