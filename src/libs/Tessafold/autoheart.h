#pragma once

#include "clientlib.h"

#include <QAtomicInteger>
#include <QMutex>
#include <QString>
#include <QThread>
#include <QWaitCondition>

class QTcpSocket;
class FrameLink;

// The heartbeat: a thread with its own connection to the data server that
// logs in as the current user and sends the heartbeat command every
// interval, reporting losses and recoveries through heartStatus().
class AutoHeart : public QThread
{
    Q_OBJECT

public:
    AutoHeart(QString host, unsigned short interval, int port, QObject* parent = nullptr);
    ~AutoHeart() override;

    // Hands over the user to log in with and starts the thread if it is not running.
    void init(ClientLib::USER_RESOURE user);
    void stopThread();

Q_SIGNALS:
    void heartStatus(bool isConnected);

protected:
    void run() override;

private:
    bool connectServer();
    bool userLogin();
    bool keepLife();
    bool sendData(const QByteArray& request, QByteArray& reply, int timeout);
    void disconnect();
    // Sleeps up to ms; returns early (true) when asked to stop.
    bool nap(int ms);

    ClientLib::USER_RESOURE m_user;
    QTcpSocket* m_tcpSocket = nullptr;
    QString m_host;
    int m_port = 0;
    quint16 m_interval = 3000;
    bool m_loggedIn = false;
    QAtomicInteger<int> m_stop{0};

    QMutex m_userMutex;   // guards m_user
    QMutex m_sleepMutex;  // with m_wake: an interruptible sleep
    QWaitCondition m_wake;
    FrameLink* m_link = nullptr;
};
