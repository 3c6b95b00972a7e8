/*
 * Loads signals and users into two tables, shows in a tree the temporary control and display
 * rights of the picked user, and pushes or recalls those two rights through
 * TessafoldManage::accessResOpt. fetchAll fills three RecordLists, fillViews turns them into rows
 * whose first cell carries the record id under Qt::UserRole, and clickedUserChange builds the tree
 * from that user's access record and remembers the user in m_treeUser. Each change is made on a
 * copy of the access record, and the copy replaces the stored record only after the server accepts
 * it. A show queues executeComplexOpt to reload; while a push or recall holds a message box open,
 * ModalScope's depth count delays that reload until the last scope ends.
 */
#include "users/cusrtemprights.h"

#include "common/logging.h"
#include "tessafoldmanage.h"
#include "ui_cusrtemprights.h"
#include "users/buttonsheet.h"
#include "widgets/currentrowfollower.h"
#include "widgets/messageboxes.h"
#include "widgets/resourceicons.h"

#include <QHeaderView>
#include <QItemSelectionModel>
#include <QResizeEvent>
#include <QSet>
#include <QShowEvent>

using namespace ClientLib;

namespace {

// The right's label in a tree child's second column; regainAccess maps it back to a bit by
// comparing with kControlText, so any other label counts as display.
const QString kControlText = QStringLiteral("临时控制");
const QString kDisplayText = QStringLiteral("临时显示");
// Both temporary bits together: a signal entry with neither set gets no tree node, and
// regainAllAccess clears both at once, leaving the entry's other bits as they were.
constexpr qint32 kTempBits = RIGHT_TEMP_CONTROL | RIGHT_TEMP_DISPLAY;

// This page's buttons keep their colour when disabled.
constexpr ButtonSheet::Disabled kAsIs = ButtonSheet::Disabled::AsIs;

// The shared instance that every server call and signal type lookup on this page goes through.
TessafoldManage* lib()
{
    return TessafoldManage::getInstance();
}

void failureBox(const QString& text)
{
    MessageBoxes::warning(nullptr, QStringLiteral("提示"), text, QStringLiteral("是(Y)"));
}

// Each cell is centred and carries its own text as tooltip, so text clipped by a narrow column can
// still be read.
QTableWidgetItem* centredItem(const QString& text)
{
    auto* item = new QTableWidgetItem(text);
    item->setToolTip(text);
    item->setTextAlignment(Qt::AlignCenter);
    return item;
}

// Appends a two-column row whose first cell holds the record id under Qt::UserRole; selectedIds
// and clickedUserChange read that id back instead of the name, so rows with equal names stay
// apart.
void appendRow(QTableWidget* table, const QString& name, const QUuid& id, const QString& second)
{
    const int row = table->rowCount();
    table->insertRow(row);
    QTableWidgetItem* first = centredItem(name);
    first->setData(Qt::UserRole, id);
    table->setItem(row, 0, first);
    table->setItem(row, 1, centredItem(second));
}

// Shows the rows whose first or second cell contains `text` (all rows for
// an empty text); true when a hidden row has a selected first cell.
bool filterRows(QTableWidget* table, const QString& text)
{
    bool hidSelected = false;
    for (int row = 0; row < table->rowCount(); ++row) {
        const QTableWidgetItem* first = table->item(row, 0);
        const QTableWidgetItem* second = table->item(row, 1);
        // Matching is a case-sensitive substring test on the shown text: "Sig" shows a row named
        // "MySig" but not one named "mysig".
        const bool shown = text.isEmpty() || (first && first->text().contains(text))
            || (second && second->text().contains(text));
        table->setRowHidden(row, !shown);
        // Only the first cell's selection counts; searchUser uses the result to drop a picked user
        // that the filter has just hidden.
        hidSelected = hidSelected || (!shown && first && first->isSelected());
    }
    return hidSelected;
}

void showAllRows(QTableWidget* table)
{
    for (int row = 0; row < table->rowCount(); ++row)
        table->setRowHidden(row, false);
}

} // namespace

// Guard held around a push or recall: it counts the page as modal for its lifetime, so a show that
// arrives while a failure box runs its own event loop only marks the reload as due, and the lists
// and rows the running code still uses are not cleared under it.
class CUsrTempRights::ModalScope
{
public:
    explicit ModalScope(CUsrTempRights* page) : m_page(page) { m_page->beginModal(); }
    ~ModalScope() { m_page->endModal(); }
    // Copying is barred: each copy's destructor would call endModal again and drive the depth
    // below the number of open scopes.
    ModalScope(const ModalScope&) = delete;
    ModalScope& operator=(const ModalScope&) = delete;

private:
    CUsrTempRights* m_page;
};

CUsrTempRights::CUsrTempRights(QWidget* parent) : QWidget(parent), ui(new Ui::CUsrTempRights)
{
    ui->setupUi(this);
    ui->tableWidget_SignalList->horizontalHeader()->setDefaultAlignment(Qt::AlignCenter);
    ui->tableWidget_UserList->horizontalHeader()->setDefaultAlignment(Qt::AlignCenter);
    ui->treeWidget_TempRightList->header()->setDefaultAlignment(Qt::AlignCenter);

    // The tree follows the user list's current row however it moved: a
    // click, a press dragged, the arrow keys. A current row left without
    // its highlight (Ctrl and a click, or the one the view makes current
    // on taking the focus) is nobody picked: no rights shown, none recalled.
    auto* follower = new CurrentRowFollower(ui->tableWidget_UserList);
    connect(follower, &CurrentRowFollower::chosen, this, [this](QTableWidgetItem* item) {
        // The column is ignored by clickedUserChange, so 0 is passed.
        if (item->isSelected())
            clickedUserChange(item->row(), 0);
        else
            clearTree();
    });
    connect(ui->pushButton_AllRightsPush, &QPushButton::clicked, this, &CUsrTempRights::pushHightAccess);
    connect(ui->pushButton_UsuallRights, &QPushButton::clicked, this, &CUsrTempRights::pushLowAccess);
    connect(ui->pushButton_RegainRight, &QPushButton::clicked, this, &CUsrTempRights::regainAccess);
    connect(ui->pushButton_RegainAllRight, &QPushButton::clicked, this, &CUsrTempRights::regainAllAccess);
    // Find and Reset of each filter share one slot, which tells them apart by sender().
    connect(ui->pushButton_SignalFind, &QPushButton::clicked, this, &CUsrTempRights::searchSignal);
    connect(ui->pushButton_SignalReset, &QPushButton::clicked, this, &CUsrTempRights::searchSignal);
    connect(ui->pushButton_UserFind, &QPushButton::clicked, this, &CUsrTempRights::searchUser);
    connect(ui->pushButton_UserReset, &QPushButton::clicked, this, &CUsrTempRights::searchUser);
    connect(ui->pushButton_RightFind, &QPushButton::clicked, this, &CUsrTempRights::searchAccess);
    connect(ui->pushButton_RightReset, &QPushButton::clicked, this, &CUsrTempRights::searchAccess);

    ui->pushButton_AllRightsPush->setText(QStringLiteral("全权限推送"));
    ui->pushButton_UsuallRights->setText(QStringLiteral("普通推送"));
    ui->pushButton_RegainRight->setText(QStringLiteral("权限回收"));
    ui->pushButton_RegainAllRight->setText(QStringLiteral("回收所有"));
    // Each is as wide as its whole text asks (wider than the form's least
    // 60): held to that least width, the layout cut "全权限推送" at 1366 x 768
    // while the tables beside it had room to give.
    for (MyButton* b : {ui->pushButton_AllRightsPush, ui->pushButton_UsuallRights, ui->pushButton_RegainRight,
                        ui->pushButton_RegainAllRight})
        b->setMinimumWidth(0);

    for (QPushButton* b : {ui->pushButton_SignalFind, ui->pushButton_UserFind, ui->pushButton_RightFind})
        b->setStyleSheet(ButtonSheet::of("114, 159, 207", ButtonSheet::Text::Light, kAsIs));
    for (QPushButton* b : {ui->pushButton_SignalReset, ui->pushButton_UserReset, ui->pushButton_RightReset})
        b->setStyleSheet(ButtonSheet::of("90, 90, 90", ButtonSheet::Text::Light, kAsIs));
    ui->pushButton_AllRightsPush->setStyleSheet(ButtonSheet::of("0, 170, 255", ButtonSheet::Text::Light, kAsIs));
    ui->pushButton_UsuallRights->setStyleSheet(ButtonSheet::of("0, 255, 0", ButtonSheet::Text::Dark, kAsIs));
    ui->pushButton_RegainRight->setStyleSheet(ButtonSheet::of("221, 74, 0", ButtonSheet::Text::Light, kAsIs));
    ui->pushButton_RegainAllRight->setStyleSheet(ButtonSheet::of("170, 0, 0", ButtonSheet::Text::Light, kAsIs));
}

CUsrTempRights::~CUsrTempRights()
{
    delete ui;
}

// ------------------------------------------------------------ load and refresh

void CUsrTempRights::fetchAll()
{
    // Results are not checked: a failed list stays as far as it got.
    TessafoldManage* l = lib();
    // Each call fills its list through the vector pointer; executeComplexOpt clears the lists
    // before calling this on a reload.
    l->getAllUserRes(m_userRes.vector());
    l->getAllSignalRes(m_signalRes.vector());
    l->getAllUserAccessRes(m_accessRes.vector());
}

void CUsrTempRights::fillViews()
{
    TessafoldManage* l = lib();
    // Rows are only appended here; executeComplexOpt empties the tables before it calls this.
    for (const SIGNAL_RESOURCE* sig : m_signalRes.records())
        appendRow(ui->tableWidget_SignalList, sig->name, sig->id, l->getSimpleSignalType(sig->signalType));
    for (const USER_RESOURE* user : m_userRes.records()) {
        // System administrators hold every right already.
        if (user->level == USER_LEVEL_SYSADMIN)
            continue;
        // Any level other than USER_LEVEL_ADMIN gets the ordinary-user label.
        appendRow(ui->tableWidget_UserList, user->name, user->id,
                  user->level == USER_LEVEL_ADMIN ? QStringLiteral("普通管理员") : QStringLiteral("普通用户"));
    }
    ui->tableWidget_SignalList->viewport()->update();
    ui->tableWidget_UserList->viewport()->update();
}

void CUsrTempRights::refreshLists()
{
    fetchAll();
    fillViews();
}

void CUsrTempRights::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // A resize while hidden came before the layout placed the views.
    fitColumns();
    // The reload is queued rather than called, so it runs after the show has finished; while a
    // modal scope is open it is only marked as due.
    if (m_modalDepth > 0)
        m_refreshDue = true;
    else
        QMetaObject::invokeMethod(this, "executeComplexOpt", Qt::QueuedConnection);
}

void CUsrTempRights::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    fitColumns();
}

void CUsrTempRights::fitColumns()
{
    // The first column keeps its designed width where there is room, and
    // leaves half of a narrow view to the second (on small screens the
    // type, level and right would be pushed out of sight).
    const QList<QPair<QAbstractItemView*, QHeaderView*>> views{
        {ui->tableWidget_SignalList, ui->tableWidget_SignalList->horizontalHeader()},
        {ui->tableWidget_UserList, ui->tableWidget_UserList->horizontalHeader()},
        {ui->treeWidget_TempRightList, ui->treeWidget_TempRightList->header()}};
    for (const auto& view : views) {
        // The width inside the frame on both sides.
        const int inner = view.first->width() - 2 * view.first->frameWidth();
        // With 200 pixels inside and a default section of 150, the first column gets min(150,
        // max(100, 20)) = 100; with 400 inside it gets 150; below 40 inside it is held at 20.
        const int first = qMin(view.second->defaultSectionSize(), qMax(inner / 2, 20));
        view.second->resizeSection(0, first);
        // The stretched last section does not shrink below the size it was
        // last given (the designed width at first): give it a small one,
        // the stretch fills the rest.
        view.second->resizeSection(1, 20);
    }
}

void CUsrTempRights::executeComplexOpt()
{
    // Queued before a push or recall opened a box: wait for it.
    if (m_modalDepth > 0) {
        m_refreshDue = true;
        return;
    }
    TessafoldManage* l = lib();
    // Reloads only when connected and devAbnormalDetect returns true; otherwise every selection
    // and current item is dropped, so no earlier pick is carried into the next push.
    if (l->m_connected && l->devAbnormalDetect()) {
        for (QTableWidget* table : {ui->tableWidget_SignalList, ui->tableWidget_UserList}) {
            // clearContents and then setRowCount(0) remove the old rows before fillViews appends
            // fresh ones.
            table->clearContents();
            table->setRowCount(0);
        }
        // Also forgets the tree's user, whose record may be gone after the reload.
        clearTree();
        // The lists are emptied before fetchAll so a reload does not add to the old records.
        m_userRes.clear();
        m_signalRes.clear();
        m_accessRes.clear();
        fetchAll();
        fillViews();
        qCDebug(lcUsers) << "temporary rights refreshed:" << m_userRes.size() << "users," << m_signalRes.size()
                         << "signals," << m_accessRes.size() << "access records";
    } else {
        ui->tableWidget_SignalList->clearSelection();
        ui->tableWidget_UserList->setCurrentItem(nullptr);
        ui->tableWidget_UserList->clearSelection();
        ui->treeWidget_TempRightList->setCurrentItem(nullptr);
        ui->treeWidget_TempRightList->clearSelection();
    }
}

void CUsrTempRights::beginModal()
{
    ++m_modalDepth;
}

void CUsrTempRights::endModal()
{
    // Only the end of the outermost scope acts, and only if a show asked for a refresh meanwhile;
    // the reload is queued, so it runs after the current slot returns rather than inside the
    // destructor.
    if (--m_modalDepth > 0 || !m_refreshDue)
        return;
    m_refreshDue = false;
    QMetaObject::invokeMethod(this, "executeComplexOpt", Qt::QueuedConnection);
}

// Emptying the tree also forgets its user, which makes both recall slots return at once.
void CUsrTempRights::clearTree()
{
    ui->treeWidget_TempRightList->clear();
    m_treeUser = QUuid();
}

// Linear search for the user's first access record; -1 when the user has none yet, which
// pushRights turns into an add instead of a modify.
int CUsrTempRights::accessIndex(const QUuid& userId) const
{
    const QVector<ACCESS_RESOURCE*>& records = m_accessRes.records();
    for (int i = 0; i < records.size(); ++i)
        if (records.at(i)->userId == userId)
            return i;
    return -1;
}

// Returns nullptr for a signal no longer in the list; clickedUserChange then skips that entry.
const SIGNAL_RESOURCE* CUsrTempRights::signalOf(const QUuid& id) const
{
    for (const SIGNAL_RESOURCE* sig : m_signalRes.records())
        if (sig->id == id)
            return sig;
    return nullptr;
}

// ------------------------------------------------------------------- the tree

void CUsrTempRights::clickedUserChange(int row, int /*column*/)
{
    // Cleared first, so a row with no first cell or a user with no access record leaves an empty
    // tree.
    clearTree();
    QTreeWidget* tree = ui->treeWidget_TempRightList;
    const QTableWidgetItem* first = ui->tableWidget_UserList->item(row, 0);
    if (!first)
        return;
    // Set before the access lookup: a user without an access record still owns the empty tree, and
    // the recalls return on finding no record.
    m_treeUser = first->data(Qt::UserRole).toUuid();
    const int index = accessIndex(m_treeUser);
    if (index < 0)
        return;
    const ACCESS_RESOURCE* access = m_accessRes.records().at(index);
    for (const ACCESS_SIGNAL& entry : access->signalRights) {
        // An entry with only other bits set, or none, gets no node.
        if (!(entry.flags & kTempBits))
            continue;
        const SIGNAL_RESOURCE* sig = signalOf(entry.signalId);
        if (!sig)
            continue;
        auto* top = new QTreeWidgetItem;
        top->setText(0, sig->name);
        top->setToolTip(0, sig->name);
        top->setData(0, Qt::UserRole, sig->id);
        top->setTextAlignment(0, Qt::AlignVCenter);
        top->setIcon(0, ResourceIcons::icon(QStringLiteral(":/icons/folder.png")));
        // Signal nodes cannot be selected; only their children can, and those are what
        // regainAccess takes.
        top->setFlags(top->flags() & ~Qt::ItemIsSelectable);
        top->setChildIndicatorPolicy(QTreeWidgetItem::ShowIndicator);
        tree->addTopLevelItem(top);
        // Each child repeats the signal name in column 0 so the rights filter can match it by
        // name; column 1 holds the label that regainAccess reads back.
        auto addChild = [&](const QString& right) {
            auto* child = new QTreeWidgetItem;
            child->setText(0, sig->name);
            child->setToolTip(0, sig->name);
            child->setIcon(0, ResourceIcons::icon(QStringLiteral(":/icons/signal.png")));
            child->setText(1, right);
            child->setToolTip(1, right);
            top->addChild(child);
        };
        // A signal holding both bits gets two children, control first.
        if (entry.flags & RIGHT_TEMP_CONTROL)
            addChild(kControlText);
        if (entry.flags & RIGHT_TEMP_DISPLAY)
            addChild(kDisplayText);
        top->setExpanded(true);
    }
    tree->viewport()->update();
}

// ------------------------------------------------------------------------ push

QList<QUuid> CUsrTempRights::selectedIds(QTableWidget* table, QList<int>* rows)
{
    QList<QUuid> ids;
    const QModelIndexList selected = table->selectionModel()->selectedRows();
    for (const QModelIndex& index : selected) {
        const int row = index.row();
        const QTableWidgetItem* first = table->item(row, 0);
        // Hidden rows are left out even when selected, so a filter narrows what a push reaches.
        if (table->isRowHidden(row) || !first)
            continue;
        const QUuid id = first->data(Qt::UserRole).toUuid();
        // A record id already taken is skipped; rows, when asked for, stays parallel to the
        // returned ids.
        if (ids.contains(id))
            continue;
        ids.append(id);
        if (rows)
            rows->append(row);
    }
    return ids;
}

void CUsrTempRights::pushHightAccess()
{
    push(RIGHT_TEMP_CONTROL);
}

void CUsrTempRights::pushLowAccess()
{
    push(RIGHT_TEMP_DISPLAY);
}

void CUsrTempRights::push(qint32 bit)
{
    QList<int> userRows;
    const QList<QUuid> users = selectedIds(ui->tableWidget_UserList, &userRows);
    // With no visible selected user nothing happens; an empty signal selection still goes on,
    // adding a record without signal rights or sending an existing one unchanged.
    if (users.isEmpty())
        return;
    const QList<QUuid> signalIds = selectedIds(ui->tableWidget_SignalList);
    // One scope covers the whole loop, including every failure box it shows.
    ModalScope modal(this);
    // Users are pushed one by one; a failure shows a box and the loop goes on. Each success
    // rebuilds the tree for that user, so after several the tree shows the last one that
    // succeeded.
    for (int i = 0; i < users.size(); ++i)
        if (pushRights(signalIds, users.at(i), bit))
            clickedUserChange(userRows.at(i), 0);
}

bool CUsrTempRights::pushRights(const QList<QUuid>& signalIds, const QUuid& userId, qint32 bit)
{
    const int index = accessIndex(userId);
    // Built as a copy, so the stored record stays as it was if the server refuses.
    ACCESS_RESOURCE access;
    if (index < 0) {
        // A new record takes the user's id as its own id too.
        access.id = userId;
        access.userId = userId;
        access.kind = RES_ACCESS;
        for (const QUuid& id : signalIds)
            access.signalRights.append({id, bit});
    } else {
        access = *m_accessRes.records().at(index);
        for (const QUuid& id : signalIds) {
            bool found = false;
            for (ACCESS_SIGNAL& entry : access.signalRights) {
                if (entry.signalId == id) {
                    // OR keeps the other bit: pushing display onto a signal that has control gives
                    // it both.
                    entry.flags |= bit;
                    found = true;
                    break;
                }
            }
            if (!found)
                access.signalRights.append({id, bit});
        }
    }
    // OPT_ADD for a user with no record yet, OPT_MODIFY otherwise.
    if (!lib()->accessResOpt(access, KIND_UUID(RES_ACCESS), index < 0 ? OPT_ADD : OPT_MODIFY)) {
        qCWarning(lcUsers) << "pushing temporary rights" << Qt::hex << bit << Qt::dec << "to" << userId << "failed";
        failureBox(QStringLiteral("权限推送失败！"));
        return false;
    }
    qCDebug(lcUsers) << "temporary rights" << Qt::hex << bit << Qt::dec << "pushed to" << userId << "on"
                     << signalIds.size() << "signals";
    // After acceptance the stored pointer is replaced by a new heap copy and the old record
    // deleted, so m_accessRes keeps owning each record it holds.
    QVector<ACCESS_RESOURCE*>& list = *m_accessRes.vector();
    if (index < 0) {
        list.append(new ACCESS_RESOURCE(access));
    } else {
        delete list.at(index);
        list[index] = new ACCESS_RESOURCE(access);
    }
    return true;
}

// ---------------------------------------------------------------------- recall

void CUsrTempRights::regainAccess()
{
    QTreeWidget* tree = ui->treeWidget_TempRightList;
    QList<QTreeWidgetItem*> chosen;
    const QList<QTreeWidgetItem*> selected = tree->selectedItems();
    // Only visible children count: signal nodes have no parent, and searchAccess may have hidden
    // some children.
    for (QTreeWidgetItem* item : selected)
        if (item->parent() && !item->isHidden())
            chosen.append(item);
    // The tree's own user, which the user table's current row need not be
    // after a push to several users.
    if (chosen.isEmpty() || m_treeUser.isNull())
        return;
    const int index = accessIndex(m_treeUser);
    if (index < 0)
        return;
    // A copy again, so a refused recall leaves the stored record and the tree as they were.
    ACCESS_RESOURCE access = *m_accessRes.records().at(index);
    for (const QTreeWidgetItem* item : chosen) {
        const QUuid signalId = item->parent()->data(0, Qt::UserRole).toUuid();
        const qint32 bit = item->text(1) == kControlText ? RIGHT_TEMP_CONTROL : RIGHT_TEMP_DISPLAY;
        // Each entry for that signal loses the bit: an entry holding both bits, with its control
        // child chosen, keeps only display.
        for (ACCESS_SIGNAL& entry : access.signalRights)
            if (entry.signalId == signalId)
                entry.flags &= ~bit;
    }
    ModalScope modal(this);
    if (!lib()->accessResOpt(access, KIND_UUID(RES_ACCESS), OPT_MODIFY)) {
        qCWarning(lcUsers) << "recalling temporary rights of" << m_treeUser << "failed";
        failureBox(QStringLiteral("权限回收失败！"));
        return;
    }
    qCDebug(lcUsers) << "temporary rights of" << m_treeUser << "recalled:" << chosen.size() << "items";
    QVector<ACCESS_RESOURCE*>& list = *m_accessRes.vector();
    delete list.at(index);
    list[index] = new ACCESS_RESOURCE(access);
    // The tree follows only after acceptance: each chosen child is deleted, and its signal node
    // with it once its last child is gone.
    for (QTreeWidgetItem* item : chosen) {
        QTreeWidgetItem* parent = item->parent();
        delete item;
        if (parent->childCount() == 0)
            delete parent;
    }
    tree->viewport()->update();
}

void CUsrTempRights::regainAllAccess()
{
    QTreeWidget* tree = ui->treeWidget_TempRightList;
    // Nothing to recall without signal nodes, access records or a tree user.
    if (tree->topLevelItemCount() == 0 || m_accessRes.size() == 0 || m_treeUser.isNull())
        return;
    const int index = accessIndex(m_treeUser);
    if (index < 0)
        return;
    // Every signal node counts, including those the rights filter hides.
    QSet<QUuid> shown;
    for (int i = 0; i < tree->topLevelItemCount(); ++i)
        shown.insert(tree->topLevelItem(i)->data(0, Qt::UserRole).toUuid());
    ACCESS_RESOURCE access = *m_accessRes.records().at(index);
    for (ACCESS_SIGNAL& entry : access.signalRights)
        if (shown.contains(entry.signalId))
            entry.flags &= ~kTempBits;
    ModalScope modal(this);
    if (!lib()->accessResOpt(access, KIND_UUID(RES_ACCESS), OPT_MODIFY)) {
        qCWarning(lcUsers) << "recalling all temporary rights of" << m_treeUser << "failed";
        failureBox(QStringLiteral("全权限回收失败！"));
        return;
    }
    qCDebug(lcUsers) << "all temporary rights of" << m_treeUser << "recalled";
    QVector<ACCESS_RESOURCE*>& list = *m_accessRes.vector();
    delete list.at(index);
    list[index] = new ACCESS_RESOURCE(access);
    // The whole tree is emptied but m_treeUser is kept.
    tree->clear();
}

// --------------------------------------------------------------------- filters

void CUsrTempRights::searchSignal()
{
    QTableWidget* table = ui->tableWidget_SignalList;
    if (sender() == ui->pushButton_SignalReset) {
        ui->lineEdit_Signal->clear();
        showAllRows(table);
    } else if (m_signalRes.size() > 0) {
        filterRows(table, ui->lineEdit_Signal->text());
    }
}

void CUsrTempRights::searchUser()
{
    QTableWidget* table = ui->tableWidget_UserList;
    if (sender() == ui->pushButton_UserReset) {
        ui->lineEdit_User->clear();
        showAllRows(table);
    } else if (m_userRes.size() > 0 && filterRows(table, ui->lineEdit_User->text())) {
        clearTree();
        table->setCurrentItem(nullptr);
        table->clearSelection();
    }
}

void CUsrTempRights::searchAccess()
{
    QTreeWidget* tree = ui->treeWidget_TempRightList;
    const bool reset = sender() == ui->pushButton_RightReset;
    // Reset clears the text first, so the loop below then shows every node.
    if (reset)
        ui->lineEdit_Right->clear();
    const QString text = ui->lineEdit_Right->text();
    // A child shows when its signal name or label contains the text; a signal node shows when a
    // child does or its own name matches, though its non-matching children stay hidden.
    for (int i = 0; i < tree->topLevelItemCount(); ++i) {
        QTreeWidgetItem* top = tree->topLevelItem(i);
        bool any = false;
        for (int c = 0; c < top->childCount(); ++c) {
            QTreeWidgetItem* child = top->child(c);
            const bool shown = text.isEmpty() || child->text(0).contains(text) || child->text(1).contains(text);
            child->setHidden(!shown);
            any = any || shown;
        }
        top->setHidden(!(text.isEmpty() || any || top->text(0).contains(text)));
    }
}
