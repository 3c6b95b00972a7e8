#pragma once

#include "simnode.h"

#include <QList>
#include <QUuid>

// The simulated master-control node of one display wall (TCP 8209). It
// keeps the wall's windows in stacking order (top-most first) as the raw
// 320-byte records it was sent, applies every window command, gives new
// windows their ids, and pushes the matching notification to every
// connection that subscribed with command 183 (the sender's own included).
// Pushes go through their own fault queue (scriptPush); replies through
// the usual one (script).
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

    explicit SimWallController(QObject* parent = nullptr);

    static QByteArray record(const Window& window);
    static Window window(const QByteArray& record);
    // A pushed frame: [u32 8 + n][u32 word][u32 type][n bytes payload].
    static QByteArray notification(quint32 type, const QByteArray& payload, quint32 word = 0);

    // The wall's windows, top-most first.
    void setWindows(const QList<QByteArray>& records);
    QList<QByteArray> windows() const;
    QList<quint32> windowIds() const;
    int subscriberCount() const;

    // A notification to every subscriber, through the push faults.
    void notify(quint32 type, const QByteArray& payload);
    // Raw bytes to every subscriber.
    void pushRaw(const QByteArray& bytes);
    // A fault for the pushes of one notification type (fault.command).
    void scriptPush(const SimFault& fault);

protected:
    quint32 commandOf(const QByteArray& frame) const override;
    void handleFrame(QTcpSocket* connection, const QByteArray& frame) override;
    void connectionOpened(QTcpSocket* connection) override;

private:
    // Status and payload through the faults already taken for the request.
    void reply(QTcpSocket* connection, const QByteArray& request, const std::optional<SimFault>& fault,
               quint32 status, const QByteArray& payload = QByteArray());
    // The windows' index of winId, -1 when there is none. Under m_stateMutex.
    int indexOf(quint32 winId) const;
    // Applies one command to the windows; the notification it causes in
    // *push (type, payload), or no type when nothing changed.
    quint32 apply(quint32 command, const QByteArray& payload, QByteArray* replyPayload,
                  quint32* pushType, QByteArray* push);
    void notifyInThread(quint32 type, const QByteArray& payload);

    QList<QByteArray> m_windows;
    quint32 m_pushes = 0;
    QList<SimFault> m_pushFaults;
    QList<QTcpSocket*> m_subscribers; // the node's thread only
    int m_subscriberCount = 0;
};
