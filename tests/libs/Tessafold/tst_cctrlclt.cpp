// The window-control client against a simulated wall controller: frames of
// every command byte for byte, the ids and stacking order the controller
// keeps, replies that do not hold what they announce, and the subscription
// command on the server connection.

#include "cctrlclt.h"
#include "tessafoldmanage.h"

#include "simaddress.h"
#include "siminstallation.h"
#include "simthread.h"
#include "wintestsupport.h"

#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QScopeGuard>
#include <QtTest>

using namespace ClientLib;
using namespace WinTest;

namespace {

enum Op { Enum, Open, Close, CloseAll, Move, Layer, ChangeSource, Keep };

tagWINPOSITION rect(qint32 x, qint32 y, quint32 w, quint32 h)
{
    tagWINPOSITION r;
    r.x = x;
    r.y = y;
    r.w = w;
    r.h = h;
    return r;
}

} // namespace

Q_DECLARE_METATYPE(Op)

class TestCtrlclt : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void cleanupTestCase();

    void neverConnectedSendsNothing();
    void commandFrames_data();
    void commandFrames();
    void winOpenTakesTheControllersId();
    void openReplies_data();
    void openReplies();
    void listKeepsTheStackingOrder();
    void listReplies_data();
    void listReplies();
    void listCutToItsTopMost_data();
    void listCutToItsTopMost();
    void commandsChangeTheWall();
    void lateReplyIsNotTakenForTheNext();
    void replyWaitIsWholeNotPerPiece_data();
    void replyWaitIsWholeNotPerPiece();
    void subscriptionIsAwaited();
    void subscriptionsAreToldWithoutWaiting();
    void reconnectClosesTheOldConnection();
    void messageReportOnTheServerConnection();
    void seededControllersServeTheirWindows();
    void demoSeedHasOneControllerPerWall();

private:
    bool connectCtrl() { return m_ctrl->connectTcpServer(SimAddress::nodeText(1), SimWallController::kPort); }
    quint32 nextSeqPeek() { return TessafoldManage::getInstance()->nextSeq(); }
    // The next reply to `command` is [length][seq 1] and these bytes.
    void scriptReply(quint32 command, const QByteArray& afterSeq)
    {
        SimFault f;
        f.command = command;
        f.raw = le32(quint32(4 + afterSeq.size())) + le32(1) + afterSeq;
        m_controller->script(f);
    }

    SimThread* m_thread = nullptr;
    SimWallController* m_controller = nullptr;
    CCtrlclt* m_ctrl = nullptr;
};

void TestCtrlclt::initTestCase()
{
    qRegisterMetaType<Op>();
    m_thread = new SimThread;
    m_controller = m_thread->create<SimWallController>();
    QVERIFY(m_controller->listen(SimAddress::node(1), SimWallController::kPort));
}

void TestCtrlclt::init()
{
    m_controller->clearFaults();
    m_controller->clearRequests();
    m_controller->setWindows({});
    m_ctrl = new CCtrlclt;
}

void TestCtrlclt::cleanup()
{
    delete m_ctrl;
    m_ctrl = nullptr;
}

void TestCtrlclt::cleanupTestCase()
{
    m_controller->shutdown();
    delete m_thread;
}

void TestCtrlclt::neverConnectedSendsNothing()
{
    QVector<tagWININFO*> list;
    tagWININFO info = libWindow(simWindow(0, 0, 0, 100, 100));
    tagWINPOSITION r = rect(1, 2, 3, 4);
    tagCHANGEWININFO change;
    QVERIFY(!m_ctrl->WinEnum(list));
    QVERIFY(!m_ctrl->WinOpen(&info));
    QVERIFY(!m_ctrl->WinClose(1));
    QVERIFY(!m_ctrl->WinCloseAll());
    QVERIFY(!m_ctrl->WinMove(1, r));
    QVERIFY(!m_ctrl->WinLayerSet(1, 1));
    QVERIFY(!m_ctrl->WinChangeSource(&change));
    QVERIFY(!m_ctrl->KeepAlive());
    QVERIFY(list.isEmpty());
    QCOMPARE(info.winId, 0u);
    QTest::qWait(50);
    QCOMPARE(m_controller->connectionCount(), 0);
    QVERIFY(m_controller->requests().isEmpty());
}

void TestCtrlclt::commandFrames_data()
{
    QTest::addColumn<Op>("op");
    QTest::addColumn<quint32>("command");
    QTest::addColumn<QByteArray>("payload");

    QByteArray move = le32(7);
    SimBytes::putI32(move, -120); // a negative x travels as its two's complement
    SimBytes::putI32(move, 40);
    SimBytes::putU32(move, 1920);
    SimBytes::putU32(move, 1080);
    QByteArray change;
    SimBytes::putI32(change, 5);
    SimBytes::putU32(change, 7);
    SimBytes::putUuid(change, simWindow(0, 0, 0, 0, 0).signalId);
    change.append(QByteArray("rtsp://cam/1").leftJustified(256, '\0'));

    QTest::newRow("160 list") << Enum << 160u << QByteArray();
    QTest::newRow("161 open") << Open << 161u << SimWallController::record(simWindow(0, -64, 32, 960, 540));
    QTest::newRow("162 close") << Close << 162u << le32(7);
    QTest::newRow("163 close all") << CloseAll << 163u << QByteArray();
    QTest::newRow("164 move") << Move << 164u << move;
    QTest::newRow("165 layer to the top") << Layer << 165u << (le32(7) + le32(1));
    QTest::newRow("167 change source") << ChangeSource << 167u << change;
    QTest::newRow("182 keep-alive") << Keep << 182u << le32(1688);
}

void TestCtrlclt::commandFrames()
{
    QFETCH(Op, op);
    QFETCH(quint32, command);
    QFETCH(QByteArray, payload);

    m_controller->setWindows({simRecord(7, 0, 0, 100, 100)});
    QVERIFY(connectCtrl());
    QVector<tagWININFO*> list;
    tagWININFO info = libWindow(simWindow(0, -64, 32, 960, 540));
    tagWINPOSITION r = rect(-120, 40, 1920, 1080);
    tagCHANGEWININFO change;
    change.signalType = 5;
    change.winId = 7;
    change.signalId = simWindow(0, 0, 0, 0, 0).signalId;
    std::strcpy(change.cmd, "rtsp://cam/1");

    // The sequence word comes from the library's one process-wide counter.
    const quint32 before = nextSeqPeek();
    bool ok = false;
    switch (op) {
    case Enum: ok = m_ctrl->WinEnum(list); break;
    case Open: ok = m_ctrl->WinOpen(&info); break;
    case Close: ok = m_ctrl->WinClose(7); break;
    case CloseAll: ok = m_ctrl->WinCloseAll(); break;
    case Move: ok = m_ctrl->WinMove(7, r); break;
    case Layer: ok = m_ctrl->WinLayerSet(7, 1); break;
    case ChangeSource: ok = m_ctrl->WinChangeSource(&change); break;
    case Keep: ok = m_ctrl->KeepAlive(); break;
    }
    qDeleteAll(list);
    QVERIFY(ok);
    QCOMPARE(nextSeqPeek(), before + 2);

    const QList<SimRequest> seen = m_controller->requests();
    QCOMPARE(seen.size(), 1);
    QCOMPARE(seen.first().frame,
             le32(quint32(8 + payload.size())) + le32(before + 1) + le32(command) + payload);
}

void TestCtrlclt::winOpenTakesTheControllersId()
{
    m_controller->setWindows({simRecord(5, 0, 0, 10, 10), simRecord(9, 0, 0, 10, 10)});
    QVERIFY(connectCtrl());
    tagWININFO info = libWindow(simWindow(0, 100, 200, 300, 400));
    QVERIFY(m_ctrl->WinOpen(&info));
    QCOMPARE(info.winId, 10u);
    QCOMPARE(m_controller->windowIds(), (QList<quint32>{10, 5, 9}));
    // The controller holds the record it was sent, with its id.
    QCOMPARE(m_controller->windows().first(), bytesOf(&info, sizeof info));
}

void TestCtrlclt::openReplies_data()
{
    QTest::addColumn<QByteArray>("reply"); // after seq: [status][payload]
    QTest::addColumn<bool>("ok");
    QTest::addColumn<quint32>("winId");

    QTest::newRow("id 57") << (le32(0) + le32(57)) << true << 57u;
    QTest::newRow("id and more") << (le32(0) + le32(58) + le32(99)) << true << 58u;
    QTest::newRow("refused") << (le32(3) + le32(59)) << false << 0u;
    QTest::newRow("no id word") << le32(0) << false << 0u;
    QTest::newRow("half an id word") << (le32(0) + QByteArray(2, '\x05')) << false << 0u;
}

void TestCtrlclt::openReplies()
{
    QFETCH(QByteArray, reply);
    QFETCH(bool, ok);
    QFETCH(quint32, winId);

    QVERIFY(connectCtrl());
    scriptReply(SimWallController::WinOpen, reply);
    tagWININFO info = libWindow(simWindow(0, 0, 0, 10, 10));
    QCOMPARE(m_ctrl->WinOpen(&info), ok);
    QCOMPARE(info.winId, winId);
    QVERIFY(m_ctrl->KeepAlive()); // the next exchange reads its own reply
}

void TestCtrlclt::listKeepsTheStackingOrder()
{
    const QList<QByteArray> wall = {simRecord(3, 0, 0, 960, 540), simRecord(1, 960, 0, 960, 540),
                                    simRecord(2, -50, 540, 960, 540)};
    m_controller->setWindows(wall);
    QVERIFY(connectCtrl());

    auto listed = [this] {
        QVector<tagWININFO*> list;
        QList<QByteArray> out;
        if (!m_ctrl->WinEnum(list))
            return QList<QByteArray>{"failed"};
        for (tagWININFO* w : qAsConst(list))
            out.append(bytesOf(w, sizeof *w));
        qDeleteAll(list);
        return out;
    };
    QCOMPARE(listed(), wall);

    tagWININFO info = libWindow(simWindow(0, 10, 10, 100, 100));
    QVERIFY(m_ctrl->WinOpen(&info));
    QCOMPARE(m_controller->windowIds(), (QList<quint32>{4, 3, 1, 2}));
    QVERIFY(m_ctrl->WinLayerSet(1, 1));
    QVERIFY(m_ctrl->WinLayerSet(4, 0));
    QCOMPARE(m_controller->windowIds(), (QList<quint32>{1, 3, 2, 4}));
    QCOMPARE(listed(), m_controller->windows());
}

void TestCtrlclt::listReplies_data()
{
    QTest::addColumn<QByteArray>("reply"); // after seq: [status][payload]
    QTest::addColumn<bool>("ok");
    QTest::addColumn<int>("appended");

    const QByteArray a = simRecord(1, 0, 0, 10, 10);
    const QByteArray b = simRecord(2, 5, 5, 20, 20);
    QTest::newRow("empty wall") << (le32(0) + le32(0)) << true << 0;
    QTest::newRow("two windows") << (le32(0) + le32(2) + a + b) << true << 2;
    QTest::newRow("two windows and surplus") << (le32(0) + le32(2) + a + b + le32(7)) << true << 2;
    QTest::newRow("count above the records") << (le32(0) + le32(3) + a + b) << false << 0;
    QTest::newRow("last record cut") << (le32(0) + le32(2) + a + b.left(319)) << false << 0;
    QTest::newRow("absurd count") << (le32(0) + le32(0xFFFFFFFFu) + a) << false << 0;
    QTest::newRow("no count") << le32(0) << false << 0;
    QTest::newRow("refused with records") << (le32(1) + le32(2) + a + b) << false << 0;
}

void TestCtrlclt::listReplies()
{
    QFETCH(QByteArray, reply);
    QFETCH(bool, ok);
    QFETCH(int, appended);

    QVERIFY(connectCtrl());
    scriptReply(SimWallController::WinEnum, reply);
    // Records are appended to what the vector already holds.
    tagWININFO* mine = new tagWININFO;
    QVector<tagWININFO*> list{mine};
    QCOMPARE(m_ctrl->WinEnum(list), ok);
    QCOMPARE(list.size(), 1 + appended);
    QCOMPARE(list.first(), mine);
    for (int k = 0; k < appended; ++k)
        QCOMPARE(bytesOf(list.at(1 + k), 320), reply.mid(8 + 320 * k, 320));
    qDeleteAll(list);
    QVERIFY(m_ctrl->KeepAlive());
}

void TestCtrlclt::listCutToItsTopMost_data()
{
    QTest::addColumn<int>("windows"); // on the controller, top-most first
    QTest::addColumn<int>("limit");
    QTest::newRow("fewer than the limit") << 3 << 5;
    QTest::newRow("as many as the limit") << 5 << 5;
    QTest::newRow("one more") << 6 << 5;
    // The simulated controller sends the list's head at once and the rest
    // as it makes it: the reply's length then sets the wait.
    QTest::newRow("20,000 of them") << 20000 << 1024;
    QTest::newRow("none wanted") << 4 << 0;
}

void TestCtrlclt::listCutToItsTopMost()
{
    QFETCH(int, windows);
    QFETCH(int, limit);
    QList<QByteArray> records;
    for (int i = 0; i < windows; ++i)
        records.append(simRecord(quint32(i + 1), i, 2 * i, 100, 50));
    m_controller->setWindows(records);
    QVERIFY(connectCtrl());
    QVector<tagWININFO*> list;
    quint32 listed = 0;
    QVERIFY(m_ctrl->WinEnum(list, limit, &listed));
    QCOMPARE(listed, quint32(windows));
    // Only the top-most are made; the rest are not decoded at all.
    QCOMPARE(list.size(), qMin(windows, limit));
    for (int k = 0; k < list.size(); ++k)
        QCOMPARE(bytesOf(list.at(k), 320), records.at(k));
    qDeleteAll(list);
    QVERIFY(m_ctrl->KeepAlive()); // the whole reply was taken
}

void TestCtrlclt::commandsChangeTheWall()
{
    m_controller->setWindows({simRecord(1, 0, 0, 100, 100), simRecord(2, 100, 0, 100, 100)});
    QVERIFY(connectCtrl());

    tagWINPOSITION r = rect(-100, 50, 640, 360);
    QVERIFY(m_ctrl->WinMove(2, r));
    SimWallController::Window moved = SimWallController::window(m_controller->windows().at(1));
    QCOMPARE(moved.x, -100);
    QCOMPARE(moved.y, 50);
    QCOMPARE(moved.w, 640u);
    QCOMPARE(moved.h, 360u);

    tagCHANGEWININFO change;
    change.signalType = 5;
    change.winId = 1;
    change.signalId = QUuid::createUuid();
    std::strcpy(change.cmd, "rtsp://10.0.0.9/main");
    QVERIFY(m_ctrl->WinChangeSource(&change));
    const SimWallController::Window changed = SimWallController::window(m_controller->windows().at(0));
    QCOMPARE(changed.signalType, 5);
    QCOMPARE(changed.signalId, change.signalId);
    QCOMPARE(changed.cmd, bytesOf(change.cmd, 256));
    QCOMPARE(changed.x, 0); // the rectangle stays

    QVERIFY(!m_ctrl->WinClose(99)); // the controller has no such window
    QVERIFY(m_ctrl->WinClose(1));
    QCOMPARE(m_controller->windowIds(), QList<quint32>{2});
    QVERIFY(m_ctrl->WinCloseAll());
    QVERIFY(m_controller->windows().isEmpty());
    m_controller->script(SimFault::failWith(SimWallController::KeepAlive, 2, false));
    QVERIFY(!m_ctrl->KeepAlive());
    QVERIFY(m_ctrl->KeepAlive()); // a refused command leaves the client connected
}

void TestCtrlclt::lateReplyIsNotTakenForTheNext()
{
    QVERIFY(connectCtrl());
    // Late by far more than the wait: however slow the machine, it cannot
    // pass for the first exchange's.
    m_controller->script(SimFault::delay(SimWallController::KeepAlive, 1500));
    m_controller->script(SimFault::failWith(SimWallController::KeepAlive, 6, false));
    QByteArray reply;
    QByteArray keepAlive = le32(12) + le32(nextSeqPeek()) + le32(182) + le32(1688);
    const int sent = m_controller->repliesSent();
    QVERIFY(!m_ctrl->sendData(keepAlive, true, reply, 100));
    // The late status 0 is on its way.
    QTRY_COMPARE(m_controller->repliesSent(), sent + 1);
    QVERIFY(!m_ctrl->KeepAlive()); // judged on its own status 6
    QVERIFY(m_ctrl->KeepAlive());
}

void TestCtrlclt::replyWaitIsWholeNotPerPiece_data()
{
    // A keep-alive's reply of 12 + `body` bytes: its head at once, the rest
    // in `pieces` pieces `gapMs` apart; each piece well inside the further
    // wait, the whole of it past the exchange's wait of 400 ms or not.
    QTest::addColumn<int>("body");
    QTest::addColumn<int>("pieces");
    QTest::addColumn<int>("gapMs");
    QTest::addColumn<bool>("ok");
    QTest::newRow("whole inside the wait") << 0 << 1 << 0 << true;
    QTest::newRow("late, whole inside the wait") << 0 << 1 << 100 << true;
    QTest::newRow("the status a byte at a time") << 0 << 4 << 200 << false;
    QTest::newRow("a body of 2 KiB in 12 pieces") << 2048 << 12 << 150 << false;
}

void TestCtrlclt::replyWaitIsWholeNotPerPiece()
{
    QFETCH(int, body);
    QFETCH(int, pieces);
    QFETCH(int, gapMs);
    QFETCH(bool, ok);
    QVERIFY(connectCtrl());
    const quint32 seq = nextSeqPeek() + 1;
    SimFault f;
    f.command = SimWallController::KeepAlive;
    f.raw = le32(quint32(8 + body)) + le32(seq) + le32(0) + QByteArray(body, '\0');
    // The length word and the sequence word at once, then the rest.
    f.pieces.append(8);
    const int rest = 4 + body;
    for (int i = 0; i < pieces - 1; ++i)
        f.pieces.append(rest / pieces);
    f.gapMs = gapMs;
    m_controller->script(f);
    QByteArray reply;
    const QByteArray keepAlive = le32(12) + le32(TessafoldManage::nextSeq()) + le32(182) + le32(1688);
    QCOMPARE(m_ctrl->sendData(keepAlive, true, reply, 400), ok);
    // A new connection serves at once whatever the last one left.
    QVERIFY(connectCtrl());
    QVERIFY(m_ctrl->KeepAlive());
}

void TestCtrlclt::subscriptionIsAwaited()
{
    CCtrlclt::setWaitsForTest(0, 10000);
    const auto restore = qScopeGuard([] { CCtrlclt::setWaitsForTest(0, 0); });
    QVERIFY(!m_ctrl->awaitSubscription()); // no notification thread
    QCOMPARE(m_ctrl->subscriptions(), 0);
    QVERIFY(connectCtrl());
    // Answered after the notification thread's first moments.
    m_controller->script(SimFault::delay(SimWallController::MsgReport, 400));
    m_ctrl->SetMsgCB(nullptr, nullptr);
    QVERIFY(m_ctrl->awaitSubscription());
    QCOMPARE(m_controller->subscriberCount(), 1);
    QCOMPARE(m_ctrl->subscriptions(), 1);
    // The notification link lost and made again counts once more.
    m_controller->dropSubscribers();
    QTRY_COMPARE(m_ctrl->subscriptions(), 2);
    QVERIFY(m_ctrl->awaitSubscription());

    // Refused: not waited for once the refusal has come, however long the
    // wait may be.
    CCtrlclt::setWaitsForTest(0, 120000);
    m_controller->script(SimFault::failWith(SimWallController::MsgReport, 1, false));
    QVERIFY(connectCtrl());
    QCOMPARE(m_ctrl->subscriptions(), 0);
    m_ctrl->SetMsgCB(nullptr, nullptr);
    QElapsedTimer clock;
    clock.start();
    QVERIFY(!m_ctrl->awaitSubscription());
    QVERIFY(clock.elapsed() < 60000);
    QCOMPARE(m_ctrl->subscriptions(), 0);
}

void TestCtrlclt::subscriptionsAreToldWithoutWaiting()
{
    const auto forget = qScopeGuard([this] { m_ctrl->setSubscribedHandler(nullptr); });
    QCOMPARE(m_ctrl->subscriptions(), 0);
    int told = 0;
    m_ctrl->setSubscribedHandler([&told] { ++told; });
    QVERIFY(connectCtrl());
    // New notification threads, one after the other, return at once: ten
    // take less than a pause of 100 ms each would.
    QElapsedTimer clock;
    clock.start();
    for (int i = 0; i < 10; ++i)
        m_ctrl->SetMsgCB(nullptr, nullptr);
    QVERIFY2(clock.elapsed() < 500, qPrintable(QString::number(clock.elapsed())));
    QTRY_COMPARE(m_controller->subscriberCount(), 1);
    QTRY_COMPARE(told, 1);
    // The threads told to end have gone: this client's own connection and
    // the last thread's are left.
    QTRY_COMPARE(m_controller->connectionCount(), 2);

    // A subscription answered late: SetMsgCB does not wait for it; it is
    // told in this thread once it has come, and counted.
    QVERIFY(connectCtrl());
    m_controller->script(SimFault::delay(SimWallController::MsgReport, 600));
    told = 0;
    m_ctrl->SetMsgCB(nullptr, nullptr);
    QCOMPARE(m_ctrl->subscriptions(), 0);
    QTRY_COMPARE(told, 1);
    QCOMPARE(m_ctrl->subscriptions(), 1);
    QCOMPARE(m_controller->subscriberCount(), 1);
    // The notification link lost and made again is told and counted once more.
    m_controller->dropSubscribers();
    QTRY_COMPARE(told, 2);
    QCOMPARE(m_ctrl->subscriptions(), 2);

    // A thread told to end tells nothing more, even of a subscription it
    // had taken before this thread heard of it: no events are handled here
    // until it has been told to end.
    m_ctrl->SetMsgCB(nullptr, nullptr);
    QElapsedTimer taking;
    taking.start();
    while (m_ctrl->subscriptions() == 0 && taking.elapsed() < 30000)
        QThread::msleep(5);
    QCOMPARE(m_ctrl->subscriptions(), 1);
    m_ctrl->closeMsgCB();
    QTest::qWait(300);
    QCOMPARE(told, 2);

    // Refused: nothing told, nothing counted.
    m_controller->script(SimFault::failWith(SimWallController::MsgReport, 1, false));
    QVERIFY(connectCtrl());
    const int subscribes = m_controller->requestCount(183);
    const int replies = m_controller->repliesSent();
    m_ctrl->SetMsgCB(nullptr, nullptr);
    QTRY_COMPARE(m_controller->requestCount(183), subscribes + 1);
    QTRY_VERIFY(m_controller->repliesSent() > replies);
    QTest::qWait(200);
    QCOMPARE(told, 2);
    QCOMPARE(m_ctrl->subscriptions(), 0);
}

void TestCtrlclt::reconnectClosesTheOldConnection()
{
    QVERIFY(connectCtrl());
    QVERIFY(m_ctrl->KeepAlive());
    QVERIFY(connectCtrl());
    QVERIFY(m_ctrl->KeepAlive());
    QTRY_COMPARE(m_controller->connectionCount(), 1);
    const QList<SimRequest> seen = m_controller->requests();
    QCOMPARE(seen.size(), 2);
    QVERIFY(seen.at(0).connection != seen.at(1).connection);

    QElapsedTimer clock;
    clock.start();
    QVERIFY(!m_ctrl->connectTcpServer(SimAddress::nodeText(250), SimWallController::kPort));
    QVERIFY(clock.elapsed() < 600);
    QVERIFY(!m_ctrl->KeepAlive());
    QTRY_COMPARE(m_controller->connectionCount(), 0);
}

void TestCtrlclt::messageReportOnTheServerConnection()
{
    TessafoldManage* lib = TessafoldManage::getInstance();
    QVERIFY(!lib->SetMessageReport(true)); // not connected: nothing is sent
    QVERIFY(lib->connectTcpServer(SimAddress::nodeText(1), SimWallController::kPort));
    const quint32 before = nextSeqPeek();
    QVERIFY(lib->SetMessageReport(true));
    QTRY_COMPARE(m_controller->subscriberCount(), 1);
    QVERIFY(lib->SetMessageReport(false));
    QTRY_COMPARE(m_controller->subscriberCount(), 0);
    m_controller->script(SimFault::failWith(SimWallController::MsgReport, 2, false));
    QVERIFY(!lib->SetMessageReport(true));
    lib->closeConnection();

    const QList<SimRequest> seen = m_controller->requests(183);
    QCOMPARE(seen.size(), 3);
    QCOMPARE(seen.at(0).frame, le32(12) + le32(before + 1) + le32(183) + le32(0));
    QCOMPARE(seen.at(1).frame, le32(12) + le32(before + 2) + le32(183) + le32(1));
}

void TestCtrlclt::seededControllersServeTheirWindows()
{
    const QByteArray json = QStringLiteral(R"({
        "dataServer": {"address": "%1", "port": 8200},
        "wallControllers": [
            {"address": "%2", "windows": [
                {"winId": 8, "signalType": 2, "x": -10, "y": 0, "w": 960, "h": 540,
                 "signalId": "{a0a1a2a3-b0b1-c0c1-090a-0b0c0d0e0f10}"},
                {"signalType": 3, "x": 960, "y": 0, "w": 960, "h": 540},
                {"winId": 2, "signalType": 1, "x": 0, "y": 540, "w": 1920, "h": 540}
            ]},
            {"address": "%3"}
        ]})")
                               .arg(SimAddress::nodeText(40), SimAddress::nodeText(41), SimAddress::nodeText(42))
                               .toUtf8();
    SimInstallation installation;
    QString error;
    QVERIFY2(installation.load(QJsonDocument::fromJson(json).object(), &error), qPrintable(error));
    QVERIFY2(installation.start(&error), qPrintable(error));
    QCOMPARE(installation.wallControllers().size(), 2);

    QVERIFY(m_ctrl->connectTcpServer(SimAddress::nodeText(41), SimWallController::kPort));
    QVector<tagWININFO*> list;
    QVERIFY(m_ctrl->WinEnum(list));
    QCOMPARE(list.size(), 3);
    // Top-most first as seeded; the window without an id got the next free one.
    QCOMPARE(list.at(0)->winId, 8u);
    QCOMPARE(list.at(1)->winId, 9u);
    QCOMPARE(list.at(2)->winId, 2u);
    QCOMPARE(list.at(0)->rect.x, -10);
    QCOMPARE(list.at(0)->signalId, QUuid(QStringLiteral("{a0a1a2a3-b0b1-c0c1-090a-0b0c0d0e0f10}")));
    QCOMPARE(list.at(1)->signalType, 3);
    qDeleteAll(list);
    list.clear();

    QVERIFY(m_ctrl->connectTcpServer(SimAddress::nodeText(42), SimWallController::kPort));
    QVERIFY(m_ctrl->WinEnum(list));
    QVERIFY(list.isEmpty());
    m_ctrl->closeConnection();

    QJsonObject bad = QJsonDocument::fromJson(json).object();
    bad.insert(QStringLiteral("wallControllers"), QJsonArray{QJsonObject{{"windows", QJsonArray()}}});
    SimInstallation other;
    QVERIFY(!other.load(bad, &error));
    QVERIFY(error.contains(QStringLiteral("address")));
}

void TestCtrlclt::demoSeedHasOneControllerPerWall()
{
    QJsonObject seed;
    QString error;
    QVERIFY2(SimInstallation::readSeedFile(QStringLiteral(VELMORANT_DEMO_SEED), &seed, &error), qPrintable(error));
    SimInstallation installation;
    QVERIFY2(installation.load(seed, &error), qPrintable(error));
    QCOMPARE(installation.wallControllers().size(), 4);
    QStringList addresses;
    for (const QJsonValue& v : seed.value(QStringLiteral("wallControllers")).toArray())
        addresses.append(v.toObject().value(QStringLiteral("address")).toString());
    // The seed's walls have their master nodes at exactly these addresses.
    QCOMPARE(addresses, (QStringList{"127.0.0.21", "127.0.0.22", "127.0.0.23", "127.0.0.24"}));
}

QTEST_GUILESS_MAIN(TestCtrlclt)
#include "tst_cctrlclt.moc"
