#pragma once

#include "notifystream.h"

#include <QAtomicInteger>
#include <QElapsedTimer>
#include <QMutex>
#include <QPointer>
#include <QString>
#include <QThread>

class QTcpSocket;
class QWaitCondition;

// The notification thread of one window-control client: its own connection
// to the wall controller, a subscription (command 183), and every pushed
// window notification handed to the receiver's masterNotify(int, char*) as
// a new char[] the receiver releases with delete[].
class CMsgThread : public QThread
{
    Q_OBJECT

public:
    static constexpr quint16 kPort = 8209;

    CMsgThread(QString host, void (*callback)(int, char*), QObject* receiver);
    ~CMsgThread() override;

    void pause();
    void resume();
    // The node accepted the subscription on the current connection.
    bool isSubscribed() const { return m_subscribed.loadAcquire() != 0; }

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
    // Hands a copy over to the receiver's thread; see deliver().
    void post(int type, std::unique_ptr<char[]> copy);
    void deliver(int type, char* copy);

    QString m_host;
    QAtomicInteger<int> m_stop{0};
    QTcpSocket* m_tcpSocket = nullptr;
    QAtomicInteger<int> m_subscribed{0};
    QMutex m_mutex;
    QWaitCondition* m_waitCond = nullptr;
    bool m_wait = false;

    QPointer<QObject> m_receiver;
    bool m_receiverConnected = false;
    NotifyStream m_stream;
    QElapsedTimer m_quiet; // since the last bytes came
};
