#pragma once

#include "clientlib.h"

#include <QList>
#include <QPair>
#include <QStringList>
#include <QUuid>
#include <QVector>
#include <QWidget>

class CGeneDlg;
class CurrentRowFollower;
class CPainterView;
class QTableWidgetItem;

namespace Ui {
class CShowAreaMgr;
}

// The wall-group page: the wall groups with search, add, rename and
// delete; the clicked group's name, grid size and layout editor; and
// "保存配置", which sends the editor's edits to the data server (those it
// refuses stay in the editor for the next save). Group and
// wall changes that the server accepts are copied into the library's
// wall-group cache, so that the other pages see them without a reload.
// Whatever would put the editor's unsaved edits away (another group
// highlighted, "重置", a rename) asks first: save them, drop them, or stay
// with them. The editor and the buttons follow the highlighted group,
// however the highlight moved.
class CShowAreaMgr : public QWidget
{
    Q_OBJECT

public:
    explicit CShowAreaMgr(QWidget* parent = nullptr);
    ~CShowAreaMgr() override;

    // After a login, once the wall groups are cached.
    void initGroupList();
    // Before the page goes (logout, exit): the editor's unsaved edits are
    // asked about. False when the operator stays with them.
    bool confirmLeave() { return settleEdits(); }

    CPainterView* painterView() const;
    // The group-name dialog that is open, or null.
    CGeneDlg* groupDialog() const { return m_dlg; }

Q_SIGNALS:
    void notifyReset();
    void notifySendClickedResId(QUuid Resid);
    void notifydestroyAllWall();

public Q_SLOTS:
    void resetGrid();
    // The refresh the show event queues; public for the tests.
    void executeComplexOpt();

private Q_SLOTS:
    void SetLineeditState(QString text);
    void Button_Add();
    void Button_Remove();
    void Button_Modify();
    void Button_Save();
    void Button_Reset();
    void groupClicked(QTableWidgetItem* item);
    void SendClickedItemResInfo(QTableWidgetItem* item);
    void setResetBTN();
    void systemSetSearch();
    void clickRecoveryProperty();
    void createNewGroup(QString Name);
    void modifyGroup(QString Name);
    void destroyDlg();

protected:
    void showEvent(QShowEvent* event) override;

private:
    void fillGroupTable();
    // Shows the rows whose name holds `text` (all for none); a group picked
    // or shown that goes out of sight has its edits asked about first, and
    // is then put away.
    void filterGroups(const QString& text);
    void clearGroupTable();
    void resetGroupFields();
    ClientLib::tagGROUP_RESOURCE* findGroupRes(const QUuid& id) const;
    void openGroupDialog(void (CShowAreaMgr::*accepted)(QString));
    // Sends the editor's edits under the group it shows, as "保存配置" does;
    // false when any of them is still not saved.
    bool saveEdits();
    // Before the editor's edits would be dropped: true to go on (saved, or
    // the operator drops them), false to stay with them.
    bool settleEdits();
    // Walls the server no longer has (deleted by another console), as its
    // walls were just read: their tiles and edits leave the editor, and they
    // leave the shown group's cached children. `edits` are the operator's
    // edits before that. Returns the lines that tell the operator, one per
    // wall: its edits dropped, or, with `tellUntouched`, that it is gone. A
    // wall deleted here too is gone as wanted: no line.
    QStringList dropGoneWalls(const QList<QUuid>& ids, const QList<QPair<ClientLib::WALL_RESOURCE, int>>& edits,
                              bool tellUntouched);
    // The group the editor shows made current again, its fields back, the
    // editor untouched.
    void backToEditedGroup();
    // Before a button acts: the editor on the highlighted group, and a
    // group shown at all.
    bool formOnCurrentRow();
    static void warn(const QString& text);

    Ui::CShowAreaMgr* ui;
    CGeneDlg* m_dlg = nullptr;
    CurrentRowFollower* m_follower = nullptr;
    int m_rows = 1;
    int m_cols = 1;
    QUuid m_curGroupId;
    // The library's wall-group cache itself: the vector lives as long as
    // the library, its records until the next reload.
    QVector<ClientLib::tagGROUP_RESOURCE*>* m_groupList = nullptr;
};
