#pragma once

#include "clientlib.h"
#include "tessafold_global.h"

#include <QByteArray>
#include <QMutex>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QVector>

#include <functional>
#include <memory>

class QTcpSocket;
class CMsgThread;
class FrameLink;

// Client of the window-control protocol of a wall's master-control node
// (TCP 8209): lists, opens, closes, moves, re-layers and re-sources the
// wall's windows, and owns the thread that receives the node's pushed
// window notifications. Every call blocks its caller until the reply, and
// never longer than its wait in all, however the reply comes.
class TESSAFOLD_EXPORT CCtrlclt : public QObject
{
    Q_OBJECT

public:
    CCtrlclt();
    ~CCtrlclt() override;

    // The whole wait of one window command for its reply (3000 ms), and the
    // wait for the node to accept the notification thread's subscription
    // (200 ms).
    static int commandWaitMs();
    static int subscribeWaitMs();
    // For tests, which set waits of their own; 0 or less restores a default.
    static void setWaitsForTest(int commandMs, int subscribeMs);

    bool connectTcpServer(const QString& host, quint16 port);
    void closeConnection();
    // One exchange, `timeout` ms in all: on success `reply` gets [u32 seq]
    // [u32 status][payload] of exactly one frame.
    bool sendData(const QByteArray& request, bool wait, QByteArray& reply, int timeout);

    // Appends copies of the node's windows, top-most first; the caller
    // deletes them.
    bool WinEnum(QVector<ClientLib::tagWININFO*>& windows);
    // The same for the `limit` top-most windows at most, waiting `waitMs` in
    // all (commandWaitMs() when negative); *listed gets the number of
    // windows the node listed.
    bool WinEnum(QVector<ClientLib::tagWININFO*>& windows, int limit, quint32* listed, int waitMs = -1);
    // On success info->winId holds the id the node gave the window.
    bool WinOpen(ClientLib::tagWININFO* info);
    bool WinClose(unsigned winId);
    bool WinCloseAll();
    bool WinMove(unsigned winId, ClientLib::tagWINPOSITION& rect);
    // layer 1: to the top, 0: to the bottom.
    bool WinLayerSet(unsigned winId, int layer);
    bool WinChangeSource(ClientLib::tagCHANGEWININFO* info);
    bool KeepAlive();

    // Starts (or restarts) the notification thread for the connected node
    // and returns at once; notifications go to receiver's slot
    // masterNotify(int, char*), which releases each buffer with delete[].
    // The callback is not used.
    void SetMsgCB(void (*callback)(int, char*), QObject* receiver);
    // true: notifications wait in the socket; false: they flow again.
    void setWaitMSgCB(bool wait);
    // Ends the notification thread without waiting for it: from now on it
    // hands nothing over, and it is deleted once it has ended (at the
    // latest with this object, which waits for it).
    void closeMsgCB();
    // Waits up to subscribeWaitMs() for the notification thread's first
    // attempt to connect and subscribe to be over (the thread wakes the
    // caller as it is); true once the node has accepted. A list asked for
    // after that misses no change: what comes after it is notified.
    bool awaitSubscription();
    // Run in this object's thread each time the node accepts a notification
    // thread's subscription, also one that came after awaitSubscription()
    // gave up: a window list asked for after that misses no change.
    void setSubscribedHandler(std::function<void()> handler);
    // How often the node has accepted the subscription since SetMsgCB; 0
    // without a notification thread.
    int subscriptions() const;

private:
    // A command with its payload, waiting `waitMs` in all (commandWaitMs()
    // when negative); true on status 0.
    bool command(quint32 code, const QByteArray& payload, QByteArray* reply = nullptr, int waitMs = -1);

    QTcpSocket* m_tcpSocket = nullptr;
    QString m_host;
    bool m_connected = false;
    QMutex m_mutex;
    CMsgThread* m_msgThread = nullptr;
    // Notification threads told to end that have not yet.
    QList<QPointer<CMsgThread>> m_endingThreads;
    std::function<void()> m_onSubscribed;
    std::unique_ptr<FrameLink> m_link;
};
