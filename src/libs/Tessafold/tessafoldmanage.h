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
#include <QVector>

#include <functional>
#include <memory>

class QTcpSocket;
class QTimer;
class QUdpSocket;
class AutoHeart;
class FrameLink;
class ResourceClient;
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
    // connection of the library and safe from any thread. The counter lives
    // outside the instance: workers draw from it without building one, also
    // while the instance is being torn down.
    static quint32 nextSeq();
    QByteArray cmdAssemble(int kind, QUuid id, int command);
    // General reader: on success `reply` gets [u32 seq][u32 status][payload]
    // of exactly one frame.
    bool sendData(const QByteArray& request, bool wait, QByteArray& reply, int timeout,
                  LogForm requestForm = LogForm::Full, LogForm replyForm = LogForm::Full);
    // 12-byte-head reader: fails on a non-zero status; `reply` gets the payload.
    // Each further piece may take `furtherTimeout` ms (default: `timeout`).
    bool sendData(const QByteArray& request, QByteArray& reply, int timeout, int furtherTimeout = -1);
    bool firstPackRecv(QByteArray head);
    bool devAbnormalDetect();

    // ---- login
    bool userLogin(QString user, QString password);
    bool userLoginOut();

    // ---- heartbeat and reconnection
    // For tests: the pause between heartbeats (clamped to 1..65535 ms) and
    // the wait before a reconnection is tried again; 0 restores 3000 ms.
    // Applies to heartbeats and retries started afterwards.
    static void setHeartbeatIntervalForTest(int ms);
    static void setReconnectRetryForTest(int ms);
    // For tests: every wait for a reply from the data server (a list: 1 s
    // for it to begin and 1 s per further piece; an operation or a login:
    // 3 s and 0.5 s; the probe: 0.5 s and 0.5 s; the heartbeat's connection,
    // login and beat: 0.5 s each; the connection of a reconnection: 0.3 s)
    // is multiplied by `factor`
    // (clamped to 1..100; 1 restores them). A test that is not about these
    // waits lengthens them, so that a simulated server kept from the
    // processor still answers in time.
    static void setServerWaitScaleForTest(int factor);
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

    // ---- resource lists: append records the caller owns, in server order
    bool getAllVideoWallRes(QVector<ClientLib::tagWALL_RESOURCE*>*& list);
    bool getAllSignalRes(QVector<ClientLib::SIGNAL_RESOURCE*>*& list);
    bool getSceneModeRes(QVector<ClientLib::MODE_RESOURCE*>*& list);
    bool getAllUserAccessRes(QVector<ClientLib::ACCESS_RESOURCE*>*& list);
    bool getAllUserRes(QVector<ClientLib::USER_RESOURE*>*& list);
    bool getAllMDeviceRes(QVector<ClientLib::MDEV_RESOURCE*>*& list);

    // ---- caches: library-owned records; the vectors live as long as the library
    QVector<ClientLib::tagGROUP_RESOURCE*>* getWallGroupRes();
    QVector<ClientLib::tagWALL_RESOURCE*>* getVideoWallRes();
    QVector<ClientLib::MDEV_RESOURCE*>* getMdeviceRes();
    QVector<ClientLib::USER_RESOURE*>* getUserRes();
    QVector<ClientLib::SIGNAL_RESOURCE*>* getSignalRes();
    QVector<ClientLib::ACCESS_RESOURCE*>* getUserAccessRes();
    QVector<ClientLib::MODE_RESOURCE*>* getModeRes();
    QVector<ClientLib::tagGROUP_RESOURCE*>* getSignalGroupRes();
    // Appends every cached wall group but the root.
    void getWallGroupRes(QVector<ClientLib::tagGROUP_RESOURCE*>* out);
    ClientLib::tagWALL_RESOURCE* idGetVideoWallRes(QUuid id);
    ClientLib::SIGNAL_RESOURCE* idGetSignalRes(QUuid id);
    ClientLib::tagGROUP_RESOURCE* idGetSignalGroupRes(QUuid id);

    // A failed list or root fetch leaves the caches as they were.
    bool updateEnumRes(int kind);
    bool getEnumRes(int kind);
    bool updateEnumGroupRes(int type);
    void clearEnumRes();
    bool getGroupInfo(int type);
    void group_leafsParse(QByteArray data, bool isGroup, int type);

    // ---- record readers: decode at `offset` and move it past the record; a
    // record that does not fit gives a default record and the payload's end.
    ClientLib::USER_RESOURE userResParse(int& offset, QByteArray& data);
    ClientLib::SIGNAL_RESOURCE signalResParse(int& offset, QByteArray& data);
    ClientLib::MDEV_RESOURCE mdeviceResParse(int& offset, QByteArray& data);
    ClientLib::tagWALL_RESOURCE wallResParse(int& offset, QByteArray& data);
    ClientLib::WALL_GEOMETRY videowallParse(int& offset, QByteArray& data);
    QVector<ClientLib::NODE> nodeParse(QByteArray data, int count);
    ClientLib::ACCESS_RESOURCE userAccessResParse(int& offset, QByteArray& data);
    ClientLib::MODE_RESOURCE sceneModeResParse(int& offset, QByteArray& data);

    // ---- resource operations: OPT_ADD, OPT_DELETE or OPT_MODIFY
    bool wallResOpt(ClientLib::tagWALL_RESOURCE res, QUuid arg, int opt);
    bool signalResOpt(ClientLib::SIGNAL_RESOURCE res, QUuid arg, int opt);
    bool mDeviceResOpt(ClientLib::MDEV_RESOURCE res, QUuid arg, int opt);
    bool userResOpt(ClientLib::USER_RESOURE res, QUuid arg, int opt);
    bool accessResOpt(ClientLib::ACCESS_RESOURCE res, QUuid arg, int opt);
    bool modeResOpt(ClientLib::MODE_RESOURCE res, QUuid arg, int opt);
    bool signalGroupResOpt(ClientLib::tagGROUP_RESOURCE res, QUuid arg, int opt);
    bool wallGroupResOpt(ClientLib::tagGROUP_RESOURCE res, QUuid arg, int opt);

    // ---- code tables and parameter blocks (pure)
    QString getSignalType(int code);
    int signalTypeParse(QString text);
    QString getSimpleSignalType(int code);
    QString getCameraType(int code);
    int cameraTypeParse(QString text);
    QString getProtocol(int code);
    int protocolParse(QString text);
    QString getMDevType(int code);
    int mdevTypeParse(QString text);
    QString GetRtspString(int brand, QString host, int channel, bool mainStream);
    int getCmdParse(ClientLib::tagSIGNAL& out, unsigned char* cmd);
    void getCmdParse(ClientLib::IPC& out, unsigned char* cmd);

    // ---- audio routes
    bool AudioEnum(QVector<ClientLib::VRTQAUDIO>& out, QUuid filter);
    bool AudioOpen(int channel, int param, QUuid& signalId, QUuid& userId);
    bool AudioClose(int channel);
    bool AudioParamSet(int channel, int param);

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
    void reConnect();

private:
    friend class ResourceClient;

    explicit TessafoldManage(QObject* parent = nullptr);
    ~TessafoldManage() override;
    static void destroyInstance();

    void onHeartStatus(bool isConnected);
    // Changes m_connected and tells the console, only when it really changes.
    void setConnected(bool connected);
    // One request and its reply on the server socket, whatever m_connected
    // says; the reply holds at least minBody bytes after its length word.
    // `sequenced`: the request is a session frame, whose reply may echo its
    // sequence word.
    bool exchange(const QByteArray& request, bool wait, QByteArray& reply, int timeout,
                  LogForm requestForm, LogForm replyForm, quint32 minBody, bool sequenced);
    // The 12-byte-head reader, telling a refusal (a reply with a non-zero
    // status) from no whole reply at all.
    enum class Answer { Ok, Refused, None };
    Answer headExchange(const QByteArray& request, QByteArray& reply, int timeout, int furtherTimeout);
    // The same, with the reply's payload handed to `read` where it lies, in
    // the link's buffer, before the next exchange can take its place.
    using PayloadReader = std::function<void(const char* payload, int size)>;
    Answer headExchange(const QByteArray& request, int timeout, int furtherTimeout, const PayloadReader& read);
    // A device frame through the general reader, for the device-command twins.
    bool deviceExchange(const QByteArray& request, bool wait, QByteArray& reply, int timeout);
    DeviceCommands twins();
    static QAtomicInteger<quint32> m_seq;
    QTcpSocket* m_tcpSocket = nullptr;
    QList<QUdpSocket*> m_udpSockets;
    bool m_socketOpened = true;
    QMutex m_mutex;
    QString m_host;
    quint16 m_port = 0;
    std::unique_ptr<FrameLink> m_link;
    AutoHeart* m_autoHeart = nullptr;
    QTimer* m_retryTimer = nullptr; // the one pending reconnection attempt
    std::unique_ptr<ResourceClient> m_resources;
};
