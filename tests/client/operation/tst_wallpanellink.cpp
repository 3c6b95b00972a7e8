// The wall panel's link to its controller against simulated controllers that
// try to get around its bounds, from the controller's table of strategies:
// another operator's change between the connection and the subscription,
// between the subscription and the list, while the list is on its way and
// just after it (the panel must then show exactly the controller's windows),
// and answers just under each wait, trickled a byte at a time, slow and then
// prompt again to regain standing, silence, closed connections, refused
// connects and a seeded mix of all of these (the panel's thread must then be
// held a small share of the time, no exchange longer than its wait, and once
// all is answered the panel must show the controller's windows).

#include "cctrlclt.h"
#include "operation/cvirwnd.h"
#include "operation/wallpanel.h"
#include "preview/cgetimage.h"

#include "messageboxrecorder.h"
#include "simaddress.h"
#include "simthread.h"
#include "simwallcontroller.h"
#include "wallpaneltestsupport.h"
#include "widgettest.h"

#include <QElapsedTimer>
#include <QScopeGuard>
#include <QTimer>

using namespace ClientLib;
using namespace WallPanelTest;
using Strategy = SimWallController::Strategy;

Q_DECLARE_METATYPE(SimWallController::Strategy)

namespace {

// The test's own clock: each exchange waits 1 s at most, the subscription
// 150 ms, a keep-alive every 0.7 s and a reconnect attempt every 1.7 s.
constexpr int kWaitMs = 1000;
constexpr int kSubscribeMs = 150;
constexpr int kKeepAliveMs = 700;
constexpr int kReconnectMs = 1700;
// How long a controller keeps to its strategy.
constexpr int kStrategyMs = 15000;
// The share of the window's thread a controller may hold.
constexpr double kMostHeld = 0.30;
// Choices of the wall in a row at a controller that changes the wall.
constexpr int kChoices = 10;

} // namespace

class TestWallPanelLink : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void cleanupTestCase();

    void listIsExactHoweverChangesInterleave_data();
    void listIsExactHoweverChangesInterleave();
    void slowControllersHoldTheWindowLittle_data();
    void slowControllersHoldTheWindowLittle();

private:
    void showWall();
    // Windows as "id x y w h signal", top-most first: shown, and the controller's.
    QStringList shown() const;
    QStringList truth() const;

    SimThread* m_thread = nullptr;
    SimWallController* m_controller = nullptr;
    MessageBoxRecorder* m_boxes = nullptr;
    Host* m_host = nullptr;
    WallPanel* m_panel = nullptr;
    std::unique_ptr<WALL_RESOURCE> m_wall;
    USER_RESOURE m_userRecord;
    USER_RESOURE* m_user = &m_userRecord;
    QVector<SIGNAL_RESOURCE*> m_signals;
    QVector<CGetImage*> m_clientList;
    QVector<CGetImage*>* m_clients = &m_clientList;
};

void TestWallPanelLink::initTestCase()
{
    qRegisterMetaType<Strategy>();
    m_thread = new SimThread;
    m_controller = m_thread->create<SimWallController>();
    QVERIFY(m_controller->listen(SimAddress::node(1), SimWallController::kPort));
    m_userRecord.id = QUuid::createUuid();
}

void TestWallPanelLink::init()
{
    m_controller->clearFaults();
    m_controller->clearRequests();
    m_controller->setStrategy(Strategy::Prompt);
    QList<QByteArray> records;
    for (quint32 id = 1; id <= 4; ++id) {
        SimWallController::Window w;
        w.signalType = 1;
        w.winId = id;
        w.x = int(id % 2) * 1920;
        w.y = int(id / 2 % 2) * 1080;
        w.w = 1920;
        w.h = 1080;
        w.signalId = QUuid::createUuid();
        records.append(SimWallController::record(w));
    }
    m_controller->setWindows(records);
    m_boxes = new MessageBoxRecorder;
}

void TestWallPanelLink::cleanup()
{
    delete m_host;
    m_host = nullptr;
    m_panel = nullptr;
    m_wall.reset();
    delete m_boxes;
    m_boxes = nullptr;
    WallPanel::setIntervals(0, 0);
    CCtrlclt::setWaitsForTest(0, 0);
    m_controller->setStrategy(Strategy::Prompt);
    QTRY_COMPARE_WITH_TIMEOUT(m_controller->connectionCount(), 0, 10000);
}

void TestWallPanelLink::cleanupTestCase()
{
    m_controller->shutdown();
    delete m_thread;
}

void TestWallPanelLink::showWall()
{
    m_host = new Host(QSize(401, 301));
    m_panel = m_host->panel;
    m_panel->setContext(&m_user, &m_signals, &m_clients);
    m_wall = wall(2, 2, 1920, 1080, SimAddress::nodeText(1));
    m_host->host.show();
    QVERIFY(QTest::qWaitForWindowExposed(&m_host->host));
}

QStringList TestWallPanelLink::shown() const
{
    return shownWindows(m_panel);
}

QStringList TestWallPanelLink::truth() const
{
    return controllerWindows(m_controller);
}

void TestWallPanelLink::listIsExactHoweverChangesInterleave_data()
{
    QTest::addColumn<Strategy>("strategy");
    // How late the controller answers (and only then takes) a subscription.
    QTest::addColumn<int>("lateMs");
    QTest::newRow("a change between the connection and the subscription") << Strategy::ChangeBeforeSubscribe << 0;
    QTest::newRow("a change between the subscription and the list") << Strategy::ChangeAfterSubscribe << 0;
    QTest::newRow("a change while the list is on its way") << Strategy::ChangeDuringList << 0;
    QTest::newRow("a change just after the list") << Strategy::ChangeAfterList << 0;
    QTest::newRow("a change just after the list, the subscription taken late")
        << Strategy::ChangeAfterList << 400;
}

void TestWallPanelLink::listIsExactHoweverChangesInterleave()
{
    QFETCH(Strategy, strategy);
    QFETCH(int, lateMs);
    // No tick comes while this runs: what is shown comes of the first list
    // and the notifications alone. The subscription is waited for however
    // busy the machine.
    WallPanel::setIntervals(600000, 600000);
    CCtrlclt::setWaitsForTest(0, 30000);
    m_controller->setStrategy(strategy, kWaitMs, 7);
    if (lateMs > 0) {
        SimFault late = SimFault::delay(SimWallController::MsgReport, lateMs);
        late.times = -1;
        m_controller->script(late);
    }
    showWall();
    CCtrlclt other;
    QVERIFY(other.connectTcpServer(SimAddress::nodeText(1), SimWallController::kPort));
    for (int choice = 1; choice <= kChoices; ++choice) {
        // As the page does: the wall let go of, then chosen again.
        const int changes = m_controller->strategyChanges();
        m_panel->disconnectWall();
        WALL_RESOURCE* w = m_wall.get();
        m_panel->setWall(&w);
        QVERIFY(m_panel->isConnected());
        QTRY_COMPARE(m_controller->strategyChanges(), changes + 1);
        // A window opened after everything: once it shows, so has every
        // notification before it.
        tagWININFO last;
        last.signalType = 1;
        last.rect = tagWINPOSITION{100, 100, 640, 360};
        QVERIFY(other.WinOpen(&last));
        QTRY_VERIFY(!m_panel->windows().isEmpty() && m_panel->windows().first()->m_info->winId == last.winId);
        QCOMPARE(shown(), truth());
    }
    QVERIFY(m_boxes->boxes.isEmpty());
}

void TestWallPanelLink::slowControllersHoldTheWindowLittle_data()
{
    QTest::addColumn<Strategy>("strategy");
    QTest::addColumn<quint32>("seed");
    // Whether the controller keeps to it throughout: the thread is then
    // held less in the second half than in the first.
    QTest::addColumn<bool>("steady");
    QTest::newRow("answering just under each wait") << Strategy::JustUnder << 1u << true;
    QTest::newRow("trickling each reply") << Strategy::Trickle << 1u << true;
    QTest::newRow("slow, then prompt to regain standing") << Strategy::SlowThenPrompt << 1u << false;
    QTest::newRow("silent") << Strategy::Silent << 1u << true;
    QTest::newRow("closing on each request") << Strategy::Closing << 1u << false;
    QTest::newRow("refusing connects") << Strategy::RefuseConnects << 1u << false;
    QTest::newRow("mixed, seed 1") << Strategy::Mixed << 1u << false;
}

void TestWallPanelLink::slowControllersHoldTheWindowLittle()
{
    QFETCH(Strategy, strategy);
    QFETCH(quint32, seed);
    QFETCH(bool, steady);
    WallPanel::setIntervals(kKeepAliveMs, kReconnectMs);
    CCtrlclt::setWaitsForTest(kWaitMs, kSubscribeMs);
    m_controller->setStrategy(strategy, kWaitMs, seed);
    showWall();

    // The panel's own count of the time it spent in exchanges, against the
    // time gone by: both from the moment the wall is chosen.
    QElapsedTimer clock;
    clock.start();
    const qint64 heldBefore = m_panel->heldMs();
    WALL_RESOURCE* w = m_wall.get();
    m_panel->setWall(&w);
    QTest::qWait(kStrategyMs / 2);
    const qint64 firstHalf = m_panel->heldMs() - heldBefore;
    const qint64 half = clock.elapsed();
    QTest::qWait(kStrategyMs / 2);
    const qint64 held = m_panel->heldMs() - heldBefore;
    const qint64 elapsed = clock.elapsed();
    const qint64 secondHalf = held - firstHalf;
    const QString figures = QStringLiteral("held %1 of %2 ms (%3 of the first %4 ms), longest %5 ms, %6 slowed")
                                .arg(held)
                                .arg(elapsed)
                                .arg(firstHalf)
                                .arg(half)
                                .arg(m_panel->longestHoldMs())
                                .arg(m_controller->strategySlowed());
    qInfo().noquote() << figures;
    QVERIFY2(m_controller->strategySlowed() > 0, qPrintable(figures));
    QVERIFY2(double(held) <= kMostHeld * double(elapsed), qPrintable(figures));
    // No exchange waited longer than its wait in all (and far less than a
    // trickle at a byte per wait would last).
    QVERIFY2(m_panel->longestHoldMs() < 2 * kWaitMs, qPrintable(figures));
    if (steady)
        QVERIFY2(secondHalf < firstHalf, qPrintable(figures));
    QVERIFY(m_boxes->boxes.isEmpty());

    // Answered at once again: the next attempt, whenever the back-off lets
    // it come, finds the panel showing exactly the controller's windows.
    m_controller->setStrategy(Strategy::Prompt);
    m_panel->timer()->stop();
    m_panel->timerTimeout();
    QTRY_VERIFY_WITH_TIMEOUT(m_panel->isConnected() && shown() == truth(), 30000);
}

QTEST_MAIN(TestWallPanelLink)
#include "tst_wallpanellink.moc"
