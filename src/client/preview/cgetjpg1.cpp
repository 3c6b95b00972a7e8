/*
 * Runs a thread that owns its socket and PictureChannel inside run(). Each cycle waits out a
 * pause, links when not connected, fetches one frame, queues it and sleeps for the interval. The
 * owner steers it from another thread through pause, resume and takeFrame, which share m_paused,
 * m_parked and m_frames under m_mutex. m_stop is atomic, so sleeps and channel waits see a stop
 * without taking the lock.
 */
#include "cgetjpg1.h"

#include "common/logging.h"
#include "picturechannel.h"
#include "tessafoldmanage.h"

#include <QDebug>
#include <QMutexLocker>
#include <QNetworkProxy>
#include <QTcpSocket>

namespace {
constexpr int ConnectWaitMs = 1000;
constexpr int HeaderWaitMs = 100;
constexpr int RelinkPauseMs = 3000;
}

CGetJpg1::CGetJpg1(unsigned char* cmd, int type, QObject* parent)
    : QThread(parent), m_type(type)
{
    // The parsed signal is copied into m_signal, so the block is not needed after construction.
    TessafoldManage::getInstance()->getCmdParse(m_signal, cmd);
}

CGetJpg1::~CGetJpg1()
{
    {
        // Setting stop under the mutex and waking keeps a thread in waitWhilePaused from missing
        // it between its check and its wait; wait() then joins the thread before the queue is
        // cleared.
        QMutexLocker lock(&m_mutex);
        m_stop = true;
        m_wake.wakeAll();
    }
    wait();
    m_frames.clear();
}

void CGetJpg1::startPaused(int intervalMs)
{
    m_interval = qMax(0, intervalMs);
    {
        QMutexLocker lock(&m_mutex);
        // Paused before start(), so the first cycle parks until resume().
        m_paused = true;
    }
    start();
}

void CGetJpg1::pause()
{
    QMutexLocker lock(&m_mutex);
    m_paused = true;
}

void CGetJpg1::resume()
{
    QMutexLocker lock(&m_mutex);
    m_paused = false;
    m_wake.wakeAll();
}

bool CGetJpg1::takeFrame(QByteArray& frame)
{
    QMutexLocker lock(&m_mutex);
    if (m_frames.isEmpty())
        return false;
    // Only the newest frame is handed out, so an owner that takes frames slowly still gets the
    // latest picture.
    frame = m_frames.takeLast();
    m_frames.clear();
    return true;
}

bool CGetJpg1::sleepSteps(int ms)
{
    // Sleeps in StepMs slices, so a stop is seen within one step; a zero or negative ms returns at
    // once.
    for (int left = ms; left > 0 && !m_stop; left -= PictureChannel::StepMs)
        msleep(ulong(qMin(left, PictureChannel::StepMs)));
    return !m_stop;
}

bool CGetJpg1::waitWhilePaused()
{
    QMutexLocker lock(&m_mutex);
    // Set under the lock for the whole wait, which lets isParked report a settled state.
    m_parked = true;
    while (m_paused && !m_stop)
        m_wake.wait(&m_mutex);
    m_parked = false;
    return !m_stop;
}

bool CGetJpg1::isParked()
{
    QMutexLocker lock(&m_mutex);
    return m_parked && m_paused;
}

int CGetJpg1::LinkHost(QTcpSocket& socket, PictureChannel& channel)
{
    // A live connection is reused, and only a dropped one is opened again.
    if (socket.state() == QAbstractSocket::ConnectedState)
        return 0;
    const QString host = QString::fromUtf8(m_signal.host, int(qstrnlen(m_signal.host, sizeof m_signal.host)));
    if (!channel.open(host, ConnectWaitMs)) {
        qCDebug(lcPreview) << "连接服务器失败！" << host;
        return -1;
    }
    socket.setSocketOption(QAbstractSocket::LowDelayOption, 1);
    if (!channel.sendHello(m_type, m_signal.channel)) {
        socket.abort();
        qCDebug(lcPreview) << "tcp数据发送失败！";
        return -1;
    }
    m_frameId = 0;
    return 0;
}

int CGetJpg1::GetImage(PictureChannel& channel, QByteArray& body, int& length, int& value8, int& value10)
{
    PictureChannel::Waits waits;
    waits.headerMs = HeaderWaitMs;
    PictureLink::Header header;
    const PictureChannel::Result result = channel.fetch(m_frameId, waits, &header);
    if (result == PictureChannel::Failed) {
        if (channel.failure() == PictureChannel::Failure::BadLength)
            qCWarning(lcPreview) << "预览节点回复的图片长度无效" << header.length;
        return -1;
    }
    if (result == PictureChannel::NoFrame)
        return 0;
    m_frameId = header.frameId;
    body = channel.body();
    length = header.length;
    value8 = header.value8;
    value10 = header.value10;
    return 1;
}

void CGetJpg1::run()
{
    QTcpSocket socket;
    socket.setProxy(QNetworkProxy::NoProxy);
    // The channel shares the thread's stop flag.
    PictureChannel channel(&socket, &m_stop);
    while (waitWhilePaused()) {
        // After a failed link, waits RelinkPauseMs before retrying; a stop cuts this wait short.
        if (LinkHost(socket, channel) != 0) {
            sleepSteps(RelinkPauseMs);
            continue;
        }
        QByteArray body;
        int length = 0, value8 = 0, value10 = 0;
        const int got = GetImage(channel, body, length, value8, value10);
        if (got < 0)
            socket.abort(); // relinked after the pause
        if (got == 1) {
            QMutexLocker lock(&m_mutex);
            m_frames.append(body);
            // Once more than MaxQueued frames are waiting, the oldest ones are dropped.
            while (m_frames.size() > MaxQueued)
                m_frames.removeFirst();
        }
        sleepSteps(m_interval);
    }
    socket.abort();
}
