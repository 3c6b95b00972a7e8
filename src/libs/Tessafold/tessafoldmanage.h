#pragma once

#include "clientlib.h"
#include "netsdk.h"
#include "tessafold_global.h"

#include <QAtomicInteger>
#include <QByteArray>
#include <QList>
#include <QMutex>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QUuid>

#include <memory>

class QTcpSocket;
class QUdpSocket;
class FrameLink;
class DeviceCommands;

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

    // ---- device-configuration frames: [u32 4 + n][u32 command][n bytes]
    QByteArray sendFormat(ClientLib::DEV_CMDKEY command, unsigned char* data, int n);
    QByteArray sendFormat(ClientLib::DEV_CMDKEY command, QByteArray& payload);

    // ---- device functions: names of the mask bits, and back
    QStringList GetFunction(unsigned short mask);
    int GetFuncMask(QStringList names);

    // ---- device commands over the data-server connection (DevMgr has the
    // same over a device's own port)
    bool reboot();
    bool clearConfig();
    bool getDevInfo(NET_SDK::DEVCFG& cfg);
    bool SaveDevConfig(NET_SDK::DEVCFG& cfg);
    bool getNetCfg(int netIndex, NET_SDK::NETCFG& cfg);
    bool SaveNetConfig(int netIndex, NET_SDK::NETCFG& cfg);
    bool LoadMDevConfig(ClientLib::tagMASTER_RESOURCE& m);
    bool SaveMasterConfig(ClientLib::tagMASTER_RESOURCE& m);
    bool getVersionInfo(QString& version);
    bool Backups(int mask, QByteArray& data);
    bool Restore(int mask, unsigned char* data, int n);

    // ---- device discovery (GUI thread); answers arrive as findDevice
    void initBroadcast();
    bool searchDevice();
    bool sendDataBroadcast(const QByteArray& data);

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
    void readDataBroadcast();
    void disconnect();

private:
    explicit TessafoldManage(QObject* parent = nullptr);
    ~TessafoldManage() override;
    static void destroyInstance();

    void onSocketError(int error);
    void setConnected(bool connected);
    // Writes the request after dropping stale bytes; false on a short write.
    bool writeRequest(const QByteArray& request);
    // The general reader, for replies of at least minBody bytes after the
    // length word.
    bool exchange(const QByteArray& request, bool wait, QByteArray& reply, int timeout,
                  LogForm requestForm, LogForm replyForm, quint32 minBody);
    // A device frame through the general reader, for the device-command twins.
    bool deviceExchange(const QByteArray& request, bool wait, QByteArray& reply, int timeout);
    DeviceCommands twins();

    QAtomicInteger<quint32> m_seq{0};
    QTcpSocket* m_tcpSocket = nullptr;
    QList<QUdpSocket*> m_udpSockets;
    bool m_socketOpened = true;
    QMutex m_mutex;
    QString m_host;
    quint16 m_port = 0;
    std::unique_ptr<FrameLink> m_link;
};
