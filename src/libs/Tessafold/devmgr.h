#pragma once

#include "clientlib.h"
#include "netsdk.h"
#include "tessafold_global.h"

#include <QByteArray>
#include <QMutex>
#include <QObject>
#include <QString>

#include <memory>

class QTcpSocket;
class FrameLink;

// Client of the devices' configuration port: one socket for the whole
// process, connected afresh to the device about to be configured. Every
// command blocks its caller until the reply is in or its wait has run out.
class TESSAFOLD_EXPORT DevMgr : public QObject
{
    Q_OBJECT

public:
    static DevMgr* getInstance();

    bool connectTcpServer(const QString& host, quint16 port);
    void closeConnection();
    void getLoginHost(QString host);

    // One exchange: on success `reply` gets [u32 status][payload] of exactly
    // one frame.
    bool sendData(const QByteArray& request, bool wait, QByteArray& reply, int timeout);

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
    bool Restore(int mask, QByteArray* data);

    // For tests: every wait for a device's reply (a command: 1 or 3 s for
    // it to begin and 3 s per further piece) is multiplied by `factor`
    // (clamped to 1..100; 1 restores them). A test that is not about these
    // waits lengthens them, so that a simulated device kept from the
    // processor still answers in time.
    static void setReplyWaitScaleForTest(int factor);

    static DevMgr* m_instance;

    // Deletes the instance when the library is unloaded, if the application
    // object has not done so already.
    class TESSAFOLD_EXPORT GarbageCollector
    {
    public:
        ~GarbageCollector();
    };
    static GarbageCollector gc;

private:
    DevMgr();
    ~DevMgr() override;
    static void destroyInstance();

    QTcpSocket* m_tcpSocket = nullptr;
    bool m_connected = false;
    QMutex m_mutex;
    QString m_loginHost;
    QString m_host;
    std::unique_ptr<FrameLink> m_link;
};
