/*
 * Keeps the users page: a table of users on the left and, for the picked user, rights editors on
 * the right. These cover signals in three trees by level, audio-out channels in two trees, and
 * wall areas as table rows of combo boxes. Six resource lists are fetched from the TessafoldManage
 * singleton and cached; rows, trees and saves are built from them. A CurrentRowFollower turns
 * highlight moves into userChosen, and accessPageRefresh loads the rights. rightsOnScreen
 * snapshots what was loaded, so rightsEdited can compare and settleRights can ask before anything
 * drops edits. A modal depth counter, raised while any box or dialog is open, defers refreshes
 * until the outermost one closes.
 */
#include "users/calluser.h"

#include "common/channelblock.h"
#include "common/logging.h"
#include "tessafoldmanage.h"
#include "ui_calluser.h"
#include "users/buttonsheet.h"
#include "users/cnewedit.h"
#include "widgets/currentrowfollower.h"
#include "widgets/dialogconventions.h"
#include "widgets/hiddenrows.h"
#include "widgets/messageboxes.h"
#include "widgets/mycombobox.h"
#include "widgets/resourceicons.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QHideEvent>
#include <QResizeEvent>
#include <QSet>
#include <QShowEvent>
#include <QTabWidget>

using namespace ClientLib;

namespace {

// This text is both the level column's text and the marker clickRecoveryProperty and
// currentRightsUser test. The table cell, not the cached record, decides whether a row is a system
// administrator.
const QString kSysAdminText = QStringLiteral("系统管理员");

// Any level other than the two administrator levels, unknown values included, reads as the
// ordinary-user text.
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
    // Exact, case-sensitive comparison: "Admin" or "ADMIN" is not reserved and can be edited and
    // deleted.
    return name == QLatin1String("admin") || name == QLatin1String("administrator");
}

// Parentless, single-button warning, used for every refusal and every failed server call on the
// page.
void failureBox(const QString& text)
{
    MessageBoxes::warning(nullptr, QStringLiteral("提示"), text, QStringLiteral("是(Y)"));
}

// The one library instance that every server call and the logged-in user's record go through.
TessafoldManage* lib()
{
    return TessafoldManage::getInstance();
}

// Deletes on the server every record of `records` that `owned` picks, and
// from the list those the server let go.
template <typename T, typename Owned, typename Remove>
void deleteOnServer(QVector<T*>& records, Owned owned, Remove remove)
{
    // The index only advances when a record stays. takeAt shifts the rest down, so after a removal
    // the same index holds the next record. Example: [A owned, B not]: A goes, B moves to 0, is
    // tested at 0, then i becomes 1 and the loop ends.
    for (int i = 0; i < records.size();) {
        const T& record = *records.at(i);
        if (!owned(record)) {
            ++i;
        } else if (remove(record)) {
            // The list owns its records, so a record the server let go is deleted here.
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
    // Pairs beginModal with endModal on every path out of a scope, early returns included. The
    // destructor's endModal may start a refresh that was deferred while the box was open, so that
    // refresh begins only when the scope ends.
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
    // Find and Reset share one slot, which tells them apart by sender().
    connect(ui->pushButton_UserRest, &QPushButton::clicked, this, &CAllUser::userListSearch);
    // A click, a press dragged onto another row or a key: the right half
    // follows the highlight, unsaved rights asked about first.
    m_follower = new CurrentRowFollower(ui->tableWidget_UserList);
    connect(m_follower, &CurrentRowFollower::chosen, this, &CAllUser::userChosen);
    connect(ui->pushButton_NewCreate, &QPushButton::clicked, this, &CAllUser::Button_NewCreate);
    connect(ui->pushButton_Edit, &QPushButton::clicked, this, &CAllUser::Button_Edit);
    connect(ui->pushButton_Delete, &QPushButton::clicked, this, &CAllUser::Button_Delete);

    // Edit and Delete keep the default light text and grey disabled look. Save rights, on a light
    // green, gets dark text.
    ui->pushButton_Edit->setStyleSheet(ButtonSheet::of("0, 170, 255"));
    ui->pushButton_Delete->setStyleSheet(ButtonSheet::of("170, 0, 0"));
    ui->pushButton_SaveAccess->setStyleSheet(ButtonSheet::of("0, 255, 127", ButtonSheet::Text::Dark));
    // Wires the right half: rights buttons, filters, and the viewport event filters that keep
    // column widths fitted.
    setupRights();
}

CAllUser::~CAllUser()
{
    // The ui goes first; the cached records are released after it.
    delete ui;
    freeResources();
}

// The table is not cleared here. addUserRow skips ids already in it, so refilling does not
// duplicate rows.
void CAllUser::reloadAll()
{
    freeResources();
    fetchAll();
    fillUserTable();
}

// Each call fills the list it is handed. The rights loader, moves and saves read only what these
// lists hold.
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
    // Fixed mode replaces the Stretch mode startRefresh sets, so the explicit widths stick.
    // Example: a viewport 401 pixels wide gives two 200-pixel columns, with one pixel left over
    // and no scroll bar.
    header->setSectionResizeMode(QHeaderView::Fixed);
    header->resizeSection(0, half);
    header->resizeSection(1, half);
    // The right half's columns are sized from their own viewports, which change with the page.
    fitRightsColumns();
}

void CAllUser::showEvent(QShowEvent* event)
{
    // Three cases. Back from leftWithEdits, the kept edits must not be reloaded over. With a box
    // open, the refresh waits for endModal. Otherwise the page refreshes on every show.
    if (m_keepOnShow)
        m_keepOnShow = false;
    else if (m_modalDepth > 0)
        m_refreshDue = true;
    else
        startRefresh();
    QWidget::showEvent(event);
}

void CAllUser::hideEvent(QHideEvent* event)
{
    // Queued so the question comes after the tab switch finishes. Asking from inside the hide
    // would interrupt the switch.
    QWidget::hideEvent(event);
    // Another tab came to the front (a minimised or closing window does
    // not count): asked about once the switch is done.
    if (!event->spontaneous() && window()->isVisible() && m_modalDepth == 0 && rightsEdited())
        QMetaObject::invokeMethod(this, [this] { leftWithEdits(); }, Qt::QueuedConnection);
}

void CAllUser::leftWithEdits()
{
    // Nothing to do if the operator came back, the window went away, or the edits were saved or
    // dropped. Stay, or a failed save, leads back to the page.
    if (isVisible() || !window()->isVisible() || settleRights())
        return;
    // Kept: back to the page, whose show must not reload over them.
    m_keepOnShow = true;
    bringToFront();
}

void CAllUser::bringToFront()
{
    // Walks every ancestor, so nested tab widgets each switch to the tab that holds this page,
    // directly or further down.
    for (QWidget* up = parentWidget(); up; up = up->parentWidget()) {
        auto* tabs = qobject_cast<QTabWidget*>(up);
        if (!tabs)
            continue;
        for (int i = 0; i < tabs->count(); ++i)
            if (tabs->widget(i) == this || tabs->widget(i)->isAncestorOf(this))
                tabs->setCurrentIndex(i);
    }
}

bool CAllUser::confirmLeave()
{
    // True when no unsaved rights are left, either none were edited or they were saved or dropped.
    // False when the operator stays or the save fails.
    return settleRights();
}

void CAllUser::startRefresh()
{
    // Unsaved rights edits stay on screen until the refresh has asked.
    if (!rightsEdited()) {
        // Without edits the right half and the user buttons are hidden at once. With edits they
        // stay until executeComplexOpt has asked.
        setRightsShown(false);
        setUserButtonsEnabled(false);
    }
    ui->tableWidget_UserList->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
    ui->treeWidget_Distribute->header()->setSectionResizeMode(QHeaderView::Stretch);
    ui->treeWidget_UnDistribute->header()->setSectionResizeMode(QHeaderView::Stretch);
    ui->tableWidget_SpliceWall->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
    // Called by name and queued, so the show or endModal that led here finishes first.
    // executeComplexOpt must stay a slot or invokable for the call to be found.
    QMetaObject::invokeMethod(this, "executeComplexOpt", Qt::QueuedConnection);
}

void CAllUser::executeComplexOpt()
{
    // Queued before a dialog opened: wait for it like a show would.
    if (m_modalDepth > 0) {
        m_refreshDue = true;
        return;
    }
    // The refresh drops what the rights area holds.
    if (!settleRights())
        return;
    // Also when the refresh cannot run: no user picked.
    showNoUser();
    TessafoldManage* l = lib();
    // Lists and table are only rebuilt when the library reports a connection and devAbnormalDetect
    // succeeds. Otherwise the page stays on its old rows with nothing picked.
    if (l->m_connected && l->devAbnormalDetect()) {
        // Held across the rebuild, so the row changes of emptying and refilling the table are not
        // taken as picks.
        const CurrentRowFollower::Quiet quiet(m_follower);
        freeResources();
        fetchAll();
        // Cleared first, unlike reloadAll, so users gone from the server lose their rows.
        clearUserTable();
        fillUserTable();
        qCDebug(lcUsers) << "users refreshed:" << m_users.size();
    }
}

void CAllUser::beginModal()
{
    ++m_modalDepth;
}

void CAllUser::endModal()
{
    // Only the outermost end runs a deferred refresh. Example: a box opened from a dialog gives
    // depth 2; closing the box brings it to 1 and returns, and closing the dialog brings it to 0
    // and refreshes.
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

// The user's id lives in column 0's UserRole, where every lookup by row reads it. A row whose id
// is already listed is not added again.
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
    // Hiding the contents widget, not the scroll area, keeps the area's frame in place. Scroll
    // bars are switched off with it so an empty area shows none.
    ui->scrollAreaWidgetContents->setVisible(shown);
    const Qt::ScrollBarPolicy policy = shown ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAlwaysOff;
    ui->scrollArea->setHorizontalScrollBarPolicy(policy);
    ui->scrollArea->setVerticalScrollBarPolicy(policy);
    ui->pushButton_SaveAccess->setEnabled(shown);
    updateRightsTitle();
}

void CAllUser::updateRightsTitle()
{
    // isHidden, not isVisible: the title must follow the rights area even while the page itself is
    // not shown. It also needs a loaded rights user to name.
    const bool shown = !ui->scrollAreaWidgetContents->isHidden() && !m_rightsUser.isNull();
    ui->label_RightsOf->setVisible(shown);
    if (shown)
        ui->label_RightsOf->setText(QStringLiteral("用户“%1”的权限").arg(userName(m_rightsUser)));
    else
        ui->label_RightsOf->clear();
}

void CAllUser::setUserButtonsEnabled(bool enabled)
{
    ui->pushButton_Edit->setEnabled(enabled);
    ui->pushButton_Delete->setEnabled(enabled);
}

QString CAllUser::userName(const QUuid& id) const
{
    const int index = userIndex(id);
    // A user missing from the cache gives an empty name, which shows as empty quotes in titles and
    // boxes.
    return index >= 0 ? m_users.records().at(index)->name : QString();
}

int CAllUser::userIndex(const QUuid& id) const
{
    // Linear search by id in the cached list; -1 when absent.
    const QVector<USER_RESOURE*>& users = m_users.records();
    for (int i = 0; i < users.size(); ++i)
        if (users.at(i)->id == id)
            return i;
    return -1;
}

bool CAllUser::otherSystemAdmin(const QUuid& id) const
{
    // Reads levels from the cached records, not the table. With a single system administrator,
    // asking about that one gives false.
    const QVector<USER_RESOURE*>& users = m_users.records();
    for (const USER_RESOURE* user : users)
        if (user->id != id && user->level == USER_LEVEL_SYSADMIN)
            return true;
    return false;
}

QStringList CAllUser::userNames() const
{
    QStringList names;
    for (const USER_RESOURE* user : m_users.records())
        names << user->name;
    return names;
}

bool CAllUser::isLoggedInUser(const QUuid& id) const
{
    // A null id never counts as logged in, even if the library's record has a null id too.
    return !id.isNull() && lib()->m_logUsrRes.id == id;
}

// ---------------------------------------------------------- search, selection

void CAllUser::userListSearch()
{
    QTableWidget* table = ui->tableWidget_UserList;
    // Reset shows every row again but leaves the highlight and the rights as they are.
    if (sender() == ui->pushButton_UserRest) {
        ui->lineEdit_UserList->clear();
        for (int row = 0; row < table->rowCount(); ++row)
            table->setRowHidden(row, false);
        return;
    }
    // With no users cached, Find does nothing and the current filter stays.
    if (m_users.size() == 0)
        return;
    // A move of the highlight still waiting is followed first: the rows
    // below are those the page shows.
    m_follower->flush();
    const QString text = ui->lineEdit_UserList->text();
    // Case-sensitive substring match on the name or the level text; empty text matches every row.
    const auto matches = [table, &text](int row) {
        const QTableWidgetItem* name = table->item(row, 0);
        const QTableWidgetItem* level = table->item(row, 1);
        return text.isEmpty() || (name && name->text().contains(text)) || (level && level->text().contains(text));
    };
    // The user picked goes out of sight, and its rights with it: edits to
    // them are asked about first. Kept, nothing is filtered.
    const int current = table->currentRow();
    // Only a highlighted row that the filter would hide needs asking. A Stay or a failed save
    // cancels the whole filter.
    if (current >= 0 && !matches(current) && !settleRights())
        return;
    // Rows are hidden, not removed, so Reset can bring them back without a reload.
    for (int row = 0; row < table->rowCount(); ++row)
        table->setRowHidden(row, !matches(row));
    const CurrentRowFollower::Quiet quiet(m_follower);
    // As with no user picked: nothing to edit, delete or save.
    if (HiddenRows::drop(table))
        showNoUser();
}

void CAllUser::userChosen(QTableWidgetItem* item)
{
    // The row's id is in its name, whichever of its cells the highlight is on.
    QTableWidgetItem* nameItem = item ? ui->tableWidget_UserList->item(item->row(), 0) : nullptr;
    if (!nameItem)
        return;
    const QUuid id = nameItem->data(Qt::UserRole).toUuid();
    // The user's own row clicked again keeps its edits.
    QTableWidgetItem* row = m_follower->take(
        nameItem, [this, id] { return id == m_rightsUser || settleRights(); }, [this] { backToShownUser(); });
    // A null result means the follower did not take the row, and the shown user stays as it was.
    if (!row)
        return;
    // The order matters. clickRecoveryProperty sets visibility and buttons from the new row, then
    // accessPageRefresh loads rights unless they are already this user's.
    m_shownUser = id;
    clickRecoveryProperty();
    accessPageRefresh();
}

void CAllUser::backToShownUser()
{
    // If the shown user's row is gone or filtered out, there is nothing to go back to, so no user
    // is picked.
    const int row = m_follower->rowOf(m_shownUser);
    if (row < 0 || ui->tableWidget_UserList->isRowHidden(row)) {
        showNoUser();
        return;
    }
    m_follower->setCurrentRow(row);
}

void CAllUser::showNoUser()
{
    m_follower->setCurrentRow(-1);
    ui->tableWidget_UserList->clearSelection();
    // Both ids are cleared before clearRights and setRightsShown. The title then hides, and the
    // next pick of the same user loads its rights anew.
    m_shownUser = QUuid();
    m_rightsUser = QUuid();
    clearRights();
    setRightsShown(false);
    setUserButtonsEnabled(false);
}

QTableWidgetItem* CAllUser::shownRow()
{
    // A pending highlight move is followed first, so Edit, Delete and Save never act on a row the
    // page has not yet taken in.
    m_follower->flush();
    QTableWidget* table = ui->tableWidget_UserList;
    const QTableWidgetItem* current = table->currentItem();
    // The highlighted row must be visible and belong to m_shownUser, otherwise the result is null.
    // The name item is returned because it carries the id.
    if (!current || m_shownUser.isNull() || table->isRowHidden(current->row()))
        return nullptr;
    QTableWidgetItem* nameItem = table->item(current->row(), 0);
    return nameItem && nameItem->data(Qt::UserRole).toUuid() == m_shownUser ? nameItem : nullptr;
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
    // Reserved accounts lose both the rights area and the Edit and Delete buttons.
    const bool reserved = isReservedName(name);
    // A system administrator has every right: nothing to edit.
    setRightsShown(!reserved && !(levelItem && levelItem->text() == kSysAdminText));
    // A system administrator can still be edited and deleted; only its rights area stays hidden.
    setUserButtonsEnabled(!reserved);
    fitRightsColumns();
}

// ---------------------------------------------------------------------- create

void CAllUser::Button_NewCreate()
{
    auto* dialog = DialogConventions::newDialog<CNewEdit>(nullptr);
    USER_RESOURE blank;
    // A new user starts at the ordinary level.
    blank.level = USER_LEVEL_USER;
    dialog->setUserInfo(true, blank);
    // The dialog gets every cached name so it can refuse a taken one.
    dialog->setTakenNames(userNames());
    connect(dialog, &CNewEdit::NewUserResInfo, this, &CAllUser::createNewUserRes);
    beginModal();
    // The page stays modal until the dialog finishes, by any path. A refresh asked for meanwhile
    // runs then.
    connect(dialog, &QDialog::finished, this, [this] { endModal(); });
    dialog->show();
}

void CAllUser::createNewUserRes(USER_RESOURE userRes)
{
    // The row and the cached record are only added after the server accepts the add. The id is the
    // one the dialog put in the record.
    if (!lib()->userResOpt(userRes, KIND_UUID(RES_USER), OPT_ADD)) {
        qCWarning(lcUsers) << "creating user" << userRes.name << userRes.id << "failed";
        failureBox(QStringLiteral("创建用户失败！"));
        return;
    }
    qCDebug(lcUsers) << "user created:" << userRes.name << userRes.id << "level" << userRes.level;
    addUserRow(userRes.name, userRes.level, userRes.id);
    // The signal's record is copied into a new owned record for the cache.
    m_users.vector()->append(new USER_RESOURE(userRes));
}

// ------------------------------------------------------------------------ edit

void CAllUser::Button_Edit()
{
    // Nothing happens unless the highlighted row is the shown user's.
    if (!shownRow())
        return;
    const QUuid id = m_shownUser;
    auto* dialog = DialogConventions::newDialog<CNewEdit>(nullptr);
    const int index = userIndex(id);
    if (index >= 0)
        dialog->setUserInfo(false, *m_users.vector()->at(index));
    dialog->setTakenNames(userNames());
    connect(dialog, &CNewEdit::EditUserResInfo, this, &CAllUser::editUserRes);
    beginModal();
    connect(dialog, &QDialog::finished, this, [this] { endModal(); });
    dialog->show();
}

void CAllUser::editUserRes(USER_RESOURE userRes)
{
    const int index = userIndex(userRes.id);
    // The console would go on under an account that can no longer log in,
    // and log in with it again after a lost connection.
    if (isLoggedInUser(userRes.id) && userRes.level != USER_LEVEL_SYSADMIN) {
        qCWarning(lcUsers) << "not demoting" << userRes.name << userRes.id << ": the logged-in user";
        failureBox(QStringLiteral("不能降低当前登录用户的权限！"));
        return;
    }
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
        // The old record is freed and replaced in place, keeping the user's position in the list.
        delete users.at(index);
        users[index] = new USER_RESOURE(userRes);
    }
    QTableWidget* table = ui->tableWidget_UserList;
    const int row = m_follower->rowOf(userRes.id);
    // The row is found by id, so the update works while the row is filtered out or not
    // highlighted.
    if (row >= 0) {
        // The tool tips say what the cells say: a tip with the old name
        // would name a user that is no longer there.
        const QString texts[] = {userRes.name, levelText(userRes.level)};
        for (int column = 0; column < 2; ++column) {
            if (QTableWidgetItem* item = table->item(row, column)) {
                item->setText(texts[column]);
                item->setToolTip(texts[column]);
            }
        }
    }
    table->viewport()->update();
    // The row follows its new level: a system administrator has every
    // right and nothing to edit; a former one gets its rights loaded.
    if (userRes.id == m_shownUser) {
        // A promoted user's area hides. Clearing m_rightsUser keeps rightsEdited from asking about
        // edits no longer on screen. A demoted former administrator had no rights loaded, so
        // accessPageRefresh now loads them.
        if (userRes.id == m_rightsUser && userRes.level == USER_LEVEL_SYSADMIN)
            m_rightsUser = QUuid();
        clickRecoveryProperty();
        accessPageRefresh();
    }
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
    if (!shownRow())
        return;
    const QUuid id = m_shownUser;
    // Held for the whole slot. A refresh deferred during the boxes starts only on return, after
    // the row and record are gone.
    ModalScope modal(this);
    // Not the account the console runs under: the status line would go on
    // naming it, and a lost connection would log in with it again.
    if (isLoggedInUser(id)) {
        qCWarning(lcUsers) << "not deleting" << userName(id) << ": the logged-in user";
        failureBox(QStringLiteral("不能删除当前登录的用户！"));
        return;
    }
    // Named, so that the operator sees which user goes.
    const QString name = userName(id);
    if (!MessageBoxes::confirm(nullptr, QStringLiteral("删除用户"), QStringLiteral("是否删除用户“%1”?").arg(name)))
        return;
    const int row = m_follower->rowOf(id);
    // The user must have both a table row and a cached record, or nothing is deleted.
    const int index = row >= 0 ? userIndex(id) : -1;
    if (index < 0) {
        qCWarning(lcUsers) << "user to delete" << id << "is not in the page's list";
        failureBox(QStringLiteral("删除用户失败！"));
        return;
    }
    QVector<USER_RESOURE*>& users = *m_users.vector();
    // A copy, since the cached record is deleted below while its name and id are still logged.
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

    {
        // The highlight goes with the row, not on to the next user.
        const CurrentRowFollower::Quiet quiet(m_follower);
        // Removing the row inside Quiet keeps the follower from treating the next row as a pick.
        table->removeRow(row);
    }
    table->viewport()->update();
    // The cached record is freed only now, after its row is gone.
    delete users.takeAt(index);
    table->clearFocus();
    // Rights edits go with their user; no row is current either, so that
    // the next click on any row picks it.
    showNoUser();
}

// ====================================================================== rights

namespace {

// The bits the editor owns; the temporary bits beside them belong to the
// temporary rights page and travel through a save.
constexpr qint32 kPermanentBits = RIGHTS_FULL;

const QString kSignalIcon = QStringLiteral(":/icons/signal.png");
const QString kFolderIcon = QStringLiteral(":/icons/folder.png");
const QString kAudioIcon = QStringLiteral(":/icons/signalaudio.png");

QUuid idOf(const QTreeWidgetItem* item)
{
    return item ? item->data(0, Qt::UserRole).toUuid() : QUuid();
}

MyCombobox* comboAt(QTableWidget* table, int row, int column)
{
    return qobject_cast<MyCombobox*>(table->cellWidget(row, column));
}

// A missing box, an empty box or a non-numeric text reads as 0.
int comboNumber(QTableWidget* table, int row, int column)
{
    const MyCombobox* box = comboAt(table, row, column);
    return box ? box->currentText().toInt() : 0;
}

// Only two levels are walked: groups and their direct children.
void showAll(QTreeWidget* tree)
{
    for (int i = 0; i < tree->topLevelItemCount(); ++i) {
        QTreeWidgetItem* group = tree->topLevelItem(i);
        group->setHidden(false);
        for (int c = 0; c < group->childCount(); ++c)
            group->child(c)->setHidden(false);
    }
}

// The find half of both tree filters; `matches` tests a child.
template <typename Matches>
void filterTree(QTreeWidget* tree, const QString& text, Matches matches)
{
    // Empty text is a plain reset of visibility.
    if (text.isEmpty()) {
        showAll(tree);
        return;
    }
    for (int i = 0; i < tree->topLevelItemCount(); ++i) {
        QTreeWidgetItem* group = tree->topLevelItem(i);
        // A group whose own text matches shows all its children, matching or not, and is expanded.
        if (group->text(0).contains(text)) {
            group->setHidden(false);
            for (int c = 0; c < group->childCount(); ++c)
                group->child(c)->setHidden(false);
            group->setExpanded(true);
            continue;
        }
        bool any = false;
        for (int c = 0; c < group->childCount(); ++c) {
            QTreeWidgetItem* child = group->child(c);
            const bool shown = matches(child, text);
            child->setHidden(!shown);
            any = any || shown;
        }
        // A group stays visible only while one of its children matches.
        group->setHidden(!any);
    }
}

// Moves the selected children of `from` under the group of `to` that
// `sameGroup` finds (a bare copy of their group when there is none); a
// group left empty goes. Each group is taken apart once, so a move of
// thousands of items stays linear.
template <typename SameGroup>
void moveSelected(QTreeWidget* from, QTreeWidget* to, SameGroup sameGroup)
{
    const QList<QTreeWidgetItem*> selected = from->selectedItems();
    if (selected.isEmpty())
        return;
    // Only children move; a group item selected on its own is ignored.
    QSet<QTreeWidgetItem*> chosen;
    for (QTreeWidgetItem* item : selected)
        if (item->parent())
            chosen.insert(item);
    if (chosen.isEmpty())
        return;
    // The index only advances when the group stays. When an emptied group is deleted, the next
    // group slides into the same index.
    for (int i = 0; i < from->topLevelItemCount();) {
        QTreeWidgetItem* group = from->topLevelItem(i);
        QList<QTreeWidgetItem*> moving;
        for (int c = 0; c < group->childCount(); ++c)
            if (chosen.contains(group->child(c)))
                moving.append(group->child(c));
        if (moving.isEmpty()) {
            ++i;
            continue;
        }
        QTreeWidgetItem* target = nullptr;
        for (int t = 0; t < to->topLevelItemCount() && !target; ++t)
            if (sameGroup(to->topLevelItem(t), group))
                target = to->topLevelItem(t);
        if (!target) {
            // clone() copies the group's children too. They are taken out and deleted so only the
            // header moves over.
            target = group->clone();
            qDeleteAll(target->takeChildren());
            to->addTopLevelItem(target);
        }
        QList<QTreeWidgetItem*> staying;
        // Every child is taken out once and the staying ones put back in order. This keeps each
        // group's work proportional to its size.
        const QList<QTreeWidgetItem*> children = group->takeChildren();
        for (QTreeWidgetItem* child : children)
            if (!chosen.contains(child))
                staying.append(child);
        target->addChildren(moving);
        target->setExpanded(true);
        if (staying.isEmpty()) {
            // A group left with no children is removed from the source tree.
            delete from->takeTopLevelItem(i);
        } else {
            group->addChildren(staying);
            ++i;
        }
    }
    from->viewport()->update();
    to->viewport()->update();
}

} // namespace

void CAllUser::setupRights()
{
    ui->tableWidget_SpliceWall->horizontalHeader()->setDefaultAlignment(Qt::AlignCenter);
    ui->treeWidget_Distribute->header()->setDefaultAlignment(Qt::AlignCenter);
    ui->treeWidget_UnDistribute->header()->setDefaultAlignment(Qt::AlignCenter);

    ui->pushButton_HightAc->setStyleSheet(ButtonSheet::of("85, 170, 255"));
    ui->pushButton_LowAc->setStyleSheet(ButtonSheet::of("0, 255, 127", ButtonSheet::Text::Dark));
    ui->pushButton_NoAc->setStyleSheet(ButtonSheet::of("170, 0, 0"));
    ui->BTN_Add->setStyleSheet(ButtonSheet::of("0, 255, 127", ButtonSheet::Text::Dark));
    ui->BTN_Remove->setStyleSheet(ButtonSheet::of("255, 0, 0"));
    ui->BTN_Clear->setStyleSheet(ButtonSheet::of("170, 0, 0"));
    const QList<QPushButton*> finds{ui->BTN_SignalFind1, ui->BTN_SignalFind2, ui->BTN_SignalFind3,
                                    ui->BTN_AudioFind1, ui->BTN_AudioFind2};
    const QList<QPushButton*> resets{ui->BTN_SignalReset1, ui->BTN_SignalReset2, ui->BTN_SignalReset3,
                                     ui->BTN_AudioReset1, ui->BTN_AudioReset2};
    for (QPushButton* b : finds)
        b->setStyleSheet(ButtonSheet::of("114, 159, 207"));
    for (QPushButton* b : resets)
        b->setStyleSheet(ButtonSheet::of("90, 90, 90"));

    connect(ui->pushButton_HightAc, &QPushButton::clicked, this, &CAllUser::signalAddHightAc);
    connect(ui->pushButton_LowAc, &QPushButton::clicked, this, &CAllUser::signalAddLowAc);
    connect(ui->pushButton_NoAc, &QPushButton::clicked, this, &CAllUser::signalAddNoAc);
    connect(ui->pushButton_Add, &QPushButton::clicked, this, &CAllUser::audioAddAccess);
    connect(ui->pushButton_Remove, &QPushButton::clicked, this, &CAllUser::audioRemoveAccess);
    connect(ui->BTN_Add, &QPushButton::clicked, this, &CAllUser::wallAddAccess);
    connect(ui->BTN_Remove, &QPushButton::clicked, this, &CAllUser::wallRemoveAccess);
    connect(ui->BTN_Clear, &QPushButton::clicked, this, &CAllUser::wallClearAccess);
    connect(ui->tableWidget_SpliceWall, &QTableWidget::itemSelectionChanged, this, &CAllUser::clickWallCheckbox);
    connect(ui->pushButton_SaveAccess, &QPushButton::clicked, this, &CAllUser::saveAccess);
    // Only these three viewports are watched. Their resizes, for example when a scroll bar comes
    // or goes, refit the columns.
    ui->treeWidget_Distribute->viewport()->installEventFilter(this);
    ui->treeWidget_UnDistribute->viewport()->installEventFilter(this);
    ui->tableWidget_SpliceWall->viewport()->installEventFilter(this);

    struct Group {
        QPushButton* find;
        QPushButton* reset;
        QLineEdit* edit;
        QTreeWidget* tree;
        bool audio;
    };
    const Group groups[] = {
        {ui->BTN_SignalFind1, ui->BTN_SignalReset1, ui->lineEdit_SignalAc1, ui->treeWidget_HightAccess, false},
        {ui->BTN_SignalFind2, ui->BTN_SignalReset2, ui->lineEdit_SignalAc2, ui->treeWidget_LowAccess, false},
        {ui->BTN_SignalFind3, ui->BTN_SignalReset3, ui->lineEdit_SignalAc3, ui->treeWidget_NoAccess, false},
        {ui->BTN_AudioFind1, ui->BTN_AudioReset1, ui->lineEdit_AudioAc, ui->treeWidget_Distribute, true},
        {ui->BTN_AudioFind2, ui->BTN_AudioReset2, ui->lineEdit_AudioNoAc, ui->treeWidget_UnDistribute, true},
    };
    for (const Group& g : groups) {
        // g is captured by value, so each connection keeps its own group's widgets. The filter
        // functions tell Find from Reset by comparing sender() with those buttons.
        auto filter = [this, g] {
            if (g.audio)
                filterAudioTree(g.find, g.reset, g.edit, g.tree);
            else
                filterSignalTree(g.find, g.reset, g.edit, g.tree);
        };
        connect(g.find, &QPushButton::clicked, this, filter);
        connect(g.reset, &QPushButton::clicked, this, filter);
    }
}

QMap<int, QString> CAllUser::parseAudioChannels(int channelCount, const char* ext, int extLen)
{
    QMap<int, QString> channels;
    // Reads up to channelCount entries from the ext block. A block too short for all of them still
    // yields the ones that fit.
    const ChannelBlock::Reading reading = ChannelBlock::read(ext, extLen, channelCount);
    for (const ChannelBlock::Entry& entry : reading.entries) {
        // The name ends at its first NUL byte.
        const int nul = entry.name.indexOf(QChar(0));
        // Keyed by channel number, so a later entry for the same channel replaces the earlier one.
        channels.insert(entry.channel, nul >= 0 ? entry.name.left(nul) : entry.name);
    }
    if (!reading.complete)
        qCWarning(lcUsers) << "audio channel block damaged:" << reading.entries.size() << "of" << channelCount
                           << "channels fit in" << extLen << "bytes";
    return channels;
}

void CAllUser::addSignalItem(SIGNAL_RESOURCE* sig, QTreeWidget* tree)
{
    // Signals are grouped by the library's simple type text. The first group with that text is
    // reused, otherwise one is made at the end.
    const QString type = lib()->getSimpleSignalType(sig->signalType);
    QTreeWidgetItem* group = nullptr;
    for (int i = 0; i < tree->topLevelItemCount() && !group; ++i)
        if (tree->topLevelItem(i)->text(0) == type)
            group = tree->topLevelItem(i);
    if (!group) {
        group = new QTreeWidgetItem;
        group->setText(0, type);
        group->setToolTip(0, type);
        group->setTextAlignment(0, Qt::AlignVCenter);
        group->setIcon(0, ResourceIcons::icon(kFolderIcon));
        // Groups cannot be selected, so moves and saves only ever see the signals under them.
        group->setFlags(group->flags() & ~Qt::ItemIsSelectable);
        tree->addTopLevelItem(group);
    }
    auto* item = new QTreeWidgetItem;
    item->setText(0, sig->name);
    item->setToolTip(0, sig->name);
    item->setData(0, Qt::UserRole, sig->id);
    item->setTextAlignment(0, Qt::AlignLeft | Qt::AlignVCenter);
    item->setIcon(0, ResourceIcons::icon(kSignalIcon));
    group->addChild(item);
    group->setExpanded(true);
}

void CAllUser::addAudioChannelItem(MDEV_RESOURCE* dev, int channel, QTreeWidget* tree)
{
    QTreeWidgetItem* device = nullptr;
    // Device groups are found by id in UserRole, not by their text, so two devices with one name
    // get separate groups.
    for (int i = 0; i < tree->topLevelItemCount() && !device; ++i)
        if (idOf(tree->topLevelItem(i)) == dev->id)
            device = tree->topLevelItem(i);
    if (!device) {
        device = new QTreeWidgetItem;
        const QString text = QStringLiteral("多功能设备：%1").arg(dev->name);
        device->setText(0, text);
        device->setToolTip(0, text);
        device->setData(0, Qt::UserRole, dev->id);
        device->setTextAlignment(0, Qt::AlignVCenter);
        device->setIcon(0, ResourceIcons::icon(kFolderIcon));
        device->setFlags(device->flags() & ~Qt::ItemIsSelectable);
        tree->addTopLevelItem(device);
    }
    // The block is read again for each channel item. A channel not in it gets an empty name.
    const QString name =
        parseAudioChannels(dev->channelCount, reinterpret_cast<const char*>(dev->ext), dev->extLen).value(channel);
    auto* item = new QTreeWidgetItem;
    const QString number = QStringLiteral("ch:%1").arg(channel);
    item->setText(0, number);
    item->setToolTip(0, number);
    item->setText(1, name);
    item->setToolTip(1, name);
    // The channel number is stored as UserRole, and buildAccess reads it back into the saved
    // entry.
    item->setData(0, Qt::UserRole, channel);
    item->setTextAlignment(0, Qt::AlignLeft | Qt::AlignVCenter);
    item->setTextAlignment(1, Qt::AlignLeft | Qt::AlignVCenter);
    item->setIcon(0, ResourceIcons::icon(kAudioIcon));
    device->addChild(item);
    device->setExpanded(true);
}

ACCESS_RESOURCE* CAllUser::accessOf(const QUuid& userId) const
{
    // The first access record of the user is the one edited and saved.
    for (ACCESS_RESOURCE* access : m_accesses.records())
        if (access->userId == userId)
            return access;
    return nullptr;
}

QUuid CAllUser::currentRightsUser() const
{
    // Judged from the highlighted row's cells. It is null with no highlight, on a system
    // administrator's level text, or on a reserved name.
    const QTableWidget* table = ui->tableWidget_UserList;
    const QTableWidgetItem* current = table->currentItem();
    if (!current)
        return QUuid();
    const QTableWidgetItem* levelItem = table->item(current->row(), 1);
    if (levelItem && levelItem->text() == kSysAdminText)
        return QUuid();
    const QTableWidgetItem* nameItem = table->item(current->row(), 0);
    // The built-in accounts' rights are not shown, and so not edited.
    if (!nameItem || isReservedName(nameItem->text()))
        return QUuid();
    return nameItem->data(Qt::UserRole).toUuid();
}

void CAllUser::clearRights()
{
    ui->treeWidget_HightAccess->clear();
    ui->treeWidget_LowAccess->clear();
    ui->treeWidget_NoAccess->clear();
    // The wall rows go, their checks are dropped from m_rowChecks below, and the picker shows no
    // grid. m_rightsUser is left for the caller to set.
    ui->tableWidget_SpliceWall->setRowCount(0);
    ui->SpliceWall->setRowCol(0, 0);
    ui->treeWidget_Distribute->clear();
    ui->treeWidget_UnDistribute->clear();
    m_rowChecks.clear();
}

void CAllUser::accessPageRefresh()
{
    // A null result hides nothing by itself; the caller has already set visibility through
    // clickRecoveryProperty.
    const QUuid userId = currentRightsUser();
    // Already there, with whatever edits it has.
    if (userId.isNull() || userId == m_rightsUser)
        return;
    clearRights();
    const ACCESS_RESOURCE* access = accessOf(userId);

    // When a signal has several entries, the first one decides its tree; buildAccess still gathers
    // the other bits from all of them.
    QHash<QUuid, qint32> flags; // the first entry of each signal
    if (access)
        for (const ACCESS_SIGNAL& entry : access->signalRights)
            if (!flags.contains(entry.signalId))
                flags.insert(entry.signalId, entry.flags);
    for (SIGNAL_RESOURCE* sig : m_signals.records()) {
        const auto it = flags.constFind(sig->id);
        QTreeWidget* tree = ui->treeWidget_NoAccess;
        if (it != flags.constEnd()) {
            // All RIGHTS_FULL bits set means high, any RIGHTS_NORMAL bit means low, anything else
            // means no access. A signal with no entry, or with only the editor-external bits, goes
            // to the no-access tree.
            if ((*it & RIGHTS_FULL) == RIGHTS_FULL)
                tree = ui->treeWidget_HightAccess;
            else if (*it & RIGHTS_NORMAL)
                tree = ui->treeWidget_LowAccess;
        }
        addSignalItem(sig, tree);
    }

    for (MDEV_RESOURCE* dev : m_mdevs.records()) {
        // Only audio-out devices get channel items; other devices are skipped.
        if (dev->mdevType != MDEV_AUDIO_OUT)
            continue;
        const QMap<int, QString> channels =
            parseAudioChannels(dev->channelCount, reinterpret_cast<const char*>(dev->ext), dev->extLen);
        for (auto it = channels.constBegin(); it != channels.constEnd(); ++it) {
            bool granted = false;
            if (access)
                for (const ACCESS_AUDIO& entry : access->audioRights)
                    granted = granted || (entry.deviceId == dev->id && entry.channel == it.key());
            addAudioChannelItem(dev, it.key(), granted ? ui->treeWidget_Distribute : ui->treeWidget_UnDistribute);
        }
    }

    // Every area on a listed wall gets a row of its own, so that a save
    // writes back all of them.
    QTableWidget* table = ui->tableWidget_SpliceWall;
    // Rows follow the cached wall order, and within a wall the entries' order. Entries for walls
    // not listed get no row, and buildAccess keeps them instead.
    for (WALL_RESOURCE* wall : m_walls.records()) {
        if (!access)
            break;
        for (const ACCESS_WALL& entry : access->wallRights) {
            if (entry.wallId != wall->id)
                continue;
            wallAddAccess();
            // The row just added is the last one.
            const int row = table->rowCount() - 1;
            // By id: two walls may carry one name.
            if (MyCombobox* box = comboAt(table, row, 1))
                box->setCurrentIndex(box->findData(wall->id));
            fillAreaCombos(row, wall);
            // Stored bounds are zero-based and the boxes one-based. Example: startRow 2 selects
            // "3". The quint16 cast turns a negative value into a large one that matches no item,
            // so the fill default stays.
            const int bounds[] = {quint16(entry.startRow) + 1, quint16(entry.startCol) + 1,
                                  quint16(entry.endRow) + 1, quint16(entry.endCol) + 1};
            for (int i = 0; i < 4; ++i) {
                MyCombobox* box = comboAt(table, row, 2 + i);
                const int index = box ? box->findText(QString::number(bounds[i])) : -1;
                if (index >= 0)
                    box->setCurrentIndex(index);
            }
        }
    }
    // m_rightsUser is set before rightsOnScreen, which builds from it. The snapshot is taken after
    // every widget is filled, so an untouched area compares equal.
    m_rightsUser = userId;
    m_rightsLoaded = rightsOnScreen();
    updateRightsTitle();
    if (access)
        qCDebug(lcUsers) << "rights of" << userId << "loaded:" << access->signalRights.size() << "signal,"
                         << access->wallRights.size() << "wall," << access->audioRights.size() << "audio entries";
}

// ----------------------------------------------------------------------- moves

void CAllUser::moveSignals(QTreeWidget* from, QTreeWidget* to)
{
    moveSelected(from, to, [](const QTreeWidgetItem* mine, const QTreeWidgetItem* theirs) {
        // Signal groups match by their type text, the same key addSignalItem groups by.
        return mine->text(0) == theirs->text(0);
    });
}

void CAllUser::moveAudioChannels(QTreeWidget* from, QTreeWidget* to)
{
    // Audio groups match by device id, since device texts may repeat.
    moveSelected(from, to,
                 [](const QTreeWidgetItem* mine, const QTreeWidgetItem* theirs) { return idOf(mine) == idOf(theirs); });
}

void CAllUser::signalAddHightAc()
{
    // Both other trees give up their selected signals, so a selection spread over several trees
    // all lands in one level.
    moveSignals(ui->treeWidget_NoAccess, ui->treeWidget_HightAccess);
    moveSignals(ui->treeWidget_LowAccess, ui->treeWidget_HightAccess);
}

void CAllUser::signalAddLowAc()
{
    moveSignals(ui->treeWidget_NoAccess, ui->treeWidget_LowAccess);
    moveSignals(ui->treeWidget_HightAccess, ui->treeWidget_LowAccess);
}

void CAllUser::signalAddNoAc()
{
    moveSignals(ui->treeWidget_LowAccess, ui->treeWidget_NoAccess);
    moveSignals(ui->treeWidget_HightAccess, ui->treeWidget_NoAccess);
}

void CAllUser::audioAddAccess()
{
    moveAudioChannels(ui->treeWidget_UnDistribute, ui->treeWidget_Distribute);
}

void CAllUser::audioRemoveAccess()
{
    moveAudioChannels(ui->treeWidget_Distribute, ui->treeWidget_UnDistribute);
}

// --------------------------------------------------------------------- filters

void CAllUser::filterSignalTree(QPushButton* find, QPushButton* reset, QLineEdit* edit, QTreeWidget* tree)
{
    // Reset clears the text and shows every item; Find filters by column 0. Calls from any other
    // sender do nothing.
    if (sender() == reset) {
        edit->clear();
        showAll(tree);
    } else if (sender() == find) {
        filterTree(tree, edit->text(),
                   [](const QTreeWidgetItem* child, const QString& text) { return child->text(0).contains(text); });
    }
}

void CAllUser::filterAudioTree(QPushButton* find, QPushButton* reset, QLineEdit* edit, QTreeWidget* tree)
{
    if (sender() == reset) {
        edit->clear();
        showAll(tree);
    } else if (sender() == find) {
        // Audio items also match on their channel name in column 1.
        filterTree(tree, edit->text(), [](const QTreeWidgetItem* child, const QString& text) {
            return child->text(0).contains(text) || child->text(1).contains(text);
        });
    }
}

void CAllUser::fitRightsColumns()
{
    // Shares of what each shows inside its frame and scroll bar: shares of
    // the whole width would not fit and bring up a sideways scroll bar.
    for (QTreeWidget* tree : {ui->treeWidget_Distribute, ui->treeWidget_UnDistribute}) {
        QHeaderView* header = tree->header();
        header->setSectionResizeMode(QHeaderView::Fixed);
        // Each tree is split in halves of its own viewport, so a tree with a vertical scroll bar
        // gets narrower columns.
        header->resizeSection(0, tree->viewport()->width() / 2);
        header->resizeSection(1, tree->viewport()->width() / 2);
    }
    QTableWidget* table = ui->tableWidget_SpliceWall;
    QHeaderView* header = table->horizontalHeader();
    header->setSectionResizeMode(QHeaderView::Fixed);
    // Six equal shares. Example: a viewport 600 pixels wide gives 100 per column.
    for (int c = 0; c < 6; ++c)
        header->resizeSection(c, table->viewport()->width() / 6);
}

bool CAllUser::eventFilter(QObject* watched, QEvent* event)
{
    // A scroll bar that comes or goes with the rows changes what the
    // columns share.
    if (event->type() == QEvent::Resize)
        fitRightsColumns();
    // The base result is returned, so every watched event still reaches its viewport.
    return QWidget::eventFilter(watched, event);
}

// ------------------------------------------------------------------ area rows

void CAllUser::wallAddAccess()
{
    QTableWidget* table = ui->tableWidget_SpliceWall;
    const int row = table->rowCount();
    table->insertRow(row);

    // The check box sits in a layout in a holder so it is centred in its cell.
    auto* holder = new QWidget;
    auto* layout = new QHBoxLayout(holder);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* check = new QCheckBox;
    layout->addWidget(check, 0, Qt::AlignCenter);
    table->setCellWidget(row, 0, holder);
    // Checks are keyed by row number, so removing a row must renumber this map.
    m_rowChecks.insert(row, check);
    connect(check, &QCheckBox::clicked, this, &CAllUser::clickCheckbox);

    auto* walls = new MyCombobox;
    for (const WALL_RESOURCE* wall : m_walls.records())
        walls->addItem(wall->name, wall->id);
    // No wall is picked until the operator chooses one, so the new row saves nothing until then.
    walls->setCurrentIndex(-1);
    table->setCellWidget(row, 1, walls);
    // activated fires only on the operator's choice, not on setCurrentIndex, so loading rows does
    // not reset their areas.
    connect(walls, QOverload<int>::of(&QComboBox::activated), this, &CAllUser::selectedWallChange);
    for (int c = 2; c <= 5; ++c) {
        auto* bound = new MyCombobox;
        table->setCellWidget(row, c, bound);
        connect(bound, QOverload<int>::of(&QComboBox::activated), this, &CAllUser::clickComboboxChange);
    }
}

WALL_RESOURCE* CAllUser::wallOfRow(int row) const
{
    const MyCombobox* box = comboAt(ui->tableWidget_SpliceWall, row, 1);
    // Null when the row has no wall picked or the picked id is no longer among the cached walls.
    if (!box || box->currentIndex() < 0)
        return nullptr;
    const QUuid id = box->currentData().toUuid();
    for (WALL_RESOURCE* wall : m_walls.records())
        if (wall->id == id)
            return wall;
    return nullptr;
}

void CAllUser::selectedWallChange(int index)
{
    if (index == -1)
        return;
    QTableWidget* table = ui->tableWidget_SpliceWall;
    // The row whose box was used, which need not be the current one.
    int row = -1;
    // The row whose box sent the signal is used. The current row is used only when no row holds
    // the sender.
    for (int r = 0; r < table->rowCount() && row < 0; ++r)
        if (sender() && table->cellWidget(r, 1) == sender())
            row = r;
    if (row < 0)
        row = table->currentRow();
    if (row < 0)
        return;
    WALL_RESOURCE* wall = wallOfRow(row);
    if (!wall)
        return;
    fillAreaCombos(row, wall);
    // The row becomes current: its check box and the picker follow it.
    if (table->currentRow() != row)
        table->selectRow(row);
    ui->SpliceWall->setRowCol(wall->geometry.rows, wall->geometry.cols);
    // The picker then marks the whole wall, matching the box defaults fillAreaCombos just set.
    ui->SpliceWall->setSelectArea(1, 1, wall->geometry.rows, wall->geometry.cols);
}

void CAllUser::fillAreaCombos(int row, WALL_RESOURCE* wall)
{
    QTableWidget* table = ui->tableWidget_SpliceWall;
    for (int c = 2; c <= 5; ++c) {
        MyCombobox* box = comboAt(table, row, c);
        if (!box)
            continue;
        // Columns 2 and 4 count rows, 3 and 5 count columns. Start boxes pick the first number,
        // end boxes the last. Example: a 2×3 wall gives 1, 1, 2, 3. A wall with no rows or columns
        // leaves the boxes empty, read as 0.
        const int count = (c == 2 || c == 4) ? wall->geometry.rows : wall->geometry.cols;
        box->clear();
        for (int i = 1; i <= count; ++i)
            box->addItem(QString::number(i));
        box->setCurrentIndex(c <= 3 ? 0 : box->count() - 1);
    }
}

void CAllUser::clickComboboxChange()
{
    QTableWidget* table = ui->tableWidget_SpliceWall;
    // The current row's boxes are used, whichever row's box was changed.
    const int row = table->currentRow();
    if (row < 0)
        return;
    ui->SpliceWall->setSelectArea(comboNumber(table, row, 2), comboNumber(table, row, 3), comboNumber(table, row, 4),
                                  comboNumber(table, row, 5));
}

void CAllUser::clickWallCheckbox()
{
    const int row = ui->tableWidget_SpliceWall->currentRow();
    if (row < 0)
        return;
    // Exactly the current row's box ends up checked.
    for (auto it = m_rowChecks.constBegin(); it != m_rowChecks.constEnd(); ++it)
        it.value()->setChecked(it.key() == row);
    if (const WALL_RESOURCE* wall = wallOfRow(row)) {
        ui->SpliceWall->setRowCol(wall->geometry.rows, wall->geometry.cols);
        clickComboboxChange();
    } else {
        ui->SpliceWall->setRowCol(0, 0);
    }
}

void CAllUser::clickCheckbox()
{
    // A copy: each selection rewrites the boxes.
    const QMap<int, QCheckBox*> checks = m_rowChecks;
    // Checking a box selects its row, which unchecks the others. Unchecking the current row's box
    // changes no selection.
    for (auto it = checks.constBegin(); it != checks.constEnd(); ++it)
        if (it.value()->isChecked())
            ui->tableWidget_SpliceWall->selectRow(it.key());
}

void CAllUser::wallRemoveAccess()
{
    QTableWidget* table = ui->tableWidget_SpliceWall;
    const int row = table->currentRow();
    if (row < 0)
        return;
    {
        // The scope ends before the table is touched, so endModal has already run when the row is
        // removed.
        ModalScope modal(this);
        if (!MessageBoxes::confirm(nullptr, QStringLiteral("提示"), QStringLiteral("是否删除选中项?")))
            return;
    }
    // The box may have come back to a changed table.
    if (row != table->currentRow())
        return;
    table->removeRow(row);
    QMap<int, QCheckBox*> renumbered;
    for (auto it = m_rowChecks.constBegin(); it != m_rowChecks.constEnd(); ++it)
        if (it.key() != row)
            renumbered.insert(it.key() > row ? it.key() - 1 : it.key(), it.value());
    m_rowChecks = renumbered;
    // No row stays current and every box is unchecked, so the picker is emptied with them.
    table->setCurrentItem(nullptr);
    for (QCheckBox* check : qAsConst(m_rowChecks))
        check->setChecked(false);
    ui->SpliceWall->setRowCol(0, 0);
}

void CAllUser::wallClearAccess()
{
    {
        ModalScope modal(this);
        // The same scope pattern as a single removal: the box closes before the table is emptied.
        if (!MessageBoxes::confirm(nullptr, QStringLiteral("提示"), QStringLiteral("是否清除所有?")))
            return;
    }
    ui->tableWidget_SpliceWall->setRowCount(0);
    m_rowChecks.clear();
    ui->SpliceWall->setRowCol(0, 0);
}

// ------------------------------------------------------------------------ save

ACCESS_RESOURCE CAllUser::buildAccess(const QUuid& userId, const ACCESS_RESOURCE* old) const
{
    ACCESS_RESOURCE access;
    if (old) {
        // The old record is copied for its id, kind, mode rights and any other fields. Only the
        // three lists below are rebuilt from the screen.
        access = *old;
    } else {
        access.id = userId;
        access.userId = userId;
        access.kind = RES_ACCESS;
        for (const MODE_RESOURCE* mode : m_modes.records())
            access.modeRights.append({mode->id, 1});
    }
    access.signalRights.clear();
    access.wallRights.clear();
    access.audioRights.clear();

    QTableWidget* table = ui->tableWidget_SpliceWall;
    for (int row = 0; row < table->rowCount(); ++row) {
        const MyCombobox* box = comboAt(table, row, 1);
        const QUuid wallId = box && box->currentIndex() >= 0 ? box->currentData().toUuid() : QUuid();
        // Rows with no wall picked are not saved.
        if (wallId.isNull())
            continue;
        ACCESS_WALL entry;
        entry.wallId = wallId;
        // The boxes are one-based and entries zero-based. Example: "3" is saved as 2.
        entry.startRow = qint16(comboNumber(table, row, 2) - 1);
        entry.startCol = qint16(comboNumber(table, row, 3) - 1);
        entry.endRow = qint16(comboNumber(table, row, 4) - 1);
        entry.endCol = qint16(comboNumber(table, row, 5) - 1);
        access.wallRights.append(entry);
    }

    const QTreeWidget* assigned = ui->treeWidget_Distribute;
    for (int i = 0; i < assigned->topLevelItemCount(); ++i) {
        const QTreeWidgetItem* device = assigned->topLevelItem(i);
        for (int c = 0; c < device->childCount(); ++c)
            access.audioRights.append({idOf(device), device->child(c)->data(0, Qt::UserRole).toInt()});
    }

    // The bits beside the permanent ones, from every entry of each signal:
    // the one entry saved per signal carries them all.
    QHash<QUuid, qint32> otherBits;
    if (old)
        for (const ACCESS_SIGNAL& entry : old->signalRights)
            otherBits[entry.signalId] |= entry.flags & ~kPermanentBits;
    auto addTree = [&](const QTreeWidget* tree, qint32 level) {
        for (int i = 0; i < tree->topLevelItemCount(); ++i) {
            const QTreeWidgetItem* group = tree->topLevelItem(i);
            for (int c = 0; c < group->childCount(); ++c) {
                const QUuid id = idOf(group->child(c));
                const qint32 flags = level | otherBits.value(id);
                // A no-access signal with no other bits gets no entry at all.
                if (flags != 0)
                    access.signalRights.append({id, flags});
            }
        }
    };
    addTree(ui->treeWidget_HightAccess, RIGHTS_FULL);
    addTree(ui->treeWidget_LowAccess, RIGHTS_NORMAL);
    addTree(ui->treeWidget_NoAccess, 0);

    // What the page does not list stays as it was: a list that did not
    // load must not take rights away unseen.
    if (old) {
        QSet<QUuid> signalIds, wallIds;
        for (const SIGNAL_RESOURCE* sig : m_signals.records())
            signalIds.insert(sig->id);
        for (const WALL_RESOURCE* wall : m_walls.records())
            wallIds.insert(wall->id);
        QHash<QUuid, QMap<int, QString>> channels;
        for (const MDEV_RESOURCE* dev : m_mdevs.records())
            if (dev->mdevType == MDEV_AUDIO_OUT && !channels.contains(dev->id))
                channels.insert(dev->id, parseAudioChannels(dev->channelCount,
                                                            reinterpret_cast<const char*>(dev->ext), dev->extLen));
        for (const ACCESS_SIGNAL& entry : old->signalRights)
            if (!signalIds.contains(entry.signalId))
                access.signalRights.append(entry);
        for (const ACCESS_WALL& entry : old->wallRights)
            if (!wallIds.contains(entry.wallId))
                access.wallRights.append(entry);
        for (const ACCESS_AUDIO& entry : old->audioRights) {
            const auto it = channels.constFind(entry.deviceId);
            // An old audio entry is kept when its device is not a listed audio-out device, or its
            // channel is not in that device's block.
            if (it == channels.constEnd() || !it->contains(entry.channel))
                access.audioRights.append(entry);
        }
    }
    return access;
}

void CAllUser::saveAccess()
{
    // Only what the area holds is saved, for the user it was loaded for,
    // whose row is highlighted.
    if (!shownRow() || m_rightsUser.isNull() || m_rightsUser != m_shownUser) {
        qCWarning(lcUsers) << "rights not saved: no user's rights on screen";
        ModalScope modal(this);
        failureBox(QStringLiteral("请先选择要保存权限的用户！"));
        return;
    }
    saveRights();
}

bool CAllUser::saveRights()
{
    const QUuid userId = m_rightsUser;
    if (userId.isNull())
        return false;
    // An area ending before it starts covers nothing: refused whole, the
    // row put in front.
    QTableWidget* table = ui->tableWidget_SpliceWall;
    for (int row = 0; row < table->rowCount(); ++row) {
        const MyCombobox* box = comboAt(table, row, 1);
        if (!box || box->currentIndex() < 0 || box->currentData().toUuid().isNull())
            continue;
        // Empty boxes read 0 on both sides and pass. Example: start row 3 with end row 2 is
        // refused.
        if (comboNumber(table, row, 2) <= comboNumber(table, row, 4)
            && comboNumber(table, row, 3) <= comboNumber(table, row, 5))
            continue;
        qCWarning(lcUsers) << "rights of" << userId << "not saved: area" << row << "of wall" << box->currentText()
                           << "inverted";
        // The offending row is selected before the box, so the picker shows it.
        table->selectRow(row);
        ModalScope modal(this);
        failureBox(QStringLiteral("显示墙“%1”的区域有误：\n起始行不能大于结束行，起始列不能大于结束列！")
                       .arg(box->currentText()));
        return false;
    }
    ACCESS_RESOURCE* old = accessOf(userId);
    const ACCESS_RESOURCE access = buildAccess(userId, old);
    // Modify when the user already has an access record, add when not.
    const int op = old ? OPT_MODIFY : OPT_ADD;
    if (!lib()->accessResOpt(access, KIND_UUID(RES_ACCESS), op)) {
        qCWarning(lcUsers) << "saving the rights of" << userId << "failed";
        ModalScope modal(this);
        failureBox(QStringLiteral("用户权限保存失败！"));
        return false;
    }
    qCDebug(lcUsers) << "rights of" << userId << "saved:" << access.signalRights.size() << "signal,"
                     << access.wallRights.size() << "wall," << access.audioRights.size() << "audio,"
                     << access.modeRights.size() << "mode entries";
    QVector<ACCESS_RESOURCE*>& list = *m_accesses.vector();
    if (old) {
        const int index = list.indexOf(old);
        // The old record came from this list, so it is found. It is replaced before being deleted.
        list[index] = new ACCESS_RESOURCE(access);
        delete old;
    } else {
        list.append(new ACCESS_RESOURCE(access));
    }
    // Taken after the cache changed, so the snapshot includes entries kept from the saved record
    // and matches the screen exactly.
    m_rightsLoaded = rightsOnScreen();
    return true;
}

QStringList CAllUser::rightsOnScreen() const
{
    // Built the same way a save is, so any difference here is a difference a save would write.
    const ACCESS_RESOURCE access = buildAccess(m_rightsUser, accessOf(m_rightsUser));
    QStringList out;
    for (const ACCESS_SIGNAL& entry : access.signalRights)
        out << QStringLiteral("s %1 %2").arg(entry.signalId.toString()).arg(entry.flags);
    for (const ACCESS_WALL& entry : access.wallRights)
        out << QStringLiteral("w %1 %2 %3 %4 %5")
                   .arg(entry.wallId.toString())
                   .arg(entry.startRow)
                   .arg(entry.startCol)
                   .arg(entry.endRow)
                   .arg(entry.endCol);
    for (const ACCESS_AUDIO& entry : access.audioRights)
        out << QStringLiteral("a %1 %2").arg(entry.deviceId.toString()).arg(entry.channel);
    // A move there and back is no edit.
    out.sort();
    return out;
}

bool CAllUser::rightsEdited() const
{
    // No loaded rights user means nothing can be unsaved.
    return !m_rightsUser.isNull() && rightsOnScreen() != m_rightsLoaded;
}

bool CAllUser::settleRights()
{
    if (!rightsEdited())
        return true;
    const int index = userIndex(m_rightsUser);
    // Missing from the cache, the user is named with an empty name.
    const QString name = index >= 0 ? m_users.records().at(index)->name : QString();
    MessageBoxes::Unsaved answer;
    {
        ModalScope modal(this);
        answer = MessageBoxes::askUnsaved(nullptr, QStringLiteral("用户“%1”的权限修改尚未保存，是否保存？").arg(name));
    }
    switch (answer) {
    case MessageBoxes::Unsaved::Save:
        // A failed save returns false, so the caller stops and the edits stay on screen.
        return saveRights();
    case MessageBoxes::Unsaved::Discard:
        qCDebug(lcUsers) << "unsaved rights of" << m_rightsUser << "dropped";
        // Clearing the rights user makes rightsEdited false, and the next accessPageRefresh
        // reloads the rights anew.
        m_rightsUser = QUuid();
        return true;
    case MessageBoxes::Unsaved::Stay:
        break;
    }
    return false;
}
