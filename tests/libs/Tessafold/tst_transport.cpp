// The server connection against the simulated data server: frames on the
// wire, the two readers under the server's scripted faults, the liveness
// probe, connection state and what reaches the log.

#include "cctrlclt.h"
#include "devmgr.h"
#include "framelink.h"
#include "sessionframe.h"
#include "tessafoldmanage.h"

#include "simaddress.h"
#include "simbytes.h"
#include "simdataserver.h"
#include "simthread.h"

#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QMutex>
#include <QSignalSpy>
#include <QTcpSocket>
#include <QtTest>

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/ioctl.h>
#include <sys/socket.h>

using namespace ClientLib;

namespace {

// Written by whichever thread logs, read by the test's.
QMutex g_logMutex;
QStringList g_log;
QStringList g_categories; // of the lines in g_log
QtMessageHandler g_previousHandler = nullptr;

void recordingHandler(QtMsgType type, const QMessageLogContext& ctx, const QString& msg)
{
    {
        QMutexLocker lock(&g_logMutex);
        g_log.append(msg);
        g_categories.append(QString::fromLatin1(ctx.category));
    }
    g_previousHandler(type, ctx, msg);
}

void clearLog()
{
    QMutexLocker lock(&g_logMutex);
    g_log.clear();
    g_categories.clear();
}

QStringList loggedLines()
{
    QMutexLocker lock(&g_logMutex);
    return g_log;
}

// The category of the first recorded line that starts with `text`, or "".
QString categoryOf(const QString& text)
{
    QMutexLocker lock(&g_logMutex);
    for (int i = 0; i < g_log.size(); ++i)
        if (g_log.at(i).startsWith(text))
            return g_categories.at(i);
    return QString();
}

// Bytes the system holds for the socket that Qt has not read yet.
int pendingInTheSystem(QTcpSocket* socket)
{
    int n = -1;
    if (!socket || ::ioctl(int(socket->socketDescriptor()), FIONREAD, &n) != 0)
        return -1;
    return n;
}

int socketOption(QTcpSocket* socket, int level, int name)
{
    int value = -1;
    socklen_t size = sizeof value;
    if (!socket || ::getsockopt(int(socket->socketDescriptor()), level, name, &value, &size) != 0)
        return -1;
    return value;
}

using SimBytes::hex;
using SimBytes::le32;

// The server's answers are waited for this many times as long, so that a
// machine slow to run the simulated server cannot make them late; a test
// about a wait of the library sets 1 around it.
constexpr int kWaitScale = 10;

} // namespace

class TestTransport : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanupTestCase();

    void sequenceStartsAtOneAndCountsFailedCalls();
    void loginFrame_data();
    void loginFrame();
    void logoutWhileNotConnectedSendsNothing();

    void generalReaderPieces_data();
    void generalReaderPieces();
    void headReaderPieces_data();
    void headReaderPieces();
    void badLengthWords_data();
    void badLengthWords();
    void twoRepliesAtOnceDoNotLeakIntoNextCall();
    void failedStatusWithPayloadThenGoodExchange();
    void lateReplyIsDroppedBeforeNextRequest();
    void lateReplySplitAcrossTheDrop();
    void lateListReplyIsNotTakenForTheLogin_data();
    void lateListReplyIsNotTakenForTheLogin();
    void replyInTheSystemIsDroppedBeforeTheRequest();
    void ownReplyAfterASilentRequest_data();
    void ownReplyAfterASilentRequest();
    void lateLargeReplySetsTheDeadline();

    void probeDrainsStaleBytesAndReadsItsOwnReply();
    void probeOnSilentServerFails();

    void connectToNobodyFailsWithinASecond();
    void timedOutWaitIsNotALostConnection();
    void droppedConnectionIsReportedOnce();
    void passwordsNeverReachTheLog();
    void frameDumpsOnlyWhenTheirCategoryIsOn();
    void socketOptionsOnEveryConnection();

private:
    quint32 seqOf(const SimRequest& r) const { return SimBytes::u32(r.frame, 4); }
    QByteArray probeRequest() { return lib()->cmdAssemble(RES_PROBE, QUuid(), 20); }
    static TessafoldManage* lib() { return TessafoldManage::getInstance(); }
    bool connectLib() { return lib()->connectTcpServer(m_server->address().toString(), m_server->port()); }

    SimThread* m_thread = nullptr;
    SimDataServer* m_server = nullptr;
};

void TestTransport::initTestCase()
{
    m_thread = new SimThread;
    m_server = m_thread->create<SimDataServer>();
    SimDataServer::User admin;
    admin.id = QUuid::createUuid();
    admin.name = QStringLiteral("admin");
    admin.password = QStringLiteral("pw");
    SimDataServer::User chinese = admin;
    chinese.id = QUuid::createUuid();
    chinese.name = QStringLiteral("管理员");
    chinese.password = QString();
    m_server->setUsers({admin, chinese});
    QVERIFY(m_server->listen(SimAddress::node(1)));
}

void TestTransport::init()
{
    TessafoldManage::setServerWaitScaleForTest(kWaitScale);
    m_server->clearFaults();
    m_server->clearRequests();
    m_server->setEchoingSeq(true);
}

void TestTransport::cleanupTestCase()
{
    TessafoldManage::setServerWaitScaleForTest(1);
    lib()->closeConnection();
    m_server->shutdown();
    delete m_thread;
}

void TestTransport::sequenceStartsAtOneAndCountsFailedCalls()
{
    // Nothing has drawn a sequence number yet in this process.
    QVERIFY(connectLib());
    QVERIFY(lib()->userLogin(QStringLiteral("admin"), QStringLiteral("pw")));
    lib()->closeConnection();
    QVERIFY(!lib()->userLoginOut()); // draws seq 2 although nothing is sent
    QVERIFY(!lib()->devAbnormalDetect()); // seq 3, nothing sent
    QVERIFY(connectLib());
    QVERIFY(lib()->userLoginOut());

    const QList<SimRequest> seen = m_server->requests();
    QCOMPARE(seen.size(), 2);
    QCOMPARE(seqOf(seen.at(0)), 1u);
    QCOMPARE(seen.at(0).command, 0u);
    QCOMPARE(seqOf(seen.at(1)), 4u);
    QCOMPARE(seen.at(1).frame, le32(8) + le32(4) + le32(1));
}

void TestTransport::loginFrame_data()
{
    QTest::addColumn<QString>("user");
    QTest::addColumn<QString>("password");
    QTest::addColumn<QByteArray>("afterSeq"); // the frame from byte 8 on
    QTest::addColumn<quint32>("length");
    QTest::addColumn<bool>("accepted");

    QTest::newRow("ascii") << "admin"
                           << "pw" << hex("00000000 05000000 61646d696e 02000000 7077") << 23u << true;
    // Three Chinese characters are nine UTF-8 bytes, and the password is empty.
    QTest::newRow("chinese user, empty password")
        << QStringLiteral("管理员") << QString()
        << (hex("00000000 09000000") + QStringLiteral("管理员").toUtf8() + hex("00000000")) << 25u << true;
    QTest::newRow("wrong password") << "admin"
                                    << "nope" << hex("00000000 05000000 61646d696e 04000000 6e6f7065")
                                    << 25u << false;
}

void TestTransport::loginFrame()
{
    QFETCH(QString, user);
    QFETCH(QString, password);
    QFETCH(QByteArray, afterSeq);
    QFETCH(quint32, length);
    QFETCH(bool, accepted);

    QVERIFY(connectLib());
    QCOMPARE(lib()->userLogin(user, password), accepted);
    const QList<SimRequest> seen = m_server->requests(0);
    QCOMPARE(seen.size(), 1);
    const QByteArray& frame = seen.first().frame;
    QCOMPARE(SimBytes::u32(frame, 0), length);
    QCOMPARE(frame.size(), int(length) + 4);
    QCOMPARE(frame.mid(8), afterSeq);
}

void TestTransport::logoutWhileNotConnectedSendsNothing()
{
    lib()->closeConnection();
    QVERIFY(!lib()->m_connected);
    QVERIFY(!lib()->userLoginOut());
    QTest::qWait(50);
    QVERIFY(m_server->requests().isEmpty());
}

void TestTransport::generalReaderPieces_data()
{
    QTest::addColumn<QList<int>>("pieces");
    QTest::addColumn<int>("gapMs");
    QTest::addColumn<bool>("ok");

    // A reply in pieces is waited for piece by piece; the waits are
    // lengthened, so that a machine slow to send the next piece cannot
    // make it late.
    QTest::newRow("three pieces 150 ms apart") << QList<int>{2, 7} << 150 << true;
    QTest::newRow("length word split") << QList<int>{1, 2} << 100 << true;
    // At their own length, and with the rest far behind it: the wait runs
    // out first however late the machine wakes up.
    QTest::newRow("gap over 500 ms") << QList<int>{6} << 2500 << false;
}

void TestTransport::generalReaderPieces()
{
    QFETCH(QList<int>, pieces);
    QFETCH(int, gapMs);
    QFETCH(bool, ok);

    QVERIFY(connectLib());
    m_server->script(SimFault::split(SimDataServer::Logout, pieces, gapMs));
    QByteArray reply;
    const QByteArray request = SessionFrame::request(lib()->nextSeq(), 1);
    TessafoldManage::setServerWaitScaleForTest(ok ? kWaitScale : 1);
    QElapsedTimer clock;
    clock.start();
    QCOMPARE(lib()->sendData(request, true, reply, 3000), ok);
    // Waits end late on a busy machine, never early: the 500 ms wait for
    // the next piece was waited out whole.
    if (!ok)
        QVERIFY2(clock.elapsed() >= 450, qPrintable(QString::number(clock.elapsed())));
    TessafoldManage::setServerWaitScaleForTest(kWaitScale);
    if (ok) {
        QCOMPARE(reply.size(), 8);
        QCOMPARE(SimBytes::u32(reply, 0), SimBytes::u32(request, 4)); // seq echoed
        QCOMPARE(SimBytes::u32(reply, 4), 0u);
    }
    // Whatever happened, the next exchange reads its own reply.
    QVERIFY(lib()->userLoginOut());
}

void TestTransport::headReaderPieces_data()
{
    QTest::addColumn<QList<int>>("pieces");
    QTest::addColumn<int>("gapMs");
    QTest::addColumn<int>("timeout");
    QTest::addColumn<bool>("ok");

    // The caller's own wait: long enough that a slow machine cannot make
    // a piece late, or short and far from the rest of the reply.
    QTest::newRow("head then payload, gap under timeout") << QList<int>{12} << 300 << 10000 << true;
    QTest::newRow("head split, gap under timeout") << QList<int>{5, 4} << 200 << 10000 << true;
    QTest::newRow("gap over timeout") << QList<int>{12} << 2400 << 400 << false;
}

void TestTransport::headReaderPieces()
{
    QFETCH(QList<int>, pieces);
    QFETCH(int, gapMs);
    QFETCH(int, timeout);
    QFETCH(bool, ok);

    QVERIFY(connectLib());
    m_server->script(SimFault::split(SimDataServer::EnumRes, pieces, gapMs));
    QByteArray payload;
    TessafoldManage::setServerWaitScaleForTest(1);
    QElapsedTimer clock;
    clock.start();
    QCOMPARE(lib()->sendData(probeRequest(), payload, timeout), ok);
    // The wait for the rest is the caller's, waited out whole.
    if (!ok)
        QVERIFY2(clock.elapsed() >= timeout - 50, qPrintable(QString::number(clock.elapsed())));
    TessafoldManage::setServerWaitScaleForTest(kWaitScale);
    if (ok)
        QCOMPARE(payload, le32(0));
    QVERIFY(lib()->userLoginOut());
}

void TestTransport::badLengthWords_data()
{
    QTest::addColumn<QByteArray>("raw");
    QTest::newRow("zero") << (le32(0) + le32(1) + le32(0));
    QTest::newRow("shorter than seq and status") << (le32(4) + le32(1));
    QTest::newRow("negative") << (le32(0xFFFFFFF0u) + le32(1) + le32(0));
    QTest::newRow("absurd") << (le32(0x7FFFFFFFu) + le32(1) + le32(0));
}

void TestTransport::badLengthWords()
{
    QFETCH(QByteArray, raw);
    QVERIFY(connectLib());
    SimFault f;
    f.command = SimDataServer::Logout;
    f.raw = raw;
    m_server->script(f);
    QByteArray reply;
    QElapsedTimer clock;
    clock.start();
    // Far less than the wait, however slow the machine: the word alone ends it.
    QVERIFY(!lib()->sendData(SessionFrame::request(lib()->nextSeq(), 1), true, reply, 3000));
    QVERIFY2(clock.elapsed() < 3000 * kWaitScale / 2, "a bad length word must not be waited out");
    QVERIFY(reply.isEmpty());
    QVERIFY(lib()->m_connected);
}

void TestTransport::twoRepliesAtOnceDoNotLeakIntoNextCall()
{
    QVERIFY(connectLib());
    SimFault twice;
    twice.command = SimDataServer::Logout;
    twice.twice = true;
    m_server->script(twice);
    m_server->script(SimFault::failWith(SimDataServer::Logout, 5, false));

    QByteArray first;
    QVERIFY(lib()->sendData(SessionFrame::request(lib()->nextSeq(), 1), true, first, 3000));
    QCOMPARE(first.size(), 8); // exactly one frame, not both
    // The duplicate is stale: the next call is judged on its own status 5.
    QVERIFY(!lib()->userLoginOut());
    QVERIFY(lib()->userLoginOut());
}

void TestTransport::failedStatusWithPayloadThenGoodExchange()
{
    QVERIFY(connectLib());
    SimFault f = SimFault::failWith(SimDataServer::EnumRes, 3, true);
    f.raw = SimBytes::sessionReply(99, 3, le32(2) + QByteArray(40, 'x'));
    m_server->script(f);
    QByteArray payload;
    QVERIFY(!lib()->sendData(probeRequest(), payload, 1000));
    QVERIFY(payload.isEmpty());
    QVERIFY(lib()->sendData(probeRequest(), payload, 1000));
    QCOMPARE(payload, le32(0));
}

void TestTransport::lateReplyIsDroppedBeforeNextRequest()
{
    QVERIFY(connectLib());
    m_server->script(SimFault::delay(SimDataServer::Logout, 1200));
    m_server->script(SimFault::failWith(SimDataServer::Logout, 7, false));
    QByteArray reply;
    TessafoldManage::setServerWaitScaleForTest(1);
    QVERIFY(!lib()->sendData(SessionFrame::request(lib()->nextSeq(), 1), true, reply, 200));
    TessafoldManage::setServerWaitScaleForTest(kWaitScale);
    // The late reply is now in the socket.
    QTcpSocket* socket = lib()->findChild<QTcpSocket*>();
    QTRY_VERIFY_WITH_TIMEOUT(pendingInTheSystem(socket) + socket->bytesAvailable() >= 12, 30000);
    QVERIFY(lib()->m_connected);
    QVERIFY(!lib()->userLoginOut()); // status 7, not the late 0
    QVERIFY(lib()->userLoginOut());
}

void TestTransport::lateReplySplitAcrossTheDrop()
{
    QVERIFY(connectLib());
    // The first reply starts after the caller gave up, six bytes of it before
    // the next request and the rest after it.
    SimFault late = SimFault::split(SimDataServer::Logout, {6}, 500);
    late.delayMs = 300;
    m_server->script(late);
    SimFault own = SimFault::failWith(SimDataServer::Logout, 9, false);
    own.delayMs = 700; // arrives after the rest of the stale reply
    m_server->script(own);

    QByteArray reply;
    TessafoldManage::setServerWaitScaleForTest(1);
    QVERIFY(!lib()->sendData(SessionFrame::request(lib()->nextSeq(), 1), true, reply, 150));
    TessafoldManage::setServerWaitScaleForTest(kWaitScale);
    QTest::qWait(300);
    reply.clear();
    QVERIFY(lib()->sendData(SessionFrame::request(lib()->nextSeq(), 1), true, reply, 3000));
    QCOMPARE(SimBytes::u32(reply, 4), 9u);
    QVERIFY(lib()->userLoginOut());
}

void TestTransport::lateListReplyIsNotTakenForTheLogin_data()
{
    QTest::addColumn<bool>("echoing");
    QTest::newRow("server echoes the sequence word") << true;
    QTest::newRow("server does not") << false;
}

void TestTransport::lateListReplyIsNotTakenForTheLogin()
{
    QFETCH(bool, echoing);
    m_server->setEchoingSeq(echoing);
    QVERIFY(connectLib());
    // The list's reply (status 0) comes 300 ms after the call gave up, and
    // the login's refusal right behind it. No event loop runs in between.
    m_server->script(SimFault::delay(SimDataServer::EnumRes, 1300));
    auto* users = new QVector<USER_RESOURE*>;
    TessafoldManage::setServerWaitScaleForTest(1);
    QVERIFY(!lib()->getAllUserRes(users));
    TessafoldManage::setServerWaitScaleForTest(kWaitScale);
    QVERIFY(users->isEmpty());
    delete users;
    QVERIFY(!lib()->userLogin(QStringLiteral("admin"), QStringLiteral("wrong")));
    QVERIFY(lib()->userLogin(QStringLiteral("admin"), QStringLiteral("pw")));
    QVERIFY(lib()->m_connected);
}

void TestTransport::replyInTheSystemIsDroppedBeforeTheRequest()
{
    QVERIFY(connectLib());
    // A logout reply followed, 100 ms later, by a stray frame of status 0
    // that nobody asked for.
    SimFault stray = SimFault::split(SimDataServer::Logout, {12}, 100);
    stray.append = SimBytes::sessionReply(0, 0);
    m_server->script(stray);
    m_server->script(SimFault::failWith(SimDataServer::Logout, 6, false));
    QVERIFY(lib()->userLoginOut());
    // No event loop runs: the stray frame stays in the system, where Qt has
    // not read it.
    QTcpSocket* socket = lib()->findChild<QTcpSocket*>();
    const QDeadlineTimer deadline(5000);
    while (pendingInTheSystem(socket) < 12 && !deadline.hasExpired())
        QThread::msleep(5);
    QCOMPARE(pendingInTheSystem(socket), 12);
    QCOMPARE(socket->bytesAvailable(), 0);
    QVERIFY(!lib()->userLoginOut()); // its own status 6, not the stray 0
    QVERIFY(lib()->userLoginOut());
}

void TestTransport::ownReplyAfterASilentRequest_data()
{
    QTest::addColumn<bool>("echoing");
    QTest::addColumn<bool>("nextOk");
    // A server that echoes the sequence word shows which reply is which; one
    // that does not costs the next call, never a wrong answer, and only one.
    QTest::newRow("server echoes the sequence word") << true << true;
    QTest::newRow("server does not") << false << false;
}

void TestTransport::ownReplyAfterASilentRequest()
{
    QFETCH(bool, echoing);
    QFETCH(bool, nextOk);
    m_server->setEchoingSeq(echoing);
    QVERIFY(connectLib());
    m_server->script(SimFault::silence(SimDataServer::Logout)); // never answered
    QByteArray reply;
    TessafoldManage::setServerWaitScaleForTest(1);
    QVERIFY(!lib()->sendData(SessionFrame::request(lib()->nextSeq(), 1), true, reply, 200));
    // The answer that comes is waited for at length; the one that is lost
    // is not.
    TessafoldManage::setServerWaitScaleForTest(nextOk ? kWaitScale : 1);
    QCOMPARE(lib()->sendData(SessionFrame::request(lib()->nextSeq(), 1), true, reply, 1000), nextOk);
    TessafoldManage::setServerWaitScaleForTest(kWaitScale);
    m_server->script(SimFault::failWith(SimDataServer::Logout, 3, false));
    QVERIFY(!lib()->userLoginOut()); // its own status
    QVERIFY(lib()->userLoginOut());
}

void TestTransport::lateLargeReplySetsTheDeadline()
{
    // A list request goes unanswered; its reply of 1 MiB comes only with the
    // next call's, right away and in two pieces, and the next call's own
    // short reply trickles in behind it, a byte every 20 ms for over 20 s.
    // The large frame stood between that call and its reply: the call is
    // given up at the deadline the large frame sets (its two waits and 4 s
    // for 1 MiB), not at the short reply's own (its two waits), nor once the
    // trickle is done. Every bound here is one the clock cannot undercut:
    // waits and timers end late on a busy machine, never early.
    TessafoldManage::setServerWaitScaleForTest(1);
    QVERIFY(connectLib());
    const QByteArray large = SimBytes::sessionReply(0, 0, QByteArray(1 << 20, 'L'));
    const QByteArray small = SimBytes::sessionReply(0, 0, QByteArray(1000, 's'));
    m_server->script(SimFault::silence(SimDataServer::EnumRes));
    QList<int> pieces{4096, large.size() - 4096};
    for (int i = 0; i < small.size(); ++i)
        pieces.append(1);
    constexpr int gapMs = 20;
    SimFault late = SimFault::split(SimDataServer::EnumRes, pieces, gapMs);
    late.raw = large + small;
    m_server->script(late);

    QByteArray reply;
    QVERIFY(!lib()->sendData(probeRequest(), reply, 150, 150));
    constexpr int firstMs = 3000;
    constexpr int furtherMs = 3000;
    const qint64 deadline = FrameLink::replyDeadlineMs(firstMs, furtherMs, quint32(large.size() - 4));
    QCOMPARE(deadline, qint64(10000));
    QVERIFY(FrameLink::replyDeadlineMs(firstMs, furtherMs, quint32(small.size() - 4)) < 6100);
    const qint64 trickleMs = qint64(small.size()) * gapMs;
    QVERIFY(trickleMs > 2 * deadline);
    QElapsedTimer clock;
    clock.start();
    QVERIFY(!lib()->sendData(probeRequest(), reply, firstMs, furtherMs));
    const qint64 elapsed = clock.elapsed();
    QVERIFY(reply.isEmpty());
    QVERIFY2(elapsed >= deadline - 100 && elapsed < trickleMs, qPrintable(QString::number(elapsed)));
    QCOMPARE(m_server->requestCount(SimDataServer::EnumRes), 2);
    QVERIFY(lib()->m_connected);
}

void TestTransport::probeDrainsStaleBytesAndReadsItsOwnReply()
{
    QVERIFY(connectLib());
    m_server->script(SimFault::delay(SimDataServer::Logout, 300));
    QByteArray reply;
    TessafoldManage::setServerWaitScaleForTest(1);
    QVERIFY(!lib()->sendData(SessionFrame::request(lib()->nextSeq(), 1), true, reply, 100));
    TessafoldManage::setServerWaitScaleForTest(kWaitScale);
    QTest::qWait(350);
    m_server->script(SimFault::delay(SimDataServer::EnumRes, 200));
    QVERIFY(lib()->devAbnormalDetect());
    // Both the stale reply and the probe's were consumed whole.
    m_server->script(SimFault::failWith(SimDataServer::Logout, 4, false));
    QVERIFY(!lib()->userLoginOut());
}

void TestTransport::probeOnSilentServerFails()
{
    QVERIFY(connectLib());
    m_server->script(SimFault::silence(SimDataServer::EnumRes));
    TessafoldManage::setServerWaitScaleForTest(1);
    QElapsedTimer clock;
    clock.start();
    QVERIFY(!lib()->devAbnormalDetect());
    QVERIFY(clock.elapsed() >= 450);
    QVERIFY(clock.elapsed() < 1500);
    TessafoldManage::setServerWaitScaleForTest(kWaitScale);
    QVERIFY(lib()->m_connected);
    QVERIFY(lib()->devAbnormalDetect());
}

void TestTransport::connectToNobodyFailsWithinASecond()
{
    QVERIFY(connectLib());
    QSignalSpy closed(lib(), &TessafoldManage::disconnected);
    QElapsedTimer clock;
    clock.start();
    QVERIFY(!lib()->connectTcpServer(SimAddress::nodeText(250), 9));
    QVERIFY(clock.elapsed() < 1300);
    QVERIFY(!lib()->m_connected);
    QCOMPARE(closed.count(), 1);
}

void TestTransport::timedOutWaitIsNotALostConnection()
{
    QVERIFY(connectLib());
    QSignalSpy state(lib(), &TessafoldManage::connectState);
    QByteArray reply;
    m_server->script(SimFault::silence(SimDataServer::Logout));
    TessafoldManage::setServerWaitScaleForTest(1);
    QVERIFY(!lib()->sendData(SessionFrame::request(lib()->nextSeq(), 1), true, reply, 200));
    TessafoldManage::setServerWaitScaleForTest(kWaitScale);
    QCoreApplication::processEvents();
    QVERIFY(lib()->m_connected);
    QCOMPARE(state.count(), 0);
    QVERIFY(lib()->userLoginOut());
}

void TestTransport::droppedConnectionIsReportedOnce()
{
    QVERIFY(connectLib());
    QSignalSpy state(lib(), &TessafoldManage::connectState);
    QVERIFY(lib()->userLoginOut()); // the server has taken this connection
    QTRY_COMPARE(m_server->connectionCount(), 1);
    m_server->dropConnections();
    QTRY_VERIFY(!lib()->m_connected);
    QTest::qWait(100);
    QCOMPARE(state.count(), 1);
    QCOMPARE(state.first().first().toBool(), false);
    QVERIFY(!lib()->userLoginOut());
}

void TestTransport::passwordsNeverReachTheLog()
{
    const QString password = QStringLiteral("Geheim-密码-4711");
    QLoggingCategory::setFilterRules(QStringLiteral("tessafold.frames.debug=true"));
    clearLog();
    g_previousHandler = qInstallMessageHandler(recordingHandler);
    QVERIFY(connectLib());
    lib()->userLogin(QStringLiteral("admin"), password);
    lib()->userLogin(QStringLiteral("管理员"), password);
    qInstallMessageHandler(g_previousHandler);

    const QString passwordHex = QString::fromLatin1(password.toUtf8().toHex(' ').toUpper());
    bool sawDump = false;
    const QStringList lines = loggedLines();
    for (const QString& line : lines) {
        QVERIFY2(!line.contains(password), qPrintable(line));
        QVERIFY2(!line.contains(passwordHex.left(20)), qPrintable(line));
        sawDump = sawDump || line.startsWith(QStringLiteral("sendData"));
    }
    QVERIFY(sawDump); // the request was logged, by its head
    QLoggingCategory::setFilterRules(QString());
}

void TestTransport::frameDumpsOnlyWhenTheirCategoryIsOn()
{
    QLoggingCategory::setFilterRules(QString()); // the defaults
    clearLog();
    g_previousHandler = qInstallMessageHandler(recordingHandler);
    QVERIFY(connectLib());
    QVERIFY(lib()->userLoginOut());
    QByteArray payload;
    QVERIFY(lib()->sendData(probeRequest(), payload, 1000));
    const QStringList quiet = loggedLines();
    QLoggingCategory::setFilterRules(QStringLiteral("tessafold.frames.debug=true"));
    QVERIFY(lib()->userLoginOut());
    QVERIFY(lib()->sendData(probeRequest(), payload, 1000));
    qInstallMessageHandler(g_previousHandler);
    QLoggingCategory::setFilterRules(QString());

    for (const char* frameLine : {"sendData", "recvData", "长度:", "会话:", "状态:"}) {
        QVERIFY2(quiet.filter(QRegularExpression(QStringLiteral("^") + QString::fromUtf8(frameLine))).isEmpty(),
                 frameLine);
        QCOMPARE(categoryOf(QString::fromUtf8(frameLine)), QStringLiteral("tessafold.frames"));
    }
    // Connection events are on by default, in a category of their own.
    QCOMPARE(categoryOf(QStringLiteral("目前连接的服务器：")), QStringLiteral("tessafold.link"));
}

void TestTransport::socketOptionsOnEveryConnection()
{
    // Set before a connection exists, Qt drops them: each connection of
    // each client must have them.
    const QString host = m_server->address().toString();
    CCtrlclt ctrl;
    for (int round = 0; round < 2; ++round) {
        QVERIFY(connectLib());
        QTcpSocket* server = lib()->findChild<QTcpSocket*>();
        QCOMPARE(socketOption(server, IPPROTO_TCP, TCP_NODELAY), 1);
        QCOMPARE(socketOption(server, SOL_SOCKET, SO_KEEPALIVE), 1);

        QVERIFY(DevMgr::getInstance()->connectTcpServer(host, m_server->port()));
        QTcpSocket* device = DevMgr::getInstance()->findChild<QTcpSocket*>();
        QCOMPARE(socketOption(device, IPPROTO_TCP, TCP_NODELAY), 1);

        QVERIFY(ctrl.connectTcpServer(host, m_server->port()));
        QCOMPARE(socketOption(ctrl.findChild<QTcpSocket*>(), IPPROTO_TCP, TCP_NODELAY), 1);
    }
    DevMgr::getInstance()->closeConnection();
}

QTEST_GUILESS_MAIN(TestTransport)
#include "tst_transport.moc"
