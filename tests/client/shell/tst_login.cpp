// The login dialog, the device-only entry and the main window against the
// simulated installation of the demo seed: every outcome of a login with its
// box and button, "config.init" and the protected password, the requests the
// main window's initialisation sends, the status line, logout and its
// release of the window and the caches, and the device-only access code set
// with velmorant-accesscode.
//
// A successful login starts a device search (UDP broadcast), so everything
// that opens a main window runs only inside the private network namespace.
// Working and configuration directories are temporary.

#include "operation/coptinterface.h"
#include "platform/accesscode.h"
#include "platform/userdataprotection.h"
#include "shell/clogindlg.h"
#include "shell/cnouserlogindlg.h"
#include "shell/cvelmorant.h"
#include "users/calluser.h"
#include "signals/cinputsignalresmgr.h"
#include "devices/cdevicemgr.h"
#include "walls/cpainterview.h"
#include "walls/cshowareamgr.h"
#include "walls/cshowwallmgr.h"
#include "devmgr.h"
#include "tessafoldmanage.h"

#include "../walls/painterdriver.h"
#include "messageboxrecorder.h"
#include "widgettest.h"

#include "simaddress.h"
#include "simbytes.h"
#include "simdataserver.h"
#include "siminstallation.h"

#include <QAction>
#include <QComboBox>
#include <QJsonArray>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QProcess>
#include <QPushButton>
#include <QScreen>
#include <QSettings>
#include <QSpinBox>
#include <QStatusBar>
#include <QTabWidget>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTimer>
#include <QTreeWidget>

#include <sys/stat.h>

// Registered so that SimFault can be a QTest data column in refusedLogins_data.
Q_DECLARE_METATYPE(SimFault)

namespace {

// Shorthand for the shared TessafoldManage instance that holds the login and the resource caches.
TessafoldManage* lib()
{
    return TessafoldManage::getInstance();
}

// True only when VELMORANT_NETNS is exactly "1".
bool inNamespace()
{
    return qgetenv("VELMORANT_NETNS") == "1";
}

// Skips the current test with `why` joined to a fixed explanation by string-literal concatenation,
// so `why` must be a literal; the do/while lets the macro stand as one statement after an if.
#define REQUIRE_NAMESPACE_FOR(why)                                                                 \
    do {                                                                                           \
        if (!inNamespace())                                                                        \
            QSKIP(why ", which runs only inside the private network namespace of scripts/test "    \
                      "(VELMORANT_NETNS=1)");                                                      \
    } while (false)
#define REQUIRE_NAMESPACE() REQUIRE_NAMESPACE_FOR("a login starts a device search by broadcast")

// The admin's password in the demo seed, typed by loginAsAdmin and expected back in the field
// after a successful login.
const QString kAdminPassword = QStringLiteral("demo1234");
// A six-digit access code for the device-only entry; the tool refuses both five and seven digits.
const QString kCode = QStringLiteral("135790");

// Every top-level CVelmorant, so that a test can check whether a login opened exactly one main
// window or none.
QList<CVelmorant*> mainWindows()
{
    QList<CVelmorant*> out;
    const QWidgetList windows = QApplication::topLevelWidgets();
    for (QWidget* w : windows)
        if (auto* m = qobject_cast<CVelmorant*>(w))
            out << m;
    return out;
}

// First top-level widget of type T, or null when none exists.
template <typename T>
T* topLevel()
{
    const QWidgetList windows = QApplication::topLevelWidgets();
    for (QWidget* w : windows)
        if (auto* t = qobject_cast<T*>(w))
            return t;
    return nullptr;
}

// The port is always 8200, the port that initTestCase gives the simulated data server.
void fill(CLoginDlg& dlg, const QString& host, const QString& user, const QString& password)
{
    field<QLineEdit>(&dlg, "editHost")->setText(host);
    field<QSpinBox>(&dlg, "spinBoxPort")->setValue(8200);
    field<QLineEdit>(&dlg, "lineEditUsername")->setText(user);
    field<QLineEdit>(&dlg, "lineEditPassword")->setText(password);
}

QPushButton* loginButton(CLoginDlg& dlg)
{
    return field<QPushButton>(&dlg, "btnLogin");
}

// Text of the single status-bar label; any other label count comes back as a marker such as "<0
// labels>", so a failed comparison shows the count.
QString statusText(CVelmorant* window)
{
    const QList<QLabel*> labels = window->statusBar()->findChildren<QLabel*>();
    return labels.size() == 1 ? labels.first()->text() : QStringLiteral("<%1 labels>").arg(labels.size());
}

// Window flags set to exactly `flags`, with what Qt adds to any widget given
// them (a title bar for the close button).
Qt::WindowFlags flagsAsSet(Qt::WindowFlags flags)
{
    QWidget reference;
    reference.setWindowFlags(flags);
    return reference.windowFlags();
}

// Permission bits of the path, such as 0600, or -1 when stat fails, for example on a missing file.
int modeOf(const QString& path)
{
    struct stat st;
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? int(st.st_mode & 0777) : -1;
}

// Runs pending deleteLater calls first and then the other events, so that windows released by one
// test are gone before the next begins.
void settle()
{
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCoreApplication::processEvents();
}

} // namespace

class TestLogin : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void cleanupTestCase();

    void firstStartShowsDefaults();
    void refusedLogins_data();
    void refusedLogins();
    void successRemembersTheLogin();
    void unreadablePasswordLeavesTheFieldEmpty_data();
    void unreadablePasswordLeavesTheFieldEmpty();
    void initAfterLoginRequestsInOrder();
    void statusLineFollowsTheConnection();
    void logoutReturnsToTheLoginDialog();
    void unsavedRightsAskedBeforeTheWindowGoes();
    void unsavedWallGroupAskedBeforeTheWindowGoes_data();
    void unsavedWallGroupAskedBeforeTheWindowGoes();
    void unsavedWallAskedBeforeTheWindowGoes();
    void settingsReachBothPages();
    void firstRestoreGivesItsOwnSize();

    void accessCodeTool();
    void accessCodeToolReadsTwoLines_data();
    void accessCodeToolReadsTwoLines();
    void deviceOnlyEntry_data();
    void deviceOnlyEntry();
    void deviceOnlyLogoutReturnsToTheLoginDialog();
    void deviceOnlyCodeIsReadAtEachAttempt();
    void ctrlF12SwitchesBetweenTheDialogs();

private:
    // The requests of the console's own server connection (that of its
    // first login since init()), as "command:kind" texts; a walk of a group
    // tree is one "tree:N".
    QStringList mainConnectionRequests() const;
    // Logs in as admin through the dialog's button; returns the one main window, or null.
    CVelmorant* loginAsAdmin(CLoginDlg& dlg);
    bool setCode(const QString& code);
    // Runs velmorant-accesscode with `input` on a pipe: whether it succeeded.
    bool runCodeTool(const QByteArray& input);
    // Node 1 of the simulated network, where initTestCase places the data server.
    QString host() const { return SimAddress::nodeText(1); }

    // Current directory during the tests: config.init and systemset.init are written here and
    // removed by init.
    QTemporaryDir m_work;
    // HOME and XDG_CONFIG_HOME point into this directory, so the key and configuration files never
    // touch the real home.
    QTemporaryDir m_home;
    QString m_previousDir;
    // Created and started once in initTestCase and deleted in cleanupTestCase.
    SimInstallation* m_sim = nullptr;
    // Taken from m_sim and not deleted here.
    SimDataServer* m_server = nullptr;
    // Made anew in init and deleted in cleanup, so each test starts with no recorded boxes and no
    // queued answers.
    MessageBoxRecorder* m_boxes = nullptr;
    // The loaded seed, kept so that tests can reset the server's resources to their seeded state.
    QJsonObject m_seed;
};

void TestLogin::initTestCase()
{
    QVERIFY(m_work.isValid() && m_home.isValid());
    // Never the real user's files: configuration and home are temporary.
    qputenv("HOME", m_home.path().toLocal8Bit());
    qputenv("XDG_CONFIG_HOME", (m_home.path() + QStringLiteral("/config")).toLocal8Bit());
    // Short heartbeat and reconnect intervals let the status line and the heartbeat connection
    // change within the QTRY timeouts.
    TessafoldManage::setHeartbeatIntervalForTest(100);
    TessafoldManage::setReconnectRetryForTest(100);
    // Answers of the simulated server and devices may come late on a busy
    // machine; no test here waits for one to time out.
    TessafoldManage::setServerWaitScaleForTest(10);
    DevMgr::setReplyWaitScaleForTest(10);
    m_previousDir = QDir::currentPath();
    // Relative files such as config.init resolve inside m_work.
    QVERIFY(QDir::setCurrent(m_work.path()));

    QJsonObject seed;
    QString error;
    QVERIFY2(SimInstallation::readSeedFile(QStringLiteral(VELMORANT_DEMO_SEED), &seed, &error), qPrintable(error));
    // Points the seed's data server at node 1, port 8200, matching host() and fill().
    seed.insert(QStringLiteral("dataServer"),
                QJsonObject{{QStringLiteral("address"), host()}, {QStringLiteral("port"), 8200}});
    QJsonArray users = seed.value(QStringLiteral("users")).toArray();
    // Adds a level-1 user so that refusedLogins can try a level below the seed's users.
    users.append(QJsonObject{{QStringLiteral("id"), QStringLiteral("{5d0c6a10-0000-4000-8000-00000000a001}")},
                             {QStringLiteral("name"), QStringLiteral("操作员")},
                             {QStringLiteral("password"), QStringLiteral("op1pass")},
                             {QStringLiteral("level"), 1}});
    seed.insert(QStringLiteral("users"), users);
    m_seed = seed;
    m_sim = new SimInstallation;
    // Load and start must both succeed, or the whole test case stops with the error text.
    QVERIFY2(m_sim->load(seed, &error), qPrintable(error));
    QVERIFY2(m_sim->start(&error), qPrintable(error));
    m_server = m_sim->dataServer();
}

void TestLogin::init()
{
    // Each test starts as a first start: no saved login, no saved settings, and no configuration
    // folder.
    QFile::remove(QStringLiteral("config.init"));
    QFile::remove(QStringLiteral("systemset.init"));
    QDir(m_home.path() + QStringLiteral("/config")).removeRecursively();
    // The server goes back to answering normally with an empty request log, so request checks see
    // only this test's traffic.
    m_server->clearFaults();
    m_server->setAccepting(true);
    m_server->clearRequests();
    m_boxes = new MessageBoxRecorder;
}

void TestLogin::cleanup()
{
    delete m_boxes;
    m_boxes = nullptr;
    // Stops the heartbeat that a login started, so that it does not carry over into the next test.
    lib()->closeAutoHeart();
    settle();
}

void TestLogin::cleanupTestCase()
{
    delete m_sim;
    // Back to normal wait scales for anything that runs after this test case.
    TessafoldManage::setServerWaitScaleForTest(1);
    DevMgr::setReplyWaitScaleForTest(1);
    QDir::setCurrent(m_previousDir);
}

QStringList TestLogin::mainConnectionRequests() const
{
    const QList<SimRequest> all = m_server->requests();
    // Stays -1 until the first Login request; the connection of that request is the only one
    // followed.
    int connection = -1;
    QStringList out;
    bool inWalk = false;
    for (const SimRequest& r : all) {
        // Requests before that login, and those on other connections such as the heartbeat's, are
        // skipped.
        if (connection < 0 && r.command == SimDataServer::Login)
            connection = r.connection;
        if (r.connection != connection)
            continue;
        const QByteArray payload = SimDataServer::payloadOf(r.frame);
        // Every payload starts with a 32-bit kind.
        const quint32 kind = SimBytes::u32(payload, 0);
        if (r.command == SimDataServer::GetRes) {
            // A walk starts at the root group of its tree: kind 7, and the
            // tree's kind in the first field of an otherwise empty id.
            const QUuid id = SimBytes::uuid(payload, 4);
            // Only trees 1 and 2 are recognised; kind 7 with the id
            // {00000002-0000-0000-0000-000000000000} gives "tree:2".
            for (int tree : {1, 2}) {
                if (kind == 7 && id == QUuid(uint(tree), 0, 0, 0, 0, 0, 0, 0, 0, 0, 0)) {
                    out << QStringLiteral("tree:%1").arg(tree);
                    // The GetRes requests that follow belong to that walk and add nothing to the
                    // list.
                    inWalk = true;
                }
            }
            // A GetRes that is neither a tree root nor part of a walk is listed as "21:stray", so
            // an unexpected fetch shows up in the comparison.
            if (!inWalk)
                out << QStringLiteral("21:stray");
            continue;
        }
        // Any request other than GetRes ends the walk.
        inWalk = false;
        // EnumRes appears as "20:" followed by its kind, and any other command as its bare number;
        // the login, for instance, appears as "0".
        out << (r.command == SimDataServer::EnumRes ? QStringLiteral("20:%1").arg(kind)
                                                    : QString::number(r.command));
    }
    return out;
}

CVelmorant* TestLogin::loginAsAdmin(CLoginDlg& dlg)
{
    fill(dlg, host(), QStringLiteral("admin"), kAdminPassword);
    dlg.show();
    QTest::mouseClick(loginButton(dlg), Qt::LeftButton);
    const QList<CVelmorant*> windows = mainWindows();
    // A refusal box is printed as a warning, so a failed login shows why.
    if (!m_boxes->boxes.isEmpty())
        qWarning() << "login refused:" << m_boxes->boxes.first().text;
    // Null unless the click left exactly one main window.
    return windows.size() == 1 ? windows.first() : nullptr;
}

bool TestLogin::setCode(const QString& code)
{
    // The code and its repetition, as typed.
    return runCodeTool((code + QLatin1Char('\n') + code + QLatin1Char('\n')).toUtf8());
}

bool TestLogin::runCodeTool(const QByteArray& input)
{
    QProcess tool;
    // The tool's path comes from a build-time macro, and it runs without arguments.
    tool.start(QStringLiteral(VELMORANT_ACCESSCODE_TOOL), QStringList());
    if (!tool.waitForStarted())
        return false;
    tool.write(input);
    // Closing the write channel gives the tool end of input, so a missing second line reads as end
    // of file instead of leaving the tool waiting.
    tool.closeWriteChannel();
    // Success needs a start, a normal exit with code 0 within 30 seconds.
    return tool.waitForFinished(30000) && tool.exitStatus() == QProcess::NormalExit && tool.exitCode() == 0;
}

void TestLogin::firstStartShowsDefaults()
{
    // With no config.init, which init removes, the dialog shows its built-in defaults.
    CLoginDlg dlg;
    QCOMPARE(field<QLineEdit>(&dlg, "editHost")->text(), QStringLiteral("127.0.0.1"));
    QCOMPARE(field<QSpinBox>(&dlg, "spinBoxPort")->value(), 8200);
    QCOMPARE(field<QLineEdit>(&dlg, "lineEditUsername")->text(), QStringLiteral("admin"));
    QCOMPARE(field<QLineEdit>(&dlg, "lineEditPassword")->text(), QString());
    QCOMPARE(dlg.windowFlags(), flagsAsSet(Qt::CustomizeWindowHint | Qt::WindowCloseButtonHint));
    QVERIFY(!dlg.isModal());
    // Return is the login button's shortcut, so pressing Return anywhere in the dialog makes an
    // attempt.
    QCOMPARE(loginButton(dlg)->shortcut(), QKeySequence(Qt::Key_Return));
}

void TestLogin::refusedLogins_data()
{
    QTest::addColumn<QString>("hostText");
    QTest::addColumn<QString>("user");
    QTest::addColumn<QString>("password");
    QTest::addColumn<SimFault>("fault");
    QTest::addColumn<QString>("message");
    QTest::addColumn<bool>("buttonEverDisabled");
    QTest::addColumn<bool>("loggedIn"); // the server accepted userLogin

    const QString server = SimAddress::nodeText(1);
    const SimFault none; // no fault
    // An empty host or user is refused before any connection is made, so the button is never
    // disabled.
    QTest::newRow("empty host") << "" << "admin" << "demo1234" << none << "服务器地址为空！" << false << false;
    QTest::newRow("empty user") << server << "" << "demo1234" << none << "用户名为空！" << false << false;
    // Spaces are not an empty host: they are looked up as a name, the connection fails, and the
    // button is disabled during the attempt.
    QTest::newRow("blank host") << "   " << "admin" << "demo1234" << none << "连接服务器失败！" << true << false;
    // Node 99 has no server to answer.
    QTest::newRow("no server") << SimAddress::nodeText(99) << "admin" << "demo1234" << none
                               << "连接服务器失败！" << true << false;
    QTest::newRow("login refused") << server << "admin" << "wrong" << none << "用户登录失败！" << true << false;
    // The user-list request after the accepted login fails, so the session the server opened must
    // end with a logout.
    QTest::newRow("user list fails") << server << "admin" << "demo1234"
                                     << SimFault::failWith(SimDataServer::EnumRes, 1, false)
                                     << "用户权限获取失败！" << true << true;
    // The scripted fault makes the server accept a password that matches no user record; the
    // dialog reports this as lacking rights.
    QTest::newRow("accepted, no such record") << server << "admin" << "not-the-password"
                                              << SimFault::failWith(SimDataServer::Login, 0, false)
                                              << "用户权限不足！" << true << true;
    // Users of levels 1 and 2 are accepted by the server but refused by the console.
    QTest::newRow("level 1") << server << "操作员" << "op1pass" << none << "用户权限不足！" << true << true;
    QTest::newRow("level 2") << server << "值班员" << "duty5678" << none << "用户权限不足！" << true << true;
}

void TestLogin::refusedLogins()
{
    QFETCH(QString, hostText);
    QFETCH(QString, user);
    QFETCH(QString, password);
    QFETCH(SimFault, fault);
    QFETCH(QString, message);
    QFETCH(bool, buttonEverDisabled);
    QFETCH(bool, loggedIn);

    // Only the row of spaces needs the namespace, because its name lookup goes out to the network.
    if (hostText.trimmed().isEmpty() && !hostText.isEmpty())
        REQUIRE_NAMESPACE_FOR("a blank host is a name to look up");
    // A default SimFault has AnyCommand and means that no fault is scripted.
    if (fault.command != SimFault::AnyCommand)
        m_server->script(fault);
    CLoginDlg dlg;
    fill(dlg, hostText, user, password);
    dlg.show();
    QPushButton* button = loginButton(dlg);
    bool disabledDuringBox = false;
    // Notes whether the login button was disabled when the box opened, then records the box as
    // usual.
    struct Watch : MessageBoxRecorder {
        QPushButton* button;
        bool* disabled;
        int execBox(const Box& box) override
        {
            *disabled = !button->isEnabled();
            return MessageBoxRecorder::execBox(box);
        }
    } watch;
    watch.button = button;
    watch.disabled = &disabledDuringBox;
    QTest::mouseClick(button, Qt::LeftButton);

    // Exactly one box with no parent, one button, the first as default, and no escape button (-1).
    QCOMPARE(watch.boxes.size(), 1);
    const MessageBoxes::Box& box = watch.boxes.first();
    QCOMPARE(box.text, message);
    QCOMPARE(box.title, QStringLiteral("提示"));
    QCOMPARE(MessageBoxRecorder::buttonTexts(box), QStringList{QStringLiteral("确定")});
    QVERIFY(!box.parent);
    QCOMPARE(box.defaultButton, 0);
    QCOMPARE(box.escapeButton, -1);
    // The button was disabled while the box showed exactly in the rows past the input checks, and
    // it is enabled again afterwards.
    QCOMPARE(disabledDuringBox, buttonEverDisabled);
    QVERIFY(button->isEnabled());
    QVERIFY(dlg.isVisible());
    QVERIFY(mainWindows().isEmpty());
    // A refused login saves nothing.
    QVERIFY(!QFile::exists(QStringLiteral("config.init")));
    // An attempt that stops after the server took the login ends that session.
    QCOMPARE(m_server->requestCount(SimDataServer::Logout), loggedIn ? 1 : 0);
    if (loggedIn)
        QCOMPARE(m_server->requests().last().command, quint32(SimDataServer::Logout));
}

void TestLogin::successRemembersTheLogin()
{
    REQUIRE_NAMESPACE();
    {
        CLoginDlg dlg;
        CVelmorant* window = loginAsAdmin(dlg);
        QVERIFY(window);
        QVERIFY(m_boxes->boxes.isEmpty());
        QVERIFY(window->isVisible());
        QVERIFY(window->windowState() & Qt::WindowMaximized);
        QVERIFY(!dlg.isVisible());
        // The button stays disabled while the main window is open.
        QVERIFY(!loginButton(dlg)->isEnabled());
        QCOMPARE(m_server->requestCount(SimDataServer::Logout), 0);
        QCOMPARE(lib()->m_logUsrRes.name, QStringLiteral("admin"));
        QCOMPARE(window->findChild<COptInterface*>(QStringLiteral("tab_opt"))->user().name, QStringLiteral("admin"));
    }

    QFile file(QStringLiteral("config.init"));
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray text = file.readAll();
    // The clear password must not appear anywhere in the file; the file's text becomes the failure
    // message.
    QVERIFY2(!text.contains(kAdminPassword.toUtf8()), text.constData());
    QSettings ini(QStringLiteral("config.init"), QSettings::IniFormat);
    ini.setIniCodec("utf-8");
    // Exactly four keys: host, port, user name and the protected password.
    QCOMPARE(ini.allKeys().size(), 4);
    QCOMPARE(ini.value(QStringLiteral("serverHost")).toString(), host());
    QCOMPARE(ini.value(QStringLiteral("serverPort")).toInt(), 8200);
    QCOMPARE(ini.value(QStringLiteral("userName")).toString(), QStringLiteral("admin"));
    const QString stored = ini.value(QStringLiteral("userPassword")).toString();
    QVERIFY(!stored.isEmpty());
    QVERIFY(!stored.contains(kAdminPassword));

    // The key that protects it is the user's alone.
    const QString folder = qEnvironmentVariable("XDG_CONFIG_HOME") + QStringLiteral("/velmorant");
    QCOMPARE(modeOf(folder + QStringLiteral("/userdata.key")), 0600);
    QCOMPARE(modeOf(folder), 0700);

    // The next start shows the last login, password filled.
    CLoginDlg next;
    QCOMPARE(field<QLineEdit>(&next, "editHost")->text(), host());
    QCOMPARE(field<QSpinBox>(&next, "spinBoxPort")->value(), 8200);
    QCOMPARE(field<QLineEdit>(&next, "lineEditUsername")->text(), QStringLiteral("admin"));
    // The protected password is read back into the field.
    QCOMPARE(field<QLineEdit>(&next, "lineEditPassword")->text(), kAdminPassword);
}

// Each row damages the stored password in another way; every one must leave the field empty, with
// no box shown.
void TestLogin::unreadablePasswordLeavesTheFieldEmpty_data()
{
    QTest::addColumn<QString>("damage");
    QTest::newRow("altered value") << "alter";
    QTest::newRow("not base64") << "garbage";
    QTest::newRow("too short") << "short";
    QTest::newRow("key gone") << "remove key";
    QTest::newRow("another key") << "other key";
    QTest::newRow("clear text") << "clear";
}

void TestLogin::unreadablePasswordLeavesTheFieldEmpty()
{
    QFETCH(QString, damage);
    // The round trip is checked first, so that a failure below comes from the damage and not from
    // the protection itself.
    QString stored = UserDataProtection::protect(kAdminPassword);
    QVERIFY(!stored.isEmpty());
    QString back;
    QVERIFY(UserDataProtection::unprotect(stored, &back));
    QCOMPARE(back, kAdminPassword);

    const QString key = qEnvironmentVariable("XDG_CONFIG_HOME") + QStringLiteral("/velmorant/userdata.key");
    // Character 20 is flipped between A and B, so the value differs from the protected one by a
    // single character.
    if (damage == QLatin1String("alter"))
        stored[20] = stored.at(20) == QLatin1Char('A') ? QLatin1Char('B') : QLatin1Char('A');
    else if (damage == QLatin1String("garbage"))
        stored = QStringLiteral("**not a protected value**");
    else if (damage == QLatin1String("short"))
        stored = QString::fromLatin1(QByteArray(30, 'x').toBase64());
    else if (damage == QLatin1String("clear"))
        stored = kAdminPassword;
    else
        QVERIFY(QFile::remove(key));
    // For "other key", a fresh protect call creates a new key, so the stored value was made with a
    // key that no longer exists.
    if (damage == QLatin1String("other key"))
        QVERIFY(!UserDataProtection::protect(QStringLiteral("x")).isEmpty()); // makes a new key

    {
        // QSettings writes the file when it is destroyed at the end of this block, so the file is
        // complete before the dialog reads it.
        QSettings ini(QStringLiteral("config.init"), QSettings::IniFormat);
        ini.setIniCodec("utf-8");
        ini.setValue(QStringLiteral("serverHost"), QStringLiteral("127.0.0.7"));
        ini.setValue(QStringLiteral("userName"), QStringLiteral("admin"));
        ini.setValue(QStringLiteral("userPassword"), stored);
    }
    CLoginDlg dlg;
    QCOMPARE(field<QLineEdit>(&dlg, "lineEditPassword")->text(), QString());
    // The other fields still load; only the password is dropped.
    QCOMPARE(field<QLineEdit>(&dlg, "editHost")->text(), QStringLiteral("127.0.0.7"));
    QVERIFY(m_boxes->boxes.isEmpty());
}

void TestLogin::initAfterLoginRequestsInOrder()
{
    REQUIRE_NAMESPACE();
    CLoginDlg dlg;
    CVelmorant* window = loginAsAdmin(dlg);
    QVERIFY(window);

    // One entry for each request on the main connection, in the order that login and the main
    // window's pages send them.
    const QStringList expected = {
        "0", "20:6",                                   // the dialog: login, users
        "tree:1", "tree:2",                            // wall groups, signal groups
        "20:1", "20:2", "20:3", "20:5", "20:10", "20:6", // user page
        "20:10",                                       // output page
        "20:6", "20:2", "20:5",                        // temporary rights page
        "20:1", "20:2", "20:3", "20:5", "20:10", "60", // operation screen: lists, routes
    };
    QCOMPARE(mainConnectionRequests(), expected);

    // The trees were walked, not only their roots fetched.
    QVERIFY(m_server->requestCount(SimDataServer::GetRes) > 2);
    QVERIFY(!lib()->getWallGroupRes()->isEmpty());
    QVERIFY(!lib()->getSignalRes()->isEmpty());

    // The heartbeat logs in on a connection of its own.
    QTRY_VERIFY(m_server->requestCount(SimDataServer::Heartbeat) > 0);
    // The heartbeat's connection differs from the first login's, and the latest Login request is
    // on it: the heartbeat logs in after the main connection.
    const int heartbeat = m_server->requests(SimDataServer::Heartbeat).first().connection;
    QVERIFY(heartbeat != m_server->requests(SimDataServer::Login).first().connection);
    QCOMPARE(m_server->requests(SimDataServer::Login).last().connection, heartbeat);

    // The device search reached the simulated devices, which answered the page.
    auto* devices = window->findChild<CDeviceMgr*>(QStringLiteral("tab_device"));
    QVERIFY(devices);
    auto* table = devices->findChild<QTableWidget*>(QStringLiteral("tableWidget"));
    QVERIFY(table);
    // The IP column (1) of every row, empty for rows that have no item there.
    const auto listed = [table] {
        QStringList ips;
        for (int row = 0; row < table->rowCount(); ++row)
            ips << (table->item(row, 1) ? table->item(row, 1)->text() : QString());
        return ips;
    };
    // Up to 15 s for the broadcast search; nodes 21 and 41 must both appear.
    QTRY_VERIFY_WITH_TIMEOUT(listed().contains(SimAddress::nodeText(21)), 15000);
    QTRY_VERIFY_WITH_TIMEOUT(listed().contains(SimAddress::nodeText(41)), 15000);

    // The text must match exactly, including its trailing spaces.
    QCOMPARE(statusText(window), QStringLiteral("用户：admin  状态：已连接   "));
}

void TestLogin::statusLineFollowsTheConnection()
{
    REQUIRE_NAMESPACE();
    CLoginDlg dlg;
    CVelmorant* window = loginAsAdmin(dlg);
    QVERIFY(window);
    QCOMPARE(statusText(window), QStringLiteral("用户：admin  状态：已连接   "));

    // New connections are refused and the current ones cut, so the status must change to not
    // connected.
    m_server->setAccepting(false);
    m_server->dropConnections();
    QTRY_COMPARE(statusText(window), QStringLiteral("用户：admin  状态：未连接   "));
    // Accepting again lets the reconnect, on its shortened retry, bring the status back.
    m_server->setAccepting(true);
    QTRY_COMPARE(statusText(window), QStringLiteral("用户：admin  状态：已连接   "));
}

void TestLogin::logoutReturnsToTheLoginDialog()
{
    REQUIRE_NAMESPACE();
    CLoginDlg dlg;
    // QPointer becomes null when the window is deleted, so the test can wait for its release.
    QPointer<CVelmorant> window = loginAsAdmin(dlg);
    QVERIFY(window);
    QVERIFY(!lib()->getVideoWallRes()->isEmpty());

    // The pages point into the caches: they must still be full when a page goes.
    int wallsWhenPageWent = -1;
    auto* page = window->findChild<CShowWallMgr*>(QStringLiteral("tab_ShowWall"));
    QVERIFY(page);
    // Records the size of the wall cache at the moment the page is destroyed.
    connect(page, &QObject::destroyed, this, [&] { wallsWhenPageWent = lib()->getVideoWallRes()->size(); });
    const int logoutsBefore = m_server->requestCount(SimDataServer::Logout);

    // action_U is the logout action.
    window->findChild<QAction*>(QStringLiteral("action_U"))->trigger();

    QCOMPARE(m_server->requestCount(SimDataServer::Logout), logoutsBefore + 1);
    // The logout, listed as "1", is the last request on the main connection.
    QVERIFY(mainConnectionRequests().endsWith(QStringLiteral("1")));
    QVERIFY(dlg.isVisible());
    QVERIFY(loginButton(dlg)->isEnabled());
    QVERIFY(window); // released later, from the event loop
    QVERIFY(!window->isVisible());
    // Right after the logout, while the window waits for deletion, the caches are still full.
    QVERIFY(!lib()->getVideoWallRes()->isEmpty());

    // Once the window is gone, the page had seen a full cache, and every cache is empty.
    QTRY_VERIFY(window.isNull());
    QVERIFY(wallsWhenPageWent > 0);
    QVERIFY(lib()->getVideoWallRes()->isEmpty());
    QVERIFY(lib()->getWallGroupRes()->isEmpty());
    QVERIFY(lib()->getSignalRes()->isEmpty());
    QVERIFY(lib()->getSignalGroupRes()->isEmpty());

    // The fields keep the last login, and it works again.
    QCOMPARE(field<QLineEdit>(&dlg, "lineEditPassword")->text(), kAdminPassword);
    // Same dialog and same fields: a second login opens a new main window.
    QTest::mouseClick(loginButton(dlg), Qt::LeftButton);
    QCOMPARE(mainWindows().size(), 1);
    QVERIFY(!dlg.isVisible());
}

void TestLogin::unsavedRightsAskedBeforeTheWindowGoes()
{
    REQUIRE_NAMESPACE();
    CLoginDlg dlg;
    QPointer<CVelmorant> window = loginAsAdmin(dlg);
    QVERIFY(window);
    // 系统管理 → 用户管理 → " 所有用户 ": 值班员 picked, 车库AHD摄像机 given full rights, unsaved.
    auto* page = window->findChild<CAllUser*>(QStringLiteral("tab_AllUser"));
    QVERIFY(page);
    // Top tab 0, system tab 2, then the user page, in that order.
    field<QTabWidget>(window, "tabWidget")->setCurrentIndex(0);
    field<QTabWidget>(window, "tabWidget_sysmgr")->setCurrentIndex(2);
    field<QTabWidget>(window, "tabWidget_UserMgr")->setCurrentWidget(page);
    auto* users = field<QTableWidget>(page, "tableWidget_UserList");
    // The user list fills asynchronously, so the test waits for the row to appear.
    QTRY_VERIFY(!users->findItems(QStringLiteral("值班员"), Qt::MatchExactly).isEmpty());
    const QTableWidgetItem* duty = users->findItems(QStringLiteral("值班员"), Qt::MatchExactly).first();
    // A click at the item's centre selects the user through the view, as an operator would.
    QTest::mouseClick(users->viewport(), Qt::LeftButton, Qt::NoModifier, users->visualItemRect(duty).center());
    auto* full = field<QTreeWidget>(page, "treeWidget_HightAccess");
    auto* none = field<QTreeWidget>(page, "treeWidget_NoAccess");
    const QList<QTreeWidgetItem*> garage =
        none->findItems(QStringLiteral("车库AHD摄像机"), Qt::MatchExactly | Qt::MatchRecursive);
    QCOMPARE(garage.size(), 1);
    none->setCurrentItem(garage.first());
    // Moves the selected camera from the no-access tree to the full-access tree without saving.
    QTest::mouseClick(field<QPushButton>(page, "pushButton_HightAc"), Qt::LeftButton);
    QCOMPARE(full->findItems(QStringLiteral("车库AHD摄像机"), Qt::MatchExactly | Qt::MatchRecursive).size(), 1);
    const int logoutsBefore = m_server->requestCount(SimDataServer::Logout);
    const QString question = QStringLiteral("用户“值班员”的权限修改尚未保存，是否保存？");

    // 取消 at a logout, an exit and a close: the window stays, nothing is sent.
    m_boxes->boxes.clear();
    // answer(2) queues the third button, 取消, for the next box; one answer is queued before each of
    // the three ways out.
    m_boxes->answer(2);
    window->findChild<QAction*>(QStringLiteral("action_U"))->trigger();
    m_boxes->answer(2);
    window->findChild<QAction*>(QStringLiteral("action_Q"))->trigger();
    m_boxes->answer(2);
    // close() returns false when the window refuses to close.
    QVERIFY(!window->close());
    QCOMPARE(m_boxes->boxes.size(), 3);
    for (const MessageBoxes::Box& box : qAsConst(m_boxes->boxes))
        QCOMPARE(box.text, question);
    QVERIFY(window->isVisible());
    QVERIFY(!dlg.isVisible());
    QCOMPARE(m_server->requestCount(SimDataServer::Logout), logoutsBefore);
    QCOMPARE(full->findItems(QStringLiteral("车库AHD摄像机"), Qt::MatchExactly | Qt::MatchRecursive).size(), 1);

    // 否: the logout goes on, and the edits are gone with the window.
    m_boxes->answer(1);
    window->findChild<QAction*>(QStringLiteral("action_U"))->trigger();
    // The fourth box was answered 否; the logout is then sent and the login dialog returns.
    QCOMPARE(m_boxes->boxes.size(), 4);
    QCOMPARE(m_server->requestCount(SimDataServer::Logout), logoutsBefore + 1);
    QVERIFY(dlg.isVisible());
    QTRY_VERIFY(window.isNull());
}

void TestLogin::unsavedWallGroupAskedBeforeTheWindowGoes_data()
{
    QTest::addColumn<QString>("way");
    QTest::addColumn<int>("answer"); // after a 取消: 是 0, 否 1
    // Each login takes a while: every way once, both answers once at least.
    QTest::newRow("注销, 是") << QStringLiteral("注销") << 0;
    QTest::newRow("注销, 否") << QStringLiteral("注销") << 1;
    QTest::newRow("退出, 是") << QStringLiteral("退出") << 0;
    QTest::newRow("关闭, 否") << QStringLiteral("关闭") << 1;
}

void TestLogin::unsavedWallGroupAskedBeforeTheWindowGoes()
{
    QFETCH(QString, way);
    QFETCH(int, answer);
    REQUIRE_NAMESPACE();
    QString error;
    // Resources are reloaded from the seed because an earlier 是 row saved the move on the server.
    QVERIFY2(m_server->store()->load(m_seed.value(QStringLiteral("resources")).toObject(), &error),
             qPrintable(error));
    const QUuid floor(QStringLiteral("{56260fca-9006-5036-b0d8-a1ad933fd0cc}"));   // 一楼会议区
    const QUuid meeting(QStringLiteral("{9a4b5412-6548-5731-8637-df25cf626e5d}")); // 会议室拼接屏, row 1
    // The wall's stored row on the server, or -1 when the store has no such wall.
    const auto storedRow = [this, meeting] {
        SimResourceStore::StoredWall wall;
        return m_server->store()->wall(meeting, &wall) ? int(wall.geometry.posRow) : -1;
    };
    QCOMPARE(storedRow(), 1);

    CLoginDlg dlg;
    QPointer<CVelmorant> window = loginAsAdmin(dlg);
    QVERIFY(window);
    // 系统管理 → 显示区域管理: 一楼会议区 clicked, 会议室拼接屏 moved one row
    // down in the editor, unsaved.
    auto* page = window->findChild<CShowAreaMgr*>(QStringLiteral("tab_ShowArea"));
    QVERIFY(page);
    field<QTabWidget>(window, "tabWidget")->setCurrentIndex(0);
    field<QTabWidget>(window, "tabWidget_sysmgr")->setCurrentIndex(1);
    field<QTabWidget>(window, "tabWidget_ShowAreaMgr")->setCurrentWidget(page);
    auto* groups = field<QTableWidget>(page, "tableWidget_SystemSet");
    QTRY_VERIFY(!groups->findItems(QStringLiteral("一楼会议区"), Qt::MatchExactly).isEmpty());
    const QTableWidgetItem* item = groups->findItems(QStringLiteral("一楼会议区"), Qt::MatchExactly).first();
    QTest::mouseClick(groups->viewport(), Qt::LeftButton, Qt::NoModifier, groups->visualItemRect(item).center());
    CPainterView* view = page->painterView();
    QCOMPARE(view->currentGroup(), floor);
    // The tile of the meeting-room wall in the editor; pressing it selects it, and the menu moves
    // it down.
    CWallView* tile = PainterDriver::tile(view, meeting);
    QVERIFY(tile);
    PainterDriver::press(view, Qt::LeftButton, tile->geometry().center());
    QVERIFY(tile->isSelected());
    QVERIFY(PainterDriver::menuAction(view, tile->geometry().center(), QStringLiteral("向下移动")));
    // The move is an edit held only in the view, not yet sent.
    QVERIFY(view->hasEdits());
    const int logoutsBefore = m_server->requestCount(SimDataServer::Logout);
    const QString question = QStringLiteral("显示区域[一楼会议区]的修改尚未保存，是否保存？");
    QAction* logout = window->findChild<QAction*>(QStringLiteral("action_U"));
    QAction* exit = window->findChild<QAction*>(QStringLiteral("action_Q"));
    // Whether the window went.
    const auto leave = [&]() -> bool {
        if (way == QStringLiteral("注销")) {
            logout->trigger();
            return !window->isVisible();
        }
        if (way == QStringLiteral("退出")) {
            // Inside the program's event loop, which an exit ends; one
            // that did not end it is ended after a bound.
            bool ended = true;
            // Ends the nested loop after 3 s if the exit did not.
            QTimer bound;
            bound.setSingleShot(true);
            // Firing means the exit left the loop running: mark it and quit the loop from here.
            connect(&bound, &QTimer::timeout, this, [&ended] {
                ended = false;
                QCoreApplication::quit();
            });
            // Triggered from inside exec, so that the exit's quit has a loop to end.
            QTimer::singleShot(0, exit, &QAction::trigger);
            bound.start(3000);
            QCoreApplication::exec();
            bound.stop();
            return ended;
        }
        return window->close();
    };

    // 取消: the window stays with the edit, nothing is sent.
    m_boxes->boxes.clear();
    m_boxes->answer(2);
    const bool closed = leave();
    QCOMPARE(m_boxes->boxes.size(), 1);
    QCOMPARE(m_boxes->boxes.first().text, question);
    // Three buttons in this order, so answer 0 is 是, 1 is 否 and 2 is 取消.
    QCOMPARE(MessageBoxRecorder::buttonTexts(m_boxes->boxes.first()), (QStringList{"是(Y)", "否(N)", "取消"}));
    QVERIFY(!closed);
    QVERIFY(window->isVisible());
    QVERIFY(!dlg.isVisible());
    QCOMPARE(m_server->requestCount(SimDataServer::Logout), logoutsBefore);
    QVERIFY(view->hasEdits());
    // Nothing was written: the server still holds row 1.
    QCOMPARE(storedRow(), 1);

    // 是 saves the edit before the window goes, 否 drops it.
    m_boxes->answer(answer);
    QVERIFY(leave());
    QCOMPARE(m_boxes->boxes.size(), 2);
    QCOMPARE(m_boxes->boxes.last().text, question);
    // With 是 the wall moves one row down from 1 to 2; with 否 it stays at 1.
    QCOMPARE(storedRow(), answer == 0 ? 2 : 1);
    // A close hides the window and ends the program without a logout; an
    // exit ends it with one (the login dialog deletes the window as it goes);
    // a logout shows the login dialog again.
    QCOMPARE(window->isVisible(), way == QStringLiteral("退出"));
    QCOMPARE(m_server->requestCount(SimDataServer::Logout),
             logoutsBefore + (way == QStringLiteral("关闭") ? 0 : 1));
    if (way == QStringLiteral("注销")) {
        QVERIFY(dlg.isVisible());
        QTRY_VERIFY(window.isNull());
    }
}

// 系统管理 → 显示区域管理 → 显示墙管理: 会议室拼接屏 renamed, not applied.
// A logout asks first; 取消 keeps the window and the name, 否 drops it and
// the window goes. (The ways out share one question with the wall-group
// page, whose test tries each.)
void TestLogin::unsavedWallAskedBeforeTheWindowGoes()
{
    REQUIRE_NAMESPACE();
    QString error;
    // Reset to the seed, so the wall's name matches the question.
    QVERIFY2(m_server->store()->load(m_seed.value(QStringLiteral("resources")).toObject(), &error),
             qPrintable(error));
    CLoginDlg dlg;
    QPointer<CVelmorant> window = loginAsAdmin(dlg);
    QVERIFY(window);
    auto* page = window->findChild<CShowWallMgr*>(QStringLiteral("tab_ShowWall"));
    QVERIFY(page);
    field<QTabWidget>(window, "tabWidget")->setCurrentIndex(0);
    field<QTabWidget>(window, "tabWidget_sysmgr")->setCurrentIndex(1);
    field<QTabWidget>(window, "tabWidget_ShowAreaMgr")->setCurrentWidget(page);
    auto* walls = field<QTableWidget>(page, "tableWidget_SpliceWall");
    QTRY_VERIFY(!walls->findItems(QStringLiteral("会议室拼接屏"), Qt::MatchExactly).isEmpty());
    const QTableWidgetItem* item = walls->findItems(QStringLiteral("会议室拼接屏"), Qt::MatchExactly).first();
    QTest::mouseClick(walls->viewport(), Qt::LeftButton, Qt::NoModifier, walls->visualItemRect(item).center());
    auto* name = field<QLineEdit>(page, "lineEdit_name");
    QCOMPARE(name->text(), QStringLiteral("会议室拼接屏"));
    // Renamed in the field without applying, which leaves the page with an unsaved change.
    name->setText(QStringLiteral("会议室大屏"));
    const int logoutsBefore = m_server->requestCount(SimDataServer::Logout);
    // The modify count shows that 否 writes nothing.
    const int modifiesBefore = m_server->requestCount(SimDataServer::OptModify);
    const QString question = QStringLiteral("显示墙[会议室拼接屏]的修改尚未保存，是否保存？");
    QAction* logout = window->findChild<QAction*>(QStringLiteral("action_U"));

    m_boxes->boxes.clear();
    // 取消: the window, the typed name and the server stay as they are.
    m_boxes->answer(2);
    logout->trigger();
    QCOMPARE(m_boxes->boxes.size(), 1);
    QCOMPARE(m_boxes->boxes.first().text, question);
    QVERIFY(window->isVisible());
    QCOMPARE(m_server->requestCount(SimDataServer::Logout), logoutsBefore);
    QCOMPARE(name->text(), QStringLiteral("会议室大屏"));

    m_boxes->answer(1);
    logout->trigger();
    QCOMPARE(m_boxes->boxes.size(), 2);
    QCOMPARE(m_boxes->boxes.last().text, question);
    QCOMPARE(m_server->requestCount(SimDataServer::Logout), logoutsBefore + 1);
    QVERIFY(dlg.isVisible());
    QTRY_VERIFY(window.isNull());
    // Dropped for good: nothing asked again, nothing written.
    QCOMPARE(m_boxes->boxes.size(), 2);
    QCOMPARE(m_server->requestCount(SimDataServer::OptModify), modifiesBefore);
}

void TestLogin::settingsReachBothPages()
{
    REQUIRE_NAMESPACE();
    CLoginDlg dlg;
    CVelmorant* window = loginAsAdmin(dlg);
    QVERIFY(window);
    auto* opt = window->findChild<COptInterface*>(QStringLiteral("tab_opt"));
    auto* input = window->findChild<CInputSignalResMgr*>(QStringLiteral("tab_InSignalRes"));
    QCOMPARE(opt->settings().nFps, quint16(0)); // no "systemset.init": zeros

    // One QPointer per opened dialog, so its deletion can be checked.
    QList<QPointer<QDialog>> opened;
    for (int fps : {15, 25}) {
        // Queued before ActionSet, which returns only once the dialog has closed, as the count
        // check after it relies on; the timer fills in the modal dialog and confirms it from
        // within the dialog's own loop.
        QTimer::singleShot(0, this, [&opened, fps] {
            auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
            // With no modal dialog open, nothing is recorded and the count check fails.
            if (!dialog)
                return;
            opened << dialog;
            field<QComboBox>(dialog, "comBox_Fps")->setCurrentText(QString::number(fps));
            field<QLineEdit>(dialog, "lineEdit_Ipc")->setText(QStringLiteral("8"));
            field<QLineEdit>(dialog, "lineEdit_Pic")->setText(QStringLiteral("16"));
            field<QPushButton>(dialog, "pushButton_OK")->click();
        });
        window->ActionSet();
        QCOMPARE(opened.size(), fps == 15 ? 1 : 2);
        QCOMPARE(opt->settings().nFps, quint16(fps));
        // Both pages receive the confirmed values.
        QCOMPARE(input->settings().nFps, quint16(fps));
        QCOMPARE(input->settings().nPicDecoLimit, quint16(16));
        QTRY_VERIFY(opened.last().isNull()); // each dialog goes once it finished
    }
}

void TestLogin::firstRestoreGivesItsOwnSize()
{
    REQUIRE_NAMESPACE();
    CLoginDlg dlg;
    CVelmorant* window = loginAsAdmin(dlg);
    QVERIFY(window);
    QVERIFY(QTest::qWaitForWindowExposed(window));
    // It asks for 1400 x 640, as much of it as the screen holds, and no less
    // than its least size; it lies on the screen. The offscreen screen is
    // smaller than that least size: the window goes to its top left corner
    // at that size. (tst_mainwindowfit restores it on real screens.)
    const QRect screen = window->screen()->availableGeometry();
    // The smallest size the window accepts: the larger of its size hint and its set minimum.
    const QSize least = window->minimumSizeHint().expandedTo(window->minimumSize());
    QVERIFY(least.width() > screen.width());
    // A requested size is first bounded to the screen and then raised to the least size; 1400 x
    // 640 on the smaller offscreen screen thus ends up at least size.
    const auto restoredOnScreen = [&](const QSize& asked) {
        return window->windowState() == Qt::WindowNoState
            && window->size() == asked.boundedTo(screen.size()).expandedTo(least)
            && window->frameGeometry().topLeft() == screen.topLeft();
    };
    window->showNormal();
    QTRY_VERIFY(restoredOnScreen(QSize(1400, 640)));
    // A size set while the window is normal is kept through a maximise and a restore.
    window->resize(1300, 700);
    window->showMaximized();
    window->showNormal();
    QTRY_VERIFY(restoredOnScreen(QSize(1300, 700)));
}

void TestLogin::accessCodeTool()
{
    // No code is stored before the first set.
    QVERIFY(AccessCode::load().isEmpty());
    QVERIFY(setCode(kCode));
    const QString hash = AccessCode::load();
    QVERIFY(!hash.isEmpty());
    // The file holds a hash, never the code itself, yet the hash matches the code.
    QVERIFY(!hash.contains(kCode));
    QVERIFY(AccessCode::matches(hash, kCode));
    QCOMPARE(modeOf(AccessCode::filePath()), 0600);

    // Salted: the same code gives another hash each time.
    QVERIFY(setCode(kCode));
    QVERIFY(AccessCode::load() != hash);

    // Five digits, seven digits, a letter, full-width digits and an empty line are all refused.
    for (const QString& bad : {QStringLiteral("12345"), QStringLiteral("1234567"), QStringLiteral("12345a"),
                               QStringLiteral("１２３４５６"), QString()})
        QVERIFY2(!setCode(bad), qPrintable(bad));

    QProcess clear;
    // --clear removes the stored code.
    clear.start(QStringLiteral(VELMORANT_ACCESSCODE_TOOL), {QStringLiteral("--clear")});
    QVERIFY(clear.waitForFinished(30000));
    QCOMPARE(clear.exitCode(), 0);
    QVERIFY(AccessCode::load().isEmpty());
}

void TestLogin::accessCodeToolReadsTwoLines_data()
{
    QTest::addColumn<QByteArray>("input");
    QTest::addColumn<bool>("set");
    // Both lines must agree; CR LF endings and an unterminated last line are accepted.
    QTest::newRow("both agree") << QByteArray("246802\n246802\n") << true;
    QTest::newRow("both agree, CR LF") << QByteArray("246802\r\n246802\r\n") << true;
    QTest::newRow("last line unterminated") << QByteArray("246802\n246802") << true;
    QTest::newRow("second differs") << QByteArray("246802\n246803\n") << false;
    QTest::newRow("second missing") << QByteArray("246802\n") << false;
    QTest::newRow("second empty") << QByteArray("246802\n\n") << false;
    // An overlong first line is one line, not the code that follows it.
    QTest::newRow("overlong first line") << QByteArray(100, '1') + "\n246802\n246802\n" << false;
    // Empty input is end of file before the first line.
    QTest::newRow("nothing") << QByteArray() << false;
}

void TestLogin::accessCodeToolReadsTwoLines()
{
    QFETCH(QByteArray, input);
    QFETCH(bool, set);
    // Each row starts with no code stored, including rows that follow one which set a code.
    QVERIFY(AccessCode::load().isEmpty());
    QCOMPARE(runCodeTool(input), set);
    const QString after = AccessCode::load();
    // Only accepted input is stored, and it must match the typed code.
    if (set)
        QVERIFY(AccessCode::matches(after, QStringLiteral("246802")));
    else
        QVERIFY2(after.isEmpty(), "a refused entry stores nothing");
}

void TestLogin::deviceOnlyEntry_data()
{
    QTest::addColumn<QString>("configured"); // empty: no code set
    QTest::addColumn<QString>("typed");
    QTest::addColumn<bool>("admitted");

    QTest::newRow("no code set") << "" << "135790" << false;
    QTest::newRow("no code set, empty") << "" << "" << false;
    QTest::newRow("wrong code") << "135790" << "135791" << false;
    QTest::newRow("empty") << "135790" << "" << false;
    QTest::newRow("prefix") << "135790" << "13579" << false;
    QTest::newRow("longer") << "135790" << "1357900" << false;
    QTest::newRow("full-width digits") << "135790" << "１３５７９０" << false;
    // Only an exact match of the configured code admits; with no code set, nothing does.
    QTest::newRow("right code") << "135790" << "135790" << true;
}

void TestLogin::deviceOnlyEntry()
{
    QFETCH(QString, configured);
    QFETCH(QString, typed);
    QFETCH(bool, admitted);
    // Only an admission opens the device page and its sockets.
    if (admitted)
        REQUIRE_NAMESPACE_FOR("the device page opens the discovery sockets");
    if (!configured.isEmpty())
        QVERIFY(setCode(configured));

    CLoginDlg login;
    login.show();
    // shortcutLogin hides the login dialog and shows the device-only entry.
    login.shortcutLogin();
    auto* entry = topLevel<CNoUserLoginDlg>();
    QVERIFY(entry);
    QVERIFY(entry->isVisible());
    QVERIFY(!login.isVisible());
    // Unlike the login dialog, the entry also stays on top.
    QCOMPARE(entry->windowFlags(),
             flagsAsSet(Qt::CustomizeWindowHint | Qt::WindowCloseButtonHint | Qt::WindowStaysOnTopHint));

    auto* code = field<QLineEdit>(entry, "editPwd");
    code->setText(typed);
    field<QPushButton>(entry, "pushButton")->click();

    if (!admitted) {
        QCOMPARE(m_boxes->boxes.size(), 1);
        const MessageBoxes::Box& box = m_boxes->boxes.first();
        QCOMPARE(box.title, QStringLiteral("警告"));
        QCOMPARE(box.text, QStringLiteral("密码错误！"));
        QCOMPARE(MessageBoxRecorder::buttonTexts(box), QStringList{QStringLiteral("确认")});
        QCOMPARE(box.parent, entry);
        // A refused code is cleared from the field, and the entry stays open.
        QCOMPARE(code->text(), QString());
        QVERIFY(entry->isVisible());
        QVERIFY(mainWindows().isEmpty());
        return;
    }
    QVERIFY(m_boxes->boxes.isEmpty());
    const QList<CVelmorant*> windows = mainWindows();
    QCOMPARE(windows.size(), 1);
    CVelmorant* window = windows.first();
    QVERIFY(window->isVisible());
    QVERIFY(window->windowState() & Qt::WindowMaximized);
    QVERIFY(!entry->isVisible());
    QVERIFY(!login.isVisible());
    // The code does not wait in the field for the next one at the console.
    QCOMPARE(code->text(), QString());

    // Only the device page can be used; nothing was asked of the server.
    auto* top = field<QTabWidget>(window, "tabWidget");
    auto* sysmgr = field<QTabWidget>(window, "tabWidget_sysmgr");
    QVERIFY(top->isTabEnabled(0));
    QVERIFY(!top->isTabEnabled(1));
    QVERIFY(sysmgr->isTabEnabled(0));
    for (int i = 1; i < sysmgr->count(); ++i)
        QVERIFY2(!sysmgr->isTabEnabled(i), qPrintable(sysmgr->tabText(i)));
    QCOMPARE(sysmgr->tabText(0), QStringLiteral("设备管理"));
    // The device-only window sent nothing to the server and shows no status label.
    QVERIFY(m_server->requests().isEmpty());
    QVERIFY(window->statusBar()->findChildren<QLabel*>().isEmpty());

    // No search without a login: the list fills when "搜索" is pressed.
    auto* page = field<CDeviceMgr>(window, "tab_device");
    auto* table = field<QTableWidget>(page, "tableWidget");
    QCOMPARE(table->rowCount(), 0);
    field<QPushButton>(page, "pushButton_Search")->click();
    QTRY_VERIFY_WITH_TIMEOUT(!table->findItems(SimAddress::nodeText(21), Qt::MatchExactly).isEmpty(), 15000);
    // The search uses the device sockets only; the server still has no requests.
    QVERIFY(m_server->requests().isEmpty());
}

void TestLogin::deviceOnlyLogoutReturnsToTheLoginDialog()
{
    REQUIRE_NAMESPACE();
    QVERIFY(setCode(kCode));
    CLoginDlg login;
    login.show();
    login.shortcutLogin();
    auto* entry = topLevel<CNoUserLoginDlg>();
    field<QLineEdit>(entry, "editPwd")->setText(kCode);
    field<QPushButton>(entry, "pushButton")->click();
    // value(0) gives null when there is no main window.
    QPointer<CVelmorant> window = mainWindows().value(0);
    QVERIFY(window);

    window->findChild<QAction*>(QStringLiteral("action_U"))->trigger();
    QVERIFY(login.isVisible());
    QVERIFY(!entry->isVisible());
    QVERIFY(!window->isVisible());
    QTRY_VERIFY(window.isNull());

    // And in again, typed and entered with Return.
    login.shortcutLogin();
    QApplication::setActiveWindow(entry);
    QVERIFY(QTest::qWaitForWindowActive(entry));
    auto* code = field<QLineEdit>(entry, "editPwd");
    code->setFocus();
    QTest::keyClicks(code, kCode);
    QTest::keyClick(code, Qt::Key_Return);
    QTRY_COMPARE(mainWindows().size(), 1);
    QVERIFY(!entry->isVisible());
}

void TestLogin::deviceOnlyCodeIsReadAtEachAttempt()
{
    REQUIRE_NAMESPACE_FOR("the device page opens the discovery sockets");
    QVERIFY(setCode(kCode));
    CLoginDlg login;
    login.show();
    login.shortcutLogin();
    auto* entry = topLevel<CNoUserLoginDlg>();
    QVERIFY(entry);
    auto* code = field<QLineEdit>(entry, "editPwd");
    auto* enter = field<QPushButton>(entry, "pushButton");

    // Cleared while the entry is open: the old code no longer opens it.
    QProcess clear;
    clear.start(QStringLiteral(VELMORANT_ACCESSCODE_TOOL), {QStringLiteral("--clear")});
    QVERIFY(clear.waitForFinished(30000));
    QCOMPARE(clear.exitCode(), 0);
    code->setText(kCode);
    enter->click();
    // The cleared code is refused with the wrong-code box.
    QCOMPARE(m_boxes->boxes.size(), 1);
    QCOMPARE(m_boxes->boxes.first().text, QStringLiteral("密码错误！"));
    QVERIFY(mainWindows().isEmpty());

    // A code set meanwhile opens it at once.
    const QString next = QStringLiteral("802468");
    QVERIFY(setCode(next));
    // The old code is refused again, making a second box.
    code->setText(kCode);
    enter->click();
    QCOMPARE(m_boxes->boxes.size(), 2);
    QVERIFY(mainWindows().isEmpty());
    code->setText(next);
    // The new code admits without another box.
    enter->click();
    QCOMPARE(m_boxes->boxes.size(), 2);
    QCOMPARE(mainWindows().size(), 1);
}

void TestLogin::ctrlF12SwitchesBetweenTheDialogs()
{
    CLoginDlg login;
    // Node 98 has no server, so the Return attempt at the end fails to connect.
    fill(login, SimAddress::nodeText(98), QStringLiteral("值班员"), QStringLiteral("pw"));
    login.show();
    QApplication::setActiveWindow(&login);
    QVERIFY(QTest::qWaitForWindowActive(&login));
    // Ctrl+F12 switches from the login dialog to the entry, and Ctrl+F12 in the entry switches
    // back.
    QTest::keyClick(&login, Qt::Key_F12, Qt::ControlModifier);
    auto* entry = topLevel<CNoUserLoginDlg>();
    QVERIFY(entry);
    QTRY_VERIFY(entry->isVisible());
    QVERIFY(!login.isVisible());

    QApplication::setActiveWindow(entry);
    QVERIFY(QTest::qWaitForWindowActive(entry));
    QTest::keyClick(entry, Qt::Key_F12, Qt::ControlModifier);
    QTRY_VERIFY(login.isVisible());
    QVERIFY(!entry->isVisible());
    // Switching back keeps all three typed fields.
    QCOMPARE(field<QLineEdit>(&login, "editHost")->text(), SimAddress::nodeText(98));
    QCOMPARE(field<QLineEdit>(&login, "lineEditUsername")->text(), QStringLiteral("值班员"));
    QCOMPARE(field<QLineEdit>(&login, "lineEditPassword")->text(), QStringLiteral("pw"));

    // Return in the login dialog is its button: an attempt, refused here.
    QApplication::setActiveWindow(&login);
    QVERIFY(QTest::qWaitForWindowActive(&login));
    QTest::keyClick(&login, Qt::Key_Return);
    // The attempt runs through the event loop, so the box count is retried.
    QTRY_COMPARE(m_boxes->boxes.size(), 1);
    QCOMPARE(m_boxes->boxes.first().text, QStringLiteral("连接服务器失败！"));
}

// Test entry point defined in widgettest.h.
VELMORANT_WIDGET_TEST_MAIN(TestLogin)
#include "tst_login.moc"
