#include "framelink.h"

#include "tessafoldlogging.h"
#include "wirereader.h"

#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QTcpSocket>

namespace {
constexpr qint64 kChunk = 64 * 1024;
// A peer that never stops sending must not keep a request from going out.
constexpr int kMaxPulls = 16;
// A reply may take a second per this many bytes beyond its waits, and
// never longer than kLongestReplyMs in all.
constexpr qint64 kBytesPerSecond = 256 * 1024;
constexpr qint64 kLongestReplyMs = 30000;

bool echoes(const QByteArray& body, const FrameLink::Seq& seq)
{
    if (!seq)
        return false;
    WireReader r(body);
    const quint32 word = r.u32();
    return r.ok() && word == *seq;
}
} // namespace

FrameLink::FrameLink(QTcpSocket* socket, quint32 minBody, quint32 maxBody)
    : m_socket(socket), m_stream(minBody, maxBody, FrameStream::Oversize::Fail)
{
}

void FrameLink::reset()
{
    m_stream.reset();
    m_owed = false;
}

FrameLink::Seq FrameLink::sessionSeq(const QByteArray& request)
{
    WireReader r(request, 4);
    const quint32 seq = r.u32();
    return r.ok() ? Seq(seq) : std::nullopt;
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
                                      int firstWaitMs, int furtherWaitMs, Seq seq, int wholeWaitMs)
{
    dropStale();
    if (!writeAll(request))
        return Result::WriteFailed;
    if (!wait)
        return Result::Ok;
    return readFrame(body, firstWaitMs, furtherWaitMs, seq, wholeWaitMs);
}

FrameLink::Result FrameLink::exchangeInPlace(const QByteArray& request, int firstWaitMs, int furtherWaitMs,
                                             Seq seq)
{
    dropStale();
    if (!writeAll(request))
        return Result::WriteFailed;
    return readInPlace(firstWaitMs, furtherWaitMs, seq);
}

bool FrameLink::call(const QByteArray& request, bool wait, QByteArray& reply, int firstWaitMs,
                     int furtherWaitMs, Seq seq, const Logging& log, quint32 minBody, int wholeWaitMs)
{
    const auto dump = [&log](const char* what, const QByteArray& frame, TessafoldManage::LogForm form) {
        if (log.dumps)
            qCDebug(lcTessafoldFrames).noquote()
                << what << (log.sizes ? QString::number(frame.size()) + QLatin1Char(' ') : QString())
                               + frameDump(frame, form);
    };
    QByteArray body;
    const Result r = exchange(request, wait, body, firstWaitMs, furtherWaitMs, seq, wholeWaitMs);
    if (r == Result::WriteFailed) {
        if (log.writeFailure)
            qCDebug(lcTessafoldLink) << "tcp数据发送失败" << m_socket->errorString();
        return false;
    }
    dump("sendData", request, log.requestForm);
    if (!wait)
        return true;
    if (r != Result::Ok) {
        qCDebug(lcTessafoldLink) << "tcp服务端数据回传超时" << m_socket->errorString() << describe(r);
        return false;
    }
    if (quint32(body.size()) < minBody) {
        qCWarning(lcTessafoldLink) << "reply of" << body.size() << "bytes is too short";
        return false;
    }
    dump("recvData", body, log.replyForm);
    if (reply.isEmpty())
        reply.swap(body);
    else
        reply.append(body);
    return true;
}

void FrameLink::pullPending()
{
    for (int i = 0; i < kMaxPulls && m_socket->state() == QAbstractSocket::ConnectedState; ++i) {
        if (!m_socket->waitForReadyRead(0))
            break;
    }
}

qint64 FrameLink::dropStale()
{
    pullPending();
    qint64 dropped = 0;
    char buf[kChunk];
    while (m_socket->bytesAvailable() > 0) {
        const qint64 n = m_socket->read(buf, kChunk);
        if (n <= 0)
            break;
        dropped += n;
        int pos = 0;
        while (pos < n) {
            int used = 0;
            const FrameStream::Event ev = m_stream.feed(buf + pos, int(n - pos), &used);
            pos += used;
            if (ev == FrameStream::Event::BadLength) {
                // Out of frame: nothing after this can be trusted.
                qCWarning(lcTessafoldLink) << "stale bytes out of frame, dropped";
                m_stream.reset();
                m_owed = false;
                break;
            }
            if (ev == FrameStream::Event::Frame) {
                // A whole reply nobody waits for: the one owed, if any.
                m_stream.dropBody();
                m_owed = false;
            }
        }
    }
    if (m_stream.midFrame() && !m_stream.skipping()) {
        // A late reply has begun; the rest of it is skipped as it comes.
        m_stream.abandon();
        m_owed = false;
    }
    if (dropped > 0)
        qCDebug(lcTessafoldLink) << "dropped" << dropped << "stale bytes of an earlier reply";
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

FrameLink::Result FrameLink::readFrame(QByteArray& body, int firstWaitMs, int furtherWaitMs, Seq seq,
                                       int wholeWaitMs)
{
    const Result r = readInPlace(firstWaitMs, furtherWaitMs, seq, wholeWaitMs);
    if (r == Result::Ok)
        body = m_stream.takeBody();
    return r;
}

qint64 FrameLink::replyDeadlineMs(int firstWaitMs, int furtherWaitMs, quint32 length)
{
    const qint64 ms = qint64(qMax(firstWaitMs, 0)) + qMax(furtherWaitMs, 0) + qint64(length) * 1000 / kBytesPerSecond;
    return qMin(ms, kLongestReplyMs);
}

FrameLink::Result FrameLink::readInPlace(int firstWaitMs, int furtherWaitMs, Seq seq, int wholeWaitMs)
{
    const QDeadlineTimer first(firstWaitMs);
    QElapsedTimer since;
    since.start();
    quint32 longest = 0;       // the longest length word met on the way
    bool started = false;      // bytes of a frame not being skipped came in
    bool droppedLate = false;  // the reply owed by an earlier request came in
    char buf[kChunk];
    for (;;) {
        while (m_socket->bytesAvailable() > 0) {
            const bool stale = m_stream.skipping();
            FrameStream::Event ev;
            int room = 0;
            if (char* at = m_stream.bodySpace(m_socket->bytesAvailable(), &room)) {
                // A body's bytes go straight into the frame's buffer.
                const qint64 n = m_socket->read(at, room);
                ev = m_stream.bodyWritten(int(qMax<qint64>(n, 0)));
                if (n <= 0)
                    break;
            } else {
                // A length word, or bytes being skipped: never more than
                // the stream takes, so the next frame stays in the socket.
                const qint64 want = qMin<qint64>(kChunk, m_stream.wanted());
                const qint64 n = m_socket->read(buf, want);
                if (n <= 0)
                    break;
                int used = 0;
                ev = m_stream.feed(buf, int(n), &used);
                Q_ASSERT(used == n);
            }
            if (!stale)
                started = true;
            switch (ev) {
            case FrameStream::Event::Frame: {
                if (m_owed && !echoes(m_stream.body(), seq)) {
                    // The reply of a request that gave up before it came.
                    qCDebug(lcTessafoldLink) << "dropped the late reply of an earlier request";
                    m_stream.dropBody();
                    m_owed = false;
                    droppedLate = true;
                    started = false;
                    continue;
                }
                m_owed = false;
                return Result::Ok;
            }
            case FrameStream::Event::BadLength:
                qCWarning(lcTessafoldLink) << "reply length word" << m_stream.lastLength() << "out of bounds";
                dropStale();
                // Out of frame: what was buffered is dropped, and the next
                // reply is read from its own length word.
                m_stream.reset();
                m_owed = false;
                return Result::BadLength;
            case FrameStream::Event::Skipped:
            case FrameStream::Event::NeedMore:
                break;
            }
        }
        // Every frame read on the way counts, those being skipped too: all
        // of them stand between the caller and its reply.
        longest = qMax(longest, m_stream.announced());
        const qint64 whole = wholeWaitMs >= 0 ? wholeWaitMs : replyDeadlineMs(firstWaitMs, furtherWaitMs, longest);
        const qint64 left = whole - since.elapsed();
        const int wait = int(qMin<qint64>(started ? furtherWaitMs : first.remainingTime(), left));
        if (wait <= 0 || !m_socket->waitForReadyRead(wait)) {
            if (m_socket->bytesAvailable() > 0 && left > 0)
                continue; // data came in with the wait's last event
            if (left <= 0)
                qCWarning(lcTessafoldLink) << "reply of" << longest << "bytes not complete after" << since.elapsed()
                                           << "ms; given up";
            if (started) {
                // The rest of it is skipped should it still come.
                m_stream.abandon();
                return Result::Incomplete;
            }
            // Nothing at all came: this request's reply is owed, and the
            // next exchange must not take it for its own.
            if (!droppedLate)
                m_owed = true;
            return Result::NoReply;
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
