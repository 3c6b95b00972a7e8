// The user page against the simulated data server: its rows and level texts,
// selection, search, and creating, editing and deleting users with what
// reaches the wire and what the server keeps; blank and taken names; the
// logged-in user and the last system administrator kept; passwords kept out
// of the log; and a show that comes while one of the page's dialogs or boxes
// is open.

#include "tessafoldmanage.h"
#include "users/calluser.h"
#include "users/cnewedit.h"
#include "widgets/elidedlabel.h"
#include "widgets/tooltipwrap.h"

#include "messageboxrecorder.h"
#include "widgettest.h"

#include "simaddress.h"
#include "simbytes.h"
#include "simdataserver.h"
#include "simthread.h"

#include <QCheckBox>
#include <QComboBox>
#include <QHeaderView>
#include <QJsonArray>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QLoggingCategory>
#include <QPointer>
#include <QPushButton>
#include <QScopeGuard>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QShowEvent>
#include <QTableWidget>
#include <QTextDocument>
#include <QToolTip>

#include <memory>

using namespace ClientLib;
using Store = SimResourceStore;
using User = SimDataServer::User;

namespace {

// Every message that reaches the installed handler is appended here, debug lines included. init
// clears it before each test, so passwordsStayOutOfTheLog searches only the output of its own
// test.
QStringList g_log;
// Holds the handler that was in place before initTestCase installed recordingHandler. Messages
// other than debug are forwarded to it, and cleanupTestCase installs it again at the end.
QtMessageHandler g_previousHandler = nullptr;

// Records the text of every message first. It then passes all but QtDebugMsg on to the previous
// handler, so warnings still show in the test output while the library's debug lines are only
// collected.
void recordingHandler(QtMsgType type, const QMessageLogContext& ctx, const QString& msg)
{
    g_log.append(msg);
    if (type != QtDebugMsg)
        g_previousHandler(type, ctx, msg);
}

// Shorthand for the TessafoldManage singleton. The tests connect, log in, set the login record and
// start or stop the heartbeat through this one object, and the page under test is built in the
// same process.
TessafoldManage* lib()
{
    return TessafoldManage::getInstance();
}

// Fixed user ids, so rows, requests and store records can be compared by id. kTwin and kBoss are
// appended only by the tests that need them, and kGone is in no seeded list, so logging in as it
// runs the console under an account the store lacks.
const QUuid kRoot("{a1000000-0000-4000-8000-000000000001}");
const QUuid kAdmin("{a1000000-0000-4000-8000-000000000002}");
const QUuid kAdministrator("{a1000000-0000-4000-8000-000000000003}");
const QUuid kOps("{a1000000-0000-4000-8000-000000000004}");
const QUuid kDuty("{a1000000-0000-4000-8000-000000000005}");
const QUuid kGuest("{a1000000-0000-4000-8000-000000000006}");
const QUuid kBoss("{a1000000-0000-4000-8000-000000000007}");
const QUuid kTwin("{a1000000-0000-4000-8000-000000000008}");
const QUuid kGone("{a1000000-0000-4000-8000-0000000000ff}");

// The wall, signal and audio device named by the seeded access records, and the three seeded
// modes: kOpsMode1 and kOpsMode2 are owned by 运维管理员, kDutyMode by 值班员.
const QUuid kWall("{b2000000-0000-4000-8000-000000000001}");
const QUuid kSignal("{b2000000-0000-4000-8000-000000000002}");
const QUuid kDevice("{b2000000-0000-4000-8000-000000000003}");
const QUuid kOpsMode1("{c3000000-0000-4000-8000-000000000001}");
const QUuid kOpsMode2("{c3000000-0000-4000-8000-000000000002}");
const QUuid kDutyMode("{c3000000-0000-4000-8000-000000000003}");

// Used by init to log in and to fill the root login record, and by edit() to check that changing
// another user leaves the login's password alone.
const QString kRootPassword = QStringLiteral("r00t-Pa55");

// The six seeded users, in the order rowsAndLevelTexts expects them in the table. 访客 carries level
// 7, a value outside the named constants; the table is expected to show it with the same level
// text as admin and 值班员.
QList<User> seedUsers()
{
    return {
        {kRoot, QStringLiteral("root"), kRootPassword, USER_LEVEL_SYSADMIN, QUuid()},
        {kAdmin, QStringLiteral("admin"), QStringLiteral("adm1n-pw"), USER_LEVEL_USER, QUuid()},
        {kAdministrator, QStringLiteral("administrator"), QStringLiteral("adm2-pw"), USER_LEVEL_USER, QUuid()},
        {kOps, QStringLiteral("运维管理员"), QStringLiteral("ops2468"), USER_LEVEL_ADMIN, QUuid()},
        {kDuty, QStringLiteral("值班员"), QStringLiteral("duty5678"), USER_LEVEL_USER, QUuid()},
        {kGuest, QStringLiteral("访客"), QStringLiteral("gue5t-77"), 7, QUuid()},
    };
}

// The form every id takes in the JSON handed to the store's load().
QString idText(const QUuid& id)
{
    return id.toString();
}

// Rights and modes of 运维管理员 and 值班员; the wall bounds signed.
QJsonObject seedResources()
{
    // Builds one access record: one signal right with `flags`, one wall rectangle from row 0,
    // column 1 to `endRow`, column 2, the given mode list, and one audio channel on kDevice. 值班员
    // gets endRow -1, and deleteAnswers reads it back as qint16(-1), so the signed value has to
    // survive the store.
    auto access = [](const QUuid& user, int flags, int endRow, int channel, const QJsonArray& modes) {
        return QJsonObject{
            {"user", idText(user)},
            {"signals", QJsonArray{QJsonObject{{"id", idText(kSignal)}, {"flags", flags}}}},
            {"walls", QJsonArray{QJsonObject{{"id", idText(kWall)}, {"startRow", 0}, {"startCol", 1},
                                             {"endRow", endRow}, {"endCol", 2}}}},
            {"modes", modes},
            {"audio", QJsonArray{QJsonObject{{"device", idText(kDevice)}, {"channel", channel}}}},
        };
    };
    // Builds a mode on kWall with no windows or audio, naming `owner`. kOpsMode2 is owned by 运维管理员
    // but missing from its access list, yet deleteAnswers still expects a delete request for it.
    auto mode = [](const QUuid& id, const char* name, const QUuid& owner) {
        return QJsonObject{{"id", idText(id)}, {"name", QString::fromUtf8(name)}, {"wall", idText(kWall)},
                           {"owner", idText(owner)}, {"windows", QJsonArray()}, {"audios", QJsonArray()}};
    };
    // Two access records and three modes. deleteRefused and accessDeleteRefused compare the counts
    // 2 and 3 against exactly this seed.
    return QJsonObject{
        {"access", QJsonArray{access(kOps, 7, 1, 2, QJsonArray{QJsonObject{{"id", idText(kOpsMode1)}}}),
                              access(kDuty, 0x21, -1, 4, QJsonArray{QJsonObject{{"id", idText(kDutyMode)}}})}},
        {"modes", QJsonArray{mode(kOpsMode1, "运维模式一", kOps), mode(kDutyMode, "值班模式", kDuty),
                             mode(kOpsMode2, "运维模式二", kOps)}},
    };
}

QTableWidget* table(CAllUser* page)
{
    return field<QTableWidget>(page, "tableWidget_UserList");
}

QStringList column(CAllUser* page, int col, bool visibleOnly = false)
{
    QStringList out;
    QTableWidget* t = table(page);
    for (int row = 0; row < t->rowCount(); ++row)
        if (!visibleOnly || !t->isRowHidden(row))
            out << (t->item(row, col) ? t->item(row, col)->text() : QStringLiteral("<none>"));
    return out;
}

// Searches hidden rows too and gives -1 when the name is absent. With duplicate names, as in the
// twin rows, it gives the first matching row.
int rowOf(CAllUser* page, const QString& name)
{
    return column(page, 0).indexOf(name);
}

// A real mouse click, so a disabled button does nothing. hiddenUserIsNotActedOn depends on this
// when it presses buttons that should be off.
void click(QWidget* button)
{
    QTest::mouseClick(button, Qt::LeftButton);
}

// Picks a user with the mouse, as an operator would.
bool pick(CAllUser* page, const QString& name)
{
    QTableWidget* t = table(page);
    const int row = rowOf(page, name);
    if (row < 0)
        return false;
    const QRect cell = t->visualItemRect(t->item(row, 0));
    QTest::mouseClick(t->viewport(), Qt::LeftButton, Qt::NoModifier, cell.center());
    return t->currentRow() == row;
}

// The rights area counts as shown when its contents widget is not hidden, and the result rests on
// that alone. Both scroll bars are expected to be always on while it is shown and always off
// otherwise; a mismatch only produces a warning and does not change the result.
bool rightsShown(CAllUser* page)
{
    auto* area = field<QScrollArea>(page, "scrollArea");
    const bool shown = !field<QWidget>(page, "scrollAreaWidgetContents")->isHidden();
    const Qt::ScrollBarPolicy policy = shown ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAlwaysOff;
    if (area->horizontalScrollBarPolicy() != policy || area->verticalScrollBarPolicy() != policy)
        qWarning() << "scroll bars do not follow the rights area";
    return shown;
}

// Edit and Delete together; -1 when they disagree, or when Save does not
// go with the rights area (it saves nothing else).
int buttonsEnabled(CAllUser* page)
{
    const bool edit = field<QPushButton>(page, "pushButton_Edit")->isEnabled();
    const bool del = field<QPushButton>(page, "pushButton_Delete")->isEnabled();
    const bool save = field<QPushButton>(page, "pushButton_SaveAccess")->isEnabled();
    const bool rights = !field<QWidget>(page, "scrollAreaWidgetContents")->isHidden();
    return edit == del && save == rights ? int(edit) : -1;
}

// Looks only among top-level widgets, which works because the dialog is created without a parent,
// as create() checks. It returns the first visible CNewEdit, or null.
CNewEdit* openDialog()
{
    const QWidgetList windows = QApplication::topLevelWidgets();
    for (QWidget* w : windows)
        if (auto* d = qobject_cast<CNewEdit*>(w); d && d->isVisible())
            return d;
    return nullptr;
}

// The page is already visible, so nothing is shown anew; the event only reaches its show handling.
// processEvents lets whatever the page queued in response run before the caller checks.
void showAgain(CAllUser* page)
{
    // What restoring the minimised main window delivers to the page.
    QShowEvent event;
    QCoreApplication::sendEvent(page, &event);
    QCoreApplication::processEvents();
}

// Makes the console run under the account of that id, as a login does.
void logInAs(const QUuid& id, const QList<User>& users)
{
    USER_RESOURE login;
    login.id = id;
    for (const User& u : users) {
        if (u.id == id) {
            login.name = u.name;
            login.password = u.password;
            login.level = u.level;
        }
    }
    lib()->setLogUsrRes(login);
}

// The [u32 kind][16 arg] head of an operation's payload.
QPair<quint32, QUuid> headOf(const SimRequest& r)
{
    const QByteArray payload = SimDataServer::payloadOf(r.frame);
    return {SimBytes::u32(payload, 0), SimBytes::uuid(payload, 4)};
}

// The deleted resource's id sits at byte 20, straight after the 4-byte kind and the 16-byte uuid
// read by headOf.
QUuid deletedIdOf(const SimRequest& r)
{
    return SimBytes::uuid(SimDataServer::payloadOf(r.frame), 20);
}

QStringList storedNames(Store* store)
{
    return store->names(Store::UserKind);
}

// Gives a default record with a null id when the user is absent. The delete tests use id.isNull()
// on this result to show that a user has gone from the store.
Store::User storedUser(Store* store, const QUuid& id)
{
    const QList<Store::User> users = store->users();
    for (const Store::User& u : users)
        if (u.id == id)
            return u;
    return {};
}

} // namespace

// The fixture runs each slot in the order declared, with init before and cleanup after each one. A
// `_data` slot supplies the rows its namesake runs once per row.
class TestCAllUser : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void cleanupTestCase();

    void rowsAndLevelTexts();
    void selection_data();
    void selection();
    void search_data();
    void search();
    void findWithoutUsers();
    void hiddenUserIsNotActedOn_data();
    void hiddenUserIsNotActedOn();
    void filterThenAnotherUser();
    void filterKeepingThePickedUser();

    void create();
    void newUserInAHurry_data();
    void newUserInAHurry();
    void createRefused();
    void edit();
    void editRefused();
    void editOfTheLoggedInUserFollowsTheLogin();
    void names_data();
    void names();
    void storedNamesWithBlanks_data();
    void storedNamesWithBlanks();

    void deleteAnswers_data();
    void deleteAnswers();
    void deleteRefused();
    void deleteNamesTheHighlightedUser();
    void accessDeleteRefused();
    void systemAdministratorsStay_data();
    void systemAdministratorsStay();

    void longNameOnScreen();

    void passwordsStayOutOfTheLog();
    void showWhileDisconnectedKeepsTheRows();
    void showDuringTheEditDialog();
    void showDuringTheDeleteQuestion();

private:
    void reseed(const QList<User>& users);
    // The users seeded, `target` edited (a new user when empty), `name`
    // typed and OK pressed: refused with `refusal`, or what the server keeps.
    void nameThroughTheDialog(const QList<User>& users, const QString& target, const QString& name,
                              const QString& refusal);
    // The page after its login load and first show.
    std::unique_ptr<CAllUser> openPage();
    // Keeps only add, delete and modify requests, in the order they arrived, leaving out list and
    // login traffic. init clears the request log, so only the current test's operations are
    // counted.
    QList<SimRequest> operations() const;

    // The simulated data server runs in this thread. cleanupTestCase shuts the server down before
    // deleting the thread.
    SimThread* m_thread = nullptr;
    SimDataServer* m_server = nullptr;
    // A new recorder is made in init and deleted in cleanup, so `boxes` holds only the current
    // test's message boxes. answer() picks the button the next boxes are answered with.
    MessageBoxRecorder* m_boxes = nullptr;
};

// The handler is installed before the connection is made, so the library's messages from
// connecting and logging in are recorded as well.
void TestCAllUser::initTestCase()
{
    g_previousHandler = qInstallMessageHandler(recordingHandler);
    // Answers of the simulated server may come late on a busy machine.
    TessafoldManage::setServerWaitScaleForTest(10);
    m_thread = new SimThread;
    m_server = m_thread->create<SimDataServer>();
    // All tests share this one listening server; only its users, resources, faults and request log
    // are reset between tests.
    QVERIFY(m_server->listen(SimAddress::node(1)));
}

// Replaces the users and reloads access records and modes from seedResources, failing with the
// store's own error text. Tests that need other users call it again after init.
void TestCAllUser::reseed(const QList<User>& users)
{
    m_server->setUsers(users);
    QString error;
    QVERIFY2(m_server->store()->load(seedResources(), &error), qPrintable(error));
}

// The connection is kept across tests, so connecting and logging in happen only when it is down.
// That is the case first of all, and after the tests that close it; the next init then logs in
// again as the seeded root.
void TestCAllUser::init()
{
    reseed(seedUsers());
    m_server->clearFaults();
    if (!lib()->m_connected) {
        QVERIFY(lib()->connectTcpServer(m_server->address().toString(), m_server->port()));
        QVERIFY(lib()->userLogin(QStringLiteral("root"), kRootPassword));
    }
    // Set every time, whatever the connection state, so a logInAs or a password change from an
    // earlier test does not carry over as the console's account.
    USER_RESOURE root;
    root.id = kRoot;
    root.name = QStringLiteral("root");
    root.password = kRootPassword;
    root.level = USER_LEVEL_SYSADMIN;
    lib()->setLogUsrRes(root);
    // Cleared after the login, so request counts start from zero when each test opens its page.
    m_server->clearRequests();
    g_log.clear();
    m_boxes = new MessageBoxRecorder;
}

// The recorder goes first. Dialogs a test left open, such as the refusal rows of names that return
// with the dialog still up, are closed, and deferred deletes are flushed so no dialog or page
// survives into the next test.
void TestCAllUser::cleanup()
{
    delete m_boxes;
    m_boxes = nullptr;
    while (CNewEdit* dialog = openDialog())
        dialog->close();
    // Stops a heartbeat started by editOfTheLoggedInUserFollowsTheLogin if it failed before
    // stopping it itself.
    lib()->closeAutoHeart();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCoreApplication::processEvents();
}

// The connection is closed before the server shuts down, and the previous message handler and the
// normal wait scale are restored last.
void TestCAllUser::cleanupTestCase()
{
    lib()->closeConnection();
    m_server->shutdown();
    delete m_thread;
    qInstallMessageHandler(g_previousHandler);
    TessafoldManage::setServerWaitScaleForTest(1);
}

// reloadAll before show stands for the load made at login; the show then queues a refresh that
// processEvents runs. rowsAndLevelTexts counts the lists this sends: six from reloadAll, then one
// probe and six lists from the show, 13 in all.
std::unique_ptr<CAllUser> TestCAllUser::openPage()
{
    auto page = std::make_unique<CAllUser>();
    page->resize(1280, 720);
    page->reloadAll();
    page->show();
    QCoreApplication::processEvents(); // the refresh the show queued
    return page;
}

QList<SimRequest> TestCAllUser::operations() const
{
    QList<SimRequest> out;
    const QList<SimRequest> all = m_server->requests();
    for (const SimRequest& r : all)
        if (r.command == SimDataServer::OptAdd || r.command == SimDataServer::OptDelete
            || r.command == SimDataServer::OptModify)
            out << r;
    return out;
}

// ------------------------------------------------------------------ the table

void TestCAllUser::rowsAndLevelTexts()
{
    auto page = openPage();
    // The rows keep the seeded order rather than being sorted by name or level.
    QCOMPARE(column(page.get(), 0), QStringList({"root", "admin", "administrator", "运维管理员", "值班员", "访客"}));
    QCOMPARE(column(page.get(), 1), QStringList({"系统管理员", "普通用户", "普通用户", "普通管理员", "普通用户", "普通用户"}));
    QTableWidget* t = table(page.get());
    QCOMPARE(t->columnCount(), 2);
    QCOMPARE(t->horizontalHeaderItem(0)->text(), QStringLiteral("名称"));
    QCOMPARE(t->horizontalHeaderItem(1)->text(), QStringLiteral("权限"));
    // Each name cell carries its user's id under Qt::UserRole, which nameThroughTheDialog reads to
    // find the record being edited.
    const QList<QUuid> ids{kRoot, kAdmin, kAdministrator, kOps, kDuty, kGuest};
    for (int row = 0; row < t->rowCount(); ++row) {
        QCOMPARE(t->item(row, 0)->data(Qt::UserRole).toUuid(), ids.at(row));
        QCOMPARE(t->item(row, 0)->toolTip(), t->item(row, 0)->text());
        QCOMPARE(t->item(row, 1)->toolTip(), t->item(row, 1)->text());
        QCOMPARE(t->item(row, 0)->textAlignment(), int(Qt::AlignCenter));
        QCOMPARE(t->item(row, 1)->textAlignment(), int(Qt::AlignCenter));
    }
    // After a show nothing is picked yet.
    QCOMPARE(t->currentRow(), -1);
    QVERIFY(!rightsShown(page.get()));
    QCOMPARE(buttonsEnabled(page.get()), 0);
    // The login load's six lists, then the show's probe and six lists.
    QCOMPARE(m_server->requestCount(SimDataServer::EnumRes), 13);

    // After a resize the two columns split the viewport evenly, with integer halves: a viewport
    // 883 wide expects 441 for each column, and no horizontal scroll bar.
    page->resize(900, 600);
    QCoreApplication::processEvents();
    QCOMPARE(t->horizontalHeader()->sectionSize(0), t->viewport()->width() / 2);
    QCOMPARE(t->horizontalHeader()->sectionSize(1), t->viewport()->width() / 2);
    QVERIFY(!t->horizontalScrollBar()->isVisible());
}

// admin and administrator have the same seeded level as 值班员, yet they expect no rights area and
// every button off, while 值班员 and 访客 get both. root gets the buttons but no rights area.
void TestCAllUser::selection_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("rights");
    QTest::addColumn<bool>("buttons");
    QTest::newRow("level 0") << "root" << false << true;
    QTest::newRow("level 1") << "运维管理员" << true << true;
    QTest::newRow("level 2") << "值班员" << true << true;
    QTest::newRow("level 7") << "访客" << true << true;
    QTest::newRow("admin of level 2") << "admin" << false << false;
    QTest::newRow("administrator of level 2") << "administrator" << false << false;
}

void TestCAllUser::selection()
{
    QFETCH(QString, name);
    QFETCH(bool, rights);
    QFETCH(bool, buttons);
    auto page = openPage();
    // From another row, so that the pick is a change.
    QVERIFY(pick(page.get(), name == QStringLiteral("访客") ? QStringLiteral("值班员") : QStringLiteral("访客")));
    QVERIFY(pick(page.get(), name));
    QCOMPARE(rightsShown(page.get()), rights);
    QCOMPARE(buttonsEnabled(page.get()), int(buttons));
    // The rights, when shown, under the user's name.
    auto* title = field<QLabel>(page.get(), "label_RightsOf");
    QCOMPARE(title->isVisible(), rights);
    // When no rights area is shown, the title is expected to be empty, not just hidden.
    QCOMPARE(title->text(), rights ? QStringLiteral("用户“%1”的权限").arg(name) : QString());
}

// The expected rows show a case-sensitive substring match over both columns. "Ad" matches nothing;
// "普通" matches five rows only through their level texts; "管理员" matches root through 系统管理员 and
// 运维管理员 through its name and level. An empty text shows all six.
void TestCAllUser::search_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("shown");
    const QStringList all{"root", "admin", "administrator", "运维管理员", "值班员", "访客"};
    QTest::newRow("ad") << "ad" << QStringList{"admin", "administrator"};
    QTest::newRow("Ad") << "Ad" << QStringList();
    QTest::newRow("level text") << "普通" << QStringList{"admin", "administrator", "运维管理员", "值班员", "访客"};
    QTest::newRow("whole level text") << "系统管理员" << QStringList{"root"};
    QTest::newRow("part of a name") << "管理员" << QStringList{"root", "运维管理员"};
    QTest::newRow("empty") << "" << all;
}

void TestCAllUser::search()
{
    QFETCH(QString, text);
    QFETCH(QStringList, shown);
    auto page = openPage();
    auto* edit = field<QLineEdit>(page.get(), "lineEdit_UserList");
    // An earlier search narrows the rows first.
    edit->setText(QStringLiteral("访"));
    click(field<QPushButton>(page.get(), "pushButton_UserFind"));
    QCOMPARE(column(page.get(), 0, true), QStringList{"访客"});

    edit->setText(text);
    click(field<QPushButton>(page.get(), "pushButton_UserFind"));
    QCOMPARE(column(page.get(), 0, true), shown);

    // Reset empties the search text and shows all six rows again, and neither search nor reset
    // brings up a box.
    click(field<QPushButton>(page.get(), "pushButton_UserRest"));
    QCOMPARE(edit->text(), QString());
    QCOMPARE(column(page.get(), 0, true).size(), 6);
    QVERIFY(m_boxes->boxes.isEmpty());
}

void TestCAllUser::findWithoutUsers()
{
    auto page = openPage();
    // The users are emptied on the server, and the next show reloads them, so the search below
    // runs on a table with zero rows.
    m_server->setUsers({});
    showAgain(page.get());
    QCOMPARE(table(page.get())->rowCount(), 0);
    field<QLineEdit>(page.get(), "lineEdit_UserList")->setText(QStringLiteral("ad"));
    click(field<QPushButton>(page.get(), "pushButton_UserFind"));
    QCOMPARE(table(page.get())->rowCount(), 0);
    QVERIFY(m_boxes->boxes.isEmpty());
}

// ------------------------------------------------------ a filter, then a row

void TestCAllUser::hiddenUserIsNotActedOn_data()
{
    // Each row pairs a button's object name with the page slot invoked directly later; the second
    // pass presses reset before trying them.
    QTest::addColumn<QByteArray>("button");
    QTest::addColumn<QByteArray>("slot");
    QTest::addColumn<bool>("cleared"); // "重置" pressed before the button
    for (bool cleared : {false, true}) {
        const char* when = cleared ? ", filter cleared" : "";
        QTest::addRow("编辑%s", when) << QByteArray("pushButton_Edit") << QByteArray("Button_Edit") << cleared;
        QTest::addRow("删除%s", when) << QByteArray("pushButton_Delete") << QByteArray("Button_Delete") << cleared;
        QTest::addRow("权限保存%s", when) << QByteArray("pushButton_SaveAccess") << QByteArray("saveAccess")
                                         << cleared;
    }
}

// 值班员 picked, then a search that leaves only 访客: the page has no user
// picked, and no button reaches 值班员.
void TestCAllUser::hiddenUserIsNotActedOn()
{
    QFETCH(QByteArray, button);
    QFETCH(QByteArray, slot);
    QFETCH(bool, cleared);
    auto page = openPage();
    QVERIFY(pick(page.get(), QStringLiteral("值班员")));
    QCOMPARE(buttonsEnabled(page.get()), 1);
    QVERIFY(rightsShown(page.get()));

    field<QLineEdit>(page.get(), "lineEdit_UserList")->setText(QStringLiteral("访"));
    click(field<QPushButton>(page.get(), "pushButton_UserFind"));
    QCOMPARE(column(page.get(), 0, true), QStringList{"访客"});
    if (cleared) {
        click(field<QPushButton>(page.get(), "pushButton_UserRest"));
        QCOMPARE(column(page.get(), 0, true).size(), 6);
    }
    // A search that hides the current row leaves the table with no current row and no selection,
    // and reset does not bring the old pick back.
    QCOMPARE(table(page.get())->currentRow(), -1);
    QVERIFY(table(page.get())->selectedItems().isEmpty());
    QCOMPARE(buttonsEnabled(page.get()), 0);
    QVERIFY(!rightsShown(page.get()));

    // The next box would be answered with the first button, so if a delete question appeared the
    // user would really go; the empty box list and the unchanged store show that none did.
    m_boxes->answer(0);
    click(field<QPushButton>(page.get(), button.constData()));
    QVERIFY(m_boxes->boxes.isEmpty());
    // Not only the button: the page itself has nobody to act on. "权限保存"
    // says so; the others are not asked for.
    QVERIFY(QMetaObject::invokeMethod(page.get(), slot.constData()));
    QCoreApplication::processEvents();
    if (slot == "saveAccess") {
        QCOMPARE(m_boxes->boxes.size(), 1);
        QCOMPARE(m_boxes->boxes.first().text, QStringLiteral("请先选择要保存权限的用户！"));
    } else {
        QVERIFY(m_boxes->boxes.isEmpty());
    }
    // No dialog, no operation on the wire, and 值班员 and both access records still in the store.
    QVERIFY(!openDialog());
    QVERIFY(operations().isEmpty());
    QVERIFY(storedNames(m_server->store()).contains(QStringLiteral("值班员")));
    QCOMPARE(m_server->store()->accessRecords().size(), 2);
}

// The filter hid the picked user; the operator then picks one in sight:
// the buttons act on that one.
void TestCAllUser::filterThenAnotherUser()
{
    auto page = openPage();
    QVERIFY(pick(page.get(), QStringLiteral("值班员")));
    field<QLineEdit>(page.get(), "lineEdit_UserList")->setText(QStringLiteral("访"));
    click(field<QPushButton>(page.get(), "pushButton_UserFind"));
    // Picking a visible row after the filter is enough to turn the buttons and rights area back
    // on.
    QVERIFY(pick(page.get(), QStringLiteral("访客")));
    QCOMPARE(buttonsEnabled(page.get()), 1);
    QVERIFY(rightsShown(page.get()));

    m_boxes->answer(0);
    click(field<QPushButton>(page.get(), "pushButton_Delete"));
    QCOMPARE(m_boxes->boxes.size(), 1);
    QCOMPARE(m_boxes->boxes.first().text, QStringLiteral("是否删除用户“访客”?"));
    const QList<SimRequest> ops = operations();
    QCOMPARE(ops.size(), 1);
    // The deleted id is 访客's, not that of 值班员, which was picked before the filter hid it.
    QCOMPARE(deletedIdOf(ops.first()), kGuest);
    QCOMPARE(storedNames(m_server->store()),
             QStringList({"root", "admin", "administrator", "运维管理员", "值班员"}));
    // After reset the remaining five rows are shown and no row is current.
    click(field<QPushButton>(page.get(), "pushButton_UserRest"));
    QCOMPARE(column(page.get(), 0, true), QStringList({"root", "admin", "administrator", "运维管理员", "值班员"}));
    QCOMPARE(table(page.get())->currentRow(), -1);
}

// A search that keeps the picked user in sight changes nothing of it.
void TestCAllUser::filterKeepingThePickedUser()
{
    auto page = openPage();
    QVERIFY(pick(page.get(), QStringLiteral("值班员")));
    field<QLineEdit>(page.get(), "lineEdit_UserList")->setText(QStringLiteral("员"));
    click(field<QPushButton>(page.get(), "pushButton_UserFind"));
    // "员" matches root through its level text and the other two through their names, so 值班员 stays
    // visible and current.
    QCOMPARE(column(page.get(), 0, true), QStringList({"root", "运维管理员", "值班员"}));
    QCOMPARE(table(page.get())->currentRow(), rowOf(page.get(), QStringLiteral("值班员")));
    QCOMPARE(buttonsEnabled(page.get()), 1);
    QVERIFY(rightsShown(page.get()));
    click(field<QPushButton>(page.get(), "pushButton_Edit"));
    CNewEdit* dialog = openDialog();
    QVERIFY(dialog);
    // The dialog opened by Edit is filled with the picked user's name, so the pick survived the
    // search.
    QCOMPARE(field<QLineEdit>(dialog, "lineEdit_UserName")->text(), QStringLiteral("值班员"));
    dialog->close();
}

// ---------------------------------------------------------------------- create

void TestCAllUser::create()
{
    auto page = openPage();
    click(field<QPushButton>(page.get(), "pushButton_NewCreate"));
    CNewEdit* dialog = openDialog();
    QVERIFY(dialog);
    // No parent, which is what lets openDialog find it among the top-level windows.
    QCOMPARE(dialog->parent(), nullptr);
    QCOMPARE(field<QLineEdit>(dialog, "lineEdit_UserName")->text(), QString());
    field<QLineEdit>(dialog, "lineEdit_UserName")->setText(QStringLiteral("夜班员"));
    field<QLineEdit>(dialog, "lineEdit_Password")->setText(QStringLiteral("night-44"));
    // The combo index is set to the level value itself, and the stored level and the level text in
    // the new row are checked against it.
    field<QComboBox>(dialog, "comboBox")->setCurrentIndex(USER_LEVEL_ADMIN);
    // The QPointer turns null once the dialog is deleted, which the QTRY_VERIFY below waits for.
    QPointer<CNewEdit> gone(dialog);
    click(field<QPushButton>(dialog, "pushButton_OK"));

    const QList<SimRequest> ops = operations();
    QCOMPARE(ops.size(), 1);
    QCOMPARE(ops.first().command, quint32(OPT_ADD));
    QCOMPARE(headOf(ops.first()).first, quint32(RES_USER));
    // An add request carries the kind RES_USER at byte 0 and KIND_UUID(RES_USER) after it, with no
    // user id.
    QCOMPARE(headOf(ops.first()).second, KIND_UUID(RES_USER));
    // Read back from the server.
    QCOMPARE(storedNames(m_server->store()).last(), QStringLiteral("夜班员"));
    const Store::User stored = m_server->store()->users().last();
    QCOMPARE(stored.password, QStringLiteral("night-44"));
    QCOMPARE(stored.level, int(USER_LEVEL_ADMIN));
    QVERIFY(!stored.id.isNull());
    QCOMPARE(stored.reservedId, QUuid());
    // The new row is appended as the seventh, row 6, holding the id the server gave the user in
    // its UserRole.
    QCOMPARE(column(page.get(), 0).last(), QStringLiteral("夜班员"));
    QCOMPARE(column(page.get(), 1).last(), QStringLiteral("普通管理员"));
    QCOMPARE(table(page.get())->item(6, 0)->data(Qt::UserRole).toUuid(), stored.id);
    QVERIFY(m_boxes->boxes.isEmpty());
    QTRY_VERIFY(!gone); // the dialog is deleted once finished

    // The page keeps the new record: it can be edited at once.
    QVERIFY(pick(page.get(), QStringLiteral("夜班员")));
    click(field<QPushButton>(page.get(), "pushButton_Edit"));
    QVERIFY(openDialog());
    QCOMPARE(field<QComboBox>(openDialog(), "comboBox")->currentIndex(), int(USER_LEVEL_ADMIN));
    click(field<QPushButton>(openDialog(), "pushButton_OK"));
    QCOMPARE(storedUser(m_server->store(), stored.id).password, QStringLiteral("night-44"));
}

// The stored name is the typed one with leading and trailing blanks cut and inner blanks kept. The
// overlong row types 302 characters and a blank and expects the 302 back, so nothing cuts it
// short.
void TestCAllUser::newUserInAHurry_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("stored");
    QTest::newRow("blanks around") << " nopass " << "nopass";
    QTest::newRow("blanks before") << "   nopass" << "nopass";
    QTest::newRow("blank inside") << " no pass  " << "no pass";
    const QString longName = QString(300, QLatin1Char('n')) + QStringLiteral("-x");
    QTest::newRow("overlong") << longName + QStringLiteral(" ") << longName;
}

// A name, a password and Return: an ordinary user, stored as it is typed at
// login, who can log in with it.
void TestCAllUser::newUserInAHurry()
{
    QFETCH(QString, typed);
    QFETCH(QString, stored);
    auto page = openPage();
    click(field<QPushButton>(page.get(), "pushButton_NewCreate"));
    CNewEdit* dialog = openDialog();
    QVERIFY(dialog);
    // The dialog is made the active window so the key clicks below reach its focused fields.
    QApplication::setActiveWindow(dialog);
    QVERIFY(QTest::qWaitForWindowActive(dialog));
    auto* name = field<QLineEdit>(dialog, "lineEdit_UserName");
    name->setFocus();
    QTest::keyClicks(name, typed);
    QTest::keyClicks(field<QLineEdit>(dialog, "lineEdit_Password"), QStringLiteral(" n0 pass "));
    // Return is pressed in the name field, not on OK, so the dialog has to accept on Return; QTRY
    // waits for the single add to arrive.
    QTest::keyClick(name, Qt::Key_Return);
    QTRY_COMPARE(operations().size(), 1);
    QCOMPARE(operations().first().command, quint32(OPT_ADD));
    QVERIFY(m_boxes->boxes.isEmpty());

    const Store::User user = m_server->store()->users().last();
    QCOMPARE(user.name, stored);
    QCOMPARE(user.level, int(USER_LEVEL_USER));
    QCOMPARE(user.password, QStringLiteral(" n0 pass ")); // a password keeps its blanks
    QCOMPARE(column(page.get(), 0).last(), stored);
    QCOMPARE(column(page.get(), 1).last(), QStringLiteral("普通用户"));

    // The server takes the name as typed at login.
    QVERIFY(lib()->userLogin(stored, QStringLiteral(" n0 pass ")));
    QCOMPARE(m_server->logins().last(), stored);
    QVERIFY(lib()->userLogin(QStringLiteral("root"), kRootPassword));
}

void TestCAllUser::createRefused()
{
    auto page = openPage();
    // From here the store refuses user operations, so the add below reaches the server and comes
    // back refused.
    m_server->store()->refuseOperations(Store::UserKind);
    click(field<QPushButton>(page.get(), "pushButton_NewCreate"));
    field<QLineEdit>(openDialog(), "lineEdit_UserName")->setText(QStringLiteral("夜班员"));
    click(field<QPushButton>(openDialog(), "pushButton_OK"));

    QCOMPARE(m_boxes->boxes.size(), 1);
    const MessageBoxes::Box& box = m_boxes->boxes.first();
    QCOMPARE(box.title, QStringLiteral("提示"));
    QCOMPARE(box.text, QStringLiteral("创建用户失败！"));
    QCOMPARE(MessageBoxRecorder::buttonTexts(box), QStringList{"是(Y)"});
    // The failure box has no parent, the table keeps six rows and the store keeps six names.
    QCOMPARE(box.parent, nullptr);
    QCOMPARE(table(page.get())->rowCount(), 6);
    QCOMPARE(storedNames(m_server->store()).size(), 6);
}

// ------------------------------------------------------------------------ edit

void TestCAllUser::edit()
{
    auto page = openPage();
    QVERIFY(pick(page.get(), QStringLiteral("值班员")));
    click(field<QPushButton>(page.get(), "pushButton_Edit"));
    CNewEdit* dialog = openDialog();
    QVERIFY(dialog);
    QCOMPARE(field<QLineEdit>(dialog, "lineEdit_UserName")->text(), QStringLiteral("值班员"));
    // The stored password is not put into the dialog; the field starts empty.
    QCOMPARE(field<QLineEdit>(dialog, "lineEdit_Password")->text(), QString());
    QCOMPARE(field<QComboBox>(dialog, "comboBox")->currentIndex(), int(USER_LEVEL_USER));
    // A rename and a new level; "新密码" stays checked with nothing typed.
    field<QLineEdit>(dialog, "lineEdit_UserName")->setText(QStringLiteral("白班员"));
    field<QComboBox>(dialog, "comboBox")->setCurrentIndex(USER_LEVEL_ADMIN);
    click(field<QPushButton>(dialog, "pushButton_OK"));

    const QList<SimRequest> ops = operations();
    QCOMPARE(ops.size(), 1);
    QCOMPARE(ops.first().command, quint32(OPT_MODIFY));
    QCOMPARE(headOf(ops.first()).first, quint32(RES_USER));
    QCOMPARE(headOf(ops.first()).second, KIND_UUID(RES_USER));
    const Store::User stored = storedUser(m_server->store(), kDuty);
    QCOMPARE(stored.name, QStringLiteral("白班员"));
    // The password stays as seeded, because OK with an empty password field does not change it.
    QCOMPARE(stored.password, QStringLiteral("duty5678"));
    QCOMPARE(stored.level, int(USER_LEVEL_ADMIN));

    QTableWidget* t = table(page.get());
    const int row = rowOf(page.get(), QStringLiteral("白班员"));
    // The renamed user stays at row 4, where 值班员 was, rather than moving.
    QCOMPARE(row, 4);
    QCOMPARE(t->item(row, 1)->text(), QStringLiteral("普通管理员"));
    // The tips the pointer brings up over the row say what it says now.
    QVERIFY(QTest::qWaitForWindowExposed(page.get()));
    // A ToolTip help event sent to the viewport at each cell's centre stands for the pointer
    // resting there; both tips have to show the new texts.
    for (int col = 0; col < 2; ++col) {
        const QPoint at = t->visualItemRect(t->item(row, col)).center();
        QHelpEvent help(QEvent::ToolTip, at, t->viewport()->mapToGlobal(at));
        QApplication::sendEvent(t->viewport(), &help);
        QTRY_VERIFY(QToolTip::isVisible());
        QCOMPARE(QToolTip::text(), col == 0 ? QStringLiteral("白班员") : QStringLiteral("普通管理员"));
        QToolTip::hideText();
        QTRY_VERIFY(!QToolTip::isVisible());
    }
    QVERIFY(m_boxes->boxes.isEmpty());
    // Somebody else's change leaves the login alone.
    QCOMPARE(lib()->m_logUsrRes.id, kRoot);
    QCOMPARE(lib()->m_logUsrRes.name, QStringLiteral("root"));
    QCOMPARE(lib()->m_logUsrRes.password, kRootPassword);
}

void TestCAllUser::editRefused()
{
    auto page = openPage();
    QVERIFY(pick(page.get(), QStringLiteral("值班员")));
    m_server->store()->refuseOperations(Store::UserKind);
    click(field<QPushButton>(page.get(), "pushButton_Edit"));
    field<QLineEdit>(openDialog(), "lineEdit_UserName")->setText(QStringLiteral("白班员"));
    click(field<QPushButton>(openDialog(), "pushButton_OK"));
    QCOMPARE(m_boxes->boxes.size(), 1);
    QCOMPARE(m_boxes->boxes.first().title, QStringLiteral("提示"));
    QCOMPARE(m_boxes->boxes.first().text, QStringLiteral("编辑用户失败！"));
    QCOMPARE(column(page.get(), 0).at(4), QStringLiteral("值班员"));
    QCOMPARE(storedUser(m_server->store(), kDuty).name, QStringLiteral("值班员"));
}

void TestCAllUser::editOfTheLoggedInUserFollowsTheLogin()
{
    // A loss found, and a new login tried, within a tenth of a second: the
    // waits below are for the server's own count, not for the timers.
    TessafoldManage::setHeartbeatIntervalForTest(100);
    TessafoldManage::setReconnectRetryForTest(100);
    // The scope guard puts both timers back to 0 however the test ends, failures that return early
    // included.
    const auto timers = qScopeGuard([] {
        TessafoldManage::setHeartbeatIntervalForTest(0);
        TessafoldManage::setReconnectRetryForTest(0);
    });
    // Every login and beat answered later than the heartbeat's own half
    // second, as a server kept from the processor answers: the waits this
    // test lengthened hold for the heartbeat too.
    SimFault slow;
    slow.times = -1;
    slow.delayMs = 800;
    for (const SimDataServer::Command command : {SimDataServer::Login, SimDataServer::Heartbeat}) {
        slow.command = command;
        m_server->script(slow);
    }
    // Counts earlier logins, so the waits below can require one login from the heartbeat and later
    // the re-logins after the drop.
    const int before = m_server->logins().size();
    lib()->setAutoHeart();
    QTRY_COMPARE_WITH_TIMEOUT(m_server->logins().size(), before + 1, 60000); // the heartbeat's own login
    auto page = openPage();
    QVERIFY(pick(page.get(), QStringLiteral("root")));
    click(field<QPushButton>(page.get(), "pushButton_Edit"));
    field<QLineEdit>(openDialog(), "lineEdit_Password")->setText(QStringLiteral("n3w-r00t"));
    click(field<QPushButton>(openDialog(), "pushButton_OK"));
    QVERIFY(m_boxes->boxes.isEmpty());
    QCOMPARE(lib()->m_logUsrRes.id, kRoot);
    QCOMPARE(lib()->m_logUsrRes.password, QStringLiteral("n3w-r00t"));
    QCOMPARE(storedUser(m_server->store(), kRoot).password, QStringLiteral("n3w-r00t"));

    // A lost connection: the heartbeat and then the console's own
    // connection log in again, which the server takes only with the new
    // password.
    QSignalSpy state(lib(), &TessafoldManage::connectState);
    m_server->dropConnections();
    // Waits until connectState has been emitted at least twice and the last emission is true; the
    // first emission has to be the loss.
    QTRY_VERIFY_WITH_TIMEOUT(state.size() >= 2 && state.last().first().toBool(), 60000);
    QCOMPARE(state.first().first().toBool(), false);
    // At least three logins more than before: the heartbeat's first one, then the heartbeat's and
    // the console's own logins after the drop, all accepted only with the new password.
    QVERIFY(m_server->logins().size() >= before + 3);
    QVERIFY(lib()->devAbnormalDetect());
    lib()->closeAutoHeart();
    // The next test logs in as seeded.
    lib()->closeConnection();
}

// For example, "ROOT" and "rOot" are refused for a new user because root exists, so names compare
// without case. "ROOT" is accepted when root itself is edited, since a user's own name does not
// count against it. "  值班员 " is refused because it is compared after its blanks are cut.
void TestCAllUser::names_data()
{
    QTest::addColumn<QString>("target"); // the user edited; empty: a new user
    QTest::addColumn<bool>("twin");      // a second 值班员 stored beside the first
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("refusal"); // the box's text; empty when sent

    const QString empty = QStringLiteral("名称不能为空！");
    const QString taken = QStringLiteral("账户已存在！");
    QTest::newRow("new, blanks") << "" << false << "   " << empty;
    QTest::newRow("new, taken") << "" << false << "值班员" << taken;
    QTest::newRow("new, taken with blanks") << "" << false << "  值班员 " << taken;
    QTest::newRow("new, taken in capitals") << "" << false << "ROOT" << taken;
    QTest::newRow("new, taken, one letter up") << "" << false << "rOot" << taken;
    QTest::newRow("new, free") << "" << false << "roots" << "";
    QTest::newRow("edit, blanks") << "访客" << false << " " << empty;
    QTest::newRow("edit, to another's name") << "访客" << false << "值班员" << taken;
    QTest::newRow("edit, to another's in capitals") << "值班员" << false << " Root" << taken;
    QTest::newRow("edit, own name kept") << "值班员" << false << "值班员" << "";
    QTest::newRow("edit, own name in capitals") << "root" << false << "ROOT" << "";
    QTest::newRow("edit, own name shared already") << "值班员" << true << "值班员" << "";
    QTest::newRow("edit, own name shared, to the twin's") << "值班员" << true << " 值班员" << "";
}

// What the name field takes, through the page's dialog to the server.
void TestCAllUser::names()
{
    QFETCH(QString, target);
    QFETCH(bool, twin);
    QFETCH(QString, name);
    QFETCH(QString, refusal);
    QList<User> users = seedUsers();
    // The twin shares 值班员's name. The rows that edit 值班员 pick the first of the two and expect
    // keeping the shared name to pass.
    if (twin)
        users.append({kTwin, QStringLiteral("值班员"), QStringLiteral("tw1n-pw"), USER_LEVEL_USER, QUuid()});
    nameThroughTheDialog(users, target, name, refusal);
}

void TestCAllUser::storedNamesWithBlanks_data()
{
    // The stored name keeps the blanks given here. The table shows it as stored, since the last
    // row picks " 值班员 " by its exact text.
    QTest::addColumn<QString>("stored"); // 值班员's name as the server keeps it
    QTest::addColumn<QString>("target"); // the user edited; empty: a new user
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("refusal"); // the box's text; empty when sent

    const QString taken = QStringLiteral("账户已存在！");
    QTest::newRow("new, taken by a name stored with blanks") << " 值班员 " << "" << "值班员" << taken;
    // Wide (U+3000) and no-break (U+00A0) blanks around a stored name, and a tab after one, still
    // make the bare name count as taken.
    QTest::newRow("new, taken by a name stored with wide and no-break blanks")
        << "\u3000值班员\u00a0" << "" << "值班员" << taken;
    QTest::newRow("new, with blanks, taken by a name stored with a tab") << "值班员\t" << "" << " 值班员" << taken;
    QTest::newRow("edit, to a name stored with blanks") << " 值班员 " << "访客" << "值班员" << taken;
    QTest::newRow("edit, its own name stored with blanks, kept") << " 值班员 " << " 值班员 " << "值班员" << "";
}

// Names stored before blanks were cut from them (by another console, or
// an older one) still count as the names they show.
void TestCAllUser::storedNamesWithBlanks()
{
    QFETCH(QString, stored);
    QFETCH(QString, target);
    QFETCH(QString, name);
    QFETCH(QString, refusal);
    QList<User> users = seedUsers();
    for (User& u : users)
        if (u.id == kDuty)
            u.name = stored;
    nameThroughTheDialog(users, target, name, refusal);
}

void TestCAllUser::nameThroughTheDialog(const QList<User>& users, const QString& target, const QString& name,
                                        const QString& refusal)
{
    // Reseeded here rather than in init, so each row's own users, twin or padded name included,
    // are on the server before the page loads.
    reseed(users);
    auto page = openPage();
    QUuid id;
    if (target.isEmpty()) {
        click(field<QPushButton>(page.get(), "pushButton_NewCreate"));
    } else {
        QVERIFY(pick(page.get(), target));
        // The id is taken from the current row before the dialog opens, so the stored record can
        // be found after a rename.
        id = table(page.get())->currentItem()->data(Qt::UserRole).toUuid();
        click(field<QPushButton>(page.get(), "pushButton_Edit"));
    }
    CNewEdit* dialog = openDialog();
    QVERIFY(dialog);
    field<QLineEdit>(dialog, "lineEdit_UserName")->setText(name);
    // Taken after the name is typed and before OK, so a refusal has to leave the store exactly
    // like this.
    const QStringList before = storedNames(m_server->store());
    click(field<QPushButton>(dialog, "pushButton_OK"));

    if (!refusal.isEmpty()) {
        QCOMPARE(m_boxes->boxes.size(), 1);
        const MessageBoxes::Box& box = m_boxes->boxes.first();
        // An empty name is refused under the title 警告, a taken name under 错误提示, each with a single
        // 确定 button.
        QCOMPARE(box.title, refusal == QStringLiteral("名称不能为空！") ? QStringLiteral("警告")
                                                                    : QStringLiteral("错误提示"));
        QCOMPARE(box.text, refusal);
        QCOMPARE(MessageBoxRecorder::buttonTexts(box), QStringList{"确定"});
        QVERIFY(operations().isEmpty());
        QCOMPARE(storedNames(m_server->store()), before);
        // Open as typed, to be put right.
        QCOMPARE(openDialog(), dialog);
        QCOMPARE(field<QLineEdit>(dialog, "lineEdit_UserName")->text(), name);
        return;
    }
    QVERIFY(m_boxes->boxes.isEmpty());
    const QList<SimRequest> ops = operations();
    QCOMPARE(ops.size(), 1);
    if (target.isEmpty()) {
        QCOMPARE(ops.first().command, quint32(OPT_ADD));
        // A new user's name is stored with its blanks cut and appended after the existing names.
        // An edit keeps the number of stored names and changes only the target's name.
        QCOMPARE(storedNames(m_server->store()), before + QStringList{name.trimmed()});
    } else {
        QCOMPARE(ops.first().command, quint32(OPT_MODIFY));
        QCOMPARE(storedUser(m_server->store(), id).name, name.trimmed());
        QCOMPARE(storedNames(m_server->store()).size(), before.size());
    }
}

// ---------------------------------------------------------------------- delete

void TestCAllUser::deleteAnswers_data()
{
    // The answer is the index of the button the recorder presses; -1 stands for escape. Only the
    // first button deletes.
    QTest::addColumn<int>("answer");
    QTest::addColumn<bool>("deleted");
    QTest::newRow("是(Y)") << 0 << true;
    QTest::newRow("否(N)") << 1 << false;
    QTest::newRow("escape") << -1 << false;
}

void TestCAllUser::deleteAnswers()
{
    QFETCH(int, answer);
    QFETCH(bool, deleted);
    auto page = openPage();
    QVERIFY(pick(page.get(), QStringLiteral("运维管理员")));
    m_boxes->answer(answer);
    click(field<QPushButton>(page.get(), "pushButton_Delete"));

    QCOMPARE(m_boxes->boxes.size(), 1);
    const MessageBoxes::Box& box = m_boxes->boxes.first();
    QCOMPARE(box.title, QStringLiteral("删除用户"));
    QCOMPARE(box.text, QStringLiteral("是否删除用户“运维管理员”?"));
    QCOMPARE(MessageBoxRecorder::buttonTexts(box), QStringList({"是(Y)", "否(N)"}));
    // The first button, 是(Y), is the default.
    QCOMPARE(box.defaultButton, 0);
    Store* store = m_server->store();
    if (!deleted) {
        QVERIFY(operations().isEmpty());
        QVERIFY(rowOf(page.get(), QStringLiteral("运维管理员")) >= 0);
        return;
    }
    // The user, then its access record, then the modes it saved.
    const QList<SimRequest> ops = operations();
    // Four deletes in this order: the user, its access record, then kOpsMode1 and kOpsMode2. The
    // second mode is not in 运维管理员's access list, so it is found through its owner.
    QCOMPARE(ops.size(), 4);
    const QList<QPair<quint32, QUuid>> expected{
        {RES_USER, kOps}, {RES_ACCESS, kOps}, {RES_MODE, kOpsMode1}, {RES_MODE, kOpsMode2}};
    for (int i = 0; i < ops.size(); ++i) {
        QCOMPARE(ops.at(i).command, quint32(OPT_DELETE));
        QCOMPARE(headOf(ops.at(i)).first, expected.at(i).first);
        // Every delete carries KIND_UUID of its own kind, not of RES_USER.
        QCOMPARE(headOf(ops.at(i)).second, KIND_UUID(int(expected.at(i).first)));
        QCOMPARE(deletedIdOf(ops.at(i)), expected.at(i).second);
    }
    QVERIFY(!storedNames(store).contains(QStringLiteral("运维管理员")));
    // Everybody else's records stay, as they were.
    const QList<Store::AccessRecord> access = store->accessRecords();
    QCOMPARE(access.size(), 1);
    QCOMPARE(access.first().userId, kDuty);
    QCOMPARE(access.first().signalRights.size(), 1);
    QCOMPARE(access.first().signalRights.first().flags, 0x21);
    QCOMPARE(access.first().wallRights.size(), 1);
    QCOMPARE(access.first().wallRights.first().startCol, qint16(1));
    QCOMPARE(access.first().wallRights.first().endRow, qint16(-1));
    QCOMPARE(access.first().modeRights.size(), 1);
    QCOMPARE(access.first().modeRights.first().modeId, kDutyMode);
    QCOMPARE(access.first().audioRights.size(), 1);
    QCOMPARE(access.first().audioRights.first().channel, 4);
    const QList<Store::ModeInfo> modes = store->modes();
    QCOMPARE(modes.size(), 1);
    QCOMPARE(modes.first().id, kDutyMode);
    QCOMPARE(modes.first().ownerId, kDuty);

    // After the delete the row is gone and nothing is current or selected, so the buttons and the
    // rights area are off again.
    QCOMPARE(rowOf(page.get(), QStringLiteral("运维管理员")), -1);
    QCOMPARE(table(page.get())->rowCount(), 5);
    QCOMPARE(table(page.get())->currentRow(), -1);
    QVERIFY(table(page.get())->selectedItems().isEmpty());
    QVERIFY(!rightsShown(page.get()));
    QCOMPARE(buttonsEnabled(page.get()), 0);
}

// 值班员 picked, its rights on the right, then a system administrator who
// may go: the question names the administrator, and only it goes.
void TestCAllUser::deleteNamesTheHighlightedUser()
{
    QList<User> users = seedUsers();
    users.append({kBoss, QStringLiteral("boss"), QStringLiteral("b0ss-pw"), USER_LEVEL_SYSADMIN, QUuid()});
    reseed(users);
    auto page = openPage();
    QVERIFY(pick(page.get(), QStringLiteral("值班员")));
    QVERIFY(rightsShown(page.get()));
    QVERIFY(pick(page.get(), QStringLiteral("boss")));
    // The first delete is answered 否(N) and changes nothing; the second is answered 是(Y). Both
    // questions have to name boss, not 值班员 picked earlier.
    m_boxes->answer(1);
    click(field<QPushButton>(page.get(), "pushButton_Delete"));
    m_boxes->answer(0);
    click(field<QPushButton>(page.get(), "pushButton_Delete"));
    QCOMPARE(m_boxes->boxes.size(), 2);
    for (const MessageBoxes::Box& box : qAsConst(m_boxes->boxes))
        QCOMPARE(box.text, QStringLiteral("是否删除用户“boss”?"));
    QVERIFY(storedUser(m_server->store(), kBoss).id.isNull());
    QCOMPARE(storedUser(m_server->store(), kDuty).name, QStringLiteral("值班员"));
    QCOMPARE(rowOf(page.get(), QStringLiteral("boss")), -1);
    QVERIFY(rowOf(page.get(), QStringLiteral("值班员")) >= 0);
}

void TestCAllUser::deleteRefused()
{
    auto page = openPage();
    QVERIFY(pick(page.get(), QStringLiteral("运维管理员")));
    m_server->store()->refuseOperations(Store::UserKind);
    m_boxes->answer(0);
    click(field<QPushButton>(page.get(), "pushButton_Delete"));
    // Two boxes: the question, then the failure. The single operation shows the access and mode
    // deletes are not sent once the user delete is refused.
    QCOMPARE(m_boxes->boxes.size(), 2);
    QCOMPARE(m_boxes->boxes.at(1).title, QStringLiteral("提示"));
    QCOMPARE(m_boxes->boxes.at(1).text, QStringLiteral("删除用户失败！"));
    QCOMPARE(MessageBoxRecorder::buttonTexts(m_boxes->boxes.at(1)), QStringList{"是(Y)"});
    QCOMPARE(operations().size(), 1); // nothing more after the refusal
    QVERIFY(rowOf(page.get(), QStringLiteral("运维管理员")) >= 0);
    QVERIFY(storedNames(m_server->store()).contains(QStringLiteral("运维管理员")));
    QCOMPARE(m_server->store()->accessRecords().size(), 2);
    QCOMPARE(m_server->store()->modes().size(), 3);
}

void TestCAllUser::accessDeleteRefused()
{
    auto page = openPage();
    QVERIFY(pick(page.get(), QStringLiteral("运维管理员")));
    // Only access records are refused. The access delete fails without a box, while the user and
    // both of its modes are still deleted, leaving two access records and one mode.
    m_server->store()->refuseOperations(Store::Access);
    m_boxes->answer(0);
    click(field<QPushButton>(page.get(), "pushButton_Delete"));
    QCOMPARE(m_boxes->boxes.size(), 1); // the question alone
    QCOMPARE(operations().size(), 4);   // the modes still go
    QVERIFY(!storedNames(m_server->store()).contains(QStringLiteral("运维管理员")));
    QCOMPARE(m_server->store()->accessRecords().size(), 2);
    QCOMPARE(m_server->store()->modes().size(), 1);
    QCOMPARE(rowOf(page.get(), QStringLiteral("运维管理员")), -1);
}

void TestCAllUser::systemAdministratorsStay_data()
{
    // users[1] is admin. With level 0, "admin of level 0" rows expect root's removal to pass, so
    // admin counts as another system administrator; with 2 it does not.
    QTest::addColumn<int>("adminLevel");
    QTest::addColumn<bool>("withBoss"); // a second level-0 user "boss"
    QTest::addColumn<QUuid>("login");   // the account the console runs under
    QTest::addColumn<QString>("target");
    QTest::addColumn<bool>("remove");     // delete, else demote to level 1
    QTest::addColumn<QString>("refusal"); // the box's text; empty when done
    const QString lastDelete = QStringLiteral("删除用户失败！\n至少保留一个系统管理员。");
    const QString lastEdit = QStringLiteral("编辑用户失败！\n至少保留一个系统管理员。");
    const QString selfDelete = QStringLiteral("不能删除当前登录的用户！");
    const QString selfEdit = QStringLiteral("不能降低当前登录用户的权限！");
    // Logged in with an account that has gone since: root is the last one.
    QTest::newRow("only one, delete") << 2 << false << kGone << "root" << true << lastDelete;
    QTest::newRow("only one, demote") << 2 << false << kGone << "root" << false << lastEdit;
    QTest::newRow("admin of level 0, delete") << 0 << false << kAdmin << "root" << true << "";
    QTest::newRow("admin of level 0, demote") << 0 << false << kAdmin << "root" << false << "";
    QTest::newRow("another one, demote") << 2 << true << kRoot << "boss" << false << "";
    QTest::newRow("another one, delete") << 2 << true << kRoot << "boss" << true << "";
    // Removing or demoting the logged-in account is refused with its own text, even when boss
    // would remain.
    QTest::newRow("oneself, delete") << 2 << true << kRoot << "root" << true << selfDelete;
    QTest::newRow("oneself, demote") << 2 << true << kRoot << "root" << false << selfEdit;
    QTest::newRow("oneself and the last, delete") << 2 << false << kRoot << "root" << true << selfDelete;
    QTest::newRow("oneself and the last, demote") << 2 << false << kRoot << "root" << false << selfEdit;
}

void TestCAllUser::systemAdministratorsStay()
{
    QFETCH(int, adminLevel);
    QFETCH(bool, withBoss);
    QFETCH(QUuid, login);
    QFETCH(QString, target);
    QFETCH(bool, remove);
    QFETCH(QString, refusal);
    QList<User> users = seedUsers();
    // Changes admin's seeded level before reseeding, which decides whether root is the last system
    // administrator.
    users[1].level = adminLevel;
    if (withBoss)
        users.append({kBoss, QStringLiteral("boss"), QStringLiteral("b0ss-pw"), USER_LEVEL_SYSADMIN, QUuid()});
    reseed(users);
    logInAs(login, users);
    auto page = openPage();
    QVERIFY(pick(page.get(), target));
    if (remove) {
        m_boxes->answer(0);
        click(field<QPushButton>(page.get(), "pushButton_Delete"));
    } else {
        click(field<QPushButton>(page.get(), "pushButton_Edit"));
        // Demoting means choosing USER_LEVEL_ADMIN in the dialog's combo, whose index is the
        // level.
        field<QComboBox>(openDialog(), "comboBox")->setCurrentIndex(USER_LEVEL_ADMIN);
        click(field<QPushButton>(openDialog(), "pushButton_OK"));
    }
    // Only root and boss are targets in the data rows.
    const QUuid id = target == QLatin1String("root") ? kRoot : kBoss;
    // Deleting asks first, unless it is oneself.
    const int questions = remove && login != id ? 1 : 0;
    if (!refusal.isEmpty()) {
        QVERIFY(operations().isEmpty());
        // One question when deleting someone else, plus the refusal; in the oneself rows only the
        // refusal box appears.
        QCOMPARE(m_boxes->boxes.size(), questions + 1);
        const MessageBoxes::Box& box = m_boxes->boxes.last();
        QCOMPARE(box.title, QStringLiteral("提示"));
        QCOMPARE(box.text, refusal);
        QCOMPARE(MessageBoxRecorder::buttonTexts(box), QStringList{"是(Y)"});
        // After a refusal, root is still a system administrator on the server and in the table,
        // and the login record keeps its id and system administrator level.
        QCOMPARE(storedUser(m_server->store(), kRoot).level, int(USER_LEVEL_SYSADMIN));
        QCOMPARE(column(page.get(), 1).first(), QStringLiteral("系统管理员"));
        QCOMPARE(lib()->m_logUsrRes.id, login);
        QCOMPARE(lib()->m_logUsrRes.level, int(USER_LEVEL_SYSADMIN));
        return;
    }
    QCOMPARE(m_boxes->boxes.size(), questions);
    // The first operation is the delete or modify itself; any access or mode deletes that follow
    // are not checked here.
    QCOMPARE(operations().first().command, quint32(remove ? OPT_DELETE : OPT_MODIFY));
    if (remove)
        QVERIFY(storedUser(m_server->store(), id).id.isNull());
    else
        QCOMPARE(storedUser(m_server->store(), id).level, int(USER_LEVEL_ADMIN));
}

// ------------------------------------------------------------- a long name

// A user named with 300 characters: the rights half's title names it cut
// short to its width, the whole of it in its tip; the row's tip and the
// title's wrap on the screen; the delete question names it whole.
void TestCAllUser::longNameOnScreen()
{
    // 302 characters, far wider than the 1280-pixel page.
    const QString name = QString(300, QLatin1Char('n')) + QStringLiteral("-x");
    const QUuid id("{a1000000-0000-4000-8000-000000000031}");
    reseed(seedUsers() << User{id, name, QStringLiteral("l0ng-pw"), USER_LEVEL_USER, QUuid()});
    auto page = openPage();
    QVERIFY(QTest::qWaitForWindowExposed(page.get()));
    QVERIFY(pick(page.get(), name));
    auto* title = field<ElidedLabel>(page.get(), "label_RightsOf");
    const QString titleText = QStringLiteral("用户“%1”的权限").arg(name);
    QCOMPARE(title->text(), titleText);
    QCOMPARE(title->toolTip(), titleText);
    // The title's full text is kept, while the text on screen ends in an ellipsis (U+2026) so the
    // title fits within the page.
    QVERIFY(title->shownText().endsWith(QChar(0x2026)));
    QVERIFY(title->width() < page->width());

    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    // Sends a ToolTip help event as the pointer would and returns the label ToolTipWrap is
    // showing, or null.
    auto tipFor = [](QWidget* target, const QPoint& at) -> QLabel* {
        QHelpEvent help(QEvent::ToolTip, at, target->mapToGlobal(at));
        QApplication::sendEvent(target, &help);
        return ToolTipWrap::shownTip();
    };
    // The tip label holds HTML; it is converted to plain text and the line breaks are removed, so
    // wrapping does not affect the comparison with the name.
    auto tipText = [](const QLabel* tip) {
        QTextDocument doc;
        doc.setHtml(tip->text());
        return doc.toPlainText().remove(QLatin1Char('\n'));
    };
    QTableWidget* t = table(page.get());
    QLabel* tip = tipFor(t->viewport(), t->visualItemRect(t->item(rowOf(page.get(), name), 0)).center());
    QVERIFY(tip);
    QVERIFY(screen.contains(tip->geometry()));
    // A tip more than three lines tall shows the long name was wrapped rather than stretched off
    // the screen.
    QVERIFY(tip->height() > 3 * tip->fontMetrics().lineSpacing());
    QCOMPARE(tipText(tip), name);
    QToolTip::hideText();
    tip = tipFor(title, title->rect().center());
    QVERIFY(tip);
    QVERIFY(screen.contains(tip->geometry()));
    QCOMPARE(tipText(tip), titleText);
    QToolTip::hideText();

    // Answered 否(N): the question text with the full name is all that is checked, and nothing is
    // deleted.
    m_boxes->answer(1);
    click(field<QPushButton>(page.get(), "pushButton_Delete"));
    QCOMPARE(m_boxes->boxes.size(), 1);
    QCOMPARE(m_boxes->boxes.first().text, QStringLiteral("是否删除用户“%1”?").arg(name));
    QVERIFY(operations().isEmpty());
}

// ---------------------------------------------------------------- the log

void TestCAllUser::passwordsStayOutOfTheLog()
{
    // Turns on debug output for every category, so the library's and the page's debug lines reach
    // g_log.
    QLoggingCategory::setFilterRules(QStringLiteral("*.debug=true"));
    auto page = openPage();
    click(field<QPushButton>(page.get(), "pushButton_NewCreate"));
    field<QLineEdit>(openDialog(), "lineEdit_UserName")->setText(QStringLiteral("夜班员"));
    field<QLineEdit>(openDialog(), "lineEdit_Password")->setText(QStringLiteral("Cr3ate-PW"));
    click(field<QPushButton>(openDialog(), "pushButton_OK"));
    QVERIFY(pick(page.get(), QStringLiteral("夜班员")));
    click(field<QPushButton>(page.get(), "pushButton_Edit"));
    field<QLineEdit>(openDialog(), "lineEdit_Password")->setText(QStringLiteral("Ed1t-密码"));
    click(field<QPushButton>(openDialog(), "pushButton_OK"));
    QCOMPARE(storedUser(m_server->store(), table(page.get())->item(6, 0)->data(Qt::UserRole).toUuid()).password,
             QStringLiteral("Ed1t-密码"));
    m_boxes->answer(0);
    click(field<QPushButton>(page.get(), "pushButton_Delete"));
    // Creating, editing and deleting 夜班员 leaves six rows again.
    QCOMPARE(table(page.get())->rowCount(), 6);
    showAgain(page.get());
    // Twenty lists: the 13 from openPage and seven from the show, which again sends one probe and
    // six lists.
    QCOMPARE(m_server->requestCount(SimDataServer::EnumRes), 20);
    // The filter rules are cleared before the asserts, so a failure here does not leave debug
    // output on for later tests.
    QLoggingCategory::setFilterRules(QString());

    QVERIFY(!g_log.isEmpty());
    const QString log = g_log.join(QLatin1Char('\n'));
    QStringList secrets{QStringLiteral("Cr3ate-PW"), QStringLiteral("Ed1t-密码")};
    for (const User& u : seedUsers())
        secrets << u.password;
    // Each password is searched for as text, and as the hex of its UTF-8 bytes with and without
    // spaces, ignoring case, so a logged payload dump would be caught too.
    for (const QString& secret : qAsConst(secrets)) {
        const QByteArray utf8 = secret.toUtf8();
        QVERIFY2(!log.contains(secret), qPrintable(secret));
        QVERIFY2(!log.contains(QString::fromLatin1(utf8.toHex(' ')), Qt::CaseInsensitive), qPrintable(secret));
        QVERIFY2(!log.contains(QString::fromLatin1(utf8.toHex()), Qt::CaseInsensitive), qPrintable(secret));
    }
    // The page's own lines name the user.
    QVERIFY(log.contains(QStringLiteral("夜班员")));
}

// ------------------------------------------------------------------ the shows

void TestCAllUser::showWhileDisconnectedKeepsTheRows()
{
    auto page = openPage();
    QVERIFY(pick(page.get(), QStringLiteral("值班员")));
    // The server's users shrink to root, but the connection is closed first, so a reload would not
    // see them.
    m_server->setUsers({seedUsers().first()});
    lib()->closeConnection();
    m_server->clearRequests();
    showAgain(page.get());
    // With no connection the show sends nothing and the six rows stay, but the pick is dropped and
    // the buttons and rights area turn off.
    QCOMPARE(table(page.get())->rowCount(), 6);
    QCOMPARE(table(page.get())->currentRow(), -1);
    QVERIFY(!rightsShown(page.get()));
    QCOMPARE(buttonsEnabled(page.get()), 0);
    QVERIFY(m_server->requests().isEmpty());
}

void TestCAllUser::showDuringTheEditDialog()
{
    auto page = openPage();
    QVERIFY(pick(page.get(), QStringLiteral("值班员")));
    click(field<QPushButton>(page.get(), "pushButton_Edit"));
    CNewEdit* dialog = openDialog();
    QVERIFY(dialog);
    m_server->clearRequests();
    showAgain(page.get());
    // Only marked as due: the row being edited is still there and current.
    QCOMPARE(m_server->requestCount(SimDataServer::EnumRes), 0);
    // Row 4, 值班员's row, is still current while the dialog is open.
    QCOMPARE(table(page.get())->currentRow(), 4);

    field<QLineEdit>(dialog, "lineEdit_UserName")->setText(QStringLiteral("白班员"));
    click(field<QPushButton>(dialog, "pushButton_OK"));
    // The rename shows in row 4 straight after OK, before the deferred refresh runs.
    QCOMPARE(column(page.get(), 0).at(4), QStringLiteral("白班员"));
    QVERIFY(m_boxes->boxes.isEmpty());
    // The refresh runs once the dialog has finished.
    QTRY_COMPARE(m_server->requestCount(SimDataServer::EnumRes), 7);
    QCOMPARE(column(page.get(), 0).at(4), QStringLiteral("白班员"));
    // The refresh leaves the renamed row in place but clears the pick.
    QCOMPARE(table(page.get())->currentRow(), -1);
    QCOMPARE(buttonsEnabled(page.get()), 0);
}

void TestCAllUser::showDuringTheDeleteQuestion()
{
    auto page = openPage();
    QVERIFY(pick(page.get(), QStringLiteral("值班员")));
    m_server->clearRequests();
    CAllUser* shown = page.get();
    int listsWhileOpen = -1;
    // The recorder calls this while a box is open. Only the delete question counts; showAgain
    // during it records how many lists the show sent at that moment.
    m_boxes->whileOpen = [this, shown, &listsWhileOpen](const MessageBoxes::Box& box) {
        if (box.title != QStringLiteral("删除用户"))
            return;
        showAgain(shown);
        listsWhileOpen = m_server->requestCount(SimDataServer::EnumRes);
    };
    m_boxes->answer(0);
    click(field<QPushButton>(page.get(), "pushButton_Delete"));
    // No lists are sent while the question is open, so the show is put off until the answer.
    QCOMPARE(listsWhileOpen, 0);
    QCOMPARE(m_boxes->boxes.size(), 1);
    QVERIFY(storedUser(m_server->store(), kDuty).id.isNull());
    QCOMPARE(storedNames(m_server->store()).size(), 5);
    QCOMPARE(rowOf(page.get(), QStringLiteral("值班员")), -1);
    // After 是(Y) deletes 值班员, the deferred show runs its probe and six lists, and the table shows
    // the five users left on the server.
    QTRY_COMPARE(m_server->requestCount(SimDataServer::EnumRes), 7);
    QCOMPARE(column(page.get(), 0), QStringList({"root", "admin", "administrator", "运维管理员", "访客"}));
}

VELMORANT_WIDGET_TEST_MAIN(TestCAllUser)
#include "tst_calluser.moc"
