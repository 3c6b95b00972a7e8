/*
 * The device page. Discovery answers from the library arrive by address and are queued, then asked
 * one per timer turn over TCP for network settings, device configuration and version. Each
 * answered device becomes an entry of m_devices and a table row at the same index; data-server
 * devices are also listed in the server list. Ticks on the row check boxes, mapped by m_checkBoxes
 * to addresses, are what tasks act on. The table selection only mirrors those ticks through
 * showCheckMarks, and m_checkingRows silences per-box updates during bulk changes. Restart,
 * setting, upgrade and server backup tasks open dialogs whose saves are written back through
 * recordConfig, recordNetwork and forgetConfig.
 */
#include "devices/cdevicemgr.h"
#include "ui_cdevicemgr.h"

#include "common/logging.h"
#include "devices/cbatchset.h"
#include "devices/cdevrestartstatus.h"
#include "devices/cserverconfig.h"
#include "devices/csetdev.h"
#include "devices/cupgradethread.h"
#include "devices/deviceconfigform.h"
#include "devices/devicetable.h"
#include "devices/devicetaskresults.h"
#include "devmgr.h"
#include "tessafoldmanage.h"
#include "widgets/cgenedlg.h"
#include "widgets/currentrowfollower.h"
#include "widgets/hiddenrows.h"
#include "widgets/messageboxes.h"
#include "widgets/myheadview.h"

#include <QCheckBox>
#include <QFile>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHideEvent>
#include <QListWidgetItem>
#include <QScopedValueRollback>
#include <QShortcut>
#include <QTableWidgetItem>

#include <algorithm>
#include <iterator>

namespace {
const quint16 kDevicePort = 8204;
const QString kDataServer = QStringLiteral("数据服务器");
const QString kOnlineSuffix = QStringLiteral("    在线");
// One width per column, from the check box column 0 to the version column 7, numbered as
// columnText numbers them.
const int kColumnWidths[] = {50, 172, 200, 380, 100, 100, 130, 272};
} // namespace

CDeviceMgr::CDeviceMgr(QWidget* parent)
    : QWidget(parent), ui(new Ui::CDeviceMgr), m_devices(new QVector<DEVICE_ITEM>)
{
    ui->setupUi(this);
    setStyleSheet(TessafoldManage::getInstance()->m_styleSheet);

    TessafoldManage* lib = TessafoldManage::getInstance();
    lib->initBroadcast();
    // initDevList connects this again; UniqueConnection keeps each answer delivered to queueDevice
    // once.
    connect(lib, &TessafoldManage::findDevice, this, &CDeviceMgr::queueDevice, Qt::UniqueConnection);
    m_askTimer.setSingleShot(true);
    // With interval 0 and single shot, each queued address is asked on its own event-loop turn,
    // not all within the slot that heard them.
    m_askTimer.setInterval(0);
    connect(&m_askTimer, &QTimer::timeout, this, &CDeviceMgr::askNextQueued);

    // The header draws the box that ticks every shown row, through checkStausChange.
    m_header = new MyHeadview(0, Qt::Horizontal, ui->tableWidget);
    ui->tableWidget->setHorizontalHeader(m_header);
    m_header->setSectionResizeMode(QHeaderView::Fixed);
    for (int column = 0; column < ui->tableWidget->columnCount(); ++column)
        ui->tableWidget->setColumnWidth(column, kColumnWidths[column]);
    QFont font = ui->tableWidget->font();
    font.setPointSize(10);
    ui->tableWidget->setFont(font);
    // The tasks act on the ticked rows: those are the rows shown marked. A
    // press, or a press dragged across the rows, marks none by itself.
    ui->tableWidget->setSelectionMode(QAbstractItemView::NoSelection);
    // Up and Down pick the row above or below, ticked alone, as a click on
    // it does; the mouse keeps its own rules (ClickTableCell).
    ui->tableWidget->setFocusPolicy(Qt::StrongFocus);
    m_follower = new CurrentRowFollower(ui->tableWidget, CurrentRowFollower::Mouse::Page);
    // A change of current row, by arrow key or the follower's mouse rules, ticks that row alone.
    connect(m_follower, &CurrentRowFollower::chosen, this, [this](QTableWidgetItem* item) { tickOnly(item->row()); });

    connect(ui->BTN_OnlineSearch, &QPushButton::clicked, this, &CDeviceMgr::OnlineDeviceSearch);
    // Search and reset share a slot, which tells them apart by sender().
    connect(ui->BTN_OnlineReset, &QPushButton::clicked, this, &CDeviceMgr::OnlineDeviceSearch);
    connect(ui->BTN_ServerSearch, &QPushButton::clicked, this, &CDeviceMgr::ServerListSearch);
    connect(ui->BTN_ServerReset, &QPushButton::clicked, this, &CDeviceMgr::ServerListSearch);
    connect(ui->pushButton_ManualAdd, &QPushButton::clicked, this, &CDeviceMgr::manualAddDevice);
    connect(ui->pushButton_Search, &QPushButton::clicked, this, &CDeviceMgr::refreshDevList);
    connect(ui->pushButton_Clear, &QPushButton::clicked, this, &CDeviceMgr::clearDevList);
    connect(ui->pushButton_Setting, &QPushButton::clicked, this, &CDeviceMgr::deviceSetting);
    connect(ui->pushButton_Restart, &QPushButton::clicked, this, &CDeviceMgr::Button_Restart);
    connect(ui->pushButton_RestartAll, &QPushButton::clicked, this, &CDeviceMgr::Button_RestartAll);
    connect(ui->pushButton_Upgrade, &QPushButton::clicked, this, &CDeviceMgr::Button_Upgrade);
    connect(ui->pushButton_Backup, &QPushButton::clicked, this, &CDeviceMgr::exportConfig);
    connect(ui->pushButton_Restore, &QPushButton::clicked, this, &CDeviceMgr::restoreConfig);
    connect(ui->pushButton_Reset, &QPushButton::clicked, this, &CDeviceMgr::resetConfig);
    connect(ui->tableWidget, &QTableWidget::cellDoubleClicked, this, &CDeviceMgr::DbClickTableCell);
    connect(ui->tableWidget, &QTableWidget::cellClicked, this, &CDeviceMgr::ClickTableCell);

    registerDeviceTaskResults();

    // The header's box and "Ctrl+A" tick what the filter shows, nothing else.
    connect(m_header, &MyHeadview::checkStausChange, this, &CDeviceMgr::checkShownRows);
    auto* checkAll = new QShortcut(QKeySequence(QStringLiteral("Ctrl+A")), this);
    connect(checkAll, &QShortcut::activated, this, [this] { checkShownRows(true); });
    // Nothing listed yet, so nothing ticked.
    showCheckMarks();
}

CDeviceMgr::~CDeviceMgr()
{
    // The status dialog is made without a parent, so the page deletes it.
    delete m_statusDlg;
    delete m_devices;
    delete ui;
}

// Redoes the broadcast set-up and clears the list, then searches again.
void CDeviceMgr::initDevList()
{
    TessafoldManage* lib = TessafoldManage::getInstance();
    lib->initBroadcast();
    connect(lib, &TessafoldManage::findDevice, this, &CDeviceMgr::queueDevice, Qt::UniqueConnection);
    refreshDevList();
}

// ------------------------------------------------------------ asking devices

bool CDeviceMgr::isListed(const QString& ip) const
{
    return rowOf(ip) >= 0;
}

// Linear, and returns the first row of an address; -1 when not listed.
int CDeviceMgr::rowOf(const QString& ip) const
{
    for (int row = 0; row < m_devices->size(); ++row) {
        if (m_devices->at(row).netCfg.ip == ip)
            return row;
    }
    return -1;
}

bool CDeviceMgr::isAnswered(const QString& ip) const
{
    const int row = rowOf(ip);
    // Listed and read from the device: a placeholder added by hand does not count.
    return row >= 0 && DeviceConfigForm::readFromDevice(m_devices->at(row).netCfg);
}

void CDeviceMgr::queueDevice(QString ip)
{
    // Anyone can send the four answer bytes: an address is queued once, and
    // one that failed waits for the next search.
    if (isAnswered(ip) || m_queued.contains(ip) || m_failed.contains(ip))
        return;
    // m_queue keeps the order of arrival and m_queued mirrors it for the duplicate check.
    m_queue.append(ip);
    m_queued.insert(ip);
    if (!m_askTimer.isActive())
        m_askTimer.start();
}

void CDeviceMgr::askNextQueued()
{
    if (m_queue.isEmpty())
        return;
    const QString ip = m_queue.takeFirst();
    // Taken off the set before asking: the ask either lists the device or marks it failed, so
    // either way it is not queued again.
    m_queued.remove(ip);
    IpGetDevMessage(ip);
    if (!m_queue.isEmpty())
        m_askTimer.start();
}

// Asks in order connection, network, configuration and version, stopping at the first failure. A
// failed address is kept in m_failed until a search or a manual add clears it.
bool CDeviceMgr::IpGetDevMessage(QString Ip)
{
    // A row added by hand that never answered is asked again when heard.
    if (isAnswered(Ip))
        return true;
    DevMgr* dev = DevMgr::getInstance();
    DEVICE_ITEM item;
    bool ok = false;
    if (!dev->connectTcpServer(Ip, kDevicePort))
        qCDebug(lcDevices) << "设备连接失败";
    else if (!dev->getNetCfg(0, item.netCfg))
        qCDebug(lcDevices) << "获取网络参数失败";
    else if (!dev->getDevInfo(item.devCfg))
        qCDebug(lcDevices) << "获取设备参数失败";
    else if (!dev->getVersionInfo(item.version))
        qCDebug(lcDevices) << "获取设备版本号失败";
    else
        ok = true;
    if (!ok) {
        m_failed.insert(Ip);
        return false;
    }
    // The typed address of a placeholder: its row is filled in place rather than a second row
    // added.
    if (isListed(Ip)) {
        fillPlaceholder(Ip, item);
        return true;
    }
    // A device reporting another address than the one it answers from is
    // asked at each answer, but listed once, under the address it reports.
    if (isListed(item.netCfg.ip))
        return true;
    // Appended to m_devices before the table row, so that both have the same index.
    m_devices->append(item);
    if (item.devCfg.functions.contains(kDataServer))
        addServerItem(Ip);
    addTableRow(item, true);
    return true;
}

// Tries the typed address at once. With no answer, a placeholder row with a zero MAC is listed,
// shown "离线", and filled later by a discovery answer.
void CDeviceMgr::TableAddDevice(QString ip)
{
    if (IpGetDevMessage(ip))
        return;
    if (!isListed(ip)) {
        DEVICE_ITEM placeholder;
        placeholder.netCfg.ip = ip;
        placeholder.netCfg.macText = QStringLiteral("00-00-00-00-00-00");
        m_devices->append(placeholder);
        addTableRow(placeholder, true);
    }
    // Listed "离线" until a discovery answer from it is heard.
    m_failed.remove(ip);
}

// Fills the placeholder row of `typed` with what the device reported. The server list entry is
// made under the typed address.
void CDeviceMgr::fillPlaceholder(const QString& typed, const DEVICE_ITEM& item)
{
    // Reporting an address that another row already lists: that row is it.
    if (item.netCfg.ip != typed && isListed(item.netCfg.ip))
        return;
    setRow(rowOf(typed), item);
    if (item.devCfg.functions.contains(kDataServer))
        addServerItem(typed);
}

// Replaces the model entry and re-binds the row's box to the entry's address, which can differ
// from the old one. It then rewrites every text column; column 0 holds the box.
void CDeviceMgr::setRow(int row, const DEVICE_ITEM& item)
{
    (*m_devices)[row] = item;
    if (QCheckBox* box = rowCheckBox(row))
        m_checkBoxes[box] = item.netCfg.ip;
    for (int column = 1; column < m_header->count(); ++column) {
        if (QTableWidgetItem* cell = ui->tableWidget->item(row, column)) {
            cell->setText(columnText(item, column));
            cell->setToolTip(cell->text());
        }
    }
}

void CDeviceMgr::followServer(const QString& before, const DEVICE_ITEM& item)
{
    const bool server = item.devCfg.functions.contains(kDataServer);
    const QString listed = before + kOnlineSuffix;
    const QString now = item.netCfg.ip + kOnlineSuffix;
    const QList<QListWidgetItem*> old = ui->listWidget->findItems(listed, Qt::MatchExactly);
    for (QListWidgetItem* entry : old) {
        if (!server || listed != now)
            delete entry;
    }
    if (server && ui->listWidget->findItems(now, Qt::MatchExactly).isEmpty())
        addServerItem(item.netCfg.ip);
}

void CDeviceMgr::recordConfig(const QString& ip, const NET_SDK::DEVCFG& devCfg)
{
    const int row = rowOf(ip);
    if (row < 0)
        return;
    DEVICE_ITEM item = m_devices->at(row);
    NET_SDK::DEVCFG taken = devCfg;
    // The names in the library's order, as a device's are read; the trailing
    // bytes are not sent, and stay the device's own.
    TessafoldManage* lib = TessafoldManage::getInstance();
    // The mask round trip orders the names as the library lists them and drops any name the mask
    // does not hold.
    taken.functions = lib->GetFunction(quint16(lib->GetFuncMask(devCfg.functions)));
    std::copy(std::begin(item.devCfg.reserved3), std::end(item.devCfg.reserved3), std::begin(taken.reserved3));
    item.devCfg = taken;
    setRow(row, item);
    followServer(ip, item);
}

void CDeviceMgr::recordNetwork(const QString& ip, const NET_SDK::NETCFG& netCfg)
{
    const int row = rowOf(ip);
    if (row < 0)
        return;
    // Moved to an address that another row lists: neither row can tell
    // which device answers there now.
    if (netCfg.ip != ip && isListed(netCfg.ip)) {
        // The moved row is reset to unread, and the other row stays as it was.
        forgetConfig(ip);
        return;
    }
    DEVICE_ITEM item = m_devices->at(row);
    const QString macText = item.netCfg.macText; // not part of the save
    item.netCfg = netCfg;
    item.netCfg.macText = macText;
    setRow(row, item);
    followServer(ip, item);
}

// Resets a row to an unread entry that keeps its address, MAC text and version, and drops it from
// the server list.
void CDeviceMgr::forgetConfig(const QString& ip)
{
    const int row = rowOf(ip);
    if (row < 0)
        return;
    // Without its MAC bytes the row counts as never read: it is left out of
    // the settings, and the device's next answer reads it again.
    DEVICE_ITEM item;
    item.netCfg.ip = ip;
    item.netCfg.macText = m_devices->at(row).netCfg.macText;
    item.version = m_devices->at(row).version;
    setRow(row, item);
    followServer(ip, item);
}

void CDeviceMgr::manualAddDevice()
{
    // No parent: the dialog deletes itself when finished.
    auto* dialog = new CGeneDlg(QStringLiteral("添加设备"), QStringLiteral("IP"), nullptr);
    connect(dialog, &QDialog::finished, dialog, &QObject::deleteLater);
    connect(dialog, &CGeneDlg::notifyAddDev, this, &CDeviceMgr::TableAddDevice);
    dialog->show();
}

void CDeviceMgr::clearDevList()
{
    // The queue and timer go first, so that no pending ask adds a row to the emptied list.
    m_queue.clear();
    m_queued.clear();
    m_failed.clear();
    m_askTimer.stop();
    // The box map is emptied before the rows, since the boxes die with the cell widgets.
    m_checkBoxes.clear();
    m_devices->clear();
    for (int row = ui->tableWidget->rowCount() - 1; row >= 0; --row)
        ui->tableWidget->removeRow(row);
    ui->listWidget->clear();
    showCheckMarks();
}

void CDeviceMgr::refreshDevList()
{
    clearDevList();
    // Answers come back through findDevice into queueDevice.
    TessafoldManage::getInstance()->searchDevice();
}

// ------------------------------------------------------------ rows

void CDeviceMgr::addTableRow(DEVICE_ITEM item, bool track)
{
    DeviceTable* table = ui->tableWidget;
    const int row = table->beginAppend();

    auto* cell = new QWidget;
    auto* layout = new QHBoxLayout(cell);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* box = new QCheckBox;
    // A tick by hand leaves the focus with the table, on the box's row: the
    // arrow keys go on from there.
    box->setFocusPolicy(Qt::NoFocus);
    // Puts the table's current row on the clicked box, so arrow keys continue from it.
    connect(box, &QCheckBox::clicked, this, [this, box] { keysFrom(box); });
    layout->addWidget(box, 0, Qt::AlignCenter);
    // Shown where it belongs, not first at the table's top left.
    cell->setGeometry(table->visualRect(table->model()->index(row, 0)));
    table->setCellWidget(row, 0, cell);
    // Every caller here passes true. An untracked box would be ignored by the tasks, which check
    // that m_checkBoxes holds it.
    if (track)
        m_checkBoxes[box] = item.netCfg.ip;
    // A single toggle refreshes the marks. Bulk changes set m_checkingRows and refresh once when
    // done.
    connect(box, &QCheckBox::toggled, this, [this] {
        if (!m_checkingRows)
            showCheckMarks();
    });

    for (int column = 1; column < m_header->count(); ++column) {
        auto* cellItem = new QTableWidgetItem(columnText(item, column));
        cellItem->setTextAlignment(Qt::AlignCenter);
        cellItem->setFlags(cellItem->flags() & ~Qt::ItemIsEditable);
        cellItem->setToolTip(cellItem->text());
        table->setItem(row, column, cellItem);
    }
    table->endAppend();
    showHeaderMark();
}

QString CDeviceMgr::columnText(DEVICE_ITEM item, int column)
{
    switch (column) {
    case 1:
        return item.netCfg.ip;
    case 2:
        return item.netCfg.macText.toUpper();
    case 3:
        return item.devCfg.functions.join(QStringLiteral("、"));
    case 4:
        return QString::number(item.devCfg.inputCount);
    case 5:
        return QString::number(item.devCfg.outputCount);
    case 6:
        // A row added by hand that never answered is not known to be there.
        return DeviceConfigForm::readFromDevice(item.netCfg) ? QStringLiteral("在线") : QStringLiteral("离线");
    case 7:
        return item.version;
    default:
        return QString();
    }
}

// An unlisted address gives a default item.
DEVICE_ITEM CDeviceMgr::findDevItem(QString ip) const
{
    for (const DEVICE_ITEM& item : qAsConst(*m_devices)) {
        if (item.netCfg.ip == ip)
            return item;
    }
    return DEVICE_ITEM();
}

void CDeviceMgr::addServerItem(QString ip)
{
    auto* item = new QListWidgetItem(ip + kOnlineSuffix);
    item->setToolTip(item->text());
    ui->listWidget->addItem(item);
}

QCheckBox* CDeviceMgr::rowCheckBox(int row) const
{
    QWidget* cell = ui->tableWidget->cellWidget(row, 0);
    // The box is a child of the layout widget in column 0.
    return cell ? cell->findChild<QCheckBox*>() : nullptr;
}

// ------------------------------------------------------------ filters

void CDeviceMgr::OnlineDeviceSearch()
{
    QTableWidget* table = ui->tableWidget;
    if (sender() == ui->BTN_OnlineReset) {
        ui->lineEdit_Online->clear();
        for (int row = 0; row < table->rowCount(); ++row)
            table->setRowHidden(row, false);
        showCheckMarks();
        return;
    }
    if (m_checkBoxes.isEmpty())
        return;
    const QString text = ui->lineEdit_Online->text();
    {
        const QScopedValueRollback<bool> quiet(m_checkingRows, true);
        for (int row = 0; row < table->rowCount(); ++row) {
            const QTableWidgetItem* ip = table->item(row, 1);
            const bool hidden = !text.isEmpty() && (!ip || ip->text() != text);
            table->setRowHidden(row, hidden);
            // A task takes the checked rows: a row out of sight is not one.
            if (QCheckBox* box = rowCheckBox(row); hidden && box)
                box->setChecked(false);
        }
    }
    showCheckMarks();
}

void CDeviceMgr::ServerListSearch()
{
    QListWidget* list = ui->listWidget;
    if (sender() == ui->BTN_ServerReset) {
        ui->lineEdit_Server->clear();
        for (int i = 0; i < list->count(); ++i)
            list->item(i)->setHidden(false);
        return;
    }
    if (list->count() == 0)
        return;
    const QString text = ui->lineEdit_Server->text();
    for (int i = 0; i < list->count(); ++i) {
        QString address = list->item(i)->text();
        if (address.endsWith(kOnlineSuffix))
            address.chop(kOnlineSuffix.size());
        list->item(i)->setHidden(!text.isEmpty() && address != text);
    }
    // "备份", "还原" and "重置" take the selected server: only one in sight.
    HiddenRows::drop(list);
}

QString CDeviceMgr::GetSelectServerIp()
{
    // The current item must also be selected, or no server is taken and the server tasks do
    // nothing.
    const QListWidgetItem* item = ui->listWidget->currentItem();
    if (!item || !item->isSelected())
        return QString();
    QString address = item->text();
    if (address.endsWith(kOnlineSuffix))
        address.chop(kOnlineSuffix.size());
    return address;
}

// ------------------------------------------------------------ check marks

void CDeviceMgr::ClickTableCell(int row)
{
    QCheckBox* own = rowCheckBox(row);
    if (!own) {
        qCDebug(lcDevices) << "子控件checkbox查找失败!";
        return;
    }
    {
        const QScopedValueRollback<bool> quiet(m_checkingRows, true);
        int checked = 0;
        const int rows = ui->tableWidget->rowCount();
        QList<QCheckBox*> boxes;
        for (int r = 0; r < rows; ++r) {
            if (QCheckBox* box = rowCheckBox(r)) {
                boxes.append(box);
                if (box->isChecked())
                    ++checked;
            }
        }
        for (QCheckBox* box : qAsConst(boxes)) {
            if (box != own)
                box->setChecked(false);
        }
        // Every row was ticked: the click leaves only its own.
        own->setChecked(checked == boxes.size() || !own->isChecked());
    }
    showCheckMarks();
}

void CDeviceMgr::keysFrom(const QCheckBox* box)
{
    QTableWidget* table = ui->tableWidget;
    for (int row = 0; row < table->rowCount(); ++row) {
        if (rowCheckBox(row) != box)
            continue;
        // Quietly, and the marks left as the ticks have them.
        const CurrentRowFollower::Quiet quiet(m_follower);
        table->selectionModel()->setCurrentIndex(table->model()->index(row, 1), QItemSelectionModel::NoUpdate);
        return;
    }
}

void CDeviceMgr::tickOnly(int row)
{
    QCheckBox* own = rowCheckBox(row);
    // A hidden row is never ticked by the arrow keys.
    if (!own || ui->tableWidget->isRowHidden(row))
        return;
    {
        const QScopedValueRollback<bool> quiet(m_checkingRows, true);
        for (int r = 0; r < ui->tableWidget->rowCount(); ++r) {
            if (QCheckBox* box = rowCheckBox(r))
                box->setChecked(box == own);
        }
    }
    showCheckMarks();
}

void CDeviceMgr::checkShownRows(bool checked)
{
    QTableWidget* table = ui->tableWidget;
    // Cleared here, then rebuilt from the ticks by showCheckMarks.
    table->clearSelection();
    {
        const QScopedValueRollback<bool> quiet(m_checkingRows, true);
        for (int row = 0; row < table->rowCount(); ++row) {
            QCheckBox* box = rowCheckBox(row);
            if (box && !table->isRowHidden(row))
                box->setChecked(checked);
        }
    }
    showCheckMarks();
}

void CDeviceMgr::showHeaderMark()
{
    // Checked while every row in sight is: its next click then clears them.
    QTableWidget* table = ui->tableWidget;
    bool shown = false;
    bool all = true;
    // Stops at the first shown row without a tick. No shown row with a box leaves the header
    // unchecked.
    for (int row = 0; row < table->rowCount() && all; ++row) {
        if (table->isRowHidden(row))
            continue;
        const QCheckBox* box = rowCheckBox(row);
        shown = shown || box;
        all = !box || box->isChecked();
    }
    m_header->setChecked(shown && all);
}

void CDeviceMgr::showCheckMarks()
{
    showHeaderMark();
    // The rows marked are the ticked rows, which are what a task takes.
    QTableWidget* table = ui->tableWidget;
    QItemSelection ticked;
    // The tasks of the ticked rows wait for one in sight; "重启所有" takes
    // every row.
    bool any = false;
    for (int row = 0; row < table->rowCount(); ++row) {
        const QCheckBox* box = rowCheckBox(row);
        if (!box || !box->isChecked())
            continue;
        // The whole row is selected, across every column.
        ticked.select(table->model()->index(row, 0), table->model()->index(row, table->columnCount() - 1));
        // A ticked row enables the tasks only while shown, matching what GetSelectedItemIp takes.
        any = any || !table->isRowHidden(row);
    }
    table->selectionModel()->select(ticked, QItemSelectionModel::ClearAndSelect);
    ui->pushButton_Restart->setEnabled(any);
    ui->pushButton_Setting->setEnabled(any);
    ui->pushButton_Upgrade->setEnabled(any);
}

// Adds the row to the ticks, keeping the others, then opens the setting for all of them.
void CDeviceMgr::DbClickTableCell(int row)
{
    QCheckBox* own = rowCheckBox(row);
    if (!own) {
        qCDebug(lcDevices) << "子控件checkbox查找失败!";
        return;
    }
    own->setChecked(true);
    deviceSetting();
}

// A hidden page keeps no current row, selection or tick, so it shows nothing chosen when shown
// again.
void CDeviceMgr::hideEvent(QHideEvent* event)
{
    m_follower->setCurrentRow(-1);
    ui->tableWidget->clearSelection();
    ui->listWidget->clearSelection();
    {
        const QScopedValueRollback<bool> quiet(m_checkingRows, true);
        for (auto it = m_checkBoxes.constBegin(); it != m_checkBoxes.constEnd(); ++it)
            it.key()->setChecked(false);
    }
    showCheckMarks();
    QWidget::hideEvent(event);
}

// Appends to `ips`, which may already hold entries. It returns false when nothing was added.
bool CDeviceMgr::GetSelectedItemIp(QStringList& ips)
{
    if (m_checkBoxes.isEmpty()) {
        qCDebug(lcDevices) << "表格中无项目，无法选中！";
        return false;
    }
    // Row order, so that tasks run down the table as the operator sees it.
    const int before = ips.size();
    // Rows out of sight are left out, whatever checked them ("Ctrl+A" and
    // the header check every row).
    for (int row = 0; row < ui->tableWidget->rowCount(); ++row) {
        QCheckBox* box = rowCheckBox(row);
        if (box && box->isChecked() && m_checkBoxes.contains(box) && !ui->tableWidget->isRowHidden(row))
            ips.append(m_checkBoxes.value(box));
    }
    if (ips.size() == before) {
        qCDebug(lcDevices) << "未选中表格中的任意项";
        return false;
    }
    return true;
}

// ------------------------------------------------------------ tasks

void CDeviceMgr::newStatusDialog(const QString& task)
{
    // Only one status dialog exists at a time; a new task deletes the previous one even while it
    // is shown.
    delete m_statusDlg;
    m_statusDlg = new CDevRestartStatus(task, nullptr);
}

bool CDeviceMgr::askYesNo(QString title, QString text)
{
    MessageBoxes::Box box;
    box.icon = QMessageBox::Question;
    box.title = title;
    box.text = text;
    box.buttons = {{QStringLiteral("是(Y)"), QMessageBox::YesRole}, {QStringLiteral("否(N)"), QMessageBox::NoRole}};
    // Index 1 is "否(N)": Esc counts as no, and only index 0 is yes.
    box.escapeButton = 1;
    return MessageBoxes::ask(box) == 0;
}

QMap<QString, bool> CDeviceMgr::restartDevices(const QStringList& ips)
{
    QMap<QString, bool> results;
    DevMgr* dev = DevMgr::getInstance();
    // A failed connection is recorded false without a reboot. A repeated address keeps its last
    // result.
    for (const QString& ip : ips) {
        if (!dev->connectTcpServer(ip, kDevicePort)) {
            results[ip] = false;
            continue;
        }
        const bool rebooted = dev->reboot();
        if (rebooted)
            qCDebug(lcDevices).noquote() << "重启:" << ip << "成功";
        else
            qCDebug(lcDevices).noquote() << "重启：" << ip << "失败";
        results[ip] = rebooted;
    }
    return results;
}

void CDeviceMgr::noneTicked(const QString& task)
{
    MessageBoxes::warning(this, QStringLiteral("提示"), QStringLiteral("请先勾选要%1的设备！").arg(task),
                          QStringLiteral("确定"));
}

void CDeviceMgr::Button_Restart()
{
    QStringList ips;
    if (!GetSelectedItemIp(ips)) {
        noneTicked(QStringLiteral("重启"));
        return;
    }
    newStatusDialog(QStringLiteral("设备重启"));
    m_statusDlg->showRestartResult(restartDevices(ips));
    m_statusDlg->show();
}

void CDeviceMgr::Button_RestartAll()
{
    if (!askYesNo(QStringLiteral("提示"), QStringLiteral("是否重启所有设备?")))
        return;
    newStatusDialog(QStringLiteral("设备重启"));
    QMap<QString, bool> results;
    if (m_checkBoxes.isEmpty()) {
        qCDebug(lcDevices) << "表格中无设备,全部重启失败";
    } else {
        QStringList ips;
        for (int row = 0; row < ui->tableWidget->rowCount(); ++row) {
            // Every tracked row, hidden or ticked or not, placeholders included.
            if (QCheckBox* box = rowCheckBox(row); box && m_checkBoxes.contains(box))
                ips.append(m_checkBoxes.value(box));
        }
        results = restartDevices(ips);
    }
    m_statusDlg->showRestartResult(results);
    m_statusDlg->show();
}

void CDeviceMgr::leaveOutOffline(QStringList& ips)
{
    QStringList offline;
    for (const QString& ip : qAsConst(ips)) {
        if (!isAnswered(ip))
            offline << ip;
    }
    if (offline.isEmpty())
        return;
    for (const QString& ip : qAsConst(offline))
        ips.removeAll(ip);
    // Ctrl+A over a long list can tick many: the first few are named.
    constexpr int kNamed = 10;
    // With 12 offline devices, 10 are named, then "等12台".
    QString names = QStringList(offline.mid(0, kNamed)).join(QStringLiteral("、"));
    if (offline.size() > kNamed)
        names += QStringLiteral("等%1台").arg(offline.size());
    MessageBoxes::warning(this, QStringLiteral("提示"), QStringLiteral("设备%1离线，无法设置！").arg(names),
                          QStringLiteral("确定"));
}

void CDeviceMgr::deviceSetting()
{
    QStringList ips;
    if (!GetSelectedItemIp(ips)) {
        noneTicked(QStringLiteral("设置"));
        return;
    }
    // A row no device answered for has no configuration to start from.
    leaveOutOffline(ips);
    if (ips.isEmpty())
        return;
    // One device opens the single dialog with a copy of its row. Its three signals write saves
    // back to the row by address.
    if (ips.size() == 1) {
        auto* dialog = new CSetDev(nullptr);
        connect(dialog, &QDialog::finished, dialog, &QObject::deleteLater);
        connect(dialog, &CSetDev::configSaved, this, &CDeviceMgr::recordConfig);
        connect(dialog, &CSetDev::networkSaved, this, &CDeviceMgr::recordNetwork);
        connect(dialog, &CSetDev::configCleared, this, &CDeviceMgr::forgetConfig);
        const DEVICE_ITEM item = findDevItem(ips.first());
        dialog->setDevInfo(item.netCfg, item.devCfg);
        dialog->show();
        return;
    }
    // The checked rows only: the batch writes and reboots every device it is
    // handed. Kept here until the next batch, which is the dialog's lifetime.
    m_batchDevices.clear();
    for (const QString& ip : qAsConst(ips))
        m_batchDevices.append(findDevItem(ip));
    auto* dialog = new CBatchSet(&m_batchDevices, nullptr);
    connect(dialog, &QDialog::finished, dialog, &QObject::deleteLater);
    connect(dialog, &CBatchSet::configSaved, this, &CDeviceMgr::recordConfig);
    connect(dialog, &CBatchSet::sendSetStates, this, [this](QMap<QString, bool> states) {
        if (!m_statusDlg)
            return;
        m_statusDlg->showConfigResult(states);
        m_statusDlg->show();
    });
    dialog->show();
    // Made after the batch dialog is shown. The sendSetStates handler above shows its results in
    // whatever dialog m_statusDlg holds when it fires.
    newStatusDialog(QStringLiteral("设备配置"));
}

void CDeviceMgr::Button_Upgrade()
{
    QStringList ips;
    if (!GetSelectedItemIp(ips)) {
        noneTicked(QStringLiteral("升级"));
        return;
    }
    MessageBoxes::FileRequest request;
    request.parent = this;
    request.mode = MessageBoxes::FileRequest::Open;
    request.nameFilter = QStringLiteral("ev file (*.ev)");
    request.defaultSuffix = QStringLiteral("ev");
    const QString path = MessageBoxes::chooseExistingFile(request);
    if (path.isEmpty())
        return;
    qCDebug(lcDevices).noquote() << "获取到的路径名：" << path;

    // The image is held whole and framed with a 32-bit length: an empty or
    // oversized file is refused before anything starts.
    const auto refuse = [this, &path] {
        MessageBoxes::critical(this, QStringLiteral("Error"),
                               path + QStringLiteral("\n文件为空或超过128MB，不能用于升级。"));
    };
    QFile file(path);
    const qint64 size = QFileInfo(path).size();
    // The size on disk is checked first, so an oversized file is never loaded.
    if (size <= 0 || size > MaxFirmwareBytes) {
        refuse();
        return;
    }
    if (!file.open(QIODevice::ReadOnly)) {
        qCDebug(lcDevices).noquote() << "文件打开失败:" << file.errorString();
        return;
    }
    QByteArray data = file.readAll();
    file.close();
    // Checked again on the bytes actually read, since the file can change after the first check.
    if (data.isEmpty() || data.size() > MaxFirmwareBytes) {
        refuse();
        return;
    }

    newStatusDialog(QStringLiteral("设备升级"));
    // No parent: the thread deletes itself on threadFinish. Its progress and results go to the
    // status dialog made just above.
    auto* thread = new CUpgradeThread(ips, data, nullptr);
    connect(thread, &CUpgradeThread::notifyProgressbar, m_statusDlg, &CDevRestartStatus::setProgressBar);
    connect(thread, &CUpgradeThread::notifyUpgraderesult, m_statusDlg, &CDevRestartStatus::upgradeDataShow);
    connect(thread, &CUpgradeThread::threadFinish, thread, &QObject::deleteLater);
    m_statusDlg->showVerifyList(ips);
    m_statusDlg->show();
    thread->start(QThread::InheritPriority);
}

void CDeviceMgr::openServerConfig(const QString& mode)
{
    const QString ip = GetSelectServerIp();
    if (ip.isEmpty())
        return;
    auto* dialog = new CServerConfig(ip, nullptr);
    connect(dialog, &QDialog::finished, dialog, &QObject::deleteLater);
    dialog->setMode(mode);
    // Modal: the selected server stays the same until the dialog ends, and the dialog then deletes
    // itself.
    dialog->exec();
}

void CDeviceMgr::exportConfig()
{
    openServerConfig(QStringLiteral("导出配置"));
}

void CDeviceMgr::restoreConfig()
{
    openServerConfig(QStringLiteral("还原配置"));
}

void CDeviceMgr::resetConfig()
{
    openServerConfig(QStringLiteral("重置配置"));
}
