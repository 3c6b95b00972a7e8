/*
 * A process-wide object that owns one TCP link to the data server, a heartbeat, a resource client
 * and UDP discovery sockets, and fronts them all for the console. Session requests are framed by
 * SessionFrame and device requests by DeviceFrame; every exchange takes m_mutex and goes through
 * the one FrameLink, so concurrent callers take turns on the link. m_connected gates the public
 * senders: it turns true only after connectTcpServer, or after a reConnect whose login succeeded,
 * and the heartbeat's reports drive reConnect and its retry timer. Resource lists, code tables and
 * device commands are forwarded to ResourceClient, CodeTables and DeviceCommands.
 */
#include "tessafoldmanage.h"

#include "autoheart.h"
#include "codetables.h"
#include "devicecommands.h"
#include "devicediscovery.h"
#include "deviceframe.h"
#include "devicerecords.h"
#include "framelink.h"
#include "linksocket.h"
#include "helper.h"
#include "resourceclient.h"
#include "resourcecodec.h"
#include "sessionframe.h"
#include "singletonslot.h"
#include "tessafoldlogging.h"
#include "waitscale.h"
#include "wirereader.h"
#include "wirewriter.h"

#include <QCoreApplication>
#include <QFile>
#include <QNetworkDatagram>
#include <QNetworkInterface>
#include <QTcpSocket>
#include <QTimer>
#include <QUdpSocket>

#include <climits>

namespace {
// Defined before the collector, so that it is still there when the
// collector runs at unload.
SingletonSlot<TessafoldManage> g_instance;
} // namespace

// The public pointer; SingletonSlot::get sets it once the object exists and destroyInstance clears
// it.
TessafoldManage* TessafoldManage::m_instance = nullptr;
// Its destructor runs destroyInstance at unload; when the post routine has already run, take()
// yields null and nothing is deleted twice.
TessafoldManage::GarbageCollector TessafoldManage::gc;
// Constant-initialised: there before any worker runs, and after the instance.
QAtomicInteger<quint32> TessafoldManage::m_seq{0};

namespace {
// Defaults restored when a test setter is given zero or a negative value.
constexpr int kDefaultHeartbeatMs = 3000;
constexpr int kDefaultReconnectMs = 3000;
// Answers read from one discovery socket per turn of the event loop. A
// search of hundreds of devices brings as many answers on every interface
// at once; the rest are read in the next turns (the socket's notifier fires
// again while datagrams wait), so the window repaints in between.
constexpr int kAnswersPerTurn = 32;
// Current heartbeat pause and retry delay, read when a heartbeat is made and when a retry is
// scheduled, and overwritten only by the test setters.
QAtomicInteger<int> g_heartbeatMs{kDefaultHeartbeatMs};
QAtomicInteger<int> g_reconnectMs{kDefaultReconnectMs};
} // namespace


// ------------------------------------------------------------------ singleton

TessafoldManage* TessafoldManage::getInstance()
{
    // The lambda captures nothing, so it converts to the plain function pointer get() expects;
    // concurrent first callers still share one instance.
    return g_instance.get([]() { return new TessafoldManage(nullptr); }, &TessafoldManage::destroyInstance,
                          m_instance);
}

void TessafoldManage::destroyInstance()
{
    // The slot is emptied before the delete, so a second call, from the post routine and then the
    // collector, deletes a null pointer.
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
    // Starts true, so the first closeConnection or reConnect closes the socket before anything
    // else.
    m_socketOpened = true;
    m_connected = false;
    // The socket and m_link must exist before anything can connect; the retry timer's reConnect
    // uses both.
    initTcpSocket();
    loadStyleSheet();
    m_retryTimer = new QTimer(this);
    // Single-shot: each failed reConnect arms it once, so retries continue only while attempts
    // keep failing.
    m_retryTimer->setSingleShot(true);
    connect(m_retryTimer, &QTimer::timeout, this, &TessafoldManage::reConnect);
    // All resource lists, caches and operations below are forwarded to this client.
    m_resources.reset(new ResourceClient(this));
}

TessafoldManage::~TessafoldManage()
{
    // Discovery sockets are aborted and closed first; as children they are deleted with the
    // object.
    for (QUdpSocket* s : qAsConst(m_udpSockets)) {
        s->abort();
        s->close();
    }
    m_udpSockets.clear();
    // Stopped and joined here, not later: this may run after the event loop is gone.
    delete m_autoHeart;
    m_autoHeart = nullptr;
    // Runs while m_resources still exists, since members are destroyed only after this body.
    clearEnumRes();
    // The sockets are children and go with the object.
}

void TessafoldManage::loadStyleSheet()
{
    QFile file(QStringLiteral(":/css/classic.css"));
    // A missing or unreadable style sheet leaves m_styleSheet empty.
    if (file.open(QIODevice::ReadOnly | QIODevice::Text))
        m_styleSheet = QString::fromUtf8(file.readAll());
}

// ----------------------------------------------------------------- connection

void TessafoldManage::initTcpSocket()
{
    // Guard: the manager keeps one socket and one FrameLink for its whole life.
    if (m_tcpSocket)
        return;
    m_tcpSocket = LinkSocket::create(this, LinkSocket::KeepAlive);
    // A link error only logs and marks the connection lost; nothing here reconnects.
    LinkSocket::onLinkError(m_tcpSocket, this, [this](QAbstractSocket::SocketError e) {
        qCWarning(lcTessafoldLink) << "端口号:8200" << m_tcpSocket->errorString() << int(e);
        setConnected(false);
    });
    // Device frames can travel here too (the device-command twins), and their
    // shortest reply is the status word alone; each reader checks its own minimum.
    m_link.reset(new FrameLink(m_tcpSocket, DeviceFrame::kReplyHead, SessionFrame::kMaxReply));
}

void TessafoldManage::setConnected(bool connected)
{
    // connectState is emitted on a change only, so repeated losses are reported once.
    if (m_connected == connected)
        return;
    m_connected = connected;
    emit connectState(connected);
}

bool TessafoldManage::connectTcpServer(const QString& host, quint16 port)
{
    // An explicit connection supersedes a pending reconnection attempt.
    m_retryTimer->stop();
    closeConnection();
    // The 1000 ms wait is passed as it stands, while reConnect scales its 300 ms through
    // WaitScale.
    if (!m_link->connectTo(host, port, 1000)) {
        qCWarning(lcTessafoldLink) << "端口8200 connectToHost timeout" << host << port;
        return false;
    }
    qCDebug(lcTessafoldLink) << "目前连接的服务器：" << host << port;
    // Assigned directly, so an explicit connection emits no connectState; host and port are kept
    // for reConnect and for the next heartbeat.
    m_socketOpened = true;
    m_connected = true;
    m_host = host;
    m_port = port;
    return true;
}

void TessafoldManage::closeConnection()
{
    // The socket is closed whenever it was opened, even when the link is not marked connected.
    if (m_socketOpened)
        LinkSocket::close(m_tcpSocket);
    // disconnected is emitted only for a link that was up, and without a connectState.
    if (m_connected) {
        qCDebug(lcTessafoldLink) << "TessafoldManage closeConnection";
        m_connected = false;
        emit disconnected();
    }
}

void TessafoldManage::disconnect()
{
    // Does nothing unless connected, unlike closeConnection, which closes the socket in any state.
    if (m_connected) {
        qCDebug(lcTessafoldLink) << "disconnect";
        closeConnection();
    }
}

void TessafoldManage::forceBufferSend()
{
    // Pushes buffered bytes now instead of waiting for the event loop.
    m_tcpSocket->flush();
}

// -------------------------------------------------------------------- framing

quint32 TessafoldManage::nextSeq()
{
    // fetchAndAdd returns the old value: a counter at 0 gives seq 1, and one at 0xFFFFFFFF wraps
    // and gives 0.
    return m_seq.fetchAndAddOrdered(1) + 1;
}

// The payload is the kind word and the 16-byte id, 20 bytes, so the frame is 32 bytes with a
// length word of 28.
QByteArray TessafoldManage::cmdAssemble(int kind, QUuid id, int command)
{
    QByteArray payload;
    WireWriter w(payload);
    w.u32(quint32(kind));
    w.uuid(id);
    return SessionFrame::request(nextSeq(), quint32(command), payload);
}

bool TessafoldManage::sendData(const QByteArray& request, bool wait, QByteArray& reply, int timeout,
                               LogForm requestForm, LogForm replyForm)
{
    // Public sends need a logged-in link; reConnect calls exchange directly because m_connected is
    // still false during its login.
    if (!m_connected)
        return false;
    return exchange(request, wait, reply, timeout, requestForm, replyForm, SessionFrame::kReplyHead, true);
}

bool TessafoldManage::exchange(const QByteArray& request, bool wait, QByteArray& reply, int timeout,
                               LogForm requestForm, LogForm replyForm, quint32 minBody, bool sequenced)
{
    // Frames are dumped in the forms the caller picked, HeadOnly or CountOnly keeping login and
    // configuration bytes out of the dump.
    FrameLink::Logging log;
    log.writeFailure = false; // a short write here fails quietly
    log.dumps = true;
    log.requestForm = requestForm;
    log.replyForm = replyForm;
    // One exchange at a time: requests and replies on the single link must not interleave.
    QMutexLocker lock(&m_mutex);
    // Both waits pass through WaitScale; replies are matched by the request's session seq only for
    // session frames, device frames being sent unsequenced.
    return m_link->call(request, wait, reply, WaitScale::server(timeout), WaitScale::server(500),
                        sequenced ? FrameLink::sessionSeq(request) : std::nullopt, log, minBody);
}

bool TessafoldManage::sendData(const QByteArray& request, QByteArray& reply, int timeout,
                               int furtherTimeout)
{
    // Refused, a non-zero status, and None, no usable reply, both give false.
    return headExchange(request, reply, timeout, furtherTimeout) == Answer::Ok;
}

TessafoldManage::Answer TessafoldManage::headExchange(const QByteArray& request, QByteArray& reply,
                                                      int timeout, int furtherTimeout)
{
    // The payload after seq and status is appended, so earlier contents of reply stay in front of
    // it.
    return headExchange(request, timeout, furtherTimeout,
                        [&reply](const char* payload, int size) { reply.append(payload, size); });
}

TessafoldManage::Answer TessafoldManage::headExchange(const QByteArray& request, int timeout, int furtherTimeout,
                                                      const PayloadReader& read)
{
    if (!m_connected)
        return Answer::None;
    QMutexLocker lock(&m_mutex);
    // A negative furtherTimeout reuses timeout: (3000, -1) waits 3000 ms, scaled, for both the
    // first and the further bytes.
    const FrameLink::Result r = m_link->exchangeInPlace(request, WaitScale::server(timeout),
                                                        WaitScale::server(furtherTimeout < 0 ? timeout : furtherTimeout),
                                                        FrameLink::sessionSeq(request));
    // A failed write returns quietly; timeouts and other results are logged.
    if (r == FrameLink::Result::WriteFailed)
        return Answer::None;
    if (r != FrameLink::Result::Ok) {
        qCDebug(lcTessafoldLink) << "tcp服务端数据回传超时" << FrameLink::describe(r);
        return Answer::None;
    }
    const QByteArray& body = m_link->frameBody();
    // Eight bytes for seq and status are required before the head can be rebuilt.
    if (quint32(body.size()) < SessionFrame::kReplyHead) {
        qCWarning(lcTessafoldLink) << "reply of" << body.size() << "bytes is too short";
        return Answer::None;
    }
    QByteArray head;
    // Rebuilds the 12-byte reply head from the link's length word and the first eight body bytes,
    // the layout firstPackRecv reads.
    WireWriter(head).u32(m_link->lastLength());
    head.append(body.constData(), 8);
    // A non-zero status ends here as Refused and the payload is never handed to read.
    if (!firstPackRecv(head))
        return Answer::Refused;
    // The payload points into the link's frame body and is read while m_mutex is still held.
    read(body.constData() + 8, body.size() - 8);
    return Answer::Ok;
}

bool TessafoldManage::firstPackRecv(QByteArray head)
{
    // Takes the rebuilt head by value; a head under 12 bytes fails, and only status 0 passes.
    WireReader r(head);
    const quint32 length = r.u32();
    const quint32 seq = r.u32();
    const quint32 status = r.u32();
    if (!r.ok())
        return false;
    qCDebug(lcTessafoldFrames) << "长度:" << length;
    qCDebug(lcTessafoldFrames) << "会话:" << seq;
    qCDebug(lcTessafoldFrames) << "状态:" << status;
    return status == 0;
}

bool TessafoldManage::devAbnormalDetect()
{
    // Enumerates the probe kind with a null id; only the arrival of a matching reply counts, not
    // its status, and the body is dropped.
    const QByteArray probe = cmdAssemble(ClientLib::RES_PROBE, QUuid(), SessionFrame::CMD_ENUM_RES);
    // Unlike sendData this skips the m_connected test, so it can probe a link that is marked down.
    QMutexLocker lock(&m_mutex);
    QByteArray body;
    const FrameLink::Result r =
        m_link->exchange(probe, true, body, WaitScale::server(500), WaitScale::server(500), FrameLink::sessionSeq(probe));
    if (r == FrameLink::Result::WriteFailed)
        return false;
    if (r != FrameLink::Result::Ok)
        qCDebug(lcTessafoldLink) << "probe:" << FrameLink::describe(r);
    return r == FrameLink::Result::Ok;
}

// ---------------------------------------------------------------------- login

bool TessafoldManage::userLogin(QString user, QString password)
{
    // The password text follows the 12-byte head, so the request is logged by its head only.
    const QByteArray request = SessionFrame::request(nextSeq(), SessionFrame::CMD_LOGIN,
                                                     SessionFrame::loginPayload(user, password));
    QByteArray reply;
    if (!sendData(request, true, reply, 3000, LogForm::HeadOnly))
        return false;
    // reply holds the body from seq on; one too short for a status gives ~0u and counts as
    // failure.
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

bool TessafoldManage::SetMessageReport(bool on)
{
    QByteArray word;
    // Reporting on is sent as 0 and off as 1.
    WireWriter(word).u32(on ? 0 : 1);
    const QByteArray request = SessionFrame::request(nextSeq(), SessionFrame::CMD_MSG_REPORT, word);
    QByteArray reply;
    if (!sendData(request, true, reply, 3000))
        return false;
    return SessionFrame::status(reply) == 0;
}

// ------------------------------------------------------------- device frames

QByteArray TessafoldManage::sendFormat(ClientLib::DEV_CMDKEY command, unsigned char* data, int n)
{
    // Device frames carry no session seq; deviceExchange sends them unsequenced.
    return DeviceFrame::request(quint32(command), reinterpret_cast<const char*>(data), n);
}

QByteArray TessafoldManage::sendFormat(ClientLib::DEV_CMDKEY command, QByteArray& payload)
{
    // data() needs a non-const array, which is why payload is taken by non-const reference.
    return sendFormat(command, reinterpret_cast<unsigned char*>(payload.data()), payload.size());
}

// ------------------------------------------------- heartbeat and reconnection

void TessafoldManage::setHeartbeatIntervalForTest(int ms)
{
    // The heartbeat keeps its pause in 16 bits.
    g_heartbeatMs.storeRelaxed(ms > 0 ? qMin(ms, 0xFFFF) : kDefaultHeartbeatMs);
}

void TessafoldManage::setReconnectRetryForTest(int ms)
{
    // Zero or a negative value restores the 3000 ms default.
    g_reconnectMs.storeRelaxed(ms > 0 ? ms : kDefaultReconnectMs);
}

void TessafoldManage::setServerWaitScaleForTest(int factor)
{
    // The factor scales every server wait that goes through WaitScale::server.
    WaitScale::setServer(factor);
}

void TessafoldManage::setLogUsrRes(ClientLib::USER_RESOURE user)
{
    // Kept for reConnect's login; a running heartbeat is reinitialised with it at once.
    m_logUsrRes = user;
    if (m_autoHeart)
        m_autoHeart->init(user);
}

void TessafoldManage::setAutoHeart()
{
    // The old heartbeat is stopped and deleted later; reports it has already queued are dropped by
    // onHeartStatus's sender test.
    if (m_autoHeart) {
        m_autoHeart->stopThread(); // wakes it now; the join follows in deleteLater
        m_autoHeart->deleteLater();
    }
    // A child, so that one still waiting for its deleteLater at exit is
    // stopped and joined with the singleton.
    m_autoHeart = new AutoHeart(m_host, quint16(g_heartbeatMs.loadRelaxed()), m_port, this);
    // Queued, so onHeartStatus runs in this object's thread whichever thread emits.
    connect(m_autoHeart, &AutoHeart::heartStatus, this, &TessafoldManage::onHeartStatus,
            Qt::QueuedConnection);
    // A heartbeat made before setLogUsrRes starts with whatever m_logUsrRes holds at that moment.
    m_autoHeart->init(m_logUsrRes);
}

void TessafoldManage::closeAutoHeart()
{
    if (!m_autoHeart)
        return;
    m_autoHeart->stopThread();
    m_autoHeart->deleteLater();
    // Nulling the pointer makes any later report from the old heartbeat stale to onHeartStatus.
    m_autoHeart = nullptr;
}

void TessafoldManage::onHeartStatus(bool isConnected)
{
    // Reports of a heartbeat that has since been replaced are stale.
    if (sender() != m_autoHeart)
        return;
    // A report that the server answers leads to a full reConnect, closing the socket and logging
    // in again; a report that it does not only marks the link lost.
    if (isConnected) {
        reConnect();
        return;
    }
    setConnected(false);
}

void TessafoldManage::reConnect()
{
    // One chain of attempts at a time: this attempt replaces a pending one.
    m_retryTimer->stop();
    // Any previous connection is closed before the new attempt.
    if (m_socketOpened)
        LinkSocket::close(m_tcpSocket);
    // m_connected stays false until the login is through: it means "the
    // server socket is connected", and nobody may use it before.
    setConnected(false);
    // The 300 ms connect wait is scaled by WaitScale::server.
    if (m_link->connectTo(m_host, m_port, WaitScale::server(300))) {
        const QByteArray request = SessionFrame::request(
            nextSeq(), SessionFrame::CMD_LOGIN,
            SessionFrame::loginPayload(m_logUsrRes.name, m_logUsrRes.password));
        QByteArray reply;
        // Logged in through exchange because sendData would refuse while m_connected is false.
        if (exchange(request, true, reply, 3000, LogForm::HeadOnly, LogForm::Full, SessionFrame::kReplyHead, true)
            && SessionFrame::status(reply) == 0) {
            qCWarning(lcTessafoldLink) << "reconnectToHost succeed" << m_host << m_port;
            setConnected(true);
            return;
        }
        qCDebug(lcTessafoldLink) << "loginToHost failed" << m_host << m_port;
        // The socket is dropped after a refused login so the next attempt starts with no
        // connection.
        m_tcpSocket->abort();
    }
    // Reached after a failed connect or login; the single-shot timer calls reConnect again after
    // the retry delay, 3000 ms unless a test changed it.
    m_retryTimer->start(g_reconnectMs.loadRelaxed());
}

// ------------------------------------------------------------------ resources

bool TessafoldManage::getAllVideoWallRes(QVector<ClientLib::tagWALL_RESOURCE*>*& list)
{
    // Each list call passes its kind to ResourceClient::list, which receives the caller's vector
    // pointer by reference.
    return m_resources->list(ClientLib::RES_WALL, list);
}

bool TessafoldManage::getAllSignalRes(QVector<ClientLib::SIGNAL_RESOURCE*>*& list)
{
    return m_resources->list(ClientLib::RES_SIGNAL, list);
}

bool TessafoldManage::getSceneModeRes(QVector<ClientLib::MODE_RESOURCE*>*& list)
{
    return m_resources->list(ClientLib::RES_MODE, list);
}

bool TessafoldManage::getAllUserAccessRes(QVector<ClientLib::ACCESS_RESOURCE*>*& list)
{
    return m_resources->list(ClientLib::RES_ACCESS, list);
}

bool TessafoldManage::getAllUserRes(QVector<ClientLib::USER_RESOURE*>*& list)
{
    return m_resources->list(ClientLib::RES_USER, list);
}

bool TessafoldManage::getAllMDeviceRes(QVector<ClientLib::MDEV_RESOURCE*>*& list)
{
    return m_resources->list(ClientLib::RES_MDEV, list);
}

// These return the resource client's cached vectors themselves, not copies.
QVector<ClientLib::tagGROUP_RESOURCE*>* TessafoldManage::getWallGroupRes() { return m_resources->wallGroups; }
QVector<ClientLib::tagWALL_RESOURCE*>* TessafoldManage::getVideoWallRes() { return m_resources->walls; }
QVector<ClientLib::MDEV_RESOURCE*>* TessafoldManage::getMdeviceRes() { return m_resources->devices; }
QVector<ClientLib::USER_RESOURE*>* TessafoldManage::getUserRes() { return m_resources->users; }
QVector<ClientLib::SIGNAL_RESOURCE*>* TessafoldManage::getSignalRes() { return m_resources->signalRecords; }
QVector<ClientLib::ACCESS_RESOURCE*>* TessafoldManage::getUserAccessRes() { return m_resources->access; }
QVector<ClientLib::MODE_RESOURCE*>* TessafoldManage::getModeRes() { return m_resources->modes; }
QVector<ClientLib::tagGROUP_RESOURCE*>* TessafoldManage::getSignalGroupRes() { return m_resources->signalGroups; }

void TessafoldManage::getWallGroupRes(QVector<ClientLib::tagGROUP_RESOURCE*>* out)
{
    // The resource client fills the caller's vector.
    m_resources->wallGroupsButRoot(out);
}

namespace {
template <typename T>
T* firstWithId(const QVector<T*>* cache, const QUuid& id)
{
    // Linear scan returning the first record with that id and skipping null entries; nullptr when
    // nothing matches.
    for (T* rec : *cache)
        if (rec && rec->id == id)
            return rec;
    return nullptr;
}
} // namespace

ClientLib::tagWALL_RESOURCE* TessafoldManage::idGetVideoWallRes(QUuid id) { return firstWithId(m_resources->walls, id); }
ClientLib::SIGNAL_RESOURCE* TessafoldManage::idGetSignalRes(QUuid id) { return firstWithId(m_resources->signalRecords, id); }
ClientLib::tagGROUP_RESOURCE* TessafoldManage::idGetSignalGroupRes(QUuid id) { return firstWithId(m_resources->signalGroups, id); }

// Cache refreshes and group queries are forwarded to the resource client unchanged.
bool TessafoldManage::updateEnumRes(int kind) { return m_resources->updateEnumRes(kind); }
bool TessafoldManage::getEnumRes(int kind) { return m_resources->getEnumRes(kind); }
bool TessafoldManage::updateEnumGroupRes(int type) { return m_resources->updateEnumGroupRes(type); }
void TessafoldManage::clearEnumRes() { m_resources->clearEnumRes(); }
bool TessafoldManage::getGroupInfo(int type) { return m_resources->getGroupInfo(type); }

void TessafoldManage::group_leafsParse(QByteArray data, bool isGroup, int type)
{
    m_resources->groupLeafsParse(data, isGroup, type);
}

namespace {
template <typename T>
T parseAt(int& offset, const QByteArray& data)
{
    // Decodes one record at offset; on success offset moves past exactly the bytes consumed.
    T rec;
    WireReader r(data, offset);
    if (!ResourceCodec::read(r, rec)) {
        qCWarning(lcTessafold) << "record at" << offset << "does not fit in" << data.size() << "bytes";
        // On failure offset jumps to the end, so a caller looping while offset < size stops, and a
        // default record is returned: a user record at 80 of 100 bytes, needing at least 48, ends
        // with offset 100.
        offset = data.size();
        return T();
    }
    offset = r.pos();
    return rec;
}
} // namespace

ClientLib::USER_RESOURE TessafoldManage::userResParse(int& offset, QByteArray& data) { return parseAt<ClientLib::USER_RESOURE>(offset, data); }
ClientLib::SIGNAL_RESOURCE TessafoldManage::signalResParse(int& offset, QByteArray& data) { return parseAt<ClientLib::SIGNAL_RESOURCE>(offset, data); }
ClientLib::MDEV_RESOURCE TessafoldManage::mdeviceResParse(int& offset, QByteArray& data) { return parseAt<ClientLib::MDEV_RESOURCE>(offset, data); }
ClientLib::tagWALL_RESOURCE TessafoldManage::wallResParse(int& offset, QByteArray& data) { return parseAt<ClientLib::tagWALL_RESOURCE>(offset, data); }
ClientLib::ACCESS_RESOURCE TessafoldManage::userAccessResParse(int& offset, QByteArray& data) { return parseAt<ClientLib::ACCESS_RESOURCE>(offset, data); }
ClientLib::MODE_RESOURCE TessafoldManage::sceneModeResParse(int& offset, QByteArray& data) { return parseAt<ClientLib::MODE_RESOURCE>(offset, data); }

ClientLib::WALL_GEOMETRY TessafoldManage::videowallParse(int& offset, QByteArray& data)
{
    ClientLib::WALL_GEOMETRY g;
    WireReader r(data, offset);
    // Same contract as parseAt without the log line: a geometry that does not fit moves offset to
    // the end.
    if (!ResourceCodec::readGeometry(r, g)) {
        offset = data.size();
        return ClientLib::WALL_GEOMETRY();
    }
    offset = r.pos();
    return g;
}

QVector<ClientLib::NODE> TessafoldManage::nodeParse(QByteArray data, int count)
{
    QVector<ClientLib::NODE> nodes;
    WireReader r(data);
    // All or nothing: count 28-byte cells from the start, so count 3 needs 84 bytes, else the
    // result is empty.
    if (!ResourceCodec::readNodes(r, count, nodes))
        return QVector<ClientLib::NODE>();
    return nodes;
}

// Users, access records and scene modes are deleted with four zero bytes
// after the id. A request that carries a password (user records, camera
// sources) is logged by its head only.
using DeleteForm = ResourceCodec::DeleteForm;

bool TessafoldManage::wallResOpt(ClientLib::tagWALL_RESOURCE res, QUuid arg, int opt)
{
    // operate gets the kind, the target argument, the operation code, the encoded record, the id a
    // delete sends, and the delete and log forms.
    return m_resources->operate(ClientLib::RES_WALL, arg, opt, ResourceCodec::write(res), res.id,
                                DeleteForm::Plain, LogForm::Full);
}

bool TessafoldManage::signalResOpt(ClientLib::SIGNAL_RESOURCE res, QUuid arg, int opt)
{
    return m_resources->operate(ClientLib::RES_SIGNAL, arg, opt, ResourceCodec::write(res), res.id,
                                DeleteForm::Plain,
                                res.signalType == ClientLib::SIGTYPE_IPC ? LogForm::HeadOnly : LogForm::Full);
}

bool TessafoldManage::mDeviceResOpt(ClientLib::MDEV_RESOURCE res, QUuid arg, int opt)
{
    return m_resources->operate(ClientLib::RES_MDEV, arg, opt, ResourceCodec::write(res), res.id,
                                DeleteForm::Plain, LogForm::Full);
}

bool TessafoldManage::userResOpt(ClientLib::USER_RESOURE res, QUuid arg, int opt)
{
    // User records carry a password: head-only log, and deletes are padded with four zero bytes.
    return m_resources->operate(ClientLib::RES_USER, arg, opt, ResourceCodec::write(res), res.id,
                                DeleteForm::Padded, LogForm::HeadOnly);
}

bool TessafoldManage::accessResOpt(ClientLib::ACCESS_RESOURCE res, QUuid arg, int opt)
{
    return m_resources->operate(ClientLib::RES_ACCESS, arg, opt, ResourceCodec::write(res), res.id,
                                DeleteForm::Padded, LogForm::Full);
}

bool TessafoldManage::modeResOpt(ClientLib::MODE_RESOURCE res, QUuid arg, int opt)
{
    return m_resources->operate(ClientLib::RES_MODE, arg, opt, ResourceCodec::write(res), res.id,
                                DeleteForm::Padded, LogForm::Full);
}

bool TessafoldManage::signalGroupResOpt(ClientLib::tagGROUP_RESOURCE res, QUuid arg, int opt)
{
    // A signal-group add leaves the children out; every other operation sends the first childCount
    // children.
    const auto form = opt == ClientLib::OPT_ADD ? ResourceCodec::GroupForm::NoChildren
                                                : ResourceCodec::GroupForm::WithChildren;
    return m_resources->operate(ClientLib::RES_GROUP, arg, opt, ResourceCodec::write(res, form), res.id,
                                DeleteForm::Plain, LogForm::Full);
}

bool TessafoldManage::wallGroupResOpt(ClientLib::tagGROUP_RESOURCE res, QUuid arg, int opt)
{
    // The wall-group add is sized as if its children were there, that tail zero.
    const auto form = opt == ClientLib::OPT_ADD ? ResourceCodec::GroupForm::ZeroTail
                                                : ResourceCodec::GroupForm::WithChildren;
    return m_resources->operate(ClientLib::RES_GROUP, arg, opt, ResourceCodec::write(res, form), res.id,
                                DeleteForm::Plain, LogForm::Full);
}

// ---------------------------------------------------------------- code tables

QString TessafoldManage::getSignalType(int code) { return CodeTables::signalType(code); }
// Code-table conversions are forwarded unchanged to CodeTables.
int TessafoldManage::signalTypeParse(QString text) { return CodeTables::signalTypeParse(text); }
QString TessafoldManage::getSimpleSignalType(int code) { return CodeTables::simpleSignalType(code); }
QString TessafoldManage::getCameraType(int code) { return CodeTables::cameraType(code); }
int TessafoldManage::cameraTypeParse(QString text) { return CodeTables::cameraTypeParse(text); }
QString TessafoldManage::getProtocol(int code) { return CodeTables::protocol(code); }
int TessafoldManage::protocolParse(QString text) { return CodeTables::protocolParse(text); }
QString TessafoldManage::getMDevType(int code) { return CodeTables::mdevType(code); }
int TessafoldManage::mdevTypeParse(QString text) { return CodeTables::mdevTypeParse(text); }

QString TessafoldManage::GetRtspString(int brand, QString host, int channel, bool mainStream)
{
    return CodeTables::rtspString(brand, host, channel, mainStream);
}

int TessafoldManage::getCmdParse(ClientLib::tagSIGNAL& out, unsigned char* cmd)
{
    // Returns whatever CodeTables::readSignalBlock returns for the block at cmd.
    return CodeTables::readSignalBlock(cmd, out);
}

void TessafoldManage::getCmdParse(ClientLib::IPC& out, unsigned char* cmd)
{
    CodeTables::readIpc(cmd, out);
}

// ---------------------------------------------------------------------- audio

bool TessafoldManage::AudioEnum(QVector<ClientLib::VRTQAUDIO>& out, QUuid filter)
{
    // A null filter keeps every route; otherwise only routes whose userId equals it are appended.
    return m_resources->audioEnum(out, filter);
}

bool TessafoldManage::AudioOpen(int channel, int param, QUuid& signalId, QUuid& userId)
{
    // The payload is 40 bytes: signal id, user id, channel and param.
    return m_resources->audioCommand(SessionFrame::CMD_AUDIO_OPEN,
                                     ResourceCodec::audioOpenPayload(channel, param, signalId, userId));
}

bool TessafoldManage::AudioClose(int channel)
{
    QByteArray payload;
    // Close sends the channel alone as one 32-bit word.
    WireWriter(payload).i32(channel);
    return m_resources->audioCommand(SessionFrame::CMD_AUDIO_CLOSE, payload);
}

bool TessafoldManage::AudioParamSet(int channel, int param)
{
    QByteArray payload;
    WireWriter w(payload);
    w.i32(channel);
    // Param sends channel then param, 8 bytes.
    w.i32(param);
    return m_resources->audioCommand(SessionFrame::CMD_AUDIO_PARAM, payload);
}

// ----------------------------------------------------------- device functions

QStringList TessafoldManage::GetFunction(unsigned short mask)
{
    // Mask-to-names and names-to-mask conversions are DeviceRecords's.
    return DeviceRecords::functionNames(mask);
}

int TessafoldManage::GetFuncMask(QStringList names)
{
    return DeviceRecords::functionMask(names);
}

// ---------------------------------------------- device commands (the twins)

bool TessafoldManage::deviceExchange(const QByteArray& request, bool wait, QByteArray& reply, int timeout)
{
    // Same gate as sendData; confidential device requests and replies are logged by byte count
    // only.
    if (!m_connected)
        return false;
    const LogForm requestForm = DeviceFrame::requestIsConfidential(request) ? LogForm::CountOnly : LogForm::Full;
    const LogForm replyForm = DeviceFrame::replyIsConfidential(request) ? LogForm::CountOnly : LogForm::Full;
    // Replies are accepted from the device-frame minimum and matched without a session seq.
    return exchange(request, wait, reply, timeout, requestForm, replyForm, DeviceFrame::kReplyHead, false);
}

DeviceCommands TessafoldManage::twins()
{
    // A fresh DeviceCommands per call, bound to deviceExchange, so every device command shares the
    // link, the lock and the connection gate.
    return DeviceCommands(
        [this](const QByteArray& request, bool wait, QByteArray& reply, int timeout) {
            return deviceExchange(request, wait, reply, timeout);
        },
        true);
}

bool TessafoldManage::reboot()
{
    // Each device function builds its own DeviceCommands and returns its answer.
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
    // The raw buffer is passed on as bytes, n being its length.
    return twins().Restore(mask, reinterpret_cast<const char*>(data), n);
}

// ------------------------------------------------------------ device discovery

namespace {
// Set once the discovery sockets have been opened; they are never re-made.
bool g_broadcastReady = false;
} // namespace

void TessafoldManage::initBroadcast()
{
    // Runs once per process: interfaces that appear later get no socket.
    if (g_broadcastReady)
        return;
    // Set before the loop, so a run that bound nothing is not repeated either.
    g_broadcastReady = true;
    const QList<QHostAddress> addresses = QNetworkInterface::allAddresses();
    for (const QHostAddress& address : addresses) {
        // Loopback is skipped, and so is any address Helper::isIP rejects.
        if (address.isLoopback() || !Helper::isIP(address.toString()))
            continue;
        QUdpSocket* socket = new QUdpSocket(this);
        // A socket whose bind fails stays in the list without a readyRead handler, and
        // sendDataBroadcast still writes through it.
        m_udpSockets.append(socket);
        // ShareAddress lets other sockets bind the same reply port.
        if (socket->bind(address, DeviceDiscovery::kReplyPort, QAbstractSocket::ShareAddress)) {
            qCDebug(lcTessafoldLink).noquote() << QStringLiteral("UDP监听%1成功").arg(address.toString());
            connect(socket, &QUdpSocket::readyRead, this, &TessafoldManage::readDataBroadcast);
        } else {
            qCDebug(lcTessafoldLink).noquote()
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
    // initBroadcast must have run first.
    if (m_udpSockets.isEmpty()) {
        qCWarning(lcTessafoldLink) << "广播接口未初始化";
        return false;
    }
    qCDebug(lcTessafoldFrames).noquote() << QStringLiteral("UDP发送数据：%1").arg(frameDump(data));
    // True when at least one interface sent the whole datagram.
    bool sent = false;
    for (QUdpSocket* socket : qAsConst(m_udpSockets)) {
        // Bound to one interface's address, the limited broadcast leaves
        // through that interface.
        if (socket->writeDatagram(data, QHostAddress::Broadcast, DeviceDiscovery::kProbePort) == data.size())
            sent = true;
        else
            qCDebug(lcTessafoldLink).noquote() << QStringLiteral("UDP发送数据失败：%1").arg(socket->errorString());
    }
    return sent;
}

void TessafoldManage::readDataBroadcast()
{
    QUdpSocket* socket = qobject_cast<QUdpSocket*>(sender());
    // Only a discovery socket's readyRead leads here; a direct call has no sender and returns.
    if (!socket)
        return;
    qCDebug(lcTessafoldFrames) << "本机接收信息IP:" << socket->localAddress().toString();
    // Caps the work per call at kAnswersPerTurn datagrams.
    for (int i = 0; i < kAnswersPerTurn && socket->hasPendingDatagrams(); ++i) {
        const QNetworkDatagram datagram = socket->receiveDatagram();
        const QByteArray data = datagram.data();
        const QString from = DeviceDiscovery::senderText(datagram.senderAddress());
        // Only 4-byte answers from a sender DeviceDiscovery can name are decoded.
        if (from.isEmpty() || data.size() != 4)
            continue;
        qCDebug(lcTessafoldFrames).noquote() << "发送端:" << from << datagram.senderPort() << frameDump(data);
        // findDevice is emitted once for each answer that DeviceDiscovery turns into a device
        // text.
        const QString device = DeviceDiscovery::replySender(data, datagram.senderAddress());
        if (!device.isEmpty())
            emit findDevice(device);
    }
}
