#include "users/calluser.h"

#include "common/logging.h"
#include "tessafoldmanage.h"
#include "ui_calluser.h"
#include "users/cnewedit.h"
#include "widgets/dialogconventions.h"
#include "widgets/messageboxes.h"

#include <QHeaderView>
#include <QResizeEvent>
#include <QShowEvent>

using namespace ClientLib;

namespace {

const QString kSysAdminText = QStringLiteral("系统管理员");

QString levelText(int level)
{
    switch (level) {
    case USER_LEVEL_SYSADMIN:
        return kSysAdminText;
    case USER_LEVEL_ADMIN:
        return QStringLiteral("普通管理员");
    default:
        return QStringLiteral("普通用户");
    }
}

// The built-in accounts: the page neither edits nor deletes them.
bool isReservedName(const QString& name)
{
    return name == QLatin1String("admin") || name == QLatin1String("administrator");
}

QString buttonSheet(const char* rgb)
{
    return QStringLiteral("QPushButton{background-color: rgb(%1);}"
                          "QPushButton:hover{background-color: rgba(%1,0.65);}"
                          "QPushButton:disabled{background-color: rgb(163,163,163);}")
        .arg(QLatin1String(rgb));
}

void failureBox(const QString& text)
{
    MessageBoxes::warning(nullptr, QStringLiteral("提示"), text, QStringLiteral("是(Y)"));
}

TessafoldManage* lib()
{
    return TessafoldManage::getInstance();
}

// Deletes on the server every record of `records` that `owned` picks, and
// from the list those the server let go.
template <typename T, typename Owned, typename Remove>
void deleteOnServer(QVector<T*>& records, Owned owned, Remove remove)
{
    for (int i = 0; i < records.size();) {
        const T& record = *records.at(i);
        if (!owned(record)) {
            ++i;
        } else if (remove(record)) {
            delete records.takeAt(i);
        } else {
            qCWarning(lcUsers) << "kind" << record.kind << "record" << record.id << "kept by the server";
            ++i;
        }
    }
}

} // namespace

// Holds the page's modal state for as long as a slot waits in a box.
class CAllUser::ModalScope
{
public:
    explicit ModalScope(CAllUser* page) : m_page(page) { m_page->beginModal(); }
    ~ModalScope() { m_page->endModal(); }
    ModalScope(const ModalScope&) = delete;
    ModalScope& operator=(const ModalScope&) = delete;

private:
    CAllUser* m_page;
};

CAllUser::CAllUser(QWidget* parent) : QWidget(parent), ui(new Ui::CAllUser)
{
    ui->setupUi(this);
    ui->tableWidget_UserList->horizontalHeader()->setDefaultAlignment(Qt::AlignCenter);

    connect(ui->pushButton_UserFind, &QPushButton::clicked, this, &CAllUser::userListSearch);
    connect(ui->pushButton_UserRest, &QPushButton::clicked, this, &CAllUser::userListSearch);
    connect(ui->tableWidget_UserList, &QTableWidget::currentItemChanged, this, &CAllUser::clickRecoveryProperty);
    connect(ui->pushButton_NewCreate, &QPushButton::clicked, this, &CAllUser::Button_NewCreate);
    connect(ui->pushButton_Edit, &QPushButton::clicked, this, &CAllUser::Button_Edit);
    connect(ui->pushButton_Delete, &QPushButton::clicked, this, &CAllUser::Button_Delete);

    ui->pushButton_Edit->setStyleSheet(buttonSheet("0, 170, 255"));
    ui->pushButton_Delete->setStyleSheet(buttonSheet("170, 0, 0"));
    ui->pushButton_SaveAccess->setStyleSheet(buttonSheet("0, 255, 127"));
}

CAllUser::~CAllUser()
{
    delete ui;
    freeResources();
}

void CAllUser::reloadAll()
{
    freeResources();
    fetchAll();
    fillUserTable();
}

void CAllUser::fetchAll()
{
    // Results are not checked: a failed list stays as far as it got.
    TessafoldManage* l = lib();
    l->getAllVideoWallRes(m_walls.vector());
    l->getAllSignalRes(m_signals.vector());
    l->getSceneModeRes(m_modes.vector());
    l->getAllUserAccessRes(m_accesses.vector());
    l->getAllMDeviceRes(m_mdevs.vector());
    l->getAllUserRes(m_users.vector());
}

void CAllUser::freeResources()
{
    m_walls.clear();
    m_signals.clear();
    m_modes.clear();
    m_accesses.clear();
    m_mdevs.clear();
    m_users.clear();
}

// ------------------------------------------------------------ show and refresh

void CAllUser::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    QHeaderView* header = ui->tableWidget_UserList->horizontalHeader();
    // Halves of what the table shows, inside its frame: halves of the whole
    // table would not fit and bring up a scroll bar.
    const int half = ui->tableWidget_UserList->viewport()->width() / 2;
    header->setSectionResizeMode(QHeaderView::Fixed);
    header->resizeSection(0, half);
    header->resizeSection(1, half);
}

void CAllUser::showEvent(QShowEvent* event)
{
    if (m_modalDepth > 0)
        m_refreshDue = true;
    else
        startRefresh();
    QWidget::showEvent(event);
}

void CAllUser::startRefresh()
{
    setRightsShown(false);
    setUserButtonsEnabled(false);
    ui->tableWidget_UserList->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
    QMetaObject::invokeMethod(this, "executeComplexOpt", Qt::QueuedConnection);
}

void CAllUser::executeComplexOpt()
{
    // Queued before a dialog opened: wait for it like a show would.
    if (m_modalDepth > 0) {
        m_refreshDue = true;
        return;
    }
    TessafoldManage* l = lib();
    if (l->m_connected && l->devAbnormalDetect()) {
        freeResources();
        fetchAll();
        clearUserTable();
        fillUserTable();
        qCDebug(lcUsers) << "users refreshed:" << m_users.size();
    } else {
        ui->tableWidget_UserList->setCurrentItem(nullptr);
    }
}

void CAllUser::beginModal()
{
    ++m_modalDepth;
}

void CAllUser::endModal()
{
    if (--m_modalDepth > 0 || !m_refreshDue)
        return;
    m_refreshDue = false;
    startRefresh();
}

// ------------------------------------------------------------------ the table

void CAllUser::fillUserTable()
{
    for (const USER_RESOURE* user : m_users.records())
        addUserRow(user->name, user->level, user->id);
}

void CAllUser::clearUserTable()
{
    ui->tableWidget_UserList->clearContents();
    ui->tableWidget_UserList->setRowCount(0);
}

void CAllUser::addUserRow(QString name, int level, QUuid id)
{
    QTableWidget* table = ui->tableWidget_UserList;
    for (int row = 0; row < table->rowCount(); ++row) {
        const QTableWidgetItem* item = table->item(row, 0);
        if (item && item->data(Qt::UserRole).toUuid() == id)
            return;
    }
    auto* nameItem = new QTableWidgetItem(name);
    nameItem->setData(Qt::UserRole, id);
    nameItem->setToolTip(name);
    nameItem->setTextAlignment(Qt::AlignCenter);
    const QString text = levelText(level);
    auto* levelItem = new QTableWidgetItem(text);
    levelItem->setToolTip(text);
    levelItem->setTextAlignment(Qt::AlignCenter);
    const int row = table->rowCount();
    table->insertRow(row);
    table->setItem(row, 0, nameItem);
    table->setItem(row, 1, levelItem);
}

void CAllUser::setRightsShown(bool shown)
{
    ui->scrollAreaWidgetContents->setVisible(shown);
    const Qt::ScrollBarPolicy policy = shown ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAlwaysOff;
    ui->scrollArea->setHorizontalScrollBarPolicy(policy);
    ui->scrollArea->setVerticalScrollBarPolicy(policy);
}

void CAllUser::setUserButtonsEnabled(bool enabled)
{
    ui->pushButton_Edit->setEnabled(enabled);
    ui->pushButton_Delete->setEnabled(enabled);
    ui->pushButton_SaveAccess->setEnabled(enabled);
}

int CAllUser::userIndex(const QUuid& id) const
{
    const QVector<USER_RESOURE*>& users = m_users.records();
    for (int i = 0; i < users.size(); ++i)
        if (users.at(i)->id == id)
            return i;
    return -1;
}

bool CAllUser::otherSystemAdmin(const QUuid& id) const
{
    const QVector<USER_RESOURE*>& users = m_users.records();
    for (const USER_RESOURE* user : users)
        if (user->id != id && user->level == USER_LEVEL_SYSADMIN)
            return true;
    return false;
}

// ---------------------------------------------------------- search, selection

void CAllUser::userListSearch()
{
    QTableWidget* table = ui->tableWidget_UserList;
    if (sender() == ui->pushButton_UserRest) {
        ui->lineEdit_UserList->clear();
        for (int row = 0; row < table->rowCount(); ++row)
            table->setRowHidden(row, false);
        return;
    }
    if (m_users.size() == 0)
        return;
    const QString text = ui->lineEdit_UserList->text();
    for (int row = 0; row < table->rowCount(); ++row) {
        const QTableWidgetItem* name = table->item(row, 0);
        const QTableWidgetItem* level = table->item(row, 1);
        const bool match = text.isEmpty() || (name && name->text().contains(text))
            || (level && level->text().contains(text));
        table->setRowHidden(row, !match);
    }
}

void CAllUser::clickRecoveryProperty()
{
    QTableWidget* table = ui->tableWidget_UserList;
    const QTableWidgetItem* current = table->currentItem();
    if (!current)
        return;
    const QTableWidgetItem* nameItem = table->item(current->row(), 0);
    const QTableWidgetItem* levelItem = table->item(current->row(), 1);
    const QString name = nameItem ? nameItem->text() : QString();
    const bool reserved = isReservedName(name);
    // A system administrator has every right: nothing to edit.
    setRightsShown(!reserved && !(levelItem && levelItem->text() == kSysAdminText));
    setUserButtonsEnabled(!reserved);
}

// ---------------------------------------------------------------------- create

void CAllUser::Button_NewCreate()
{
    auto* dialog = DialogConventions::newDialog<CNewEdit>(nullptr);
    USER_RESOURE blank;
    blank.level = USER_LEVEL_SYSADMIN;
    dialog->setUserInfo(true, blank);
    connect(dialog, &CNewEdit::NewUserResInfo, this, &CAllUser::createNewUserRes);
    beginModal();
    connect(dialog, &QDialog::finished, this, [this] { endModal(); });
    dialog->show();
}

void CAllUser::createNewUserRes(USER_RESOURE userRes)
{
    if (!lib()->userResOpt(userRes, KIND_UUID(RES_USER), OPT_ADD)) {
        qCWarning(lcUsers) << "creating user" << userRes.name << userRes.id << "failed";
        failureBox(QStringLiteral("创建用户失败！"));
        return;
    }
    qCDebug(lcUsers) << "user created:" << userRes.name << userRes.id << "level" << userRes.level;
    addUserRow(userRes.name, userRes.level, userRes.id);
    m_users.vector()->append(new USER_RESOURE(userRes));
}

// ------------------------------------------------------------------------ edit

void CAllUser::Button_Edit()
{
    const QTableWidgetItem* current = ui->tableWidget_UserList->currentItem();
    if (!current)
        return;
    const QTableWidgetItem* nameItem = ui->tableWidget_UserList->item(current->row(), 0);
    const QUuid id = nameItem ? nameItem->data(Qt::UserRole).toUuid() : QUuid();
    auto* dialog = DialogConventions::newDialog<CNewEdit>(nullptr);
    const int index = userIndex(id);
    if (index >= 0)
        dialog->setUserInfo(false, *m_users.vector()->at(index));
    connect(dialog, &CNewEdit::EditUserResInfo, this, &CAllUser::editUserRes);
    beginModal();
    connect(dialog, &QDialog::finished, this, [this] { endModal(); });
    dialog->show();
}

void CAllUser::editUserRes(USER_RESOURE userRes)
{
    const int index = userIndex(userRes.id);
    // Only system administrators log in: the last one keeps the level.
    if (index >= 0 && m_users.vector()->at(index)->level == USER_LEVEL_SYSADMIN
        && userRes.level != USER_LEVEL_SYSADMIN && !otherSystemAdmin(userRes.id)) {
        qCWarning(lcUsers) << "not demoting" << userRes.name << userRes.id << ": the last system administrator";
        failureBox(QStringLiteral("编辑用户失败！\n至少保留一个系统管理员。"));
        return;
    }
    TessafoldManage* l = lib();
    if (!l->userResOpt(userRes, KIND_UUID(RES_USER), OPT_MODIFY)) {
        qCWarning(lcUsers) << "changing user" << userRes.name << userRes.id << "failed";
        failureBox(QStringLiteral("编辑用户失败！"));
        return;
    }
    qCDebug(lcUsers) << "user changed:" << userRes.name << userRes.id << "level" << userRes.level;
    if (index >= 0) {
        QVector<USER_RESOURE*>& users = *m_users.vector();
        delete users.at(index);
        users[index] = new USER_RESOURE(userRes);
    }
    QTableWidget* table = ui->tableWidget_UserList;
    if (const QTableWidgetItem* current = table->currentItem()) {
        // The tool tips keep the texts the row was made with.
        if (QTableWidgetItem* item = table->item(current->row(), 0))
            item->setText(userRes.name);
        if (QTableWidgetItem* item = table->item(current->row(), 1))
            item->setText(levelText(userRes.level));
    }
    table->viewport()->update();
    // The library logs in again with this record after a lost connection.
    if (l->m_logUsrRes.id == userRes.id) {
        qCDebug(lcUsers) << "the logged-in user" << userRes.name << "follows the change";
        l->setLogUsrRes(userRes);
    }
}

// ---------------------------------------------------------------------- delete

void CAllUser::Button_Delete()
{
    QTableWidget* table = ui->tableWidget_UserList;
    if (!table->currentItem())
        return;
    ModalScope modal(this);
    if (!MessageBoxes::confirm(nullptr, QStringLiteral("删除用户"), QStringLiteral("是否删除该用户?")))
        return;
    const QTableWidgetItem* current = table->currentItem();
    const int row = current ? current->row() : -1;
    const QTableWidgetItem* nameItem = row >= 0 ? table->item(row, 0) : nullptr;
    const QUuid id = nameItem ? nameItem->data(Qt::UserRole).toUuid() : QUuid();
    const int index = nameItem ? userIndex(id) : -1;
    if (index < 0) {
        qCWarning(lcUsers) << "user to delete" << id << "is not in the page's list";
        failureBox(QStringLiteral("删除用户失败！"));
        return;
    }
    QVector<USER_RESOURE*>& users = *m_users.vector();
    const USER_RESOURE user = *users.at(index);
    // Only system administrators log in: the last one stays.
    if (user.level == USER_LEVEL_SYSADMIN && !otherSystemAdmin(id)) {
        qCWarning(lcUsers) << "not deleting" << user.name << id << ": the last system administrator";
        failureBox(QStringLiteral("删除用户失败！\n至少保留一个系统管理员。"));
        return;
    }
    TessafoldManage* l = lib();
    if (!l->userResOpt(user, KIND_UUID(RES_USER), OPT_DELETE)) {
        qCWarning(lcUsers) << "deleting user" << user.name << id << "failed";
        failureBox(QStringLiteral("删除用户失败！"));
        return;
    }
    qCDebug(lcUsers) << "user deleted:" << user.name << id;

    // Its rights and the modes it saved go with it; a record the server
    // keeps stays in the list, unreported.
    deleteOnServer(*m_accesses.vector(), [&id](const ACCESS_RESOURCE& a) { return a.userId == id; },
                   [l](const ACCESS_RESOURCE& a) { return l->accessResOpt(a, KIND_UUID(RES_ACCESS), OPT_DELETE); });
    deleteOnServer(*m_modes.vector(), [&id](const MODE_RESOURCE& m) { return m.ownerId == id; },
                   [l](const MODE_RESOURCE& m) { return l->modeResOpt(m, KIND_UUID(RES_MODE), OPT_DELETE); });

    table->removeRow(row);
    table->viewport()->update();
    delete users.takeAt(index);
    table->clearFocus();
    table->clearSelection();
    // No row is current either, so that the next click on any row picks it.
    table->setCurrentItem(nullptr);
    setRightsShown(false);
    setUserButtonsEnabled(false);
}
