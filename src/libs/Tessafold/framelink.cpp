#include "framelink.h"

#include <QDeadlineTimer>
#include <QDebug>
#include <QTcpSocket>

namespace {
constexpr qint64 kChunk = 64 * 1024;
}

FrameLink::FrameLink(QTcpSocket* socket, quint32 minBody, quint32 maxBody)
    : m_socket(socket), m_stream(minBody, maxBody, FrameStream::Oversize::Fail)
{
}

void FrameLink::reset()
{
    m_stream.reset();
}

bool FrameLink::connectTo(const QString& host, quint16 port, int waitMs)
{
    reset();
    m_socket->connectToHost(host, port, QIODevice::ReadWrite, QAbstractSocket::AnyIPProtocol);
    if (m_socket->waitForConnected(waitMs))
        return true;
    m_socket->abort();
    return false;
}

FrameLink::Result FrameLink::exchange(const QByteArray& request, bool wait, QByteArray& body,
                                      int firstWaitMs, int furtherWaitMs)
{
    dropStale();
    if (!writeAll(request))
        return Result::WriteFailed;
    if (!wait)
        return Result::Ok;
    return readFrame(body, firstWaitMs, furtherWaitMs);
}

qint64 FrameLink::dropStale()
{
    qint64 dropped = 0;
    char buf[kChunk];
    while (m_socket->bytesAvailable() > 0) {
        const qint64 n = m_socket->read(buf, kChunk);
        if (n <= 0)
            break;
        dropped += n;
        if (!m_stream.discard(buf, int(n)))
            qWarning() << "stale bytes out of frame, dropped";
    }
    if (dropped > 0)
        qDebug() << "dropped" << dropped << "stale bytes of an earlier reply";
    return dropped;
}

bool FrameLink::writeAll(const QByteArray& request)
{
    if (m_socket->state() != QAbstractSocket::ConnectedState)
        return false;
    const qint64 n = m_socket->write(request);
    if (n != request.size())
        return false;
    m_socket->flush();
    return true;
}

FrameLink::Result FrameLink::readFrame(QByteArray& body, int firstWaitMs, int furtherWaitMs)
{
    const QDeadlineTimer first(firstWaitMs);
    bool started = false;
    char buf[kChunk];
    for (;;) {
        while (m_socket->bytesAvailable() > 0) {
            const qint64 want = qMin<qint64>(kChunk, m_stream.wanted());
            const qint64 n = m_socket->read(buf, want);
            if (n <= 0)
                break;
            const bool stale = m_stream.skipping();
            int used = 0;
            const FrameStream::Event ev = m_stream.feed(buf, int(n), &used);
            Q_ASSERT(used == n);
            if (!stale)
                started = true;
            switch (ev) {
            case FrameStream::Event::Frame:
                body = m_stream.takeBody();
                return Result::Ok;
            case FrameStream::Event::BadLength:
                qWarning() << "reply length word" << m_stream.lastLength() << "out of bounds";
                dropStale();
                // Out of frame: what was buffered is dropped, and the next
                // reply is read from its own length word.
                m_stream.reset();
                return Result::BadLength;
            case FrameStream::Event::Skipped:
            case FrameStream::Event::NeedMore:
                break;
            }
        }
        const int wait = started ? furtherWaitMs : int(first.remainingTime());
        if (wait <= 0 || !m_socket->waitForReadyRead(wait)) {
            if (m_socket->bytesAvailable() > 0)
                continue; // data came in with the wait's last event
            m_stream.abandon();
            return started ? Result::Incomplete : Result::NoReply;
        }
    }
}

const char* FrameLink::describe(Result r)
{
    switch (r) {
    case Result::Ok: return "ok";
    case Result::WriteFailed: return "write failed";
    case Result::NoReply: return "no reply";
    case Result::Incomplete: return "reply incomplete";
    case Result::BadLength: return "bad length word";
    }
    return "?";
}
