// Pushed window notifications through CCtrlclt's notification thread, from
// a simulated wall controller to a receiver's masterNotify(int, char*): what
// each command pushes, frames that cannot be delivered and what follows
// them, pause and resume, refusal, loss and retry, prompt shutdown, copies
// whose receiver is gone, and what waits for a receiver whose thread is busy:
// bounded in number, a window's newer move in place of its older one however
// much waits, moves of windows a receiver does not show dropped as read
// (whatever ids a controller uses, however it frames them), and handed over
// a batch at a time, paced by the receiver's repaints, that a receiver may
// end.

#include "cctrlclt.h"
#include "cmsgthread.h"
#include "shownwindows.h"

#include "simaddress.h"
#include "simnotifymix.h"
#include "simshownwall.h"
#include "simthread.h"
#include "simwait.h"
#include "wintestsupport.h"

#include <QElapsedTimer>
#include <QMutex>
#include <QPointer>
#include <QScopeGuard>
#include <QtTest>

#include <functional>
#include <memory>
#include <mutex>
#include <tuple>

using namespace ClientLib;
using namespace WinTest;

namespace {

// Bytes a receiver may read for each notification type.
int copySize(int type)
{
    switch (type) {
    case 161: return 320;
    case 164: return 20;
    case 165: case 166: case 174: return 8;
    case 167: return 280;
    case 171: return 304;
    case 162: case 163: case 172: case 173: return 4;
    default: return 0;
    }
}

// Written by the notification thread's messages, read by the test's (a
// standard mutex, which the thread checker sees through).
std::mutex g_logMutex;
QStringList g_log;
QtMessageHandler g_previousHandler = nullptr;

void recordingHandler(QtMsgType type, const QMessageLogContext& ctx, const QString& msg)
{
    {
        const std::lock_guard<std::mutex> lock(g_logMutex);
        g_log.append(msg);
    }
    g_previousHandler(type, ctx, msg);
}

int loggedWith(const QString& text)
{
    const std::lock_guard<std::mutex> lock(g_logMutex);
    return g_log.filter(text).size();
}

void clearLog()
{
    const std::lock_guard<std::mutex> lock(g_logMutex);
    g_log.clear();
}

// The windows a wall shows at most, as the wall panel keeps them.
constexpr int kShown = 1024;
// The type of a last notification that nothing merges or drops: once it
// waits, everything before it was read.
constexpr int kLast = 172;

// Moves a controller pushes: (strategy, count) after one another.
using Moves = QList<QPair<int, int>>;

// Where the controller ends a window: its rectangle's 16 bytes.
QByteArray rectOf(const QByteArray& record)
{
    return record.mid(8, 16);
}

} // namespace

// Stands for the wall panel: takes each copy and frees it as the panel does.
class Receiver : public QObject
{
    Q_OBJECT

public:
    struct Got {
        int type;
        QByteArray bytes;
    };
    QList<Got> got;
    QList<int> types() const
    {
        QList<int> out;
        for (const Got& g : got)
            out.append(g.type);
        return out;
    }

    // Run once, from within the first notification after it is set.
    std::function<void()> onFirst;

    // With a cost set, each notification takes itemMs, and the first of a
    // batch has a repaint of repaintMs posted as the wall panel's update()
    // posts one (after the batch, with low priority). Each batch's first
    // and last notification and the end of its repaint, on this clock.
    int itemMs = 0;
    int repaintMs = 0;
    struct Batch {
        qint64 first = 0;
        qint64 last = 0;
        qint64 repainted = 0;
        qint64 repaintTook = 0;
        int handed = 0;
    };
    QList<Batch> batches;
    QElapsedTimer clock;

public slots:
    void masterNotify(int msg, char* pMsg)
    {
        got.append({msg, QByteArray(pMsg, copySize(msg))});
        delete[] pMsg;
        if (itemMs > 0 || repaintMs > 0) {
            if (batches.isEmpty() || batches.last().repainted) {
                batches.append(Batch{clock.elapsed()});
                QCoreApplication::postEvent(this, new QEvent(QEvent::User), Qt::LowEventPriority);
            }
            QThread::msleep(ulong(itemMs));
            batches.last().last = clock.elapsed();
            ++batches.last().handed;
        }
        if (onFirst) {
            const auto run = std::move(onFirst);
            onFirst = nullptr;
            run();
        }
    }

protected:
    bool event(QEvent* e) override
    {
        if (e->type() != QEvent::User)
            return QObject::event(e);
        const qint64 from = clock.elapsed();
        QThread::msleep(ulong(repaintMs));
        batches.last().repainted = clock.elapsed();
        batches.last().repaintTook = batches.last().repainted - from;
        return true;
    }
};

// Stands for the wall panel as it keeps windows (SimShownWall: kShown at
// most, a moved window raised), and says which it shows as the panel does.
class ShowingReceiver : public QObject, public ShownWindows
{
    Q_OBJECT
    Q_INTERFACES(ShownWindows)

public:
    // Notifications handed over, those of type kLast, and a repaint's cost.
    int handled = 0;
    int lastOnes = 0;
    int repaintMs = 0;
    // Run with each notification's type before it is applied.
    std::function<void(int)> onNotify;

    void load(const QList<QByteArray>& records)
    {
        QMutexLocker lock(&m_mutex);
        m_wall.load(records);
    }
    bool showsWindow(quint32 winId) const override
    {
        QMutexLocker lock(&m_mutex);
        return m_wall.shows(winId);
    }
    // Read on this object's thread, which alone changes it.
    const SimShownWall& wall() const { return m_wall; }

public slots:
    void masterNotify(int msg, char* pMsg)
    {
        const std::unique_ptr<char[]> owned(pMsg);
        ++handled;
        if (onNotify)
            onNotify(msg);
        if (msg == kLast)
            ++lastOnes;
        {
            QMutexLocker lock(&m_mutex);
            m_wall.apply(quint32(msg), QByteArray(pMsg, copySize(msg)));
        }
        if (repaintMs > 0 && !m_repaintPosted) {
            m_repaintPosted = true;
            QCoreApplication::postEvent(this, new QEvent(QEvent::User), Qt::LowEventPriority);
        }
    }

protected:
    bool event(QEvent* e) override
    {
        if (e->type() != QEvent::User)
            return QObject::event(e);
        m_repaintPosted = false;
        QThread::msleep(ulong(repaintMs));
        return true;
    }

private:
    mutable QMutex m_mutex; // the notification thread asks what it shows
    SimShownWall m_wall{kShown};
    bool m_repaintPosted = false;
};

class TestMsgThread : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void cleanupTestCase();

    void everyCommandIsNotified();
    void notificationFrames_data();
    void notificationFrames();
    void splitNotificationIsDeliveredOnce();
    void stalledNotificationIsDroppedInFrame();
    void pauseHoldsNotificationsInOrder();
    void refusedSubscriptionIsKeptAndNotRepeated();
    void idleWaitsKeepTheSubscription();
    void lostConnectionIsRenewed();
    void unreachableControllerIsRetriedEveryFourSeconds();
    void deletingTheClientReturnsPromptly_data();
    void deletingTheClientReturnsPromptly();
    void copiesWhoseReceiverIsGoneAreFreed_data();
    void copiesWhoseReceiverIsGoneAreFreed();
    void aNewerMoveTakesTheOlderOnesPlace_data();
    void aNewerMoveTakesTheOlderOnesPlace();
    void waitingNotificationsAreBounded();
    void movesOfEveryShownWindowMergeWhileTheReceiverIsBusy();
    void movesSpreadOverMoreWindowsAreHeldBack();
    void movesOfWindowsNotShownDoNotHoldTheReader_data();
    void movesOfWindowsNotShownDoNotHoldTheReader();
    void aMoveReadWhileItsOpeningIsHandledIsKept();
    void aRandomMixEndsAsTheControllerLeftIt_data();
    void aRandomMixEndsAsTheControllerLeftIt();
    void batchesAndPausesFollowTheReceiversRepaints();
    void aReceiverThatEndsTheThreadEndsTheBatch_data();
    void aReceiverThatEndsTheThreadEndsTheBatch();

private:
    bool connectCtrl() { return m_ctrl->connectTcpServer(SimAddress::nodeText(1), SimWallController::kPort); }
    // Connects, starts the notification thread and waits for its subscription.
    bool subscribe();
    // A notification thread of its own, subscribed.
    std::unique_ptr<CMsgThread> subscribedThread();
    // Blocks this thread, the receiver's, without handling its events until
    // `n` notifications wait for it; false once the reader has made no
    // progress (nothing more waiting, dropped, or taken from the
    // controller's flood) for SimWait::kStallMs, however long it took before.
    bool blockUntilWaiting(const CMsgThread& thread, int n) const;
    // Every window's last move handed over, in the order of the last moves.
    bool handedTheLastMoves(const QList<Receiver::Got>& got) const;
    // The receiver shows what one that missed nothing shows, and each of
    // its windows is where the controller has it.
    bool showsTheControllersWindows(const SimShownWall& shown, const SimShownWall& reference) const;
    QByteArray good() const { return SimWallController::notification(162, le32(77)); }

    SimThread* m_thread = nullptr;
    SimWallController* m_controller = nullptr;
    CCtrlclt* m_ctrl = nullptr;
    Receiver* m_receiver = nullptr;
};

void TestMsgThread::initTestCase()
{
    m_thread = new SimThread;
    m_controller = m_thread->create<SimWallController>();
    QVERIFY(m_controller->listen(SimAddress::node(1), SimWallController::kPort));
}

void TestMsgThread::init()
{
    // Nothing a row before pushed reaches this one.
    m_controller->stopFlood();
    m_controller->clearFaults();
    m_controller->clearRequests();
    m_controller->setWindows({});
    m_ctrl = new CCtrlclt;
    m_receiver = new Receiver;
}

void TestMsgThread::cleanup()
{
    m_controller->stopFlood();
    delete m_ctrl;
    m_ctrl = nullptr;
    delete m_receiver;
    m_receiver = nullptr;
    QTRY_COMPARE(m_controller->connectionCount(), 0);
}

void TestMsgThread::cleanupTestCase()
{
    m_controller->shutdown();
    delete m_thread;
}

bool TestMsgThread::subscribe()
{
    if (!connectCtrl())
        return false;
    m_ctrl->SetMsgCB(nullptr, m_receiver);
    return QTest::qWaitFor([this] { return m_controller->subscriberCount() == 1; }, 30000);
}

std::unique_ptr<CMsgThread> TestMsgThread::subscribedThread()
{
    std::unique_ptr<CMsgThread> thread(new CMsgThread(SimAddress::nodeText(1), nullptr, m_receiver));
    if (!QTest::qWaitFor([this] { return m_controller->subscriberCount() == 1; }, 30000))
        return nullptr;
    return thread;
}

bool TestMsgThread::blockUntilWaiting(const CMsgThread& thread, int n) const
{
    const auto progress = [&] {
        return std::make_tuple(thread.waiting(), thread.droppedMoves(), m_controller->floodedCount());
    };
    auto last = progress();
    QElapsedTimer still;
    still.start();
    while (thread.waiting() != n) {
        const auto now = progress();
        if (now != last) {
            last = now;
            still.restart();
        } else if (still.elapsed() > SimWait::kStallMs) {
            qWarning("the reader made no progress for %d ms: %d of %d waiting", SimWait::kStallMs, thread.waiting(), n);
            return false;
        }
        QThread::msleep(5);
    }
    return true;
}

bool TestMsgThread::handedTheLastMoves(const QList<Receiver::Got>& got) const
{
    const QHash<quint32, SimWallController::Rect> last = m_controller->lastMoves();
    QHash<quint32, QByteArray> handed;
    QList<quint32> order;
    for (const Receiver::Got& g : got) {
        if (g.type != 164)
            continue;
        const quint32 id = SimBytes::u32(g.bytes, 0);
        handed.insert(id, g.bytes);
        order.removeOne(id);
        order.append(id);
    }
    if (order != m_controller->lastMoveOrder()) {
        qWarning("the order of the last moves is not kept");
        return false;
    }
    for (auto it = last.cbegin(); it != last.cend(); ++it) {
        if (handed.value(it.key()) != SimWallController::movePayload(it.key(), it.value())) {
            qWarning("window %u is not where its last move put it", it.key());
            return false;
        }
    }
    return true;
}

bool TestMsgThread::showsTheControllersWindows(const SimShownWall& shown, const SimShownWall& reference) const
{
    if (shown.order() != reference.order()) {
        qWarning("%d windows shown, %d by a receiver that missed nothing, or in another order",
                 shown.order().size(), reference.order().size());
        return false;
    }
    QHash<quint32, QByteArray> truth;
    for (const QByteArray& record : m_controller->windows())
        truth.insert(SimBytes::u32(record, 4), rectOf(record));
    for (quint32 id : shown.order()) {
        if (shown.rect(id) != reference.rect(id) || !truth.contains(id) || shown.rect(id) != truth.value(id)) {
            qWarning("window %u is not where the controller has it", id);
            return false;
        }
    }
    return true;
}

void TestMsgThread::everyCommandIsNotified()
{
    m_controller->setWindows({simRecord(4, 0, 0, 100, 100)});
    QVERIFY(subscribe());

    const SimWallController::Window opened = simWindow(0, 10, 20, 640, 480);
    tagWININFO info = libWindow(opened);
    QVERIFY(m_ctrl->WinOpen(&info));
    QCOMPARE(info.winId, 5u);
    tagWINPOSITION r;
    r.x = -30;
    r.y = 40;
    r.w = 800;
    r.h = 600;
    QVERIFY(m_ctrl->WinMove(5, r));
    QVERIFY(m_ctrl->WinLayerSet(4, 1));
    tagCHANGEWININFO change;
    change.signalType = 3;
    change.winId = 4;
    change.signalId = QUuid::createUuid();
    std::strcpy(change.cmd, "new source");
    QVERIFY(m_ctrl->WinChangeSource(&change));
    QVERIFY(m_ctrl->WinClose(5));
    QVERIFY(m_ctrl->WinCloseAll());

    QTRY_COMPARE(m_receiver->types(), (QList<int>{161, 164, 165, 167, 162, 163}));
    SimWallController::Window withId = opened;
    withId.winId = 5;
    QByteArray move = le32(5);
    SimBytes::putI32(move, -30);
    SimBytes::putI32(move, 40);
    SimBytes::putU32(move, 800);
    SimBytes::putU32(move, 600);
    const QList<QByteArray> expected = {SimWallController::record(withId), move, le32(4) + le32(1),
                                        bytesOf(&change, sizeof change), le32(5), le32(0)};
    for (int i = 0; i < expected.size(); ++i)
        QCOMPARE(m_receiver->got.at(i).bytes, expected.at(i));
}

void TestMsgThread::notificationFrames_data()
{
    QTest::addColumn<QByteArray>("frame");       // pushed just before a good one
    QTest::addColumn<int>("type");               // what it delivers; 0: nothing
    QTest::addColumn<QByteArray>("copy");
    QTest::addColumn<bool>("reconnects");        // the stream was lost with it

    QByteArray pattern;
    for (int i = 0; i < 2100; ++i)
        pattern.append(char(i * 7 + 1));
    auto frame = [](quint32 type, const QByteArray& payload) {
        return SimWallController::notification(type, payload, 0xC0FFEE);
    };
    const QList<int> table = {161, 162, 163, 164, 165, 166, 167, 171, 172, 173, 174};
    for (int type : table) {
        const QByteArray payload = pattern.left(copySize(type));
        QTest::addRow("type %d, %d bytes", type, copySize(type)) << frame(type, payload) << type << payload << false;
    }
    QTest::newRow("161 with 100 bytes: padded with zeros")
        << frame(161, pattern.left(100)) << 161 << (pattern.left(100) + QByteArray(220, '\0')) << false;
    QTest::newRow("164 without payload") << frame(164, QByteArray()) << 164 << QByteArray(20, '\0') << false;
    QTest::newRow("162 with 12 bytes: the first 4 taken")
        << frame(162, pattern.left(12)) << 162 << pattern.left(4) << false;
    QTest::newRow("largest body taken (2048)")
        << frame(167, pattern.left(2040)) << 167 << pattern.left(280) << false;
    QTest::newRow("oversize by one (2049), drained") << frame(161, pattern.left(2041)) << 0 << QByteArray() << false;
    QTest::newRow("oversize 3000 with frame-like bytes, drained")
        << frame(161, QByteArray(2000, '\0') + frame(163, le32(1)).repeated(74)) << 0 << QByteArray() << false;
    QTest::newRow("unknown type 170") << frame(170, pattern.left(8)) << 0 << QByteArray() << false;
    QTest::newRow("unknown type 0") << frame(0, QByteArray()) << 0 << QByteArray() << false;
    QTest::newRow("zero length") << le32(0) << 0 << QByteArray() << false;
    QTest::newRow("no type word") << (le32(4) + le32(0xC0FFEE)) << 0 << QByteArray() << false;
    QTest::newRow("half a type word") << (le32(6) + le32(0xC0FFEE) + QByteArray("\xA2\x00", 2)) << 0
                                      << QByteArray() << false;
    QTest::newRow("negative length") << (le32(quint32(-8)) + le32(0) + le32(162) + le32(9)) << 0 << QByteArray()
                                     << true;
    QTest::newRow("absurd length") << (le32(0x7FFFFFFF) + le32(0) + le32(162)) << 0 << QByteArray() << true;
}

void TestMsgThread::notificationFrames()
{
    QFETCH(QByteArray, frame);
    QFETCH(int, type);
    QFETCH(QByteArray, copy);
    QFETCH(bool, reconnects);

    QVERIFY(subscribe());
    m_controller->pushRaw(frame + good());
    if (reconnects) {
        // The length word can belong to no frame: the thread starts afresh
        // on a new connection, and what followed on the old one is gone.
        QTRY_COMPARE(m_controller->requestCount(183), 2);
        QTRY_COMPARE(m_controller->subscriberCount(), 1);
        m_controller->pushRaw(good());
    }
    QList<int> expected;
    if (type)
        expected << type;
    expected << 162;
    QTRY_COMPARE(m_receiver->types(), expected);
    QTest::qWait(100);
    QCOMPARE(m_receiver->types(), expected);
    if (type)
        QCOMPARE(m_receiver->got.first().bytes, copy);
    QCOMPARE(m_receiver->got.last().bytes, le32(77));
}

void TestMsgThread::splitNotificationIsDeliveredOnce()
{
    QVERIFY(subscribe());
    m_controller->scriptPush(SimFault::split(161, {3, 9, 200}, 60));
    const QByteArray record = simRecord(12, 1, 2, 3, 4);
    m_controller->notify(161, record);
    m_controller->notify(162, le32(12)); // queued behind the split one
    QTRY_COMPARE(m_receiver->types(), (QList<int>{161, 162}));
    QCOMPARE(m_receiver->got.at(0).bytes, record);
    QCOMPARE(m_receiver->got.at(1).bytes, le32(12));
}

void TestMsgThread::stalledNotificationIsDroppedInFrame()
{
    QVERIFY(subscribe());
    clearLog();
    g_previousHandler = qInstallMessageHandler(recordingHandler);
    const auto restore = qScopeGuard([] { qInstallMessageHandler(g_previousHandler); });
    // Six bytes, then nothing for longer than a body may take: the rest
    // comes only once the thread has given the frame up.
    const QByteArray stalled = SimWallController::notification(161, simRecord(12, 1, 2, 3, 4));
    m_controller->pushRaw(stalled.left(6));
    QTRY_COMPARE_WITH_TIMEOUT(loggedWith(QStringLiteral("incomplete")), 1, 30000);
    m_controller->pushRaw(stalled.mid(6) + SimWallController::notification(162, le32(12)));
    // The rest of the stalled frame came late and was skipped whole.
    QTRY_COMPARE(m_receiver->types(), QList<int>{162});
    QCOMPARE(m_receiver->got.first().bytes, le32(12));
    QCOMPARE(m_controller->requestCount(183), 1);
}

void TestMsgThread::pauseHoldsNotificationsInOrder()
{
    QVERIFY(subscribe());
    m_ctrl->setWaitMSgCB(true);
    tagWININFO info = libWindow(simWindow(0, 0, 0, 10, 10));
    for (int i = 0; i < 3; ++i)
        QVERIFY(m_ctrl->WinOpen(&info));
    QVERIFY(m_ctrl->WinClose(2));
    QTest::qWait(600);
    QVERIFY(m_receiver->got.isEmpty());

    m_ctrl->setWaitMSgCB(false);
    QTRY_COMPARE(m_receiver->types(), (QList<int>{161, 161, 161, 162}));
    for (quint32 id = 1; id <= 3; ++id)
        QCOMPARE(SimBytes::u32(m_receiver->got.at(int(id) - 1).bytes, 4), id);
    m_ctrl->setWaitMSgCB(false); // resuming twice is harmless
    QVERIFY(m_ctrl->WinCloseAll());
    QTRY_COMPARE(m_receiver->got.size(), 5);
}

void TestMsgThread::refusedSubscriptionIsKeptAndNotRepeated()
{
    m_controller->script(SimFault::failWith(SimWallController::MsgReport, 1, false));
    clearLog();
    g_previousHandler = qInstallMessageHandler(recordingHandler);
    CMsgThread* thread = new CMsgThread(SimAddress::nodeText(1), nullptr, m_receiver);
    QTRY_COMPARE(m_controller->requestCount(183), 1);
    QTRY_COMPARE(loggedWith(QStringLiteral("refused")), 1);
    qInstallMessageHandler(g_previousHandler);
    QCOMPARE(m_controller->subscriberCount(), 0);

    // The thread reads the kept connection after its retry interval.
    m_controller->pushToAll(good());
    QTRY_COMPARE_WITH_TIMEOUT(m_receiver->types(), QList<int>{162}, 30000);
    QVERIFY(!thread->isSubscribed());
    QCOMPARE(m_controller->requestCount(183), 1);
    QCOMPARE(m_controller->connectionCount(), 1);
    delete thread;
}

void TestMsgThread::idleWaitsKeepTheSubscription()
{
    CMsgThread* thread = new CMsgThread(SimAddress::nodeText(1), nullptr, m_receiver);
    QTRY_VERIFY(thread->isSubscribed());
    // Several idle waits run out; each is reported as a socket timeout.
    QTest::qWait(2500);
    QVERIFY(thread->isSubscribed());
    QCOMPARE(m_controller->requestCount(183), 1);
    QCOMPARE(m_controller->connectionCount(), 1);
    m_controller->notify(163, le32(0));
    QTRY_COMPARE(m_receiver->types(), QList<int>{163});
    delete thread;
}

void TestMsgThread::lostConnectionIsRenewed()
{
    QVERIFY(subscribe());
    m_controller->scriptPush(SimFault::dropConnection(162));
    m_controller->notify(162, le32(1));
    // The loss is seen at once and the first new attempt is not delayed:
    // it comes before a retry interval (4 s) could have ended.
    QTRY_COMPARE_WITH_TIMEOUT(m_controller->requestCount(183), 2, 3500);
    QTRY_COMPARE(m_controller->subscriberCount(), 1);
    QVERIFY(m_ctrl->WinCloseAll());
    QTRY_COMPARE(m_receiver->types(), QList<int>{163});

    QVERIFY(connectCtrl()); // a reconnect ends the thread
    QTRY_COMPARE(m_controller->subscriberCount(), 0);
    m_ctrl->SetMsgCB(nullptr, m_receiver);
    QTRY_COMPARE(m_controller->requestCount(183), 3);
    m_ctrl->SetMsgCB(nullptr, m_receiver); // a new thread replaces the old
    QTRY_COMPARE(m_controller->requestCount(183), 4);
    QTRY_COMPARE(m_controller->subscriberCount(), 1);
    QVERIFY(m_ctrl->WinCloseAll());
    QTRY_COMPARE(m_receiver->types(), (QList<int>{163, 163}));
    QTest::qWait(100);
    QCOMPARE(m_receiver->got.size(), 2); // one subscription, one delivery
}

void TestMsgThread::unreachableControllerIsRetriedEveryFourSeconds()
{
    m_controller->shutdown();
    CMsgThread* thread = new CMsgThread(SimAddress::nodeText(1), nullptr, m_receiver);
    QElapsedTimer clock;
    clock.start();
    QTest::qWait(500);
    QVERIFY(m_controller->listen(SimAddress::node(1), SimWallController::kPort));
    QTRY_VERIFY_WITH_TIMEOUT(thread->isSubscribed(), 30000);
    QVERIFY2(clock.elapsed() >= 3500, "the next attempt comes after the retry interval");
    m_controller->notify(172, le32(3));
    QTRY_COMPARE(m_receiver->types(), QList<int>{172});
    delete thread;
}

void TestMsgThread::deletingTheClientReturnsPromptly_data()
{
    QTest::addColumn<QString>("state");
    QTest::newRow("controller unreachable") << "unreachable";
    QTest::newRow("subscription unanswered") << "silent";
    QTest::newRow("subscribed and idle") << "idle";
    QTest::newRow("paused") << "paused";
    QTest::newRow("in the middle of a frame") << "midframe";
}

void TestMsgThread::deletingTheClientReturnsPromptly()
{
    QFETCH(QString, state);
    if (state == "unreachable") {
        QVERIFY(!m_ctrl->connectTcpServer(SimAddress::nodeText(200), SimWallController::kPort));
        m_ctrl->SetMsgCB(nullptr, m_receiver);
        QTest::qWait(300);
    } else if (state == "silent") {
        m_controller->script(SimFault::silence(SimWallController::MsgReport));
        QVERIFY(connectCtrl());
        m_ctrl->SetMsgCB(nullptr, m_receiver);
        QTRY_COMPARE(m_controller->requestCount(183), 1);
    } else {
        QVERIFY(subscribe());
        if (state == "paused")
            m_ctrl->setWaitMSgCB(true);
        if (state == "midframe")
            m_controller->pushRaw(SimWallController::notification(161, QByteArray(320, 'x')).left(40));
        QTest::qWait(300);
    }
    QElapsedTimer clock;
    clock.start();
    delete m_ctrl;
    m_ctrl = nullptr;
    QVERIFY2(clock.elapsed() < 1000, qPrintable(QString::number(clock.elapsed())));
}

void TestMsgThread::copiesWhoseReceiverIsGoneAreFreed_data()
{
    QTest::addColumn<bool>("receiverGoes"); // else the client goes
    QTest::newRow("receiver deleted") << true;
    QTest::newRow("client deleted") << false;
}

void TestMsgThread::copiesWhoseReceiverIsGoneAreFreed()
{
    QFETCH(bool, receiverGoes);
    QVERIFY(subscribe());
    m_controller->notify(161, simRecord(1, 0, 0, 1, 1));
    m_controller->notify(167, QByteArray(280, 's'));
    m_controller->notify(162, le32(1));
    // No event processing here: the three copies wait in the queue.
    QThread::msleep(500);
    if (receiverGoes) {
        delete m_receiver;
        m_receiver = nullptr;
    } else {
        delete m_ctrl;
        m_ctrl = nullptr;
    }
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
    if (m_receiver)
        QVERIFY(m_receiver->got.isEmpty());
    // A copy that leaked here fails the run under the leak checker.
}

void TestMsgThread::aNewerMoveTakesTheOlderOnesPlace_data()
{
    // Pushed while the receiver's thread is busy, as (type, window id, x),
    // and what it is then handed, in order.
    QTest::addColumn<QList<QList<int>>>("pushed");
    QTest::addColumn<QList<QList<int>>>("handed");
    QTest::newRow("moves of one window") << QList<QList<int>>{{164, 1, 10}, {164, 1, 20}, {164, 1, 30}}
                                         << QList<QList<int>>{{164, 1, 30}};
    // A move raises its window: the newer one keeps its own place, after
    // what came between, so that the window ends on top of those.
    QTest::newRow("between other windows' moves")
        << QList<QList<int>>{{164, 1, 10}, {164, 2, 11}, {164, 1, 20}, {164, 3, 12}}
        << QList<QList<int>>{{164, 2, 11}, {164, 1, 20}, {164, 3, 12}};
    QTest::newRow("opened, closed and re-layered stay")
        << QList<QList<int>>{{164, 1, 10}, {161, 4, 0}, {164, 2, 11}, {164, 1, 20}, {162, 3, 0},
                             {165, 1, 0}, {164, 1, 30}, {163, 0, 0}, {164, 4, 40}}
        << QList<QList<int>>{{161, 4, 0}, {164, 2, 11}, {162, 3, 0}, {165, 1, 0}, {164, 1, 30}, {163, 0, 0},
                             {164, 4, 40}};
    QTest::newRow("layers and closes are not merged") << QList<QList<int>>{{165, 1, 0}, {165, 1, 1}, {162, 1, 0}, {162, 1, 0}}
                                            << QList<QList<int>>{{165, 1, 0}, {165, 1, 1}, {162, 1, 0}, {162, 1, 0}};
}

void TestMsgThread::aNewerMoveTakesTheOlderOnesPlace()
{
    QFETCH(QList<QList<int>>, pushed);
    QFETCH(QList<QList<int>>, handed);
    const auto payload = [](const QList<int>& n) {
        const quint32 id = quint32(n.at(1));
        switch (n.at(0)) {
        case 161: return simRecord(id, n.at(2), 0, 100, 100);
        case 164: return SimWallController::movePayload(id, {n.at(2), 5, 640, 360});
        case 165: return le32(id) + le32(quint32(n.at(2)));
        default: return le32(id);
        }
    };
    const std::unique_ptr<CMsgThread> thread = subscribedThread();
    QVERIFY(thread);
    for (const QList<int>& n : pushed)
        m_controller->notify(quint32(n.at(0)), payload(n));
    // A last one that nothing replaces: once it waits, all the others were read.
    m_controller->notify(172, le32(99));
    QVERIFY(blockUntilWaiting(*thread, handed.size() + 1));

    QTRY_COMPARE(m_receiver->got.size(), handed.size() + 1);
    for (int i = 0; i < handed.size(); ++i) {
        QCOMPARE(m_receiver->got.at(i).type, handed.at(i).at(0));
        QCOMPARE(m_receiver->got.at(i).bytes, payload(handed.at(i)));
    }
    QCOMPARE(m_receiver->got.last().type, 172);
    QCOMPARE(thread->waiting(), 0);
}

void TestMsgThread::waitingNotificationsAreBounded()
{
    const std::unique_ptr<CMsgThread> thread = subscribedThread();
    QVERIFY(thread);
    // More windows opened than may wait, pushed as fast as the connection
    // takes them while the receiver's thread is busy.
    constexpr int Opened = 3000;
    m_controller->pushOpened(Opened, 1);
    QVERIFY(blockUntilWaiting(*thread, CMsgThread::kMaxWaiting));
    // The thread stops reading: no more wait however long the receiver is busy.
    QThread::msleep(300);
    QCOMPARE(thread->waiting(), CMsgThread::kMaxWaiting);

    // One turn of the receiver's event loop hands over one batch, no more,
    // and the next batch waits for a pause after it: what the receiver's
    // thread has to do itself comes first.
    QCoreApplication::sendPostedEvents();
    const int batch = m_receiver->got.size();
    QVERIFY(batch > 0);
    QVERIFY2(batch <= CMsgThread::kBatch, qPrintable(QString::number(batch)));
    QVERIFY(blockUntilWaiting(*thread, CMsgThread::kMaxWaiting));
    for (int i = 0; i < 3; ++i)
        QCoreApplication::sendPostedEvents();
    QCOMPARE(m_receiver->got.size(), batch);

    // None is lost, and they come in order.
    QTRY_COMPARE_WITH_TIMEOUT(m_receiver->got.size(), Opened, 30000);
    for (int i = 0; i < Opened; ++i) {
        QCOMPARE(m_receiver->got.at(i).type, 161);
        QCOMPARE(SimBytes::u32(m_receiver->got.at(i).bytes, 4), quint32(i + 1));
    }
    QVERIFY(!m_controller->flooding());
    // Nor does the socket take in more than its own bound meanwhile.
    QVERIFY(thread->bufferedPeak() > 0);
    QVERIFY2(thread->bufferedPeak() <= CMsgThread::kReadBuffer, qPrintable(QString::number(thread->bufferedPeak())));
}

void TestMsgThread::movesOfEveryShownWindowMergeWhileTheReceiverIsBusy()
{
    const std::unique_ptr<CMsgThread> thread = subscribedThread();
    QVERIFY(thread);
    // As many windows as a wall shows move, again and again, while the
    // receiver's thread is busy: the socket is read on, each window's newer
    // move taking its older one's place, so nothing holds the controller back.
    QList<quint32> ids;
    for (quint32 id = 1; id <= quint32(CMsgThread::kMaxWaitingMoves); ++id)
        ids.append(id);
    // Every window moves three times at least, however busy the machine.
    m_controller->floodMoves(ids, 1500, 3 * ids.size());
    QElapsedTimer clock;
    clock.start();
    while (m_controller->flooding() && clock.elapsed() < 30000)
        QThread::msleep(5);
    QVERIFY(!m_controller->flooding());
    const qint64 pushed = m_controller->floodedCount();
    QVERIFY2(pushed >= 3 * ids.size(), qPrintable(QString::number(pushed)));
    m_controller->notify(172, le32(99));
    // One move per window and the last one: every byte of the flood was read.
    QVERIFY(blockUntilWaiting(*thread, ids.size() + 1));
    QCOMPARE(thread->waitingMoves(), ids.size());

    QTRY_COMPARE_WITH_TIMEOUT(m_receiver->got.size(), ids.size() + 1, 30000);
    QCOMPARE(m_receiver->got.last().type, 172);
    QVERIFY(handedTheLastMoves(m_receiver->got));
    QVERIFY2(thread->bufferedPeak() <= CMsgThread::kReadBuffer, qPrintable(QString::number(thread->bufferedPeak())));
}

void TestMsgThread::movesSpreadOverMoreWindowsAreHeldBack()
{
    const std::unique_ptr<CMsgThread> thread = subscribedThread();
    QVERIFY(thread);
    // Moves over three times as many windows as a wall shows, while the
    // thread of a receiver that does not say which windows it shows is
    // busy: no more moves wait than a wall has windows, and the socket is
    // not read past that.
    QList<quint32> ids;
    for (quint32 id = 1; id <= quint32(3 * CMsgThread::kMaxWaitingMoves); ++id)
        ids.append(id);
    // Every window moves once at least, however busy the machine.
    m_controller->floodMoves(ids, 1500, ids.size());
    QVERIFY(blockUntilWaiting(*thread, CMsgThread::kMaxWaitingMoves));
    QThread::msleep(300);
    // The bound in figures: a wall shows 1,024 windows at most.
    QCOMPARE(thread->waiting(), 1024);
    QVERIFY2(thread->bufferedPeak() <= CMsgThread::kReadBuffer, qPrintable(QString::number(thread->bufferedPeak())));

    // None is lost: every window ends where its last move put it.
    QTRY_VERIFY_WITH_TIMEOUT(!m_controller->flooding(), 30000);
    m_controller->notify(172, le32(99));
    QTRY_VERIFY_WITH_TIMEOUT(!m_receiver->got.isEmpty() && m_receiver->got.last().type == 172, 30000);
    QCOMPARE(m_controller->lastMoves().size(), ids.size());
    QVERIFY(handedTheLastMoves(m_receiver->got));
    QCOMPARE(thread->waiting(), 0);
    QVERIFY2(thread->bufferedPeak() <= CMsgThread::kReadBuffer, qPrintable(QString::number(thread->bufferedPeak())));
}

void TestMsgThread::movesOfWindowsNotShownDoNotHoldTheReader_data()
{
    // The wall's windows, the moves pushed (strategy, count) while the
    // receiver's thread is busy, and whether the bytes are cut at random.
    QTest::addColumn<int>("listed");
    QTest::addColumn<Moves>("moves");
    QTest::addColumn<bool>("cut");
    using M = SimNotifyMix;
    QTest::newRow("over four times as many windows as are shown")
        << 4 * kShown << Moves{{M::MoreIdsThanShown, 12 * kShown}} << false;
    QTest::newRow("the same, frames cut at random")
        << 4 * kShown << Moves{{M::MoreIdsThanShown, 12 * kShown}} << true;
    QTest::newRow("one window fewer than are shown")
        << kShown - 1 << Moves{{M::UnderTheBound, 3 * kShown}} << false;
    QTest::newRow("as many windows as are shown")
        << kShown << Moves{{M::AtTheBound, 3 * kShown}} << false;
    QTest::newRow("one window more than are shown")
        << kShown + 1 << Moves{{M::OverTheBound, 3 * kShown}} << true;
    QTest::newRow("new ids each time, among a wall's own")
        << 16 << Moves{{M::NewIds, 10 * kShown}, {M::AtTheBound, 64}, {M::NewIds, 10 * kShown}}
        << false;
    QTest::newRow("ids never opened, among a wall's own")
        << 16 << Moves{{M::NeverOpened, 10 * kShown}, {M::AtTheBound, 64}, {M::NeverOpened, kShown}}
        << true;
    // A window opened meanwhile is not shown yet: its moves wait with its
    // opening, as those of a window whose closing or layer change waits.
    QTest::newRow("openings, closings and layers among the moves")
        << 64 << Moves{{M::NeverOpened, 2 * kShown}, {M::OpensAndCloses, 600}, {M::NewIds, 2 * kShown}} << false;
}

void TestMsgThread::movesOfWindowsNotShownDoNotHoldTheReader()
{
    QFETCH(int, listed);
    QFETCH(Moves, moves);
    QFETCH(bool, cut);
    SimNotifyMix mix(7, kShown);
    const QList<QByteArray> wall = mix.wall(listed);
    for (const QPair<int, int>& m : moves)
        mix.add(SimNotifyMix::Strategy(m.first), m.second);
    QList<SimWallController::Push> pushes = mix.pushes();
    pushes.append({kLast, le32(99)});
    m_controller->setWindows(wall);
    ShowingReceiver receiver;
    receiver.load(wall);
    SimShownWall reference(kShown);
    reference.load(wall);
    reference.applyAll(pushes);
    // The windows shown that moved wait for the receiver, one move each, as
    // do those a waiting notification names, and every other notification.
    QSet<quint32> moved;
    QSet<quint32> named;
    int others = 0;
    for (const SimWallController::Push& p : qAsConst(pushes)) {
        const quint32 id = SimBytes::u32(p.payload, p.type == 161 ? 4 : 0);
        if (p.type != 164) {
            ++others;
            if (p.type != 163 && p.type != quint32(kLast))
                named.insert(id);
        } else if (receiver.showsWindow(id) || named.contains(id)) {
            moved.insert(id);
        }
    }

    std::unique_ptr<CMsgThread> thread(new CMsgThread(SimAddress::nodeText(1), nullptr, &receiver));
    QVERIFY(QTest::qWaitFor([this] { return m_controller->subscriberCount() == 1; }, 30000));
    m_controller->pushSequence(pushes, cut ? 11 : 0);
    // The receiver's thread is busy meanwhile, and the reader reads on to
    // the last notification: the moves of windows it does not show are
    // dropped as they come.
    QVERIFY(blockUntilWaiting(*thread, moved.size() + others));
    QCOMPARE(thread->waitingMoves(), moved.size());
    QVERIFY(thread->droppedMoves() > 0 || moved.size() == listed);
    // The bound in figures: no more moves wait than a wall shows windows.
    QVERIFY2(thread->waitingMovesPeak() <= 1024, qPrintable(QString::number(thread->waitingMovesPeak())));
    QVERIFY2(thread->bufferedPeak() <= CMsgThread::kReadBuffer, qPrintable(QString::number(thread->bufferedPeak())));

    QVERIFY(SimWait::whileProgressing([&] { return receiver.lastOnes == 1; }, [&] { return qint64(receiver.handled); }));
    QVERIFY(showsTheControllersWindows(receiver.wall(), reference));
    QCOMPARE(thread->waiting(), 0);
}

void TestMsgThread::aMoveReadWhileItsOpeningIsHandledIsKept()
{
    ShowingReceiver receiver;
    std::unique_ptr<CMsgThread> thread(new CMsgThread(SimAddress::nodeText(1), nullptr, &receiver));
    QVERIFY(QTest::qWaitFor([this] { return m_controller->subscriberCount() == 1; }, 30000));
    // The window's move comes, and is read, while the receiver is handling
    // its opening and does not show it yet.
    const CMsgThread* reader = thread.get();
    const QByteArray moved = SimWallController::movePayload(5, {100, 200, 300, 400});
    receiver.onNotify = [this, reader, moved](int type) {
        if (type != 161)
            return;
        m_controller->notify(164, moved);
        m_controller->notify(kLast, le32(99));
        QElapsedTimer clock;
        clock.start();
        while (reader->waiting() + reader->droppedMoves() < 2 && clock.elapsed() < 30000)
            QThread::msleep(1);
    };
    m_controller->notify(161, SimNotifyMix::window(5, {0, 0, 960, 540}));
    QTRY_COMPARE_WITH_TIMEOUT(receiver.lastOnes, 1, 60000);
    QCOMPARE(thread->droppedMoves(), 0);
    QCOMPARE(receiver.wall().order(), QList<quint32>{5});
    QCOMPARE(receiver.wall().rect(5), moved.mid(4));
}

void TestMsgThread::aRandomMixEndsAsTheControllerLeftIt_data()
{
    // A fixed seed here; VELMORANT_NOTIFY_MIXES=n runs seeds 1 to n.
    QTest::addColumn<quint32>("seed");
    bool ok = false;
    const int mixes = qEnvironmentVariableIntValue("VELMORANT_NOTIFY_MIXES", &ok);
    if (!ok || mixes <= 0) {
        QTest::newRow("seed 15") << 15u;
        return;
    }
    for (quint32 seed = 1; seed <= quint32(mixes); ++seed)
        QTest::addRow("seed %u", seed) << seed;
}

void TestMsgThread::aRandomMixEndsAsTheControllerLeftIt()
{
    QFETCH(quint32, seed);
    SimNotifyMix mix(seed, kShown);
    QString said;
    const QList<QByteArray> wall = mix.randomMix(24000, &said);
    qInfo().noquote() << said;
    QList<SimWallController::Push> pushes = mix.pushes();
    pushes.append({kLast, le32(99)});
    m_controller->setWindows(wall);
    ShowingReceiver receiver;
    receiver.load(wall);
    // The receiver's thread is slow to repaint: notifications wait.
    receiver.repaintMs = 1 + int(seed % 20);
    SimShownWall reference(kShown);
    reference.load(wall);
    reference.applyAll(pushes);

    std::unique_ptr<CMsgThread> thread(new CMsgThread(SimAddress::nodeText(1), nullptr, &receiver));
    QVERIFY(QTest::qWaitFor([this] { return m_controller->subscriberCount() == 1; }, 30000));
    m_controller->pushSequence(pushes, mix.framingSeed());
    // Once the controller stops, every window shown is where it has it. A
    // busy machine makes this slow; it fails only once the controller
    // pushes nothing more and the reader neither drops nor hands on any.
    QVERIFY(SimWait::whileProgressing([&] { return receiver.lastOnes == 1; }, [&] {
        return qint64(receiver.handled) + thread->droppedMoves() + m_controller->floodedCount();
    }));
    QVERIFY(!m_controller->flooding());
    QVERIFY(showsTheControllersWindows(receiver.wall(), reference));
    // What waited between the threads stayed within its bounds.
    QVERIFY2(thread->waitingMovesPeak() <= 1024, qPrintable(QString::number(thread->waitingMovesPeak())));
    QVERIFY2(thread->waitingPeak() <= CMsgThread::kMaxWaitingMoves + CMsgThread::kMaxWaiting,
             qPrintable(QString::number(thread->waitingPeak())));
    QVERIFY2(thread->bufferedPeak() <= CMsgThread::kReadBuffer, qPrintable(QString::number(thread->bufferedPeak())));
    QCOMPARE(thread->waiting(), 0);
}

void TestMsgThread::batchesAndPausesFollowTheReceiversRepaints()
{
    // Each notification costs the receiver 2 ms and each batch a repaint
    // of 120 ms: the next batch may last as long as that repaint, and the
    // receiver is then left to itself half as long again as its turn took.
    constexpr int Moves = 300;
    m_receiver->itemMs = 2;
    m_receiver->repaintMs = 120;
    const std::unique_ptr<CMsgThread> thread = subscribedThread();
    QVERIFY(thread);
    QList<quint32> ids;
    for (quint32 id = 1; id <= quint32(Moves); ++id)
        ids.append(id);
    m_controller->floodMoves(ids, 0, Moves);
    QVERIFY(blockUntilWaiting(*thread, Moves));
    m_receiver->clock.start();
    QVERIFY(SimWait::whileProgressing([&] { return m_receiver->got.size() == Moves; },
                                      [&] { return qint64(m_receiver->got.size()); }));
    QCOMPARE(m_receiver->got.size(), Moves);
    QTRY_VERIFY(m_receiver->batches.last().repainted > 0);

    const QList<Receiver::Batch>& batches = m_receiver->batches;
    QVERIFY2(batches.size() >= 3, qPrintable(QString::number(batches.size())));
    qint64 longest = 0;
    for (int i = 1; i + 1 < batches.size(); ++i) {
        // (The last may end early, for want of more.)
        longest = qMax(longest, batches.at(i).last - batches.at(i).first);
    }
    qint64 shortestRepaint = m_receiver->repaintMs;
    for (const Receiver::Batch& b : batches)
        shortestRepaint = qMin(shortestRepaint, b.repaintTook);
    const qint64 budget = qMin<qint64>(shortestRepaint, CMsgThread::kLongestBatchMs);
    QVERIFY2(longest + 10 >= budget, qPrintable(QStringLiteral("longest batch %1 ms, repaint %2 ms")
                                                     .arg(longest).arg(shortestRepaint)));
    for (int i = 0; i + 1 < batches.size(); ++i) {
        const qint64 turn = batches.at(i).repainted - batches.at(i).first;
        const qint64 pause = batches.at(i + 1).first - batches.at(i).repainted;
        const qint64 least = qMin<qint64>(turn * 3 / 2, CMsgThread::kLongestPauseMs);
        QVERIFY2(pause + 2 >= least, qPrintable(QStringLiteral("batch %1: a turn of %2 ms, then a pause of %3 ms")
                                                   .arg(i).arg(turn).arg(pause)));
    }
}

void TestMsgThread::aReceiverThatEndsTheThreadEndsTheBatch_data()
{
    QTest::addColumn<QString>("how");
    QTest::newRow("the thread deleted") << "thread";
    QTest::newRow("a new notification thread") << "SetMsgCB";
    QTest::newRow("the connection closed") << "closeConnection";
    QTest::newRow("the client deleted") << "delete";
}

void TestMsgThread::aReceiverThatEndsTheThreadEndsTheBatch()
{
    QFETCH(QString, how);
    // A thread of the test's own, whose queue it can see; the client's is
    // its own.
    std::unique_ptr<CMsgThread> own;
    if (how == "thread") {
        own = subscribedThread();
        QVERIFY(own);
    } else {
        QVERIFY(subscribe());
    }
    const auto forget = qScopeGuard([this] { m_receiver->onFirst = nullptr; });
    m_receiver->onFirst = [this, how, &own] {
        if (how == "thread") {
            own.reset();
        } else if (how == "SetMsgCB") {
            m_ctrl->SetMsgCB(nullptr, m_receiver);
        } else if (how == "closeConnection") {
            m_ctrl->closeConnection();
        } else {
            delete m_ctrl;
            m_ctrl = nullptr;
        }
    };
    // Three wait for one batch; the first ends the thread that hands them.
    m_controller->notify(162, le32(1));
    m_controller->notify(162, le32(2));
    m_controller->notify(162, le32(3));
    if (own) {
        // All three wait for one batch: the receiver's thread is busy.
        QVERIFY(blockUntilWaiting(*own, 3));
        QCoreApplication::sendPostedEvents();
    } else {
        // Most often all three wait by then; on a slow run the batch is
        // smaller, and the row still ends the thread from inside one.
        QThread::msleep(500);
        QTRY_VERIFY(!m_receiver->types().isEmpty());
    }
    QCOMPARE(m_receiver->types(), QList<int>{162});
    QTest::qWait(100);
    QCOMPARE(m_receiver->types(), QList<int>{162});
    if (how == "SetMsgCB") {
        // The new thread delivers what comes next.
        QTRY_COMPARE(m_controller->requestCount(183), 2);
        QTRY_COMPARE(m_controller->subscriberCount(), 1);
        m_controller->notify(163, le32(0));
        QTRY_COMPARE(m_receiver->types(), (QList<int>{162, 163}));
    }
    // Under the address checker, a batch that went on after its thread
    // had gone would have failed the run here.
}

QTEST_GUILESS_MAIN(TestMsgThread)
#include "tst_cmsgthread.moc"
