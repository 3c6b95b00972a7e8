/*
 * Lists the installation's multi-function output devices in a two-column table (name, type) and
 * creates, edits and deletes them on the server. Each row's name cell carries the device id, which
 * maps the row back to its record in m_mdevRes. A dialog's newMDeviceResInfo or editMDeviceResInfo
 * signal triggers the library call, and the local copy and the table change only once that call
 * succeeds. A show queues executeComplexOpt to refetch the list. While a dialog or the delete
 * question is open it only sets m_refreshDue, and runDueRefresh queues the refetch once that
 * closes.
 */
#include "signals/coutputsignalresmgr.h"

#include "common/logging.h"
#include "signals/cmulfuncdevdlg.h"
#include "tessafoldmanage.h"
#include "ui_coutsignalresmgr.h"
#include "widgets/hiddenrows.h"
#include "widgets/messageboxes.h"

#include <QHeaderView>
#include <QItemSelectionModel>
#include <QResizeEvent>
#include <QShowEvent>

using namespace ClientLib;

namespace {

TessafoldManage* lib()
{
    return TessafoldManage::getInstance();
}

// The kind passed with every add, modify and delete sent to the library.
const QUuid kDeviceKind = KIND_UUID(RES_MDEV);

// The tooltip repeats the text, so a name too long for its half-width cell can still be read
// whole.
QTableWidgetItem* centred(const QString& text)
{
    auto* item = new QTableWidgetItem(text);
    item->setTextAlignment(Qt::AlignCenter);
    item->setToolTip(text);
    return item;
}

} // namespace

COutputSignalResMgr::COutputSignalResMgr(QWidget* parent)
    : QWidget(parent), ui(new Ui::COutSignalResMgr)
{
    ui->setupUi(this);
    ui->tableWidget->horizontalHeader()->setDefaultAlignment(Qt::AlignCenter);
    connect(ui->pushButton_NewCreate, &QPushButton::clicked, this, &COutputSignalResMgr::Button_NewCreate);
    connect(ui->pushButton_Edit, &QPushButton::clicked, this, &COutputSignalResMgr::Button_Edit);
    connect(ui->pushButton_Remove, &QPushButton::clicked, this, &COutputSignalResMgr::Button_Remove);
    connect(ui->pushButton_Search, &QPushButton::clicked, this, &COutputSignalResMgr::mDeviceSearch);
    connect(ui->pushButton_Reset, &QPushButton::clicked, this, &COutputSignalResMgr::mDeviceSearch);
    // "编辑" and "删除" wait for a row to act on. A table widget's selection
    // model is set once.
    QItemSelectionModel* selection = ui->tableWidget->selectionModel();
    connect(selection, &QItemSelectionModel::selectionChanged, this, &COutputSignalResMgr::updateRowButtons);
    connect(selection, &QItemSelectionModel::currentChanged, this, &COutputSignalResMgr::updateRowButtons);
    // With no rows yet, this starts "编辑" and "删除" disabled.
    updateRowButtons();
}

COutputSignalResMgr::~COutputSignalResMgr()
{
    // The dialog reads the list below: it goes first.
    if (m_dialog) {
        // Cuts the dialog's connections first, so nothing it emits while being deleted reaches the
        // slots of this half-destroyed page.
        m_dialog->disconnect(this);
        delete m_dialog;
    }
    delete ui;
}

void COutputSignalResMgr::reload()
{
    refetch();
}

void COutputSignalResMgr::refetch()
{
    m_mdevRes.clear();
    // Clearing first means a failed fetch leaves the list empty rather than stale, while the table
    // keeps its old rows.
    if (!lib()->getAllMDeviceRes(m_mdevRes.vector())) {
        // The rows stay until a fetch succeeds; the list is empty meanwhile.
        qCWarning(lcSignals) << "multi-function devices: the list could not be fetched";
        return;
    }
    clearTable();
    fillTable();
    updateRowButtons();
    qCDebug(lcSignals) << "multi-function devices:" << m_mdevRes.size();
}

// ------------------------------------------------------------ show and refresh

void COutputSignalResMgr::showEvent(QShowEvent* event)
{
    ui->tableWidget->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
    // Queued, so the fetch runs after the page has finished showing, not inside the show event.
    if (isBusy())
        m_refreshDue = true;
    else
        QMetaObject::invokeMethod(this, "executeComplexOpt", Qt::QueuedConnection);
    QWidget::showEvent(event);
}

void COutputSignalResMgr::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // Halves of what the table shows inside its frame: halves of the whole
    // table would not fit and bring up a scroll bar.
    QHeaderView* header = ui->tableWidget->horizontalHeader();
    // For example, a viewport 601 pixels wide gives 300 to each column, which always fits.
    const int half = ui->tableWidget->viewport()->width() / 2;
    header->setSectionResizeMode(QHeaderView::Fixed);
    header->resizeSection(0, half);
    header->resizeSection(1, half);
}

void COutputSignalResMgr::executeComplexOpt()
{
    // Queued before a dialog opened: it waits like a show would.
    if (isBusy()) {
        m_refreshDue = true;
        return;
    }
    TessafoldManage* l = lib();
    // Without a connection or a healthy device, the rows stay, but the current row is dropped.
    // Through currentChanged, that disables "编辑" and "删除".
    if (!l->m_connected || !l->devAbnormalDetect()) {
        ui->tableWidget->setCurrentItem(nullptr);
        return;
    }
    refetch();
}

bool COutputSignalResMgr::isBusy() const
{
    return m_dialog || m_asking;
}

void COutputSignalResMgr::runDueRefresh()
{
    // The flag is cleared before queueing, so a second call before the queued one runs adds
    // nothing.
    if (!m_refreshDue || isBusy())
        return;
    m_refreshDue = false;
    QMetaObject::invokeMethod(this, "executeComplexOpt", Qt::QueuedConnection);
}

// ------------------------------------------------------------------ the table

void COutputSignalResMgr::fillTable()
{
    for (const MDEV_RESOURCE* rec : qAsConst(*m_mdevRes.vector()))
        addRow(*rec);
    ui->tableWidget->viewport()->update();
}

void COutputSignalResMgr::clearTable()
{
    ui->tableWidget->setRowCount(0);
}

void COutputSignalResMgr::addRow(const MDEV_RESOURCE& rec)
{
    QTableWidget* table = ui->tableWidget;
    auto* name = centred(rec.name);
    // The id travels with the row, because rowOf, Button_Edit and Button_Remove find records by
    // id, not by row position.
    name->setData(Qt::UserRole, QVariant::fromValue(rec.id));
    const int row = table->rowCount();
    table->insertRow(row);
    table->setItem(row, 0, name);
    table->setItem(row, 1, centred(lib()->getMDevType(rec.mdevType)));
}

int COutputSignalResMgr::rowOf(const QUuid& id) const
{
    const QTableWidget* table = ui->tableWidget;
    // A linear scan over all rows, hidden ones included; -1 when no row carries the id.
    for (int row = 0; row < table->rowCount(); ++row) {
        const QTableWidgetItem* item = table->item(row, 0);
        if (item && item->data(Qt::UserRole).value<QUuid>() == id)
            return row;
    }
    return -1;
}

int COutputSignalResMgr::recordIndex(const QUuid& id)
{
    const QVector<MDEV_RESOURCE*>& records = *m_mdevRes.vector();
    for (int i = 0; i < records.size(); ++i)
        if (records.at(i)->id == id)
            return i;
    return -1;
}

void COutputSignalResMgr::failureBox(const QString& text)
{
    MessageBoxes::warning(nullptr, QStringLiteral("提示"), text, QStringLiteral("是(Y)"));
}

// ------------------------------------------------------------------ operations

void COutputSignalResMgr::Button_NewCreate()
{
    // The dialog has no parent, so m_dialog is its only owner until dialogDestroy. The dialog
    // receives the page's own vector, which is why the destructor deletes it before the list goes.
    m_dialog = new CMulFuncDevDlg(m_mdevRes.vector(), nullptr);
    connect(m_dialog, &QDialog::finished, this, &COutputSignalResMgr::dialogDestroy);
    connect(m_dialog, &CMulFuncDevDlg::newMDeviceResInfo, this, &COutputSignalResMgr::createNewMdeviceRes);
    m_dialog->show();
}

void COutputSignalResMgr::createNewMdeviceRes(MDEV_RESOURCE mdevRes)
{
    // The server is changed first; on failure neither the list nor the table changes.
    if (!lib()->mDeviceResOpt(mdevRes, kDeviceKind, OPT_ADD)) {
        failureBox(QStringLiteral("新建文件失败！"));
        return;
    }
    // The list keeps a heap copy of the record, which Button_Remove deletes along with the row.
    m_mdevRes.vector()->append(new MDEV_RESOURCE(mdevRes));
    addRow(mdevRes);
    ui->tableWidget->viewport()->update();
}

int COutputSignalResMgr::actingRow() const
{
    // The row that is both current and highlighted: a row taken out of the
    // selection (Ctrl and a click) stays current, unmarked, and is not it.
    const QTableWidget* table = ui->tableWidget;
    const int row = table->currentRow();
    if (row < 0 || !table->item(row, 0) || table->isRowHidden(row)
        || !table->selectionModel()->isRowSelected(row, QModelIndex()))
        return -1;
    return row;
}

void COutputSignalResMgr::updateRowButtons()
{
    const bool row = actingRow() >= 0;
    ui->pushButton_Edit->setEnabled(row);
    ui->pushButton_Remove->setEnabled(row);
}

int COutputSignalResMgr::pickedRow(const QString& action)
{
    const int row = actingRow();
    // Disabled meanwhile, but pressed before that showed.
    if (row < 0)
        failureBox(QStringLiteral("请先选择要%1的设备！").arg(action));
    return row;
}

void COutputSignalResMgr::Button_Edit()
{
    const int row = pickedRow(QStringLiteral("编辑"));
    if (row < 0)
        return;
    // The id is read here, before the dialog opens; the dialog later looks the device up by it.
    const QUuid id = ui->tableWidget->item(row, 0)->data(Qt::UserRole).value<QUuid>();
    auto* dialog = new CMulFuncDevDlg(m_mdevRes.vector(), nullptr);
    // A row whose device is gone from the list (left by a failed refresh):
    // the dialog has said so and is not shown.
    if (!dialog->initMDevInfo(id)) {
        delete dialog;
        return;
    }
    m_dialog = dialog;
    connect(m_dialog, &QDialog::finished, this, &COutputSignalResMgr::dialogDestroy);
    connect(m_dialog, &CMulFuncDevDlg::editMDeviceResInfo, this, &COutputSignalResMgr::modifyMdeviceRes);
    m_dialog->show();
}

void COutputSignalResMgr::modifyMdeviceRes(MDEV_RESOURCE mdevRes)
{
    if (!lib()->mDeviceResOpt(mdevRes, kDeviceKind, OPT_MODIFY)) {
        failureBox(QStringLiteral("修改文件失败！"));
        return;
    }
    const int index = recordIndex(mdevRes.id);
    // If the record is no longer in the list (after a failed refetch), only the row is updated.
    if (index >= 0)
        *m_mdevRes.vector()->at(index) = mdevRes;
    // The edited device's row, wherever the selection stands.
    const int row = rowOf(mdevRes.id);
    if (row >= 0) {
        ui->tableWidget->item(row, 0)->setText(mdevRes.name);
        ui->tableWidget->item(row, 1)->setText(lib()->getMDevType(mdevRes.mdevType));
    }
    ui->tableWidget->viewport()->update();
}

void COutputSignalResMgr::Button_Remove()
{
    const int row = pickedRow(QStringLiteral("删除"));
    if (row < 0)
        return;
    const QUuid id = ui->tableWidget->item(row, 0)->data(Qt::UserRole).value<QUuid>();
    // While the modal question is open, a show only marks the refresh as due, so the row being
    // asked about cannot be replaced under it.
    m_asking = true;
    // The question names the device.
    const bool yes = MessageBoxes::confirm(
        nullptr, QStringLiteral("提示"),
        QStringLiteral("是否删除该设备！") + QStringLiteral("\n“%1”").arg(ui->tableWidget->item(row, 0)->text()));
    m_asking = false;
    if (yes) {
        const int index = recordIndex(id);
        // A row whose record is gone counts as a failed delete, and nothing is sent to the server.
        if (index < 0 || !lib()->mDeviceResOpt(*m_mdevRes.vector()->at(index), kDeviceKind, OPT_DELETE)) {
            failureBox(QStringLiteral("删除文件失败！"));
        } else {
            // The record and its row are removed by the same id. The row is looked up again rather
            // than reusing `row`.
            delete m_mdevRes.vector()->takeAt(index);
            ui->tableWidget->removeRow(rowOf(id));
            ui->tableWidget->viewport()->update();
            updateRowButtons();
        }
    }
    // Runs a refresh that a show requested while the question was open.
    runDueRefresh();
}

void COutputSignalResMgr::mDeviceSearch()
{
    QTableWidget* table = ui->tableWidget;
    // Search and Reset share this slot; the sender decides which one was pressed. Reset clears the
    // text and shows every row.
    if (sender() == ui->pushButton_Reset) {
        ui->lineEdit_Search->clear();
        for (int row = 0; row < table->rowCount(); ++row)
            table->setRowHidden(row, false);
        updateRowButtons();
        return;
    }
    // With an empty list there are no rows to filter, and the rows are left as they are.
    if (m_mdevRes.size() == 0)
        return;
    const QString text = ui->lineEdit_Search->text();
    for (int row = 0; row < table->rowCount(); ++row) {
        // An empty text shows every row. Otherwise a row stays shown when its name or type
        // contains the text, matching case: "A1" keeps "A10" but not "a10".
        bool shown = text.isEmpty();
        for (int column = 0; column < 2 && !shown; ++column) {
            const QTableWidgetItem* item = table->item(row, column);
            shown = item && item->text().contains(text, Qt::CaseSensitive);
        }
        table->setRowHidden(row, !shown);
    }
    // "编辑" and "删除" act on the current row: never on one out of sight.
    HiddenRows::drop(table);
    updateRowButtons();
}

void COutputSignalResMgr::dialogDestroy()
{
    // deleteLater, because this slot runs inside the dialog's own finished signal, and deleting
    // the sender there would destroy it mid-emission.
    if (m_dialog)
        m_dialog->deleteLater();
    m_dialog = nullptr;
    // The dialog is closed, so a show that arrived meanwhile now gets its refetch.
    runDueRefresh();
}
