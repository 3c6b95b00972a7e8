#include "cctrlclt.h"

#include "cmsgthread.h"
#include "framelink.h"
#include "linksocket.h"
#include "sessionframe.h"
#include "tessafoldlogging.h"
#include "tessafoldmanage.h"
#include "winframe.h"
#include "wirewriter.h"

#include <QTcpSocket>

#include <limits>

using namespace ClientLib;

namespace {
constexpr int kConnectWaitMs = 200;
constexpr int kCommandWaitMs = 3000;
constexpr int kFurtherWaitMs = 3000;
} // namespace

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
    // link drops it.
    return m_link->call(request, wait, reply, timeout, kFurtherWaitMs, FrameLink::sessionSeq(request),
                        FrameLink::Logging(), SessionFrame::kReplyHead);
}

bool CCtrlclt::unanswered() const
{
    const FrameLink::Result r = m_link->lastResult();
    return m_connected && (r == FrameLink::Result::NoReply || r == FrameLink::Result::Incomplete)
           && m_tcpSocket->state() == QAbstractSocket::ConnectedState;
}

bool CCtrlclt::command(quint32 code, const QByteArray& payload, QByteArray* reply)
{
    const QByteArray request =
        SessionFrame::request(TessafoldManage::nextSeq(), code, payload);
    QByteArray body;
    if (!sendData(request, true, body, kCommandWaitMs))
        return false;
    if (reply)
        *reply = body;
    return WinFrame::succeeded(body);
}

bool CCtrlclt::WinEnum(QVector<tagWININFO*>& windows)
{
    return WinEnum(windows, std::numeric_limits<int>::max(), nullptr);
}

bool CCtrlclt::WinEnum(QVector<tagWININFO*>& windows, int limit, quint32* listed)
{
    QByteArray reply;
    if (!command(WinFrame::CMD_WIN_ENUM, QByteArray(), &reply))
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
    delete m_msgThread; // blocks until the thread has ended
    m_msgThread = nullptr;
}
