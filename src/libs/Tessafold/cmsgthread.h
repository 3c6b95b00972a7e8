#pragma once

#include "notifystream.h"

#include <QAtomicInteger>
#include <QElapsedTimer>
#include <QHash>
#include <QMutex>
#include <QPointer>
#include <QString>
#include <QThread>

#include <list>
#include <memory>

class QTcpSocket;
class QWaitCondition;

// The notification thread of one window-control client: its own connection
// to the wall controller, a subscription (command 183), and every pushed
// window notification handed to the receiver's masterNotify(int, char*) as
// a new char[] the receiver releases with delete[].
//
// Notifications wait for the receiver's thread in a queue of their own, which
// that thread empties a batch per turn of its event loop, so that a flood
// leaves it time for its timers and input. While a window's move waits, a
// newer move of that window takes its place (and the later place in the
// queue: a move raises the window). When too many wait, the socket is not
// read until the receiver has taken some: TCP then holds the controller
// back, and nothing is dropped.
class CMsgThread : public QThread
{
    Q_OBJECT

public:
    static constexpr quint16 kPort = 8209;
    // Notifications that wait for the receiver at most.
    static constexpr int kMaxWaiting = 256;
    // Handed to the receiver in one turn of its event loop at most.
    static constexpr int kBatch = 32;

    CMsgThread(QString host, void (*callback)(int, char*), QObject* receiver);
    ~CMsgThread() override;

    void pause();
    void resume();
    // The node accepted the subscription on the current connection.
    bool isSubscribed() const { return m_subscribed.loadAcquire() != 0; }
    // Notifications waiting for the receiver's thread.
    int waiting() const;

Q_SIGNALS:
    void notifymsg(int msg, char* pMsg);

protected:
    void run() override;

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
    // Queues a copy for the receiver's thread, waiting while the queue is
    // full; false (the copy freed) when a stop came meanwhile.
    bool post(int type, std::unique_ptr<char[]> copy);
    // In the receiver's thread: hands over one batch, and asks for another
    // turn while more wait.
    void drain();
    void scheduleDrain();
    void deliver(int type, char* copy);

    QString m_host;
    QAtomicInteger<int> m_stop{0};
    QTcpSocket* m_tcpSocket = nullptr;
    QAtomicInteger<int> m_subscribed{0};
    mutable QMutex m_mutex;
    QWaitCondition* m_waitCond = nullptr;
    bool m_wait = false;

    struct Waiting {
        int type = 0;
        std::unique_ptr<char[]> copy;
    };
    // Under m_mutex. The move that waits for each window, by window id.
    std::list<Waiting> m_waiting;
    QHash<quint32, std::list<Waiting>::iterator> m_waitingMoves;
    bool m_drainScheduled = false;

    QPointer<QObject> m_receiver;
    bool m_receiverConnected = false;
    NotifyStream m_stream;
    QElapsedTimer m_quiet; // since the last bytes came
};
