/*
 * Pulls preview frames from a node on the caller's own thread, over a socket this object owns.
 * setLinkHost takes the host and channel from the parameter block, opens the link through
 * PictureChannel and sends the hello. GetImage then asks for frames newer than the last one
 * received. m_linked gates GetImage and is cleared by closeLink or by a socket error other than a
 * timeout, so after a failure the caller must call setLinkHost again.
 */
#include "cgetjpg.h"

#include "common/logging.h"
#include "tessafoldmanage.h"

#include <QDebug>
#include <QNetworkProxy>
#include <QTcpSocket>

namespace {
constexpr int ConnectWaitMs = 500;
constexpr int HeaderWaitMs = 100;
}

CGetJpg::CGetJpg(QObject* parent)
    : QObject(parent), m_socket(new QTcpSocket(this)), m_channel(m_socket), m_answerWaitMs(HeaderWaitMs)
{
    // The connection goes straight to the node, never through a system proxy.
    m_socket->setProxy(QNetworkProxy::NoProxy);
    connect(m_socket, &QAbstractSocket::errorOccurred, this,
            [this](QAbstractSocket::SocketError e) { onSocketError(int(e)); });
}

CGetJpg::~CGetJpg() = default;

void CGetJpg::onSocketError(int error)
{
    // A wait that ran out leaves the socket connected: not a lost link.
    if (error == QAbstractSocket::SocketTimeoutError)
        return;
    qCWarning(lcPreview) << "端口号:8203" << m_socket->errorString() << error;
    m_linked = false;
}

void CGetJpg::closeLink()
{
    m_linked = false;
    m_socket->flush();
    m_socket->abort();
    m_socket->close();
}

bool CGetJpg::setLinkHost(unsigned char* cmd, int type)
{
    // Any earlier link is dropped first, and m_linked stays false unless the hello succeeds.
    closeLink();
    ClientLib::tagSIGNAL sig;
    TessafoldManage::getInstance()->getCmdParse(sig, cmd);
    const QString host = QString::fromUtf8(sig.host, int(qstrnlen(sig.host, sizeof sig.host)));
    if (!m_channel.open(host, ConnectWaitMs)) {
        closeLink();
        qCDebug(lcPreview) << "连接服务器失败！" << host;
        return false;
    }
    m_socket->setSocketOption(QAbstractSocket::LowDelayOption, 1);
    if (!m_channel.sendHello(type, sig.channel)) {
        closeLink();
        qCDebug(lcPreview) << "tcp数据发送失败！";
        return false;
    }
    // A new link starts with no frame seen.
    m_frameId = 0;
    m_linked = true;
    return true;
}

int CGetJpg::GetImage(QByteArray& body)
{
    if (!m_linked)
        return -1;
    PictureChannel::Waits waits;
    waits.headerMs = m_answerWaitMs;
    // Silence within the wait counts as no newer frame, so the link is kept open.
    waits.silenceIsNoFrame = true;
    PictureLink::Header header;
    switch (m_channel.fetch(m_frameId, waits, &header)) {
    case PictureChannel::Frame:
        // Remembered so that the next fetch asks only for a newer frame.
        m_frameId = header.frameId;
        body = m_channel.body();
        return 1;
    case PictureChannel::NoFrame:
        return 0;
    case PictureChannel::Failed:
        break;
    }
    if (m_channel.failure() == PictureChannel::Failure::BadLength)
        qCWarning(lcPreview) << "预览节点回复的图片长度无效";
    // Any failure closes the link, and later calls return -1 until setLinkHost succeeds again.
    closeLink();
    return -1;
}
