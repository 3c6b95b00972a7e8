#include "cctrlclt.h"

#include "cmsgthread.h"
#include "framelink.h"
#include "linksocket.h"
#include "sessionframe.h"
#include "tessafoldlogging.h"
#include "tessafoldmanage.h"
#include "winframe.h"
#include "wirewriter.h"

#include <QAtomicInteger>
#include <QTcpSocket>
#include <QThread>

#include <limits>

using namespace ClientLib;

namespace {
constexpr int kConnectWaitMs = 200;
constexpr int kCommandWaitMs = 3000;
constexpr int kFurtherWaitMs = 3000;
constexpr int kSubscribeWaitMs = 200;
// Notification threads told to end that may still be ending: each ends
// within a slice of its waits, so more than this many means the machine is
// starved, and the oldest is then waited for.
constexpr int kMostEndingThreads = 4;

// The waits in use; only tests change them.
QAtomicInteger<int> g_commandWaitMs{kCommandWaitMs};
QAtomicInteger<int> g_subscribeWaitMs{kSubscribeWaitMs};
} // namespace

int CCtrlclt::commandWaitMs()
{
    return g_commandWaitMs.loadRelaxed();
}

int CCtrlclt::subscribeWaitMs()
{
    return g_subscribeWaitMs.loadRelaxed();
}

void CCtrlclt::setWaitsForTest(int commandMs, int subscribeMs)
{
    g_commandWaitMs.storeRelaxed(commandMs > 0 ? commandMs : kCommandWaitMs);
    g_subscribeWaitMs.storeRelaxed(subscribeMs > 0 ? subscribeMs : kSubscribeWaitMs);
}

CCtrlclt::CCtrlclt()
    : QObject(nullptr)
{
    m_tcpSocket = LinkSocket::create(this);
    LinkSocket::logLinkErrors(m_tcpSocket, this, "端口号:8209");
    m_link.reset(new FrameLink(m_tcpSocket, SessionFrame::kReplyHead, SessionFrame::kMaxReply));
}

CCtrlclt::~CCtrlclt()
{
    closeConnection();
    // Every thread of this client has ended when it goes.
    for (const QPointer<CMsgThread>& ending : qAsConst(m_endingThreads))
        delete ending.data();
    m_endingThreads.clear();
    delete m_tcpSocket;
    m_tcpSocket = nullptr;
}

bool CCtrlclt::connectTcpServer(const QString& host, quint16 port)
{
    m_host = host;
    closeConnection();
    m_connected = m_link->connectTo(host, port, kConnectWaitMs);
    if (m_connected)
        qCDebug(lcTessafoldLink) << "目前连接的服务器：" << host << port;
    else
        qCWarning(lcTessafoldLink) << "connectToHost timeout" << host << port;
    return m_connected;
}

void CCtrlclt::closeConnection()
{
    m_connected = false;
    LinkSocket::close(m_tcpSocket);
    closeMsgCB();
}

bool CCtrlclt::sendData(const QByteArray& request, bool wait, QByteArray& reply, int timeout)
{
    if (!m_connected)
        return false;
    QMutexLocker lock(&m_mutex);
    // A reply that came after its wait must not pass for this one's: the
    // link drops it. However it comes, a piece now and then included, the
    // caller has it or gives up within `timeout`.
    return m_link->call(request, wait, reply, timeout, kFurtherWaitMs, FrameLink::sessionSeq(request),
                        FrameLink::Logging(), SessionFrame::kReplyHead, qMax(timeout, 0));
}

bool CCtrlclt::command(quint32 code, const QByteArray& payload, QByteArray* reply, int waitMs)
{
    const QByteArray request =
        SessionFrame::request(TessafoldManage::nextSeq(), code, payload);
    QByteArray body;
    if (!sendData(request, true, body, waitMs < 0 ? commandWaitMs() : waitMs))
        return false;
    if (reply)
        *reply = body;
    return WinFrame::succeeded(body);
}

bool CCtrlclt::WinEnum(QVector<tagWININFO*>& windows)
{
    return WinEnum(windows, std::numeric_limits<int>::max(), nullptr);
}

bool CCtrlclt::WinEnum(QVector<tagWININFO*>& windows, int limit, quint32* listed, int waitMs)
{
    QByteArray reply;
    if (!command(WinFrame::CMD_WIN_ENUM, QByteArray(), &reply, waitMs))
        return false;
    return WinFrame::windowList(reply, windows, limit, listed);
}

bool CCtrlclt::WinOpen(tagWININFO* info)
{
    if (!info)
        return false;
    QByteArray payload;
    WireWriter(payload).raw(info, int(sizeof(tagWININFO)));
    QByteArray reply;
    if (!command(WinFrame::CMD_WIN_OPEN, payload, &reply))
        return false;
    return WinFrame::openedId(reply, &info->winId);
}

bool CCtrlclt::WinClose(unsigned winId)
{
    QByteArray payload;
    WireWriter(payload).u32(winId);
    return command(WinFrame::CMD_WIN_CLOSE, payload);
}

bool CCtrlclt::WinCloseAll()
{
    return command(WinFrame::CMD_WIN_CLOSEALL, QByteArray());
}

bool CCtrlclt::WinMove(unsigned winId, tagWINPOSITION& rect)
{
    QByteArray payload;
    WireWriter w(payload);
    w.u32(winId);
    w.raw(&rect, int(sizeof(tagWINPOSITION)));
    return command(WinFrame::CMD_WIN_MOVE, payload);
}

bool CCtrlclt::WinLayerSet(unsigned winId, int layer)
{
    QByteArray payload;
    WireWriter w(payload);
    w.u32(winId);
    w.i32(layer);
    return command(WinFrame::CMD_WIN_LAYER, payload);
}

bool CCtrlclt::WinChangeSource(tagCHANGEWININFO* info)
{
    if (!info)
        return false;
    QByteArray payload;
    WireWriter(payload).raw(info, int(sizeof(tagCHANGEWININFO)));
    return command(WinFrame::CMD_WIN_CHANGESOURCE, payload);
}

bool CCtrlclt::KeepAlive()
{
    QByteArray payload;
    WireWriter(payload).u32(WinFrame::kKeepAliveWord);
    return command(WinFrame::CMD_KEEPALIVE, payload);
}

void CCtrlclt::SetMsgCB(void (*callback)(int, char*), QObject* receiver)
{
    closeMsgCB();
    m_msgThread = new CMsgThread(m_host, callback, receiver);
    m_msgThread->setOnSubscribed(m_onSubscribed);
}

void CCtrlclt::setSubscribedHandler(std::function<void()> handler)
{
    m_onSubscribed = std::move(handler);
    if (m_msgThread)
        m_msgThread->setOnSubscribed(m_onSubscribed);
}

void CCtrlclt::setWaitMSgCB(bool wait)
{
    if (!m_msgThread)
        return;
    if (wait)
        m_msgThread->pause();
    else
        m_msgThread->resume();
}

void CCtrlclt::closeMsgCB()
{
    CMsgThread* ending = m_msgThread;
    m_msgThread = nullptr;
    if (!ending)
        return;
    // The caller (the window's thread) does not wait for the thread's
    // socket waits to run out: the thread hands nothing over from now on,
    // and is deleted in this object's thread once it has ended.
    ending->retire();
    connect(ending, &QThread::finished, ending, &QObject::deleteLater);
    if (ending->isFinished()) {
        delete ending;
    } else {
        m_endingThreads.removeAll(QPointer<CMsgThread>());
        m_endingThreads.append(ending);
    }
    while (m_endingThreads.size() > kMostEndingThreads)
        delete m_endingThreads.takeFirst().data();
}

bool CCtrlclt::awaitSubscription()
{
    if (!m_msgThread)
        return false;
    m_msgThread->waitForFirstAttempt(subscribeWaitMs());
    if (m_msgThread->isSubscribed())
        return true;
    qCDebug(lcTessafoldLink) << "notification subscription at" << m_host << "not accepted within"
                             << subscribeWaitMs() << "ms";
    return false;
}

int CCtrlclt::subscriptions() const
{
    return m_msgThread ? m_msgThread->subscriptions() : 0;
}
