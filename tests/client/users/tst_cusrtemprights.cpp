// The temporary rights page against the simulated data server: its lists,
// pushes and recalls with what reaches the wire and what the server keeps,
// the filters, refusals, a show while a box is open, and a temporary right
// that lives through a save of the permanent ones on the user page.

#include "users/calluser.h"
#include "users/cusrtemprights.h"

#include "messageboxrecorder.h"
#include "rightssim.h"
#include "widgettest.h"

#include <QHeaderView>
#include <QLineEdit>
#include <QPushButton>
#include <QShowEvent>
#include <QTableWidget>
#include <QTreeWidget>

#include <memory>

using namespace ClientLib;
using namespace RightsSim;

namespace {

// Looks up a child widget of the page by object name through field, so the helpers and tests below
// name only the object name the page gives each widget.
template <typename T>
T* w(QWidget* page, const char* name)
{
    return field<T>(page, name);
}

// The table of signals: column 0 holds the name, with the signal's uuid under Qt::UserRole, and
// column 1 holds the type.
QTableWidget* signalTable(QWidget* page)
{
    return w<QTableWidget>(page, "tableWidget_SignalList");
}

// The table of users: column 0 holds the name, with the user's uuid under Qt::UserRole, and column
// 1 holds the level.
QTableWidget* userTable(QWidget* page)
{
    return w<QTableWidget>(page, "tableWidget_UserList");
}

// The tree of the current user's temporary rights: one top item per signal, with one child per
// temporary right.
QTreeWidget* rightTree(QWidget* page)
{
    return w<QTreeWidget>(page, "treeWidget_TempRightList");
}

// Sends a real left click to the named button, so the page's own clicked handling runs, as it
// would for a user.
void click(QWidget* page, const char* button)
{
    QTest::mouseClick(w<QPushButton>(page, button), Qt::LeftButton);
}

// Reads one column in row order, hidden rows included, unlike visibleRows; it expects every row to
// have an item in that column.
QStringList column(QTableWidget* table, int col)
{
    QStringList out;
    for (int row = 0; row < table->rowCount(); ++row)
        out << table->item(row, col)->text();
    return out;
}

// Clicks the rows named, the first plainly and the others with Ctrl.
void clickRows(QTableWidget* table, const QStringList& names)
{
    bool first = true;
    for (const QString& name : names) {
        // The row is found by name in column 0 on each pass. A missing name fails the test with
        // that name as the message and leaves the helper before any later name is clicked.
        const int row = column(table, 0).indexOf(name);
        QVERIFY2(row >= 0, qPrintable(name));
        // The plain first click replaces any earlier selection and the Ctrl clicks add to it. The
        // selection therefore follows the order of names, which firstPushAdds checks as the order
        // of the pushed entries.
        QTest::mouseClick(table->viewport(), Qt::LeftButton, first ? Qt::NoModifier : Qt::ControlModifier,
                          table->visualItemRect(table->item(row, 0)).center());
        first = false;
    }
}

// "signal[right,right] signal[...]", hidden items left out when asked.
QString treeText(QTreeWidget* tree, bool visibleOnly = false)
{
    QStringList tops;
    for (int i = 0; i < tree->topLevelItemCount(); ++i) {
        const QTreeWidgetItem* top = tree->topLevelItem(i);
        if (visibleOnly && top->isHidden())
            continue;
        QStringList children;
        for (int c = 0; c < top->childCount(); ++c)
            if (!visibleOnly || !top->child(c)->isHidden())
                children << top->child(c)->text(1);
        // The top item gives column 0 and each child gives column 1. One control child under 大厅摄像机
        // gives "大厅摄像机[临时控制]", and a top item with no visible child gives "name[]".
        tops << top->text(0) + '[' + children.join(',') + ']';
    }
    return tops.join(' ');
}

// Selects the children "signal/right" of the tree with Ctrl-clicks.
void selectRights(QTreeWidget* tree, const QStringList& names)
{
    for (int i = 0; i < tree->topLevelItemCount(); ++i) {
        QTreeWidgetItem* top = tree->topLevelItem(i);
        for (int c = 0; c < top->childCount(); ++c) {
            QTreeWidgetItem* child = top->child(c);
            // Each match is Ctrl-clicked, so it joins the selection without clearing the others; a
            // name that matches no child is simply passed over.
            if (names.contains(top->text(0) + '/' + child->text(1)))
                QTest::mouseClick(tree->viewport(), Qt::LeftButton, Qt::ControlModifier,
                                  tree->visualItemRect(child).center());
        }
    }
}

// Names of the rows the find filters leave shown, in table order.
QStringList visibleRows(QTableWidget* table)
{
    QStringList out;
    for (int row = 0; row < table->rowCount(); ++row)
        if (!table->isRowHidden(row))
            out << table->item(row, 0)->text();
    return out;
}

} // namespace

// Drives a real CUsrTempRights page against the simulated server. The server is started once for
// the run and reseeded before each test, so every test begins from the same records.
class TestCUsrTempRights : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void cleanupTestCase();

    void lists();
    void columnsFitANarrowPage();
    void buttonsShowTheirWholeText_data();
    void buttonsShowTheirWholeText();
    void firstPushAdds();
    void controlPushedAndRecalled();
    void recallAllKeepsTheEntries();
    void displayThenControl();
    void recallBothAtOnce();
    void oneRequestPerUser();
    void hiddenRowsAreNotPushed();
    void noSignalStillSends();
    void pushRefused();
    void recallsActOnTheTreesUser();
    void recallRefused_data();
    void recallRefused();
    void filters();
    void hiddenChildrenAreNotRecalled();
    void hidingTheSelectedUserClearsTheTree();
    void arrowKeysMoveTheUser();
    void showDuringThePushBox();
    void temporaryBitSurvivesAPermanentSave();

private:
    // Builds a shown page with its lists loaded and the request log emptied.
    std::unique_ptr<CUsrTempRights> openPage();

    // The simulated server, shared by all tests; operations() lists the write requests it received
    // and record() reads what it now stores.
    Server m_server;
    // Recreated for each test; it records the message boxes the page opens, and its whileOpen hook
    // can run code while a box is up.
    MessageBoxRecorder* m_boxes = nullptr;
};

void TestCUsrTempRights::initTestCase()
{
    // Answers of the simulated server may come late on a busy machine.
    TessafoldManage::setServerWaitScaleForTest(10);
    // Started once here and stopped in cleanupTestCase, so the tests reuse one server and only its
    // data is reset.
    m_server.start();
}

void TestCUsrTempRights::init()
{
    // Three users are used: kDuty has four signal entries with flags 7, 1, 0x21 and 0x30, plus one
    // wall, one audio and one mode entry, and kOps has S4 at 0x10. kGuest has no record at all, so
    // the first push for it must add one. The tests show a display push setting 0x10 and a full
    // push setting 0x20 (临时控制), so S3's 0x21 is the one temporary right 值班员 starts with.
    m_server.seed(resources({access(kDuty, signalEntries({{kS1, 7}, {kS2, 1}, {kS3, 0x21}, {kUnknownSignal, 0x30}}),
                                    wallEntries({{kW1, 0, 0, 1, 1}}), audioEntries({{kD1, 3}}), {kMode2}),
                             access(kOps, signalEntries({{kS4, 0x10}}))}));
    m_boxes = new MessageBoxRecorder;
}

void TestCUsrTempRights::cleanup()
{
    // Deleted and set to null so that no test sees the boxes of the one before it.
    delete m_boxes;
    m_boxes = nullptr;
    lib()->closeAutoHeart();
    // processEvents alone does not carry out deleteLater requests outside an event loop, so
    // deferred deletions are flushed explicitly before the next test reseeds.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCoreApplication::processEvents();
}

void TestCUsrTempRights::cleanupTestCase()
{
    m_server.stop();
    // Puts the normal wait back once the server is down.
    TessafoldManage::setServerWaitScaleForTest(1);
}

std::unique_ptr<CUsrTempRights> TestCUsrTempRights::openPage()
{
    auto page = std::make_unique<CUsrTempRights>();
    // A fixed size, so that the layout the tests click into is the same on every run.
    page->resize(1765, 842);
    // Loads the lists before the show, so the tables are filled at once.
    page->refreshLists();
    page->show();
    QCoreApplication::processEvents(); // the refresh the show queued
    // Only the requests the test's own clicks cause are logged from here. lists and
    // showDuringThePushBox rely on this when they count from zero.
    m_server->clearRequests();
    return page;
}

void TestCUsrTempRights::lists()
{
    auto page = openPage();
    // Six signals are listed; kUnknownSignal, which kDuty's record holds, is not among them.
    QCOMPARE(column(signalTable(page.get()), 0),
             QStringList({"主席台电脑", "值班电脑", "大厅摄像机", "车库摄像机", "模拟一", "抓屏"}));
    QCOMPARE(column(signalTable(page.get()), 1), QStringList({"DHD", "DHD", "AHD", "AHD", "CV", "NET"}));
    // No system administrators; every level but 1 is "普通用户".
    QCOMPARE(column(userTable(page.get()), 0), QStringList({"运维管理员", "值班员", "访客"}));
    QCOMPARE(column(userTable(page.get()), 1), QStringList({"普通管理员", "普通用户", "普通用户"}));
    // Rows carry their uuids under Qt::UserRole, and the pushes look users and signals up by
    // these.
    QCOMPARE(userTable(page.get())->item(1, 0)->data(Qt::UserRole).toUuid(), kDuty);
    QCOMPARE(signalTable(page.get())->item(2, 0)->data(Qt::UserRole).toUuid(), kS3);
    QCOMPARE(signalTable(page.get())->item(2, 1)->toolTip(), QStringLiteral("AHD"));
    QCOMPARE(w<QPushButton>(page.get(), "pushButton_RegainAllRight")->objectName(),
             QStringLiteral("pushButton_RegainAllRight"));
    // The header text of the rights column of the tree.
    QCOMPARE(rightTree(page.get())->headerItem()->text(1), QStringLiteral("临时权限"));

    // The tree of 值班员: only signals with temporary bits that the page lists.
    clickRows(userTable(page.get()), {"值班员"});
    QCOMPARE(treeText(rightTree(page.get())), QStringLiteral("大厅摄像机[临时控制]"));
    QTreeWidgetItem* top = rightTree(page.get())->topLevelItem(0);
    // Only the right children can be selected, never the signal rows, so a recall works on single
    // rights.
    QVERIFY(!(top->flags() & Qt::ItemIsSelectable));
    QVERIFY(top->child(0)->flags() & Qt::ItemIsSelectable);
    QCOMPARE(top->child(0)->text(0), QStringLiteral("大厅摄像机"));
    QCOMPARE(top->data(0, Qt::UserRole).toUuid(), kS3);
    // The signal row always shows an expand indicator.
    QCOMPARE(top->childIndicatorPolicy(), QTreeWidgetItem::ShowIndicator);
    // A show reloads everything and drops the tree.
    QShowEvent show;
    QCoreApplication::sendEvent(page.get(), &show);
    QCoreApplication::processEvents();
    QCOMPARE(rightTree(page.get())->topLevelItemCount(), 0);
    QCOMPARE(userTable(page.get())->rowCount(), 3);
    // The reload only reads: no add or modify reaches the server.
    QVERIFY(m_server.operations().isEmpty());
}

void TestCUsrTempRights::columnsFitANarrowPage()
{
    auto page = openPage();
    QTableWidget* signalsView = signalTable(page.get());
    // Room enough: the designed widths.
    page->resize(2400, 842);
    QCoreApplication::processEvents();
    // At 2400 pixels wide the signal table and the tree keep their designed first-column widths,
    // 246 and 247.
    QCOMPARE(signalsView->horizontalHeader()->sectionSize(0), 246);
    QCOMPARE(rightTree(page.get())->header()->sectionSize(0), 247);
    // As on a 1366 × 768 screen: the second columns stay in sight.
    page->resize(1100, 600);
    QCoreApplication::processEvents();
    // The same limits are checked in the signal table, the user table and the tree.
    const QList<QAbstractItemView*> views{signalsView, userTable(page.get()), rightTree(page.get())};
    for (QAbstractItemView* view : views) {
        QHeaderView* header = view == rightTree(page.get()) ? rightTree(page.get())->header()
                                                            : static_cast<QTableWidget*>(view)->horizontalHeader();
        // The first column takes at most half the viewport, with one pixel allowed for rounding,
        // and the second column starts at least 20 pixels inside the right edge.
        QVERIFY2(header->sectionSize(0) <= view->viewport()->width() / 2 + 1, qPrintable(view->objectName()));
        QVERIFY(header->sectionViewportPosition(1) < view->viewport()->width() - 20);
        // Prints the measured sizes, to help read a failure; it checks nothing.
        qDebug() << view->objectName() << header->length() << view->viewport()->width() << header->sectionSize(0) << header->sectionSize(1);
    }
    // Widening again brings back the designed width, so the narrow layout does not stick.
    page->resize(2400, 842);
    QCoreApplication::processEvents();
    QCOMPARE(signalsView->horizontalHeader()->sectionSize(0), 246);
}

void TestCUsrTempRights::buttonsShowTheirWholeText_data()
{
    QTest::addColumn<QSize>("size");
    // The page in the main window on a 1366 × 768 screen, a narrower one,
    // and on a 1920 × 1080 screen.
    QTest::newRow("1366 x 768") << QSize(1238, 640);
    QTest::newRow("narrower") << QSize(1100, 600);
    // Each row's size is applied to the page before the buttons are measured.
    QTest::newRow("1920 x 1080") << QSize(1790, 960);
}

// The tables beside them give way first: each push and recall button shows
// its whole text, with no tool tip to stand in for it.
void TestCUsrTempRights::buttonsShowTheirWholeText()
{
    QFETCH(QSize, size);
    auto page = openPage();
    page->resize(size);
    QCoreApplication::processEvents();
    const QStringList texts = {"全权限推送", "普通推送", "权限回收", "回收所有"};
    const QList<const char*> names = {"pushButton_AllRightsPush", "pushButton_UsuallRights", "pushButton_RegainRight",
                                      "pushButton_RegainAllRight"};
    for (int i = 0; i < names.size(); ++i) {
        auto* b = field<QPushButton>(page.get(), names.at(i));
        QCOMPARE(b->text(), texts.at(i));
        QCOMPARE(b->toolTip(), QString());
        // A button no narrower than its size hint shows its whole text; 60 pixels is a floor for
        // any style whose hint is small.
        QVERIFY2(b->width() >= b->sizeHint().width() && b->width() >= 60, names.at(i));
    }
}

void TestCUsrTempRights::firstPushAdds()
{
    auto page = openPage();
    clickRows(signalTable(page.get()), {"值班电脑", "主席台电脑"});
    clickRows(userTable(page.get()), {"访客"});
    click(page.get(), "pushButton_UsuallRights");
    const QList<SimRequest> ops = m_server.operations();
    // kGuest had no record, so the display push is a single OptAdd whose head names the access
    // resource.
    QCOMPARE(ops.size(), 1);
    QCOMPARE(ops.at(0).command, quint32(SimDataServer::OptAdd));
    QCOMPARE(headOf(ops.at(0)), qMakePair(quint32(RES_ACCESS), Store::kindUuid(RES_ACCESS)));
    bool found = false;
    const Store::AccessRecord r = m_server.record(kGuest, &found);
    QVERIFY(found);
    QCOMPARE(r.id, kGuest);
    // In selection order.
    QCOMPARE(signalFlags(r), QStringList({"S2:0x10", "S1:0x10"}));
    // A new record holds only the pushed signals.
    QVERIFY(r.wallRights.isEmpty() && r.modeRights.isEmpty() && r.audioRights.isEmpty());
    QCOMPARE(treeText(rightTree(page.get())), QStringLiteral("值班电脑[临时显示] 主席台电脑[临时显示]"));
    // The next push modifies.
    click(page.get(), "pushButton_AllRightsPush");
    QCOMPARE(m_server.operations().last().command, quint32(SimDataServer::OptModify));
    // The record now exists, so the full push is a modify that adds 0x20 to the existing 0x10,
    // giving 0x30.
    QCOMPARE(signalFlags(m_server.record(kGuest)), QStringList({"S2:0x30", "S1:0x30"}));
}

void TestCUsrTempRights::controlPushedAndRecalled()
{
    auto page = openPage();
    clickRows(signalTable(page.get()), {"主席台电脑"});
    clickRows(userTable(page.get()), {"值班员"});
    click(page.get(), "pushButton_AllRightsPush");
    Store::AccessRecord r = m_server.record(kDuty);
    // The 0x20 control bit is ORed onto S1's 7, giving 0x27; the other entries, the unlisted
    // signal among them, go back unchanged.
    QCOMPARE(signalFlags(r), QStringList({"S1:0x27", "S2:0x1", "S3:0x21", "S?:0x30"}));
    // The rest of the record travels through.
    QCOMPARE(r.wallRights.size(), 1);
    QCOMPARE(r.modeRights.size(), 1);
    QCOMPARE(r.audioRights.size(), 1);
    QCOMPARE(treeText(rightTree(page.get())), QStringLiteral("主席台电脑[临时控制] 大厅摄像机[临时控制]"));

    // Recalling the control right clears only 0x20: 0x27 goes back to 7.
    selectRights(rightTree(page.get()), {"主席台电脑/临时控制"});
    click(page.get(), "pushButton_RegainRight");
    QCOMPARE(m_server.operations().last().command, quint32(SimDataServer::OptModify));
    r = m_server.record(kDuty);
    QCOMPARE(signalFlags(r), QStringList({"S1:0x7", "S2:0x1", "S3:0x21", "S?:0x30"}));
    QCOMPARE(r.wallRights.size(), 1);
    QCOMPARE(treeText(rightTree(page.get())), QStringLiteral("大厅摄像机[临时控制]"));
    // Nothing selected: nothing sent.
    const int sent = m_server.operations().size();
    click(page.get(), "pushButton_RegainRight");
    QCOMPARE(m_server.operations().size(), sent);
}

void TestCUsrTempRights::recallAllKeepsTheEntries()
{
    auto page = openPage();
    clickRows(userTable(page.get()), {"运维管理员"});
    clickRows(signalTable(page.get()), {"主席台电脑"});
    click(page.get(), "pushButton_AllRightsPush");
    // kOps keeps S4's 0x10, and S1 is appended with 0x20 alone.
    QCOMPARE(signalFlags(m_server.record(kOps)), QStringList({"S4:0x10", "S1:0x20"}));
    clickRows(userTable(page.get()), {"值班员"});
    click(page.get(), "pushButton_AllRightsPush"); // 主席台电脑 7 -> 0x27
    click(page.get(), "pushButton_RegainAllRight");
    // 0x30 cleared on the signals the tree shows; the unlisted one untouched.
    QCOMPARE(signalFlags(m_server.record(kDuty)), QStringList({"S1:0x7", "S2:0x1", "S3:0x1", "S?:0x30"}));
    QCOMPARE(rightTree(page.get())->topLevelItemCount(), 0);
    clickRows(userTable(page.get()), {"运维管理员"});
    click(page.get(), "pushButton_RegainAllRight");
    // Entries stay, with flags 0.
    QCOMPARE(signalFlags(m_server.record(kOps)), QStringList({"S4:0x0", "S1:0x0"}));
    // An empty tree: nothing sent.
    const int sent = m_server.operations().size();
    click(page.get(), "pushButton_RegainAllRight");
    QCOMPARE(m_server.operations().size(), sent);
}

void TestCUsrTempRights::displayThenControl()
{
    auto page = openPage();
    clickRows(signalTable(page.get()), {"模拟一"});
    clickRows(userTable(page.get()), {"值班员"});
    click(page.get(), "pushButton_UsuallRights");
    click(page.get(), "pushButton_AllRightsPush");
    // S5 (模拟一) is appended at 0x10 by the display push, and the full push then adds 0x20, giving
    // 0x30.
    QCOMPARE(signalFlags(m_server.record(kDuty)), QStringList({"S1:0x7", "S2:0x1", "S3:0x21", "S?:0x30", "S5:0x30"}));
    // One signal with both bits shows two children, the control right before the display right.
    QCOMPARE(treeText(rightTree(page.get())), QStringLiteral("大厅摄像机[临时控制] 模拟一[临时控制,临时显示]"));
}

void TestCUsrTempRights::recallBothAtOnce()
{
    auto page = openPage();
    clickRows(signalTable(page.get()), {"模拟一"});
    clickRows(userTable(page.get()), {"值班员"});
    click(page.get(), "pushButton_UsuallRights");
    click(page.get(), "pushButton_AllRightsPush");
    // Clears the log so that only the recall is counted.
    m_server->clearRequests();
    selectRights(rightTree(page.get()), {"模拟一/临时控制", "模拟一/临时显示"});
    click(page.get(), "pushButton_RegainRight");
    // Both rights of one signal go out in a single modify, which takes S5 from 0x30 to 0.
    QCOMPARE(m_server.operations().size(), 1);
    QCOMPARE(signalFlags(m_server.record(kDuty)), QStringList({"S1:0x7", "S2:0x1", "S3:0x21", "S?:0x30", "S5:0x0"}));
    QCOMPARE(treeText(rightTree(page.get())), QStringLiteral("大厅摄像机[临时控制]"));
}

void TestCUsrTempRights::oneRequestPerUser()
{
    auto page = openPage();
    clickRows(signalTable(page.get()), {"抓屏"});
    clickRows(userTable(page.get()), {"值班员", "运维管理员", "访客"});
    click(page.get(), "pushButton_UsuallRights");
    const QList<SimRequest> ops = m_server.operations();
    // One request per selected user: the two users with records get a modify and kGuest gets an
    // add.
    QCOMPARE(ops.size(), 3);
    QCOMPARE(ops.at(0).command, quint32(SimDataServer::OptModify));
    QCOMPARE(ops.at(1).command, quint32(SimDataServer::OptModify));
    QCOMPARE(ops.at(2).command, quint32(SimDataServer::OptAdd));
    QCOMPARE(signalFlags(m_server.record(kGuest)), QStringList({"S6:0x10"}));
    QCOMPARE(signalFlags(m_server.record(kOps)), QStringList({"S4:0x10", "S6:0x10"}));
    // The tree shows the last that succeeded.
    QCOMPARE(treeText(rightTree(page.get())), QStringLiteral("抓屏[临时显示]"));
}

void TestCUsrTempRights::hiddenRowsAreNotPushed()
{
    auto page = openPage();
    // Once the signal filter runs, 主席台电脑 is hidden while 车库摄像机 stays shown and selected.
    clickRows(signalTable(page.get()), {"主席台电脑", "车库摄像机"});
    clickRows(userTable(page.get()), {"值班员", "访客"});
    w<QLineEdit>(page.get(), "lineEdit_Signal")->setText(QStringLiteral("摄像机"));
    click(page.get(), "pushButton_SignalFind");
    // Hides no selected user row: the selection stays.
    w<QLineEdit>(page.get(), "lineEdit_User")->setText(QStringLiteral("值班"));
    click(page.get(), "pushButton_UserFind");
    QCOMPARE(visibleRows(userTable(page.get())), QStringList({"值班员"}));
    click(page.get(), "pushButton_AllRightsPush");
    QCOMPARE(m_server.operations().size(), 0); // 访客 was hidden with its selection: cleared
    // With 值班员 selected again, only the shown 车库摄像机 (S4) is pushed, at 0x20; the hidden 主席台电脑 is
    // left out.
    clickRows(userTable(page.get()), {"值班员"});
    click(page.get(), "pushButton_AllRightsPush");
    QCOMPARE(m_server.operations().size(), 1);
    QCOMPARE(signalFlags(m_server.record(kDuty)), QStringList({"S1:0x7", "S2:0x1", "S3:0x21", "S?:0x30", "S4:0x20"}));
    // Starts as true, so the check proves record() set it to false.
    bool found = true;
    m_server.record(kGuest, &found);
    QVERIFY(!found);
}

void TestCUsrTempRights::noSignalStillSends()
{
    auto page = openPage();
    clickRows(userTable(page.get()), {"值班员", "访客"});
    // No signal is selected, yet each selected user still gets a request that carries its record
    // as it stands.
    click(page.get(), "pushButton_AllRightsPush");
    const QList<SimRequest> ops = m_server.operations();
    QCOMPARE(ops.size(), 2);
    QCOMPARE(ops.at(0).command, quint32(SimDataServer::OptModify));
    QCOMPARE(ops.at(1).command, quint32(SimDataServer::OptAdd));
    QCOMPARE(signalFlags(m_server.record(kDuty)), QStringList({"S1:0x7", "S2:0x1", "S3:0x21", "S?:0x30"}));
    bool found = false;
    // kGuest now has a record, but with no signals in it.
    QVERIFY(m_server.record(kGuest, &found).signalRights.isEmpty());
    QVERIFY(found);
    // No user: nothing.
    userTable(page.get())->clearSelection();
    clickRows(signalTable(page.get()), {"抓屏"});
    click(page.get(), "pushButton_AllRightsPush");
    QCOMPARE(m_server.operations().size(), 2);
}

void TestCUsrTempRights::pushRefused()
{
    auto page = openPage();
    clickRows(userTable(page.get()), {"值班员"});
    clickRows(signalTable(page.get()), {"主席台电脑"});
    // From here the store refuses every access operation.
    m_server.store()->refuseOperations(Store::Access);
    click(page.get(), "pushButton_AllRightsPush");
    QCOMPARE(m_boxes->boxes.size(), 1);
    // The refusal is shown as one box with one button.
    QCOMPARE(m_boxes->boxes.at(0).text, QStringLiteral("权限推送失败！"));
    QCOMPARE(m_boxes->boxes.at(0).title, QStringLiteral("提示"));
    QCOMPARE(MessageBoxRecorder::buttonTexts(m_boxes->boxes.at(0)), QStringList({"是(Y)"}));
    // Neither the server's record nor the tree changes.
    QCOMPARE(signalFlags(m_server.record(kDuty)), QStringList({"S1:0x7", "S2:0x1", "S3:0x21", "S?:0x30"}));
    QCOMPARE(treeText(rightTree(page.get())), QStringLiteral("大厅摄像机[临时控制]"));
    // The page's copy is unchanged: a display push now sends 7 | 0x10.
    click(page.get(), "pushButton_UsuallRights");
    // 7 | 0x10 = 0x17, and the 0x20 from the refused push is not there, so the page kept its copy
    // from before that push.
    QCOMPARE(signalFlags(m_server.record(kDuty)), QStringList({"S1:0x17", "S2:0x1", "S3:0x21", "S?:0x30"}));
}

void TestCUsrTempRights::recallsActOnTheTreesUser()
{
    auto page = openPage();
    clickRows(signalTable(page.get()), {"抓屏"});
    // 值班员 then 访客, whose row ends current; 访客's push is answered
    // with a failure (the server applied it all the same).
    clickRows(userTable(page.get()), {"值班员", "访客"});
    // The server answers kGuest's add with status 1 and a single box opens.
    SimFault fault;
    fault.command = SimDataServer::OptAdd;
    fault.status = 1;
    m_server->script(fault);
    click(page.get(), "pushButton_AllRightsPush");
    QCOMPARE(m_boxes->boxes.size(), 1);
    // The current row is 访客 (row 2), yet the tree shows 值班员's rights with 抓屏 under control: the
    // tree follows the last user whose push succeeded.
    QCOMPARE(userTable(page.get())->currentRow(), 2);
    QCOMPARE(treeText(rightTree(page.get())), QStringLiteral("大厅摄像机[临时控制] 抓屏[临时控制]"));
    selectRights(rightTree(page.get()), {"抓屏/临时控制"});
    click(page.get(), "pushButton_RegainRight");
    // The recall goes to 值班员, the user the tree shows, and takes S6 from 0x20 to 0.
    QCOMPARE(signalFlags(m_server.record(kDuty)), QStringList({"S1:0x7", "S2:0x1", "S3:0x21", "S?:0x30", "S6:0x0"}));
    QCOMPARE(treeText(rightTree(page.get())), QStringLiteral("大厅摄像机[临时控制]"));
    click(page.get(), "pushButton_RegainAllRight");
    // Recall all then clears S3's 0x20 for that same user.
    QCOMPARE(signalFlags(m_server.record(kDuty)), QStringList({"S1:0x7", "S2:0x1", "S3:0x1", "S?:0x30", "S6:0x0"}));
    // 访客's record is left alone.
    QCOMPARE(signalFlags(m_server.record(kGuest)), QStringList({"S6:0x20"}));
}

void TestCUsrTempRights::recallRefused_data()
{
    QTest::addColumn<QString>("button");
    QTest::addColumn<QString>("text");
    QTest::newRow("recall") << "pushButton_RegainRight" << "权限回收失败！";
    QTest::newRow("recall all") << "pushButton_RegainAllRight" << "全权限回收失败！";
}

void TestCUsrTempRights::recallRefused()
{
    QFETCH(QString, button);
    auto page = openPage();
    clickRows(userTable(page.get()), {"值班员"});
    selectRights(rightTree(page.get()), {"大厅摄像机/临时控制"});
    m_server.store()->refuseOperations(Store::Access);
    click(page.get(), qPrintable(button));
    QCOMPARE(m_boxes->boxes.size(), 1);
    // The box text is compared with the row's "text" column.
    QTEST(m_boxes->boxes.at(0).text, "text");
    QCOMPARE(m_boxes->boxes.at(0).title, QStringLiteral("提示"));
    // A refused recall changes neither the tree nor the record.
    QCOMPARE(treeText(rightTree(page.get())), QStringLiteral("大厅摄像机[临时控制]"));
    QCOMPARE(signalFlags(m_server.record(kDuty)), QStringList({"S1:0x7", "S2:0x1", "S3:0x21", "S?:0x30"}));
}

void TestCUsrTempRights::filters()
{
    auto page = openPage();
    auto* edit = w<QLineEdit>(page.get(), "lineEdit_Signal");
    edit->setText(QStringLiteral("AH"));
    click(page.get(), "pushButton_SignalFind");
    // The signal filter also matches the type column, here "AHD".
    QCOMPARE(visibleRows(signalTable(page.get())), QStringList({"大厅摄像机", "车库摄像机"}));
    edit->setText(QStringLiteral("ah"));
    click(page.get(), "pushButton_SignalFind");
    // Lowercase "ah" matches nothing, so the match is case-sensitive.
    QCOMPARE(visibleRows(signalTable(page.get())), QStringList());
    // Reset empties the field and shows all six rows again.
    click(page.get(), "pushButton_SignalReset");
    QVERIFY(edit->text().isEmpty());
    QCOMPARE(visibleRows(signalTable(page.get())).size(), 6);

    w<QLineEdit>(page.get(), "lineEdit_User")->setText(QStringLiteral("管理员"));
    click(page.get(), "pushButton_UserFind");
    QCOMPARE(visibleRows(userTable(page.get())), QStringList({"运维管理员"}));
    click(page.get(), "pushButton_UserReset");
    QCOMPARE(visibleRows(userTable(page.get())).size(), 3);

    clickRows(signalTable(page.get()), {"模拟一"});
    clickRows(userTable(page.get()), {"值班员"});
    click(page.get(), "pushButton_UsuallRights");
    auto* right = w<QLineEdit>(page.get(), "lineEdit_Right");
    right->setText(QStringLiteral("显示"));
    click(page.get(), "pushButton_RightFind");
    // 大厅摄像机 has no display right, so the whole signal is hidden, while 模拟一 shows only its matching
    // child.
    QCOMPARE(treeText(rightTree(page.get()), true), QStringLiteral("模拟一[临时显示]"));
    // A matching parent shows; its children still by their own test.
    right->setText(QStringLiteral("大厅"));
    click(page.get(), "pushButton_RightFind");
    QCOMPARE(treeText(rightTree(page.get()), true), QStringLiteral("大厅摄像机[临时控制]"));
    click(page.get(), "pushButton_RightReset");
    QCOMPARE(treeText(rightTree(page.get()), true), QStringLiteral("大厅摄像机[临时控制] 模拟一[临时显示]"));
}

void TestCUsrTempRights::hiddenChildrenAreNotRecalled()
{
    auto page = openPage();
    clickRows(signalTable(page.get()), {"模拟一"});
    clickRows(userTable(page.get()), {"值班员"});
    click(page.get(), "pushButton_UsuallRights");
    // Both rights are selected before the filter hides 大厅摄像机.
    selectRights(rightTree(page.get()), {"模拟一/临时显示", "大厅摄像机/临时控制"});
    w<QLineEdit>(page.get(), "lineEdit_Right")->setText(QStringLiteral("模拟"));
    click(page.get(), "pushButton_RightFind");
    click(page.get(), "pushButton_RegainRight");
    // Only the shown selection is recalled: S5 drops to 0 and S3 keeps 0x21.
    QCOMPARE(signalFlags(m_server.record(kDuty)), QStringList({"S1:0x7", "S2:0x1", "S3:0x21", "S?:0x30", "S5:0x0"}));
    QCOMPARE(treeText(rightTree(page.get())), QStringLiteral("大厅摄像机[临时控制]"));
}

void TestCUsrTempRights::hidingTheSelectedUserClearsTheTree()
{
    auto page = openPage();
    clickRows(userTable(page.get()), {"值班员"});
    QCOMPARE(rightTree(page.get())->topLevelItemCount(), 1);
    w<QLineEdit>(page.get(), "lineEdit_User")->setText(QStringLiteral("访"));
    click(page.get(), "pushButton_UserFind");
    // Hiding the selected user empties the tree and leaves no current row.
    QCOMPARE(rightTree(page.get())->topLevelItemCount(), 0);
    QCOMPARE(userTable(page.get())->currentRow(), -1);
    // And the recalls have no user to act on.
    click(page.get(), "pushButton_RegainAllRight");
    QVERIFY(m_server.operations().isEmpty());
}

// 值班员 clicked, then Up and Down as the keyboard sends them, to the
// window: the highlight moves, the tree shows the highlighted user's
// temporary rights, and "回收所有" acts on that user alone.
void TestCUsrTempRights::arrowKeysMoveTheUser()
{
    auto page = openPage();
    page->activateWindow();
    // Keys sent to the window handle reach the focus widget only while the window is active.
    QVERIFY(QTest::qWaitForWindowActive(page.get()));
    QTableWidget* users = userTable(page.get());
    clickRows(users, {"值班员"});
    // The click left the focus in the user table, so the arrow keys move its rows.
    QCOMPARE(QApplication::focusWidget(), users);
    const QString duty = QStringLiteral("大厅摄像机[临时控制]");
    QCOMPARE(treeText(rightTree(page.get())), duty);
    const auto key = [&page](Qt::Key k) {
        QTest::keyClick(page->windowHandle(), k);
        QCoreApplication::processEvents(); // the move told once the view is done with the key
    };
    const auto highlighted = [users] {
        QStringList out;
        // The names of the selected rows of the user table.
        for (const QModelIndex& index : users->selectionModel()->selectedRows())
            out << users->item(index.row(), 0)->text();
        return out;
    };

    // Up from 值班员 (row 1) reaches 运维管理员 (row 0), whose only temporary right is 车库摄像机's display
    // right (S4 at 0x10).
    key(Qt::Key_Up);
    QCOMPARE(highlighted(), QStringList{QStringLiteral("运维管理员")});
    QCOMPARE(treeText(rightTree(page.get())), QStringLiteral("车库摄像机[临时显示]"));
    key(Qt::Key_Down);
    key(Qt::Key_Down);
    // Down twice reaches 访客, whose tree is empty because it has no record.
    QCOMPARE(highlighted(), QStringList{QStringLiteral("访客")});
    QCOMPARE(treeText(rightTree(page.get())), QString());
    key(Qt::Key_Up);
    QCOMPARE(highlighted(), QStringList{QStringLiteral("值班员")});
    QCOMPARE(treeText(rightTree(page.get())), duty);

    // Taken before the recall, to show that kOps is not touched.
    const QStringList opsBefore = signalFlags(m_server.record(kOps));
    click(page.get(), "pushButton_RegainAllRight");
    QVERIFY(m_boxes->boxes.isEmpty());
    // Only 值班员's record changes: S3 goes from 0x21 to 1.
    QCOMPARE(signalFlags(m_server.record(kDuty)), QStringList({"S1:0x7", "S2:0x1", "S3:0x1", "S?:0x30"}));
    QCOMPARE(signalFlags(m_server.record(kOps)), opsBefore);
}

void TestCUsrTempRights::showDuringThePushBox()
{
    auto page = openPage();
    clickRows(signalTable(page.get()), {"抓屏"});
    clickRows(userTable(page.get()), {"值班员", "访客"});
    m_server.store()->refuseOperations(Store::Access);
    // -1 means the hook never ran, so a box that never opened fails the check below.
    int requestsWhileOpen = -1;
    // Runs while the box of the refused push is open: it sends a show, which would otherwise
    // reload the lists, and counts the enumeration requests so far.
    m_boxes->whileOpen = [&](const MessageBoxes::Box&) {
        QShowEvent show;
        QCoreApplication::sendEvent(page.get(), &show);
        QCoreApplication::processEvents();
        requestsWhileOpen = m_server->requests(SimDataServer::EnumRes).size();
    };
    click(page.get(), "pushButton_AllRightsPush");
    // Nothing reloaded while the box was open, and the second user was
    // pushed from the lists the push began with.
    QCOMPARE(requestsWhileOpen, 0);
    // kGuest was still pushed and added with S6 at 0x20, after the refusal for 值班员.
    QCOMPARE(signalFlags(m_server.record(kGuest)), QStringList({"S6:0x20"}));
    // The tree shows kGuest, the last user that succeeded.
    QCOMPARE(treeText(rightTree(page.get())), QStringLiteral("抓屏[临时控制]"));
    // The refresh runs afterwards.
    QTRY_VERIFY(m_server->requests(SimDataServer::EnumRes).size() >= 4);
    // As in lists, the reload drops the tree.
    QTRY_COMPARE(rightTree(page.get())->topLevelItemCount(), 0);
}

void TestCUsrTempRights::temporaryBitSurvivesAPermanentSave()
{
    auto temp = openPage();
    clickRows(signalTable(temp.get()), {"值班电脑"});
    clickRows(userTable(temp.get()), {"值班员"});
    click(temp.get(), "pushButton_AllRightsPush");
    // S2 goes from 1 to 0x21 through the control bit.
    QCOMPARE(signalFlags(m_server.record(kDuty)), QStringList({"S1:0x7", "S2:0x21", "S3:0x21", "S?:0x30"}));

    CAllUser users;
    users.resize(1600, 900);
    // The user page loads the records the temporary push has just changed.
    users.reloadAll();
    users.show();
    QCoreApplication::processEvents();
    QTableWidget* table = w<QTableWidget>(&users, "tableWidget_UserList");
    clickRows(table, {"值班员"});
    auto* low = w<QTreeWidget>(&users, "treeWidget_LowAccess");
    // The first child of the first group in the low access tree is 值班电脑.
    QCOMPARE(low->topLevelItem(0)->child(0)->text(0), QStringLiteral("值班电脑"));
    QTest::mouseClick(low->viewport(), Qt::LeftButton, Qt::NoModifier,
                      low->visualItemRect(low->topLevelItem(0)->child(0)).center());
    // Moving the signal up and saving makes its permanent level 7 and keeps the temporary 0x20,
    // giving 0x27.
    click(&users, "pushButton_HightAc");
    click(&users, "pushButton_SaveAccess");
    QCOMPARE(signalFlags(m_server.record(kDuty)), QStringList({"S1:0x7", "S2:0x27", "S3:0x21", "S?:0x30"}));
    // And the temporary page recalls it afterwards, leaving the new level.
    QShowEvent show;
    // The show reloads the temporary page, so its copy of the record carries the saved level.
    QCoreApplication::sendEvent(temp.get(), &show);
    QCoreApplication::processEvents();
    clickRows(userTable(temp.get()), {"值班员"});
    selectRights(rightTree(temp.get()), {"值班电脑/临时控制"});
    click(temp.get(), "pushButton_RegainRight");
    // The recall clears only 0x20, so 0x27 becomes 7 and the new permanent level stays.
    QCOMPARE(signalFlags(m_server.record(kDuty)), QStringList({"S1:0x7", "S2:0x7", "S3:0x21", "S?:0x30"}));
}

// Creates the application the widgets need and runs every slot in the test class.
QTEST_MAIN(TestCUsrTempRights)
#include "tst_cusrtemprights.moc"
