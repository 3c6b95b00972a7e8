// The rights half of the user page against the simulated data server: what
// a pick of a user loads, the moves and filters, the wall-area rows and the
// picker, and what "权限保存" writes, read back from the server's store.

#include "users/calluser.h"
#include "users/cnewedit.h"
#include "walls/csplicewallac.h"

#include "messageboxrecorder.h"
#include "rightssim.h"
#include "rowmover.h"
#include "widgettest.h"

#include <QAbstractItemView>
#include <QCheckBox>
#include <QComboBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QShowEvent>
#include <QTabWidget>
#include <QTableWidget>
#include <QTreeWidget>

#include <memory>

using namespace ClientLib;
using namespace RightsSim;

namespace {

// Collects the text of each Qt warning raised during one test function; init() empties it, and
// damagedBlocks() counts the lines that name a damaged channel block. Other message types are not
// kept.
QStringList g_warnings;
// The handler that qInstallMessageHandler returned in initTestCase(). recordingHandler passes
// every message on to it, and cleanupTestCase() puts it back.
QtMessageHandler g_previousHandler = nullptr;

// Keeps a copy of each warning, then hands every message, warning or not, to the earlier handler,
// so the test log still shows all of them.
void recordingHandler(QtMsgType type, const QMessageLogContext& ctx, const QString& msg)
{
    if (type == QtWarningMsg)
        g_warnings.append(msg);
    g_previousHandler(type, ctx, msg);
}

// Looks up a widget of the page by its object name through field(). The tests use the object names
// as the page gives them, such as "tableWidget_UserList".
template <typename T>
T* w(CAllUser* page, const char* name)
{
    return field<T>(page, name);
}

// Every rights list the tests inspect is a QTreeWidget: three signal trees (全权限, 普通权限, 无权限) and
// two channel trees (assigned and unassigned).
QTreeWidget* tree(CAllUser* page, const char* name)
{
    return w<QTreeWidget>(page, name);
}

// QTest::mouseClick with no position clicks the middle of the widget. A click on a disabled button
// emits nothing, which is how tests check that "权限保存" is off.
void click(QWidget* button)
{
    QTest::mouseClick(button, Qt::LeftButton);
}

// Clicks the user row whose first column matches `name` at the centre of that cell, as the mouse
// would. It returns false when no row has that name, and also when the page keeps another row
// current afterwards, as it does when the question about unsaved edits is answered with 取消. Tests
// that expect to stay on the old row therefore call it without QVERIFY.
bool pick(CAllUser* page, const QString& name)
{
    auto* t = w<QTableWidget>(page, "tableWidget_UserList");
    for (int row = 0; row < t->rowCount(); ++row) {
        if (t->item(row, 0)->text() == name) {
            QTest::mouseClick(t->viewport(), Qt::LeftButton, Qt::NoModifier,
                              t->visualItemRect(t->item(row, 0)).center());
            // The click's handlers may queue more work, such as the question about unsaved edits
            // or the reload of the rights. This runs that work before the current row is read.
            QCoreApplication::processEvents(); // the rights area lays itself out
            return t->currentRow() == row;
        }
    }
    return false;
}

// "Group[child,child] Group[...]"; hidden items left out when asked. Audio
// channels show as "ch:N name", devices without their "多功能设备：" prefix.
QString treeText(QTreeWidget* tree, bool visibleOnly = false)
{
    // One entry per top-level item, that is per group or per device, in tree order. An empty tree
    // gives an empty string, which tests compare with QString().
    QStringList groups;
    for (int i = 0; i < tree->topLevelItemCount(); ++i) {
        const QTreeWidgetItem* g = tree->topLevelItem(i);
        // With `visibleOnly`, a group the filter hid is left out as a whole, and so are its hidden
        // children. This is how the filter tests read what the operator sees.
        if (visibleOnly && g->isHidden())
            continue;
        QStringList children;
        for (int c = 0; c < g->childCount(); ++c) {
            const QTreeWidgetItem* child = g->child(c);
            if (visibleOnly && child->isHidden())
                continue;
            // Signal items fill only column 0, so they show as their bare name. Channel items also
            // have a name in column 1: column 0 "ch:3" and column 1 "三号" give "ch:3 三号".
            children << (child->text(1).isEmpty() ? child->text(0) : child->text(0) + ' ' + child->text(1));
        }
        QString name = g->text(0);
        // The prefix is removed only from group labels, so device rows read "功放一" and compare
        // directly with the device part of select()'s "功放一/ch:3" labels.
        name.remove(QStringLiteral("多功能设备："));
        groups << name + '[' + children.join(',') + ']';
    }
    return groups.join(' ');
}

// Selects the named items (leaf texts, column 0) of a tree with the mouse,
// adding to the selection.
void select(QTreeWidget* tree, const QStringList& names)
{
    // Walks every leaf of every group. A name that occurs under more than one group is clicked in
    // each of them.
    for (int i = 0; i < tree->topLevelItemCount(); ++i) {
        QTreeWidgetItem* g = tree->topLevelItem(i);
        for (int c = 0; c < g->childCount(); ++c) {
            QTreeWidgetItem* child = g->child(c);
            // Channel labels repeat across devices ("ch:1" sits under both 功放一 and 功放二), so a
            // channel can also be named as "device/channel". QString::remove changes the copy that
            // text() returned, not the item.
            const QString label = g->text(0).remove(QStringLiteral("多功能设备：")) + '/' + child->text(0);
            // A bare leaf name such as "大厅摄像机" matches wherever the signal is, which lets
            // savedFlags() select it in all three trees without knowing which one holds it.
            if (names.contains(child->text(0)) || names.contains(label)) {
                // visualItemRect gives an empty rectangle for an item that is scrolled or folded
                // out of view. Scrolling first gives the click a real target.
                tree->scrollToItem(child);
                // Control holds the selection already made, so a list of names builds up one
                // selection instead of keeping only the last click.
                QTest::mouseClick(tree->viewport(), Qt::LeftButton, Qt::ControlModifier,
                                  tree->visualItemRect(child).center());
            }
        }
    }
}

// Cell widgets of the area table. Going by form(), column 1 is the wall box and columns 2 to 5 are
// the start row, start column, end row and end column. The result is null when the cell holds no
// combo box.
QComboBox* combo(CAllUser* page, int row, int column)
{
    return qobject_cast<QComboBox*>(w<QTableWidget>(page, "tableWidget_SpliceWall")->cellWidget(row, column));
}

// Column 0 holds a plain container with the check box inside it, so the box is looked up among the
// container's children. A row without a container gives null.
QCheckBox* check(CAllUser* page, int row)
{
    QWidget* holder = w<QTableWidget>(page, "tableWidget_SpliceWall")->cellWidget(row, 0);
    return holder ? holder->findChild<QCheckBox*>() : nullptr;
}

// Chooses an item of a combo box through its popup, as the mouse does.
void choose(QComboBox* box, int index)
{
    // The popup is opened and its list clicked, rather than calling setCurrentIndex, so the page
    // sees the signals a real choice produces. The QTRY and QCOMPARE macros return from this
    // helper on failure; the calling test is marked failed but goes on to its next line.
    box->showPopup();
    QAbstractItemView* view = box->view();
    QTRY_VERIFY(view->isVisible());
    // The rectangle of the wanted entry in the popup list. Its centre is where the mouse click
    // lands.
    const QRect rect = view->visualRect(view->model()->index(index, 0));
    QTest::mouseClick(view->viewport(), Qt::LeftButton, Qt::NoModifier, rect.center());
    // The popup closes on its own after the click. Waiting for that keeps the next step from
    // reaching a box whose popup is still open.
    QTRY_VERIFY(!view->isVisible());
    QCOMPARE(box->currentIndex(), index);
}

// The same through the popup's keys: arrows, then Return in the open list.
void chooseByKeys(QComboBox* box, int index)
{
    box->showPopup();
    QAbstractItemView* view = box->view();
    QTRY_VERIFY(view->isVisible());
    // The number of arrow presses is the distance from the current entry: from index 1 to index 3
    // it is two Down presses, from 3 to 0 three Up presses. Return then takes the highlighted
    // entry and closes the list.
    const int from = box->currentIndex();
    for (int i = from; i < index; ++i)
        QTest::keyClick(view, Qt::Key_Down);
    for (int i = from; i > index; --i)
        QTest::keyClick(view, Qt::Key_Up);
    QTest::keyClick(view, Qt::Key_Return);
    // As in choose(), the final compare makes sure the keys landed on the intended entry and not
    // one row off.
    QTRY_VERIFY(!view->isVisible());
    QCOMPARE(box->currentIndex(), index);
}

int currentUserRow(CAllUser* page)
{
    // -1 when the list has no current row, as after a reload or after a filter hides the user.
    return w<QTableWidget>(page, "tableWidget_UserList")->currentRow();
}

QString currentUser(CAllUser* page)
{
    auto* t = w<QTableWidget>(page, "tableWidget_UserList");
    // An empty string when no row is current. checkShows() and the unsaved-edit tests compare the
    // result with user names.
    return t->currentRow() < 0 ? QString() : t->item(t->currentRow(), 0)->text();
}

bool rightsAreaShown(CAllUser* page)
{
    // QWidget::isHidden reports an explicit hide of this widget itself, not whether its window is
    // on screen. The page hides this content widget when no user's rights are loaded.
    return !w<QWidget>(page, "scrollAreaWidgetContents")->isHidden();
}

void showAgain(QWidget* page)
{
    // What restoring the minimised main window delivers to the page.
    QShowEvent show;
    // The event is sent straight to the page, which is not really hidden first. processEvents then
    // runs whatever the page queued on show: the refresh, or the question that comes ahead of it.
    QCoreApplication::sendEvent(page, &show);
    QCoreApplication::processEvents();
}

// The edit the tests leave unsaved: 车库摄像机 moved to "全权限".
void grantGarage(CAllUser* page)
{
    // This only works while 车库摄像机 is in "无权限", which holds with the seeds the callers use. Its
    // flag value once saved is 7, which shows as "S4:0x7" in the checks after a save.
    select(tree(page, "treeWidget_NoAccess"), {"车库摄像机"});
    click(w<QPushButton>(page, "pushButton_HightAc"));
    // A failed check here returns from this helper only. The caller then goes on, with its own
    // test already marked failed.
    QVERIFY(treeText(tree(page, "treeWidget_HightAccess")).contains(QStringLiteral("车库摄像机")));
}

// The answers to the question about unsaved edits: 是(Y), 否(N), 取消.
void unsavedAnswers()
{
    // The answer is the button index handed to MessageBoxRecorder::answer in the order of the
    // question's buttons. Other tables also use -1 for a box closed without any button.
    QTest::addColumn<int>("answer");
    QTest::newRow("是") << 0;
    QTest::newRow("否") << 1;
    QTest::newRow("取消") << 2;
}

// askedAboutDuty() compares the first recorded box with this exact text, including the Chinese
// quotation marks around the name.
const QString kUnsavedDuty = QStringLiteral("用户“值班员”的权限修改尚未保存，是否保存？");
// "权限保存" with no user's rights on screen.
const QString kNothingToSave = QStringLiteral("请先选择要保存权限的用户！");

QString wallTag(const QUuid& id)
{
    // Walls the fixtures know get short tags. Any other id is written out in full as
    // QUuid::toString, as savedOrderAndKeptEntries() expects for the unknown wall it keeps.
    return id == kW1 ? "W1" : id == kW2 ? "W2" : id == kW3 ? "W3" : id.toString();
}

// Each area row as "wall:startRow,startCol,endRow,endCol", the numbers as shown.
QStringList areaRows(CAllUser* page)
{
    // One string per table row, in table order. Tests compare whole lists, so the row order on
    // screen is part of what they check.
    QStringList out;
    auto* table = w<QTableWidget>(page, "tableWidget_SpliceWall");
    for (int row = 0; row < table->rowCount(); ++row) {
        QComboBox* wall = combo(page, row, 1);
        // A row whose wall was never chosen shows "-". Its bound boxes are empty too, so a freshly
        // added row reads "-:,,,".
        QString text = wall->currentIndex() < 0 ? QStringLiteral("-") : wallTag(wall->currentData().toUuid());
        text += ':';
        QStringList bounds;
        for (int c = 2; c <= 5; ++c)
            bounds << combo(page, row, c)->currentText();
        out << text + bounds.join(',');
    }
    return out;
}

// The server's wall rights in record order, with their bounds exactly as stored. For the same area
// these numbers are one less than those of areaRows().
QStringList storedAreas(const Store::AccessRecord& r)
{
    QStringList out;
    for (const Store::WallRight& a : r.wallRights)
        out << QStringLiteral("%1:%2,%3,%4,%5")
                   .arg(wallTag(a.wallId))
                   .arg(a.startRow)
                   .arg(a.startCol)
                   .arg(a.endRow)
                   .arg(a.endCol);
    return out;
}

QStringList storedAudio(const Store::AccessRecord& r)
{
    QStringList out;
    // Any device other than the two known ones shows as "D?". Its channel number is kept, so an
    // entry such as "D1:99" for a channel the device lacks can still be told apart.
    for (const Store::AudioRight& a : r.audioRights)
        out << QStringLiteral("%1:%2").arg(a.deviceId == kD1 ? "D1" : a.deviceId == kD2 ? "D2" : "D?").arg(a.channel);
    return out;
}

// The 无权限 tree of a user with no signal rights: every group and signal in the simulator's order.
// Tests use it for "nothing granted".
const QString kAllSignals = QStringLiteral("DHD[主席台电脑,值班电脑] AHD[大厅摄像机,车库摄像机] CV[模拟一] NET[抓屏]");
// Every channel unassigned. Within a device the channels keep their listed order, 1, 3, 10, not
// text order.
const QString kAllChannels = QStringLiteral("功放一[ch:1 一号,ch:3 三号,ch:10 十号] 功放二[ch:1 一号二,ch:12 十二号]");

// The page as the main window shows it maximised at 1366 × 768.
const QSize kSmallPage(1230, 610);
// And at 1920 × 1080, on the screenshots' X server (whose fonts and scale
// leave the page a little smaller than a plain screen of that size would).
const QSize kLargePage(1718, 902);
// Both, by the screen's name.
const QList<QPair<QByteArray, QSize>> kScreens{{"1920 × 1080", kLargePage}, {"1366 × 768", kSmallPage}};

QTableWidget* userList(CAllUser* page)
{
    // The same table that pick() and currentUser() read. Its rows are users, and columns 0 and 1
    // hold the name and the level.
    return w<QTableWidget>(page, "tableWidget_UserList");
}

int userRow(CAllUser* page, const QString& name)
{
    // Returns -1 when no row has that name, which is how buttonsActOnTheHighlightedUser() checks
    // that a deleted user is gone.
    QTableWidget* t = userList(page);
    for (int row = 0; row < t->rowCount(); ++row)
        if (t->item(row, 0)->text() == name)
            return row;
    return -1;
}

// The rights half's title as shown; empty when hidden.
QString rightsTitle(CAllUser* page)
{
    // isVisible, unlike isHidden, also needs the page's window to be on screen. The label counts
    // as shown only when the operator could see it.
    auto* title = w<QLabel>(page, "label_RightsOf");
    return title->isVisible() ? title->text() : QString();
}

QString titleOf(const QString& user)
{
    // The title the page is expected to show above a user's rights; editsKeptOnTheirOwnRow()
    // checks that it follows a rename.
    return QStringLiteral("用户“%1”的权限").arg(user);
}

// What each user's "全权限" tree shows as seeded by highlightSeed().
QString fullRightsOf(const QString& user)
{
    // These strings match highlightSeed(). Any other user, 访客 or root among them, has nothing in
    // 全权限, so the empty string is the expected tree text.
    if (user == QStringLiteral("运维管理员"))
        return QStringLiteral("DHD[主席台电脑]");
    if (user == QStringLiteral("值班员"))
        return QStringLiteral("AHD[大厅摄像机]");
    return QString();
}

// 运维管理员 with 主席台电脑 and 值班员 with 大厅摄像机 at full rights.
QJsonObject highlightSeed()
{
    // Flag value 7 puts a signal in 全权限, as the "none to full" row of savedFlags_data() also
    // shows. The two users hold different signals, so a tree showing one user's rights cannot pass
    // for the other's.
    return resources({access(kOps, signalEntries({{kS1, 7}})), access(kDuty, signalEntries({{kS3, 7}}))});
}

QUuid idOf(const QString& user)
{
    // Searches the simulator's user list by name and returns a null QUuid when the name is absent.
    // rightsFollowTheHighlight() uses it to read stored records by user name.
    for (const User& u : users())
        if (u.name == user)
            return u.id;
    return QUuid();
}

// The page and its rights half show `user` alone: highlighted and
// selected, its rights with its name above them.
void checkShows(CAllUser* page, const QString& user)
{
    QTableWidget* t = userList(page);
    // The current row must be the user's row, and only that row may be selected.
    QCOMPARE(currentUser(page), user);
    // Two selected items are one whole row of the two-column list, so this also rules out a second
    // row being selected.
    QCOMPARE(t->selectedItems().size(), 2);
    QCOMPARE(t->selectedItems().first()->row(), t->currentRow());
    // A system administrator's rights are never shown: no rights area, no title, and "权限保存"
    // disabled.
    if (user == QLatin1String("root")) {
        QVERIFY(!rightsAreaShown(page));
        QCOMPARE(rightsTitle(page), QString());
        QVERIFY(!w<QPushButton>(page, "pushButton_SaveAccess")->isEnabled());
        return;
    }
    QVERIFY(rightsAreaShown(page));
    QCOMPARE(rightsTitle(page), titleOf(user));
    QVERIFY(w<QPushButton>(page, "pushButton_SaveAccess")->isEnabled());
}

// The rights area scrolled so that `widget` is a third down its view.
void scrollTo(CAllUser* page, QWidget* widget)
{
    auto* scroll = w<QScrollArea>(page, "scrollArea");
    // The widget's top edge in the coordinates of the scroll area's content. The scroll value is
    // that offset less a third of the visible height. QScrollBar clamps the value into its range,
    // so a widget near the top gives 0.
    const int y = widget->mapTo(scroll->widget(), QPoint(0, 0)).y();
    scroll->verticalScrollBar()->setValue(y - scroll->viewport()->height() / 3);
}

QScrollBar* areaBar(CAllUser* page)
{
    // The scroll bar of the whole rights area, as opposed to the scroll bars of the lists inside
    // it.
    return w<QScrollArea>(page, "scrollArea")->verticalScrollBar();
}

// Whether a combo box of the page holds the focus.
bool aBoxHasFocus()
{
    // Any QComboBox holding the application's focus counts, whichever window it is in. The wheel
    // tests use this to show that scrolling over a box does not focus it.
    return qobject_cast<QComboBox*>(QApplication::focusWidget()) != nullptr;
}

} // namespace

// QtTest runs the private slots in the order they are declared. initTestCase() and
// cleanupTestCase() run once each, and init() and cleanup() run around every test function and
// every row of its data table.
class TestRights : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void cleanupTestCase();

    void form();
    void loading_data();
    void loading();
    void damagedBlocks();
    void systemAdministratorIsLeftAlone();

    void moveIntoFullRights();
    void lastSignalTakesItsGroup();
    void audioMoves();
    void signalFilter();
    void audioFilter();
    void movesTakeOnlyWhatIsInSight_data();
    void movesTakeOnlyWhatIsInSight();

    void newRowPickedWhileAnotherIsCurrent();
    void checkBoxMakesItsRowCurrent();
    void boundsChangeThePicker();
    void removingTheFirstOfThreeRows();
    void removeAndClearAsk_data();
    void removeAndClearAsk();
    void showDuringTheRemoveQuestion();

    void firstSaveAddsWithEveryMode();
    void laterSaveKeepsTheModeList();
    void savedFlags_data();
    void savedFlags();
    void savedOrderAndKeptEntries();
    void areasSaved();
    void sameNamedWallsKeepTheirIds();
    void entriesKeptAfterAFailedSignalList();
    void saveRefused();

    void invertedAreaRefused_data();
    void invertedAreaRefused();

    void unsavedOnPick_data();
    void unsavedOnPick();
    void noQuestionWithoutEdits();
    void unsavedSaveRefused_data();
    void unsavedSaveRefused();
    void unsavedOnShow_data();
    void unsavedOnShow();
    void unsavedOnLeavingTheTab_data();
    void unsavedOnLeavingTheTab();
    void unsavedGoWithTheDeletedUser();
    void unsavedOnAFilterHidingTheUser_data();
    void unsavedOnAFilterHidingTheUser();
    void filterHidingTheUserClearsItsRights();
    void editsKeptOnTheirOwnRow();
    void unsavedBeforeLeaving();
    void demotedSystemAdministratorGetsItsOwnRights();
    void unsavedAnsweredByKeys_data();
    void unsavedAnsweredByKeys();
    void cancelClickedTwiceInAHurry_data();
    void cancelClickedTwiceInAHurry();

    void wheelScrollsTheRightsArea();
    void wheelOverAreaRowsScrollsThemFirst();

    void theSlipAsFound_data();
    void theSlipAsFound();
    void rightsFollowTheHighlight_data();
    void rightsFollowTheHighlight();
    void unsavedRightsOnEveryMove_data();
    void unsavedRightsOnEveryMove();
    void buttonsActOnTheHighlightedUser_data();
    void buttonsActOnTheHighlightedUser();
    void hurriedOperator();
    void arrowKeysFromTheKeyboard_data();
    void arrowKeysFromTheKeyboard();
    void arrowKeysInTheRightsTrees();
    void findRightAfterAMove();
    void saveWithAnAdministratorHighlighted();
    void rightsFitWithoutSidewaysScroll_data();
    void rightsFitWithoutSidewaysScroll();

private:
    // Builds, sizes, loads and shows the page, and clears the server's request log, so the test
    // starts from a shown page with nothing counted. 1600 × 900 is the default size; the layout
    // tests pass the screen sizes of kScreens.
    std::unique_ptr<CAllUser> openPage(const QSize& size = QSize(1600, 900));
    // The question about unsaved edits, checked; false when it is not the
    // only box so far.
    bool askedAboutDuty() const;

    // Started once and reseeded before each test function. The tests use both `m_server.` and
    // `m_server->`.
    Server m_server;
    // Records the message boxes the page raises and answers them as told. A fresh one is made for
    // each test, and it is null between tests.
    MessageBoxRecorder* m_boxes = nullptr;
};

void TestRights::initTestCase()
{
    // The handler goes in before the server starts, so warnings from start-up are recorded too.
    g_previousHandler = qInstallMessageHandler(recordingHandler);
    // Answers of the simulated server may come late on a busy machine.
    TessafoldManage::setServerWaitScaleForTest(10);
    // The same server runs for the whole run. Each test only reseeds its store.
    m_server.start();
}

void TestRights::init()
{
    // Each test starts with no access records at all. Tests that need records seed again before
    // openPage(), and that second seed replaces this one.
    m_server.seed(resources({}));
    g_warnings.clear();
    // A new recorder for every test function, so its box list is empty and no answer from an
    // earlier test is left in it.
    m_boxes = new MessageBoxRecorder;
}

void TestRights::cleanup()
{
    // The recorder goes before the posted deletions are run, so nothing the next test does reaches
    // this test's recorder.
    delete m_boxes;
    m_boxes = nullptr;
    lib()->closeAutoHeart();
    // processEvents called outside a running event loop does not process DeferredDelete events.
    // They are sent here explicitly, so objects this test scheduled for deletion are gone before
    // the next test starts.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCoreApplication::processEvents();
}

void TestRights::cleanupTestCase()
{
    m_server.stop();
    qInstallMessageHandler(g_previousHandler);
    TessafoldManage::setServerWaitScaleForTest(1);
}

std::unique_ptr<CAllUser> TestRights::openPage(const QSize& size)
{
    // A fresh page for each call. The unique_ptr the test holds destroys it at the end of the test
    // function, before cleanup() runs.
    auto page = std::make_unique<CAllUser>();
    page->resize(size);
    // The data is loaded before the page is shown. show() then queues one more refresh.
    page->reloadAll();
    page->show();
    // The show queues a refresh; running it here means the test starts with the lists as the page
    // built them.
    QCoreApplication::processEvents(); // the refresh the show queued
    // Later checks count the requests and operations of the test's own steps only, not those of
    // loading.
    m_server->clearRequests();
    return page;
}

// ------------------------------------------------------------------ loading

void TestRights::form()
{
    // No seed beyond init(), so 值班员 has no record and every signal is in 无权限.
    auto page = openPage();
    QVERIFY(pick(page.get(), QStringLiteral("值班员")));
    auto* table = w<QTableWidget>(page.get(), "tableWidget_SpliceWall");
    QStringList heads;
    for (int c = 0; c < table->columnCount(); ++c)
        heads << table->horizontalHeaderItem(c)->text();
    // The area table's six column titles, in order. combo() and check() depend on this column
    // layout.
    QCOMPARE(heads, QStringList({"选中", "显示墙", "起始行", "起始列", "结束行", "结束列"}));
    QTreeWidget* audio = tree(page.get(), "treeWidget_Distribute");
    QCOMPARE(audio->headerItem()->text(0), QStringLiteral("通道号"));
    QCOMPARE(audio->headerItem()->text(1), QStringLiteral("名字"));
    // Halves and sixths of the widths shown, as the page fits them.
    QCOMPARE(audio->header()->sectionSize(0), audio->viewport()->width() / 2);
    QCOMPARE(table->horizontalHeader()->sectionSize(4), table->viewport()->width() / 6);
    // The sections add up to the viewport's width exactly, so no part of the table lies out of
    // sight.
    QCOMPARE(table->horizontalHeader()->length(), table->viewport()->width()); // the last one stretches
    // The wall picker exists under the name SpliceWall. boundsChangeThePicker() grabs it as an
    // image to test what it shows.
    QVERIFY(w<CSpliceWallAc>(page.get(), "SpliceWall"));
    // Groups and devices cannot be picked; signals and channels can.
    QTreeWidget* none = tree(page.get(), "treeWidget_NoAccess");
    // Group rows are not selectable, so select() and the move buttons deal with signals only.
    // Signal items carry their id in UserRole and their name as the tooltip.
    QVERIFY(!(none->topLevelItem(0)->flags() & Qt::ItemIsSelectable));
    QVERIFY(none->topLevelItem(0)->child(0)->flags() & Qt::ItemIsSelectable);
    QCOMPARE(none->topLevelItem(0)->child(0)->data(0, Qt::UserRole).toUuid(), kS1);
    QCOMPARE(none->topLevelItem(0)->child(0)->toolTip(0), QStringLiteral("主席台电脑"));
    QTreeWidget* un = tree(page.get(), "treeWidget_UnDistribute");
    // Device rows show the "多功能设备：" prefix that treeText() and select() strip. Their channel items
    // carry the channel number as an int in UserRole.
    QCOMPARE(un->topLevelItem(0)->text(0), QStringLiteral("多功能设备：功放一"));
    QVERIFY(!(un->topLevelItem(0)->flags() & Qt::ItemIsSelectable));
    QCOMPARE(un->topLevelItem(0)->child(0)->data(0, Qt::UserRole).toInt(), 1);
}

void TestRights::loading_data()
{
    // Each row seeds the access records and names what the five trees and the area rows must show
    // for 值班员.
    QTest::addColumn<QJsonArray>("accessList");
    QTest::addColumn<QString>("high");
    QTest::addColumn<QString>("low");
    QTest::addColumn<QString>("none");
    QTest::addColumn<QString>("assigned");
    QTest::addColumn<QString>("unassigned");
    QTest::addColumn<QStringList>("areas");

    // Only 运维管理员 has a record here, so 值班员 shows nothing granted: every signal in 无权限 and every
    // channel unassigned.
    QTest::newRow("no record") << QJsonArray{access(kOps, signalEntries({{kS1, 7}}))} << "" << "" << kAllSignals
                               << "" << kAllChannels << QStringList();
    // The test expects 0x17 in 全权限, 0x21 in 普通权限, and 0x10 and 0 in 无权限. The second entry of
    // 主席台电脑, with 0, does not move it: the first entry places the signal.
    QTest::newRow("flags and a duplicate")
        << QJsonArray{access(kDuty, signalEntries({{kS1, 0x17}, {kS2, 0x21}, {kS3, 0x10}, {kS4, 0}, {kS1, 0}}))}
        << "DHD[主席台电脑]" << "DHD[值班电脑]" << "AHD[大厅摄像机,车库摄像机] CV[模拟一] NET[抓屏]" << "" << kAllChannels
        << QStringList();
    // Entries naming no listed signal, wall, device or channel (channel 99 of a known device, for
    // one) show nothing and leave the rest as though there were no record.
    QTest::newRow("unknown signal, wall, device, channel")
        << QJsonArray{access(kDuty, signalEntries({{kUnknownSignal, 7}}), wallEntries({{kUnknownWall, 0, 0, 0, 0}}),
                             audioEntries({{kUnknownDevice, 1}, {kD1, 99}, {kD3, 5}}))}
        << "" << "" << kAllSignals << "" << kAllChannels << QStringList();
    // The expected rows come grouped by wall, 墙A's first, with the two areas of 墙B in record
    // order. Each bound shows one more than stored: 0,0,0,1 becomes 1,1,1,2.
    QTest::newRow("two areas on one wall")
        << QJsonArray{access(kDuty, {}, wallEntries({{kW2, 0, 0, 0, 1}, {kW1, 1, 1, 1, 2}, {kW2, 1, 2, 2, 3}}))}
        << "" << "" << kAllSignals << "" << kAllChannels << QStringList({"W1:2,2,2,3", "W2:1,1,1,2", "W2:2,3,3,4"});
    // A stored -1 start shows as the wall's first row or column and a -1 end as its last: on 墙A (2
    // × 3) all -1 show as 1,1,2,3. On 墙B (3 × 4) the end row 5, past the wall, shows as 3, the
    // last row.
    QTest::newRow("stored -1 bounds")
        << QJsonArray{access(kDuty, {}, wallEntries({{kW1, -1, -1, -1, -1}, {kW2, 1, -1, 5, 2}}))}
        << "" << "" << kAllSignals << "" << kAllChannels << QStringList({"W1:1,1,2,3", "W2:2,1,3,3"});
    // kW3 is the second wall named 墙A, two rows by two columns, so 0,0,1,1 covers all of it.
    QTest::newRow("second wall of a name")
        << QJsonArray{access(kDuty, {}, wallEntries({{kW3, 0, 0, 1, 1}}))}
        << "" << "" << kAllSignals << "" << kAllChannels << QStringList({"W3:1,1,2,2"});
    // Assigned channels appear in the device's own channel order, 1 then 3, not in the record's
    // 3-then-1 order. The unassigned tree keeps the rest.
    QTest::newRow("channels split")
        << QJsonArray{access(kDuty, {}, {}, audioEntries({{kD1, 3}, {kD2, 12}, {kD1, 1}}))}
        << "" << "" << kAllSignals << "功放一[ch:1 一号,ch:3 三号] 功放二[ch:12 十二号]"
        << "功放一[ch:10 十号] 功放二[ch:1 一号二]" << QStringList();
}

void TestRights::loading()
{
    QFETCH(QJsonArray, accessList);
    // This replaces the empty seed from init() before the page loads.
    m_server.seed(resources(accessList));
    auto page = openPage();
    QVERIFY(pick(page.get(), QStringLiteral("值班员")));
    QTEST(treeText(tree(page.get(), "treeWidget_HightAccess")), "high");
    QTEST(treeText(tree(page.get(), "treeWidget_LowAccess")), "low");
    QTEST(treeText(tree(page.get(), "treeWidget_NoAccess")), "none");
    QTEST(treeText(tree(page.get(), "treeWidget_Distribute")), "assigned");
    QTEST(treeText(tree(page.get(), "treeWidget_UnDistribute")), "unassigned");
    QTEST(areaRows(page.get()), "areas");
    // Loading sends nothing.
    QVERIFY(m_server.operations().isEmpty());
    // Another user and back: the same again, nothing doubled.
    QVERIFY(pick(page.get(), QStringLiteral("访客")));
    QCOMPARE(treeText(tree(page.get(), "treeWidget_NoAccess")), kAllSignals);
    QVERIFY(areaRows(page.get()).isEmpty());
    QVERIFY(pick(page.get(), QStringLiteral("值班员")));
    QTEST(treeText(tree(page.get(), "treeWidget_NoAccess")), "none");
    QTEST(areaRows(page.get()), "areas");
}

void TestRights::damagedBlocks()
{
    // Each device carries a raw channel block. The existing comments say what is wrong with each
    // one; the expected tree text below shows which channels survive.
    const QJsonArray devices{
        // A second name runs past the end.
        rawDevice(QUuid("{b3000000-0000-4000-8000-000000000011}"), "坏一", 3, "03000000e4b88307000000" "100000004142"),
        // A negative length first.
        rawDevice(QUuid("{b3000000-0000-4000-8000-000000000012}"), "坏二", 2, "ffffffff4101000000"),
        // A huge length after one good entry.
        rawDevice(QUuid("{b3000000-0000-4000-8000-000000000013}"), "坏三", 2, "02000000414202000000" "ffffff7f"),
        // Fewer entries than claimed, and a channel word cut short.
        rawDevice(QUuid("{b3000000-0000-4000-8000-000000000014}"), "坏四", 4, "010000004309000000" "0000000001"),
        // No bytes at all.
        rawDevice(QUuid("{b3000000-0000-4000-8000-000000000015}"), "坏五", 5, ""),
        // A NUL inside the name ends it.
        rawDevice(QUuid("{b3000000-0000-4000-8000-000000000016}"), "好六", 1, "040000004400454605000000"),
    };
    // No access records; the extra devices come after the simulator's own devices.
    m_server.seed(resources({}, devices));
    auto page = openPage();
    QVERIFY(pick(page.get(), QStringLiteral("值班员")));
    // The damaged blocks give either the channels read before the damage or no device row at all:
    // 坏二 and 坏五 do not appear. 好六 shows its one channel, named by the text before the NUL.
    QCOMPARE(treeText(tree(page.get(), "treeWidget_UnDistribute")),
             kAllChannels + QStringLiteral(" 坏一[ch:7 七] 坏三[ch:2 AB] 坏四[ch:9 C] 好六[ch:5 D]"));
    int damaged = 0;
    for (const QString& line : qAsConst(g_warnings))
        damaged += line.contains(QLatin1String("audio channel block damaged"));
    // At least five warnings carry this text, which is one per damaged device if each is reported
    // once. More than that also passes.
    QVERIFY(damaged >= 5);
}

void TestRights::systemAdministratorIsLeftAlone()
{
    // root has a record with a full-rights signal. Picking root must not load it.
    m_server.seed(resources({access(kRoot, signalEntries({{kS1, 7}}))}));
    auto page = openPage();
    QVERIFY(pick(page.get(), QStringLiteral("值班员")));
    // pick() still succeeds: root's row becomes current even though its rights stay unshown.
    QVERIFY(pick(page.get(), QStringLiteral("root")));
    // Nothing reloaded: the trees still hold 值班员's rights.
    QCOMPARE(treeText(tree(page.get(), "treeWidget_NoAccess")), kAllSignals);
    // The button is disabled for root, so the click sends nothing and raises no box.
    click(w<QPushButton>(page.get(), "pushButton_SaveAccess"));
    QVERIFY(m_server.operations().isEmpty());
    QVERIFY(m_boxes->boxes.isEmpty());
}

// ------------------------------------------------------------ moves, filters

void TestRights::moveIntoFullRights()
{
    // S2 (值班电脑) and S5 (模拟一) at flag 1 start in 普通权限. The rest start in 无权限.
    m_server.seed(resources({access(kDuty, signalEntries({{kS2, 1}, {kS5, 1}}))}));
    auto page = openPage();
    QVERIFY(pick(page.get(), QStringLiteral("值班员")));
    // A selection in two trees at once: one "全权限" press moves both.
    select(tree(page.get(), "treeWidget_LowAccess"), {"值班电脑"});
    select(tree(page.get(), "treeWidget_NoAccess"), {"车库摄像机", "抓屏"});
    click(w<QPushButton>(page.get(), "pushButton_HightAc"));
    // The groups come in the order the items arrive in 全权限: the 无权限 items, AHD and NET, first,
    // then DHD from 普通权限.
    QCOMPARE(treeText(tree(page.get(), "treeWidget_HightAccess")), QStringLiteral("AHD[车库摄像机] NET[抓屏] DHD[值班电脑]"));
    QCOMPARE(treeText(tree(page.get(), "treeWidget_LowAccess")), QStringLiteral("CV[模拟一]"));
    QCOMPARE(treeText(tree(page.get(), "treeWidget_NoAccess")), QStringLiteral("DHD[主席台电脑] AHD[大厅摄像机]"));
    // Nothing selected: nothing moves.
    tree(page.get(), "treeWidget_NoAccess")->clearSelection();
    tree(page.get(), "treeWidget_LowAccess")->clearSelection();
    click(w<QPushButton>(page.get(), "pushButton_HightAc"));
    // With nothing selected in any tree, the button press leaves every tree as it was.
    QCOMPARE(treeText(tree(page.get(), "treeWidget_LowAccess")), QStringLiteral("CV[模拟一]"));
}

void TestRights::lastSignalTakesItsGroup()
{
    // 大厅摄像机 is the only signal in 全权限, so moving it leaves no group row behind there.
    m_server.seed(resources({access(kDuty, signalEntries({{kS3, 7}}))}));
    auto page = openPage();
    QVERIFY(pick(page.get(), QStringLiteral("值班员")));
    select(tree(page.get(), "treeWidget_HightAccess"), {"大厅摄像机"});
    click(w<QPushButton>(page.get(), "pushButton_LowAc"));
    // The empty string shows that the AHD group row left 全权限 along with its last signal.
    QCOMPARE(treeText(tree(page.get(), "treeWidget_HightAccess")), QString());
    QCOMPARE(treeText(tree(page.get(), "treeWidget_LowAccess")), QStringLiteral("AHD[大厅摄像机]"));
    select(tree(page.get(), "treeWidget_LowAccess"), {"大厅摄像机"});
    click(w<QPushButton>(page.get(), "pushButton_NoAc"));
    QCOMPARE(treeText(tree(page.get(), "treeWidget_LowAccess")), QString());
    // Into the group already there, at its end.
    QCOMPARE(treeText(tree(page.get(), "treeWidget_NoAccess")),
             QStringLiteral("DHD[主席台电脑,值班电脑] AHD[车库摄像机,大厅摄像机] CV[模拟一] NET[抓屏]"));
}

void TestRights::audioMoves()
{
    // With no record, every channel starts unassigned.
    auto page = openPage();
    QVERIFY(pick(page.get(), QStringLiteral("值班员")));
    // Channels are named with their device, since ch:1 exists under both 功放一 and 功放二.
    select(tree(page.get(), "treeWidget_UnDistribute"), {"功放一/ch:10", "功放二/ch:1"});
    click(w<QPushButton>(page.get(), "pushButton_Add"));
    QCOMPARE(treeText(tree(page.get(), "treeWidget_Distribute")), QStringLiteral("功放一[ch:10 十号] 功放二[ch:1 一号二]"));
    QCOMPARE(treeText(tree(page.get(), "treeWidget_UnDistribute")),
             QStringLiteral("功放一[ch:1 一号,ch:3 三号] 功放二[ch:12 十二号]"));
    // The device item keeps its id: back again, it joins its own device.
    tree(page.get(), "treeWidget_UnDistribute")->clearSelection();
    select(tree(page.get(), "treeWidget_Distribute"), {"功放二/ch:1"});
    click(w<QPushButton>(page.get(), "pushButton_Remove"));
    QCOMPARE(treeText(tree(page.get(), "treeWidget_Distribute")), QStringLiteral("功放一[ch:10 十号]"));
    QCOMPARE(treeText(tree(page.get(), "treeWidget_UnDistribute")),
             QStringLiteral("功放一[ch:1 一号,ch:3 三号] 功放二[ch:12 十二号,ch:1 一号二]"));
}

void TestRights::signalFilter()
{
    auto page = openPage();
    QVERIFY(pick(page.get(), QStringLiteral("值班员")));
    QTreeWidget* none = tree(page.get(), "treeWidget_NoAccess");
    // The edit and the button numbered 3 belong to the 无权限 tree. Tree text read with visibleOnly
    // shows what the filter leaves.
    auto* edit = w<QLineEdit>(page.get(), "lineEdit_SignalAc3");
    edit->setText(QStringLiteral("摄像机"));
    click(w<QPushButton>(page.get(), "BTN_SignalFind3"));
    // The filter matches signal names by substring, and a group shows only its matching signals.
    QCOMPARE(treeText(none, true), QStringLiteral("AHD[大厅摄像机,车库摄像机]"));
    // A group's own name shows all of it.
    edit->setText(QStringLiteral("DH"));
    click(w<QPushButton>(page.get(), "BTN_SignalFind3"));
    // The group name DHD contains "DH", so the whole group shows, both signals included.
    QCOMPARE(treeText(none, true), QStringLiteral("DHD[主席台电脑,值班电脑]"));
    // Case counts.
    edit->setText(QStringLiteral("dhd"));
    click(w<QPushButton>(page.get(), "BTN_SignalFind3"));
    // Nothing matches "dhd", so every group is hidden.
    QCOMPARE(treeText(none, true), QString());
    // Another group's buttons leave this tree alone.
    click(w<QPushButton>(page.get(), "BTN_SignalReset1"));
    QCOMPARE(treeText(none, true), QString());
    click(w<QPushButton>(page.get(), "BTN_SignalReset3"));
    QVERIFY(edit->text().isEmpty());
    QCOMPARE(treeText(none, true), kAllSignals);
}

void TestRights::audioFilter()
{
    auto page = openPage();
    QVERIFY(pick(page.get(), QStringLiteral("值班员")));
    QTreeWidget* un = tree(page.get(), "treeWidget_UnDistribute");
    // The channel filter works on the channel column's text as a substring: "ch:1" also matches
    // ch:10 and ch:12.
    w<QLineEdit>(page.get(), "lineEdit_AudioNoAc")->setText(QStringLiteral("ch:1"));
    click(w<QPushButton>(page.get(), "BTN_AudioFind2"));
    QCOMPARE(treeText(un, true), QStringLiteral("功放一[ch:1 一号,ch:10 十号] 功放二[ch:1 一号二,ch:12 十二号]"));
    // The channel name counts too; a device without a match hides.
    w<QLineEdit>(page.get(), "lineEdit_AudioNoAc")->setText(QStringLiteral("三"));
    // "三" appears only in the name 三号, so the name column counts as well. 功放二 has no match and is
    // hidden.
    click(w<QPushButton>(page.get(), "BTN_AudioFind2"));
    QCOMPARE(treeText(un, true), QStringLiteral("功放一[ch:3 三号]"));
    click(w<QPushButton>(page.get(), "BTN_AudioReset2"));
    QCOMPARE(treeText(un, true), kAllChannels);
}

void TestRights::movesTakeOnlyWhatIsInSight_data()
{
    // from: tree picked in; picked: the two items; edit and find: the filter's edit and button;
    // text: filter text; move: button pressed; to: destination tree; moved and left: expected tree
    // text afterwards.
    QTest::addColumn<QByteArray>("from");
    QTest::addColumn<QStringList>("picked");
    QTest::addColumn<QByteArray>("edit");
    QTest::addColumn<QByteArray>("find");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QByteArray>("move");
    QTest::addColumn<QByteArray>("to");
    QTest::addColumn<QString>("moved");
    QTest::addColumn<QString>("left");

    // "摄像机" hides 主席台电脑 but not 车库摄像机. Only the latter reaches 全权限, and 主席台电脑 stays in 无权限.
    QTest::newRow("signals") << QByteArray("treeWidget_NoAccess") << QStringList{"主席台电脑", "车库摄像机"}
                             << QByteArray("lineEdit_SignalAc3") << QByteArray("BTN_SignalFind3") << "摄像机"
                             << QByteArray("pushButton_HightAc") << QByteArray("treeWidget_HightAccess")
                             << "AHD[车库摄像机]" << "DHD[主席台电脑,值班电脑] AHD[大厅摄像机] CV[模拟一] NET[抓屏]";
    // "NET" hides the whole CV group, so 模拟一 stays in 无权限 though selected, and only 抓屏 moves to
    // 普通权限.
    QTest::newRow("a hidden group") << QByteArray("treeWidget_NoAccess") << QStringList{"模拟一", "抓屏"}
                                    << QByteArray("lineEdit_SignalAc3") << QByteArray("BTN_SignalFind3") << "NET"
                                    << QByteArray("pushButton_LowAc") << QByteArray("treeWidget_LowAccess")
                                    << "NET[抓屏]" << "DHD[主席台电脑,值班电脑] AHD[大厅摄像机,车库摄像机] CV[模拟一]";
    // "三" hides 功放二, so its selected ch:12 stays unassigned and only ch:3 moves.
    QTest::newRow("audio channels") << QByteArray("treeWidget_UnDistribute") << QStringList{"功放一/ch:3", "功放二/ch:12"}
                                    << QByteArray("lineEdit_AudioNoAc") << QByteArray("BTN_AudioFind2") << "三"
                                    << QByteArray("pushButton_Add") << QByteArray("treeWidget_Distribute")
                                    << "功放一[ch:3 三号]" << "功放一[ch:1 一号,ch:10 十号] 功放二[ch:1 一号二,ch:12 十二号]";
}

// Items picked, then a filter that hides some of them: a move takes only
// those still in sight, and a save stores only them.
void TestRights::movesTakeOnlyWhatIsInSight()
{
    QFETCH(QByteArray, from);
    QFETCH(QStringList, picked);
    QFETCH(QByteArray, edit);
    QFETCH(QByteArray, find);
    QFETCH(QString, text);
    QFETCH(QByteArray, move);
    QFETCH(QByteArray, to);
    auto page = openPage();
    QVERIFY(pick(page.get(), QStringLiteral("值班员")));
    select(tree(page.get(), from.constData()), picked);
    // Both items are selected before the filter runs. The move then has to skip the hidden one
    // itself.
    QCOMPARE(tree(page.get(), from.constData())->selectedItems().size(), 2);
    w<QLineEdit>(page.get(), edit.constData())->setText(text);
    click(w<QPushButton>(page.get(), find.constData()));
    click(w<QPushButton>(page.get(), move.constData()));
    // Both trees are read in full, hidden items included. The hidden selected item must still be
    // where it was.
    QTEST(treeText(tree(page.get(), to.constData())), "moved");
    QTEST(treeText(tree(page.get(), from.constData())), "left");

    // 值班员 had no record, so the save adds one. Its single entry is the item that moved.
    click(w<QPushButton>(page.get(), "pushButton_SaveAccess"));
    bool found = false;
    const Store::AccessRecord stored = m_server.record(kDuty, &found);
    QVERIFY(found);
    // Whether the rows moved signals or channels, exactly one right is stored in total.
    QCOMPARE(stored.signalRights.size() + stored.audioRights.size(), 1);
}

// ------------------------------------------------------------------- areas

void TestRights::newRowPickedWhileAnotherIsCurrent()
{
    // One area on 墙B, stored 0,1,1,2, shown 1,2,2,3.
    m_server.seed(resources({access(kDuty, {}, wallEntries({{kW2, 0, 1, 1, 2}}))}));
    auto page = openPage();
    QVERIFY(pick(page.get(), QStringLiteral("值班员")));
    auto* table = w<QTableWidget>(page.get(), "tableWidget_SpliceWall");
    // Row 0 current.
    QTest::mouseClick(check(page.get(), 0), Qt::LeftButton);
    QCOMPARE(table->currentRow(), 0);
    click(w<QPushButton>(page.get(), "BTN_Add"));
    QCOMPARE(table->rowCount(), 2);
    QCOMPARE(table->currentRow(), 0); // a new row is not current
    QCOMPARE(areaRows(page.get()), QStringList({"W2:1,2,2,3", "-:,,,"}));
    // Choosing a wall fills the bounds with the whole wall: 2 rows by 3 columns gives 1,1,2,3.
    choose(combo(page.get(), 1, 1), 0); // 墙A, 2 × 3
    QCOMPARE(areaRows(page.get()), QStringList({"W2:1,2,2,3", "W1:1,1,2,3"}));
    // Choosing on the new row makes it current and moves the single check mark to it.
    QCOMPARE(table->currentRow(), 1);
    QVERIFY(!check(page.get(), 0)->isChecked());
    QVERIFY(check(page.get(), 1)->isChecked());
    // The picker shows the new row's whole wall.
    const QImage image = w<CSpliceWallAc>(page.get(), "SpliceWall")->grab().toImage();
    // A point a sixth across and three quarters down falls in the first column and second row of a
    // 2 × 3 wall, so the area drawn covers the lower left too.
    QCOMPARE(image.pixelColor(image.width() / 6, image.height() * 3 / 4), QColor("blue"));
    // Saved as shown.
    click(w<QPushButton>(page.get(), "pushButton_SaveAccess"));
    // Saved counting from 0, in table order, with the new row after the loaded one.
    QCOMPARE(storedAreas(m_server.record(kDuty)), QStringList({"W2:0,1,1,2", "W1:0,0,1,2"}));
}

void TestRights::checkBoxMakesItsRowCurrent()
{
    // Two rows, one on each wall, each covering one cell.
    m_server.seed(resources({access(kDuty, {}, wallEntries({{kW1, 0, 0, 0, 0}, {kW2, 0, 0, 0, 0}}))}));
    auto page = openPage();
    QVERIFY(pick(page.get(), QStringLiteral("值班员")));
    auto* table = w<QTableWidget>(page.get(), "tableWidget_SpliceWall");
    // Only one box is checked at a time: checking row 1 leaves row 0 unchecked.
    QTest::mouseClick(check(page.get(), 1), Qt::LeftButton);
    QCOMPARE(table->currentRow(), 1);
    QVERIFY(!check(page.get(), 0)->isChecked());
    QTest::mouseClick(check(page.get(), 0), Qt::LeftButton);
    QCOMPARE(table->currentRow(), 0);
    QVERIFY(check(page.get(), 0)->isChecked());
    QVERIFY(!check(page.get(), 1)->isChecked());
    // Unchecking the current row's box leaves it current.
    QTest::mouseClick(check(page.get(), 0), Qt::LeftButton);
    QCOMPARE(table->currentRow(), 0);
    QVERIFY(!check(page.get(), 0)->isChecked());
}

void TestRights::boundsChangeThePicker()
{
    // The area covers all of 墙B: rows 0 to 2 and columns 0 to 3 as stored, so every cell starts
    // inside it.
    m_server.seed(resources({access(kDuty, {}, wallEntries({{kW2, 0, 0, 2, 3}}))}));
    auto page = openPage();
    QVERIFY(pick(page.get(), QStringLiteral("值班员")));
    QTest::mouseClick(check(page.get(), 0), Qt::LeftButton);
    auto* picker = w<CSpliceWallAc>(page.get(), "SpliceWall");
    // 3 × 4: each cell a third high and a quarter wide.
    auto cell = [picker](int row, int col) {
        const QImage image = picker->grab().toImage();
        return image.pixelColor(int((col - 0.4) * image.width() / 4), int((row - 0.3) * image.height() / 3));
    };
    QCOMPARE(cell(1, 1), QColor("blue"));
    // Index 1 is start row 2 and index 2 is start column 3. The area shrinks to rows 2 to 3 and
    // columns 3 to 4.
    choose(combo(page.get(), 0, 2), 1); // start row 2
    choose(combo(page.get(), 0, 3), 2); // start column 3
    // Cells outside the new area are drawn light grey and cells inside it blue, as the samples
    // show.
    QCOMPARE(cell(1, 1), QColor("lightgrey"));
    QCOMPARE(cell(2, 2), QColor("lightgrey"));
    QCOMPARE(cell(2, 3), QColor("blue"));
    QCOMPARE(cell(3, 4), QColor("blue"));
}

void TestRights::removingTheFirstOfThreeRows()
{
    // Three rows, one per wall, each a single cell.
    m_server.seed(resources({access(kDuty, {}, wallEntries({{kW1, 0, 0, 0, 0}, {kW2, 0, 0, 0, 0}, {kW3, 0, 0, 0, 0}}))}));
    auto page = openPage();
    QVERIFY(pick(page.get(), QStringLiteral("值班员")));
    auto* table = w<QTableWidget>(page.get(), "tableWidget_SpliceWall");
    QTest::mouseClick(check(page.get(), 0), Qt::LeftButton);
    // 0 answers 是 to the question the removal asks.
    m_boxes->answer(0);
    click(w<QPushButton>(page.get(), "BTN_Remove"));
    // Only the checked first row goes. The other two move up to rows 0 and 1.
    QCOMPARE(areaRows(page.get()), QStringList({"W2:1,1,1,1", "W3:1,1,1,1"}));
    // After the removal no row is current.
    QCOMPARE(table->currentRow(), -1);
    // Each box still picks its own row.
    QTest::mouseClick(check(page.get(), 1), Qt::LeftButton);
    QCOMPARE(table->currentRow(), 1);
    QVERIFY(check(page.get(), 1)->isChecked());
    QVERIFY(!check(page.get(), 0)->isChecked());
    QTest::mouseClick(check(page.get(), 0), Qt::LeftButton);
    QCOMPARE(table->currentRow(), 0);
    QVERIFY(check(page.get(), 0)->isChecked());
    QVERIFY(!check(page.get(), 1)->isChecked());
}

void TestRights::removeAndClearAsk_data()
{
    // button: the table button pressed; answer: the button index given to the question, -1 for
    // closing it; question: its text; rowsLeft: rows afterwards, out of two.
    QTest::addColumn<QString>("button");
    QTest::addColumn<int>("answer");
    QTest::addColumn<QString>("question");
    QTest::addColumn<int>("rowsLeft");
    QTest::newRow("remove, 是") << "BTN_Remove" << 0 << "是否删除选中项?" << 1;
    QTest::newRow("remove, 否") << "BTN_Remove" << 1 << "是否删除选中项?" << 2;
    QTest::newRow("remove, closed") << "BTN_Remove" << -1 << "是否删除选中项?" << 2;
    // Clearing removes every row, not only the current one.
    QTest::newRow("clear, 是") << "BTN_Clear" << 0 << "是否清除所有?" << 0;
    QTest::newRow("clear, 否") << "BTN_Clear" << 1 << "是否清除所有?" << 2;
}

void TestRights::removeAndClearAsk()
{
    QFETCH(QString, button);
    QFETCH(int, answer);
    m_server.seed(resources({access(kDuty, {}, wallEntries({{kW1, 0, 0, 0, 0}, {kW2, 0, 0, 0, 0}}))}));
    auto page = openPage();
    QVERIFY(pick(page.get(), QStringLiteral("值班员")));
    // Row 1 is made current first. 删除 acts on it, 清除 on all rows.
    QTest::mouseClick(check(page.get(), 1), Qt::LeftButton);
    m_boxes->answer(answer);
    click(w<QPushButton>(page.get(), qPrintable(button)));
    // Exactly one question, whatever the answer.
    QCOMPARE(m_boxes->boxes.size(), 1);
    QTEST(m_boxes->boxes.at(0).text, "question");
    QCOMPARE(m_boxes->boxes.at(0).title, QStringLiteral("提示"));
    auto* table = w<QTableWidget>(page.get(), "tableWidget_SpliceWall");
    QTEST(table->rowCount(), "rowsLeft");
    // The column count and headers stay as they were, even after 清除 removes every row.
    QCOMPARE(table->columnCount(), 6);
    QCOMPARE(table->horizontalHeaderItem(1)->text(), QStringLiteral("显示墙"));
    // No current row: removing asks nothing.
    if (table->rowCount() < 2) {
        table->setCurrentItem(nullptr);
        click(w<QPushButton>(page.get(), "BTN_Remove"));
        QCOMPARE(m_boxes->boxes.size(), 1);
    }
}

void TestRights::showDuringTheRemoveQuestion()
{
    m_server.seed(resources({access(kDuty, {}, wallEntries({{kW1, 0, 0, 0, 0}, {kW2, 0, 0, 0, 0}}))}));
    auto page = openPage();
    QVERIFY(pick(page.get(), QStringLiteral("值班员")));
    QTest::mouseClick(check(page.get(), 0), Qt::LeftButton);
    // -1 marks that the callback never ran. After the callback, it holds the number of list
    // requests seen while the box was open.
    int listsWhileOpen = -1;
    // Runs while the removal question is open: a show reaches the page then, and the callback
    // counts the list requests made up to that point.
    m_boxes->whileOpen = [&](const MessageBoxes::Box&) {
        QShowEvent show;
        QCoreApplication::sendEvent(page.get(), &show);
        QCoreApplication::processEvents();
        listsWhileOpen = m_server->requests(SimDataServer::EnumRes).size();
    };
    m_boxes->answer(0);
    click(w<QPushButton>(page.get(), "BTN_Remove"));
    // The asked row went; the refresh waited for the box and runs after.
    QCOMPARE(listsWhileOpen, 0);
    QCOMPARE(areaRows(page.get()), QStringList({"W2:1,1,1,1"}));
    // Seven list requests make up the refresh, the same count unsavedOnShow() expects. QTRY waits
    // until at least that many have come.
    QTRY_VERIFY(m_server->requests(SimDataServer::EnumRes).size() >= 7);
    // After the refresh no user is current, so the rights area is hidden.
    QVERIFY(field<QWidget>(page.get(), "scrollAreaWidgetContents")->isHidden());
}

// -------------------------------------------------------------------- save

void TestRights::firstSaveAddsWithEveryMode()
{
    // 访客 has no record, so its first save must add one.
    auto page = openPage();
    QVERIFY(pick(page.get(), QStringLiteral("访客")));
    select(tree(page.get(), "treeWidget_NoAccess"), {"主席台电脑"});
    click(w<QPushButton>(page.get(), "pushButton_HightAc"));
    select(tree(page.get(), "treeWidget_UnDistribute"), {"功放一/ch:3"});
    click(w<QPushButton>(page.get(), "pushButton_Add"));
    click(w<QPushButton>(page.get(), "pushButton_SaveAccess"));
    const QList<SimRequest> ops = m_server.operations();
    // One operation only: an add of the access kind, with the head that headOf() reads from the
    // request.
    QCOMPARE(ops.size(), 1);
    QCOMPARE(ops.at(0).command, quint32(SimDataServer::OptAdd));
    QCOMPARE(headOf(ops.at(0)), qMakePair(quint32(RES_ACCESS), Store::kindUuid(RES_ACCESS)));
    bool found = false;
    const Store::AccessRecord r = m_server.record(kGuest, &found);
    QVERIFY(found);
    QCOMPARE(r.id, kGuest);
    // Full rights are stored as 7, and the assigned channel as device D1, channel 3.
    QCOMPARE(signalFlags(r), QStringList({"S1:0x7"}));
    QCOMPARE(storedAudio(r), QStringList({"D1:3"}));
    // A new record gets a mode right for each of three modes, kMode1 first and kMode3 last. Only
    // the middle one's value is checked, and it is 1.
    QCOMPARE(r.modeRights.size(), 3);
    QCOMPARE(r.modeRights.at(0).modeId, kMode1);
    QCOMPARE(r.modeRights.at(2).modeId, kMode3);
    QCOMPARE(r.modeRights.at(1).value, 1);
    QVERIFY(m_boxes->boxes.isEmpty());
}

void TestRights::laterSaveKeepsTheModeList()
{
    // The record already lists one mode, kMode2. Saves must keep that list as it is.
    m_server.seed(resources({access(kDuty, signalEntries({{kS1, 7}}), {}, {}, {kMode2})}));
    auto page = openPage();
    QVERIFY(pick(page.get(), QStringLiteral("值班员")));
    select(tree(page.get(), "treeWidget_HightAccess"), {"主席台电脑"});
    // Moving the signal to 普通权限 changes its stored flags from 7 to 1.
    click(w<QPushButton>(page.get(), "pushButton_LowAc"));
    click(w<QPushButton>(page.get(), "pushButton_SaveAccess"));
    const QList<SimRequest> ops = m_server.operations();
    QCOMPARE(ops.size(), 1);
    // An existing record is modified, not added.
    QCOMPARE(ops.at(0).command, quint32(SimDataServer::OptModify));
    QCOMPARE(headOf(ops.at(0)), qMakePair(quint32(RES_ACCESS), Store::kindUuid(RES_ACCESS)));
    const Store::AccessRecord r = m_server.record(kDuty);
    QCOMPARE(signalFlags(r), QStringList({"S1:0x1"}));
    QCOMPARE(r.modeRights.size(), 1);
    QCOMPARE(r.modeRights.at(0).modeId, kMode2);

    // A second save from the page's updated copy: modify again, modes kept.
    select(tree(page.get(), "treeWidget_LowAccess"), {"主席台电脑"});
    click(w<QPushButton>(page.get(), "pushButton_HightAc"));
    click(w<QPushButton>(page.get(), "pushButton_SaveAccess"));
    QCOMPARE(m_server.operations().last().command, quint32(SimDataServer::OptModify));
    QCOMPARE(signalFlags(m_server.record(kDuty)), QStringList({"S1:0x7"}));
    QCOMPARE(m_server.record(kDuty).modeRights.size(), 1);
}

void TestRights::savedFlags_data()
{
    // Each row seeds up to two entries for 大厅摄像机 (S3), optionally presses a move button with it
    // selected, and gives the flags stored afterwards.
    QTest::addColumn<int>("flags");   // of 大厅摄像机 (S3); -1: no entry
    QTest::addColumn<int>("second");  // of a second entry of S3; -1: none
    QTest::addColumn<QString>("move"); // button pressed with it selected; empty: none
    QTest::addColumn<QStringList>("saved");
    QTest::newRow("0x17 kept") << 0x17 << -1 << "" << QStringList({"S3:0x17"});
    // Moving 0x17 to 普通权限 stores 0x11: 0x10 stays, and 0x7 gives way to 0x1.
    QTest::newRow("0x17 to normal") << 0x17 << -1 << "pushButton_LowAc" << QStringList({"S3:0x11"});
    QTest::newRow("0x21 kept") << 0x21 << -1 << "" << QStringList({"S3:0x21"});
    // 0x21 moved to 无权限 keeps only 0x20. Moved to 全权限 it becomes 0x27.
    QTest::newRow("0x21 to none") << 0x21 << -1 << "pushButton_NoAc" << QStringList({"S3:0x20"});
    QTest::newRow("0x21 to full") << 0x21 << -1 << "pushButton_HightAc" << QStringList({"S3:0x27"});
    QTest::newRow("0x10 kept") << 0x10 << -1 << "" << QStringList({"S3:0x10"});
    QTest::newRow("0x10 to normal") << 0x10 << -1 << "pushButton_LowAc" << QStringList({"S3:0x11"});
    // A signal without any remaining bits is not stored at all: 7 moved to 无权限, or a loaded 0,
    // leaves no entry.
    QTest::newRow("7 to none") << 7 << -1 << "pushButton_NoAc" << QStringList();
    QTest::newRow("0 kept") << 0 << -1 << "" << QStringList();
    QTest::newRow("none to full") << -1 << -1 << "pushButton_HightAc" << QStringList({"S3:0x7"});
    // The first entry places the signal; every entry's temporary bits stay,
    // in the one entry saved.
    QTest::newRow("7 and 0x20 kept") << 7 << 0x20 << "" << QStringList({"S3:0x27"});
    // 0x11 and 0x27 together, moved to 无权限, keep 0x10 and 0x20 as one entry, 0x30.
    QTest::newRow("0x11 and 0x27 to none") << 0x11 << 0x27 << "pushButton_NoAc" << QStringList({"S3:0x30"});
    QTest::newRow("0x10 and 0x20 to normal") << 0x10 << 0x20 << "pushButton_LowAc" << QStringList({"S3:0x31"});
}

void TestRights::savedFlags()
{
    QFETCH(int, flags);
    QFETCH(int, second);
    QFETCH(QString, move);
    // -1 in either column leaves that entry out, so a row can seed no entry, one, or two.
    QList<QPair<QUuid, int>> list;
    if (flags >= 0)
        list.append({kS3, flags});
    if (second >= 0)
        list.append({kS3, second});
    m_server.seed(resources({access(kDuty, signalEntries(list))}));
    auto page = openPage();
    QVERIFY(pick(page.get(), QStringLiteral("值班员")));
    if (!move.isEmpty()) {
        // The signal is selected in whichever tree holds it. select() finds nothing in the other
        // two.
        for (const char* name : {"treeWidget_HightAccess", "treeWidget_LowAccess", "treeWidget_NoAccess"})
            select(tree(page.get(), name), {"大厅摄像机"});
        click(w<QPushButton>(page.get(), qPrintable(move)));
    }
    click(w<QPushButton>(page.get(), "pushButton_SaveAccess"));
    // One operation even when nothing moved: the save writes the record whether or not it changed.
    QCOMPARE(m_server.operations().size(), 1);
    QTEST(signalFlags(m_server.record(kDuty)), "saved");
}

void TestRights::savedOrderAndKeptEntries()
{
    // The seed mixes entries the page lists with entries it cannot place: an unknown signal, an
    // unknown wall, an unknown device, and a channel 功放一 lacks.
    m_server.seed(resources({access(
        kDuty, signalEntries({{kS4, 0x21}, {kUnknownSignal, 7}, {kS1, 0x07}, {kS2, 0x10}, {kS3, 1}, {kS1, 0x20}}),
        wallEntries({{kUnknownWall, 1, 1, 1, 1}, {kW1, 0, 0, 1, 1}}),
        audioEntries({{kUnknownDevice, 2}, {kD1, 99}, {kD2, 12}}))}));
    auto page = openPage();
    QVERIFY(pick(page.get(), QStringLiteral("值班员")));
    // 车库摄像机 (S4 at 0x21) goes from 普通权限 to 无权限, where only its 0x20 remains.
    select(tree(page.get(), "treeWidget_LowAccess"), {"车库摄像机"});
    click(w<QPushButton>(page.get(), "pushButton_NoAc"));
    click(w<QPushButton>(page.get(), "pushButton_SaveAccess"));
    const Store::AccessRecord r = m_server.record(kDuty);
    // Full, normal, then "无权限" signals with bits in tree order, then
    // what the page does not list, in record order. The two entries of
    // 主席台电脑 become one, with the temporary bit of the second.
    QCOMPARE(signalFlags(r), QStringList({"S1:0x27", "S3:0x1", "S2:0x10", "S4:0x20", "S?:0x7"}));
    // The known area comes first and the unknown wall's area after it, stored unchanged.
    QCOMPARE(storedAreas(r), QStringList({"W1:0,0,1,1", kUnknownWall.toString() + ":1,1,1,1"}));
    // The assigned channel comes first, then the two entries the page could not list, in record
    // order.
    QCOMPARE(storedAudio(r), QStringList({"D2:12", "D?:2", "D1:99"}));
}

void TestRights::areasSaved()
{
    auto page = openPage();
    QVERIFY(pick(page.get(), QStringLiteral("值班员")));
    // Two empty rows. Only the first gets a wall and bounds.
    click(w<QPushButton>(page.get(), "BTN_Add"));
    click(w<QPushButton>(page.get(), "BTN_Add"));
    // 墙B (3 × 4). Start row index 1 and end row index 2 give rows 2 to 3. Start column index 0 and
    // end column index 3 give columns 1 to 4.
    choose(combo(page.get(), 0, 1), 1); // 墙B, 3 × 4
    choose(combo(page.get(), 0, 2), 1); // rows 2-3
    choose(combo(page.get(), 0, 4), 2);
    choose(combo(page.get(), 0, 3), 0); // columns 1-4
    choose(combo(page.get(), 0, 5), 3);
    // The second row's wall is never chosen: it is not saved.
    click(w<QPushButton>(page.get(), "pushButton_SaveAccess"));
    // Stored counting from 0, so rows 2 to 3 and columns 1 to 4 become 1,0,2,3.
    QCOMPARE(storedAreas(m_server.record(kDuty)), QStringList({"W2:1,0,2,3"}));
}

void TestRights::sameNamedWallsKeepTheirIds()
{
    // kW1 and kW3 share the name 墙A, so the boxes look alike. The save must still give each row
    // the id it was loaded with.
    m_server.seed(resources({access(kDuty, {}, wallEntries({{kW3, 0, 0, 1, 1}, {kW1, 0, 1, 1, 2}}))}));
    auto page = openPage();
    QVERIFY(pick(page.get(), QStringLiteral("值班员")));
    // The second row also reads 墙A, so the row's text alone cannot tell the two walls apart.
    QCOMPARE(combo(page.get(), 1, 1)->currentText(), QStringLiteral("墙A"));
    click(w<QPushButton>(page.get(), "pushButton_SaveAccess"));
    QCOMPARE(storedAreas(m_server.record(kDuty)), QStringList({"W1:0,1,1,2", "W3:0,0,1,1"}));
}

void TestRights::entriesKeptAfterAFailedSignalList()
{
    m_server.seed(resources({access(kDuty, signalEntries({{kS1, 7}, {kS2, 0x21}}), wallEntries({{kW1, 0, 0, 1, 1}}),
                                    audioEntries({{kD1, 3}}))}));
    // The page is built by hand, not with openPage(), so the fault can be set up between the load
    // and the show's refresh.
    auto page = std::make_unique<CAllUser>();
    page->resize(1600, 900);
    page->reloadAll();
    // The show's refresh: the probe, the walls, then the signal list refused.
    SimFault fault;
    fault.command = SimDataServer::EnumRes;
    // Two list requests pass and the third is refused with status 1: by the existing comment, the
    // signal list.
    fault.after = 2;
    fault.status = 1;
    m_server->script(fault);
    page->show();
    QCoreApplication::processEvents();
    QVERIFY(pick(page.get(), QStringLiteral("值班员")));
    // With the signal list refused, the page has no signals to show in any tree.
    QCOMPARE(treeText(tree(page.get(), "treeWidget_HightAccess")), QString());
    QCOMPARE(treeText(tree(page.get(), "treeWidget_NoAccess")), QString());
    // Only the save's operation is counted.
    m_server->clearRequests();
    click(w<QPushButton>(page.get(), "pushButton_SaveAccess"));
    QCOMPARE(m_server.operations().size(), 1);
    const Store::AccessRecord r = m_server.record(kDuty);
    // Signals the page could not list are stored as they were, flags included. Walls and channels,
    // which loaded, are stored as they were too.
    QCOMPARE(signalFlags(r), QStringList({"S1:0x7", "S2:0x21"}));
    QCOMPARE(storedAreas(r), QStringList({"W1:0,0,1,1"}));
    QCOMPARE(storedAudio(r), QStringList({"D1:3"}));
}

void TestRights::saveRefused()
{
    m_server.seed(resources({access(kDuty, signalEntries({{kS1, 7}}))}));
    auto page = openPage();
    QVERIFY(pick(page.get(), QStringLiteral("值班员")));
    select(tree(page.get(), "treeWidget_HightAccess"), {"主席台电脑"});
    click(w<QPushButton>(page.get(), "pushButton_NoAc"));
    // The simulator now refuses operations on access records, so the next save fails.
    m_server.store()->refuseOperations(Store::Access);
    click(w<QPushButton>(page.get(), "pushButton_SaveAccess"));
    QCOMPARE(m_boxes->boxes.size(), 1);
    QCOMPARE(m_boxes->boxes.at(0).text, QStringLiteral("用户权限保存失败！"));
    QCOMPARE(m_boxes->boxes.at(0).title, QStringLiteral("提示"));
    // The refusal shows one box, titled 提示, with the one button 是(Y).
    QCOMPARE(MessageBoxRecorder::buttonTexts(m_boxes->boxes.at(0)), QStringList({"是(Y)"}));
    // The edits stay on screen; the store and the page's copy are as before.
    QCOMPARE(treeText(tree(page.get(), "treeWidget_HightAccess")), QString());
    QCOMPARE(signalFlags(m_server.record(kDuty)), QStringList({"S1:0x7"}));
    // Dropped on the way to another user, the edits were never the page's.
    m_boxes->answer(1);
    QVERIFY(pick(page.get(), QStringLiteral("访客")));
    QCOMPARE(m_boxes->boxes.size(), 2);
    QVERIFY(pick(page.get(), QStringLiteral("值班员")));
    // Back on 值班员, the page shows what the server holds again; the dropped edit is gone.
    QCOMPARE(treeText(tree(page.get(), "treeWidget_HightAccess")), QStringLiteral("DHD[主席台电脑]"));

    // A refused first save leaves no record behind in the page: the next
    // one adds again.
    QVERIFY(pick(page.get(), QStringLiteral("访客")));
    select(tree(page.get(), "treeWidget_NoAccess"), {"主席台电脑"});
    click(w<QPushButton>(page.get(), "pushButton_HightAc"));
    m_server.store()->refuseOperations(Store::Access);
    click(w<QPushButton>(page.get(), "pushButton_SaveAccess"));
    // The third box is the refusal of 访客's save.
    QCOMPARE(m_boxes->boxes.size(), 3);
    m_server->clearRequests();
    // The next save adds again.
    click(w<QPushButton>(page.get(), "pushButton_SaveAccess"));
    QCOMPARE(m_server.operations().size(), 1);
    QCOMPARE(m_server.operations().at(0).command, quint32(SimDataServer::OptAdd));
}

// ------------------------------------------------------------ inverted areas

void TestRights::invertedAreaRefused_data()
{
    // The bounds chosen on 墙B (3 × 4), as shown.
    QTest::addColumn<QList<int>>("bounds");
    // The four bounds, counting from 1, in start row, start column, end row, end column order.
    // refused tells whether saving must fail.
    QTest::addColumn<bool>("refused");
    // "columns 2 to 1" starts at column 2 and ends at column 1. Equal starts and ends, as in "one
    // cell", are accepted.
    QTest::newRow("columns 2 to 1") << QList<int>{1, 2, 3, 1} << true;
    QTest::newRow("rows 3 to 2") << QList<int>{3, 1, 2, 4} << true;
    QTest::newRow("both") << QList<int>{2, 4, 1, 1} << true;
    QTest::newRow("one cell") << QList<int>{2, 3, 2, 3} << false;
    QTest::newRow("whole wall") << QList<int>{1, 1, 3, 4} << false;
}

void TestRights::invertedAreaRefused()
{
    QFETCH(QList<int>, bounds);
    QFETCH(bool, refused);
    // A good area on 墙A in row 0, so a refusal can be checked to hold back every row, not just the
    // bad one.
    m_server.seed(resources({access(kDuty, {}, wallEntries({{kW1, 0, 0, 1, 2}}))}));
    auto page = openPage();
    QVERIFY(pick(page.get(), QStringLiteral("值班员")));
    click(w<QPushButton>(page.get(), "BTN_Add"));
    choose(combo(page.get(), 1, 1), 1); // 墙B
    // The start row, start column and end row are chosen with the mouse. Indexes count from 0, so
    // bound 3 is index 2.
    for (int i = 0; i < 3; ++i)
        choose(combo(page.get(), 1, 2 + i), bounds.at(i) - 1);
    // The last one by keys, Return in the open list, and save at once.
    chooseByKeys(combo(page.get(), 1, 5), bounds.at(3) - 1);
    // The new row as areaRows() will show it, counting from 1.
    const QString shown = QStringLiteral("W2:%1,%2,%3,%4").arg(bounds.at(0)).arg(bounds.at(1)).arg(bounds.at(2)).arg(
        bounds.at(3));
    // Another row current, as when the first row was last looked at.
    QTest::mouseClick(check(page.get(), 0), Qt::LeftButton);
    click(w<QPushButton>(page.get(), "pushButton_SaveAccess"));

    // The same bounds counting from 0, as the store holds them after a good save.
    const QString stored = QStringLiteral("W2:%1,%2,%3,%4")
                               .arg(bounds.at(0) - 1)
                               .arg(bounds.at(1) - 1)
                               .arg(bounds.at(2) - 1)
                               .arg(bounds.at(3) - 1);
    if (!refused) {
        // A good area is saved after the loaded one, with no box.
        QVERIFY(m_boxes->boxes.isEmpty());
        QCOMPARE(storedAreas(m_server.record(kDuty)), QStringList({"W1:0,0,1,2", stored}));
        return;
    }
    // Refused: one box naming the wall by its name, with the one button 是(Y).
    QCOMPARE(m_boxes->boxes.size(), 1);
    const MessageBoxes::Box& box = m_boxes->boxes.first();
    QCOMPARE(box.title, QStringLiteral("提示"));
    QCOMPARE(box.text, QStringLiteral("显示墙“墙B”的区域有误：\n起始行不能大于结束行，起始列不能大于结束列！"));
    QCOMPARE(MessageBoxRecorder::buttonTexts(box), QStringList({"是(Y)"}));
    // Nothing sent, not even the good row; the row in question in front.
    QVERIFY(m_server.operations().isEmpty());
    QCOMPARE(storedAreas(m_server.record(kDuty)), QStringList({"W1:0,0,1,2"}));
    // The rows stay as the operator left them. The bad row is current, with its box checked.
    QCOMPARE(areaRows(page.get()), QStringList({"W1:1,1,2,3", shown}));
    QCOMPARE(w<QTableWidget>(page.get(), "tableWidget_SpliceWall")->currentRow(), 1);
    QVERIFY(check(page.get(), 1)->isChecked());

    // Put right, it goes.
    choose(combo(page.get(), 1, 4), 2);
    choose(combo(page.get(), 1, 5), 3);
    click(w<QPushButton>(page.get(), "pushButton_SaveAccess"));
    // No new box, and one operation, a modify. The area is stored with the new ends, 2 and 3
    // counting from 0.
    QCOMPARE(m_boxes->boxes.size(), 1);
    QCOMPARE(m_server.operations().size(), 1);
    QCOMPARE(storedAreas(m_server.record(kDuty)),
             QStringList({"W1:0,0,1,2", QStringLiteral("W2:%1,%2,2,3").arg(bounds.at(0) - 1).arg(bounds.at(1) - 1)}));
}

// ------------------------------------------------------------- unsaved edits

bool TestRights::askedAboutDuty() const
{
    // Only the first recorded box is compared: its title, its text and its three buttons in order.
    // With no box at all, the answer is false.
    if (m_boxes->boxes.isEmpty())
        return false;
    const MessageBoxes::Box& box = m_boxes->boxes.first();
    return box.title == QStringLiteral("提示") && box.text == kUnsavedDuty
        && MessageBoxRecorder::buttonTexts(box) == QStringList({"是(Y)", "否(N)", "取消"});
}

void TestRights::unsavedOnPick_data()
{
    // target: the user picked after the edit; answer: the index given to the question; saved:
    // whether 值班员's edit reaches the store; stays: whether 值班员 stays current.
    QTest::addColumn<QString>("target");
    QTest::addColumn<int>("answer");
    QTest::addColumn<bool>("saved");
    QTest::addColumn<bool>("stays");
    QTest::newRow("是") << "访客" << 0 << true << false;
    QTest::newRow("否") << "访客" << 1 << false << false;
    QTest::newRow("取消") << "访客" << 2 << false << true;
    QTest::newRow("closed") << "访客" << -1 << false << true;
    // Leaving for a system administrator asks too, and 是 saves before root becomes current.
    QTest::newRow("a system administrator, 取消") << "root" << 2 << false << true;
    QTest::newRow("a system administrator, 是") << "root" << 0 << true << false;
    QTest::newRow("admin, 否") << "admin" << 1 << false << false;
}

void TestRights::unsavedOnPick()
{
    QFETCH(QString, target);
    QFETCH(int, answer);
    QFETCH(bool, saved);
    QFETCH(bool, stays);
    m_server.seed(resources({access(kDuty, signalEntries({{kS3, 7}}))}));
    // A user named admin at user level is added, to show that the question does not depend on the
    // target's name or level.
    m_server->setUsers(users() << User{QUuid("{a1000000-0000-4000-8000-000000000002}"), QStringLiteral("admin"),
                                       QStringLiteral("adm1n-pw"), USER_LEVEL_USER, QUuid()});
    auto page = openPage();
    QVERIFY(pick(page.get(), QStringLiteral("值班员")));
    grantGarage(page.get());
    m_boxes->answer(answer);
    // The result is not checked, since the page stays on 值班员 when the answer is 取消 or the box is
    // closed.
    pick(page.get(), target);

    QCOMPARE(m_boxes->boxes.size(), 1);
    QVERIFY(askedAboutDuty());
    QCOMPARE(signalFlags(m_server.record(kDuty)),
             saved ? QStringList({"S3:0x7", "S4:0x7"}) : QStringList({"S3:0x7"}));
    QCOMPARE(m_server.operations().size(), saved ? 1 : 0);
    if (!stays) {
        QCOMPARE(currentUser(page.get()), target);
        // Back again: what the server holds, and nothing more to ask.
        QVERIFY(pick(page.get(), QStringLiteral("值班员")));
        QCOMPARE(treeText(tree(page.get(), "treeWidget_HightAccess")),
                 saved ? QStringLiteral("AHD[大厅摄像机,车库摄像机]") : QStringLiteral("AHD[大厅摄像机]"));
        QCOMPARE(m_boxes->boxes.size(), 1);
        return;
    }
    // Still on 值班员, the edit on screen, saved with "权限保存".
    QCOMPARE(currentUser(page.get()), QStringLiteral("值班员"));
    // Staying means the row stays selected, the rights stay shown, and the save button stays
    // enabled.
    QVERIFY(w<QTableWidget>(page.get(), "tableWidget_UserList")->item(currentUserRow(page.get()), 0)->isSelected());
    QVERIFY(rightsAreaShown(page.get()));
    QVERIFY(w<QPushButton>(page.get(), "pushButton_SaveAccess")->isEnabled());
    QCOMPARE(treeText(tree(page.get(), "treeWidget_HightAccess")), QStringLiteral("AHD[大厅摄像机,车库摄像机]"));
    click(w<QPushButton>(page.get(), "pushButton_SaveAccess"));
    QCOMPARE(signalFlags(m_server.record(kDuty)), QStringList({"S3:0x7", "S4:0x7"}));
    // Once saved, going to the target asks nothing.
    QVERIFY(pick(page.get(), target));
    QCOMPARE(m_boxes->boxes.size(), 1);
}

void TestRights::noQuestionWithoutEdits()
{
    // 大厅摄像机 and 车库摄像机 both start in 全权限.
    m_server.seed(resources({access(kDuty, signalEntries({{kS3, 7}, {kS4, 7}}))}));
    auto page = openPage();
    QVERIFY(pick(page.get(), QStringLiteral("值班员")));
    // There and back, now last of its group, and an area row whose wall
    // was never chosen.
    select(tree(page.get(), "treeWidget_HightAccess"), {"大厅摄像机"});
    click(w<QPushButton>(page.get(), "pushButton_LowAc"));
    select(tree(page.get(), "treeWidget_LowAccess"), {"大厅摄像机"});
    click(w<QPushButton>(page.get(), "pushButton_HightAc"));
    // After the round trip the order differs from the loaded one, but the rights are the same, so
    // there is nothing to ask about.
    QCOMPARE(treeText(tree(page.get(), "treeWidget_HightAccess")), QStringLiteral("AHD[车库摄像机,大厅摄像机]"));
    // A new area row with no wall chosen does not count as an edit either.
    click(w<QPushButton>(page.get(), "BTN_Add"));
    // The pick succeeds without a box.
    QVERIFY(pick(page.get(), QStringLiteral("访客")));
    // Saved edits are no longer unsaved.
    grantGarage(page.get());
    // A saved edit leaves nothing unsaved, so neither the pick of root nor the show below raises a
    // box.
    click(w<QPushButton>(page.get(), "pushButton_SaveAccess"));
    QVERIFY(pick(page.get(), QStringLiteral("root")));
    showAgain(page.get());
    QVERIFY(m_boxes->boxes.isEmpty());
    // 访客's save stored 车库摄像机 at 7.
    QCOMPARE(signalFlags(m_server.record(kGuest)), QStringList({"S4:0x7"}));
}

void TestRights::unsavedSaveRefused_data()
{
    // true: an inverted area on 墙A makes the page refuse the save itself; false: the server
    // refuses the operation.
    QTest::addColumn<bool>("inverted"); // else the server refuses
    QTest::addColumn<QString>("refusal");
    QTest::newRow("inverted area") << true << "显示墙“墙A”的区域有误：\n起始行不能大于结束行，起始列不能大于结束列！";
    QTest::newRow("server refuses") << false << "用户权限保存失败！";
}

// "是" saves as "权限保存" does: refused, the page stays with the edits.
void TestRights::unsavedSaveRefused()
{
    QFETCH(bool, inverted);
    QFETCH(QString, refusal);
    m_server.seed(resources({access(kDuty, signalEntries({{kS3, 7}}))}));
    auto page = openPage();
    QVERIFY(pick(page.get(), QStringLiteral("值班员")));
    grantGarage(page.get());
    if (inverted) {
        click(w<QPushButton>(page.get(), "BTN_Add"));
        // 墙A index 0 fills the row with the whole wall. Start column index 1 (column 2) with end
        // column index 0 (column 1) ends the area before it starts.
        choose(combo(page.get(), 0, 1), 0); // 墙A, 2 × 3
        choose(combo(page.get(), 0, 3), 1); // columns 2 to 1
        choose(combo(page.get(), 0, 5), 0);
    } else {
        m_server.store()->refuseOperations(Store::Access);
    }
    m_boxes->answer(0);
    // 是 tries to save, the save is refused, and the page stays on 值班员, so pick() returns false.
    QVERIFY(!pick(page.get(), QStringLiteral("访客")));
    // Two boxes: the question, then the refusal.
    QCOMPARE(m_boxes->boxes.size(), 2);
    QVERIFY(askedAboutDuty());
    QCOMPARE(m_boxes->boxes.at(1).text, refusal);
    // The page's own refusal sends nothing. The server's refusal comes after one attempted
    // operation.
    QCOMPARE(m_server.operations().size(), inverted ? 0 : 1);
    QCOMPARE(signalFlags(m_server.record(kDuty)), QStringList({"S3:0x7"}));
    QCOMPARE(currentUser(page.get()), QStringLiteral("值班员"));
    QCOMPARE(treeText(tree(page.get(), "treeWidget_HightAccess")), QStringLiteral("AHD[大厅摄像机,车库摄像机]"));
    // The inverted row stays on screen as entered: start row 1, start column 2, end row 2, end
    // column 1.
    QCOMPARE(areaRows(page.get()), inverted ? QStringList({"W1:1,2,2,1"}) : QStringList());
}

void TestRights::unsavedOnShow_data()
{
    unsavedAnswers();
}

// The window restored: its refresh would reload over the edits.
void TestRights::unsavedOnShow()
{
    QFETCH(int, answer);
    // No record, so granting 车库摄像机 puts it alone in 全权限.
    auto page = openPage();
    QVERIFY(pick(page.get(), QStringLiteral("值班员")));
    grantGarage(page.get());
    // Only the refresh the show starts is counted.
    m_server->clearRequests();
    m_boxes->answer(answer);
    showAgain(page.get());
    QCOMPARE(m_boxes->boxes.size(), 1);
    QVERIFY(askedAboutDuty());
    const int lists = m_server->requests(SimDataServer::EnumRes).size();
    // 取消 stops the refresh: no list request, 值班员 still current with the edit shown, and nothing
    // sent.
    if (answer == 2) {
        QCOMPARE(lists, 0);
        QCOMPARE(currentUser(page.get()), QStringLiteral("值班员"));
        QVERIFY(rightsAreaShown(page.get()));
        QVERIFY(w<QPushButton>(page.get(), "pushButton_SaveAccess")->isEnabled());
        QCOMPARE(treeText(tree(page.get(), "treeWidget_HightAccess")), QStringLiteral("AHD[车库摄像机]"));
        QVERIFY(m_server.operations().isEmpty());
        return;
    }
    // Otherwise the refresh runs all seven list requests and leaves no user current.
    QCOMPARE(lists, 7);
    QCOMPARE(currentUserRow(page.get()), -1);
    QVERIFY(!rightsAreaShown(page.get()));
    QCOMPARE(m_server.operations().size(), answer == 0 ? 1 : 0);
    // Back on 值班员: the edit if 是 saved it, otherwise the empty record.
    QVERIFY(pick(page.get(), QStringLiteral("值班员")));
    QCOMPARE(treeText(tree(page.get(), "treeWidget_HightAccess")),
             answer == 0 ? QStringLiteral("AHD[车库摄像机]") : QString());
    QCOMPARE(m_boxes->boxes.size(), 1);
}

void TestRights::unsavedOnLeavingTheTab_data()
{
    unsavedAnswers();
}

void TestRights::unsavedOnLeavingTheTab()
{
    QFETCH(int, answer);
    // The page under its tabs, as in the main window.
    QTabWidget outer;
    auto* inner = new QTabWidget;
    auto* page = new CAllUser;
    inner->addTab(page, QStringLiteral(" 所有用户 "));
    inner->addTab(new QWidget, QStringLiteral("用户临时权限"));
    outer.addTab(new QWidget, QStringLiteral("操作界面"));
    outer.addTab(inner, QStringLiteral("用户管理"));
    // The user management tab is current before the show, so the page is on screen when it loads.
    outer.setCurrentIndex(1);
    outer.resize(1600, 900);
    page->reloadAll();
    outer.show();
    QCoreApplication::processEvents();
    QVERIFY(pick(page, QStringLiteral("值班员")));
    grantGarage(page);
    m_server->clearRequests();
    m_boxes->answer(answer);

    // Another page of the same tabs.
    inner->setCurrentIndex(1);
    QTRY_COMPARE(m_boxes->boxes.size(), 1);
    QVERIFY(askedAboutDuty());
    QCOMPARE(m_server.operations().size(), answer == 0 ? 1 : 0);
    if (answer == 2) {
        // Back on the page, the edit kept and nothing reloaded.
        QTRY_COMPARE(inner->currentIndex(), 0);
        QVERIFY(page->isVisible());
        QCoreApplication::processEvents();
        // Nothing was reloaded, and the edit is still on screen.
        QCOMPARE(m_server->requests(SimDataServer::EnumRes).size(), 0);
        QCOMPARE(currentUser(page), QStringLiteral("值班员"));
        QVERIFY(rightsAreaShown(page));
        QCOMPARE(treeText(tree(page, "treeWidget_HightAccess")), QStringLiteral("AHD[车库摄像机]"));
        // Leaving by the outer tabs asks again.
        m_boxes->answer(2);
        // Leaving by the outer tabs asks again, and 取消 brings the user management tab back.
        outer.setCurrentIndex(0);
        QTRY_COMPARE(m_boxes->boxes.size(), 2);
        QTRY_COMPARE(outer.currentIndex(), 1);
        QVERIFY(page->isVisible());
        click(w<QPushButton>(page, "pushButton_SaveAccess"));
        // The save made after staying stored 车库摄像机 at 7.
        QCOMPARE(signalFlags(m_server.record(kDuty)), QStringList({"S4:0x7"}));
        return;
    }
    QCoreApplication::processEvents();
    // 是 or 否 lets the other tab stay current.
    QCOMPARE(inner->currentIndex(), 1);
    // Coming back reloads without asking again.
    inner->setCurrentIndex(0);
    QCoreApplication::processEvents();
    QCOMPARE(m_server->requests(SimDataServer::EnumRes).size(), 7);
    QVERIFY(!rightsAreaShown(page));
    QVERIFY(pick(page, QStringLiteral("值班员")));
    QCOMPARE(treeText(tree(page, "treeWidget_HightAccess")), answer == 0 ? QStringLiteral("AHD[车库摄像机]") : QString());
    QCOMPARE(m_boxes->boxes.size(), 1);
}

void TestRights::unsavedGoWithTheDeletedUser()
{
    // The last row, after root's: root becomes current as the row goes.
    m_server->setUsers(users().mid(0, 2));
    auto page = openPage();
    QVERIFY(pick(page.get(), QStringLiteral("运维管理员")));
    grantGarage(page.get());
    // 0 answers 是 to the deletion question.
    m_boxes->answer(0);
    click(w<QPushButton>(page.get(), "pushButton_Delete"));
    // Only the question about the user.
    QCOMPARE(m_boxes->boxes.size(), 1);
    QCOMPARE(m_boxes->boxes.first().text, QStringLiteral("是否删除用户“运维管理员”?"));
    QCOMPARE(currentUserRow(page.get()), -1);
    // Nothing is left to ask about, either on a pick or on a show.
    QVERIFY(pick(page.get(), QStringLiteral("root")));
    showAgain(page.get());
    QCOMPARE(m_boxes->boxes.size(), 1);
    // Nothing saved for the user gone.
    bool found = true;
    m_server.record(kOps, &found);
    QVERIFY(!found);
    // Every operation sent is a deletion; no save went out for the deleted user.
    for (const SimRequest& r : m_server.operations())
        QCOMPARE(r.command, quint32(SimDataServer::OptDelete));
}

void TestRights::unsavedOnAFilterHidingTheUser_data()
{
    unsavedAnswers();
}

// A search that hides the user whose rights were edited asks as a pick of
// another user does; gone on, the page has no user and no rights on screen.
void TestRights::unsavedOnAFilterHidingTheUser()
{
    QFETCH(int, answer);
    m_server.seed(resources({access(kDuty, signalEntries({{kS3, 7}}))}));
    auto page = openPage();
    QVERIFY(pick(page.get(), QStringLiteral("值班员")));
    grantGarage(page.get());
    m_boxes->answer(answer);
    // "访" matches 访客 only, so the search would hide 值班员's row.
    w<QLineEdit>(page.get(), "lineEdit_UserList")->setText(QStringLiteral("访"));
    click(w<QPushButton>(page.get(), "pushButton_UserFind"));

    QCOMPARE(m_boxes->boxes.size(), 1);
    QVERIFY(askedAboutDuty());
    // 取消 keeps every row in the list: the search did not run, and the edit is still on screen.
    if (answer == 2) {
        // Stayed: nothing filtered, the edits on screen, saved when asked.
        QCOMPARE(currentUser(page.get()), QStringLiteral("值班员"));
        auto* users = w<QTableWidget>(page.get(), "tableWidget_UserList");
        for (int row = 0; row < users->rowCount(); ++row)
            QVERIFY(!users->isRowHidden(row));
        QVERIFY(rightsAreaShown(page.get()));
        QCOMPARE(treeText(tree(page.get(), "treeWidget_HightAccess")), QStringLiteral("AHD[大厅摄像机,车库摄像机]"));
        QVERIFY(m_server.operations().isEmpty());
        click(w<QPushButton>(page.get(), "pushButton_SaveAccess"));
        QCOMPARE(signalFlags(m_server.record(kDuty)), QStringList({"S3:0x7", "S4:0x7"}));
        return;
    }
    QCOMPARE(signalFlags(m_server.record(kDuty)),
             answer == 0 ? QStringList({"S3:0x7", "S4:0x7"}) : QStringList({"S3:0x7"}));
    QCOMPARE(m_server.operations().size(), answer == 0 ? 1 : 0);
    // Otherwise the search runs. The page has no current user, no rights on screen, and a disabled
    // save button.
    QCOMPARE(currentUserRow(page.get()), -1);
    QVERIFY(!rightsAreaShown(page.get()));
    QVERIFY(!w<QPushButton>(page.get(), "pushButton_SaveAccess")->isEnabled());
    QCOMPARE(treeText(tree(page.get(), "treeWidget_HightAccess")), QString());
    // "权限保存" now sends nothing, and says so; 访客, picked, gets its own
    // rights.
    QVERIFY(!w<QPushButton>(page.get(), "pushButton_SaveAccess")->isEnabled());
    // invokeMethod runs the slot directly, as a press of the disabled button cannot. It returns
    // true when a slot of that name exists.
    QVERIFY(QMetaObject::invokeMethod(page.get(), "saveAccess"));
    QCOMPARE(m_server.operations().size(), answer == 0 ? 1 : 0);
    // The slot refuses with kNothingToSave and sends nothing more.
    QCOMPARE(m_boxes->boxes.size(), 2);
    QCOMPARE(m_boxes->boxes.last().text, kNothingToSave);
    QVERIFY(pick(page.get(), QStringLiteral("访客")));
    QCOMPARE(treeText(tree(page.get(), "treeWidget_NoAccess")), kAllSignals);
    // The user list's reset button shows every user again, so 值班员 can be picked.
    click(w<QPushButton>(page.get(), "pushButton_UserRest"));
    QVERIFY(pick(page.get(), QStringLiteral("值班员")));
    QCOMPARE(treeText(tree(page.get(), "treeWidget_HightAccess")),
             answer == 0 ? QStringLiteral("AHD[大厅摄像机,车库摄像机]") : QStringLiteral("AHD[大厅摄像机]"));
    // After saving or dropping the edit, nothing more is asked.
    QCOMPARE(m_boxes->boxes.size(), 2);
}

// Without edits nothing is asked; the rights of the user out of sight go
// from the screen all the same, and nothing is left for "权限保存".
void TestRights::filterHidingTheUserClearsItsRights()
{
    // 值班员 holds signals, one area and one channel, so every part of the rights area has something
    // to clear.
    m_server.seed(resources({access(kDuty, signalEntries({{kS3, 7}, {kS1, 1}}), wallEntries({{kW2, 0, 0, 1, 1}}),
                                    audioEntries({{kD1, 3}}))}));
    auto page = openPage();
    QVERIFY(pick(page.get(), QStringLiteral("值班员")));
    QCOMPARE(areaRows(page.get()).size(), 1);
    w<QLineEdit>(page.get(), "lineEdit_UserList")->setText(QStringLiteral("访"));
    click(w<QPushButton>(page.get(), "pushButton_UserFind"));
    // No edits, so the search asks nothing.
    QVERIFY(m_boxes->boxes.isEmpty());
    QCOMPARE(currentUserRow(page.get()), -1);
    QVERIFY(!rightsAreaShown(page.get()));
    // All five trees and the area table are empty. What the page no longer shows cannot be saved
    // by mistake.
    for (const char* name : {"treeWidget_HightAccess", "treeWidget_LowAccess", "treeWidget_NoAccess",
                             "treeWidget_Distribute", "treeWidget_UnDistribute"})
        QCOMPARE(treeText(tree(page.get(), name)), QString());
    QVERIFY(areaRows(page.get()).isEmpty());
    QVERIFY(!w<QPushButton>(page.get(), "pushButton_SaveAccess")->isEnabled());
    // The slot run directly refuses with kNothingToSave, and the stored record is left as seeded.
    QVERIFY(QMetaObject::invokeMethod(page.get(), "saveAccess"));
    QVERIFY(m_server.operations().isEmpty());
    QCOMPARE(m_boxes->boxes.size(), 1);
    QCOMPARE(m_boxes->boxes.first().text, kNothingToSave);
    QCOMPARE(signalFlags(m_server.record(kDuty)), QStringList({"S3:0x7", "S1:0x1"}));
}

// Renaming the user being edited, or a click on its own row, keeps the edits.
void TestRights::editsKeptOnTheirOwnRow()
{
    auto page = openPage();
    QVERIFY(pick(page.get(), QStringLiteral("值班员")));
    grantGarage(page.get());
    auto* users = w<QTableWidget>(page.get(), "tableWidget_UserList");
    // The level cell of 值班员's own row.
    const QRect level = users->visualItemRect(users->item(currentUserRow(page.get()), 1));
    // A click and then a Control-click on the user's own row: neither may be taken as leaving the
    // user.
    QTest::mouseClick(users->viewport(), Qt::LeftButton, Qt::NoModifier, level.center());
    QTest::mouseClick(users->viewport(), Qt::LeftButton, Qt::ControlModifier, level.center());
    // The dialog is found as the active modal widget right after the click.
    click(w<QPushButton>(page.get(), "pushButton_Edit"));
    auto* dialog = qobject_cast<CNewEdit*>(QApplication::activeModalWidget());
    QVERIFY(dialog);
    // The user is renamed to 白班员. checkBox is unchecked before 确定.
    field<QLineEdit>(dialog, "lineEdit_UserName")->setText(QStringLiteral("白班员"));
    field<QCheckBox>(dialog, "checkBox")->setChecked(false);
    click(field<QPushButton>(dialog, "pushButton_OK"));
    // Waits for the dialog to close before the page is checked.
    QTRY_VERIFY(!QApplication::activeModalWidget());
    // The rename keeps the edits, and the title follows the new name.
    QCOMPARE(currentUser(page.get()), QStringLiteral("白班员"));
    QCOMPARE(rightsTitle(page.get()), titleOf(QStringLiteral("白班员")));
    QCOMPARE(treeText(tree(page.get(), "treeWidget_HightAccess")), QStringLiteral("AHD[车库摄像机]"));
    QVERIFY(m_boxes->boxes.isEmpty());
    m_boxes->answer(0);
    QVERIFY(pick(page.get(), QStringLiteral("访客")));
    QCOMPARE(m_boxes->boxes.size(), 1);
    // The question names the user by its new name.
    QCOMPARE(m_boxes->boxes.first().text, QStringLiteral("用户“白班员”的权限修改尚未保存，是否保存？"));
    // The edit is stored under kDuty, the same id: the rights follow the id, not the name.
    QCOMPARE(signalFlags(m_server.record(kDuty)), QStringList({"S4:0x7"}));
}

// What the window asks of the page before a logout or an exit.
void TestRights::unsavedBeforeLeaving()
{
    auto page = openPage();
    // With no user picked, the page lets the window go without asking.
    QVERIFY(page->confirmLeave());
    QVERIFY(pick(page.get(), QStringLiteral("值班员")));
    grantGarage(page.get());
    m_boxes->answer(2);
    // 取消 keeps the window open and sends nothing.
    QVERIFY(!page->confirmLeave());
    QVERIFY(m_server.operations().isEmpty());
    m_boxes->answer(0);
    // 是 saves, then lets the window go.
    QVERIFY(page->confirmLeave());
    QCOMPARE(signalFlags(m_server.record(kDuty)), QStringList({"S4:0x7"}));
    // Once saved, nothing is left to ask about: two boxes in all.
    QVERIFY(page->confirmLeave());
    QCOMPARE(m_boxes->boxes.size(), 2);
}

// A system administrator made an ordinary one gets its own rights to edit,
// not those the area held from the user before it.
void TestRights::demotedSystemAdministratorGetsItsOwnRights()
{
    m_server.seed(resources({access(kDuty, signalEntries({{kS1, 7}}))}));
    // A second user at system-administrator level, boss, is added to the list.
    m_server->setUsers(users() << User{QUuid("{a1000000-0000-4000-8000-000000000007}"), QStringLiteral("boss"),
                                       QStringLiteral("b0ss-pw"), USER_LEVEL_SYSADMIN, QUuid()});
    auto page = openPage();
    QVERIFY(pick(page.get(), QStringLiteral("值班员")));
    // root is picked after 值班员, so the trees still hold 值班员's rights while the rights area is
    // hidden.
    QVERIFY(pick(page.get(), QStringLiteral("root")));
    QVERIFY(!rightsAreaShown(page.get()));
    click(w<QPushButton>(page.get(), "pushButton_Edit"));
    auto* dialog = qobject_cast<CNewEdit*>(QApplication::activeModalWidget());
    QVERIFY(dialog);
    // The level box is set by its index; the index taken is USER_LEVEL_ADMIN.
    field<QComboBox>(dialog, "comboBox")->setCurrentIndex(USER_LEVEL_ADMIN);
    field<QCheckBox>(dialog, "checkBox")->setChecked(false);
    click(field<QPushButton>(dialog, "pushButton_OK"));
    // The one operation is the user change.
    QCOMPARE(m_server.operations().size(), 1);
    QVERIFY(rightsAreaShown(page.get()));
    // root had no record, so everything is in 无权限. Nothing of 值班员's 主席台电脑 is carried over.
    QCOMPARE(treeText(tree(page.get(), "treeWidget_NoAccess")), kAllSignals);
    click(w<QPushButton>(page.get(), "pushButton_SaveAccess"));
    bool found = false;
    // The save made a record for root with no signal rights, and 值班员's record is as seeded.
    QCOMPARE(signalFlags(m_server.record(kRoot, &found)), QStringList());
    QVERIFY(found);
    QCOMPARE(signalFlags(m_server.record(kDuty)), QStringList({"S1:0x7"}));
    QVERIFY(m_boxes->boxes.isEmpty());
    QTRY_VERIFY(!QApplication::activeModalWidget());
}

// ------------------------------------------------------------------ keys

void TestRights::unsavedAnsweredByKeys_data()
{
    // The keys go to the question's own window and pick 是(Y) or 否(N).
    QTest::addColumn<int>("key");
    QTest::addColumn<bool>("saved");
    QTest::newRow("Y") << int(Qt::Key_Y) << true;
    QTest::newRow("N") << int(Qt::Key_N) << false;
}

void TestRights::unsavedAnsweredByKeys()
{
    QFETCH(int, key);
    QFETCH(bool, saved);
    m_server.seed(resources({access(kDuty, signalEntries({{kS3, 7}}))}));
    auto page = openPage();
    QVERIFY(pick(page.get(), QStringLiteral("值班员")));
    grantGarage(page.get());
    // The question as the operator gets it, answered from the keyboard.
    m_boxes->showRealBoxes = true;
    // Runs while the box is open. The key goes to the widget that has the box's focus, or to the
    // box itself, and the callback waits until the box reports the button pressed.
    m_boxes->whileOpen = [this, key](const MessageBoxes::Box&) {
        QMessageBox* box = m_boxes->shown;
        // Falls back to the box itself when none of its widgets has the focus.
        QWidget* focused = box->focusWidget() ? box->focusWidget() : box;
        QTest::keyClick(focused, Qt::Key(key));
        QTRY_VERIFY(box->clickedButton());
    };
    // Either answer lets the page move on, so the pick succeeds both times.
    QVERIFY(pick(page.get(), QStringLiteral("访客")));

    QCOMPARE(m_boxes->boxes.size(), 1);
    QVERIFY(askedAboutDuty());
    QCOMPARE(signalFlags(m_server.record(kDuty)),
             saved ? QStringList({"S3:0x7", "S4:0x7"}) : QStringList({"S3:0x7"}));
    QCOMPARE(m_server.operations().size(), saved ? 1 : 0);
}

void TestRights::cancelClickedTwiceInAHurry_data()
{
    // size: the page's size; under: what lies beneath 取消: the first row of 普通权限, or 访客's row in
    // the list.
    QTest::addColumn<QSize>("size");
    QTest::addColumn<QString>("under"); // what lies under "取消"
    // Each screen size gets both targets, four rows in all.
    for (const auto& size : kScreens) {
        QTest::addRow("%s, a row of 普通权限", size.first.constData()) << size.second << "普通权限";
        QTest::addRow("%s, another user's row", size.first.constData()) << size.second << "访客";
    }
}

// 值班员's rights edited, another user clicked, and "取消" in the question
// clicked twice in a hurry, as the window system delivers the clicks: the
// first one closes the box, and Qt makes the second one a double click on
// what lay under the button. It goes nowhere: no row of the tree is
// picked, no other user, and 值班员 stays with its edits.
void TestRights::cancelClickedTwiceInAHurry()
{
    QFETCH(QSize, size);
    QFETCH(QString, under);
    // 大厅摄像机 in 全权限, and 主席台电脑 and 模拟一 in 普通权限.
    m_server.seed(resources({access(kDuty, signalEntries({{kS3, 7}, {kS1, 1}, {kS5, 1}}))}));
    auto page = openPage(size);
    // Clicks delivered through the window system need a window that is really on screen.
    QVERIFY(QTest::qWaitForWindowExposed(page.get()));
    QVERIFY(pick(page.get(), QStringLiteral("值班员")));
    grantGarage(page.get());
    QTreeWidget* normal = tree(page.get(), "treeWidget_LowAccess");
    QCOMPARE(treeText(normal), QStringLiteral("DHD[主席台电脑] CV[模拟一]"));
    // No selection in 普通权限, so any pick made by the stray second click shows up as a selected
    // item.
    normal->clearSelection();
    QTableWidget* users = userList(page.get());
    QAbstractItemView* view = under == QStringLiteral("普通权限") ? static_cast<QAbstractItemView*>(normal) : users;
    // Worked out anew each time, since the rights area's layout may still change. It gives the
    // centre of the target row in global coordinates.
    const auto targetNow = [&] {
        const QRect row = under == QStringLiteral("普通权限")
            ? normal->visualItemRect(normal->topLevelItem(0)->child(0))
            : users->visualItemRect(users->item(userRow(page.get(), under), 0));
        return view->viewport()->mapToGlobal(row.center());
    };
    // Once the rights area is laid out where the operator sees it: beside
    // the list.
    QTRY_VERIFY(normal->mapTo(page.get(), QPoint(0, 0)).x() > users->mapTo(page.get(), QPoint(users->width(), 0)).x());
    // Nothing covers the target point: it really lies on the chosen view's viewport.
    QCOMPARE(page->childAt(page->mapFromGlobal(targetNow())), view->viewport());
    const QPoint target = targetNow();

    // Window-system clicks, a twentieth of a second apart: within the
    // double-click time, as a hurried hand makes them.
    static ulong time = 1000000;
    time += 100000;
    m_boxes->showRealBoxes = true;
    QWindow* pageWindow = page->windowHandle();
    m_boxes->whileOpen = [this, target, pageWindow](const MessageBoxes::Box&) {
        QMessageBox* box = m_boxes->shown;
        QAbstractButton* cancel = nullptr;
        for (QAbstractButton* b : box->buttons())
            if (b->text() == QStringLiteral("取消"))
                cancel = b;
        QVERIFY(cancel);
        // The real box is moved so that its 取消 button lies over the target point.
        QVERIFY(WidgetTest::placeOver(cancel, target));
        // A press and a release on the box's window 50 ms apart: the first click, on 取消.
        WidgetTest::windowButton(box->windowHandle(), target, true, time);
        WidgetTest::windowButton(box->windowHandle(), target, false, time + 50);
        QVERIFY(box->clickedButton() == cancel);
        // The second click comes once the page has taken the answer.
        QMetaObject::invokeMethod(
            qApp,
            [pageWindow, target] {
                WidgetTest::windowButton(pageWindow, target, true, time + 100);
                WidgetTest::windowButton(pageWindow, target, false, time + 150);
            },
            Qt::QueuedConnection);
    };
    // Clicking 运维管理员 raises the question, and the callback runs while it is open.
    QTest::mouseClick(users->viewport(), Qt::LeftButton, Qt::NoModifier,
                      users->visualItemRect(users->item(userRow(page.get(), QStringLiteral("运维管理员")), 0)).center());
    // The hooks are reset before the queued click runs, so no later box is shown for real.
    m_boxes->whileOpen = nullptr;
    m_boxes->showRealBoxes = false;
    // The first pass delivers the queued click, and the second runs whatever that click posts.
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();

    // Only the one question, and no tree row was picked.
    QCOMPARE(m_boxes->boxes.size(), 1);
    QVERIFY(askedAboutDuty());
    QVERIFY(normal->selectedItems().isEmpty());
    // 值班员 stays current, with its edit and nothing sent.
    checkShows(page.get(), QStringLiteral("值班员"));
    QCOMPARE(treeText(tree(page.get(), "treeWidget_HightAccess")), QStringLiteral("AHD[大厅摄像机,车库摄像机]"));
    QVERIFY(m_server.operations().isEmpty());

    // The next click is the operator's own again.
    const QRect row = normal->visualItemRect(normal->topLevelItem(0)->child(0));
    QTest::mouseClick(normal->viewport(), Qt::LeftButton, Qt::NoModifier, row.center());
    QCOMPARE(normal->selectedItems().size(), 1);
}

// ------------------------------------------------------------------ the wheel

void TestRights::wheelScrollsTheRightsArea()
{
    // 值班员's one area: 墙B from 1,1 to 1,1.
    m_server.seed(resources({access(kDuty, {}, wallEntries({{kW2, 0, 0, 0, 0}}))}));
    auto page = openPage(kSmallPage);
    // The window must be active for focus to be checked.
    QApplication::setActiveWindow(page.get());
    QVERIFY(QTest::qWaitForWindowActive(page.get()));
    QVERIFY(pick(page.get(), QStringLiteral("值班员")));
    const QStringList stored{"W2:1,1,1,1"};
    QCOMPARE(areaRows(page.get()), stored);
    QScrollBar* bar = areaBar(page.get());
    // At this size the rights area is taller than its view, so it can scroll.
    QVERIFY(bar->maximum() > 0);
    QComboBox* wall = combo(page.get(), 0, 1);
    scrollTo(page.get(), wall);
    const int start = bar->value();
    // The scroll position is strictly inside the range, so a scroll either way would show.
    QVERIFY(start > 0 && start < bar->maximum());

    // Ten notches meant to scroll, the mouse resting where the first one
    // found the wall's box: the area scrolls, no box changes or takes the
    // focus.
    const QPoint at = wall->mapTo(page.get(), wall->rect().center());
    QCOMPARE(page->childAt(at), wall);
    WidgetTest::wheel(page.get(), at);
    // One notch scrolls the area further down, but the box's wall and bounds stay as they were and
    // no box takes the focus.
    QVERIFY(bar->value() > start);
    QCOMPARE(areaRows(page.get()), stored);
    QVERIFY(!aBoxHasFocus());
    // Nine notches more, ten in all.
    for (int notch = 1; notch < 10; ++notch)
        WidgetTest::wheel(page.get(), at);
    QCOMPARE(areaRows(page.get()), stored);
    QVERIFY(!aBoxHasFocus());
    // Nothing to ask about when another user is picked; nothing stored.
    QVERIFY(pick(page.get(), QStringLiteral("访客")));
    QVERIFY(m_boxes->boxes.isEmpty());
    QVERIFY(m_server.operations().isEmpty());

    // The box the operator gave the focus takes the wheel: 墙B becomes the
    // next wall, the second 墙A, whole; the area stays where it is.
    QVERIFY(pick(page.get(), QStringLiteral("值班员")));
    wall = combo(page.get(), 0, 1);
    scrollTo(page.get(), wall);
    const int held = bar->value();
    // The box gets the focus as Tab would give it.
    wall->setFocus(Qt::TabFocusReason);
    QTRY_VERIFY(wall->hasFocus());
    // A focused box takes the wheel: 墙B gives way to the next wall, the second 墙A (2 × 2), with
    // the whole wall as bounds, and the area does not scroll.
    WidgetTest::wheel(wall, wall->rect().center());
    QCOMPARE(areaRows(page.get()), QStringList{"W3:1,1,2,2"});
    QCOMPARE(bar->value(), held);
}

void TestRights::wheelOverAreaRowsScrollsThemFirst()
{
    // More area rows than their table shows.
    QList<Area> areas;
    // Sixteen rows: even ones on 墙B and odd ones on 墙A, each two rows by two columns.
    for (int i = 0; i < 16; ++i)
        areas << Area{i % 2 ? kW1 : kW2, 0, 0, 1, 1};
    m_server.seed(resources({access(kDuty, {}, wallEntries(areas))}));
    auto page = openPage(kSmallPage);
    QApplication::setActiveWindow(page.get());
    QVERIFY(QTest::qWaitForWindowActive(page.get()));
    QVERIFY(pick(page.get(), QStringLiteral("值班员")));
    auto* table = w<QTableWidget>(page.get(), "tableWidget_SpliceWall");
    QCOMPARE(table->rowCount(), 16);
    QScrollBar* rows = table->verticalScrollBar();
    // The table can scroll its own rows.
    QVERIFY(rows->maximum() > 0);
    const QStringList before = areaRows(page.get());
    scrollTo(page.get(), table);
    QScrollBar* bar = areaBar(page.get());
    const int start = bar->value();

    // Over a bound's box of the first row: the rows scroll, the area not.
    QComboBox* bound = combo(page.get(), 0, 3);
    const QPoint at = bound->mapTo(page.get(), bound->rect().center());
    QCOMPARE(page->childAt(at), bound);
    WidgetTest::wheel(page.get(), at);
    // Over a box of the table, the table's rows scroll first and the rights area stays put.
    QVERIFY(rows->value() > 0);
    QCOMPARE(bar->value(), start);
    QCOMPARE(areaRows(page.get()), before);

    // At the rows' end, the area scrolls on.
    for (int notch = 0; notch < 20 && rows->value() < rows->maximum(); ++notch)
        WidgetTest::wheel(page.get(), at);
    QCOMPARE(rows->value(), rows->maximum());
    QCOMPARE(bar->value(), start);
    // Once the rows are at their end, the next notch scrolls the area instead.
    WidgetTest::wheel(page.get(), at);
    QVERIFY(bar->value() > start);
    QCOMPARE(areaRows(page.get()), before);
    QVERIFY(!aBoxHasFocus());
    QVERIFY(m_boxes->boxes.isEmpty());
}

// ----------------------------------------------------------- the highlight

void TestRights::theSlipAsFound_data()
{
    QTest::addColumn<QSize>("size");
    // One row per entry of kScreens, named by the screen.
    for (const auto& screen : kScreens)
        QTest::newRow(screen.first.constData()) << screen.second;
}

// As it was found: 值班员 clicked, then pressed and let go on 运维管理员.
// The rights half shows 运维管理员's and says so; "权限保存" stores them
// there; leaving the row asks about 运维管理员 and "是" stores them there;
// "删除" names 运维管理员 and deletes it alone.
void TestRights::theSlipAsFound()
{
    QFETCH(QSize, size);
    m_server.seed(highlightSeed());
    auto page = openPage(size);
    QVERIFY(pick(page.get(), QStringLiteral("值班员")));
    // Pressed on 值班员's row and let go on 运维管理员's. The page must take the row let go on as the
    // user.
    RowMover::pressDrag(userList(page.get()), userRow(page.get(), QStringLiteral("值班员")),
                        userRow(page.get(), QStringLiteral("运维管理员")));
    // 运维管理员 is shown, titled and selected with its own rights, and no box is raised.
    checkShows(page.get(), QStringLiteral("运维管理员"));
    QCOMPARE(treeText(tree(page.get(), "treeWidget_HightAccess")), QStringLiteral("DHD[主席台电脑]"));
    QVERIFY(m_boxes->boxes.isEmpty());

    // "权限保存": 运维管理员's rights, and only theirs.
    grantGarage(page.get());
    click(w<QPushButton>(page.get(), "pushButton_SaveAccess"));
    QCOMPARE(m_server.operations().size(), 1);
    // The save goes to 运维管理员 alone: S1 and S4 at 7. 值班员's record is untouched.
    QCOMPARE(signalFlags(m_server.record(kOps)), QStringList({"S1:0x7", "S4:0x7"}));
    QCOMPARE(signalFlags(m_server.record(kDuty)), QStringList({"S3:0x7"}));
    QVERIFY(m_boxes->boxes.isEmpty());

    // Edits made now are 运维管理员's: asked about by its name, stored there.
    select(tree(page.get(), "treeWidget_NoAccess"), {"模拟一"});
    click(w<QPushButton>(page.get(), "pushButton_LowAc"));
    m_boxes->answer(0);
    QVERIFY(pick(page.get(), QStringLiteral("访客")));
    QCOMPARE(m_boxes->boxes.size(), 1);
    QCOMPARE(m_boxes->boxes.first().text, QStringLiteral("用户“运维管理员”的权限修改尚未保存，是否保存？"));
    QCOMPARE(signalFlags(m_server.record(kOps)), QStringList({"S1:0x7", "S4:0x7", "S5:0x1"}));
    QCOMPARE(signalFlags(m_server.record(kDuty)), QStringList({"S3:0x7"}));

    // Dragged again from 值班员 onto 运维管理员, and "删除": asked by name,
    // 运维管理员 deleted with its record, 值班员 untouched.
    QVERIFY(pick(page.get(), QStringLiteral("值班员")));
    RowMover::pressDrag(userList(page.get()), userRow(page.get(), QStringLiteral("值班员")),
                        userRow(page.get(), QStringLiteral("运维管理员")));
    checkShows(page.get(), QStringLiteral("运维管理员"));
    // Only the deletion's operations are counted.
    m_server->clearRequests();
    m_boxes->answer(0);
    click(w<QPushButton>(page.get(), "pushButton_Delete"));
    // The second box is the deletion question, naming 运维管理员.
    QCOMPARE(m_boxes->boxes.size(), 2);
    QCOMPARE(m_boxes->boxes.last().text, QStringLiteral("是否删除用户“运维管理员”?"));
    QCOMPARE(m_server.operations().first().command, quint32(SimDataServer::OptDelete));
    // 运维管理员 is gone from the store with its record, and 值班员 is still there.
    QVERIFY(!m_server->store()->names(Store::UserKind).contains(QStringLiteral("运维管理员")));
    QVERIFY(m_server->store()->names(Store::UserKind).contains(QStringLiteral("值班员")));
    bool found = true;
    m_server.record(kOps, &found);
    QVERIFY(!found);
    QCOMPARE(signalFlags(m_server.record(kDuty)), QStringList({"S3:0x7"}));
    // No user current, no rights area, no title.
    QCOMPARE(currentUserRow(page.get()), -1);
    QVERIFY(!rightsAreaShown(page.get()));
    QCOMPARE(rightsTitle(page.get()), QString());
}

void TestRights::rightsFollowTheHighlight_data()
{
    // size: the page's size; move: how the highlight moves; from and to: the users before and
    // after. The rows imply the list order root, 运维管理员, 值班员, 访客.
    QTest::addColumn<QSize>("size");
    QTest::addColumn<QString>("move");
    QTest::addColumn<QString>("from");
    QTest::addColumn<QString>("to");
    const QString ops = QStringLiteral("运维管理员");
    const QString duty = QStringLiteral("值班员");
    const QString guest = QStringLiteral("访客");
    for (const auto& size : kScreens) {
        const char* at = size.first.constData();
        QTest::addRow("%s, click", at) << size.second << "click" << duty << ops;
        QTest::addRow("%s, press-drag up", at) << size.second << "press-drag" << duty << ops;
        QTest::addRow("%s, press-drag down", at) << size.second << "press-drag" << ops << duty;
        QTest::addRow("%s, Down", at) << size.second << "Down" << ops << duty;
        // Up from 访客 reaches 值班员. Ctrl+End from 运维管理员 reaches 访客, and Ctrl+Home from 值班员 reaches
        // root.
        QTest::addRow("%s, Up", at) << size.second << "Up" << guest << duty;
        QTest::addRow("%s, Ctrl+End", at) << size.second << "Ctrl+End" << ops << guest;
        QTest::addRow("%s, Ctrl+Home onto a system administrator", at)
            << size.second << "Ctrl+Home" << duty << QStringLiteral("root");
        // "权限保存" pressed before the event loop has run the move on.
        QTest::addRow("%s, Down, 权限保存 at once", at) << size.second << "Down at once" << ops << duty;
    }
}

// Without edits the right half follows the highlight however it moves, and
// "权限保存" stores what it shows for the user it names.
void TestRights::rightsFollowTheHighlight()
{
    QFETCH(QSize, size);
    QFETCH(QString, move);
    QFETCH(QString, from);
    QFETCH(QString, to);
    m_server.seed(highlightSeed());
    auto page = openPage(size);
    QVERIFY(pick(page.get(), from));
    checkShows(page.get(), from);
    // The flags stored before the move, to compare after the save.
    const QStringList fromStored = signalFlags(m_server.record(idOf(from)));
    const QStringList toStored = signalFlags(m_server.record(idOf(to)));
    // The Down key, then the save at once, with no event processing between them.
    if (move == QLatin1String("Down at once")) {
        QTest::keyClick(userList(page.get()), Qt::Key_Down);
        click(w<QPushButton>(page.get(), "pushButton_SaveAccess"));
        QVERIFY(m_boxes->boxes.isEmpty());
        checkShows(page.get(), to);
        const QList<SimRequest> ops = m_server.operations();
        QCOMPARE(ops.size(), 1);
        // The save goes to `to` with no change, and `from` is left alone.
        QCOMPARE(signalFlags(m_server.record(idOf(to))), toStored);
        QCOMPARE(signalFlags(m_server.record(idOf(from))), fromStored);
        return;
    }
    if (move == QLatin1String("click"))
        QVERIFY(pick(page.get(), to));
    else
        RowMover::move(userList(page.get()), move, userRow(page.get(), from), userRow(page.get(), to));

    QVERIFY(m_boxes->boxes.isEmpty()); // nothing to ask about
    checkShows(page.get(), to);
    // Moving onto root leaves nothing to save: the button is off and sends nothing.
    if (to == QLatin1String("root")) {
        click(w<QPushButton>(page.get(), "pushButton_SaveAccess"));
        QVERIFY(m_server.operations().isEmpty());
        return;
    }
    // The trees hold the target's own rights.
    QCOMPARE(treeText(tree(page.get(), "treeWidget_HightAccess")), fullRightsOf(to));
    // Saved: that user's alone.
    grantGarage(page.get());
    click(w<QPushButton>(page.get(), "pushButton_SaveAccess"));
    QVERIFY(m_boxes->boxes.isEmpty());
    QCOMPARE(m_server.operations().size(), 1);
    // The granted 车库摄像机 is added to the target's stored rights only.
    QCOMPARE(signalFlags(m_server.record(idOf(to))), toStored + QStringList{"S4:0x7"});
    QCOMPARE(signalFlags(m_server.record(idOf(from))), fromStored);
}

void TestRights::unsavedRightsOnEveryMove_data()
{
    // size, move, to: as in rightsFollowTheHighlight(); answer: the index given to the question,
    // with -1 for closing it.
    QTest::addColumn<QSize>("size");
    QTest::addColumn<QString>("move");
    QTest::addColumn<QString>("to");
    QTest::addColumn<int>("answer");
    const QString ops = QStringLiteral("运维管理员");
    const QString guest = QStringLiteral("访客");
    // Four answers, four moves and two screen sizes: 32 rows. The upward moves land on 运维管理员 and
    // the downward ones on 访客.
    const QList<QPair<const char*, int>> answers{{"是", 0}, {"否", 1}, {"取消", 2}, {"closed", -1}};
    for (const auto& size : kScreens) {
        for (const auto& a : answers) {
            const char* at = size.first.constData();
            QTest::addRow("%s, press-drag up, %s", at, a.first) << size.second << "press-drag" << ops << a.second;
            QTest::addRow("%s, press-drag down, %s", at, a.first) << size.second << "press-drag" << guest << a.second;
            QTest::addRow("%s, Up, %s", at, a.first) << size.second << "Up" << ops << a.second;
            QTest::addRow("%s, Down, %s", at, a.first) << size.second << "Down" << guest << a.second;
        }
    }
}

// 值班员's rights edited, then the highlight moved off: asked first, by
// name. "是" stores the edits for 值班员, "否" drops them, "取消" or closing
// the box stays with them, highlighted.
void TestRights::unsavedRightsOnEveryMove()
{
    QFETCH(QSize, size);
    QFETCH(QString, move);
    QFETCH(QString, to);
    QFETCH(int, answer);
    m_server.seed(highlightSeed());
    auto page = openPage(size);
    QVERIFY(pick(page.get(), QStringLiteral("值班员")));
    grantGarage(page.get());
    m_boxes->answer(answer);
    // Moves from 值班员's row to the target's.
    RowMover::move(userList(page.get()), move, userRow(page.get(), QStringLiteral("值班员")), userRow(page.get(), to));

    QCOMPARE(m_boxes->boxes.size(), 1);
    QVERIFY(askedAboutDuty());
    // Whatever the answer, the target's record is untouched.
    QCOMPARE(signalFlags(m_server.record(kOps)), QStringList({"S1:0x7"}));
    QCOMPARE(signalFlags(m_server.record(kDuty)),
             answer == 0 ? QStringList({"S3:0x7", "S4:0x7"}) : QStringList({"S3:0x7"}));
    QCOMPARE(m_server.operations().size(), answer == 0 ? 1 : 0);
    // 是 and 否 both let the highlight go on, to the target's own rights.
    if (answer == 0 || answer == 1) {
        checkShows(page.get(), to);
        QCOMPARE(treeText(tree(page.get(), "treeWidget_HightAccess")), fullRightsOf(to));
        return;
    }
    // Stayed: the edits on screen under 值班员's name, and "权限保存" stores
    // them there.
    checkShows(page.get(), QStringLiteral("值班员"));
    QCOMPARE(treeText(tree(page.get(), "treeWidget_HightAccess")), QStringLiteral("AHD[大厅摄像机,车库摄像机]"));
    click(w<QPushButton>(page.get(), "pushButton_SaveAccess"));
    QCOMPARE(m_boxes->boxes.size(), 1);
    QCOMPARE(signalFlags(m_server.record(kDuty)), QStringList({"S3:0x7", "S4:0x7"}));
    QCOMPARE(signalFlags(m_server.record(kOps)), QStringList({"S1:0x7"}));
}

void TestRights::buttonsActOnTheHighlightedUser_data()
{
    QTest::addColumn<QString>("move");
    QTest::addColumn<QString>("button");
    // Both buttons, each after a drag, a Down, or a Down with the button pressed at once.
    for (const char* button : {"编辑", "删除"}) {
        QTest::addRow("press-drag, %s", button) << "press-drag" << button;
        QTest::addRow("Down, %s", button) << "Down" << button;
        // Pressed before the event loop has run the move on.
        QTest::addRow("Down, %s at once", button) << "Down at once" << button;
    }
}

// 运维管理员 shown, the highlight moved onto 值班员: "编辑" opens on 值班员,
// "删除" names 值班员 and deletes it alone.
void TestRights::buttonsActOnTheHighlightedUser()
{
    QFETCH(QString, move);
    QFETCH(QString, button);
    m_server.seed(highlightSeed());
    auto page = openPage();
    QVERIFY(pick(page.get(), QStringLiteral("运维管理员")));
    // 运维管理员's row. The row below it is 值班员's.
    const int from = userRow(page.get(), QStringLiteral("运维管理员"));
    if (move == QLatin1String("Down at once"))
        QTest::keyClick(userList(page.get()), Qt::Key_Down);
    else
        RowMover::move(userList(page.get()), move, from, from + 1);
    // 0 answers 是 to the deletion question, if one comes.
    m_boxes->answer(0);
    if (button == QStringLiteral("编辑")) {
        click(w<QPushButton>(page.get(), "pushButton_Edit"));
        auto* dialog = qobject_cast<CNewEdit*>(QApplication::activeModalWidget());
        QVERIFY(dialog);
        QCOMPARE(field<QLineEdit>(dialog, "lineEdit_UserName")->text(), QStringLiteral("值班员"));
        // The dialog is closed without 确定, and no box is raised.
        dialog->close();
        QTRY_VERIFY(!QApplication::activeModalWidget());
        QVERIFY(m_boxes->boxes.isEmpty());
        checkShows(page.get(), QStringLiteral("值班员"));
        return;
    }
    click(w<QPushButton>(page.get(), "pushButton_Delete"));
    QCOMPARE(m_boxes->boxes.size(), 1);
    // The question names 值班员, and only 值班员 is deleted; 运维管理员 and its record remain.
    QCOMPARE(m_boxes->boxes.first().text, QStringLiteral("是否删除用户“值班员”?"));
    const QStringList names = m_server->store()->names(Store::UserKind);
    QVERIFY(!names.contains(QStringLiteral("值班员")));
    QVERIFY(names.contains(QStringLiteral("运维管理员")));
    QCOMPARE(signalFlags(m_server.record(kOps)), QStringList({"S1:0x7"}));
    QCOMPARE(userRow(page.get(), QStringLiteral("值班员")), -1);
    QVERIFY(userRow(page.get(), QStringLiteral("运维管理员")) >= 0);
}

void TestRights::hurriedOperator()
{
    // 值班员's rights edited, then the highlight dragged off both ways with
    // the question closed, then Ctrl+End and "取消": each time the
    // highlight comes back to 值班员, with the edit.
    m_server.seed(highlightSeed());
    auto page = openPage(kSmallPage);
    QVERIFY(pick(page.get(), QStringLiteral("值班员")));
    grantGarage(page.get());
    // 值班员's row. The drags go to the rows above and below it.
    const int duty = userRow(page.get(), QStringLiteral("值班员"));
    // -1 closes the question without a button.
    m_boxes->answer(-1);
    RowMover::pressDrag(userList(page.get()), duty, duty - 1);
    checkShows(page.get(), QStringLiteral("值班员"));
    m_boxes->answer(-1);
    RowMover::pressDrag(userList(page.get()), duty, duty + 1);
    checkShows(page.get(), QStringLiteral("值班员"));
    m_boxes->answer(2);
    // Ctrl+End with 取消: the page stays on 值班员 with the edit, three questions in all.
    RowMover::key(userList(page.get()), Qt::Key_End, Qt::ControlModifier);
    checkShows(page.get(), QStringLiteral("值班员"));
    QCOMPARE(m_boxes->boxes.size(), 3);
    for (const MessageBoxes::Box& box : qAsConst(m_boxes->boxes))
        QCOMPARE(box.text, kUnsavedDuty);
    QCOMPARE(treeText(tree(page.get(), "treeWidget_HightAccess")), QStringLiteral("AHD[大厅摄像机,车库摄像机]"));

    // An area ending before it starts, and "是(Y)" on the next move: the save
    // refuses it, and the page stays with the edits.
    click(w<QPushButton>(page.get(), "BTN_Add"));
    // 墙A with start column 2 and end column 1.
    choose(combo(page.get(), 0, 1), 0); // 墙A, 2 × 3
    choose(combo(page.get(), 0, 3), 1); // columns 2 to 1
    choose(combo(page.get(), 0, 5), 0);
    m_boxes->answer(0);
    // 是 on the next move tries to save. The refusal keeps the page on 值班员 and sends nothing: five
    // boxes.
    RowMover::key(userList(page.get()), Qt::Key_Down);
    QCOMPARE(m_boxes->boxes.size(), 5);
    QCOMPARE(m_boxes->boxes.at(3).text, kUnsavedDuty);
    QCOMPARE(m_boxes->boxes.at(4).text,
             QStringLiteral("显示墙“墙A”的区域有误：\n起始行不能大于结束行，起始列不能大于结束列！"));
    checkShows(page.get(), QStringLiteral("值班员"));
    QVERIFY(m_server.operations().isEmpty());

    // Put right, and "是(Y)": stored for 值班员, and on to 访客.
    choose(combo(page.get(), 0, 5), 2);
    m_boxes->answer(0);
    // This time the save goes through, and the highlight moves on to 访客, which has no rights.
    RowMover::key(userList(page.get()), Qt::Key_Down);
    QCOMPARE(m_boxes->boxes.size(), 6);
    QCOMPARE(m_server.operations().size(), 1);
    QCOMPARE(signalFlags(m_server.record(kDuty)), QStringList({"S3:0x7", "S4:0x7"}));
    QCOMPARE(storedAreas(m_server.record(kDuty)), QStringList({"W1:0,1,1,2"}));
    checkShows(page.get(), QStringLiteral("访客"));
    QCOMPARE(treeText(tree(page.get(), "treeWidget_HightAccess")), QString());
}

void TestRights::arrowKeysFromTheKeyboard_data()
{
    // size, from, key, to: the user clicked, the key sent to the window, the user then shown.
    QTest::addColumn<QSize>("size");
    QTest::addColumn<QString>("from");
    QTest::addColumn<Qt::Key>("key");
    QTest::addColumn<QString>("to");
    for (const auto& size : kScreens) {
        const char* at = size.first.constData();
        QTest::addRow("%s, Down", at) << size.second << "运维管理员" << Qt::Key_Down << "值班员";
        QTest::addRow("%s, Up", at) << size.second << "访客" << Qt::Key_Up << "值班员";
        // Down from the last row, 访客, stays on 访客.
        QTest::addRow("%s, Down from the last", at) << size.second << "访客" << Qt::Key_Down << "访客";
    }
}

// A user clicked, then the arrow keys as the keyboard sends them, to the
// window: the list has the focus, the highlight moves, and the rights half
// follows with the user's name.
void TestRights::arrowKeysFromTheKeyboard()
{
    QFETCH(QSize, size);
    QFETCH(QString, from);
    QFETCH(Qt::Key, key);
    QFETCH(QString, to);
    m_server.seed(highlightSeed());
    auto page = openPage(size);
    // The window must be active for key events sent to it to reach the focus widget.
    page->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(page.get()));
    QVERIFY(pick(page.get(), from));
    // The click gives the user list the focus.
    QCOMPARE(QApplication::focusWidget(), userList(page.get()));
    // The key goes to the window, not to a widget, so it reaches whatever has the focus.
    QTest::keyClick(page->windowHandle(), key);
    checkShows(page.get(), to);
    QCOMPARE(treeText(tree(page.get(), "treeWidget_HightAccess")), fullRightsOf(to));
    // And back the other way.
    const Qt::Key back = key == Qt::Key_Down ? Qt::Key_Up : Qt::Key_Down;
    QTest::keyClick(page->windowHandle(), back);
    // With no move, the opposite key from 访客 goes up to 值班员.
    const QString there = to == from ? QStringLiteral("值班员") : from;
    checkShows(page.get(), there);
    QCOMPARE(treeText(tree(page.get(), "treeWidget_HightAccess")), fullRightsOf(there));
    QVERIFY(m_boxes->boxes.isEmpty());
    QVERIFY(m_server.operations().isEmpty());
}

// A signal of 值班员's "普通权限" clicked, then Down as the keyboard sends
// it, to the window: the tree has the focus, the highlight moves on to the
// next signal, and "无权限" moves that one alone.
void TestRights::arrowKeysInTheRightsTrees()
{
    // 主席台电脑 and 模拟一 in 普通权限, in separate groups.
    m_server.seed(resources({access(kDuty, signalEntries({{kS3, 7}, {kS1, 1}, {kS5, 1}}))}));
    auto page = openPage();
    page->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(page.get()));
    QVERIFY(pick(page.get(), QStringLiteral("值班员")));
    QTreeWidget* normal = tree(page.get(), "treeWidget_LowAccess");
    QCOMPARE(treeText(normal), QStringLiteral("DHD[主席台电脑] CV[模拟一]"));
    // 主席台电脑, the first signal of the first group.
    QTreeWidgetItem* first = normal->topLevelItem(0)->child(0);
    normal->scrollToItem(first);
    QTest::mouseClick(normal->viewport(), Qt::LeftButton, Qt::NoModifier, normal->visualItemRect(first).center());
    QCOMPARE(QApplication::focusWidget(), normal);
    QCOMPARE(normal->selectedItems(), QList<QTreeWidgetItem*>{first});
    // Past the next group's row, onto its signal.
    QTreeWidgetItem* next = normal->topLevelItem(1)->child(0);
    // At most three presses of Down, stopping as soon as 模拟一 is current, since group rows cannot
    // be selected.
    for (int i = 0; i < 3 && normal->currentItem() != next; ++i)
        QTest::keyClick(page->windowHandle(), Qt::Key_Down);
    QCOMPARE(normal->currentItem(), next);
    QCOMPARE(normal->selectedItems(), QList<QTreeWidgetItem*>{next});
    // Only the selected 模拟一 moves to 无权限. The CV group row goes with its last signal.
    click(w<QPushButton>(page.get(), "pushButton_NoAc"));
    QCOMPARE(treeText(normal), QStringLiteral("DHD[主席台电脑]"));
    QVERIFY(treeText(tree(page.get(), "treeWidget_NoAccess")).contains(QStringLiteral("模拟一")));
}

// 值班员's rights edited, Down onto 访客, and "查找" for 值班 pressed before
// the event loop has run the move on: the move is asked about first. Kept
// with "取消", 值班员 is still the user, and the search keeps its row.
void TestRights::findRightAfterAMove()
{
    m_server.seed(highlightSeed());
    auto page = openPage();
    QVERIFY(pick(page.get(), QStringLiteral("值班员")));
    grantGarage(page.get());
    m_boxes->answer(2);
    // Down onto 访客 with no event processing, followed at once by the search.
    QTest::keyClick(userList(page.get()), Qt::Key_Down);
    w<QLineEdit>(page.get(), "lineEdit_UserList")->setText(QStringLiteral("值班"));
    click(w<QPushButton>(page.get(), "pushButton_UserFind"));
    // Runs the queued move first, with its question.
    QCoreApplication::processEvents();
    // One question; 取消 keeps 值班员.
    QCOMPARE(m_boxes->boxes.size(), 1);
    QVERIFY(askedAboutDuty());
    checkShows(page.get(), QStringLiteral("值班员"));
    QTableWidget* t = userList(page.get());
    QStringList shown;
    for (int row = 0; row < t->rowCount(); ++row)
        if (!t->isRowHidden(row))
            shown << t->item(row, 0)->text();
    // The search then runs, and keeps only 值班员's row in sight.
    QCOMPARE(shown, QStringList{QStringLiteral("值班员")});
    QCOMPARE(treeText(tree(page.get(), "treeWidget_HightAccess")), QStringLiteral("AHD[大厅摄像机,车库摄像机]"));
    QVERIFY(m_server.operations().isEmpty());
}

// 值班员's rights loaded, then a system administrator highlighted: "权限保存"
// is off, and run anyway it saves nobody's rights and says why.
void TestRights::saveWithAnAdministratorHighlighted()
{
    m_server.seed(highlightSeed());
    auto page = openPage();
    QVERIFY(pick(page.get(), QStringLiteral("值班员")));
    QVERIFY(pick(page.get(), QStringLiteral("root")));
    checkShows(page.get(), QStringLiteral("root"));
    // Run directly, the slot sends nothing and shows kNothingToSave. 值班员's record is untouched.
    QVERIFY(QMetaObject::invokeMethod(page.get(), "saveAccess"));
    QVERIFY(m_server.operations().isEmpty());
    QCOMPARE(m_boxes->boxes.size(), 1);
    QCOMPARE(m_boxes->boxes.first().text, kNothingToSave);
    QCOMPARE(signalFlags(m_server.record(kDuty)), QStringList({"S3:0x7"}));
}

void TestRights::rightsFitWithoutSidewaysScroll_data()
{
    // The same two screen sizes as theSlipAsFound().
    theSlipAsFound_data();
}

// The three signal columns side by side in sight, with their search rows'
// buttons and their trees' scroll bars: nothing to scroll sideways for.
void TestRights::rightsFitWithoutSidewaysScroll()
{
    QFETCH(QSize, size);
    // Channels enough for a scroll bar down the side of "未分配" once shown.
    QList<QPair<int, QString>> channels;
    for (int c = 1; c <= 16; ++c)
        channels.append({c, QStringLiteral("广播%1").arg(c)});
    m_server.seed(resources({}, {device(QUuid("{b3000000-0000-4000-8000-000000000021}"), "广播功放", 1, channels)}));
    auto page = openPage(size);
    QVERIFY(pick(page.get(), QStringLiteral("值班员")));
    auto* scroll = w<QScrollArea>(page.get(), "scrollArea");
    // The rights area never scrolls sideways.
    QCOMPARE(scroll->horizontalScrollBar()->maximum(), 0);
    QWidget* view = scroll->viewport();
    // Each named widget lies wholly inside the visible width of the rights area.
    for (const char* name : {"BTN_SignalReset1", "BTN_SignalReset2", "BTN_SignalReset3", "treeWidget_HightAccess",
                             "treeWidget_LowAccess", "treeWidget_NoAccess", "SpliceWall", "treeWidget_UnDistribute"}) {
        QWidget* widget = w<QWidget>(page.get(), name);
        const QRect at(widget->mapTo(view, QPoint(0, 0)), widget->size());
        QVERIFY2(at.left() >= 0 && at.right() < view->width(),
                 qPrintable(QStringLiteral("%1 at %2..%3 of %4").arg(name).arg(at.left()).arg(at.right()).arg(view->width())));
    }
    // The columns share the width alike.
    const int high = w<QWidget>(page.get(), "groupBox_19")->width();
    QVERIFY(qAbs(w<QWidget>(page.get(), "groupBox_21")->width() - high) <= 2);
    // Nor do the area rows or the audio channels scroll sideways, the first
    // time they are shown and once enough rows have come for a scroll bar
    // down their side.
    QTRY_VERIFY(tree(page.get(), "treeWidget_UnDistribute")->verticalScrollBar()->isVisible());
    for (const char* name : {"tableWidget_SpliceWall", "treeWidget_Distribute", "treeWidget_UnDistribute"}) {
        auto* view = w<QAbstractItemView>(page.get(), name);
        const QHeaderView* header = qobject_cast<QTableView*>(view) ? qobject_cast<QTableView*>(view)->horizontalHeader()
                                                                    : qobject_cast<QTreeView*>(view)->header();
        // Each header's length matches its viewport's width, with no part out of sight.
        QVERIFY2(header->length() == view->viewport()->width(),
                 qPrintable(QStringLiteral("%1: %2 of %3").arg(name).arg(header->length()).arg(view->viewport()->width())));
    }
    // Twelve new rows give the area table a vertical scroll bar. Three channels moved to the
    // assigned tree add rows there.
    for (int i = 0; i < 12; ++i)
        click(w<QPushButton>(page.get(), "BTN_Add"));
    select(tree(page.get(), "treeWidget_UnDistribute"), {"功放一/ch:1", "功放一/ch:3", "功放二/ch:1"});
    click(w<QPushButton>(page.get(), "pushButton_Add"));
    // Even with vertical scroll bars, none of the three views scrolls sideways.
    for (const char* name : {"tableWidget_SpliceWall", "treeWidget_Distribute", "treeWidget_UnDistribute"}) {
        auto* view = w<QAbstractScrollArea>(page.get(), name);
        QVERIFY2(view->horizontalScrollBar()->maximum() == 0, name);
    }
    // The table really has more rows than it shows.
    QVERIFY(w<QAbstractScrollArea>(page.get(), "tableWidget_SpliceWall")->verticalScrollBar()->maximum() > 0);
}

VELMORANT_WIDGET_TEST_MAIN(TestRights)
#include "tst_rights.moc"
