#pragma once

#include "simnode.h"

#include <QHash>
#include <QList>
#include <QRandomGenerator>
#include <QUuid>

#include <functional>
#include <memory>

class QRandomGenerator;

// The simulated master-control node of one display wall (TCP 8209). It
// keeps the wall's windows in stacking order (top-most first) as the raw
// 320-byte records it was sent, applies every window command, gives new
// windows their ids, and pushes the matching notification to every
// connection that subscribed with command 183 (the sender's own included); a
// subscription answered late is taken only then.
// Pushes go through their own fault queue (scriptPush); replies through
// the usual one (script). Besides single scripted faults, the controller
// can keep to a strategy (setStrategy): a table of the ways a controller may
// try to get around a console's bounds, one at a time or drawn at random.
class SimWallController : public SimNode
{
    Q_OBJECT

public:
    static constexpr quint16 kPort = 8209;
    static constexpr int kWindowSize = 320;
    static constexpr int kChangeSize = 280;

    enum Command : quint32 {
        WinEnum = 160,
        WinOpen = 161,
        WinClose = 162,
        WinCloseAll = 163,
        WinMove = 164,
        WinLayer = 165,
        WinChangeSource = 167,
        KeepAlive = 182,
        MsgReport = 183
    };

    // A window in readable form; record() and window() convert.
    struct Window {
        qint32 signalType = 0;
        quint32 winId = 0;
        qint32 x = 0;
        qint32 y = 0;
        quint32 w = 0;
        quint32 h = 0;
        QUuid userId;
        QUuid signalId;
        QByteArray cmd; // up to 256 bytes
    };

    // How the controller answers from setStrategy() on. The slow ones keep
    // just under the console's wait `waitMs`, as given to setStrategy().
    enum class Strategy {
        Prompt,                // answers at once
        JustUnder,             // each reply leaves at 29/30 of the wait
        Trickle,               // each reply announces a body of 8 MiB and sends a
                               // byte of it at 29/30 of the wait each, for 30 waits
        SlowThenPrompt,        // two replies just under the wait, then three at once
        Tardy,                 // each reply leaves at 29/300 of the wait (290 ms of
                               // 3 s): late, but never near the wait
        Alternating,           // replies just under the wait and at once, in turn
        Silent,                // takes each request and answers none
        Closing,               // closes the connection on each request
        RefuseConnects,        // closes each new connection at once
        ChangeBeforeSubscribe, // another operator's change as a subscription
                               // comes, before it is taken
        ChangeAfterSubscribe,  // ... once it is taken and answered
        ChangeDuringList,      // ... once a list is made, before it leaves
        ChangeAfterList,       // ... once a list has left, in the same turn
        Mixed                  // each request and connection draws one of the above
    };
    static constexpr int kStrategies = int(Strategy::Mixed);
    static const char* strategyName(Strategy strategy);

    explicit SimWallController(QObject* parent = nullptr);

    // Requests of `command` (every command by default) are answered by
    // `strategy` from now on; Mixed draws from a generator seeded with
    // `seed`. A scripted fault still comes first.
    void setStrategy(Strategy strategy, int waitMs = 3000, quint32 seed = 1,
                     qint64 command = SimFault::AnyCommand);
    // Changes the strategies made as another operator would (an open, a
    // close, a move, a layer or a source change, with its notification).
    int strategyChanges() const;
    // Replies the strategies kept just under the wait or trickled, and
    // connections they closed or refused.
    int strategySlowed() const;

    static QByteArray record(const Window& window);
    static Window window(const QByteArray& record);
    // A pushed frame: [u32 8 + n][u32 word][u32 type][n bytes payload].
    static QByteArray notification(quint32 type, const QByteArray& payload, quint32 word = 0);

    // The wall's windows, top-most first.
    void setWindows(const QList<QByteArray>& records);
    QList<QByteArray> windows() const;
    QList<quint32> windowIds() const;
    int subscriberCount() const;
    // Closes the connections that subscribed, and no other.
    void dropSubscribers();

    // A notification to every subscriber, through the push faults.
    void notify(quint32 type, const QByteArray& payload);
    // Raw bytes to every subscriber.
    void pushRaw(const QByteArray& bytes);
    // A fault for the pushes of one notification type (fault.command).
    void scriptPush(const SimFault& fault);

    // Floods, pushed as fast as the subscribers' connections take them: the
    // slowest subscriber sets the pace, so that a console that stops reading
    // holds the controller back as TCP would. One flood at a time; a new one
    // replaces the one under way.
    //
    // `count` "window opened" of new windows with ids from `firstId`, each
    // laid on top of the wall's windows.
    void pushOpened(int count, quint32 firstId);
    // "Window moved" for these windows in turn, a new rectangle each time,
    // for `ms` and until `minFrames` were pushed at least (a busy machine
    // pushes fewer in the time); the windows keep the last rectangle pushed
    // for them.
    void floodMoves(const QList<quint32>& winIds, int ms, qint64 minFrames = 0);
    // These notifications, each applied to the wall as it is pushed (an
    // opened window laid on top as sent, a closed one taken away, a moved
    // one given its rectangle, ...; one for a window the wall does not have
    // changes nothing). A non-zero `framingSeed` cuts the bytes at seeded
    // random places into writes of their own, frames split across segments
    // and several in one; otherwise many frames go in each write.
    struct Push {
        quint32 type = 0;
        QByteArray payload;
    };
    void pushSequence(const QList<Push>& pushes, quint32 framingSeed = 0);
    bool flooding() const;
    // Ends the flood under way, whoever it was pushed to.
    void stopFlood();
    // Notifications the floods have written to each subscriber.
    qint64 floodedCount() const;
    // When the last flood frames were written, in ms of the monotonic clock
    // (QElapsedTimer's msecsSinceReference(), the same in every process).
    qint64 floodWrittenAt() const;
    struct Rect {
        qint32 x = 0;
        qint32 y = 0;
        quint32 w = 0;
        quint32 h = 0;
    };
    // The last rectangle a flood of moves pushed for each window, and the
    // windows in the order of their last moves (the last moved last).
    QHash<quint32, Rect> lastMoves() const;
    QList<quint32> lastMoveOrder() const;
    // [u32 winId][x][y][w][h], the payload of a move.
    static QByteArray movePayload(quint32 winId, const Rect& rect);

protected:
    quint32 commandOf(const QByteArray& frame) const override;
    void handleFrame(QTcpSocket* connection, const QByteArray& frame) override;
    void connectionOpened(QTcpSocket* connection) override;

private:
    // The strategy for one request or connection (drawn for Mixed).
    Strategy strategyFor(quint32 command);
    // The fault that makes a reply answer as `strategy` says; none for the
    // prompt ones.
    std::optional<SimFault> strategyFault(Strategy strategy, const QByteArray& request);
    // One change of the wall as another operator makes it, notified.
    void otherOperatorChange();
    // A subscription (command 183) taken and answered.
    void takeSubscription(QTcpSocket* connection, const QByteArray& frame, const std::optional<SimFault>& fault,
                          Strategy strategy);
    // Status and payload through the faults already taken for the request.
    void reply(QTcpSocket* connection, const QByteArray& request, const std::optional<SimFault>& fault,
               quint32 status, const QByteArray& payload = QByteArray());
    // The window list, written as it is made, as a controller sends a long
    // one: its first bytes leave at once, however many windows follow.
    // With `changeAfterMade`, another operator's change comes once the list
    // is made, before it leaves.
    void streamList(QTcpSocket* connection, const QByteArray& request, bool changeAfterMade);
    // The windows' index of winId, -1 when there is none. Under m_stateMutex.
    int indexOf(quint32 winId) const;
    // Applies one command to the windows; the notification it causes in
    // *push (type, payload), or no type when nothing changed.
    quint32 apply(quint32 command, const QByteArray& payload, QByteArray* replyPayload,
                  quint32* pushType, QByteArray* push);
    void notifyInThread(quint32 type, const QByteArray& payload);
    // Starts a flood whose frames `next` makes (false once it is over),
    // cut into writes by `pieces` when it is set.
    void startFlood(std::function<bool(QByteArray*)> next, std::shared_ptr<QRandomGenerator> pieces = nullptr);
    // A pushed notification's change to the wall.
    void applyPushed(quint32 type, const QByteArray& payload);
    // Writes flood frames while every subscriber has room; runs again on
    // bytesWritten.
    void floodStep();
    void endFlood();

    QList<QByteArray> m_windows;
    quint32 m_pushes = 0;
    QList<SimFault> m_pushFaults;
    QList<QTcpSocket*> m_subscribers; // the node's thread only
    int m_subscriberCount = 0;

    // The flood under way (the node's thread only) ...
    std::function<bool(QByteArray*)> m_flood;
    std::shared_ptr<QRandomGenerator> m_floodPieces;
    quint64 m_floodSerial = 0;
    bool m_inFloodStep = false;
    // ... and what the test thread may read (under m_stateMutex).
    bool m_flooding = false;
    qint64 m_floodedCount = 0;
    qint64 m_floodWrittenAt = 0;
    QHash<quint32, Rect> m_lastMoves;
    QList<quint32> m_lastMoveOrder;

    // The strategy (the node's thread only, but for the counts).
    Strategy m_strategy = Strategy::Prompt;
    qint64 m_strategyCommand = SimFault::AnyCommand;
    int m_strategyWaitMs = 3000;
    int m_slowRun = 0; // SlowThenPrompt: replies into its round of five
    QRandomGenerator m_random;
    int m_strategyChanges = 0;
    int m_strategySlowed = 0;
};
