#pragma once

#include "notifystream.h"

#include <QAtomicInteger>
#include <QElapsedTimer>
#include <QEvent>
#include <QHash>
#include <QMutex>
#include <QPointer>
#include <QString>
#include <QThread>

#include <functional>
#include <list>
#include <memory>

class QTcpSocket;
class QWaitCondition;
class ShownWindows;

// The notification thread of one window-control client: its own connection
// to the wall controller, a subscription (command 183), and every pushed
// window notification handed to the receiver's masterNotify(int, char*) as
// a new char[] the receiver releases with delete[].
//
// Notifications wait for the receiver's thread in a queue of their own, which
// that thread empties a batch per turn of its event loop. After each batch,
// once the repaint it causes is done, the receiver is left to itself for half
// as long again as the batch and what its thread did after it took (the
// repaint, and anything else it ran meanwhile), so that a flood takes at most
// two fifths of its thread while a batch and its repaint take less than a
// third of a second, and leaves it time for its timers and input (the pause
// is kLongestPauseMs at most; a batch hands over one notification at least).
// A window's move waits once: a newer move of that window takes the older
// one's place (and the later place in the queue: a move raises the window),
// however much else waits, so the socket is read on while moves merge and
// the receiver is handed each window's newest position. A receiver that says
// which windows it shows (ShownWindows) has the moves of the others dropped
// as they are read, unless a notification that waits names that window: they
// change nothing it shows, so a controller that moves far more windows than
// it shows never holds the reading back. The queue is bounded in moves (one
// per window a wall shows) and in everything else; a notification that finds
// no room is held, and the socket not read, until the receiver has taken
// some: TCP then holds the controller back, and nothing is dropped that the
// receiver may need.
class CMsgThread : public QThread
{
    Q_OBJECT

public:
    static constexpr quint16 kPort = 8209;
    // Notifications other than moves that wait for the receiver at most.
    static constexpr int kMaxWaiting = 256;
    // Windows whose moves wait at most: the windows a wall shows. Moves
    // spread over more ids than that, for a receiver that does not say
    // which it shows or while a notification waits that names them, are
    // held back like the rest.
    static constexpr int kMaxWaitingMoves = 1024;
    // Handed to the receiver in one turn of its event loop at most, and for
    // no longer than kBatchMs or, while the receiver's repaints take longer,
    // than the last of them took (kLongestBatchMs at most; one at least).
    static constexpr int kBatch = 1024;
    static constexpr int kBatchMs = 20;
    static constexpr int kLongestBatchMs = 250;
    // The longest the receiver is left to itself between two batches.
    static constexpr int kLongestPauseMs = 500;
    // What the socket takes in from the system at a time: beyond that, a
    // backlog waits in the system's buffers, where TCP holds the controller
    // back, rather than in ours.
    static constexpr qint64 kReadBuffer = 64 * 1024;

    // Starts the thread and returns at once: whoever needs the subscription
    // learns of it through setOnSubscribed() or subscriptions().
    CMsgThread(QString host, void (*callback)(int, char*), QObject* receiver);
    // Ends the thread, waiting for it (a slice of its socket waits at most,
    // or the connect or reply wait under way).
    ~CMsgThread() override;

    void pause();
    void resume();
    // Asks the thread to end and lets go of the receiver at once, without
    // waiting for the thread: nothing more is handed to the receiver or
    // asked of it, and the receiver may go. The object is deleted once the
    // thread has ended (or before, which waits for that end).
    void retire();
    bool isRetired() const { return stopRequested(); }
    // Run in this object's thread (the receiver's) each time the node
    // accepts the subscription; set before that thread's event loop runs
    // again after the construction, so that the first is not missed.
    void setOnSubscribed(std::function<void()> handler) { m_onSubscribed = std::move(handler); }
    // The node accepted the subscription on the current connection.
    bool isSubscribed() const { return m_subscribed.loadAcquire() != 0; }
    // How often the node has accepted the subscription since the thread
    // began: one more means notifications may have gone by unseen.
    int subscriptions() const { return m_subscriptions.loadAcquire(); }
    // Waits up to `ms` for the first attempt to connect and subscribe to be
    // over, whatever came of it (the thread wakes the caller as it ends, or
    // as the thread is retired); true once it is.
    bool waitForFirstAttempt(int ms) const;
    // Notifications waiting for the receiver's thread, and of them moves.
    int waiting() const;
    int waitingMoves() const;
    // The most that have waited at once, and of them moves.
    int waitingPeak() const;
    int waitingMovesPeak() const;
    // Moves dropped as read: their windows were not shown and nothing
    // waiting named them.
    qint64 droppedMoves() const;
    // The most bytes the socket has held for the decoder at once.
    qint64 bufferedPeak() const { return m_bufferedPeak.loadAcquire(); }

Q_SIGNALS:
    void notifymsg(int msg, char* pMsg);

protected:
    void run() override;
    bool event(QEvent* e) override;

private:
    bool stopRequested() const { return m_stop.loadAcquire() != 0; }
    bool connectServer(const QString& host, quint16 port);
    void disconnect();
    // Waits up to ms for data in short slices; false at once on a stop
    // request or when the connection is gone.
    bool waitForData(int ms);
    // Blocks while paused; false when a stop was requested.
    bool waitWhilePaused();
    // 40 naps of 100 ms; false when a stop was requested.
    bool napBeforeRetry();
    // Reads what the decoder can take and acts on what it completes.
    void readOnce(char* chunk);
    // Queues a copy for the receiver's thread, waiting while there is no
    // room for it; false (the copy freed) when a stop came meanwhile.
    bool post(int type, std::unique_ptr<char[]> copy);
    // Under m_mutex: a move of this window changes nothing the receiver
    // shows or is about to show.
    bool moveUnneeded(quint32 winId) const;
    // Under m_mutex: one more (or one fewer) notification that names the
    // window waits or is being handed over.
    void noteNamed(quint32 winId, int delta);
    void noteBuffered();
    // In the receiver's thread: hands over one batch, then waits for the
    // turn's end and its pause before the next. The batch ends early when a
    // receiver ends this thread from within a notification.
    void drain();
    void scheduleDrain();
    static QEvent::Type turnOverEvent();
    // After the pause: the next batch, or the end of the drain when none waits.
    void resumeDrain();
    void deliver(int type, char* copy);

    QString m_host;
    QAtomicInteger<int> m_stop{0};
    QTcpSocket* m_tcpSocket = nullptr;
    QAtomicInteger<int> m_subscribed{0};
    QAtomicInteger<int> m_subscriptions{0};
    std::function<void()> m_onSubscribed; // this object's thread only
    bool m_tried = false;                 // under m_mutex
    QWaitCondition* m_triedCond = nullptr;
    mutable QMutex m_mutex;
    QWaitCondition* m_waitCond = nullptr;
    bool m_wait = false;

    struct Waiting {
        int type = 0;
        std::unique_ptr<char[]> copy;
    };
    // Under m_mutex. The move that waits for each window, by window id, and
    // how many of the waiting are not moves.
    std::list<Waiting> m_waiting;
    QHash<quint32, std::list<Waiting>::iterator> m_waitingMoves;
    int m_waitingOthers = 0;
    // Notifications other than moves that name each window, waiting or
    // being handed over (until the receiver's slot has returned).
    QHash<quint32, int> m_named;
    int m_waitingPeak = 0;
    int m_waitingMovesPeak = 0;
    qint64 m_droppedMoves = 0;
    bool m_readerHeld = false; // the reader waits for room
    // A batch is due, under way, or pausing; posts then start none.
    bool m_drainScheduled = false;
    QAtomicInteger<qint64> m_bufferedPeak{0};
    // The receiver's thread: since the batch began, how long it took, and
    // how long the rest of its turn (the repaint it caused) took last time.
    QElapsedTimer m_batchClock;
    qint64 m_batchMs = 0;
    qint64 m_repaintMs = 0;

    QPointer<QObject> m_receiver;
    // The receiver, when it says which windows it shows; asked from this
    // thread under m_mutex.
    const ShownWindows* m_shown = nullptr;
    bool m_receiverConnected = false;
    NotifyStream m_stream;
    QElapsedTimer m_quiet; // since the last bytes came
};
