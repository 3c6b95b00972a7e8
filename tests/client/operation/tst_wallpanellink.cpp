// The wall panel's link to its controller against simulated controllers that
// try to get around its bounds, from the controller's table of strategies:
// another operator's change between the connection and the subscription,
// between the subscription and the list, while the list is on its way and
// just after it (the panel must then show exactly the controller's windows),
// and answers late by a tenth of the wait, just under each wait, slow and
// prompt in turn, trickled a byte at a time, slow and then prompt again to
// regain standing, silence, closed connections, refused connects and a
// seeded mix of all of these (the panel's thread must then be held no more
// than a tenth of any minute after the first, no exchange longer than its
// wait, and once all is answered the panel must show the controller's
// windows).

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

// The test's own clock: each exchange waits 0.5 s at most (an attempt 0.8 s
// with its connect and subscription), a keep-alive every 0.35 s, a reconnect attempt every
// 0.85 s, and the share of the window's thread is kept over a minute of
// 10 s.
constexpr int kWaitMs = 500;
constexpr int kSubscribeMs = 100;
constexpr int kKeepAliveMs = 350;
constexpr int kReconnectMs = 850;
constexpr int kMinuteMs = 10000;
// How long a controller keeps to its strategy: its first minute and two more.
constexpr int kStrategyMs = 3 * kMinuteMs;
// The share of any minute after the first a controller may hold the
// window's thread.
constexpr double kMostHeld = 0.10;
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
    // How late the controller answers (and only then takes) a subscription,
    // and how long the console waits for it before it lists.
    QTest::addColumn<int>("lateMs");
    QTest::addColumn<int>("subscribeWaitMs");
    // The lists each choice of the wall asks for.
    QTest::addColumn<int>("lists");
    QTest::newRow("a change between the connection and the subscription")
        << Strategy::ChangeBeforeSubscribe << 0 << 30000 << 1;
    QTest::newRow("a change between the subscription and the list")
        << Strategy::ChangeAfterSubscribe << 0 << 30000 << 1;
    QTest::newRow("a change while the list is on its way") << Strategy::ChangeDuringList << 0 << 30000 << 1;
    QTest::newRow("a change just after the list") << Strategy::ChangeAfterList << 0 << 30000 << 1;
    QTest::newRow("a change just after the list, the subscription taken late")
        << Strategy::ChangeAfterList << 400 << 30000 << 1;
    // The change is in no list and notified to nobody: only the list asked
    // for again once the subscription has come has it.
    QTest::newRow("a change just after the list, the subscription taken after its wait")
        << Strategy::ChangeAfterList << 400 << 100 << 2;
}

void TestWallPanelLink::listIsExactHoweverChangesInterleave()
{
    QFETCH(Strategy, strategy);
    QFETCH(int, lateMs);
    QFETCH(int, subscribeWaitMs);
    QFETCH(int, lists);
    // No tick comes while this runs: what is shown comes of the first list,
    // the list asked for again should the subscription come after it, and
    // the notifications alone. The choices in a row are the operator's, and
    // the share of the window's thread is kept over ten minutes here, so
    // that they leave the controller's budget room for the lists asked for
    // again.
    WallPanel::setIntervals(600000, 600000, 600000);
    CCtrlclt::setWaitsForTest(0, subscribeWaitMs);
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
        QTRY_COMPARE(m_controller->strategyChanges(), changes + lists);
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
    QTest::newRow("answering each late by a tenth of the wait") << Strategy::Tardy << 1u;
    QTest::newRow("answering just under each wait") << Strategy::JustUnder << 1u;
    QTest::newRow("slow and prompt in turn") << Strategy::Alternating << 1u;
    QTest::newRow("trickling each reply") << Strategy::Trickle << 1u;
    QTest::newRow("slow, then prompt to regain standing") << Strategy::SlowThenPrompt << 1u;
    QTest::newRow("silent") << Strategy::Silent << 1u;
    QTest::newRow("closing on each request") << Strategy::Closing << 1u;
    QTest::newRow("refusing connects") << Strategy::RefuseConnects << 1u;
    QTest::newRow("mixed, seed 1") << Strategy::Mixed << 1u;
}

void TestWallPanelLink::slowControllersHoldTheWindowLittle()
{
    QFETCH(Strategy, strategy);
    QFETCH(quint32, seed);
    WallPanel::setIntervals(kKeepAliveMs, kReconnectMs, kMinuteMs);
    CCtrlclt::setWaitsForTest(kWaitMs, kSubscribeMs);
    m_controller->setStrategy(strategy, kWaitMs, seed);
    showWall();

    // The panel's own count of the time it spent in exchanges, read each
    // time this thread is free: a hold lies between two readings.
    struct Reading {
        qint64 at;
        qint64 held;
    };
    QVector<Reading> readings;
    QElapsedTimer clock;
    QTimer sampler;
    sampler.setInterval(10);
    connect(&sampler, &QTimer::timeout, this, [&] { readings.append({clock.elapsed(), m_panel->heldMs()}); });
    clock.start();
    readings.append({0, m_panel->heldMs()});
    sampler.start();
    WALL_RESOURCE* w = m_wall.get();
    m_panel->setWall(&w);
    QTest::qWait(kStrategyMs);
    sampler.stop();
    readings.append({clock.elapsed(), m_panel->heldMs()});

    // What was held between two times: each reading's growth spread over
    // the time since the one before (a hold fills nearly all of it).
    const auto heldUpTo = [&](qint64 t) {
        double held = 0;
        for (int i = 1; i < readings.size(); ++i) {
            const Reading& a = readings.at(i - 1);
            const Reading& b = readings.at(i);
            if (b.at <= t) {
                held += double(b.held - a.held);
            } else {
                if (a.at < t)
                    held += double(b.held - a.held) * double(t - a.at) / double(qMax<qint64>(1, b.at - a.at));
                break;
            }
        }
        return held;
    };
    // Every minute after the first, from each reading on.
    double most = 0;
    qint64 mostFrom = 0;
    const qint64 end = readings.last().at;
    for (const Reading& r : qAsConst(readings)) {
        if (r.at < kMinuteMs || r.at + kMinuteMs > end)
            continue;
        const double held = heldUpTo(r.at + kMinuteMs) - heldUpTo(r.at);
        if (held > most) {
            most = held;
            mostFrom = r.at;
        }
    }
    const QString figures = QStringLiteral("held %1 of %2 ms; at most %3 ms of the minute from %4 ms; "
                                           "longest %5 ms, %6 slowed")
                                .arg(m_panel->heldMs())
                                .arg(end)
                                .arg(qRound(most))
                                .arg(mostFrom)
                                .arg(m_panel->longestHoldMs())
                                .arg(m_controller->strategySlowed());
    qInfo().noquote() << figures;
    QVERIFY2(m_controller->strategySlowed() > 0, qPrintable(figures));
    QVERIFY2(most <= kMostHeld * kMinuteMs, qPrintable(figures));
    // No exchange waited longer than its wait in all (and far less than a
    // trickle at a byte per wait would last).
    QVERIFY2(m_panel->longestHoldMs() < 2 * kWaitMs, qPrintable(figures));
    QVERIFY(m_boxes->boxes.isEmpty());

    // Answered at once again: the next attempt, whenever the budget lets it
    // come, finds the panel showing exactly the controller's windows.
    m_controller->setStrategy(Strategy::Prompt);
    m_panel->timer()->stop();
    m_panel->timerTimeout();
    QTRY_VERIFY_WITH_TIMEOUT(m_panel->isConnected() && shown() == truth(), 30000);
}

QTEST_MAIN(TestWallPanelLink)
#include "tst_wallpanellink.moc"
