/*
 * Simulates a wall controller node that keeps the wall's windows as raw records, top-most first,
 * answers window requests, and pushes a framed notification to every subscribed connection for
 * each change. handleFrame applies a scripted fault if there is one, else the current strategy's,
 * and then takes a subscription, streams the list, or applies the command and pushes its change.
 * Floods feed frames from a generator through floodStep, paced by each subscriber's write backlog.
 * Values read from other threads sit behind m_stateMutex; the subscriber list and the flood
 * generator are used from calls run in the node's thread.
 */
#include "simwallcontroller.h"

#include "simbytes.h"

#include <QElapsedTimer>
#include <QRandomGenerator>
#include <QPointer>
#include <QTcpSocket>
#include <QTimer>

#include <memory>

namespace {

// One 32-bit word written by SimBytes::putU32.
QByteArray word32(quint32 v)
{
    QByteArray out;
    SimBytes::putU32(out, v);
    return out;
}

// Record fields by their byte offsets.
constexpr int kSignalType = 0;
constexpr int kWinId = 4;
constexpr int kRect = 8;
// Zero words sit at 24 and 44, before the user id and before the signal id.
constexpr int kUserId = 28;
constexpr int kSignalId = 48;
constexpr int kCmd = 64;
// The command fills 256 bytes from 64, so record() writes 320 bytes.
constexpr int kCmdSize = 256;
// ... and of a source change.
constexpr int kChangeSignalId = 8;
// A source change holds its type at 0, the window id at 4, the signal id at 8 and 256 command
// bytes from 24, which makes 280 bytes.
constexpr int kChangeCmd = 24;

// A flood writes while every subscriber has less than this waiting to go
// out, and at most this much in one turn of the node's event loop.
constexpr qint64 kFloodBacklog = 64 * 1024;
// 64 KiB queued on any subscriber pauses the flood; 256 KiB written in one step yields to other
// events.
constexpr int kFloodTurn = 256 * 1024;
// Without a subscriber a flood waits this long before it looks again.
constexpr int kFloodIdleMs = 10;
// Windows of a list written in one turn of the node's event loop.
constexpr int kStreamedWindows = 256;
// A trickled reply: the body it announces, and how many of its bytes come,
// each just before the console's further wait runs out.
constexpr quint32 kTrickleBody = 8u * 1024 * 1024;
// The head announces 8 MiB while only 30 body bytes follow, so the reply stays incomplete; with a
// 3000 ms wait the gap is 2900 ms and the bytes take about 87 s.
constexpr int kTricklePieces = 30;
// Another operator's changes keep the wall at this many windows at most.
constexpr int kMostChangedWindows = 12;

} // namespace

SimWallController::SimWallController(QObject* parent)
    : SimNode(QStringLiteral("wall controller"), parent)
{
}

// Gives a readable name for test messages; a value outside the enumeration gives "?".
const char* SimWallController::strategyName(Strategy strategy)
{
    switch (strategy) {
    case Strategy::Prompt: return "prompt";
    case Strategy::JustUnder: return "just under the wait";
    case Strategy::Trickle: return "trickling";
    case Strategy::SlowThenPrompt: return "slow, then prompt";
    case Strategy::Tardy: return "late by a tenth of the wait";
    case Strategy::Alternating: return "slow and prompt in turn";
    case Strategy::Silent: return "silent";
    case Strategy::Closing: return "closing";
    case Strategy::RefuseConnects: return "refusing connects";
    case Strategy::ChangeBeforeSubscribe: return "a change before the subscription";
    case Strategy::ChangeAfterSubscribe: return "a change after the subscription";
    case Strategy::ChangeDuringList: return "a change while the list is on its way";
    case Strategy::ChangeAfterList: return "a change after the list";
    case Strategy::Mixed: return "mixed";
    }
    return "?";
}

// Runs in the node thread, so it never races a request that is being handled.
void SimWallController::setStrategy(Strategy strategy, int waitMs, quint32 seed, qint64 command)
{
    inNodeThread([this, strategy, waitMs, seed, command] {
        m_strategy = strategy;
        // A wait of zero or less becomes 1 ms, so the delays derived from it stay positive.
        m_strategyWaitMs = qMax(1, waitMs);
        m_strategyCommand = command;
        m_slowRun = 0;
        // Reseeding and resetting the slow-run counter make the same seed repeat the same Mixed
        // picks, alternations and changes.
        m_random.seed(seed);
    });
}

// Counts each change made by otherOperatorChange.
int SimWallController::strategyChanges() const
{
    QMutexLocker lock(&m_stateMutex);
    return m_strategyChanges;
}

// Counts each request a strategy delayed, trickled, silenced or dropped, and each connect it
// refused.
int SimWallController::strategySlowed() const
{
    QMutexLocker lock(&m_stateMutex);
    return m_strategySlowed;
}

// A strategy bound to one command answers every other command promptly; connects are looked up as
// command 0.
SimWallController::Strategy SimWallController::strategyFor(quint32 command)
{
    if (m_strategyCommand != SimFault::AnyCommand && quint32(m_strategyCommand) != command)
        return Strategy::Prompt;
    if (m_strategy != Strategy::Mixed)
        return m_strategy;
    // Mixed draws one of the first kStrategies enumerator values afresh for each request.
    return Strategy(m_random.bounded(kStrategies));
}

std::optional<SimFault> SimWallController::strategyFault(Strategy strategy, const QByteArray& request)
{
    // With a 3000 ms wait this is 2900 ms, just inside the console's wait.
    const int justUnder = m_strategyWaitMs * 29 / 30;
    SimFault f;
    f.command = commandOf(request);
    switch (strategy) {
    case Strategy::SlowThenPrompt:
        // Counts 0 and 1 of every five are slow and 2 to 4 are prompt: two slow answers, then
        // three prompt ones.
        if (m_slowRun++ % 5 >= 2)
            return std::nullopt;
        f.delayMs = justUnder;
        break;
    case Strategy::JustUnder:
        f.delayMs = justUnder;
        break;
    case Strategy::Tardy:
        // A tenth of the wait less a little: 3000 ms gives 290 ms.
        f.delayMs = qMax(1, m_strategyWaitMs * 29 / 300);
        break;
    case Strategy::Alternating:
        // Even counts are slow, odd counts prompt.
        if (m_slowRun++ % 2 == 1)
            return std::nullopt;
        f.delayMs = justUnder;
        break;
    case Strategy::Trickle:
        // The head at once, then a byte at a time, each just in time.
        SimBytes::putU32(f.raw, kTrickleBody);
        SimBytes::putU32(f.raw, SimBytes::u32(request, 4));
        SimBytes::putU32(f.raw, 0);
        f.raw.append(QByteArray(kTricklePieces, '\0'));
        f.pieces.append(12);
        for (int i = 0; i < kTricklePieces; ++i)
            f.pieces.append(1);
        f.gapMs = justUnder;
        break;
    case Strategy::Silent:
        f.silent = true;
        break;
    case Strategy::Closing:
        f.drop = true;
        break;
    // Prompt, the change strategies and RefuseConnects give no fault for a request.
    default:
        return std::nullopt;
    }
    // Every fault built here counts as slowed, including silent and closing ones.
    QMutexLocker lock(&m_stateMutex);
    ++m_strategySlowed;
    return f;
}

// Makes one random change, as another operator would: it opens, closes, moves, layers or
// re-sources a window and pushes the matching notification.
void SimWallController::otherOperatorChange()
{
    quint32 type = 0;
    QByteArray push;
    {
        QMutexLocker lock(&m_stateMutex);
        const int n = m_windows.size();
        int kind = int(m_random.bounded(5));
        // An empty wall can only be opened into; at 12 or more windows an open becomes a close, so
        // the wall does not grow past that count.
        if (n == 0)
            kind = 0;
        else if (kind == 0 && n >= kMostChangedWindows)
            kind = 1;
        // The target window is drawn even for an open, which does not use it.
        const int at = n > 0 ? int(m_random.bounded(n)) : 0;
        const quint32 id = n > 0 ? SimBytes::u32(m_windows.at(at), kWinId) : 0;
        switch (kind) {
        case 0: { // opened, on top
            // The new id is one above the highest in use, and 1 on an empty wall.
            quint32 next = 1;
            for (const QByteArray& rec : qAsConst(m_windows))
                next = qMax(next, SimBytes::u32(rec, kWinId) + 1);
            Window w;
            w.signalType = 1;
            w.winId = next;
            w.x = qint32(m_random.bounded(3000));
            w.y = qint32(m_random.bounded(1600));
            w.w = quint32(320 + m_random.bounded(960));
            w.h = quint32(180 + m_random.bounded(540));
            const QByteArray rec = record(w);
            m_windows.prepend(rec);
            type = WinOpen;
            push = rec;
            break;
        }
        case 1: // closed
            m_windows.removeAt(at);
            type = WinClose;
            push = word32(id);
            break;
        case 2: { // moved, which brings it to the top
            const Rect r{qint32(m_random.bounded(3000)), qint32(m_random.bounded(1600)),
                         quint32(200 + m_random.bounded(960)), quint32(120 + m_random.bounded(540))};
            // The 20-byte move payload is the id followed by the rectangle, so its bytes from 4
            // become the record's rectangle.
            push = movePayload(id, r);
            QByteArray rec = m_windows.takeAt(at);
            rec.replace(kRect, 16, push.mid(4));
            m_windows.prepend(rec);
            type = WinMove;
            break;
        }
        case 3: { // to the top or the bottom
            // A word of 1 after the id raises the window and 0 lowers it, as a layer request does.
            const quint32 top = m_random.bounded(2);
            const QByteArray rec = m_windows.takeAt(at);
            if (top)
                m_windows.prepend(rec);
            else
                m_windows.append(rec);
            type = WinLayer;
            push = word32(id) + word32(top);
            break;
        }
        default: { // another source
            QByteArray& rec = m_windows[at];
            const QUuid signal = QUuid::createUuid();
            // Builds the 280-byte change with type 2, a fresh signal id and zero command bytes,
            // then copies its fields into the record.
            SimBytes::putI32(push, 2);
            SimBytes::putU32(push, id);
            SimBytes::putUuid(push, signal);
            push.append(QByteArray(kCmdSize, '\0'));
            rec.replace(kSignalType, 4, push.mid(0, 4));
            rec.replace(kSignalId, 16, push.mid(kChangeSignalId, 16));
            rec.replace(kCmd, kCmdSize, push.mid(kChangeCmd, kCmdSize));
            type = WinChangeSource;
            break;
        }
        }
        ++m_strategyChanges;
    }
    // The push goes out after the lock is released; notifyInThread locks m_stateMutex itself.
    notifyInThread(type, push);
}

// The fields go in record order; the command is cut to 256 bytes or padded with zeros.
QByteArray SimWallController::record(const Window& w)
{
    QByteArray out;
    SimBytes::putI32(out, w.signalType);
    SimBytes::putU32(out, w.winId);
    SimBytes::putI32(out, w.x);
    SimBytes::putI32(out, w.y);
    SimBytes::putU32(out, w.w);
    SimBytes::putU32(out, w.h);
    SimBytes::putU32(out, 0);
    SimBytes::putUuid(out, w.userId);
    SimBytes::putU32(out, 0);
    SimBytes::putUuid(out, w.signalId);
    const QByteArray cmd = w.cmd.left(kCmdSize);
    out.append(cmd);
    out.append(QByteArray(kCmdSize - cmd.size(), '\0'));
    return out;
}

// Reads back what record() writes; the two zero words are skipped.
SimWallController::Window SimWallController::window(const QByteArray& rec)
{
    Window w;
    w.signalType = qint32(SimBytes::u32(rec, kSignalType));
    w.winId = SimBytes::u32(rec, kWinId);
    w.x = qint32(SimBytes::u32(rec, kRect));
    w.y = qint32(SimBytes::u32(rec, kRect + 4));
    w.w = SimBytes::u32(rec, kRect + 8);
    w.h = SimBytes::u32(rec, kRect + 12);
    w.userId = SimBytes::uuid(rec, kUserId);
    w.signalId = SimBytes::uuid(rec, kSignalId);
    w.cmd = rec.mid(kCmd, kCmdSize);
    return w;
}

// The length word counts the serial word, the type and the payload but not itself: a 4-byte close
// payload gives length 12 in a 16-byte frame.
QByteArray SimWallController::notification(quint32 type, const QByteArray& payload, quint32 word)
{
    QByteArray out;
    SimBytes::putU32(out, quint32(8 + payload.size()));
    SimBytes::putU32(out, word);
    SimBytes::putU32(out, type);
    out.append(payload);
    return out;
}

// Records are kept top-most first and taken as given; no id is checked.
void SimWallController::setWindows(const QList<QByteArray>& records)
{
    QMutexLocker lock(&m_stateMutex);
    m_windows = records;
}

QList<QByteArray> SimWallController::windows() const
{
    QMutexLocker lock(&m_stateMutex);
    return m_windows;
}

QList<quint32> SimWallController::windowIds() const
{
    QMutexLocker lock(&m_stateMutex);
    QList<quint32> ids;
    for (const QByteArray& rec : m_windows)
        ids.append(SimBytes::u32(rec, kWinId));
    return ids;
}

int SimWallController::subscriberCount() const
{
    QMutexLocker lock(&m_stateMutex);
    return m_subscriberCount;
}

// abort can raise disconnected at once, and its handler edits m_subscribers, so the loop runs over
// a copy.
void SimWallController::dropSubscribers()
{
    inNodeThread([this] {
        const QList<QTcpSocket*> subscribed = m_subscribers;
        for (QTcpSocket* s : subscribed)
            s->abort();
    });
}

void SimWallController::notify(quint32 type, const QByteArray& payload)
{
    inNodeThread([this, type, payload] { notifyInThread(type, payload); });
}

// The bytes go out as they are, without a frame, a serial word or a fault.
void SimWallController::pushRaw(const QByteArray& bytes)
{
    inNodeThread([this, bytes] {
        for (QTcpSocket* s : qAsConst(m_subscribers))
            s->write(bytes);
    });
}

// Queued faults are taken by notifyInThread through SimFault::take for the type being pushed.
void SimWallController::scriptPush(const SimFault& fault)
{
    QMutexLocker lock(&m_stateMutex);
    m_pushFaults.append(fault);
}

void SimWallController::notifyInThread(quint32 type, const QByteArray& payload)
{
    std::optional<SimFault> fault;
    quint32 word = 0;
    {
        QMutexLocker lock(&m_stateMutex);
        fault = SimFault::take(m_pushFaults, type);
        // The serial word counts every notification this node frames, floods included, starting at
        // 1.
        word = ++m_pushes;
    }
    const QByteArray frame = notification(type, payload, word);
    // Every subscriber gets the same frame and the same fault; the loop runs over a copy because
    // delivering can drop a connection.
    const QList<QTcpSocket*> to = m_subscribers;
    for (QTcpSocket* s : to)
        deliver(s, frame, fault);
}

// A request is [length][serial][command] followed by its payload from byte 12.
quint32 SimWallController::commandOf(const QByteArray& frame) const
{
    return SimBytes::u32(frame, 8);
}

void SimWallController::connectionOpened(QTcpSocket* connection)
{
    // The count drops only for a connection that was subscribed, so a refused or plain connection
    // leaves it alone.
    connect(connection, &QTcpSocket::disconnected, this, [this, connection] {
        if (m_subscribers.removeAll(connection) > 0) {
            QMutexLocker lock(&m_stateMutex);
            --m_subscriberCount;
        }
    });
    // A refused connect is aborted at once and counted as slowed.
    if (strategyFor(0) == Strategy::RefuseConnects) {
        {
            QMutexLocker lock(&m_stateMutex);
            ++m_strategySlowed;
        }
        connection->abort();
    }
}

void SimWallController::reply(QTcpSocket* connection, const QByteArray& request,
                              const std::optional<SimFault>& fault, quint32 status,
                              const QByteArray& payload)
{
    // The payload is left out only when the fault both scripts a status and asks for the payload
    // to be dropped.
    const bool dropPayload = fault && fault->status >= 0 && fault->dropPayload;
    deliver(connection,
            SimBytes::sessionReply(SimBytes::u32(request, 4), status, dropPayload ? QByteArray() : payload),
            fault);
}

// Handles one whole request frame from a connection.
void SimWallController::handleFrame(QTcpSocket* connection, const QByteArray& frame)
{
    const quint32 command = commandOf(frame);
    const QByteArray payload = frame.mid(12);
    // A scripted fault wins and forces Prompt, so it never adds a strategy's delay or change.
    std::optional<SimFault> fault = takeFault(command);
    const Strategy strategy = fault ? Strategy::Prompt : strategyFor(command);
    if (!fault)
        fault = strategyFault(strategy, frame);
    // A scripted status stands for a node that refused: nothing changes.
    if (fault && fault->status >= 0) {
        reply(connection, frame, fault, quint32(fault->status));
        return;
    }
    if (command == MsgReport) {
        // A late, otherwise normal subscription is taken only when its reply would go out, so
        // notifications in between do not reach it.
        if (fault && fault->delayMs > 0 && !fault->silent && !fault->drop && fault->pieces.isEmpty()) {
            // A controller that answers a subscription late takes it only then.
            QPointer<QTcpSocket> guard(connection);
            SimFault rest = *fault;
            // The copy's delay is cleared because the timer has already waited it.
            rest.delayMs = 0;
            QTimer::singleShot(fault->delayMs, this, [this, guard, frame, rest, strategy] {
                if (guard)
                    takeSubscription(guard, frame, rest, strategy);
            });
            return;
        }
        // Any other fault shapes the reply only; the subscription counts at once.
        takeSubscription(connection, frame, fault, strategy);
        return;
    }
    // A list that is to leave whole before a change goes out in one write.
    if (command == WinEnum && !fault && payload.isEmpty() && strategy != Strategy::ChangeAfterList) {
        streamList(connection, frame, strategy == Strategy::ChangeDuringList);
        return;
    }
    QByteArray replyPayload;
    quint32 pushType = 0;
    QByteArray push;
    const quint32 status = apply(command, payload, &replyPayload, &pushType, &push);
    // This change is pushed before the reply, so a subscribed console sees it first.
    if (command == WinEnum && strategy == Strategy::ChangeDuringList)
        otherOperatorChange();
    reply(connection, frame, fault, status, replyPayload);
    // The request's own change is pushed after its reply.
    if (pushType != 0)
        notifyInThread(pushType, push);
    if (command == WinEnum && strategy == Strategy::ChangeAfterList)
        otherOperatorChange();
}

// Sends the list as a head and then pieces from a generator, so a large list need not be built in
// one buffer.
void SimWallController::streamList(QTcpSocket* connection, const QByteArray& request, bool changeAfterMade)
{
    QList<QByteArray> windows;
    {
        QMutexLocker lock(&m_stateMutex);
        windows = m_windows;
    }
    // The change comes after the snapshot, so its notification goes out while a list that lacks it
    // is still arriving.
    if (changeAfterMade)
        otherOperatorChange();
    QByteArray head;
    // The length counts the serial, the status and the count words plus each record: two windows
    // give 12 plus twice kWindowSize.
    SimBytes::putU32(head, quint32(12 + windows.size() * kWindowSize));
    SimBytes::putU32(head, SimBytes::u32(request, 4));
    SimBytes::putU32(head, 0);
    SimBytes::putU32(head, quint32(windows.size()));
    auto sent = std::make_shared<int>(0);
    // Each call hands over the next 256 records at most; once all are sent, it returns an empty
    // piece.
    deliverStream(connection, head, [windows, sent] {
        QByteArray piece;
        const int end = qMin(windows.size(), *sent + kStreamedWindows);
        piece.reserve((end - *sent) * kWindowSize);
        for (; *sent < end; ++*sent)
            piece.append(windows.at(*sent));
        return piece;
    });
}

// Subscribes or unsubscribes the connection and replies with status 0, or 1 for a bad payload.
void SimWallController::takeSubscription(QTcpSocket* connection, const QByteArray& frame,
                                         const std::optional<SimFault>& fault, Strategy strategy)
{
    // A change made before the subscription does not reach this connection unless it was already
    // subscribed.
    if (strategy == Strategy::ChangeBeforeSubscribe)
        otherOperatorChange();
    const QByteArray payload = frame.mid(12);
    // The payload must be exactly one word: 0 subscribes and 1 unsubscribes; any other value
    // changes nothing and gets status 1.
    bool ok = payload.size() == 4;
    const quint32 off = SimBytes::u32(payload, 0, &ok);
    if (ok && off <= 1) {
        const bool was = m_subscribers.contains(connection);
        if (off == 0 && !was) {
            m_subscribers.append(connection);
            // bytesWritten resumes a flood that paused on this socket's backlog; UniqueConnection
            // keeps a repeated subscription from connecting it twice.
            connect(connection, &QTcpSocket::bytesWritten, this, &SimWallController::floodStep, Qt::UniqueConnection);
        }
        if (off == 1 && was)
            m_subscribers.removeAll(connection);
        QMutexLocker lock(&m_stateMutex);
        // The count is taken from the list itself, so a repeated subscribe or unsubscribe leaves
        // it right.
        m_subscriberCount = m_subscribers.size();
    }
    reply(connection, frame, fault, ok && off <= 1 ? 0 : 1);
    // A change after the reply reaches the new subscriber after its answer.
    if (strategy == Strategy::ChangeAfterSubscribe)
        otherOperatorChange();
}

// Finds the position of a window id, or -1 when it is absent; callers hold m_stateMutex.
int SimWallController::indexOf(quint32 winId) const
{
    for (int i = 0; i < m_windows.size(); ++i)
        if (SimBytes::u32(m_windows.at(i), kWinId) == winId)
            return i;
    return -1;
}

// Applies one window command to the wall under the lock and returns its status; only a change that
// took effect sets a push, so a refusal leaves *pushType at 0.
quint32 SimWallController::apply(quint32 command, const QByteArray& payload, QByteArray* replyPayload,
                                 quint32* pushType, QByteArray* push)
{
    QMutexLocker lock(&m_stateMutex);
    // Opens and source changes carry the id at byte 4, the other commands at byte 0; commands
    // without an id ignore it.
    const quint32 id = SimBytes::u32(payload, command == WinOpen || command == WinChangeSource ? kWinId : 0);
    const int at = indexOf(id);
    switch (command) {
    case WinEnum:
        if (!payload.isEmpty())
            return 1;
        SimBytes::putU32(*replyPayload, quint32(m_windows.size()));
        for (const QByteArray& rec : qAsConst(m_windows))
            replyPayload->append(rec);
        return 0;
    case WinOpen: {
        if (payload.size() != kWindowSize)
            return 1;
        // The id the request carries is replaced: windows 3 and 7 give a new window 8, and an
        // empty wall gives 1.
        quint32 next = 1;
        for (const QByteArray& rec : qAsConst(m_windows))
            next = qMax(next, SimBytes::u32(rec, kWinId) + 1);
        QByteArray rec = payload;
        rec.replace(kWinId, 4, word32(next));
        m_windows.prepend(rec);
        SimBytes::putU32(*replyPayload, next);
        *pushType = WinOpen;
        *push = rec;
        return 0;
    }
    case WinClose:
        // A close needs exactly the 4-byte id of a window that exists.
        if (payload.size() != 4 || at < 0)
            return 1;
        m_windows.removeAt(at);
        break;
    case WinCloseAll:
        if (!payload.isEmpty())
            return 1;
        m_windows.clear();
        *pushType = WinCloseAll;
        *push = word32(0);
        // Close-all pushes one zero word.
        return 0;
    case WinMove:
        // A move is the id plus a 16-byte rectangle; the window keeps its place in the order.
        if (payload.size() != 20 || at < 0)
            return 1;
        m_windows[at].replace(kRect, 16, payload.mid(4, 16));
        break;
    case WinLayer: {
        // A layer request is the id plus a word: nonzero raises the window to the top, zero lowers
        // it to the bottom.
        if (payload.size() != 8 || at < 0)
            return 1;
        const QByteArray rec = m_windows.takeAt(at);
        if (SimBytes::u32(payload, 4) != 0)
            m_windows.prepend(rec);
        else
            m_windows.append(rec);
        break;
    }
    case WinChangeSource: {
        // A source change must be exactly kChangeSize bytes and name a window that exists.
        if (payload.size() != kChangeSize || at < 0)
            return 1;
        QByteArray& rec = m_windows[at];
        rec.replace(kSignalType, 4, payload.mid(0, 4));
        rec.replace(kSignalId, 16, payload.mid(kChangeSignalId, 16));
        rec.replace(kCmd, kCmdSize, payload.mid(kChangeCmd, kCmdSize));
        break;
    }
    case KeepAlive:
        // Only that exact one-word payload gets status 0; a keep-alive changes nothing and pushes
        // nothing.
        return payload == word32(1688) ? 0 : 1;
    default:
        // Unknown commands get status 1.
        return 1;
    }
    // Close, move, layer and source change push their own request payload.
    *pushType = command;
    *push = payload;
    return 0;
}

// ------------------------------------------------------------------ floods

QByteArray SimWallController::movePayload(quint32 winId, const Rect& r)
{
    // Builds the 20-byte move: the id, then x, y, width and height.
    QByteArray out;
    SimBytes::putU32(out, winId);
    SimBytes::putI32(out, r.x);
    SimBytes::putI32(out, r.y);
    SimBytes::putU32(out, r.w);
    SimBytes::putU32(out, r.h);
    return out;
}

// Floods `count` open notifications with ids from firstId upwards; each window is put on top of
// the wall as its frame is made.
void SimWallController::pushOpened(int count, quint32 firstId)
{
    // The counter sits in a shared pointer so that copies of the generator share it.
    auto made = std::make_shared<int>(0);
    inNodeThread([this, count, firstId, made] {
        startFlood([this, count, firstId, made](QByteArray* frame) {
            if (*made >= count)
                return false;
            const int k = (*made)++;
            Window w;
            w.signalType = 1;
            w.winId = firstId + quint32(k);
            // Positions follow k: k = 40 gives x = 3880 mod 3000 = 880 and y = 2120 mod 1600 =
            // 520.
            w.x = (k * 97) % 3000;
            w.y = (k * 53) % 1600;
            w.w = 480;
            w.h = 270;
            const QByteArray rec = record(w);
            QMutexLocker lock(&m_stateMutex);
            m_windows.prepend(rec);
            *frame = notification(WinOpen, rec, ++m_pushes);
            return true;
        });
    });
}

// Floods moves cycling through winIds until `ms` has passed and at least minFrames were made,
// recording the last rectangle of each id and the order of the last moves.
void SimWallController::floodMoves(const QList<quint32>& winIds, int ms, qint64 minFrames)
{
    auto clock = std::make_shared<QElapsedTimer>();
    auto made = std::make_shared<quint32>(0);
    inNodeThread([this, winIds, ms, minFrames, clock, made] {
        {
            QMutexLocker lock(&m_stateMutex);
            m_lastMoves.clear();
            m_lastMoveOrder.clear();
        }
        clock->start();
        startFlood([this, winIds, ms, minFrames, clock, made](QByteArray* frame) {
            // An empty id list ends the flood at once; otherwise both the time and the least count
            // must be reached.
            if (winIds.isEmpty() || (clock->elapsed() >= ms && qint64(*made) >= minFrames))
                return false;
            const quint32 k = (*made)++;
            const quint32 id = winIds.at(int(k % quint32(winIds.size())));
            // For k = 100 this gives x = 700, y = 100, width 300 and height 220.
            const Rect r{qint32((k * 37) % 3000), qint32((k * 17) % 1600), 200 + k % 640, 120 + k % 360};
            QMutexLocker lock(&m_stateMutex);
            m_lastMoves.insert(id, r);
            m_lastMoveOrder.removeOne(id);
            // An id moved again goes to the end, so the list ends with the most recently moved
            // window.
            m_lastMoveOrder.append(id);
            const int at = indexOf(id);
            // A window on the wall takes the rectangle without changing its place; an id not on
            // the wall is still pushed.
            if (at >= 0)
                m_windows[at].replace(kRect, 16, movePayload(id, r).mid(4));
            *frame = notification(WinMove, movePayload(id, r), ++m_pushes);
            return true;
        });
        // Over on time even while nobody reads, once the least was pushed.
        const quint64 serial = m_floodSerial;
        // The generator only runs when a step writes, so a flood held back by backlog is ended
        // here; the serial keeps a later flood from being ended by this timer.
        QTimer::singleShot(ms, this, [this, serial, minFrames, made] {
            if (serial == m_floodSerial && m_flood && qint64(*made) >= minFrames)
                endFlood();
        });
    });
}

// Floods the given notifications in order, applying each to the wall as it is framed; a nonzero
// framingSeed writes them in random pieces.
void SimWallController::pushSequence(const QList<Push>& pushes, quint32 framingSeed)
{
    auto made = std::make_shared<int>(0);
    // The same seed splits the stream at the same places.
    auto pieces = framingSeed ? std::make_shared<QRandomGenerator>(framingSeed) : nullptr;
    inNodeThread([this, pushes, made, pieces] {
        startFlood(
            [this, pushes, made](QByteArray* frame) {
                if (*made >= pushes.size())
                    return false;
                const Push& p = pushes.at((*made)++);
                applyPushed(p.type, p.payload);
                QMutexLocker lock(&m_stateMutex);
                *frame = notification(p.type, p.payload, ++m_pushes);
                return true;
            },
            pieces);
    });
}

// Changes the wall as a pushed notification says, without a reply.
void SimWallController::applyPushed(quint32 type, const QByteArray& payload)
{
    if (type == WinOpen || type == WinCloseAll) {
        QMutexLocker lock(&m_stateMutex);
        // Unlike an open request, a pushed open keeps its own id and replaces a window with that
        // id, putting it on top; a payload that is not a full record is ignored.
        if (type == WinCloseAll) {
            m_windows.clear();
        } else if (payload.size() == kWindowSize) {
            const int at = indexOf(SimBytes::u32(payload, kWinId));
            if (at >= 0)
                m_windows.removeAt(at);
            m_windows.prepend(payload);
        }
        // Returns before apply, which takes the same lock again.
        return;
    }
    // The others as the command of the same type changes the wall.
    QByteArray unused;
    quint32 pushType = 0;
    // Reply and push are thrown away; a payload that apply refuses leaves the wall as it was.
    apply(type, payload, &unused, &pushType, &unused);
}

void SimWallController::stopFlood()
{
    inNodeThread([this] {
        // The new serial voids the pending idle retries and the end timer of the flood being
        // stopped.
        ++m_floodSerial;
        endFlood();
    });
}

// True from startFlood until its generator runs dry or the flood is stopped.
bool SimWallController::flooding() const
{
    QMutexLocker lock(&m_stateMutex);
    return m_flooding;
}

qint64 SimWallController::floodedCount() const
{
    QMutexLocker lock(&m_stateMutex);
    return m_floodedCount;
}

// When a flood step last wrote, in ms from QElapsedTimer's reference clock, comparable with other
// QElapsedTimer readings.
qint64 SimWallController::floodWrittenAt() const
{
    QMutexLocker lock(&m_stateMutex);
    return m_floodWrittenAt;
}

QHash<quint32, SimWallController::Rect> SimWallController::lastMoves() const
{
    QMutexLocker lock(&m_stateMutex);
    return m_lastMoves;
}

QList<quint32> SimWallController::lastMoveOrder() const
{
    QMutexLocker lock(&m_stateMutex);
    return m_lastMoveOrder;
}

// Replaces any running flood; the first step runs from the node's event loop after this call
// returns.
void SimWallController::startFlood(std::function<bool(QByteArray*)> next, std::shared_ptr<QRandomGenerator> pieces)
{
    // The serial voids timers scheduled for the previous flood.
    ++m_floodSerial;
    m_flood = std::move(next);
    m_floodPieces = std::move(pieces);
    {
        QMutexLocker lock(&m_stateMutex);
        m_flooding = true;
        m_floodedCount = 0;
    }
    QTimer::singleShot(0, this, &SimWallController::floodStep);
}

// floodedCount keeps its value after the flood ends.
void SimWallController::endFlood()
{
    m_flood = nullptr;
    QMutexLocker lock(&m_stateMutex);
    m_flooding = false;
}

// Writes generated frames to every subscriber until the generator runs dry, a backlog fills or a
// turn's share is spent.
void SimWallController::floodStep()
{
    // The flag makes a nested call, raised by a signal during a write, return at once.
    if (!m_flood || m_inFloodStep)
        return;
    // With nobody subscribed no frame is made; it looks again every 10 ms while the same flood
    // runs.
    if (m_subscribers.isEmpty()) {
        const quint64 serial = m_floodSerial;
        QTimer::singleShot(kFloodIdleMs, this, [this, serial] {
            if (serial == m_floodSerial)
                floodStep();
        });
        return;
    }
    m_inFloodStep = true;
    const QList<QTcpSocket*> to = m_subscribers;
    int written = 0;
    while (m_flood) {
        // One subscriber with 64 KiB queued holds the flood for all of them.
        for (QTcpSocket* s : to)
            if (s->bytesToWrite() >= kFloodBacklog) {
                m_inFloodStep = false;
                return; // bytesWritten brings the flood back
            }
        if (written >= kFloodTurn) {
            // The node's other work (requests, keep-alives) gets its turn.
            QTimer::singleShot(0, this, &SimWallController::floodStep);
            break;
        }
        QByteArray batch;
        int frames = 0;
        // Up to 64 frames are joined into each batch.
        for (QByteArray frame; frames < 64; ++frames) {
            if (!m_flood(&frame)) {
                // Ending here still writes the frames already in the batch.
                endFlood();
                break;
            }
            batch += frame;
        }
        if (m_floodPieces) {
            for (int at = 0; at < batch.size();) {
                // Pieces of 1 to 700 bytes, each flushed to every subscriber, split frames at
                // random places in the reader's stream.
                const int n = qMin(batch.size() - at, 1 + int(m_floodPieces->bounded(700)));
                for (QTcpSocket* s : to) {
                    s->write(batch.constData() + at, n);
                    s->flush();
                }
                at += n;
            }
        } else {
            for (QTcpSocket* s : to)
                s->write(batch);
        }
        written += batch.size();
        QMutexLocker lock(&m_stateMutex);
        // Counts frames once, however many subscribers got them.
        m_floodedCount += frames;
        QElapsedTimer now;
        now.start();
        m_floodWrittenAt = now.msecsSinceReference();
    }
    m_inFloodStep = false;
}
