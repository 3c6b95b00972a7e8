#pragma once

#include "clientlib.h"
#include "tessafold_global.h"

#include <QAtomicInteger>
#include <QByteArray>
#include <QList>
#include <QMutex>
#include <QObject>
#include <QString>
#include <QUuid>

#include <memory>

class QTcpSocket;
class QTimer;
class QUdpSocket;
class AutoHeart;
class FrameLink;

// The library's process-wide singleton: the connection to the data server
// and everything that travels over it, the application style sheet, and the
// shared state the console reads directly.
class TESSAFOLD_EXPORT TessafoldManage : public QObject
{
    Q_OBJECT

public:
    // How a request is written to the debug log: whole, by its 12-byte head
    // (it carries a password), or by its byte count (configuration data).
    enum class LogForm { Full, HeadOnly, CountOnly };

    static TessafoldManage* getInstance();

    // ---- connection (GUI thread)
    void initTcpSocket();
    bool connectTcpServer(const QString& host, quint16 port);
    void closeConnection();
    void forceBufferSend();

    // ---- framing and readers
    // Next value of the process-wide sequence counter, shared by every
    // connection of the library and safe from any thread.
    quint32 nextSeq();
    QByteArray cmdAssemble(int kind, QUuid id, int command);
    // General reader: on success `reply` gets [u32 seq][u32 status][payload]
    // of exactly one frame.
    bool sendData(const QByteArray& request, bool wait, QByteArray& reply, int timeout,
                  LogForm requestForm = LogForm::Full, LogForm replyForm = LogForm::Full);
    // 12-byte-head reader: fails on a non-zero status; `reply` gets the payload.
    bool sendData(const QByteArray& request, QByteArray& reply, int timeout);
    bool firstPackRecv(QByteArray head);
    bool devAbnormalDetect();

    // ---- login
    bool userLogin(QString user, QString password);
    bool userLoginOut();

    // ---- heartbeat and reconnection
    // The logged-in user; handed to the running heartbeat for its next login.
    void setLogUsrRes(ClientLib::USER_RESOURE user);
    // Replaces the heartbeat by a new one for the current server and user.
    void setAutoHeart();
    void closeAutoHeart();
    // ---- window notifications on this connection (command 183)
    bool SetMessageReport(bool on);

    // ---- device-configuration frames: [u32 4 + n][u32 command][n bytes]
    QByteArray sendFormat(ClientLib::DEV_CMDKEY command, unsigned char* data, int n);
    QByteArray sendFormat(ClientLib::DEV_CMDKEY command, QByteArray& payload);

    // ---- style sheet
    void loadStyleSheet();

    // Public state read by the console.
    QString m_styleSheet;
    bool m_connected = false;
    ClientLib::USER_RESOURE m_logUsrRes;

    static TessafoldManage* m_instance;

    // Deletes the instance when the library is unloaded, if the application
    // object has not done so already.
    class TESSAFOLD_EXPORT GarbageCollector
    {
    public:
        ~GarbageCollector();
    };
    static GarbageCollector gc;

Q_SIGNALS:
    void findDevice(QString Ip);
    void disconnected();
    void connectState(bool state);

private Q_SLOTS:
    void disconnect();
    void reConnect();

private:
    explicit TessafoldManage(QObject* parent = nullptr);
    ~TessafoldManage() override;
    static void destroyInstance();

    void onSocketError(int error);
    void onHeartStatus(bool isConnected);
    // Changes m_connected and tells the console, only when it really changes.
    void setConnected(bool connected);
    // Writes the request after dropping stale bytes; false on a short write.
    bool writeRequest(const QByteArray& request);
    // One request and its reply on the server socket, whatever m_connected says.
    bool exchange(const QByteArray& request, bool wait, QByteArray& reply, int timeout,
                  LogForm requestForm, LogForm replyForm);
    // Waits of the heartbeat and of reconnection; tests may shorten them.
    static int heartbeatIntervalMs();
    static int reconnectRetryMs();

    QAtomicInteger<quint32> m_seq{0};
    QTcpSocket* m_tcpSocket = nullptr;
    QList<QUdpSocket*> m_udpSockets;
    bool m_socketOpened = true;
    QMutex m_mutex;
    QString m_host;
    quint16 m_port = 0;
    std::unique_ptr<FrameLink> m_link;
    AutoHeart* m_autoHeart = nullptr;
    QTimer* m_retryTimer = nullptr; // the one pending reconnection attempt
};
