/*
 * Gives the process one client for a device's configuration port. getInstance creates it on first
 * use, and destroyInstance or the unload-time collector deletes it. connectTcpServer must succeed
 * before any command, because sendData refuses to send until then. Each command method builds a
 * DeviceCommands whose transport is sendData, so every request goes through the one FrameLink
 * while m_mutex is held.
 */
#include "devmgr.h"

#include "devicecommands.h"
#include "deviceframe.h"
#include "framelink.h"
#include "linksocket.h"
#include "singletonslot.h"
#include "tessafoldlogging.h"
#include "waitscale.h"

#include <QTcpSocket>

namespace {
// Defined before the collector, so that it is still there when the
// collector runs at unload.
SingletonSlot<DevMgr> g_instance;
} // namespace

DevMgr* DevMgr::m_instance = nullptr;
DevMgr::GarbageCollector DevMgr::gc;

// ------------------------------------------------------------------ singleton

DevMgr* DevMgr::getInstance()
{
    // The private constructor is reached only through this lambda, which the slot is given along
    // with destroyInstance and m_instance.
    return g_instance.get([]() { return new DevMgr; }, &DevMgr::destroyInstance, m_instance);
}

void DevMgr::destroyInstance()
{
    // Both the slot and m_instance are cleared before the delete, so neither still points at the
    // object being destroyed.
    DevMgr* instance = g_instance.take();
    m_instance = nullptr;
    delete instance;
}

DevMgr::GarbageCollector::~GarbageCollector()
{
    DevMgr::destroyInstance();
}

DevMgr::DevMgr()
    : QObject(nullptr)
{
    m_tcpSocket = LinkSocket::create(this);
    LinkSocket::logLinkErrors(m_tcpSocket, this, "端口号:8204");
    // Replies shorter than kReplyHead or longer than kMaxReply fail as a bad length word instead
    // of being read, because the link's stream fails on oversize frames.
    m_link.reset(new FrameLink(m_tcpSocket, DeviceFrame::kReplyHead, DeviceFrame::kMaxReply));
}

DevMgr::~DevMgr()
{
    closeConnection();
    // The socket is a child and goes with the object.
}

// ----------------------------------------------------------------- connection

bool DevMgr::connectTcpServer(const QString& host, quint16 port)
{
    m_host = host;
    // Closing first drops any earlier device's connection. connectTo then forgets the stream
    // state, including a reply still owed on the old link, and waits at most 1000 ms.
    closeConnection();
    m_connected = m_link->connectTo(host, port, 1000);
    if (m_connected)
        qCDebug(lcTessafoldLink) << "目前连接的服务器：" << host << port;
    else
        qCWarning(lcTessafoldLink) << "connectToHost timeout" << host << port;
    return m_connected;
}

void DevMgr::closeConnection()
{
    LinkSocket::close(m_tcpSocket);
}

void DevMgr::setReplyWaitScaleForTest(int factor)
{
    WaitScale::setDevice(factor);
}

void DevMgr::getLoginHost(QString host)
{
    m_loginHost = host;
}

bool DevMgr::sendData(const QByteArray& request, bool wait, QByteArray& reply, int timeout)
{
    // Only a successful connectTcpServer sets m_connected.
    if (!m_connected)
        return false;
    // Backup data goes to the log by its byte count only.
    FrameLink::Logging log;
    log.dumps = true;
    log.sizes = true;
    if (DeviceFrame::requestIsConfidential(request))
        log.requestForm = TessafoldManage::LogForm::CountOnly;
    if (DeviceFrame::replyIsConfidential(request))
        log.replyForm = TessafoldManage::LogForm::CountOnly;
    // The lock serializes callers from all threads on the one link. The first wait is the caller's
    // timeout and each further piece gets 3000 ms, both scaled by WaitScale. With no sequence
    // word, the first whole frame after an unanswered request is always dropped as its late reply.
    // On success the body fills an empty reply or is appended to a non-empty one.
    QMutexLocker lock(&m_mutex);
    // Whatever an earlier exchange left behind is not this request's reply:
    // the link drops it. Device frames carry no sequence word.
    return m_link->call(request, wait, reply, WaitScale::device(timeout), WaitScale::device(3000), std::nullopt, log,
                        DeviceFrame::kReplyHead);
}

// ------------------------------------------------------------------- commands

namespace {
DeviceCommands commandsOf(DevMgr* mgr)
{
    // Each command builds a fresh DeviceCommands whose transport is this instance's sendData.
    return DeviceCommands(
        [mgr](const QByteArray& request, bool wait, QByteArray& reply, int timeout) {
            return mgr->sendData(request, wait, reply, timeout);
        },
        false);
}
} // namespace

bool DevMgr::reboot()
{
    return commandsOf(this).reboot();
}

bool DevMgr::clearConfig()
{
    return commandsOf(this).clearConfig();
}

bool DevMgr::getDevInfo(NET_SDK::DEVCFG& cfg)
{
    return commandsOf(this).getDevInfo(cfg);
}

bool DevMgr::SaveDevConfig(NET_SDK::DEVCFG& cfg)
{
    return commandsOf(this).SaveDevConfig(cfg);
}

bool DevMgr::getNetCfg(int netIndex, NET_SDK::NETCFG& cfg)
{
    return commandsOf(this).getNetCfg(netIndex, cfg);
}

bool DevMgr::SaveNetConfig(int netIndex, NET_SDK::NETCFG& cfg)
{
    return commandsOf(this).SaveNetConfig(netIndex, cfg);
}

bool DevMgr::LoadMDevConfig(ClientLib::tagMASTER_RESOURCE& m)
{
    return commandsOf(this).LoadMDevConfig(m);
}

bool DevMgr::SaveMasterConfig(ClientLib::tagMASTER_RESOURCE& m)
{
    return commandsOf(this).SaveMasterConfig(m);
}

bool DevMgr::getVersionInfo(QString& version)
{
    return commandsOf(this).getVersionInfo(version);
}

bool DevMgr::Backups(int mask, QByteArray& data)
{
    return commandsOf(this).Backups(mask, data);
}

bool DevMgr::Restore(int mask, QByteArray* data)
{
    if (!data) {
        // A null buffer must not turn into a restore of nothing, which resets.
        qCWarning(lcTessafold) << "还原数据缺失";
        return false;
    }
    return commandsOf(this).Restore(mask, data->constData(), data->size());
}
