// The wall-group page against the simulated data server: the group table,
// a click showing a group's name, size and walls, adding, renaming and
// deleting groups, and "保存配置" with what reaches the wire, what the server
// keeps and how the library's wall-group cache follows it; the question
// before the editor's unsaved edits would be dropped; the editor and the
// buttons on the highlighted group however the highlight moved.

#include "walls/caddshowwalldlg.h"
#include "walls/cpainterview.h"
#include "walls/cshowareamgr.h"
#include "walls/cwallview.h"
#include "widgets/cgenedlg.h"

#include "messageboxrecorder.h"
#include "painterdriver.h"
#include "rowmover.h"
#include "unsavedquestion.h"
#include "typednames.h"
#include "wallgroupsim.h"
#include "widgettest.h"

#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTableWidget>

using namespace ClientLib;
using namespace WallGroupSim;
using PainterDriver::cellMiddle;

// Drives the wall-group page, CShowAreaMgr, against a simulated data server and, after each
// action, compares three things: the requests that reached the wire (m_sim.changes()), what the
// server's store keeps (m_sim.store()), and the library's wall-group and video-wall caches reached
// through lib(). init resets the server to its seeded groups and walls, builds a fresh page, waits
// for the refresh its show queues and then clears the request log, so a test starts from the seed
// with nothing counted. Helpers click rows of the group table, press tiles and pick context-menu
// actions in the painter editor, and fill the group-name and add-wall dialogs, while
// MessageBoxRecorder records the boxes the page shows and answers them with a preset button index.
// Q_DECLARE_METATYPE lets SimFault serve as a data-driven column.
Q_DECLARE_METATYPE(SimFault)

namespace {

// Lists the ids of a cached group's children in cache order, so a test can compare them with
// storedChildIds for the same group. The pointer is used unchecked, so callers pass only groups
// they expect cachedGroup to find.
QList<QUuid> childIds(const tagGROUP_RESOURCE* group)
{
    QList<QUuid> out;
    for (const GROUP_LEAF& leaf : group->children)
        out << leaf.id;
    return out;
}

// The server-side counterpart of childIds: the ids the simulated store files under a group, in the
// store's order, which the tests compare with the cache after a save or a rename.
QList<QUuid> storedChildIds(SimResourceStore* store, const QUuid& group)
{
    QList<QUuid> out;
    for (const SimResourceStore::Child& c : store->children(group))
        out << c.id;
    return out;
}

// The box of a save some of whose edits the server refused.
QString refusalText(const QStringList& failed)
{
    // Builds the exact text of the box that ends a partly refused save: a heading line, a line
    // saying what the server did not accept, one line per refused entry, then the closing note.
    // For {"添加显示墙[新墙]"} the text has four lines, with the entry third.
    return QStringLiteral("保存配置失败\n未被服务器接受：\n") + failed.join(QLatin1Char('\n'))
        + QStringLiteral("\n这些操作已保留，再次“保存配置”时重新发送。");
}

// The question before the edits of 一楼会议区 would be dropped.
const QString kUnsavedFloor = QStringLiteral("显示区域[一楼会议区]的修改尚未保存，是否保存？");

// Button indexes handed to MessageBoxRecorder::answer: 0, 1 and 2 for 是, 否 and 取消 of the
// unsaved-edits question, as the row tags of leavingUnsavedEdits_data pair them, and Closed, -1,
// for a box dismissed without a button.
enum Answer { Yes = 0, No = 1, Cancel = 2, Closed = -1 };

// Looks a group up by id in the library's wall-group cache and returns null when it is absent,
// which the delete tests assert. The pointer belongs to the cache and a refresh can replace its
// entries, so tests look the group up again after an action rather than keeping it.
tagGROUP_RESOURCE* cachedGroup(const QUuid& id)
{
    for (tagGROUP_RESOURCE* g : *lib()->getWallGroupRes())
        if (g->id == id)
            return g;
    return nullptr;
}

} // namespace

// QTest runs the private slots in the order declared here, in three runs: the table and the
// groups, saving, and edits that would be dropped. The private helpers below reach the page's
// widgets by name and drive them with real mouse and key events.
class TestShowAreaMgr : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void cleanupTestCase();

    void startState();
    void clickShowsTheGroup_data();
    void clickShowsTheGroup();
    void search();
    void hiddenGroupIsNotActedOn_data();
    void hiddenGroupIsNotActedOn();
    void resetRestoresTheComputedSize();
    void addGroup_data();
    void addGroup();
    void renameGroup_data();
    void renameGroup();
    void removeGroup_data();
    void removeGroup();
    void groupNames_data();
    void groupNames();
    void wallNames_data();
    void wallNames();
    void tileNamesWhole_data();
    void tileNamesWhole();

    void saveSendsTheEditsUnderTheGroup();
    void refusedEntries_data();
    void refusedEntries();
    void refusedEditsAreSentAgain_data();
    void refusedEditsAreSentAgain();
    void refusedEditOvertakenByALaterOne_data();
    void refusedEditOvertakenByALaterOne();
    void moveOntoATakenCellSendsNothing();
    void addWallOfNoRowsStoresNothing();
    void saveWithoutEdits();
    void editsOfTilesNoLongerShown_data();
    void editsOfTilesNoLongerShown();
    void refreshKeepsTheClickedGroup();
    void pressDraggedToAnotherGroup();
    void buttonsActOnTheHighlightedGroup_data();
    void buttonsActOnTheHighlightedGroup();
    void refillWhileABoxIsOpen();
    void moveKeepsCellsAppliedMeanwhile();

    void leavingUnsavedEdits_data();
    void leavingUnsavedEdits();
    void noQuestionWhenNothingIsDropped_data();
    void noQuestionWhenNothingIsDropped();
    void refusedSaveStaysWithTheEdits();
    void addingAGroupKeepsTheEdits();
    void groupGoneWhileEdited();
    void wallDeletedElsewhere_data();
    void wallDeletedElsewhere();
    void questionWhileTheTableIsRefilled();
    void hurriedOperator();
    void hurriedMovesOfTheHighlight();
    void nothingIsToldWhileTheButtonIsDown();
    void aRefreshTakesTheMoveNotToldYet();
    void menuOnAnEmptyCellLeavesTheSelectedWall();
    void searchHoldsAfterARefresh_data();
    void searchHoldsAfterARefresh();

private:
    // Fetches a page widget of type T by its name through field; table and button go through it,
    // so the strings passed to them must match the page's widget names.
    template <typename T>
    T* w(const char* name) const
    {
        return field<T>(m_page, name);
    }
    // The group list: the item in column 0 shows a group's name and carries its id under
    // Qt::UserRole, which is how the tests map a row back to a group.
    QTableWidget* table() const { return w<QTableWidget>("tableWidget_SystemSet"); }
    CPainterView* view() const { return m_page->painterView(); }
    QPushButton* button(const char* name) const { return w<QPushButton>(name); }
    // Clicks through QTest, so a disabled button receives nothing: Qt drops mouse events for
    // disabled widgets, which hiddenGroupIsNotActedOn relies on to show that a greyed-out button
    // has no effect.
    void click(const char* name) { QTest::mouseClick(button(name), Qt::LeftButton); }
    bool clickGroup(const QString& name);
    QStringList shownGroups() const;
    // Types a name into the group-name dialog the page opened and confirms.
    void answerGroupDialog(const QString& name);
    // The editor's tile for a wall id, or null when no tile shows it, which wallDeletedElsewhere
    // waits for after a wall is dropped.
    CWallView* tile(const QUuid& id) const { return PainterDriver::tile(view(), id); }
    // Selects a wall as an operator does, with a left press at its tile's centre; the tile must
    // exist, as tile(id) is used unchecked. A failed QVERIFY here returns only from this helper:
    // the calling test goes on, already marked failed.
    void select(const QUuid& id)
    {
        PainterDriver::press(view(), Qt::LeftButton, tile(id)->geometry().center());
        QVERIFY(tile(id)->isSelected());
    }
    // Picks an action from the editor's context menu at a cell. Cells here count from 0 while wall
    // geometry counts from 1: 值班坐席, stored at row 1, column 3, is reached as menu(0, 2, ...).
    bool menu(int row, int col, const QString& action)
    {
        return PainterDriver::menuAction(view(), cellMiddle(view(), row, col), action);
    }
    // Adds a wall of that name in an empty cell through the dialog.
    void addWall(int row, int col, const QString& name);
    // On 一楼会议区: 会议室拼接屏 down, 值班坐席 deleted, a wall "新墙" added at (1, 2).
    void editFloorGroup();
    QUuid addedWallId() const;
    // The walls of the group shown and their cells (row, column), by name.
    QMap<QString, QPair<int, int>> shownWalls() const;
    // What editFloorGroup did, as the server stores it.
    void checkFloorEditsStored();
    // The server as seeded: nothing of editFloorGroup reached it.
    void checkFloorUntouched();
    // The page back on 一楼会议区 with editFloorGroup's edits, as left.
    void checkStayedWithFloorEdits();

    // The simulated server, started once for the whole run in initTestCase and reset to its seed
    // in init before each test.
    Server m_sim;
    // The page under test, built in init and deleted in cleanup, so no table, editor or edit state
    // carries from one test to the next.
    CShowAreaMgr* m_page = nullptr;
    // Records the boxes the page shows and answers them with the preset index; made in init before
    // the page and deleted after it in cleanup.
    MessageBoxRecorder* m_boxes = nullptr;
};

// A failed start ends the run here, since QTest runs no test function when initTestCase fails.
void TestShowAreaMgr::initTestCase()
{
    QString error;
    QVERIFY2(m_sim.start(&error), qPrintable(error));
}

// Resets the store to its seed, then builds a fresh page at 1400 by 800, calls initGroupList on it
// and only then shows it.
void TestShowAreaMgr::init()
{
    QString error;
    QVERIFY2(m_sim.reset(&error), qPrintable(error));
    m_boxes = new MessageBoxRecorder;
    m_page = new CShowAreaMgr;
    m_page->resize(1400, 800);
    m_page->initGroupList();
    m_page->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_page));
    // The refresh the show queued, before the test begins.
    QTRY_COMPARE(m_sim.requestCount(SimDataServer::GetRes), m_sim.walkRequests());
    // Clearing after the wait leaves the request log empty at the start of each test, so
    // m_sim.changes() and requestCount count only what the test itself caused; checks such as one
    // EnumRes after one save depend on it.
    m_sim.server()->clearRequests();
}

// Deletes the page before the recorder that answered its boxes; QTest runs cleanup after a failed
// test too, so the next test still gets a new pair from init.
void TestShowAreaMgr::cleanup()
{
    delete m_page;
    m_page = nullptr;
    delete m_boxes;
    m_boxes = nullptr;
}

void TestShowAreaMgr::cleanupTestCase()
{
    m_sim.stop();
}

// Clicks the first row whose name matches and reports whether that row became current.
bool TestShowAreaMgr::clickGroup(const QString& name)
{
    for (int row = 0; row < table()->rowCount(); ++row) {
        QTableWidgetItem* item = table()->item(row, 0);
        if (item && item->text() == name) {
            QTest::mouseClick(table()->viewport(), Qt::LeftButton, Qt::NoModifier,
                              table()->visualItemRect(item).center());
            // False here means the page kept another row current, as it does when the
            // unsaved-edits question is cancelled; tests that expect the highlight to stay call
            // clickGroup without QVERIFY and check the page afterwards.
            return table()->currentItem() == item;
        }
    }
    return false;
}

// The names of the rows that are not hidden, in row order, which is how the tests see what a
// search leaves listed.
QStringList TestShowAreaMgr::shownGroups() const
{
    QStringList out;
    for (int row = 0; row < table()->rowCount(); ++row)
        if (!table()->isRowHidden(row))
            out << table()->item(row, 0)->text();
    return out;
}

// Add and rename both open this dialog, titled 组属性 with the label 名字 and an empty field, so a
// rename does not offer the old name.
void TestShowAreaMgr::answerGroupDialog(const QString& name)
{
    CGeneDlg* dialog = m_page->groupDialog();
    QVERIFY(dialog);
    QVERIFY(dialog->isVisible());
    QCOMPARE(dialog->windowTitle(), QStringLiteral("组属性"));
    QCOMPARE(dialog->findChild<QLabel*>(QStringLiteral("label"))->text(), QStringLiteral("名字"));
    auto* line = dialog->findChild<QLineEdit*>(QStringLiteral("lineEdit"));
    QCOMPARE(line->text(), QString());
    line->setText(name);
    // The page drops its pointer to the dialog as soon as OK is clicked, while the object itself
    // is destroyed only once the event loop runs; the QPointer lets QTRY_VERIFY wait for that.
    QPointer<CGeneDlg> held = dialog;
    QTest::mouseClick(dialog->findChild<QPushButton*>(QStringLiteral("pushButton_OK")), Qt::LeftButton);
    QVERIFY(!m_page->groupDialog());
    QTRY_VERIFY(!held);
}

// Adds a wall through the editor's menu at an empty 0-based cell, filling only the name and
// leaving the dialog's other fields as it fills them; whether the wall was taken is for the caller
// to check.
void TestShowAreaMgr::addWall(int row, int col, const QString& name)
{
    QVERIFY(menu(row, col, QStringLiteral("添加显示墙")));
    QWidget* dialog = view()->addDialog();
    QVERIFY(dialog);
    dialog->findChild<QLineEdit*>(QStringLiteral("lineEdit_Name"))->setText(name);
    QTest::mouseClick(dialog->findChild<QPushButton*>(QStringLiteral("BTN_Ok")), Qt::LeftButton);
}

// Makes three edits in the order saveSendsTheEditsUnderTheGroup expects on the wire: 会议室拼接屏 at
// cell (0, 0), stored row 1, goes down to row 2; 值班坐席 at cell (0, 2) is deleted; 新墙 goes into the
// empty cell (0, 1), stored as row 1, column 2.
void TestShowAreaMgr::editFloorGroup()
{
    QVERIFY(clickGroup(QStringLiteral("一楼会议区")));
    select(kMeetingWall);
    QVERIFY(menu(0, 0, QStringLiteral("向下移动")));
    select(kSeat);
    QVERIFY(menu(0, 2, QStringLiteral("删除显示墙")));
    addWall(0, 1, QStringLiteral("新墙"));
}

// The id the editor gave 新墙, found by name among its walls, or a null QUuid when there is none;
// tests check it is not null before relying on it.
QUuid TestShowAreaMgr::addedWallId() const
{
    for (const WALL_RESOURCE& wall : view()->walls())
        if (wall.name == QStringLiteral("新墙"))
            return wall.id;
    return QUuid();
}

// Maps a wall's name to its 1-based row and column as the editor holds them; keyed by name, so two
// walls of one name would leave one entry, and the seeded names differ.
QMap<QString, QPair<int, int>> TestShowAreaMgr::shownWalls() const
{
    QMap<QString, QPair<int, int>> out;
    for (const WALL_RESOURCE& wall : view()->walls())
        out.insert(wall.name, qMakePair(int(wall.geometry.posRow), int(wall.geometry.posCol)));
    return out;
}

// The store after editFloorGroup's edits were saved: 会议室拼接屏 at row 2, 值班坐席 gone, and three
// children with 新墙 last at row 1, column 2, which expects the server to file an added wall after
// the existing ones.
void TestShowAreaMgr::checkFloorEditsStored()
{
    SimResourceStore::StoredWall stored;
    QVERIFY(m_sim.store()->wall(kMeetingWall, &stored));
    QCOMPARE(int(stored.geometry.posRow), 2);
    QVERIFY(!m_sim.store()->wall(kSeat, &stored));
    const QList<SimResourceStore::Child> children = m_sim.store()->children(kFloorGroup);
    QCOMPARE(children.size(), 3);
    QVERIFY(m_sim.store()->wall(children.last().id, &stored));
    QCOMPARE(stored.name, QStringLiteral("新墙"));
    QCOMPARE(int(stored.geometry.posRow), 1);
    QCOMPARE(int(stored.geometry.posCol), 2);
}

// The seed as it was: the three children in seed order, 会议室拼接屏 still at row 1, and four walls in
// the whole store, so no add, delete or move of editFloorGroup got through.
void TestShowAreaMgr::checkFloorUntouched()
{
    QCOMPARE(storedChildIds(m_sim.store(), kFloorGroup), (QList<QUuid>{kMeetingWall, kSeat, kColumnWall}));
    SimResourceStore::StoredWall stored;
    QVERIFY(m_sim.store()->wall(kMeetingWall, &stored));
    QCOMPARE(int(stored.geometry.posRow), 1);
    QCOMPARE(m_sim.store()->count(SimResourceStore::Wall), 4);
}

// The page still on 一楼会议区 as editFloorGroup left it: its row current and the only one selected,
// the fields at 2 by 3, the four buttons enabled, and the editor holding the edited layout with
// 值班坐席 gone and hasEdits set.
void TestShowAreaMgr::checkStayedWithFloorEdits()
{
    QVERIFY(table()->currentItem());
    QCOMPARE(table()->currentItem()->data(Qt::UserRole).toUuid(), kFloorGroup);
    QCOMPARE(table()->selectedItems(), QList<QTableWidgetItem*>{table()->currentItem()});
    QCOMPARE(w<QLineEdit>("lineEdit_Name")->text(), QStringLiteral("一楼会议区"));
    QCOMPARE(w<QLineEdit>("lineEdit_Row")->text(), QStringLiteral("2"));
    QCOMPARE(w<QLineEdit>("lineEdit_Column")->text(), QStringLiteral("3"));
    for (const char* name : {"pushButton_Reset", "pushButton_Modify", "pushButton_Save", "pushButton_Remove"})
        QVERIFY(button(name)->isEnabled());
    QCOMPARE(view()->currentGroup(), kFloorGroup);
    // Still two rows although 会议室拼接屏 moved down to row 2: the move stays inside the grid the group
    // had.
    QCOMPARE(view()->rowCount(), 2);
    const QMap<QString, QPair<int, int>> shown{{QStringLiteral("会议室拼接屏"), {2, 1}},
                                               {QStringLiteral("接待区拼接屏"), {2, 2}},
                                               {QStringLiteral("新墙"), {1, 2}}};
    QCOMPARE(shownWalls(), shown);
    QVERIFY(view()->hasEdits());
}


// ------------------------------------------------------------------ the table

void TestShowAreaMgr::startState()
{
    // The root is not listed.
    QCOMPARE(lib()->getWallGroupRes()->last()->id, ROOT_WALL_GROUP_ID);
    QCOMPARE(table()->rowCount(), 2);
    QCOMPARE(shownGroups(), (QStringList{"一楼会议区", "指挥中心"}));
    const QTableWidgetItem* first = table()->item(0, 0);
    QCOMPARE(first->data(Qt::UserRole).toUuid(), kFloorGroup);
    QCOMPARE(first->toolTip(), first->text());
    QCOMPARE(first->textAlignment(), int(Qt::AlignCenter));
    QCOMPARE(table()->horizontalHeaderItem(0)->text(), QStringLiteral("名   字"));
    QCOMPARE(table()->horizontalHeader()->sectionResizeMode(0), QHeaderView::Stretch);
    QVERIFY(!table()->currentItem());

    QCOMPARE(w<QLineEdit>("lineEdit_Row")->text(), QStringLiteral("0"));
    QCOMPARE(w<QLineEdit>("lineEdit_Column")->text(), QStringLiteral("0"));
    for (const char* name : {"lineEdit_Row", "lineEdit_Column", "lineEdit_Name"})
        QVERIFY(!w<QLineEdit>(name)->isEnabled());
    for (const char* name : {"pushButton_Reset", "pushButton_Modify", "pushButton_Save", "pushButton_Remove"})
        QVERIFY(!button(name)->isEnabled());
    // With no row current only 添加 works: a new group is filed under the root, as addGroup's
    // request shows, so it needs no group picked.
    QVERIFY(button("pushButton_Add")->isEnabled());
    // The editor: its first grid, no group, no tiles.
    QCOMPARE(view()->rowCount(), 5);
    QVERIFY(view()->currentGroup().isNull());
    QVERIFY(view()->walls().isEmpty());
}

void TestShowAreaMgr::clickShowsTheGroup_data()
{
    QTest::addColumn<QString>("group");
    QTest::addColumn<bool>("uncached"); // the group's walls taken out of the video-wall cache first
    QTest::addColumn<int>("rows");
    QTest::addColumn<int>("cols");
    QTest::addColumn<QStringList>("tiles");

    QTest::newRow("一楼会议区") << "一楼会议区" << false << 2 << 3
                               << QStringList{"会议室拼接屏", "值班坐席", "接待区拼接屏"};
    QTest::newRow("指挥中心") << "指挥中心" << false << 1 << 1 << QStringList{"指挥中心大屏"};
    // With the floor group's walls taken out of the video-wall cache the group shows a 1 by 1 grid
    // and no tile, so its size comes from the cached walls: seeded at (1, 1), (1, 3) and (2, 2),
    // they give the first row's 2 by 3.
    QTest::newRow("no wall cached") << "一楼会议区" << true << 1 << 1 << QStringList{};
}

void TestShowAreaMgr::clickShowsTheGroup()
{
    QFETCH(QString, group);
    QFETCH(bool, uncached);
    QFETCH(int, rows);
    QFETCH(int, cols);
    QFETCH(QStringList, tiles);
    // Walks the cache backwards, so a removal does not shift the indexes still to visit, and
    // deletes each entry it takes out; only 指挥中心大屏 stays cached.
    if (uncached) {
        QVector<tagWALL_RESOURCE*>* walls = lib()->getVideoWallRes();
        for (int i = walls->size() - 1; i >= 0; --i) {
            if (walls->at(i)->id != kCommandWall) {
                delete walls->at(i);
                walls->remove(i);
            }
        }
    }
    QVERIFY(clickGroup(group));
    QCOMPARE(w<QLineEdit>("lineEdit_Name")->text(), group);
    QCOMPARE(w<QLineEdit>("lineEdit_Row")->text(), QString::number(rows));
    QCOMPARE(w<QLineEdit>("lineEdit_Column")->text(), QString::number(cols));
    QCOMPARE(view()->rowCount(), rows);
    QCOMPARE(view()->columnCount(), cols);
    // The editor shows the group whose id the current row carries, which ties the highlight to
    // what the editor edits.
    QCOMPARE(view()->currentGroup(), table()->currentItem()->data(Qt::UserRole).toUuid());
    QStringList names;
    // walls() is keyed by tile pointer, so its order says nothing; both name lists are sorted
    // before the compare.
    for (const CWallView* t : view()->walls().keys())
        names << t->name();
    names.sort();
    tiles.sort();
    QCOMPARE(names, tiles);
    for (const char* name : {"lineEdit_Row", "lineEdit_Column"})
        QVERIFY(w<QLineEdit>(name)->isEnabled());
    for (const char* name : {"pushButton_Reset", "pushButton_Modify", "pushButton_Save", "pushButton_Remove"})
        QVERIFY(button(name)->isEnabled());
    // A click alone sends no change to the server.
    QVERIFY(m_sim.changes().isEmpty());
}

// Filters the table by part of a name: 一楼 leaves one group, 二楼 none and an empty search both,
// while pushButton_Reset_1 clears the field and lists both groups again.
void TestShowAreaMgr::search()
{
    QLineEdit* text = w<QLineEdit>("lineEdit_Systemset");
    text->setText(QStringLiteral("一楼"));
    click("pushButton_Search");
    QCOMPARE(shownGroups(), QStringList{"一楼会议区"});
    text->setText(QStringLiteral("二楼"));
    click("pushButton_Search");
    QCOMPARE(shownGroups(), QStringList{});
    text->clear();
    click("pushButton_Search");
    QCOMPARE(shownGroups().size(), 2);
    text->setText(QStringLiteral("中心"));
    click("pushButton_Search");
    QCOMPARE(shownGroups(), QStringList{"指挥中心"});
    click("pushButton_Reset_1");
    QCOMPARE(text->text(), QString());
    QCOMPARE(shownGroups().size(), 2);
}

void TestShowAreaMgr::hiddenGroupIsNotActedOn_data()
{
    QTest::addColumn<QByteArray>("button");
    QTest::addColumn<bool>("cleared"); // the search reset before the button
    for (bool cleared : {false, true}) {
        const char* when = cleared ? ", search reset" : "";
        QTest::addRow("修改%s", when) << QByteArray("pushButton_Modify") << cleared;
        QTest::addRow("保存配置%s", when) << QByteArray("pushButton_Save") << cleared;
        QTest::addRow("删除%s", when) << QByteArray("pushButton_Remove") << cleared;
    }
}

// 一楼会议区 clicked, then a search that hides it: the page is as with no
// group clicked, and no button reaches the group.
void TestShowAreaMgr::hiddenGroupIsNotActedOn()
{
    // Hiding the clicked row leaves no current row and empties the fields and the editor;
    // resetting the search lists the row again without making it current, so the four buttons stay
    // disabled in both cases.
    QFETCH(QByteArray, button);
    QFETCH(bool, cleared);
    const QStringList groups = m_sim.store()->names(SimResourceStore::Group);
    QVERIFY(clickGroup(QStringLiteral("一楼会议区")));
    QCOMPARE(view()->walls().size(), 3);
    w<QLineEdit>("lineEdit_Systemset")->setText(QStringLiteral("中心"));
    click("pushButton_Search");
    QCOMPARE(shownGroups(), QStringList{"指挥中心"});
    if (cleared) {
        click("pushButton_Reset_1");
        QCOMPARE(shownGroups().size(), 2);
    }
    QVERIFY(!table()->currentItem());
    QVERIFY(table()->selectedItems().isEmpty());
    QCOMPARE(w<QLineEdit>("lineEdit_Name")->text(), QString());
    QCOMPARE(w<QLineEdit>("lineEdit_Row")->text(), QStringLiteral("0"));
    for (const char* name : {"lineEdit_Row", "lineEdit_Column"})
        QVERIFY(!w<QLineEdit>(name)->isEnabled());
    for (const char* name : {"pushButton_Reset", "pushButton_Modify", "pushButton_Save", "pushButton_Remove"})
        QVERIFY(!this->button(name)->isEnabled());
    QVERIFY(view()->currentGroup().isNull());
    QVERIFY(view()->walls().isEmpty());

    // 是 is preset so that a question, had the button reached the group, would be answered yes and
    // the action sent; the empty box list and request log after the click show nothing got that
    // far.
    m_boxes->answer(Yes);
    click(button.constData());
    // No group-name dialog opened either, so 修改 did not start a rename.
    QVERIFY(!m_page->groupDialog());
    QVERIFY(m_boxes->boxes.isEmpty());
    QVERIFY(m_sim.changes().isEmpty());
    // The store's group names match those read before the click, so no add, rename or delete
    // reached the server.
    QCOMPARE(m_sim.store()->names(SimResourceStore::Group), groups);
    checkFloorUntouched();

    // Another group clicked: that one is shown, and acted on.
    QVERIFY(clickGroup(QStringLiteral("指挥中心")));
    QCOMPARE(view()->currentGroup(), kCommandGroup);
    // A visible row clicked makes the same button usable again, so the disabled state came from
    // the hidden row and not from the button.
    QVERIFY(this->button(button.constData())->isEnabled());
}

void TestShowAreaMgr::resetRestoresTheComputedSize()
{
    // Editing the size fields resizes the editor as typed: an emptied row field gives 0 rows,
    // typing 5 gives 5.
    QVERIFY(clickGroup(QStringLiteral("一楼会议区")));
    QLineEdit* rows = w<QLineEdit>("lineEdit_Row");
    rows->selectAll();
    QTest::keyClick(rows, Qt::Key_Backspace);
    QCOMPARE(view()->rowCount(), 0);
    QTest::keyClicks(rows, QStringLiteral("5"));
    QCOMPARE(view()->rowCount(), 5);
    QTest::keyClicks(w<QLineEdit>("lineEdit_Column"), QStringLiteral("9"));
    QCOMPARE(view()->columnCount(), 3); // "39" is refused, "3" stays
    QCOMPARE(w<QLineEdit>("lineEdit_Column")->text(), QStringLiteral("3"));
    // Selected so the reset below can be seen to clear the selection.
    select(kColumnWall);

    // pushButton_Reset recomputes the size from the walls, back to 2 by 3, keeps the three tiles
    // and drops the selection.
    click("pushButton_Reset");
    QCOMPARE(rows->text(), QStringLiteral("2"));
    QCOMPARE(view()->rowCount(), 2);
    QCOMPARE(view()->columnCount(), 3);
    QCOMPARE(view()->walls().size(), 3);
    QVERIFY(!tile(kColumnWall)->isSelected());
}

// ----------------------------------------------------------------- the groups

void TestShowAreaMgr::addGroup_data()
{
    QTest::addColumn<bool>("refused");
    QTest::newRow("accepted") << false;
    QTest::newRow("refused") << true;
}

// One OPT_ADD of kind RES_GROUP goes under the root with the typed name. A refused add shows one
// parentless 提示 box, 添加失败, and changes neither table nor cache; an accepted one appends a row and
// a childless cache entry under the id the page sent.
void TestShowAreaMgr::addGroup()
{
    QFETCH(bool, refused);
    QVERIFY(clickGroup(QStringLiteral("一楼会议区")));
    // Scripts the simulated server to answer the add as failed.
    if (refused)
        m_sim.server()->script(SimFault::failWith(SimDataServer::OptAdd, 1, false));
    // The cache's size before the add, so a refused one can be shown to leave no entry behind.
    const int cached = lib()->getWallGroupRes()->size();
    click("pushButton_Add");
    answerGroupDialog(QStringLiteral("三楼展厅"));

    const QList<WallRequest> sent = m_sim.changes();
    QCOMPARE(sent.size(), 1);
    QCOMPARE(sent.first().op, quint32(OPT_ADD));
    QCOMPARE(sent.first().kind, quint32(RES_GROUP));
    QCOMPARE(sent.first().arg, ROOT_WALL_GROUP_ID);
    QCOMPARE(sent.first().name, QStringLiteral("三楼展厅"));
    if (refused) {
        QCOMPARE(m_boxes->boxes.size(), 1);
        QCOMPARE(m_boxes->boxes.first().title, QStringLiteral("提示"));
        QCOMPARE(m_boxes->boxes.first().text, QStringLiteral("添加失败"));
        QCOMPARE(MessageBoxRecorder::buttonTexts(m_boxes->boxes.first()), QStringList{"确定"});
        QVERIFY(!m_boxes->boxes.first().parent);
        QCOMPARE(table()->rowCount(), 2);
        QCOMPARE(lib()->getWallGroupRes()->size(), cached);
        return;
    }
    QVERIFY(m_boxes->boxes.isEmpty());
    QCOMPARE(table()->rowCount(), 3);
    QCOMPARE(table()->item(2, 0)->text(), QStringLiteral("三楼展厅"));
    // The new row's id is the wallId of the add request, so the page picks the new group's id
    // itself and sends it.
    QCOMPARE(table()->item(2, 0)->data(Qt::UserRole).toUuid(), sent.first().wallId);
    QVERIFY(m_sim.store()->names(SimResourceStore::Group).contains(QStringLiteral("三楼展厅")));
    const tagGROUP_RESOURCE* added = lib()->getWallGroupRes()->last();
    QCOMPARE(added->id, sent.first().wallId);
    QCOMPARE(added->leafKind, int(RES_WALL));
    QCOMPARE(added->childCount, 0);
    // The editor keeps the group shown before, and the highlight and the
    // fields stay on it: what is highlighted is what the editor edits.
    QCOMPARE(table()->selectedItems(), QList<QTableWidgetItem*>{table()->item(0, 0)});
    QCOMPARE(table()->currentRow(), 0);
    // Save stays enabled on 一楼会议区, whose editor the add left untouched.
    QVERIFY(button("pushButton_Save")->isEnabled());
    QVERIFY(w<QLineEdit>("lineEdit_Row")->isEnabled());
    QCOMPARE(w<QLineEdit>("lineEdit_Row")->text(), QStringLiteral("2"));
    QCOMPARE(w<QLineEdit>("lineEdit_Name")->text(), QStringLiteral("一楼会议区"));
    QCOMPARE(view()->currentGroup(), kFloorGroup);
    QCOMPARE(view()->walls().size(), 3);
    QCOMPARE(view()->rowCount(), 2);

    // With no group shown, none is picked.
    click("pushButton_Remove");
    QVERIFY(view()->currentGroup().isNull());
    click("pushButton_Add");
    answerGroupDialog(QStringLiteral("四楼"));
    QVERIFY(!table()->currentItem());
    QVERIFY(table()->selectedItems().isEmpty());
    QVERIFY(!button("pushButton_Save")->isEnabled());
    QCOMPARE(w<QLineEdit>("lineEdit_Name")->text(), QString());
}

void TestShowAreaMgr::renameGroup_data()
{
    QTest::addColumn<bool>("refused");
    QTest::newRow("accepted") << false;
    QTest::newRow("refused") << true;
}

// One OPT_MODIFY of kind RES_GROUP under the root goes for kFloorGroup, with the typed name.
void TestShowAreaMgr::renameGroup()
{
    QFETCH(bool, refused);
    QVERIFY(clickGroup(QStringLiteral("一楼会议区")));
    if (refused)
        m_sim.server()->script(SimFault::failWith(SimDataServer::OptModify, 1, false));
    click("pushButton_Modify");
    answerGroupDialog(QStringLiteral("一楼大会议区"));

    const QList<WallRequest> sent = m_sim.changes();
    QCOMPARE(sent.size(), 1);
    QCOMPARE(sent.first().op, quint32(OPT_MODIFY));
    QCOMPARE(sent.first().kind, quint32(RES_GROUP));
    QCOMPARE(sent.first().arg, ROOT_WALL_GROUP_ID);
    QCOMPARE(sent.first().wallId, kFloorGroup);
    // Refused, the page shows 修改失败 and keeps the old name in table and cache, and the editor its
    // three tiles.
    if (refused) {
        QCOMPARE(m_boxes->boxes.size(), 1);
        QCOMPARE(m_boxes->boxes.first().text, QStringLiteral("修改失败"));
        QCOMPARE(table()->item(0, 0)->text(), QStringLiteral("一楼会议区"));
        QCOMPARE(cachedGroup(kFloorGroup)->name, QStringLiteral("一楼会议区"));
        QCOMPARE(view()->walls().size(), 3);
        return;
    }
    QVERIFY(m_boxes->boxes.isEmpty());
    // Sent with its walls, which the server keeps.
    QCOMPARE(storedChildIds(m_sim.store(), kFloorGroup), (QList<QUuid>{kMeetingWall, kSeat, kColumnWall}));
    QVERIFY(m_sim.store()->names(SimResourceStore::Group).contains(QStringLiteral("一楼大会议区")));
    QCOMPARE(table()->item(0, 0)->text(), QStringLiteral("一楼大会议区"));
    QCOMPARE(cachedGroup(kFloorGroup)->name, QStringLiteral("一楼大会议区"));
    // After an accepted rename the page clears the highlight, the name field and the editor and
    // disables Save, so the group has to be clicked again to be edited.
    QVERIFY(table()->selectedItems().isEmpty());
    QCOMPARE(w<QLineEdit>("lineEdit_Name")->text(), QString());
    QVERIFY(view()->currentGroup().isNull());
    QVERIFY(view()->walls().isEmpty());
    QVERIFY(!button("pushButton_Save")->isEnabled());
}

void TestShowAreaMgr::groupNames_data()
{
    QTest::addColumn<bool>("rename");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("stored"); // empty: refused as no input
    // Runs each case TypedNames gives for one name, once as an add and once as a rename; a case
    // whose stored name is empty is one the dialog must refuse.
    for (const bool rename : {false, true})
        for (const TypedNames::Case& c : TypedNames::all(rename ? QStringLiteral("一楼大会议区") : QStringLiteral("三楼展厅")))
            QTest::addRow("%s, %s", rename ? "rename" : "add", c.tag) << rename << c.typed << c.stored;
}

// A group's name reaches the server, the table and the cache without the
// blanks around it; blanks alone are refused and nothing is sent.
void TestShowAreaMgr::groupNames()
{
    QFETCH(bool, rename);
    QFETCH(QString, typed);
    QFETCH(QString, stored);
    QVERIFY(clickGroup(QStringLiteral("一楼会议区")));
    const QStringList before = shownGroups();
    click(rename ? "pushButton_Modify" : "pushButton_Add");
    CGeneDlg* dialog = m_page->groupDialog();
    QVERIFY(dialog);
    dialog->findChild<QLineEdit*>(QStringLiteral("lineEdit"))->setText(typed);
    QTest::mouseClick(dialog->findChild<QPushButton*>(QStringLiteral("pushButton_OK")), Qt::LeftButton);

    // Input refused as blank keeps the same dialog open behind a 警告 box and sends nothing.
    if (stored.isEmpty()) {
        QCOMPARE(m_boxes->boxes.size(), 1);
        const MessageBoxes::Box& box = m_boxes->boxes.first();
        QCOMPARE(box.title, QStringLiteral("警告"));
        QCOMPARE(box.text, QStringLiteral("输入不能为空"));
        QCOMPARE(MessageBoxRecorder::buttonTexts(box), QStringList{"确定"});
        QCOMPARE(m_page->groupDialog(), dialog);
        QVERIFY(dialog->isVisible());
        QVERIFY(m_sim.changes().isEmpty());
        QCOMPARE(shownGroups(), before);
        // Closed, so that it blocks no later test's keys.
        QPointer<CGeneDlg> held = dialog;
        dialog->reject();
        QTRY_VERIFY(!held);
        return;
    }
    QVERIFY(m_boxes->boxes.isEmpty());
    QVERIFY(!m_page->groupDialog());
    const QList<WallRequest> sent = m_sim.changes();
    QCOMPARE(sent.size(), 1);
    QCOMPARE(sent.first().op, quint32(rename ? OPT_MODIFY : OPT_ADD));
    QCOMPARE(sent.first().name, stored);
    QVERIFY(m_sim.store()->names(SimResourceStore::Group).contains(stored));
    // A rename keeps the group's id; an add uses the id the page sent with its request.
    const QUuid id = rename ? kFloorGroup : sent.first().wallId;
    QCOMPARE(cachedGroup(id)->name, stored);
    const QStringList shown = shownGroups();
    // On failure QVERIFY2 prints the names shown, so a name kept with its blanks can be told apart
    // from one not shown at all.
    QVERIFY2(shown.contains(stored), qPrintable(shown.join(QLatin1Char(','))));
    // A rename keeps the row count; an add grows it by one.
    QCOMPARE(shown.size(), before.size() + (rename ? 0 : 1));
}

void TestShowAreaMgr::wallNames_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("stored"); // empty: refused as no name
    // The cases TypedNames gives for 测试墙; an empty stored name marks one the add-wall dialog must
    // refuse.
    for (const TypedNames::Case& c : TypedNames::all(QStringLiteral("测试墙")))
        QTest::addRow("%s", c.tag) << c.typed << c.stored;
}

// A wall added in the editor is stored by "保存配置" without the blanks
// around its name; blanks alone are refused where the name is typed.
void TestShowAreaMgr::wallNames()
{
    QFETCH(QString, typed);
    QFETCH(QString, stored);
    QVERIFY(clickGroup(QStringLiteral("一楼会议区")));
    // The wall goes into 0-based cell (0, 1), so the editor holds it at row 1, column 2.
    QVERIFY(menu(0, 1, QStringLiteral("添加显示墙")));
    QWidget* dialog = view()->addDialog();
    QVERIFY(dialog);
    dialog->findChild<QLineEdit*>(QStringLiteral("lineEdit_Name"))->setText(typed);
    QTest::mouseClick(dialog->findChild<QPushButton*>(QStringLiteral("BTN_Ok")), Qt::LeftButton);

    // A refused name leaves the dialog open behind a 警告 box; cancelled, it leaves three tiles and
    // the store's four walls.
    if (stored.isEmpty()) {
        QCOMPARE(m_boxes->boxes.size(), 1);
        QCOMPARE(m_boxes->boxes.first().title, QStringLiteral("警告"));
        QCOMPARE(m_boxes->boxes.first().text, QStringLiteral("名称不能为空！"));
        QCOMPARE(MessageBoxRecorder::buttonTexts(m_boxes->boxes.first()), QStringList{"确定"});
        QVERIFY(dialog->isVisible());
        QTest::mouseClick(dialog->findChild<QPushButton*>(QStringLiteral("BTN_Cancel")), Qt::LeftButton);
        QCOMPARE(view()->walls().size(), 3);
        QCOMPARE(m_sim.store()->count(SimResourceStore::Wall), 4);
        return;
    }
    QVERIFY(m_boxes->boxes.isEmpty());
    QVERIFY(!dialog->isVisible());
    QCOMPARE(shownWalls().value(stored), qMakePair(1, 2));
    click("pushButton_Save");
    QVERIFY(m_boxes->boxes.isEmpty());
    QStringList added;
    for (const WallRequest& r : m_sim.changes())
        if (r.op == OPT_ADD)
            added << r.name;
    // The save sends exactly one OPT_ADD, carrying the name without its blanks, and the store
    // grows from four walls to five.
    QCOMPARE(added, QStringList{stored});
    QVERIFY(m_sim.store()->names(SimResourceStore::Wall).contains(stored));
    QCOMPARE(m_sim.store()->count(SimResourceStore::Wall), 5);
}

void TestShowAreaMgr::tileNamesWhole_data()
{
    QTest::addColumn<QSize>("size");
    // The page in the main window maximised on each screen.
    QTest::newRow("1366 x 768") << QSize(1238, 628);
    QTest::newRow("1920 x 1080") << QSize(1792, 942);
}

// The demo's wall names are read whole on their tiles at both sizes.
void TestShowAreaMgr::tileNamesWhole()
{
    // For both seeded groups, each tile's label must show the wall's whole name in at least 9
    // points with no tooltip.
    QFETCH(QSize, size);
    m_page->resize(size);
    for (const QString& group : {QStringLiteral("一楼会议区"), QStringLiteral("指挥中心")}) {
        QVERIFY(clickGroup(group));
        QVERIFY(!view()->walls().isEmpty());
        for (const CWallView* t : view()->walls().keys()) {
            const auto* label = t->findChild<QLabel*>(QStringLiteral("label"));
            QCOMPARE(label->text(), t->name());
            QCOMPARE(t->toolTip(), QString());
            QVERIFY(label->font().pointSize() >= 9);
            const QRect used = QFontMetrics(label->font()).boundingRect(label->text());
            // The text's bounding width in the label's font must fit the label's width; a name
            // that would be cut fails with the name printed.
            QVERIFY2(used.width() <= label->width(), qPrintable(t->name()));
        }
    }
}

void TestShowAreaMgr::removeGroup_data()
{
    QTest::addColumn<int>("answer"); // 0 是(Y), 1 否(N)
    QTest::addColumn<bool>("refused");
    QTest::newRow("yes") << 0 << false;
    QTest::newRow("no") << 1 << false;
    QTest::newRow("closed") << -1 << false;
    // Answers 是 and then has the server fail the delete.
    QTest::newRow("refused") << 0 << true;
}

void TestShowAreaMgr::removeGroup()
{
    QFETCH(int, answer);
    QFETCH(bool, refused);
    QVERIFY(clickGroup(QStringLiteral("指挥中心")));
    if (refused)
        m_sim.server()->script(SimFault::failWith(SimDataServer::OptDelete, 1, false));
    // The remove question's escape button is 否(N), index 1 as checked below, so the closed row is
    // played as 1.
    m_boxes->answer(answer == -1 ? 1 : answer); // closing counts as its escape button
    click("pushButton_Remove");

    // The question is the first box in every row; it is copied, so boxes appended later leave it
    // intact.
    const MessageBoxes::Box question = m_boxes->boxes.first();
    QCOMPARE(question.title, QStringLiteral("删除配置"));
    QCOMPARE(question.text, QStringLiteral("是否删除选中配置"));
    QCOMPARE(MessageBoxRecorder::buttonTexts(question), (QStringList{"是(Y)", "否(N)"}));
    QCOMPARE(question.defaultButton, 0);
    QCOMPARE(question.escapeButton, 1);
    QVERIFY(!question.parent);
    const QList<WallRequest> sent = m_sim.changes();
    // 否, or a closed box, sends nothing and keeps both rows and the one tile of 指挥中心.
    if (answer != 0) {
        QVERIFY(sent.isEmpty());
        QCOMPARE(table()->rowCount(), 2);
        QCOMPARE(view()->walls().size(), 1);
        return;
    }
    QCOMPARE(sent.size(), 1);
    QCOMPARE(sent.first().op, quint32(OPT_DELETE));
    QCOMPARE(sent.first().kind, quint32(RES_GROUP));
    QCOMPARE(sent.first().arg, ROOT_WALL_GROUP_ID);
    QCOMPARE(sent.first().wallId, kCommandGroup);
    // A refused delete adds a second box, 删除失败, and keeps the row and the cache entry.
    if (refused) {
        QCOMPARE(m_boxes->boxes.size(), 2);
        QCOMPARE(m_boxes->boxes.last().text, QStringLiteral("删除失败"));
        QCOMPARE(table()->rowCount(), 2);
        QVERIFY(cachedGroup(kCommandGroup));
        return;
    }
    // Accepted, the question stays the only box; the row, the cache entry and the stored group go,
    // and the page empties the editor and the name field and disables 删除.
    QCOMPARE(m_boxes->boxes.size(), 1);
    QCOMPARE(shownGroups(), QStringList{"一楼会议区"});
    QVERIFY(!cachedGroup(kCommandGroup));
    QVERIFY(!m_sim.store()->names(SimResourceStore::Group).contains(QStringLiteral("指挥中心")));
    QVERIFY(view()->walls().isEmpty());
    QVERIFY(view()->currentGroup().isNull());
    QCOMPARE(w<QLineEdit>("lineEdit_Name")->text(), QString());
    QVERIFY(!button("pushButton_Remove")->isEnabled());
    // A refresh finds no row of it to make current.
    m_page->executeComplexOpt();
    QVERIFY(!table()->currentItem());
    QCOMPARE(table()->rowCount(), 1);
}

// -------------------------------------------------------------------- saving

void TestShowAreaMgr::saveSendsTheEditsUnderTheGroup()
{
    // Edits 一楼会议区 and saves; the requests must name the edited walls in the order the edits were
    // made.
    editFloorGroup();
    const QUuid added = addedWallId();
    QVERIFY(!added.isNull());
    click("pushButton_Save");

    QVERIFY(m_boxes->boxes.isEmpty());
    const QList<WallRequest> sent = m_sim.changes();
    // The three edits in the order made, then the untouched 接待区拼接屏 as a modify, each of kind
    // RES_WALL and filed under the group.
    const QList<QPair<quint32, QUuid>> expected = {
        {OPT_MODIFY, kMeetingWall}, {OPT_DELETE, kSeat}, {OPT_ADD, added}, {OPT_MODIFY, kColumnWall}};
    QCOMPARE(sent.size(), expected.size());
    for (int i = 0; i < sent.size(); ++i) {
        QCOMPARE(sent.at(i).op, expected.at(i).first);
        QCOMPARE(sent.at(i).wallId, expected.at(i).second);
        QCOMPARE(sent.at(i).kind, quint32(RES_WALL));
        QCOMPARE(sent.at(i).arg, kFloorGroup); // bytes 16-31: the group
    }
    // The server files the new wall under the group and moved the other.
    SimResourceStore::StoredWall stored;
    // The server files 新墙 under 一楼会议区 at row 1, column 2, and keeps 会议室拼接屏 at the row it was moved
    // to.
    QVERIFY(m_sim.store()->wall(added, &stored));
    QCOMPARE(stored.group, kFloorGroup);
    QCOMPARE(int(stored.geometry.posRow), 1);
    QCOMPARE(int(stored.geometry.posCol), 2);
    QCOMPARE(stored.nodeCount, 1);
    QVERIFY(m_sim.store()->wall(kMeetingWall, &stored));
    QCOMPARE(int(stored.geometry.posRow), 2);
    QCOMPARE(stored.nodeCount, 4);
    QVERIFY(!m_sim.store()->wall(kSeat, &stored));

    // The cache follows the server.
    const tagGROUP_RESOURCE* group = cachedGroup(kFloorGroup);
    // The cache's children follow the store after the save: 值班坐席 out, 新墙 last, in the store's
    // order.
    QCOMPARE(childIds(group), (QList<QUuid>{kMeetingWall, kColumnWall, added}));
    QCOMPARE(childIds(group), storedChildIds(m_sim.store(), kFloorGroup));
    QCOMPARE(group->childCount, 3);
    // One EnumRes: the save reloaded the cache once.
    QCOMPARE(m_sim.requestCount(SimDataServer::EnumRes), 1);
    // The video-wall cache gains 新墙 and loses 值班坐席, so the new wall can be looked up by id.
    QVERIFY(lib()->idGetVideoWallRes(added));
    QVERIFY(!lib()->idGetVideoWallRes(kSeat));
    // The tiles stay; the list is empty, so only untouched walls are left.
    QCOMPARE(view()->walls().size(), 3);
    QCOMPARE(int(view()->walls().value(tile(kMeetingWall)).geometry.posRow), 2);
    QCOMPARE(view()->getGroupAllOptWallRes()->size(), 3);
    // Cached now, the new wall can be selected.
    select(added);
}

void TestShowAreaMgr::refusedEntries_data()
{
    QTest::addColumn<SimFault>("fault");
    QTest::addColumn<QStringList>("failed");  // the box's lines for the refused entries
    QTest::addColumn<QList<int>>("children"); // 0 meeting, 1 seat, 2 column, 3 the new wall

    SimFault twoModifies = SimFault::failWith(SimDataServer::OptModify, 1, false);
    twoModifies.times = 2;
    // The store takes the add and reports it failed; the cache lists only 会议室拼接屏 and 接待区拼接屏, as 新墙
    // was refused while the delete of 值班坐席 went through.
    QTest::newRow("add refused") << SimFault::failWith(SimDataServer::OptAdd, 1, false)
                                 << QStringList{"添加显示墙[新墙]"} << QList<int>{0, 2};
    // refuse leaves the store as it was, so 值班坐席 stays a child and all four ids are listed.
    QTest::newRow("delete refused") << SimFault::refuse(SimDataServer::OptDelete, 1)
                                    << QStringList{"删除显示墙[值班坐席]"} << QList<int>{0, 1, 2, 3};
    // The server said no, yet the wall is gone from it: the delete is done.
    QTest::newRow("delete refused, but done") << SimFault::failWith(SimDataServer::OptDelete, 1, false)
                                              << QStringList{} << QList<int>{0, 2, 3};
    // A refused modify changes no membership, so the children are those of a save taken whole: 0,
    // 2 and 3.
    QTest::newRow("a modify refused") << SimFault::failWith(SimDataServer::OptModify, 1, false)
                                      << QStringList{"修改显示墙[会议室拼接屏]"} << QList<int>{0, 2, 3};
    // With times set to 2 the box names two modifies, 会议室拼接屏 then 接待区拼接屏, in the order they were
    // sent.
    QTest::newRow("two modifies refused") << twoModifies
                                          << QStringList{"修改显示墙[会议室拼接屏]", "修改显示墙[接待区拼接屏]"}
                                          << QList<int>{0, 2, 3};
}

void TestShowAreaMgr::refusedEntries()
{
    QFETCH(SimFault, fault);
    QFETCH(QStringList, failed);
    QFETCH(QList<int>, children);
    editFloorGroup();
    // The indexes of the children column point into this list, 新墙's id read once the edits are
    // made.
    const QList<QUuid> ids = {kMeetingWall, kSeat, kColumnWall, addedWallId()};
    m_sim.server()->script(fault);
    click("pushButton_Save");

    QCOMPARE(m_sim.changes().size(), 4); // the others go on
    // One box at the end, naming what failed.
    const int boxes = failed.isEmpty() ? 0 : 1;
    QCOMPARE(m_boxes->boxes.size(), boxes);
    if (boxes) {
        QCOMPARE(m_boxes->boxes.first().title, QStringLiteral("提示"));
        QCOMPARE(m_boxes->boxes.first().text, refusalText(failed));
        QCOMPARE(MessageBoxRecorder::buttonTexts(m_boxes->boxes.first()), QStringList{"确定"});
    }
    // Builds the expected cache children from the row's indexes, in cache order.
    QList<QUuid> expected;
    for (int i : children)
        expected << ids.at(i);
    const tagGROUP_RESOURCE* group = cachedGroup(kFloorGroup);
    QCOMPARE(childIds(group), expected);
    QCOMPARE(group->childCount, expected.size());
    // One reload per save, whatever was refused.
    QCOMPARE(m_sim.requestCount(SimDataServer::EnumRes), 1);

    // A rename writes the cached children to the server (which, simulated,
    // made its refused changes all the same): only the accepted ones. The
    // refused edits are dropped for it.
    m_sim.server()->clearRequests();
    // 否 is preset for the unsaved-edits question the rename raises when a refused edit is still
    // kept.
    m_boxes->answer(No);
    click("pushButton_Modify");
    answerGroupDialog(QStringLiteral("一楼"));
    // Asked about only when something was kept.
    QCOMPARE(m_boxes->boxes.size(), 2 * boxes);
    if (boxes)
        checkUnsavedQuestion(m_boxes->boxes.last(), kUnsavedFloor);
    // In the add-refused row the store filed 新墙 despite the refusal, but the rename writes the
    // cached children, so the stored list becomes 会议室拼接屏, 接待区拼接屏.
    QCOMPARE(storedChildIds(m_sim.store(), kFloorGroup), expected);
}

void TestShowAreaMgr::refusedEditsAreSentAgain_data()
{
    QTest::addColumn<quint32>("op");
    QTest::addColumn<QString>("failed");

    QTest::newRow("add") << quint32(OPT_ADD) << "添加显示墙[新墙]";
    QTest::newRow("delete") << quint32(OPT_DELETE) << "删除显示墙[值班坐席]";
    QTest::newRow("move") << quint32(OPT_MODIFY) << "修改显示墙[会议室拼接屏]";
}

void TestShowAreaMgr::refusedEditsAreSentAgain()
{
    QFETCH(quint32, op);
    QFETCH(QString, failed);
    editFloorGroup();
    const QUuid added = addedWallId();
    // The wall the refused entry is about: 新墙 for the add, 值班坐席 for the delete, 会议室拼接屏 for the
    // move.
    const QUuid refused = op == OPT_ADD ? added : op == OPT_DELETE ? kSeat : kMeetingWall;
    // The server keeps its store as it was and says no.
    m_sim.server()->script(SimFault::refuse(op == OPT_ADD      ? SimDataServer::OptAdd
                                            : op == OPT_DELETE ? SimDataServer::OptDelete
                                                               : SimDataServer::OptModify,
                                            1));
    click("pushButton_Save");
    QCOMPARE(m_boxes->boxes.size(), 1);
    QCOMPARE(m_boxes->boxes.first().text, refusalText({failed}));
    // The refused entry left the store as it was: no 新墙, 值班坐席 still there, or 会议室拼接屏 still at row
    // 1.
    SimResourceStore::StoredWall stored;
    if (op == OPT_ADD) {
        QVERIFY(!m_sim.store()->wall(added, &stored));
    } else if (op == OPT_DELETE) {
        QVERIFY(m_sim.store()->wall(kSeat, &stored));
    } else {
        QVERIFY(m_sim.store()->wall(kMeetingWall, &stored));
        QCOMPARE(int(stored.geometry.posRow), 1);
    }
    // The tiles stay as the operator left them.
    QCOMPARE(view()->walls().size(), 3);
    QCOMPARE(int(view()->walls().value(tile(kMeetingWall)).geometry.posRow), 2);

    // Saved again: the refused edit goes first, once, and is taken now.
    m_sim.server()->clearRequests();
    click("pushButton_Save");
    // The box count stays 1: the second save is taken whole and adds no box.
    QCOMPARE(m_boxes->boxes.size(), 1);
    const QList<WallRequest> sent = m_sim.changes();
    QVERIFY(!sent.isEmpty());
    QCOMPARE(sent.first().op, op);
    QCOMPARE(sent.first().wallId, refused);
    QCOMPARE(sent.first().arg, kFloorGroup);
    // Counts the requests for the refused wall: resent once, not once as a retry and again as an
    // ordinary entry.
    int times = 0;
    for (const WallRequest& r : sent)
        times += r.wallId == refused ? 1 : 0;
    QCOMPARE(times, 1);
    // After the retry the store and the cache agree on the final children, in this order.
    const QList<QUuid> children = {kMeetingWall, kColumnWall, added};
    QCOMPARE(storedChildIds(m_sim.store(), kFloorGroup), children);
    QCOMPARE(childIds(cachedGroup(kFloorGroup)), children);
    QVERIFY(m_sim.store()->wall(kMeetingWall, &stored));
    QCOMPARE(int(stored.geometry.posRow), 2);
    QVERIFY(m_sim.store()->wall(added, &stored));
    QCOMPARE(int(stored.geometry.posCol), 2);
    QVERIFY(!m_sim.store()->wall(kSeat, &stored));

    // And then it has left the list: only the untouched walls remain.
    m_sim.server()->clearRequests();
    click("pushButton_Save");
    for (const WallRequest& r : m_sim.changes())
        QCOMPARE(r.op, quint32(OPT_MODIFY));
    // Three modifies, one for each wall now in the group, and no retried entry left.
    QCOMPARE(m_sim.changes().size(), 3);
}

void TestShowAreaMgr::refusedEditOvertakenByALaterOne_data()
{
    QTest::addColumn<QString>("later");
    QTest::newRow("a later move") << "move";
    QTest::newRow("its delete") << "delete";
}

void TestShowAreaMgr::refusedEditOvertakenByALaterOne()
{
    QFETCH(QString, later);
    QVERIFY(clickGroup(QStringLiteral("一楼会议区")));
    // Three rows, so that the meeting wall can go down twice.
    QLineEdit* rows = w<QLineEdit>("lineEdit_Row");
    // selectAll and then typing 3 replaces the 2, giving the grid the third row the second move
    // needs.
    rows->selectAll();
    QTest::keyClicks(rows, QStringLiteral("3"));
    QCOMPARE(view()->rowCount(), 3);
    select(kMeetingWall);
    QVERIFY(menu(0, 0, QStringLiteral("向下移动")));
    select(kMeetingWall);
    // After the first move 会议室拼接屏 is at stored row 2, so its second edit is picked at cell (1, 0).
    if (later == QStringLiteral("move"))
        QVERIFY(menu(1, 0, QStringLiteral("向下移动")));
    else
        QVERIFY(menu(1, 0, QStringLiteral("删除显示墙")));
    // The first move is refused, what came after it is taken: nothing failed
    // that the server does not have in its final form.
    m_sim.server()->script(SimFault::refuse(SimDataServer::OptModify, 1));
    click("pushButton_Save");
    QVERIFY(m_boxes->boxes.isEmpty());

    // The second save shows whether, and in what form, the refused move is sent again.
    m_sim.server()->clearRequests();
    click("pushButton_Save");
    SimResourceStore::StoredWall stored;
    if (later == QStringLiteral("move")) {
        // Sent again as it is now, not back at row 2.
        QVERIFY(m_sim.store()->wall(kMeetingWall, &stored));
        QCOMPARE(int(stored.geometry.posRow), 3);
    } else {
        QVERIFY(!m_sim.store()->wall(kMeetingWall, &stored));
        for (const WallRequest& r : m_sim.changes())
            QVERIFY(r.wallId != kMeetingWall);
    }
    QVERIFY(m_boxes->boxes.isEmpty());
}

void TestShowAreaMgr::moveOntoATakenCellSendsNothing()
{
    QVERIFY(clickGroup(QStringLiteral("一楼会议区")));
    select(kColumnWall);
    // 接待区拼接屏 moves left from row 2, column 2 to row 2, column 1, the cell below 会议室拼接屏.
    QVERIFY(menu(1, 1, QStringLiteral("向左移动")));
    select(kMeetingWall);
    const QRect before = tile(kMeetingWall)->geometry();
    QVERIFY(menu(0, 0, QStringLiteral("向下移动")));
    // Moving 会议室拼接屏 down onto that cell is refused with one 提示 box naming the wall in the way.
    QCOMPARE(m_boxes->boxes.size(), 1);
    QCOMPARE(m_boxes->boxes.first().title, QStringLiteral("提示"));
    QCOMPARE(m_boxes->boxes.first().text, QStringLiteral("该位置已有显示墙[接待区拼接屏]，不能移动！"));
    // Neither the tile's geometry nor the row the editor holds for the wall changes, so the
    // refused move is no edit.
    QCOMPARE(tile(kMeetingWall)->geometry(), before);
    QCOMPARE(int(view()->walls().value(tile(kMeetingWall)).geometry.posRow), 1);
    // Both tiles can still be picked.
    select(kColumnWall);
    select(kMeetingWall);

    // The save adds no box and sends only modifies: 会议室拼接屏 once at row 1, column 1, 接待区拼接屏 at its
    // new cell.
    click("pushButton_Save");
    QCOMPARE(m_boxes->boxes.size(), 1);
    // The meeting wall goes once, untouched, where it was.
    int meeting = 0;
    for (const WallRequest& r : m_sim.changes()) {
        QCOMPARE(r.op, quint32(OPT_MODIFY));
        meeting += r.wallId == kMeetingWall ? 1 : 0;
    }
    QCOMPARE(meeting, 1);
    SimResourceStore::StoredWall stored;
    QVERIFY(m_sim.store()->wall(kMeetingWall, &stored));
    QCOMPARE(int(stored.geometry.posRow), 1);
    QCOMPARE(int(stored.geometry.posCol), 1);
    QVERIFY(m_sim.store()->wall(kColumnWall, &stored));
    QCOMPARE(int(stored.geometry.posRow), 2);
    QCOMPARE(int(stored.geometry.posCol), 1);
}

void TestShowAreaMgr::addWallOfNoRowsStoresNothing()
{
    QVERIFY(clickGroup(QStringLiteral("一楼会议区")));
    QVERIFY(menu(1, 0, QStringLiteral("添加显示墙")));
    QWidget* dialog = view()->addDialog();
    QVERIFY(dialog);
    dialog->findChild<QLineEdit*>(QStringLiteral("lineEdit_Name"))->setText(QStringLiteral("空墙"));
    // An emptied rows field makes the dialog refuse the wall with 警告 and stay open; cancelled, it
    // adds no tile.
    dialog->findChild<QLineEdit*>(QStringLiteral("lineEdit_Rows"))->clear();
    QTest::mouseClick(dialog->findChild<QPushButton*>(QStringLiteral("BTN_Ok")), Qt::LeftButton);
    QCOMPARE(m_boxes->boxes.size(), 1);
    QCOMPARE(m_boxes->boxes.first().title, QStringLiteral("警告"));
    QCOMPARE(m_boxes->boxes.first().text, QStringLiteral("行数必须为1-32！"));
    QVERIFY(dialog->isVisible());
    QTest::mouseClick(dialog->findChild<QPushButton*>(QStringLiteral("BTN_Cancel")), Qt::LeftButton);
    QCOMPARE(view()->walls().size(), 3);

    // The save that follows sends only modifies and stores no 空墙, so the store keeps its four
    // walls.
    click("pushButton_Save");
    for (const WallRequest& r : m_sim.changes())
        QCOMPARE(r.op, quint32(OPT_MODIFY));
    QVERIFY(!m_sim.store()->names(SimResourceStore::Wall).contains(QStringLiteral("空墙")));
    QCOMPARE(m_sim.store()->count(SimResourceStore::Wall), 4);
}

void TestShowAreaMgr::saveWithoutEdits()
{
    // Every wall of the group goes as it is.
    QVERIFY(clickGroup(QStringLiteral("一楼会议区")));
    click("pushButton_Save");
    // Collects the modified ids in the order sent: one per child of the group, in child order,
    // each under the group.
    QList<QUuid> modified;
    for (const WallRequest& r : m_sim.changes()) {
        QCOMPARE(r.op, quint32(OPT_MODIFY));
        QCOMPARE(r.arg, kFloorGroup);
        modified << r.wallId;
    }
    QCOMPARE(modified, (QList<QUuid>{kMeetingWall, kSeat, kColumnWall}));
    // Even a save with no edits reloads the cache once.
    QCOMPARE(m_sim.requestCount(SimDataServer::EnumRes), 1);

    // A group of no walls sends nothing and reloads nothing.
    click("pushButton_Add");
    answerGroupDialog(QStringLiteral("空区域"));
    QVERIFY(clickGroup(QStringLiteral("空区域")));
    // A group without walls shows a row count of 1, the same minimum as the uncached row of
    // clickShowsTheGroup.
    QCOMPARE(w<QLineEdit>("lineEdit_Row")->text(), QStringLiteral("1"));
    m_sim.server()->clearRequests();
    click("pushButton_Save");
    QVERIFY(m_sim.server()->requests().isEmpty());
    QVERIFY(m_boxes->boxes.isEmpty());
}

void TestShowAreaMgr::editsOfTilesNoLongerShown_data()
{
    QTest::addColumn<QString>("then");
    QTest::addColumn<QString>("saved");           // the group saved afterwards
    QTest::addColumn<QList<QUuid>>("modified");   // what goes out, all modifies

    QTest::newRow("another group") << "another group" << "指挥中心" << QList<QUuid>{kCommandWall};
    QTest::newRow("renamed, then another group") << "rename" << "指挥中心" << QList<QUuid>{kCommandWall};
    // The edits are dropped with 否 on the way to 指挥中心, which is then deleted, and the floor group
    // is clicked again.
    QTest::newRow("another group deleted, then back") << "delete other" << "一楼会议区"
                                                      << QList<QUuid>{kMeetingWall, kSeat, kColumnWall};
    // The reset shows the group afresh from the server, dropping the edits after 否.
    QTest::newRow("reset") << "reset" << "一楼会议区" << QList<QUuid>{kMeetingWall, kSeat, kColumnWall};
}

void TestShowAreaMgr::editsOfTilesNoLongerShown()
{
    QFETCH(QString, then);
    QFETCH(QString, saved);
    QFETCH(QList<QUuid>, modified);
    editFloorGroup();
    // 否 is preset for the unsaved-edits question each step raises.
    m_boxes->answer(No); // dropped
    if (then == QStringLiteral("rename")) {
        click("pushButton_Modify");
        answerGroupDialog(QStringLiteral("一楼"));
    } else if (then == QStringLiteral("delete other")) {
        QVERIFY(clickGroup(QStringLiteral("指挥中心")));
        click("pushButton_Remove");
    } else if (then == QStringLiteral("reset")) {
        click("pushButton_Reset");
    }
    // The reset shows the group afresh by itself; the other steps end with a click on the group to
    // be saved.
    if (then != QStringLiteral("reset"))
        QVERIFY(clickGroup(saved));
    // The first box in every row is the unsaved-edits question for 一楼会议区.
    checkUnsavedQuestion(m_boxes->boxes.first(), kUnsavedFloor);
    m_sim.server()->clearRequests();
    click("pushButton_Save");

    // The group the save is for, and so the arg each request must carry.
    const QUuid group = saved == QStringLiteral("指挥中心") ? kCommandGroup : kFloorGroup;
    QList<QUuid> sent;
    for (const WallRequest& r : m_sim.changes()) {
        QCOMPARE(r.op, quint32(OPT_MODIFY));
        QCOMPARE(r.arg, group);
        sent << r.wallId;
    }
    QCOMPARE(sent, modified);
    // Nothing of the edits reached the server.
    SimResourceStore::StoredWall stored;
    QVERIFY(m_sim.store()->wall(kMeetingWall, &stored));
    QCOMPARE(int(stored.geometry.posRow), 1);
    QVERIFY(m_sim.store()->wall(kSeat, &stored));
    QCOMPARE(m_sim.store()->count(SimResourceStore::Wall), 4);
    // The cache keeps the seeded children, as the dropped edits never left the editor.
    QCOMPARE(childIds(cachedGroup(kFloorGroup)), (QList<QUuid>{kMeetingWall, kSeat, kColumnWall}));
}

void TestShowAreaMgr::refreshKeepsTheClickedGroup()
{
    QVERIFY(clickGroup(QStringLiteral("一楼会议区")));
    select(kMeetingWall);
    QVERIFY(menu(0, 0, QStringLiteral("向下移动")));
    // Shown again: the queued refresh reloads the tree, the clicked group
    // stays current and the editor keeps its tiles and edits.
    m_page->hide();
    m_page->show();
    // Waits until the refresh has sent as many GetRes requests as a full walk of the tree takes;
    // init cleared the log, so the count started from zero.
    QTRY_COMPARE(m_sim.requestCount(SimDataServer::GetRes), m_sim.walkRequests());
    QVERIFY(m_boxes->boxes.isEmpty());
    QCOMPARE(table()->rowCount(), 2);
    QVERIFY(table()->currentItem());
    QCOMPARE(table()->currentItem()->data(Qt::UserRole).toUuid(), kFloorGroup);
    QVERIFY(button("pushButton_Reset")->isEnabled());
    QCOMPARE(view()->walls().size(), 3);
    QCOMPARE(int(view()->walls().value(tile(kMeetingWall)).geometry.posRow), 2);
    click("pushButton_Save");
    const QList<WallRequest> sent = m_sim.changes();
    // Three requests, one per wall of the group, with 会议室拼接屏 first; the move kept across the
    // refresh reaches the store at row 2.
    QCOMPARE(sent.size(), 3);
    QCOMPARE(sent.first().wallId, kMeetingWall);
    SimResourceStore::StoredWall stored;
    QVERIFY(m_sim.store()->wall(kMeetingWall, &stored));
    QCOMPARE(int(stored.geometry.posRow), 2);
}

void TestShowAreaMgr::pressDraggedToAnotherGroup()
{
    editFloorGroup();
    const QUuid added = addedWallId();
    // Pressed on "一楼会议区", let go just inside "指挥中心": that row is
    // current without a click. The editor follows it, its edits asked about
    // first; saved, they go under the group they were made in.
    m_boxes->answer(Yes);
    // Pressed on row 0 and let go on row 1, so the current row moves without a click and the
    // answer 是 preset above meets the question.
    RowMover::pressDrag(table(), 0, 1);
    QCOMPARE(m_boxes->boxes.size(), 1);
    checkUnsavedQuestion(m_boxes->boxes.first(), kUnsavedFloor);
    // The four edits were saved before the editor turned to 指挥中心, and each was filed under 一楼会议区.
    QCOMPARE(m_sim.changes().size(), 4);
    for (const WallRequest& r : m_sim.changes())
        QCOMPARE(r.arg, kFloorGroup);
    SimResourceStore::StoredWall stored;
    QVERIFY(m_sim.store()->wall(added, &stored));
    QCOMPARE(stored.group, kFloorGroup);
    QCOMPARE(childIds(cachedGroup(kCommandGroup)), QList<QUuid>{kCommandWall});
    QVERIFY(childIds(cachedGroup(kFloorGroup)).contains(added));

    // Row, selection, fields and editor now agree on 指挥中心, with no edits held.
    QCOMPARE(table()->currentRow(), 1);
    QCOMPARE(table()->selectedItems(), QList<QTableWidgetItem*>{table()->item(1, 0)});
    QCOMPARE(w<QLineEdit>("lineEdit_Name")->text(), QStringLiteral("指挥中心"));
    QCOMPARE(view()->currentGroup(), kCommandGroup);
    QCOMPARE(shownWalls().keys(), QStringList{"指挥中心大屏"});
    QVERIFY(!view()->hasEdits());
}

void TestShowAreaMgr::buttonsActOnTheHighlightedGroup_data()
{
    QTest::addColumn<QString>("move");
    QTest::addColumn<int>("from"); // rows: 0 一楼会议区, 1 指挥中心
    QTest::addColumn<int>("to");
    QTest::addColumn<QByteArray>("button");
    // Each way of moving once, the buttons taking turns; each button also
    // pressed before the event loop has run the move on.
    const struct {
        const char* tag;
        const char* move;
        int from;
        int to;
        const char* button;
    } rows[] = {{"press-drag down, 删除", "press-drag", 0, 1, "pushButton_Remove"},
                {"press-drag up, 修改", "press-drag", 1, 0, "pushButton_Modify"},
                {"Down, 保存配置", "Down", 0, 1, "pushButton_Save"},
                {"Up, 删除", "Up", 1, 0, "pushButton_Remove"},
                {"Ctrl+Home, 修改", "Ctrl+Home", 1, 0, "pushButton_Modify"},
                {"Ctrl+End, 保存配置", "Ctrl+End", 0, 1, "pushButton_Save"},
                {"Down, 删除 pressed at once", "Down at once", 0, 1, "pushButton_Remove"},
                {"Down, 修改 pressed at once", "Down at once", 0, 1, "pushButton_Modify"},
                {"Down, 保存配置 pressed at once", "Down at once", 0, 1, "pushButton_Save"}};
    // Nine rows: six ways of moving the highlight with the buttons taking turns, and three with
    // Down followed at once by each button.
    for (const auto& r : rows)
        QTest::newRow(r.tag) << r.move << r.from << r.to << QByteArray(r.button);
}

// One group clicked, the highlight moved to the other without a click: the
// fields and the editor show that one, and each button acts on it alone.
void TestShowAreaMgr::buttonsActOnTheHighlightedGroup()
{
    QFETCH(QString, move);
    QFETCH(int, from);
    QFETCH(int, to);
    QFETCH(QByteArray, button);
    // Ids and names are read from the rows before any click, so the checks do not depend on which
    // group a row holds.
    const QUuid fromId = table()->item(from, 0)->data(Qt::UserRole).toUuid();
    const QUuid toId = table()->item(to, 0)->data(Qt::UserRole).toUuid();
    const QString fromName = table()->item(from, 0)->text();
    const QString toName = table()->item(to, 0)->text();
    QVERIFY(clickGroup(fromName));
    if (move == QStringLiteral("Down at once")) {
        // The button itself has the move told before it acts.
        QTest::keyClick(table(), Qt::Key_Down);
    } else {
        // Moves the highlight by press-drag or key as the row names it; afterwards no question is
        // asked and the fields, editor and buttons follow the new row.
        RowMover::move(table(), move, from, to);
        QVERIFY(m_boxes->boxes.isEmpty()); // nothing to ask about
        QCOMPARE(table()->currentRow(), to);
        QCOMPARE(table()->selectedItems(), QList<QTableWidgetItem*>{table()->item(to, 0)});
        QCOMPARE(w<QLineEdit>("lineEdit_Name")->text(), toName);
        QCOMPARE(view()->currentGroup(), toId);
        // The row field matches the editor's row count for the group now shown.
        QCOMPARE(w<QLineEdit>("lineEdit_Row")->text(), QString::number(view()->rowCount()));
        for (const char* name : {"pushButton_Reset", "pushButton_Modify", "pushButton_Save", "pushButton_Remove"})
            QVERIFY(this->button(name)->isEnabled());
    }

    const QStringList groups = m_sim.store()->names(SimResourceStore::Group);
    // 删除 with 是 sends one OPT_DELETE for the highlighted group; the other group stays in store,
    // table and cache.
    if (button == "pushButton_Remove") {
        m_boxes->answer(Yes);
        click("pushButton_Remove");
        QCOMPARE(m_sim.changes().size(), 1);
        QCOMPARE(m_sim.changes().first().op, quint32(OPT_DELETE));
        QCOMPARE(m_sim.changes().first().wallId, toId);
        QVERIFY(!m_sim.store()->names(SimResourceStore::Group).contains(toName));
        QVERIFY(m_sim.store()->names(SimResourceStore::Group).contains(fromName));
        QCOMPARE(shownGroups(), QStringList{fromName});
        QVERIFY(cachedGroup(fromId));
    } else if (button == "pushButton_Modify") {
        // 修改 sends one request for the highlighted group; the store's names must equal the old
        // list with only that entry replaced.
        click("pushButton_Modify");
        answerGroupDialog(QStringLiteral("新名字"));
        QCOMPARE(m_sim.changes().size(), 1);
        QCOMPARE(m_sim.changes().first().wallId, toId);
        QStringList renamed = groups;
        renamed.replace(renamed.indexOf(toName), QStringLiteral("新名字"));
        QCOMPARE(m_sim.store()->names(SimResourceStore::Group), renamed);
        QCOMPARE(table()->item(to, 0)->text(), QStringLiteral("新名字"));
        QCOMPARE(table()->item(from, 0)->text(), fromName);
    } else {
        // No edits: every wall of the group shown goes as it is.
        click("pushButton_Save");
        // One request per cached child of the highlighted group, each filed under its id.
        QCOMPARE(m_sim.changes().size(), childIds(cachedGroup(toId)).size());
        for (const WallRequest& r : m_sim.changes()) {
            QCOMPARE(r.arg, toId);
            QVERIFY(childIds(cachedGroup(toId)).contains(r.wallId));
        }
    }
    // At most the delete question: a question about unsaved edits would make a second box.
    QVERIFY(m_boxes->boxes.size() <= 1);
}

void TestShowAreaMgr::refillWhileABoxIsOpen()
{
    editFloorGroup();
    const QUuid added = addedWallId();
    // The first entry is refused; while its box is open the page is shown
    // again and reloads the tree, which frees the cached group.
    m_sim.server()->script(SimFault::failWith(SimDataServer::OptModify, 1, false));
    // Each box opened from here on runs a refresh while it is open, which here is the refusal box
    // at the end of the save.
    m_boxes->whileOpen = [this](const MessageBoxes::Box&) { m_page->executeComplexOpt(); };
    click("pushButton_Save");

    QCOMPARE(m_boxes->boxes.size(), 1);
    // The group is looked up anew after the refresh; the cache then holds the saved children,
    // matching the store.
    const tagGROUP_RESOURCE* group = cachedGroup(kFloorGroup);
    QCOMPARE(childIds(group), (QList<QUuid>{kMeetingWall, kColumnWall, added}));
    QCOMPARE(childIds(group), storedChildIds(m_sim.store(), kFloorGroup));
    QCOMPARE(group->childCount, 3);
}

void TestShowAreaMgr::moveKeepsCellsAppliedMeanwhile()
{
    QVERIFY(clickGroup(QStringLiteral("一楼会议区")));
    select(kMeetingWall);
    QVERIFY(menu(0, 0, QStringLiteral("向下移动")));
    // Meanwhile the display wall page applies another output to the wall,
    // and this page is shown again.
    WALL_RESOURCE applied = *lib()->idGetVideoWallRes(kMeetingWall);
    qstrcpy(applied.nodes[3].ip, qPrintable(SimAddress::nodeText(61)));
    applied.name = QStringLiteral("会议室大屏");
    QVERIFY(lib()->wallResOpt(applied, ROOT_WALL_GROUP_ID, OPT_MODIFY));
    // Shown again: the refresh brings the other page's change into this page's caches while the
    // editor keeps its move.
    m_page->executeComplexOpt();

    // The save merges both: the position comes from the editor's move, the name and node 3's
    // address from the change made meanwhile, and node 0 keeps the address it had.
    click("pushButton_Save");
    SimResourceStore::StoredWall stored;
    QVERIFY(m_sim.store()->wall(kMeetingWall, &stored));
    QCOMPARE(int(stored.geometry.posRow), 2);
    QCOMPARE(int(stored.geometry.posCol), 1);
    QCOMPARE(stored.name, QStringLiteral("会议室大屏"));
    QCOMPARE(stored.nodes.at(3).ip, SimAddress::nodeText(61));
    QCOMPARE(stored.nodes.at(0).ip, SimAddress::nodeText(21));
}

// ------------------------------------------------- edits that would be dropped

void TestShowAreaMgr::leavingUnsavedEdits_data()
{
    // Seven steps away from the edits, each answered 是, 否 or 取消, plus a closed box after a click
    // on another group: 22 rows.
    QTest::addColumn<QString>("step");
    QTest::addColumn<int>("answer");
    for (const char* step : {"another group", "a press dragged onto another group", "an arrow key", "the same group",
                             "reset", "rename", "a filter hiding it"}) {
        QTest::addRow("%s, 是", step) << QString::fromUtf8(step) << int(Yes);
        QTest::addRow("%s, 否", step) << QString::fromUtf8(step) << int(No);
        QTest::addRow("%s, 取消", step) << QString::fromUtf8(step) << int(Cancel);
    }
    QTest::newRow("another group, closed") << "another group" << int(Closed);
}

void TestShowAreaMgr::leavingUnsavedEdits()
{
    QFETCH(QString, step);
    QFETCH(int, answer);
    editFloorGroup();
    const QUuid added = addedWallId();
    m_sim.server()->clearRequests();
    m_boxes->answer(answer);
    // 取消 and a closed box both keep the page on the edits.
    const bool stay = answer == Cancel || answer == Closed;
    // The three steps that land on 指挥中心, row 1.
    const bool anotherGroup = step == QStringLiteral("another group")
        || step == QStringLiteral("a press dragged onto another group") || step == QStringLiteral("an arrow key");
    if (step == QStringLiteral("another group")) {
        // The result is not checked: when the page stays, the click leaves the row not current and
        // clickGroup returns false.
        clickGroup(QStringLiteral("指挥中心"));
    } else if (step == QStringLiteral("a press dragged onto another group")) {
        RowMover::pressDrag(table(), 0, 1);
    } else if (step == QStringLiteral("an arrow key")) {
        RowMover::key(table(), Qt::Key_Down);
    } else if (step == QStringLiteral("the same group")) {
        clickGroup(QStringLiteral("一楼会议区"));
    } else if (step == QStringLiteral("reset")) {
        click("pushButton_Reset");
    } else if (step == QStringLiteral("a filter hiding it")) {
        w<QLineEdit>("lineEdit_Systemset")->setText(QStringLiteral("中心"));
        click("pushButton_Search");
    } else {
        // The question comes before the name dialog: with 取消 or a closed box no dialog opens,
        // otherwise the rename goes on.
        click("pushButton_Modify");
        if (stay)
            QVERIFY(!m_page->groupDialog());
        else
            answerGroupDialog(QStringLiteral("一楼"));
    }
    // One box in every row: the question, with no refusal or other box after it.
    QCOMPARE(m_boxes->boxes.size(), 1);
    checkUnsavedQuestion(m_boxes->boxes.first(), kUnsavedFloor);

    // Staying sends nothing, leaves the store seeded, keeps the page and edits whole and lists
    // both groups; the next save then stores the edits without adding a box.
    if (stay) {
        QVERIFY(m_sim.changes().isEmpty());
        checkFloorUntouched();
        checkStayedWithFloorEdits();
        // Nothing filtered either: the group stays in sight.
        QCOMPARE(shownGroups(), (QStringList{"一楼会议区", "指挥中心"}));
        // Kept whole: the next save sends them.
        click("pushButton_Save");
        checkFloorEditsStored();
        QCOMPARE(m_boxes->boxes.size(), 1);
        return;
    }
    // 是 saves the edits before the step goes on; 否 drops them.
    if (answer == Yes) {
        checkFloorEditsStored();
    } else {
        checkFloorUntouched();
        // Only the rename itself, if that was the step.
        for (const WallRequest& r : m_sim.changes())
            QCOMPARE(r.kind, quint32(RES_GROUP));
    }
    // Either way the editor holds nothing left to save.
    QVERIFY(!view()->hasEdits());

    using Walls = QMap<QString, QPair<int, int>>;
    // Where the page ends depends on the step: the other group, no group under the filter, no
    // group after a rename, or the same group shown afresh.
    if (anotherGroup) {
        QCOMPARE(table()->currentItem()->data(Qt::UserRole).toUuid(), kCommandGroup);
        QCOMPARE(view()->currentGroup(), kCommandGroup);
        QCOMPARE(shownWalls(), (Walls{{QStringLiteral("指挥中心大屏"), {1, 1}}}));
    } else if (step == QStringLiteral("a filter hiding it")) {
        // As with no group clicked.
        QCOMPARE(shownGroups(), QStringList{"指挥中心"});
        QVERIFY(!table()->currentItem());
        QVERIFY(view()->currentGroup().isNull());
        QVERIFY(view()->walls().isEmpty());
        for (const char* name : {"pushButton_Reset", "pushButton_Modify", "pushButton_Save", "pushButton_Remove"})
            QVERIFY(!button(name)->isEnabled());
        click("pushButton_Reset_1");
    } else if (step == QStringLiteral("rename")) {
        // After a rename the page shows no group, and the server keeps the children the rename
        // carried.
        QVERIFY(view()->currentGroup().isNull());
        QVERIFY(view()->walls().isEmpty());
        QVERIFY(m_sim.store()->names(SimResourceStore::Group).contains(QStringLiteral("一楼")));
        // The rename carries the children as saved, or as they were.
        QCOMPARE(storedChildIds(m_sim.store(), kFloorGroup),
                 answer == Yes ? (QList<QUuid>{kMeetingWall, kColumnWall, added})
                               : (QList<QUuid>{kMeetingWall, kSeat, kColumnWall}));
    } else {
        // Shown afresh from the server's walls.
        QCOMPARE(view()->currentGroup(), kFloorGroup);
        QCOMPARE(view()->rowCount(), 2);
        // Shown afresh after 是: the saved layout with 值班坐席 gone and 新墙 at (1, 2); after 否, the
        // seeded layout.
        QCOMPARE(shownWalls(), answer == Yes ? (Walls{{QStringLiteral("会议室拼接屏"), {2, 1}},
                                                      {QStringLiteral("接待区拼接屏"), {2, 2}},
                                                      {QStringLiteral("新墙"), {1, 2}}})
                                             : (Walls{{QStringLiteral("会议室拼接屏"), {1, 1}},
                                                      {QStringLiteral("值班坐席"), {1, 3}},
                                                      {QStringLiteral("接待区拼接屏"), {2, 2}}}));
    }
    // Nothing left over to ask about.
    clickGroup(step == QStringLiteral("rename") ? QStringLiteral("一楼") : QStringLiteral("一楼会议区"));
    // The group is clicked under its current name, 一楼 after a rename; it shows without a further
    // box.
    QCOMPARE(view()->currentGroup(), kFloorGroup);
    QCOMPARE(m_boxes->boxes.size(), 1);
}

void TestShowAreaMgr::noQuestionWhenNothingIsDropped_data()
{
    QTest::addColumn<QString>("before");
    QTest::newRow("no edits") << "no edits";
    QTest::newRow("edits saved") << "saved";
    QTest::newRow("saved, then a move onto a taken cell") << "refused move";
    QTest::newRow("edited group deleted") << "deleted";
}

void TestShowAreaMgr::noQuestionWhenNothingIsDropped()
{
    QFETCH(QString, before);
    QVERIFY(clickGroup(QStringLiteral("一楼会议区")));
    // A move saved at once leaves nothing unsaved.
    if (before == QStringLiteral("saved")) {
        select(kMeetingWall);
        QVERIFY(menu(0, 0, QStringLiteral("向下移动")));
        click("pushButton_Save");
    } else if (before == QStringLiteral("refused move")) {
        // A move refused after a save is no edit, so it too leaves nothing to ask about.
        select(kColumnWall);
        QVERIFY(menu(1, 1, QStringLiteral("向左移动")));
        click("pushButton_Save");
        select(kMeetingWall);
        QVERIFY(menu(0, 0, QStringLiteral("向下移动")));
        QCOMPARE(m_boxes->boxes.size(), 1);
        QCOMPARE(m_boxes->boxes.first().text, QStringLiteral("该位置已有显示墙[接待区拼接屏]，不能移动！"));
    } else if (before == QStringLiteral("deleted")) {
        // A move, then the group deleted with it.
        select(kMeetingWall);
        QVERIFY(menu(0, 0, QStringLiteral("向下移动")));
        m_sim.server()->clearRequests();
        click("pushButton_Remove");
        // Its own question covers the edits: they go with the group.
        QCOMPARE(m_boxes->boxes.size(), 1);
        QCOMPARE(m_boxes->boxes.first().text, QStringLiteral("是否删除选中配置"));
        QCOMPARE(m_sim.changes().size(), 1);
        QCOMPARE(m_sim.changes().first().kind, quint32(RES_GROUP));
        QVERIFY(!view()->hasEdits());
    }
    // The box count before the click, so the click can be shown to add none.
    const int boxes = m_boxes->boxes.size();
    m_sim.server()->clearRequests();
    QVERIFY(clickGroup(QStringLiteral("指挥中心")));
    QCOMPARE(m_boxes->boxes.size(), boxes);
    QVERIFY(m_sim.changes().isEmpty());
    QCOMPARE(view()->currentGroup(), kCommandGroup);
}

void TestShowAreaMgr::refusedSaveStaysWithTheEdits()
{
    editFloorGroup();
    // The first modify, the move, is refused.
    m_sim.server()->script(SimFault::refuse(SimDataServer::OptModify, 1));
    m_boxes->answer(Yes);
    // Answered 是, the click saves: the question comes first, then the refusal box, and the page
    // stays on the group.
    clickGroup(QStringLiteral("指挥中心"));
    QCOMPARE(m_boxes->boxes.size(), 2);
    checkUnsavedQuestion(m_boxes->boxes.at(0), kUnsavedFloor);
    QCOMPARE(m_boxes->boxes.at(1).text, refusalText({QStringLiteral("修改显示墙[会议室拼接屏]")}));
    // What was taken is stored; the page stays on the group with the rest.
    SimResourceStore::StoredWall stored;
    QVERIFY(m_sim.store()->wall(kMeetingWall, &stored));
    // The refused move left 会议室拼接屏 at row 1, while the delete of 值班坐席 went through.
    QCOMPARE(int(stored.geometry.posRow), 1);
    QVERIFY(!m_sim.store()->wall(kSeat, &stored));
    checkStayedWithFloorEdits();

    // Asked again, and this time it is all taken.
    clickGroup(QStringLiteral("指挥中心"));
    // Only one more box: the second save is taken whole and the page moves to 指挥中心.
    QCOMPARE(m_boxes->boxes.size(), 3);
    checkUnsavedQuestion(m_boxes->boxes.at(2), kUnsavedFloor);
    checkFloorEditsStored();
    QCOMPARE(view()->currentGroup(), kCommandGroup);
}

void TestShowAreaMgr::addingAGroupKeepsTheEdits()
{
    editFloorGroup();
    // Adding a group raises no question and adds its row, while the highlight and editor stay on
    // 一楼会议区 with the edits.
    click("pushButton_Add");
    answerGroupDialog(QStringLiteral("三楼展厅"));
    QVERIFY(m_boxes->boxes.isEmpty());
    QVERIFY(shownGroups().contains(QStringLiteral("三楼展厅")));
    // The highlight stays on the group the editor shows, whose walls its
    // menu still edits.
    checkStayedWithFloorEdits();

    // A click on the group would show it afresh, so it asks; "取消" keeps
    // its fields, with the edits.
    m_boxes->answer(Cancel);
    clickGroup(QStringLiteral("一楼会议区"));
    QCOMPARE(m_boxes->boxes.size(), 1);
    checkUnsavedQuestion(m_boxes->boxes.first(), kUnsavedFloor);
    checkStayedWithFloorEdits();
    // The edits kept through 取消 are stored by the next save.
    click("pushButton_Save");
    checkFloorEditsStored();
}

void TestShowAreaMgr::groupGoneWhileEdited()
{
    editFloorGroup();
    // Another console deletes the group; this page is shown again. There is
    // no group left to save the edits under: they go, and the page says so
    // once.
    GROUP_RESOURCE gone = *cachedGroup(kFloorGroup);
    QVERIFY(lib()->wallGroupResOpt(gone, ROOT_WALL_GROUP_ID, OPT_DELETE));
    m_sim.server()->clearRequests();
    m_page->executeComplexOpt();
    // The refresh drops the row, says once in a 提示 box that the edits were dropped, and leaves no
    // group, empty fields, disabled buttons and an empty editor.
    QCOMPARE(shownGroups(), QStringList{"指挥中心"});
    QCOMPARE(m_boxes->boxes.size(), 1);
    QCOMPARE(m_boxes->boxes.first().title, QStringLiteral("提示"));
    QCOMPARE(m_boxes->boxes.first().text, QStringLiteral("显示区域[一楼会议区]已被删除，未保存的修改已放弃。"));
    QCOMPARE(MessageBoxRecorder::buttonTexts(m_boxes->boxes.first()), QStringList{"确定"});
    QVERIFY(!table()->currentItem());
    QCOMPARE(w<QLineEdit>("lineEdit_Name")->text(), QString());
    for (const char* name : {"pushButton_Reset", "pushButton_Modify", "pushButton_Save", "pushButton_Remove"})
        QVERIFY(!button(name)->isEnabled());
    QVERIFY(view()->currentGroup().isNull());
    QVERIFY(view()->walls().isEmpty());
    QVERIFY(!view()->hasEdits());

    // Nothing is asked again, nothing of the edits is sent.
    m_page->executeComplexOpt();
    QVERIFY(clickGroup(QStringLiteral("指挥中心")));
    QCOMPARE(m_boxes->boxes.size(), 1);
    QCOMPARE(view()->currentGroup(), kCommandGroup);
    QVERIFY(m_sim.changes().isEmpty());
    SimResourceStore::StoredWall stored;
    // Neither the delete of 值班坐席 nor 新墙 reached the store.
    QVERIFY(m_sim.store()->wall(kSeat, &stored));
    QVERIFY(!m_sim.store()->names(SimResourceStore::Wall).contains(QStringLiteral("新墙")));

    // A group deleted elsewhere without edits here goes without a word.
    GROUP_RESOURCE command = *cachedGroup(kCommandGroup);
    // 指挥中心 deleted the same way, with no edits here, empties the table without a box.
    QVERIFY(lib()->wallGroupResOpt(command, ROOT_WALL_GROUP_ID, OPT_DELETE));
    m_page->executeComplexOpt();
    QCOMPARE(m_boxes->boxes.size(), 1);
    QVERIFY(view()->currentGroup().isNull());
    QVERIFY(shownGroups().isEmpty());
}

void TestShowAreaMgr::wallDeletedElsewhere_data()
{
    QTest::addColumn<QString>("edit");  // what this console did to 值班坐席 before
    QTest::addColumn<QString>("then");  // how this console goes on
    QTest::addColumn<QStringList>("boxes");
    const QString dropped = QStringLiteral("显示墙[值班坐席]已被删除，未保存的修改已放弃。");
    QTest::newRow("moved, 保存配置") << "moved" << "save" << QStringList{dropped};
    // Left untouched here, 值班坐席's deletion is told once by the save; moved here, the text adds
    // that the edits were dropped.
    QTest::newRow("untouched, 保存配置") << "untouched" << "save" << QStringList{"显示墙[值班坐席]已被删除。"};
    // Deleted here too: the server's state matches this console's edit, so there is nothing to
    // tell.
    QTest::newRow("deleted here too, 保存配置") << "deleted" << "save" << QStringList{};
    QTest::newRow("moved, the page shown again") << "moved" << "shown again" << QStringList{dropped};
    // Untouched and only refreshed: the wall goes without a box.
    QTest::newRow("untouched, the page shown again") << "untouched" << "shown again" << QStringList{};
    QTest::newRow("moved, 是 to the leave question") << "moved" << "leave" << QStringList{kUnsavedFloor, dropped};
    QTest::newRow("moved, 是 to the question on closing") << "moved" << "close"
                                                        << QStringList{kUnsavedFloor, dropped};
}

// Another console deletes 值班坐席 while this one holds its tile, and a move
// of 会议室拼接屏: the move reaches the server, the wall's tile and edits
// go, and the operator hears of it once; later saves send nothing for it
// and say nothing.
void TestShowAreaMgr::wallDeletedElsewhere()
{
    // 会议室拼接屏 is moved down first, the edit that must reach the server whatever happens to 值班坐席.
    QFETCH(QString, edit);
    QFETCH(QString, then);
    QFETCH(QStringList, boxes);
    QVERIFY(clickGroup(QStringLiteral("一楼会议区")));
    select(kMeetingWall);
    QVERIFY(menu(0, 0, QStringLiteral("向下移动")));
    if (edit == QStringLiteral("moved")) {
        select(kSeat);
        // 值班坐席, stored at row 1, column 3, moves one column left.
        QVERIFY(menu(0, 2, QStringLiteral("向左移动")));
    } else if (edit == QStringLiteral("deleted")) {
        select(kSeat);
        QVERIFY(menu(0, 2, QStringLiteral("删除显示墙")));
    }
    // The other console: the server drops the wall, this console's caches
    // still hold it.
    QVERIFY(lib()->wallResOpt(*lib()->idGetVideoWallRes(kSeat), kFloorGroup, OPT_DELETE));
    QVERIFY(lib()->idGetVideoWallRes(kSeat));
    m_sim.server()->clearRequests();
    QVERIFY(m_boxes->boxes.isEmpty());

    if (then == QStringLiteral("save")) {
        click("pushButton_Save");
    } else if (then == QStringLiteral("shown again")) {
        m_page->executeComplexOpt();
        click("pushButton_Save");
    } else if (then == QStringLiteral("close")) {
        m_boxes->answer(Yes);
        // Answered 是, confirmLeave returns true: the page may be closed once the edits are
        // handled.
        QVERIFY(m_page->confirmLeave());
    } else {
        m_boxes->answer(Yes);
        QVERIFY(clickGroup(QStringLiteral("指挥中心")));
    }
    // The text of each box recorded, compared in order with the row's list.
    QStringList texts;
    for (const MessageBoxes::Box& box : qAsConst(m_boxes->boxes))
        texts << box.text;
    QCOMPARE(texts, boxes);
    if (!boxes.isEmpty()) {
        QCOMPARE(m_boxes->boxes.last().title, QStringLiteral("提示"));
        QCOMPARE(MessageBoxRecorder::buttonTexts(m_boxes->boxes.last()), QStringList{"确定"});
    }
    // The other edit is stored, nothing of 值班坐席 is kept.
    SimResourceStore::StoredWall stored;
    QVERIFY(m_sim.store()->wall(kMeetingWall, &stored));
    QCOMPARE(int(stored.geometry.posRow), 2);
    QVERIFY(!m_sim.store()->wall(kSeat, &stored));
    QVERIFY(!view()->hasEdits());
    QVERIFY(!childIds(cachedGroup(kFloorGroup)).contains(kSeat));
    // After leaving, the page is on the group clicked; the test clicks 一楼会议区 again to check its
    // layout.
    if (then == QStringLiteral("leave")) {
        // Out of the group: on to the one clicked.
        QCOMPARE(table()->currentItem()->data(Qt::UserRole).toUuid(), kCommandGroup);
        QCOMPARE(view()->currentGroup(), kCommandGroup);
        QVERIFY(clickGroup(QStringLiteral("一楼会议区")));
    }
    QCOMPARE(view()->currentGroup(), kFloorGroup);
    const QMap<QString, QPair<int, int>> shown{{QStringLiteral("会议室拼接屏"), {2, 1}},
                                               {QStringLiteral("接待区拼接屏"), {2, 2}}};
    QCOMPARE(shownWalls(), shown);
    // QTRY_VERIFY, as the tile goes only once the event loop runs.
    QTRY_VERIFY(!tile(kSeat));

    // Saved again: nothing for it, no word.
    m_sim.server()->clearRequests();
    click("pushButton_Save");
    QCOMPARE(m_boxes->boxes.size(), boxes.size());
    QList<QUuid> sent;
    for (const WallRequest& r : m_sim.changes())
        sent << r.wallId;
    // Only 会议室拼接屏 and 接待区拼接屏 are sent, in that order, and no box is added.
    QCOMPARE(sent, (QList<QUuid>{kMeetingWall, kColumnWall}));
    QVERIFY(!view()->hasEdits());
}

void TestShowAreaMgr::questionWhileTheTableIsRefilled()
{
    editFloorGroup();
    // While the question is open the page is shown again: the rows are made
    // anew, the clicked one among them.
    m_boxes->whileOpen = [this](const MessageBoxes::Box&) { m_page->executeComplexOpt(); };
    m_boxes->answer(No);
    clickGroup(QStringLiteral("指挥中心"));
    // Cleared so that no later box in this test opens with a refresh.
    m_boxes->whileOpen = nullptr;
    QCOMPARE(m_boxes->boxes.size(), 1);
    // The clicked row survives the rebuild: 否 dropped the edits and the page shows 指挥中心 with the
    // floor group's store untouched.
    QCOMPARE(table()->currentItem()->data(Qt::UserRole).toUuid(), kCommandGroup);
    QCOMPARE(w<QLineEdit>("lineEdit_Name")->text(), QStringLiteral("指挥中心"));
    QCOMPARE(view()->currentGroup(), kCommandGroup);
    QCOMPARE(shownWalls().keys(), QStringList{"指挥中心大屏"});
    checkFloorUntouched();
}

void TestShowAreaMgr::hurriedOperator()
{
    // 会议室拼接屏 moved down, 测试墙 added, then 指挥中心 clicked: twice
    // stayed with ("取消", then Escape).
    QVERIFY(clickGroup(QStringLiteral("一楼会议区")));
    select(kMeetingWall);
    QVERIFY(menu(0, 0, QStringLiteral("向下移动")));
    addWall(0, 1, QStringLiteral("测试墙"));
    // 取消 and then a closed box, both keeping the page on 一楼会议区 with its edits.
    m_boxes->answer(Cancel);
    clickGroup(QStringLiteral("指挥中心"));
    m_boxes->answer(Closed);
    clickGroup(QStringLiteral("指挥中心"));
    QCOMPARE(m_boxes->boxes.size(), 2);
    QCOMPARE(view()->currentGroup(), kFloorGroup);
    QCOMPARE(table()->currentItem()->data(Qt::UserRole).toUuid(), kFloorGroup);
    // 接待区拼接屏 onto the cell the meeting wall took: refused, not an edit.
    select(kColumnWall);
    // Refused because 会议室拼接屏 took row 2, column 1, the cell left of 接待区拼接屏.
    QVERIFY(menu(1, 1, QStringLiteral("向左移动")));
    QCOMPARE(m_boxes->boxes.size(), 3);
    QCOMPARE(m_boxes->boxes.at(2).text, QStringLiteral("该位置已有显示墙[会议室拼接屏]，不能移动！"));
    // Return takes the question's default, "是(Y)".
    clickGroup(QStringLiteral("指挥中心"));
    QCOMPARE(m_boxes->boxes.size(), 4);
    checkUnsavedQuestion(m_boxes->boxes.at(3), kUnsavedFloor);
    QCOMPARE(view()->currentGroup(), kCommandGroup);

    // Back: the group as the server has it now, without a question.
    QVERIFY(clickGroup(QStringLiteral("一楼会议区")));
    QCOMPARE(m_boxes->boxes.size(), 4);
    const QMap<QString, QPair<int, int>> saved{{QStringLiteral("会议室拼接屏"), {2, 1}},
                                               {QStringLiteral("值班坐席"), {1, 3}},
                                               {QStringLiteral("接待区拼接屏"), {2, 2}},
                                               {QStringLiteral("测试墙"), {1, 2}}};
    // The stored layout: 接待区拼接屏 still at (2, 2) since its move was refused, 测试墙 at (1, 2), four
    // children in all.
    QCOMPARE(shownWalls(), saved);
    SimResourceStore::StoredWall stored;
    QVERIFY(m_sim.store()->wall(kMeetingWall, &stored));
    QCOMPARE(int(stored.geometry.posRow), 2);
    QVERIFY(m_sim.store()->names(SimResourceStore::Wall).contains(QStringLiteral("测试墙")));
    QCOMPARE(m_sim.store()->children(kFloorGroup).size(), 4);
}

void TestShowAreaMgr::hurriedMovesOfTheHighlight()
{
    // Edits on 一楼会议区; the highlight dragged off it and the question
    // closed, twice, then an arrow key and "取消": each time the highlight
    // comes back to the group whose edits the editor holds.
    editFloorGroup();
    // The question closed after a press-drag, then 取消 after another, then 取消 after Ctrl+End.
    m_boxes->answer(Closed);
    RowMover::pressDrag(table(), 0, 1);
    checkStayedWithFloorEdits();
    m_boxes->answer(Cancel);
    RowMover::pressDrag(table(), 0, 1);
    checkStayedWithFloorEdits();
    m_boxes->answer(Cancel);
    RowMover::key(table(), Qt::Key_End, Qt::ControlModifier);
    checkStayedWithFloorEdits();
    // Three questions asked and nothing sent, the page back on the edited group each time.
    QCOMPARE(m_boxes->boxes.size(), 3);
    QVERIFY(m_sim.changes().isEmpty());
    // "删除" there deletes what is highlighted, edits and all.
    m_boxes->answer(Yes);
    // 是 to the delete question removes the highlighted group with its edits.
    click("pushButton_Remove");
    QCOMPARE(m_boxes->boxes.size(), 4);
    QCOMPARE(m_boxes->boxes.last().text, QStringLiteral("是否删除选中配置"));
    QCOMPARE(m_sim.changes().size(), 1);
    QCOMPARE(m_sim.changes().first().wallId, kFloorGroup);
    QCOMPARE(shownGroups(), QStringList{"指挥中心"});
    QVERIFY(cachedGroup(kCommandGroup));
}

// Edits on 一楼会议区, the button pressed on 指挥中心 and held while the
// event loop runs: nothing is asked until it is let go, and then once.
void TestShowAreaMgr::nothingIsToldWhileTheButtonIsDown()
{
    editFloorGroup();
    m_boxes->answer(Cancel);
    QWidget* rows = table()->viewport();
    // The centre of row 1, 指挥中心, where the button is pressed and held.
    const QPoint at = table()->visualItemRect(table()->item(1, 0)).center();
    QTest::mousePress(rows, Qt::LeftButton, Qt::NoModifier, at);
    // Events run while the button is still down: no question yet and the editor still on 一楼会议区.
    QCoreApplication::processEvents();
    QVERIFY(m_boxes->boxes.isEmpty());
    QCOMPARE(view()->currentGroup(), kFloorGroup);
    QTest::mouseRelease(rows, Qt::LeftButton, Qt::NoModifier, at);
    // After the release the question comes once, and 取消 keeps the page as it was.
    QCoreApplication::processEvents();
    QCOMPARE(m_boxes->boxes.size(), 1);
    checkUnsavedQuestion(m_boxes->boxes.first(), kUnsavedFloor);
    checkStayedWithFloorEdits();
}

// Edits on 一楼会议区, an arrow key, and the page shown again before the
// move is told: the refresh puts the highlight back on the group the editor
// shows, and the move it replaced is not told afterwards (it would show
// that group afresh, and ask about its edits for nothing).
void TestShowAreaMgr::aRefreshTakesTheMoveNotToldYet()
{
    editFloorGroup();
    // Down moves the current row before the page has told the editor of the move.
    QTest::keyClick(table(), Qt::Key_Down);
    // The refresh comes before the event loop runs the move on.
    m_page->executeComplexOpt();
    QCoreApplication::processEvents();
    // Once events run, no question comes and the page stays on the edited group.
    QVERIFY(m_boxes->boxes.isEmpty());
    checkStayedWithFloorEdits();
}

// As it was found: 值班坐席 selected, then a right-click on an empty cell.
// The menu there offers no delete, so 值班坐席 stays, and "保存配置" sends
// the group as it was.
void TestShowAreaMgr::menuOnAnEmptyCellLeavesTheSelectedWall()
{
    QVERIFY(clickGroup(QStringLiteral("一楼会议区")));
    select(kSeat);
    // Both actions at the empty cell (1, 0), stored row 2, column 1, with 值班坐席 selected.
    for (const QString& action : {QStringLiteral("删除显示墙"), QStringLiteral("向下移动")}) {
        bool chosen = true;
        // Expects menuAction to succeed while chosen comes back false: the action was not taken.
        QVERIFY(PainterDriver::menuAction(view(), cellMiddle(view(), 1, 0), action, &chosen));
        QVERIFY(!chosen);
    }
    QVERIFY(tile(kSeat));
    QVERIFY(tile(kSeat)->isSelected());
    QVERIFY(!view()->hasEdits());
    // The save sends only modifies, 值班坐席 stored where it was at row 1, column 3.
    click("pushButton_Save");
    QVERIFY(m_boxes->boxes.isEmpty());
    for (const WallRequest& r : m_sim.changes())
        QCOMPARE(r.op, quint32(OPT_MODIFY));
    checkFloorUntouched();
    SimResourceStore::StoredWall stored;
    QVERIFY(m_sim.store()->wall(kSeat, &stored));
    QCOMPARE(int(stored.geometry.posRow), 1);
    QCOMPARE(int(stored.geometry.posCol), 3);
}

void TestShowAreaMgr::searchHoldsAfterARefresh_data()
{
    QTest::addColumn<QString>("clicked"); // the group clicked before the search, if any
    QTest::addColumn<QString>("search");
    QTest::addColumn<QStringList>("shown");
    QTest::newRow("nothing clicked") << QString() << "中心" << QStringList{"指挥中心"};
    QTest::newRow("the group found clicked") << "指挥中心" << "中心" << QStringList{"指挥中心"};
    // The search text is typed but 查找 is not clicked before the page is hidden.
    QTest::newRow("typed, not searched yet") << "指挥中心" << "" << QStringList{"指挥中心"};
}

// A search, then the page shown again: the rows are made anew, and listed
// as the search field says; the group clicked stays, with its fields.
void TestShowAreaMgr::searchHoldsAfterARefresh()
{
    // Each row clicks at most 指挥中心 before the search.
    QFETCH(QString, clicked);
    QFETCH(QString, search);
    QFETCH(QStringList, shown);
    if (!clicked.isEmpty())
        QVERIFY(clickGroup(clicked));
    QLineEdit* text = w<QLineEdit>("lineEdit_Systemset");
    if (search.isEmpty()) {
        // Typed, and the page left before "查找".
        text->setText(QStringLiteral("中心"));
    } else {
        text->setText(search);
        click("pushButton_Search");
        QCOMPARE(shownGroups(), shown);
    }
    m_page->hide();
    m_page->show();
    QTRY_COMPARE(m_sim.requestCount(SimDataServer::GetRes), m_sim.walkRequests());
    // After the refresh the list follows the field's text, even when 查找 was never clicked.
    QCOMPARE(shownGroups(), shown);
    QCOMPARE(text->text(), QStringLiteral("中心"));
    QVERIFY(m_boxes->boxes.isEmpty());
    if (clicked.isEmpty()) {
        QVERIFY(!table()->currentItem());
    } else {
        QCOMPARE(table()->currentItem()->text(), clicked);
        QCOMPARE(w<QLineEdit>("lineEdit_Name")->text(), clicked);
        // kCommandGroup, as 指挥中心 is the only group the rows click.
        QCOMPARE(view()->currentGroup(), kCommandGroup);
    }
    // pushButton_Reset_1 still lists both groups after the refresh.
    click("pushButton_Reset_1");
    QCOMPARE(shownGroups().size(), 2);
}

VELMORANT_WIDGET_TEST_MAIN(TestShowAreaMgr)
#include "tst_showareamgr.moc"
