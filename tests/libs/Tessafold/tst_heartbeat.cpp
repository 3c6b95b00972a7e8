// The heartbeat and reconnection against the simulated data server, with
// the heartbeat's and reconnection's waits shortened for the test.

#include "autoheart.h"
#include "tessafoldmanage.h"

#include "simaddress.h"
#include "simbytes.h"
#include "simdataserver.h"
#include "simthread.h"

#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QSet>
#include <QSignalSpy>
#include <QtTest>

#include <thread>
#include <vector>

using namespace ClientLib;

namespace {
constexpr int kInterval = 100;
constexpr int kRetry = 200;
// The server's answers (the heartbeat's among them) are waited for this
// many times as long, so that a machine slow to run the simulated server
// cannot make a heartbeat look lost: a silent server is noticed after
// 500 ms times this.
constexpr int kWaitScale = 4;
// Generous bounds on what the simulated server is seen to do.
constexpr int kSeenMs = 30000;
} // namespace

class TestHeartbeat : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void cleanupTestCase();

    void lossIsReportedOnceAndRecoveryLogsInAgain();
    void droppedConnectionsGiveOneLossAndOneRecovery();
    void refusedReloginsRetryInOneChain();
    void newUserReachesTheRunningHeartbeat();
    void firstConnectionFailureIsReportedAndRetried();
    void stoppingDoesNotWaitOutTheInterval();
    void sequenceNumbersStayUniqueAcrossThreads();
    void environmentLeavesTheTimingsAlone();

private:
    static TessafoldManage* lib() { return TessafoldManage::getInstance(); }
    void loginAs(const SimDataServer::User& u);
    USER_RESOURE record(const SimDataServer::User& u) const;

    SimThread* m_thread = nullptr;
    SimDataServer* m_server = nullptr;
    SimDataServer::User m_admin;
    SimDataServer::User m_chinese;
};

void TestHeartbeat::initTestCase()
{
    TessafoldManage::setHeartbeatIntervalForTest(kInterval);
    TessafoldManage::setReconnectRetryForTest(kRetry);
    TessafoldManage::setServerWaitScaleForTest(kWaitScale);
    m_thread = new SimThread;
    m_server = m_thread->create<SimDataServer>();
    m_admin.id = QUuid::createUuid();
    m_admin.name = QStringLiteral("admin");
    m_admin.password = QStringLiteral("pw");
    m_chinese.id = QUuid::createUuid();
    m_chinese.name = QStringLiteral("值班员");
    m_chinese.password = QStringLiteral("口令123");
    m_server->setUsers({m_admin, m_chinese});
    QVERIFY(m_server->listen(SimAddress::node(1)));
}

void TestHeartbeat::init()
{
    m_server->clearFaults();
    m_server->setAccepting(true);
    m_server->clearRequests();
}

void TestHeartbeat::cleanup()
{
    lib()->closeAutoHeart();
    m_server->clearFaults();
    m_server->setAccepting(true);
    QTest::qWait(50); // let the old heartbeat's deleteLater run
}

void TestHeartbeat::cleanupTestCase()
{
    TessafoldManage::setServerWaitScaleForTest(1);
    lib()->closeConnection();
    m_server->shutdown();
    delete m_thread;
}

USER_RESOURE TestHeartbeat::record(const SimDataServer::User& u) const
{
    USER_RESOURE r;
    r.id = u.id;
    r.name = u.name;
    r.password = u.password;
    return r;
}

void TestHeartbeat::loginAs(const SimDataServer::User& u)
{
    QVERIFY(lib()->connectTcpServer(m_server->address().toString(), m_server->port()));
    QVERIFY(lib()->userLogin(u.name, u.password));
    lib()->setLogUsrRes(record(u));
    lib()->setAutoHeart();
    QTRY_VERIFY_WITH_TIMEOUT(m_server->requestCount(SimDataServer::Heartbeat) >= 2, kSeenMs);
}

void TestHeartbeat::lossIsReportedOnceAndRecoveryLogsInAgain()
{
    loginAs(m_chinese);
    QSignalSpy state(lib(), &TessafoldManage::connectState);

    // The server stops answering heartbeats, and logins with them.
    QElapsedTimer silent;
    silent.start();
    m_server->script(SimFault::silence(SimDataServer::Heartbeat, -1));
    m_server->script(SimFault::silence(SimDataServer::Login, -1));
    QTRY_COMPARE_WITH_TIMEOUT(state.count(), 1, kSeenMs);
    QCOMPARE(state.at(0).at(0).toBool(), false);
    // Noticed once a heartbeat's answer was waited for, as long as the test
    // has made that wait (a wait ends late, never early).
    QVERIFY2(silent.elapsed() >= 500 * kWaitScale - 50, qPrintable(QString::number(silent.elapsed())));
    QVERIFY(!lib()->m_connected);
    // Two more tries of the heartbeat to log in, each unanswered: still
    // the one loss, not one per try.
    const int tries = m_server->requestCount(SimDataServer::Login);
    QTRY_VERIFY_WITH_TIMEOUT(m_server->requestCount(SimDataServer::Login) >= tries + 2, kSeenMs);
    QCOMPARE(state.count(), 1);

    const int loginsBefore = m_server->logins().size();
    m_server->clearFaults();
    QTRY_COMPARE_WITH_TIMEOUT(state.count(), 2, kSeenMs);
    QCOMPARE(state.at(1).at(0).toBool(), true);
    QVERIFY(lib()->m_connected);
    QTest::qWait(4 * kInterval);
    QCOMPARE(state.count(), 2);
    // The heartbeat and the server connection both logged in again as the
    // stored user, with the UTF-8 byte counts of the Chinese name.
    const QStringList logins = m_server->logins().mid(loginsBefore);
    QCOMPARE(logins, (QStringList{m_chinese.name, m_chinese.name}));
    const SimRequest last = m_server->requests(SimDataServer::Login).last();
    QCOMPARE(SimBytes::u32(last.frame, 12), quint32(m_chinese.name.toUtf8().size()));
    QVERIFY(lib()->userLoginOut()); // the server connection works again
}

void TestHeartbeat::droppedConnectionsGiveOneLossAndOneRecovery()
{
    loginAs(m_admin);
    QSignalSpy state(lib(), &TessafoldManage::connectState);
    // Both the server socket's error and the heartbeat notice this loss.
    m_server->setAccepting(false);
    m_server->dropConnections();
    QTRY_COMPARE_WITH_TIMEOUT(state.count(), 1, kSeenMs);
    QTest::qWait(5 * kInterval);
    QCOMPARE(state.count(), 1);
    QCOMPARE(state.at(0).at(0).toBool(), false);

    m_server->setAccepting(true);
    QTRY_COMPARE_WITH_TIMEOUT(state.count(), 2, kSeenMs);
    QCOMPARE(state.at(1).at(0).toBool(), true);
    QTest::qWait(5 * kInterval);
    QCOMPARE(state.count(), 2);
    QVERIFY(lib()->m_connected);
    QVERIFY(lib()->userLoginOut());
}

void TestHeartbeat::refusedReloginsRetryInOneChain()
{
    loginAs(m_admin);
    QSignalSpy state(lib(), &TessafoldManage::connectState);
    // The heartbeat stays logged in; only new logins are refused.
    SimFault refuse = SimFault::failWith(SimDataServer::Login, 1, false);
    refuse.times = -1;
    m_server->script(refuse);
    m_server->clearRequests();

    // Two recoveries reported back to back must not start two chains.
    QElapsedTimer clock;
    clock.start();
    QMetaObject::invokeMethod(lib(), "reConnect");
    QMetaObject::invokeMethod(lib(), "reConnect");
    QCOMPARE(state.count(), 1); // the connection went down for the attempt
    QVERIFY(!lib()->m_connected);
    // However long the attempts take: the two at once, then one per retry
    // wait at most, since a timer never fires early. Two chains would make
    // two per wait.
    QTRY_VERIFY_WITH_TIMEOUT(m_server->requestCount(SimDataServer::Login) >= 6, kSeenMs);
    const int attempts = m_server->requestCount(SimDataServer::Login);
    const qint64 elapsed = clock.elapsed();
    QVERIFY2(attempts <= 2 + elapsed * 10 / (9 * kRetry), // a coarse timer may be 5 % early
             qPrintable(QStringLiteral("%1 attempts in %2 ms").arg(attempts).arg(elapsed)));
    QCOMPARE(state.count(), 1);
    QVERIFY(!lib()->m_connected); // the socket is closed between attempts

    m_server->clearFaults();
    QTRY_COMPARE_WITH_TIMEOUT(state.count(), 2, kSeenMs);
    QCOMPARE(state.at(1).at(0).toBool(), true);
    QVERIFY(lib()->m_connected);
}

void TestHeartbeat::newUserReachesTheRunningHeartbeat()
{
    loginAs(m_admin);
    lib()->setLogUsrRes(record(m_chinese));
    const int before = m_server->logins().size();
    m_server->dropConnections();
    QTRY_VERIFY_WITH_TIMEOUT(m_server->logins().size() >= before + 2, kSeenMs);
    const QStringList logins = m_server->logins().mid(before);
    QCOMPARE(logins.at(0), m_chinese.name); // the heartbeat's own login
    QCOMPARE(logins.at(1), m_chinese.name); // and the server connection's
}

void TestHeartbeat::firstConnectionFailureIsReportedAndRetried()
{
    m_server->setAccepting(false);
    AutoHeart heart(m_server->address().toString(), kInterval, m_server->port());
    // Reports come from the heartbeat's thread: gathered here, on this one.
    QList<bool> status;
    QObject gatherer;
    connect(&heart, &AutoHeart::heartStatus, &gatherer, [&status](bool up) { status << up; }, Qt::QueuedConnection);
    heart.init(record(m_admin));
    QTRY_COMPARE_WITH_TIMEOUT(status.count(), 1, kSeenMs);
    QCOMPARE(status.at(0), false);
    QTest::qWait(4 * kInterval);
    QCOMPARE(status.count(), 1);
    m_server->setAccepting(true);
    QTRY_COMPARE_WITH_TIMEOUT(status.count(), 2, kSeenMs);
    QCOMPARE(status.at(1), true);
}

void TestHeartbeat::stoppingDoesNotWaitOutTheInterval()
{
    // A pause far longer than a heartbeat's own waits: a heartbeat still
    // reading its answer when it is stopped ends within them.
    constexpr int kPause = 60000;
    AutoHeart* heart = new AutoHeart(m_server->address().toString(), kPause, m_server->port());
    heart->init(record(m_admin));
    QTRY_VERIFY_WITH_TIMEOUT(m_server->requestCount(SimDataServer::Heartbeat) >= 1, kSeenMs);
    QTest::qWait(100); // now in its long sleep, or about to be
    QElapsedTimer clock;
    clock.start();
    delete heart;
    QVERIFY2(clock.elapsed() < kPause / 4, qPrintable(QString::number(clock.elapsed())));
}

void TestHeartbeat::sequenceNumbersStayUniqueAcrossThreads()
{
    // Numbers drawn on the wire by the heartbeat thread and the GUI thread,
    // and off the wire by four more threads, all at the same time.
    constexpr int kDrawers = 4;
    constexpr int kDraws = 20000;
    std::vector<std::vector<quint32>> drawn(kDrawers);
    std::vector<std::thread> drawers;
    QAtomicInteger<int> stop{0};
    for (int t = 0; t < kDrawers; ++t)
        drawers.emplace_back([&, t] {
            while (!stop.loadAcquire() || int(drawn[size_t(t)].size()) < kDraws)
                drawn[size_t(t)].push_back(TessafoldManage::nextSeq());
        });
    AutoHeart* heart = new AutoHeart(m_server->address().toString(), 1, m_server->port());
    heart->init(record(m_admin));
    QVERIFY(lib()->connectTcpServer(m_server->address().toString(), m_server->port()));
    // Until the heartbeat has drawn its share meanwhile, however slow the machine.
    const QDeadlineTimer deadline(60000);
    while (m_server->requestCount(SimDataServer::Heartbeat) <= 20 && !deadline.hasExpired())
        QVERIFY(lib()->devAbnormalDetect());
    stop.storeRelease(1);
    for (auto& t : drawers)
        t.join();
    delete heart;
    QVERIFY(m_server->requestCount(SimDataServer::Heartbeat) > 20);

    QSet<quint32> seqs;
    for (const SimRequest& r : m_server->requests()) {
        const quint32 seq = SimBytes::u32(r.frame, 4);
        QVERIFY2(!seqs.contains(seq), qPrintable(QStringLiteral("seq %1 twice").arg(seq)));
        seqs.insert(seq);
    }
    for (const auto& numbers : drawn)
        for (quint32 seq : numbers) {
            if (seqs.contains(seq))
                QFAIL(qPrintable(QStringLiteral("seq %1 twice").arg(seq)));
            seqs.insert(seq);
        }
}

void TestHeartbeat::environmentLeavesTheTimingsAlone()
{
    // Variables a test build once read: the library reads none now, and a
    // heartbeat keeps its 3000 ms whatever the environment says.
    qputenv("TESSAFOLD_TEST_HEARTBEAT_MS", "100");
    qputenv("TESSAFOLD_TEST_RECONNECT_MS", "100");
    TessafoldManage::setHeartbeatIntervalForTest(0);
    loginAs(m_admin); // waits for two heartbeats
    const QList<SimRequest> beats = m_server->requests(SimDataServer::Heartbeat);
    const qint64 gap = beats.at(1).atMs - beats.at(0).atMs;
    QVERIFY2(gap > 1500, qPrintable(QString::number(gap)));
    qunsetenv("TESSAFOLD_TEST_HEARTBEAT_MS");
    qunsetenv("TESSAFOLD_TEST_RECONNECT_MS");
    TessafoldManage::setHeartbeatIntervalForTest(kInterval);
}

QTEST_GUILESS_MAIN(TestHeartbeat)
#include "tst_heartbeat.moc"
