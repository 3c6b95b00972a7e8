#include "tessafoldmanage.h"

#include "devicecommands.h"
#include "devicediscovery.h"
#include "deviceframe.h"
#include "devicerecords.h"
#include "framelink.h"
#include "helper.h"
#include "sessionframe.h"
#include "singletonslot.h"
#include "wirereader.h"
#include "wirewriter.h"

#include <QCoreApplication>
#include <QDebug>
#include <QFile>
#include <QNetworkDatagram>
#include <QNetworkInterface>
#include <QNetworkProxy>
#include <QTcpSocket>
#include <QUdpSocket>

namespace {
// Defined before the collector, so that it is still there when the
// collector runs at unload.
SingletonSlot<TessafoldManage> g_instance;
} // namespace

TessafoldManage* TessafoldManage::m_instance = nullptr;
TessafoldManage::GarbageCollector TessafoldManage::gc;

namespace {

QString dump(const QByteArray& data, TessafoldManage::LogForm form)
{
    switch (form) {
    case TessafoldManage::LogForm::Full:
        return Helper::ByteArrayToHexStr(data);
    case TessafoldManage::LogForm::HeadOnly:
        return Helper::ByteArrayToHexStr(data.left(12)) + QStringLiteral(" ...");
    case TessafoldManage::LogForm::CountOnly:
        break;
    }
    return QStringLiteral("(%1 bytes)").arg(data.size());
}
} // namespace

// ------------------------------------------------------------------ singleton

TessafoldManage* TessafoldManage::getInstance()
{
    return g_instance.get([]() { return new TessafoldManage(nullptr); }, &TessafoldManage::destroyInstance,
                          m_instance);
}

void TessafoldManage::destroyInstance()
{
    TessafoldManage* instance = g_instance.take();
    m_instance = nullptr;
    delete instance;
}

TessafoldManage::GarbageCollector::~GarbageCollector()
{
    TessafoldManage::destroyInstance();
}

TessafoldManage::TessafoldManage(QObject* parent)
    : QObject(parent)
{
    m_socketOpened = true;
    m_connected = false;
    initTcpSocket();
    loadStyleSheet();
}

TessafoldManage::~TessafoldManage()
{
    for (QUdpSocket* s : qAsConst(m_udpSockets)) {
        s->abort();
        s->close();
    }
    m_udpSockets.clear();
    // The sockets are children and go with the object.
}

void TessafoldManage::loadStyleSheet()
{
    QFile file(QStringLiteral(":/css/classic.css"));
    if (file.open(QIODevice::ReadOnly | QIODevice::Text))
        m_styleSheet = QString::fromUtf8(file.readAll());
}

// ----------------------------------------------------------------- connection

void TessafoldManage::initTcpSocket()
{
    if (m_tcpSocket)
        return;
    m_tcpSocket = new QTcpSocket(this);
    m_tcpSocket->setSocketOption(QAbstractSocket::LowDelayOption, 1);
    m_tcpSocket->setSocketOption(QAbstractSocket::KeepAliveOption, 1);
    m_tcpSocket->setProxy(QNetworkProxy::NoProxy);
    connect(m_tcpSocket, &QAbstractSocket::errorOccurred, this,
            [this](QAbstractSocket::SocketError e) { onSocketError(int(e)); });
    // Device frames can travel here too (the device-command twins), and their
    // shortest reply is the status word alone; each reader checks its own minimum.
    m_link.reset(new FrameLink(m_tcpSocket, DeviceFrame::kReplyHead, SessionFrame::kMaxReply));
}

void TessafoldManage::onSocketError(int error)
{
    // A wait that ran out is reported through the error signal too, on a
    // socket that is still connected; it says nothing about the link.
    if (error == QAbstractSocket::SocketTimeoutError)
        return;
    qWarning() << "端口号:8200" << m_tcpSocket->errorString() << error;
    setConnected(false);
}

void TessafoldManage::setConnected(bool connected)
{
    if (m_connected == connected)
        return;
    m_connected = connected;
    emit connectState(connected);
}

bool TessafoldManage::connectTcpServer(const QString& host, quint16 port)
{
    closeConnection();
    m_link->reset();
    m_tcpSocket->connectToHost(host, port, QIODevice::ReadWrite, QAbstractSocket::AnyIPProtocol);
    if (!m_tcpSocket->waitForConnected(1000)) {
        qWarning() << "端口8200 connectToHost timeout" << host << port;
        m_tcpSocket->abort();
        return false;
    }
    qDebug() << "目前连接的服务器：" << host << port;
    m_socketOpened = true;
    m_connected = true;
    m_host = host;
    m_port = port;
    return true;
}

void TessafoldManage::closeConnection()
{
    if (m_socketOpened) {
        m_tcpSocket->flush();
        m_tcpSocket->abort();
        m_tcpSocket->close();
    }
    if (m_connected) {
        qDebug() << "TessafoldManage closeConnection";
        m_connected = false;
        emit disconnected();
    }
}

void TessafoldManage::disconnect()
{
    if (m_connected) {
        qDebug() << "disconnect";
        closeConnection();
    }
}

void TessafoldManage::forceBufferSend()
{
    m_tcpSocket->flush();
}

// -------------------------------------------------------------------- framing

quint32 TessafoldManage::nextSeq()
{
    return m_seq.fetchAndAddOrdered(1) + 1;
}

QByteArray TessafoldManage::cmdAssemble(int kind, QUuid id, int command)
{
    QByteArray payload;
    WireWriter w(payload);
    w.u32(quint32(kind));
    w.uuid(id);
    return SessionFrame::request(nextSeq(), quint32(command), payload);
}

bool TessafoldManage::writeRequest(const QByteArray& request)
{
    m_link->dropStale();
    return m_link->writeAll(request);
}

bool TessafoldManage::sendData(const QByteArray& request, bool wait, QByteArray& reply, int timeout,
                               LogForm requestForm, LogForm replyForm)
{
    return exchange(request, wait, reply, timeout, requestForm, replyForm, SessionFrame::kReplyHead);
}

bool TessafoldManage::exchange(const QByteArray& request, bool wait, QByteArray& reply, int timeout,
                               LogForm requestForm, LogForm replyForm, quint32 minBody)
{
    if (!m_connected)
        return false;
    QMutexLocker lock(&m_mutex);
    if (!writeRequest(request))
        return false;
    qDebug().noquote() << "sendData" << dump(request, requestForm);
    if (!wait)
        return true;
    QByteArray body;
    const FrameLink::Result r = m_link->readFrame(body, timeout, 500);
    if (r != FrameLink::Result::Ok) {
        qDebug() << "tcp服务端数据回传超时" << FrameLink::describe(r);
        return false;
    }
    if (quint32(body.size()) < minBody) {
        qWarning() << "reply of" << body.size() << "bytes is too short";
        return false;
    }
    reply.append(body);
    qDebug().noquote() << "recvData" << dump(body, replyForm);
    return true;
}

bool TessafoldManage::sendData(const QByteArray& request, QByteArray& reply, int timeout)
{
    if (!m_connected)
        return false;
    QMutexLocker lock(&m_mutex);
    if (!writeRequest(request))
        return false;
    QByteArray body;
    const FrameLink::Result r = m_link->readFrame(body, timeout, timeout);
    if (r != FrameLink::Result::Ok) {
        qDebug() << "tcp服务端数据回传超时" << FrameLink::describe(r);
        return false;
    }
    QByteArray head;
    WireWriter(head).u32(m_link->lastLength());
    head.append(body.left(8));
    if (!firstPackRecv(head))
        return false;
    reply.append(body.constData() + 8, body.size() - 8);
    return true;
}

bool TessafoldManage::firstPackRecv(QByteArray head)
{
    WireReader r(head);
    const quint32 length = r.u32();
    const quint32 seq = r.u32();
    const quint32 status = r.u32();
    if (!r.ok())
        return false;
    qDebug() << "长度:" << length;
    qDebug() << "会话:" << seq;
    qDebug() << "状态:" << status;
    return status == 0;
}

bool TessafoldManage::devAbnormalDetect()
{
    const QByteArray probe = cmdAssemble(ClientLib::RES_PROBE, QUuid(), SessionFrame::CMD_ENUM_RES);
    QMutexLocker lock(&m_mutex);
    if (!writeRequest(probe))
        return false;
    QByteArray body;
    const FrameLink::Result r = m_link->readFrame(body, 500, 500);
    if (r != FrameLink::Result::Ok)
        qDebug() << "probe:" << FrameLink::describe(r);
    return r == FrameLink::Result::Ok;
}

// ---------------------------------------------------------------------- login

bool TessafoldManage::userLogin(QString user, QString password)
{
    const QByteArray request = SessionFrame::request(nextSeq(), SessionFrame::CMD_LOGIN,
                                                     SessionFrame::loginPayload(user, password));
    QByteArray reply;
    if (!sendData(request, true, reply, 3000, LogForm::HeadOnly))
        return false;
    return SessionFrame::status(reply) == 0;
}

bool TessafoldManage::userLoginOut()
{
    const QByteArray request = SessionFrame::request(nextSeq(), SessionFrame::CMD_LOGOUT);
    QByteArray reply;
    if (!sendData(request, true, reply, 3000))
        return false;
    return SessionFrame::status(reply) == 0;
}

// ------------------------------------------------------------- device frames

QByteArray TessafoldManage::sendFormat(ClientLib::DEV_CMDKEY command, unsigned char* data, int n)
{
    return DeviceFrame::request(quint32(command), reinterpret_cast<const char*>(data), n);
}

QByteArray TessafoldManage::sendFormat(ClientLib::DEV_CMDKEY command, QByteArray& payload)
{
    return sendFormat(command, reinterpret_cast<unsigned char*>(payload.data()), payload.size());
}

// ----------------------------------------------------------- device functions

QStringList TessafoldManage::GetFunction(unsigned short mask)
{
    return DeviceRecords::functionNames(mask);
}

int TessafoldManage::GetFuncMask(QStringList names)
{
    return DeviceRecords::functionMask(names);
}

// ---------------------------------------------- device commands (the twins)

bool TessafoldManage::deviceExchange(const QByteArray& request, bool wait, QByteArray& reply, int timeout)
{
    const LogForm requestForm = DeviceFrame::requestIsConfidential(request) ? LogForm::CountOnly : LogForm::Full;
    const LogForm replyForm = DeviceFrame::replyIsConfidential(request) ? LogForm::CountOnly : LogForm::Full;
    return exchange(request, wait, reply, timeout, requestForm, replyForm, DeviceFrame::kReplyHead);
}

DeviceCommands TessafoldManage::twins()
{
    return DeviceCommands(
        [this](const QByteArray& request, bool wait, QByteArray& reply, int timeout) {
            return deviceExchange(request, wait, reply, timeout);
        },
        true);
}

bool TessafoldManage::reboot()
{
    return twins().reboot();
}

bool TessafoldManage::clearConfig()
{
    return twins().clearConfig();
}

bool TessafoldManage::getDevInfo(NET_SDK::DEVCFG& cfg)
{
    return twins().getDevInfo(cfg);
}

bool TessafoldManage::SaveDevConfig(NET_SDK::DEVCFG& cfg)
{
    return twins().SaveDevConfig(cfg);
}

bool TessafoldManage::getNetCfg(int netIndex, NET_SDK::NETCFG& cfg)
{
    return twins().getNetCfg(netIndex, cfg);
}

bool TessafoldManage::SaveNetConfig(int netIndex, NET_SDK::NETCFG& cfg)
{
    return twins().SaveNetConfig(netIndex, cfg);
}

bool TessafoldManage::LoadMDevConfig(ClientLib::tagMASTER_RESOURCE& m)
{
    return twins().LoadMDevConfig(m);
}

bool TessafoldManage::SaveMasterConfig(ClientLib::tagMASTER_RESOURCE& m)
{
    return twins().SaveMasterConfig(m);
}

bool TessafoldManage::getVersionInfo(QString& version)
{
    return twins().getVersionInfo(version);
}

bool TessafoldManage::Backups(int mask, QByteArray& data)
{
    return twins().Backups(mask, data);
}

bool TessafoldManage::Restore(int mask, unsigned char* data, int n)
{
    return twins().Restore(mask, reinterpret_cast<const char*>(data), n);
}

// ------------------------------------------------------------ device discovery

namespace {
// Set once the discovery sockets have been opened; they are never re-made.
bool g_broadcastReady = false;
} // namespace

void TessafoldManage::initBroadcast()
{
    if (g_broadcastReady)
        return;
    g_broadcastReady = true;
    const QList<QHostAddress> addresses = QNetworkInterface::allAddresses();
    for (const QHostAddress& address : addresses) {
        if (address.isLoopback() || !Helper::isIP(address.toString()))
            continue;
        QUdpSocket* socket = new QUdpSocket(this);
        m_udpSockets.append(socket);
        if (socket->bind(address, DeviceDiscovery::kReplyPort, QAbstractSocket::ShareAddress)) {
            qDebug().noquote() << QStringLiteral("UDP监听%1成功").arg(address.toString());
            connect(socket, &QUdpSocket::readyRead, this, &TessafoldManage::readDataBroadcast);
        } else {
            qDebug().noquote()
                << QStringLiteral("监听%1失败：%2").arg(address.toString(), socket->errorString());
        }
    }
}

bool TessafoldManage::searchDevice()
{
    return sendDataBroadcast(DeviceDiscovery::probe());
}

bool TessafoldManage::sendDataBroadcast(const QByteArray& data)
{
    if (m_udpSockets.isEmpty()) {
        qWarning() << "广播接口未初始化";
        return false;
    }
    qDebug().noquote() << QStringLiteral("UDP发送数据：%1").arg(Helper::ByteArrayToHexStr(data));
    bool sent = false;
    for (QUdpSocket* socket : qAsConst(m_udpSockets)) {
        // Bound to one interface's address, the limited broadcast leaves
        // through that interface.
        if (socket->writeDatagram(data, QHostAddress::Broadcast, DeviceDiscovery::kProbePort) == data.size())
            sent = true;
        else
            qDebug().noquote() << QStringLiteral("UDP发送数据失败：%1").arg(socket->errorString());
    }
    return sent;
}

void TessafoldManage::readDataBroadcast()
{
    QUdpSocket* socket = qobject_cast<QUdpSocket*>(sender());
    if (!socket)
        return;
    qDebug() << "本机接收信息IP:" << socket->localAddress().toString();
    while (socket->hasPendingDatagrams()) {
        const QNetworkDatagram datagram = socket->receiveDatagram();
        const QByteArray data = datagram.data();
        const QString from = DeviceDiscovery::senderText(datagram.senderAddress());
        if (from.isEmpty() || data.size() != 4)
            continue;
        qDebug().noquote() << "发送端:" << from << datagram.senderPort() << Helper::ByteArrayToHexStr(data);
        const QString device = DeviceDiscovery::replySender(data, datagram.senderAddress());
        if (!device.isEmpty())
            emit findDevice(device);
    }
}
