#include "walls/cshowareamgr.h"
#include "ui_cshowareamgr.h"

#include "common/logging.h"
#include "tessafoldmanage.h"
#include "walls/cpainterview.h"
#include "walls/unsavededits.h"
#include "widgets/cgenedlg.h"
#include "widgets/currentrowfollower.h"
#include "widgets/messageboxes.h"

#include <QRegularExpression>
#include <QRegularExpressionValidator>

#include <algorithm>

using namespace ClientLib;

namespace {

const QString kCountPattern = QStringLiteral("^(3[0-2]|[12][0-9]|[1-9])$");

// A button's colour, lighter while hovered and grey while disabled; on the
// light cyan of "修改" the console's white text would not read, so it is dark.
QString buttonStyle(const QString& rgb, bool darkText = false)
{
    return QStringLiteral("QPushButton {\nbackground-color: rgb(%1);%2\n}\n"
                          "QPushButton:hover {\nbackground-color: rgba(%1,0.65); \n}\n"
                          "QPushButton:disabled {\nbackground-color: rgb(163, 163, 163);\ncolor: white;\n}\n")
        .arg(rgb, darkText ? QStringLiteral("\ncolor: rgb(30, 30, 30);") : QString());
}

// The editor's menu words for an edit.
QString operationName(int code)
{
    switch (code) {
    case OPT_ADD:
        return QStringLiteral("添加显示墙");
    case OPT_DELETE:
        return QStringLiteral("删除显示墙");
    default:
        return QStringLiteral("修改显示墙");
    }
}

QTableWidgetItem* groupItem(const QString& name, const QUuid& id)
{
    auto* item = new QTableWidgetItem(name);
    item->setData(Qt::UserRole, id);
    item->setTextAlignment(Qt::AlignCenter);
    return item;
}

} // namespace

CShowAreaMgr::CShowAreaMgr(QWidget* parent) : QWidget(parent), ui(new Ui::CShowAreaMgr)
{
    ui->setupUi(this);
    setStyleSheet(TessafoldManage::getInstance()->m_styleSheet);
    CPainterView* view = ui->widget_painterview;

    connect(ui->lineEdit_Column, &QLineEdit::textEdited, view, &CPainterView::setColumn);
    connect(ui->lineEdit_Row, &QLineEdit::textEdited, view, &CPainterView::setRow);
    connect(this, &CShowAreaMgr::notifyReset, view, &CPainterView::viewReset);
    connect(ui->pushButton_Reset, &QPushButton::clicked, this, &CShowAreaMgr::Button_Reset);
    connect(ui->pushButton_Add, &QPushButton::clicked, this, &CShowAreaMgr::Button_Add);
    connect(ui->pushButton_Remove, &QPushButton::clicked, this, &CShowAreaMgr::Button_Remove);
    connect(ui->pushButton_Modify, &QPushButton::clicked, this, &CShowAreaMgr::Button_Modify);
    connect(ui->pushButton_Save, &QPushButton::clicked, this, &CShowAreaMgr::Button_Save);
    connect(ui->pushButton_Search, &QPushButton::clicked, this, &CShowAreaMgr::systemSetSearch);
    connect(ui->pushButton_Reset_1, &QPushButton::clicked, this, &CShowAreaMgr::systemSetSearch);

    const QRegularExpression counts(kCountPattern);
    ui->lineEdit_Row->setValidator(new QRegularExpressionValidator(counts, this));
    ui->lineEdit_Column->setValidator(new QRegularExpressionValidator(counts, this));

    ui->lineEdit_Row->setText(QStringLiteral("0"));
    ui->lineEdit_Column->setText(QStringLiteral("0"));
    ui->lineEdit_Row->setEnabled(false);
    ui->lineEdit_Column->setEnabled(false);
    ui->lineEdit_Name->setEnabled(false);
    ui->pushButton_Reset->setEnabled(false);
    ui->pushButton_Modify->setEnabled(false);
    ui->pushButton_Save->setEnabled(false);
    ui->pushButton_Remove->setEnabled(false);

    connect(ui->tableWidget_SystemSet, &QTableWidget::itemSelectionChanged, this, &CShowAreaMgr::setResetBTN);
    connect(view, &CPainterView::notifyResetGrid, this, &CShowAreaMgr::resetGrid);
    connect(this, &CShowAreaMgr::notifydestroyAllWall, view, &CPainterView::destroyAllWall);
    connect(ui->lineEdit_Row, &QLineEdit::textChanged, this, &CShowAreaMgr::SetLineeditState);
    connect(ui->lineEdit_Column, &QLineEdit::textChanged, this, &CShowAreaMgr::SetLineeditState);

    ui->pushButton_Modify->setStyleSheet(buttonStyle(QStringLiteral("170, 255, 255"), true));
    ui->pushButton_Save->setStyleSheet(buttonStyle(QStringLiteral("0, 170, 255")));
    ui->pushButton_Remove->setStyleSheet(buttonStyle(QStringLiteral("170, 0, 0")));
    ui->tableWidget_SystemSet->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);

    // A click, or a move of the highlight by any other way, shows the group
    // (groupClicked); a click on the group shown shows it afresh.
    m_follower = new CurrentRowFollower(ui->tableWidget_SystemSet);
    connect(m_follower, &CurrentRowFollower::chosen, this, &CShowAreaMgr::groupClicked);
    connect(this, &CShowAreaMgr::notifySendClickedResId, view, &CPainterView::showGroupAllWall);
}

CShowAreaMgr::~CShowAreaMgr()
{
    delete ui;
}

CPainterView* CShowAreaMgr::painterView() const
{
    return ui->widget_painterview;
}

void CShowAreaMgr::warn(const QString& text)
{
    MessageBoxes::warning(nullptr, QStringLiteral("提示"), text, QStringLiteral("确定"));
}

// ------------------------------------------------------------ the group list

void CShowAreaMgr::initGroupList()
{
    m_groupList = TessafoldManage::getInstance()->getWallGroupRes();
    ui->widget_painterview->setGroupList(m_groupList);
    fillGroupTable();
}

void CShowAreaMgr::fillGroupTable()
{
    QTableWidget* table = ui->tableWidget_SystemSet;
    const int n = m_groupList ? m_groupList->size() : 0;
    // The root is the cache's last entry and is not listed.
    table->setColumnCount(1);
    table->setRowCount(qMax(0, n - 1));
    for (int i = 0; i < n - 1; ++i) {
        const tagGROUP_RESOURCE* group = m_groupList->at(i);
        if (group->id == ROOT_WALL_GROUP_ID)
            continue;
        QTableWidgetItem* item = groupItem(group->name, group->id);
        item->setToolTip(group->name);
        table->setItem(i, 0, item);
    }
}

void CShowAreaMgr::clearGroupTable()
{
    ui->tableWidget_SystemSet->clearContents();
    ui->tableWidget_SystemSet->setRowCount(0);
}

tagGROUP_RESOURCE* CShowAreaMgr::findGroupRes(const QUuid& id) const
{
    if (!m_groupList)
        return nullptr;
    for (tagGROUP_RESOURCE* group : qAsConst(*m_groupList))
        if (group->id == id)
            return group;
    return nullptr;
}

void CShowAreaMgr::showEvent(QShowEvent* event)
{
    QMetaObject::invokeMethod(this, &CShowAreaMgr::executeComplexOpt, Qt::QueuedConnection);
    QWidget::showEvent(event);
}

void CShowAreaMgr::executeComplexOpt()
{
    TessafoldManage* lib = TessafoldManage::getInstance();
    // Before the login's initialisation there is no cache to show.
    if (!m_groupList || !lib->m_connected || !lib->devAbnormalDetect())
        return;
    const tagGROUP_RESOURCE* shown = findGroupRes(m_curGroupId);
    const QString shownName = shown ? shown->name : QString();
    bool complete = false;
    {
        const CurrentRowFollower::Quiet quiet(m_follower);
        clearGroupTable();
        complete = lib->updateEnumGroupRes(RES_WALL);
        fillGroupTable();
        // The clicked group stays current; no click, so the editor keeps
        // what it shows.
        const int row = m_follower->rowOf(m_curGroupId);
        if (row >= 0)
            m_follower->setCurrentRow(row);
    }
    if (!m_curGroupId.isNull() && !findGroupRes(m_curGroupId)) {
        // Deleted meanwhile (by another console): nothing is left to save
        // its edits under. The editor empties, and says so once.
        const bool edits = ui->widget_painterview->hasEdits();
        resetGroupFields();
        m_curGroupId = QUuid();
        emit notifySendClickedResId(m_curGroupId);
        if (edits)
            warn(QStringLiteral("显示区域[%1]已被删除，未保存的修改已放弃。").arg(shownName));
    } else if (complete && !m_curGroupId.isNull()) {
        // Walls of the group deleted meanwhile by another console: their
        // tiles go, and the operator hears of the edits that go with them.
        CPainterView* view = ui->widget_painterview;
        const QStringList told = dropGoneWalls(view->uncachedWalls(), view->operations(), false);
        if (!told.isEmpty())
            warn(told.join(QLatin1Char('\n')));
    }
    // The rows are new: listed as the search field says.
    const QString text = ui->lineEdit_Systemset->text();
    if (!text.isEmpty())
        filterGroups(text);
}

void CShowAreaMgr::systemSetSearch()
{
    QString text;
    if (sender() == ui->pushButton_Search) {
        if (!m_groupList || m_groupList->isEmpty())
            return;
        text = ui->lineEdit_Systemset->text();
    } else {
        ui->lineEdit_Systemset->clear();
    }
    filterGroups(text);
}

void CShowAreaMgr::filterGroups(const QString& text)
{
    QTableWidget* table = ui->tableWidget_SystemSet;
    const auto matches = [table, &text](int row) {
        const QTableWidgetItem* item = table->item(row, 0);
        return text.isEmpty() || (item && item->text().contains(text));
    };
    const auto hidesPicked = [this, table, &matches] {
        const int current = table->currentRow();
        const int edited = m_curGroupId.isNull() ? -1 : m_follower->rowOf(m_curGroupId);
        return (current >= 0 && !matches(current)) || (edited >= 0 && !matches(edited));
    };
    // The group picked, or the one the editor shows, goes out of sight: the
    // editor's edits are asked about first. Kept, nothing is filtered.
    if (hidesPicked() && !settleEdits())
        return;
    // The question's event loop may have refilled the table: the rows as
    // they are now.
    const bool dropPicked = hidesPicked();
    for (int row = 0; row < table->rowCount(); ++row)
        table->setRowHidden(row, !matches(row));
    if (!dropPicked)
        return;
    // As with no group clicked: the buttons and fields off, the editor empty.
    m_follower->setCurrentRow(-1);
    resetGroupFields();
    m_curGroupId = QUuid();
    emit notifySendClickedResId(m_curGroupId);
}

// ----------------------------------------------------------- the clicked group

bool CShowAreaMgr::formOnCurrentRow()
{
    m_follower->flush();
    const QTableWidgetItem* item = ui->tableWidget_SystemSet->currentItem();
    return item && !m_curGroupId.isNull() && item->data(Qt::UserRole).toUuid() == m_curGroupId;
}

void CShowAreaMgr::groupClicked(QTableWidgetItem* item)
{
    QTableWidgetItem* row =
        m_follower->take(item, [this] { return settleEdits(); }, [this] { backToEditedGroup(); });
    if (!row)
        return;
    clickRecoveryProperty();
    SendClickedItemResInfo(row);
}

void CShowAreaMgr::backToEditedGroup()
{
    const int row = m_follower->rowOf(m_curGroupId);
    m_follower->setCurrentRow(row);
    if (row < 0) {
        resetGroupFields();
        return;
    }
    clickRecoveryProperty();
    if (const tagGROUP_RESOURCE* group = findGroupRes(m_curGroupId))
        ui->lineEdit_Name->setText(group->name);
    // setText, not an edit: the editor keeps the grid it has.
    const CPainterView* view = ui->widget_painterview;
    ui->lineEdit_Row->setText(QString::number(view->rowCount()));
    ui->lineEdit_Column->setText(QString::number(view->columnCount()));
}

void CShowAreaMgr::Button_Reset()
{
    if (settleEdits())
        emit notifyReset();
}

void CShowAreaMgr::clickRecoveryProperty()
{
    for (QWidget* w : QList<QWidget*>{ui->lineEdit_Row, ui->lineEdit_Column, ui->pushButton_Reset,
                                      ui->pushButton_Modify, ui->pushButton_Save, ui->pushButton_Remove})
        w->setEnabled(true);
}

void CShowAreaMgr::SendClickedItemResInfo(QTableWidgetItem* item)
{
    if (!item)
        return;
    m_curGroupId = item->data(Qt::UserRole).toUuid();
    int rows = 1;
    int cols = 1;
    if (const tagGROUP_RESOURCE* group = findGroupRes(m_curGroupId)) {
        ui->lineEdit_Name->setText(group->name);
        TessafoldManage* lib = TessafoldManage::getInstance();
        for (const GROUP_LEAF& child : group->children) {
            if (const tagWALL_RESOURCE* wall = lib->idGetVideoWallRes(child.id)) {
                rows = qMax(rows, int(wall->geometry.posRow));
                cols = qMax(cols, int(wall->geometry.posCol));
            }
        }
    }
    m_rows = rows;
    m_cols = cols;
    ui->lineEdit_Row->setText(QString::number(rows));
    ui->lineEdit_Column->setText(QString::number(cols));
    emit ui->lineEdit_Row->textEdited(ui->lineEdit_Row->text());
    emit ui->lineEdit_Column->textEdited(ui->lineEdit_Column->text());
    emit notifySendClickedResId(m_curGroupId);
}

void CShowAreaMgr::setResetBTN()
{
    const bool current = ui->tableWidget_SystemSet->currentItem() != nullptr;
    ui->pushButton_Reset->setEnabled(current);
    ui->lineEdit_Row->setEnabled(current);
    ui->lineEdit_Column->setEnabled(current);
}

void CShowAreaMgr::resetGrid()
{
    ui->lineEdit_Row->setText(QString::number(m_rows));
    ui->lineEdit_Column->setText(QString::number(m_cols));
    emit ui->lineEdit_Row->textEdited(ui->lineEdit_Row->text());
    emit ui->lineEdit_Column->textEdited(ui->lineEdit_Column->text());
}

void CShowAreaMgr::SetLineeditState(QString) {}

void CShowAreaMgr::resetGroupFields()
{
    // No group picked: none current either, so that nothing acts on a row
    // that is not highlighted.
    m_follower->setCurrentRow(-1);
    ui->tableWidget_SystemSet->clearSelection();
    ui->pushButton_Modify->setEnabled(false);
    ui->pushButton_Save->setEnabled(false);
    ui->pushButton_Remove->setEnabled(false);
    // setText, not an edit: the editor keeps its grid.
    ui->lineEdit_Column->setText(QStringLiteral("0"));
    ui->lineEdit_Row->setText(QStringLiteral("0"));
    ui->lineEdit_Name->clear();
    ui->pushButton_Reset->setEnabled(false);
    ui->lineEdit_Row->setEnabled(false);
    ui->lineEdit_Column->setEnabled(false);
}

// ------------------------------------------------------------------ the groups

void CShowAreaMgr::openGroupDialog(void (CShowAreaMgr::*accepted)(QString))
{
    m_dlg = new CGeneDlg(QStringLiteral("组属性"), QStringLiteral("名字"));
    connect(m_dlg, &QDialog::finished, this, &CShowAreaMgr::destroyDlg);
    connect(m_dlg, &CGeneDlg::notifyInputMessage, this, accepted);
    m_dlg->show();
}

void CShowAreaMgr::Button_Add()
{
    openGroupDialog(&CShowAreaMgr::createNewGroup);
}

void CShowAreaMgr::Button_Modify()
{
    // A rename empties the editor; asked before the name, so that "取消"
    // costs the operator no typing.
    if (formOnCurrentRow() && settleEdits())
        openGroupDialog(&CShowAreaMgr::modifyGroup);
}

void CShowAreaMgr::destroyDlg()
{
    auto* dlg = qobject_cast<CGeneDlg*>(sender());
    if (!dlg)
        return;
    dlg->deleteLater();
    if (dlg == m_dlg)
        m_dlg = nullptr;
}

void CShowAreaMgr::createNewGroup(QString Name)
{
    auto* group = new GROUP_RESOURCE;
    group->id = QUuid::createUuid();
    group->name = Name;
    group->kind = RES_GROUP;
    group->leafKind = RES_WALL;
    group->childCount = 0;
    if (!TessafoldManage::getInstance()->wallGroupResOpt(*group, ROOT_WALL_GROUP_ID, OPT_ADD)) {
        delete group;
        warn(QStringLiteral("添加失败"));
        return;
    }
    QTableWidget* table = ui->tableWidget_SystemSet;
    const int row = table->rowCount();
    table->insertRow(row);
    table->setItem(row, 0, groupItem(Name, group->id));
    // The library owns it from here and frees it at its next reload.
    if (m_groupList)
        m_groupList->append(group);
    else
        delete group;
    // The highlight stays on the group the editor shows, whose walls its
    // menu still edits; with none shown, no group is picked.
    if (m_follower->rowOf(m_curGroupId) >= 0)
        backToEditedGroup();
    else
        resetGroupFields();
}

void CShowAreaMgr::modifyGroup(QString Name)
{
    tagGROUP_RESOURCE* group = findGroupRes(m_curGroupId);
    if (!group) {
        warn(QStringLiteral("修改失败"));
        return;
    }
    GROUP_RESOURCE renamed = *group;
    renamed.name = Name;
    if (!TessafoldManage::getInstance()->wallGroupResOpt(renamed, ROOT_WALL_GROUP_ID, OPT_MODIFY)) {
        warn(QStringLiteral("修改失败"));
        return;
    }
    group->name = Name;
    const int row = m_follower->rowOf(m_curGroupId);
    if (QTableWidgetItem* item = ui->tableWidget_SystemSet->item(row, 0)) {
        item->setText(Name);
        item->setToolTip(Name);
    }
    resetGroupFields();
    m_curGroupId = QUuid();
    emit notifySendClickedResId(m_curGroupId);
}

void CShowAreaMgr::Button_Remove()
{
    if (!formOnCurrentRow())
        return;
    if (!MessageBoxes::confirm(nullptr, QStringLiteral("删除配置"), QStringLiteral("是否删除选中配置")))
        return;
    tagGROUP_RESOURCE* group = findGroupRes(m_curGroupId);
    if (!group || !TessafoldManage::getInstance()->wallGroupResOpt(*group, ROOT_WALL_GROUP_ID, OPT_DELETE)) {
        warn(QStringLiteral("删除失败"));
        return;
    }
    {
        // The highlight goes with the row, not to the next group.
        const CurrentRowFollower::Quiet quiet(m_follower);
        ui->tableWidget_SystemSet->removeRow(m_follower->rowOf(m_curGroupId));
    }
    emit notifydestroyAllWall();
    m_groupList->removeOne(group);
    delete group;
    ui->lineEdit_Name->clear();
    resetGroupFields();
    m_curGroupId = QUuid();
    emit notifySendClickedResId(m_curGroupId);
}

// -------------------------------------------------------------------- saving

void CShowAreaMgr::Button_Save()
{
    if (formOnCurrentRow())
        saveEdits();
}

bool CShowAreaMgr::settleEdits()
{
    if (!ui->widget_painterview->hasEdits())
        return true;
    const tagGROUP_RESOURCE* group = findGroupRes(m_curGroupId);
    return UnsavedEdits::settle(this, QStringLiteral("显示区域"), group ? group->name : QString(),
                                [this] { return saveEdits(); });
}

bool CShowAreaMgr::saveEdits()
{
    // The edits are those of the group the editor shows: asked about while
    // the highlight already stands on the next group.
    const QUuid groupId = m_curGroupId;
    if (!findGroupRes(groupId)) {
        warn(QStringLiteral("保存配置失败"));
        return false;
    }
    CPainterView* view = ui->widget_painterview;
    // The operator's edits; the untouched walls are appended after them.
    const QList<CPainterView::Operation> edits = view->operations();
    // A copy: the list is the editor's own, and it is rewritten below.
    const QList<CPainterView::Operation> entries = *view->getGroupAllOptWallRes();
    if (entries.isEmpty())
        return true;

    TessafoldManage* lib = TessafoldManage::getInstance();
    QList<bool> accepted;
    for (const CPainterView::Operation& entry : entries) {
        const int code = entry.second;
        accepted.append(false);
        if (code != OPT_DELETE && code != OPT_MODIFY && code != OPT_ADD) {
            accepted.last() = true; // nothing to send: dropped
            continue;
        }
        WALL_RESOURCE wall = entry.first;
        // A move changes the position only: the rest goes as the cache holds
        // it now, which may be newer than the tile (the display wall page
        // applies cells meanwhile).
        if (code == OPT_MODIFY) {
            if (const tagWALL_RESOURCE* cached = lib->idGetVideoWallRes(wall.id)) {
                const quint8 row = wall.geometry.posRow;
                const quint8 col = wall.geometry.posCol;
                wall = *cached;
                wall.geometry.posRow = row;
                wall.geometry.posCol = col;
            }
        }
        if (!lib->wallResOpt(wall, groupId, code)) {
            qCWarning(lcWalls) << "显示墙保存失败" << wall.name << code;
            continue;
        }
        accepted.last() = true;
        // Only what the server took goes into the cache.
        tagGROUP_RESOURCE* group = findGroupRes(groupId);
        if (!group)
            continue;
        if (code == OPT_DELETE) {
            for (int i = 0; i < group->children.size(); ++i) {
                if (group->children.at(i).id == wall.id) {
                    group->children.removeAt(i);
                    break;
                }
            }
        } else if (code == OPT_ADD) {
            const bool listed = std::any_of(group->children.cbegin(), group->children.cend(),
                                            [&wall](const GROUP_LEAF& leaf) { return leaf.id == wall.id; });
            if (!listed)
                group->children.append(GROUP_LEAF{wall.id, 0});
        }
        group->childCount = group->children.size();
    }

    // The server's walls read back. A move or a delete refused because the
    // wall is gone (deleted by another console) could never be taken: it
    // is not kept. Only a whole list says that a wall is gone.
    QList<QUuid> gone;
    if (lib->updateEnumRes(RES_WALL)) {
        for (int i = 0; i < entries.size(); ++i) {
            const CPainterView::Operation& entry = entries.at(i);
            const QUuid& id = entry.first.id;
            if (!accepted.at(i) && (entry.second == OPT_MODIFY || entry.second == OPT_DELETE)
                && !lib->idGetVideoWallRes(id) && !gone.contains(id))
                gone.append(id);
        }
    }

    // What the server refused stays for the next save, unless a later edit
    // of the same wall was taken (a later move, or its delete): sent again,
    // the older one would undo it.
    QList<CPainterView::Operation> kept;
    QStringList failed;
    for (int i = 0; i < entries.size(); ++i) {
        if (accepted.at(i) || gone.contains(entries.at(i).first.id))
            continue;
        const CPainterView::Operation& entry = entries.at(i);
        bool superseded = false;
        for (int j = i + 1; j < entries.size() && !superseded; ++j)
            superseded = accepted.at(j) && entries.at(j).first.id == entry.first.id;
        if (superseded)
            continue;
        kept.append(entry);
        failed.append(QStringLiteral("%1[%2]").arg(operationName(entry.second), entry.first.name));
    }
    view->setOptList(kept);
    // One box for the whole save: the walls found gone, then what is kept.
    QStringList told = dropGoneWalls(gone, edits, true);
    if (!failed.isEmpty())
        told << QStringLiteral("保存配置失败\n未被服务器接受：\n%1\n这些操作已保留，再次“保存配置”时重新发送。")
                    .arg(failed.join(QLatin1Char('\n')));
    if (!told.isEmpty())
        warn(told.join(QLatin1Char('\n')));
    return failed.isEmpty();
}

QStringList CShowAreaMgr::dropGoneWalls(const QList<QUuid>& ids, const QList<CPainterView::Operation>& edits,
                                        bool tellUntouched)
{
    CPainterView* view = ui->widget_painterview;
    tagGROUP_RESOURCE* group = findGroupRes(view->currentGroup());
    QStringList told;
    for (const QUuid& id : ids) {
        QString name;
        for (const WALL_RESOURCE& wall : view->walls())
            if (wall.id == id)
                name = wall.name;
        bool edited = false;
        bool deleted = false;
        for (const CPainterView::Operation& edit : edits) {
            if (edit.first.id != id)
                continue;
            edited = true;
            deleted = deleted || edit.second == OPT_DELETE;
            if (name.isEmpty())
                name = edit.first.name;
        }
        qCWarning(lcWalls) << "显示墙已不在服务器上" << name << id;
        view->dropWall(id);
        if (group) {
            for (int i = group->children.size() - 1; i >= 0; --i)
                if (group->children.at(i).id == id)
                    group->children.removeAt(i);
            group->childCount = group->children.size();
        }
        if (deleted)
            continue;
        if (edited)
            told << QStringLiteral("显示墙[%1]已被删除，未保存的修改已放弃。").arg(name);
        else if (tellUntouched)
            told << QStringLiteral("显示墙[%1]已被删除。").arg(name);
    }
    return told;
}
