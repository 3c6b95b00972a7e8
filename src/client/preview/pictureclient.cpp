#include "pictureclient.h"

#include "common/logging.h"
#include "preview/nosignalpicture.h"
#include "tessafoldmanage.h"

#include <QDebug>
#include <QDeadlineTimer>
#include <QMetaMethod>
#include <QNetworkProxy>
#include <QTcpSocket>
#include <QWidget>

#include <cstring>

namespace {
constexpr int ConnectWaitMs = 1000;
constexpr int RelinkPauseMs = 4000;
// While nothing shows a client's pictures it asks for a frame at most this
// often, enough to keep its link and its newest frame and to notice a failure.
constexpr int UnshownIntervalMs = 1000;
// What the socket's own buffer takes from the system at most: the body is
// read from the connection itself (PictureChannel).
constexpr qint64 ReadBufferBytes = 64 * 1024;

const QMetaMethod& sendImageSignal()
{
    static const QMetaMethod method = QMetaMethod::fromSignal(&PictureClient::sendImage);
    return method;
}
}

PictureClient::PictureClient(const ClientLib::SIGNAL_RESOURCE& signalRes, QObject* parent,
                             const Variant& variant)
    : QThread(parent),
      m_signalRes(signalRes),
      m_socket(new QTcpSocket),
      m_variant(variant),
      m_channel(m_socket, &m_stop),
      m_places(new PicturePlaces([this](QSize bounds) { setPlaceBounds(bounds); }, this))
{
    // The parameter block is decoded by the library's singleton on the
    // worker thread; it must already exist, built on this (GUI) thread.
    TessafoldManage::getInstance();
    // The processor left to the window's thread is lent to the decodes
    // while this thread leaves it idle.
    FrameDecoder::watchWindowThread();

    m_socket->moveToThread(this);
    m_frameId = 0;
    m_socket->setSocketOption(QAbstractSocket::LowDelayOption, 1);
    m_socket->setProxy(QNetworkProxy::NoProxy);
    // Pieces of megabytes in the socket's own buffer would each be mapped
    // and unmapped, and every thread of the process, the window's among
    // them, waits while the system does that.
    m_socket->setReadBufferSize(ReadBufferBytes);

    m_linked = false;
    // Run where the socket reports it, on the worker thread, at once: an
    // error queued to the window's thread could arrive after the link was
    // rebuilt and drop the new one, and one queued to the worker, which has
    // no event loop, would never run. A wait that ran out is reported as
    // SocketTimeoutError on a socket that stays connected: that is no lost
    // link.
    connect(
        m_socket, &QAbstractSocket::errorOccurred, m_socket,
        [this](QAbstractSocket::SocketError error) {
            if (error == QAbstractSocket::SocketTimeoutError)
                return;
            m_linked = false;
            qCDebug(lcPreview) << "预览链路出错" << m_signalRes.name << m_socket->errorString();
        },
        Qt::DirectConnection);
    m_stop = false;
    m_interval = 66;
}

PictureClient::~PictureClient()
{
    halt();
    delete m_socket;
}

void PictureClient::launch()
{
    start(QThread::InheritPriority);
}

void PictureClient::requestStop()
{
    QMutexLocker lock(&m_pauseMutex);
    m_stop = true;
    m_pauseWake.wakeAll();
    FrameDecoder::stopRaised();
}

void PictureClient::halt()
{
    requestStop();
    wait();
}

void PictureClient::linkReported(bool)
{
}

quint16 PictureClient::intervalForFps(quint16 fps)
{
    return fps >= 1 && fps <= 25 ? quint16(1000 / fps) : quint16(200);
}

void PictureClient::setFps(quint16 fps)
{
    m_interval = intervalForFps(fps);
}

bool PictureClient::pause(int ms, bool untilShown)
{
    QDeadlineTimer deadline(ms);
    QMutexLocker lock(&m_pauseMutex);
    for (;;) {
        while (!m_stop && !(untilShown && m_connectedMeanwhile) && !m_placesGrew) {
            if (!m_pauseWake.wait(&m_pauseMutex, deadline))
                return !m_stop;
        }
        if (m_stop || !m_placesGrew)
            return !m_stop;
        m_placesGrew = false;
        const QSize bounds = m_placeBounds;
        lock.unlock();
        // A window enlarged on the wall gets a sharper picture now, not at
        // the next frame, which a still source may never send.
        if (shown() && m_frame.smallerThan(bounds))
            sendFrame();
        lock.relock();
    }
}

void PictureClient::setPlaceBounds(QSize bounds)
{
    QMutexLocker lock(&m_pauseMutex);
    const QSize before = m_placeBounds;
    m_placeBounds = bounds;
    // Invalid means whole, larger than any place.
    const bool grew = before.isValid()
        && (!bounds.isValid() || bounds.width() > before.width() || bounds.height() > before.height());
    if (grew) {
        m_placesGrew = true;
        m_pauseWake.wakeAll();
    }
}

QSize PictureClient::placeBounds()
{
    QMutexLocker lock(&m_pauseMutex);
    return m_placeBounds;
}

void PictureClient::addPlace(QWidget* place, PicturePlaces::DrawnSize drawnSize)
{
    m_places->add(place, std::move(drawnSize));
}

void PictureClient::removePlace(QWidget* place)
{
    m_places->remove(place);
}

void PictureClient::placesChanged()
{
    m_places->update();
}

void PictureClient::stopShowingIn(QWidget* place)
{
    disconnect(this, &PictureClient::sendImage, place, nullptr);
    removePlace(place);
}

bool PictureClient::shown() const
{
    return isSignalConnected(sendImageSignal());
}

void PictureClient::connectNotify(const QMetaMethod& signal)
{
    if (signal != sendImageSignal())
        return;
    QMutexLocker lock(&m_pauseMutex);
    m_connectedMeanwhile = true;
    m_pauseWake.wakeAll();
}

void PictureClient::pauseAfterFrame()
{
    {
        QMutexLocker lock(&m_pauseMutex);
        m_connectedMeanwhile = false;
    }
    // A client that nothing shows asks slowly; a tile or window connected
    // meanwhile ends its pause, so that its held frame is handed over at once.
    const bool unshown = !shown();
    const int interval = m_interval;
    pause(unshown ? qMax(interval, UnshownIntervalMs) : interval, unshown);
}

void PictureClient::closeLink()
{
    m_linked = false;
    if (m_socket) {
        m_socket->flush();
        m_socket->abort();
        m_socket->close();
    }
}

bool PictureClient::LinkHost()
{
    if (m_linked || m_socket->state() == QAbstractSocket::ConnectedState)
        return true;
    ClientLib::tagSIGNAL sig;
    unsigned char cmd[sizeof m_signalRes.cmd];
    std::memcpy(cmd, m_signalRes.cmd, sizeof cmd);
    TessafoldManage::getInstance()->getCmdParse(sig, cmd);
    const QString host = QString::fromUtf8(sig.host, int(qstrnlen(sig.host, sizeof sig.host)));
    if (!m_channel.open(host, ConnectWaitMs)) {
        if (m_channel.failure() == PictureChannel::Failure::BadHost && !m_badHostLogged) {
            qCWarning(lcPreview) << "预览节点地址无效" << m_signalRes.name << host;
            m_badHostLogged = true;
        }
        return false;
    }
    linkReported(false);
    // Options take effect only on an open socket.
    m_socket->setSocketOption(QAbstractSocket::LowDelayOption, 1);
    if (!m_channel.sendHello(m_signalRes.signalType, sig.channel)) {
        closeLink();
        return false;
    }
    m_frameId = 0;
    m_answered = false;
    m_linked = true;
    return true;
}

int PictureClient::GetImage()
{
    if (!m_linked || m_socket->state() != QAbstractSocket::ConnectedState)
        return -1;
    PictureChannel::Waits waits;
    waits.headerMs = m_variant.headerWaitMs;
    PictureLink::Header header;
    const PictureChannel::Result result = m_channel.fetch(m_frameId, waits, &header);
    if (result == PictureChannel::NoFrame) {
        m_answered = true;
        return 0;
    }
    if (result == PictureChannel::Frame) {
        m_answered = true;
        m_frameId = header.frameId;
        return 1;
    }
    switch (m_channel.failure()) {
    case PictureChannel::Failure::BadLength:
        qCWarning(lcPreview) << "预览节点回复的图片长度无效" << m_signalRes.name << header.length;
        break;
    case PictureChannel::Failure::TooSlow:
        qCWarning(lcPreview) << "读取图片超过时限" << m_signalRes.name << PictureChannel::frameDeadlineMs() << "ms";
        break;
    case PictureChannel::Failure::BodyStalled:
        if (m_variant.logStalledBody)
            qCDebug(lcPreview) << "读取图片包体超时" << m_socket->errorString();
        break;
    default:
        break;
    }
    return -1;
}

void PictureClient::sendFrame()
{
    // In the pause after failed frames the newest frame waits, and is
    // decoded once the client is due.
    if (!m_frame.due())
        return;
    QImage image = m_frame.decode(placeBounds());
    switch (m_frame.outcome()) {
    case FrameDecoder::Outcome::Decoded:
        // Back in good standing: a further failure starts a new streak.
        if (m_frame.penaltyLevel() == 0) {
            m_refusalLogged = false;
            m_damageLogged = false;
        }
        break;
    // A node that sends such frames sends them again and again: each kind
    // is logged once for the streak. The places keep the picture they show.
    case FrameDecoder::Outcome::Damaged:
        if (!m_damageLogged)
            qCWarning(lcPreview) << "预览图片无法解码" << m_signalRes.name << m_frame.frameBytes() << "bytes"
                                 << m_frame.failure();
        m_damageLogged = true;
        return;
    case FrameDecoder::Outcome::Refused:
        if (!m_refusalLogged)
            qCWarning(lcPreview) << "预览图片超出解码限制，已丢弃" << m_signalRes.name << m_frame.frameBytes()
                                 << "bytes" << m_frame.failure();
        m_refusalLogged = true;
        return;
    case FrameDecoder::Outcome::Stopped:
        qCDebug(lcPreview) << "预览图片解码因停止而中断" << m_signalRes.name;
        return;
    case FrameDecoder::Outcome::Deferred:
        return;
    }
    handOver(image);
}

void PictureClient::handOver(const QImage& picture)
{
    QMutexLocker lock(&m_handMutex);
    m_handed = picture;
    if (m_handPending)
        return;
    m_handPending = true;
    // Posted to the client, which lives on the GUI thread: a delivery still
    // waiting when the client is destroyed goes with it.
    QMetaObject::invokeMethod(this, [this] { deliver(); }, Qt::QueuedConnection);
}

void PictureClient::deliver()
{
    {
        QMutexLocker lock(&m_handMutex);
        m_image = m_handed;
        m_handed = QImage();
        m_handPending = false;
    }
    emit sendImage(m_image);
}

void PictureClient::run()
{
    while (!m_stop) {
        if (!LinkHost()) {
            linkReported(true);
            m_linked = false;
            pause(RelinkPauseMs, false);
            continue;
        }
        // In its pause after failed frames, a shown client asks for no
        // frame: it would be sent frames faster than it may decode them.
        // Once it may, a frame that waits undecoded is decoded before
        // another is fetched.
        if (shown() && !m_frame.due()) {
            pause(qMax(1, m_frame.msUntilDue()), false);
            continue;
        }
        if (shown() && m_frame.waiting()) {
            sendFrame();
            pauseAfterFrame();
            continue;
        }
        // What receiving a frame costs counts with its decode, charged once
        // the frame the client was due for is decoded.
        const qint64 cpuBefore = FrameDecoder::threadCpuNs();
        const int got = GetImage();
        const qint64 received = FrameDecoder::threadCpuNs() - cpuBefore;
        if (m_stop)
            break;
        if (got == 1) {
            // A frame that no tile or window shows is not decoded; the
            // newest is kept for one that comes before the next frame does,
            // and for a place that grows. Its storage and that of the last
            // one change hands: a steady stream of frames allocates nothing.
            QByteArray storage;
            m_channel.swapBody(storage);
            m_frame.take(storage);
            m_channel.swapBody(storage);
            if (shown() && m_frame.waiting())
                sendFrame();
            m_frame.charge(received);
            pauseAfterFrame();
        } else if (got == 0) {
            if (m_frame.waiting() && shown())
                sendFrame();
            m_frame.charge(received);
            pauseAfterFrame();
        } else if (m_variant.noSignalOnFailure) {
            m_frame.charge(received);
            m_frame.clear();
            closeLink();
            handOver(noSignalPicture());
            pause(m_interval, false);
        } else {
            m_frame.charge(received);
            m_frame.clear();
            closeLink();
            // A node that takes connections and drops them at once would
            // otherwise be redialled without rest.
            if (!m_answered)
                pause(m_interval, false);
        }
    }
    closeLink();
}
