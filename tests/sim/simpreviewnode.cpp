/*
 * Simulates a preview node on top of SimNode. Each connection first sends an 8-byte hello naming
 * its signal type and channel, then 12-byte requests carrying a frame id, and each request is
 * answered with a 16-byte header (frame id, body length, zero fields) followed by a JPEG, or with
 * an empty body when the asked frame is already current. The current frame is a held id or the
 * elapsed clock divided by the frame interval. Scripted faults come first, then the chosen ploy's
 * answers, then ordinary frames taken from a served list, a pool or a per-channel cache. The test
 * thread's setters take m_stateMutex; per-connection state lives in m_links.
 */
#include "simpreviewnode.h"

#include "simbytes.h"
#include "simjpeg.h"

#include <QBuffer>
#include <QDateTime>
#include <QFont>
#include <QImage>
#include <QImageWriter>
#include <QPainter>
#include <QTcpSocket>
#include <QtEndian>

namespace {
constexpr int kHelloSize = 8;
constexpr int kRequestSize = 12;
// The largest body a client takes.
constexpr int kLargestBody = 4 * 1024 * 1024;

// [FF FE][length 6][frame id]: a comment segment right after the start
// marker, so that the bytes differ from frame to frame and the picture not.
QByteArray stamped(const QByteArray& frame, qint32 frameId)
{
    // Under 2 bytes there is no start marker to follow, so the frame is left as it is.
    if (frame.size() < 2)
        return frame;
    QByteArray comment("\xFF\xFE\x00\x06", 4);
    SimBytes::putI32(comment, frameId);
    // The comment segment adds 8 bytes: its marker, its length word and the 4-byte id.
    return frame.left(2) + comment + frame.mid(2);
}

// Zero bytes after the frame's end marker, up to the largest body.
QByteArray padded(const QByteArray& frame)
{
    // A frame already larger than the limit gets no padding; qMax keeps the size from going
    // negative.
    return frame + QByteArray(qMax(0, kLargestBody - frame.size()), '\0');
}

const QByteArray& smallGoodFrame()
{
    // Built on the first call only; initialisation of a local static is thread-safe in C++11 and
    // later.
    static const QByteArray frame = [] {
        QImage image(160, 90, QImage::Format_RGB32);
        image.fill(QColor(60, 120, 90));
        return SimPreviewNode::encodeJpeg(image, 80);
    }();
    return frame;
}

const QByteArray& costlyFrame()
{
    static const QByteArray frame = SimJpeg::costlyFrame();
    return frame;
}

const QByteArray& refusedFrame()
{
    static const QByteArray frame = SimJpeg::refusedFrame();
    return frame;
}

// Refused at its header: the coefficients of 4096 x 4096 in three components
// take 96 MiB.
const QByteArray& tooLargeFrame()
{
    static const QByteArray frame = SimJpeg::craft(QSize(4096, 4096), 3, true);
    return frame;
}

QByteArray header(qint32 frameId, qint64 length)
{
    // 16 bytes: i32 frame id, u32 body length, two u16 and one u32 written as zero.
    QByteArray h;
    SimBytes::putI32(h, frameId);
    SimBytes::putU32(h, quint32(length));
    SimBytes::putU16(h, 0);
    SimBytes::putU16(h, 0);
    SimBytes::putU32(h, 0);
    return h;
}
} // namespace

SimPreviewNode::SimPreviewNode(QObject* parent)
    : SimNode(QStringLiteral("preview node"), parent)
{
    // Clock-derived frame numbers count from the node's construction.
    m_clock.start();
}

void SimPreviewNode::setChannels(const QList<Channel>& channels)
{
    QMutexLocker lock(&m_stateMutex);
    m_channels = channels;
}

void SimPreviewNode::setFrameInterval(int ms)
{
    QMutexLocker lock(&m_stateMutex);
    // At least 1 ms, so the division in handleFrame never divides by zero.
    m_frameInterval = qMax(1, ms);
}

void SimPreviewNode::holdFrame(qint32 frameId)
{
    QMutexLocker lock(&m_stateMutex);
    // A nonzero id freezes the current frame at it; 0 goes back to the clock.
    m_heldFrame = frameId;
}

void SimPreviewNode::setFramePool(int n)
{
    // m_pool is cleared inside the node's thread, where jpegFor reads it without the lock; a
    // negative n becomes 0, which turns the pool off.
    inNodeThread([this, n] {
        m_pool.clear();
        QMutexLocker lock(&m_stateMutex);
        m_poolSize = qMax(0, n);
    });
}

void SimPreviewNode::serveBytes(const QByteArray& frame)
{
    // An empty frame serves an empty list, which turns served frames off in jpegFor.
    serveFrames(frame.isEmpty() ? QList<QByteArray>() : QList<QByteArray>{frame});
}

void SimPreviewNode::serveFrames(const QList<QByteArray>& frames)
{
    QMutexLocker lock(&m_stateMutex);
    m_servedFrames = frames;
}

void SimPreviewNode::stampServedFrames(bool on)
{
    QMutexLocker lock(&m_stateMutex);
    m_stamped = on;
}

void SimPreviewNode::setPloy(Ploy ploy, quint32 seed)
{
    // The frames are made before the first answer needs them.
    smallGoodFrame();
    costlyFrame();
    refusedFrame();
    tooLargeFrame();
    inNodeThread([this, ploy, seed] {
        // The seed is set in the node's thread, where Mixed and Damaged draw from m_random.
        m_random.seed(seed);
        QMutexLocker lock(&m_stateMutex);
        m_ploy = ploy;
    });
}

QList<SimPreviewNode::Ploy> SimPreviewNode::ploys()
{
    // Every ploy but Ordinary, with Mixed last; ployAnswer relies on that order.
    return {Ploy::Costly, Ploy::Refused, Ploy::Damaged, Ploy::RegainStanding, Ploy::Timed,
            Ploy::Huge,   Ploy::Padded,  Ploy::Reconnecting, Ploy::Trickled, Ploy::Mixed};
}

QString SimPreviewNode::ployName(Ploy ploy)
{
    switch (ploy) {
    case Ploy::Ordinary: return QStringLiteral("ordinary");
    case Ploy::Costly: return QStringLiteral("costly");
    case Ploy::Refused: return QStringLiteral("refused");
    case Ploy::Damaged: return QStringLiteral("damaged");
    case Ploy::RegainStanding: return QStringLiteral("regain standing");
    case Ploy::Timed: return QStringLiteral("timed refusals");
    case Ploy::Huge: return QStringLiteral("huge");
    case Ploy::Padded: return QStringLiteral("padded");
    case Ploy::Reconnecting: return QStringLiteral("reconnecting");
    case Ploy::Trickled: return QStringLiteral("trickled");
    case Ploy::Mixed: return QStringLiteral("mixed");
    }
    return QString();
}

QByteArray SimPreviewNode::largestAnswer(bool refused, qint32 frameId)
{
    // One answer per refused flag is built once and patched afterwards; data() detaches when an
    // earlier returned copy still shares the buffer, so replies already queued keep their ids.
    QByteArray& answer = m_largestAnswers[refused];
    if (answer.isEmpty())
        answer = header(0, kLargestBody) + padded(refused ? stamped(tooLargeFrame(), 0) : smallGoodFrame());
    // The header's frame id, and that of the stamp (after the start marker
    // and the comment's marker and length).
    qToLittleEndian<qint32>(frameId, answer.data());
    if (refused)
        qToLittleEndian<qint32>(frameId, answer.data() + 16 + 2 + 4);
    return answer;
}

QByteArray SimPreviewNode::ployAnswer(Link& link, Ploy ploy, qint32 frameId, bool* close, bool* pieces)
{
    if (ploy == Ploy::Mixed) {
        const QList<Ploy> kinds = ploys();
        // bounded() excludes its bound, so with 10 ploys the index runs 0 to 8 and never picks
        // Mixed.
        ploy = kinds.at(int(m_random.bounded(quint32(kinds.size() - 1)))); // all but Mixed
    }
    if (ploy == Ploy::Huge || ploy == Ploy::Padded)
        return largestAnswer(ploy == Ploy::Huge, frameId);
    const QByteArray frame = ployFrame(link, ploy, frameId, close, pieces);
    return header(frameId, frame.size()) + frame;
}

QByteArray SimPreviewNode::ployFrame(Link& link, Ploy ploy, qint32 frameId, bool* close, bool* pieces)
{
    switch (ploy) {
    case Ploy::Ordinary:
        return jpegFor(link, frameId);
    case Ploy::Costly:
        return costlyFrame();
    case Ploy::Refused:
        return stamped(refusedFrame(), frameId);
    case Ploy::Damaged: {
        // 4 to 1023 words, that is 16 to 4092 bytes, always a multiple of 4, so fillRange fills
        // the whole buffer.
        QByteArray bytes(4 * int(m_random.bounded(4, 1024)), Qt::Uninitialized);
        m_random.fillRange(reinterpret_cast<quint32*>(bytes.data()), bytes.size() / 4);
        // Half of them start as a JPEG does.
        if (m_random.bounded(2) == 0)
            bytes.replace(0, 2, QByteArray("\xFF\xD8", 2));
        return bytes;
    }
    case Ploy::RegainStanding:
        // GoodToEase small good frames, then one refused frame, and the count starts over.
        if (link.goodSinceRefused >= GoodToEase) {
            link.goodSinceRefused = 0;
            return stamped(refusedFrame(), frameId);
        }
        ++link.goodSinceRefused;
        return smallGoodFrame();
    case Ploy::Timed: {
        const qint64 now = m_clock.elapsed();
        // A link's first request is refused (refusedAtMs starts below zero), then good frames
        // follow until TimedRefusalMs have passed.
        if (link.refusedAtMs < 0 || now - link.refusedAtMs >= TimedRefusalMs) {
            link.refusedAtMs = now;
            return stamped(refusedFrame(), frameId);
        }
        return smallGoodFrame();
    }
    case Ploy::Huge:
    case Ploy::Padded:
        break; // largestAnswer()
    case Ploy::Reconnecting:
        *close = ++link.refusedCount % ReconnectEvery == 0;
        return stamped(refusedFrame(), frameId);
    case Ploy::Trickled:
        *pieces = true;
        return costlyFrame();
    case Ploy::Mixed:
        break;
    }
    // Reached for Huge, Padded and Mixed, which ployAnswer settles before calling here.
    return QByteArray();
}

int SimPreviewNode::framesServed() const
{
    QMutexLocker lock(&m_stateMutex);
    return m_served;
}

int SimPreviewNode::linksHolding(qint32 frameId) const
{
    // Counted as the node's thread goes: a test that asks does not wait
    // for a node kept busy.
    QMutexLocker lock(&m_stateMutex);
    // Ids no link asks for give 0.
    return m_linksAsking.value(frameId);
}

void SimPreviewNode::setLastAsked(Link& link, qint32 frameId)
{
    // Moves the link's count from its old id to its new one; counts that drop to 0 are removed, so
    // the hash holds only ids some link asks for.
    if (link.lastAsked == frameId)
        return;
    QMutexLocker lock(&m_stateMutex);
    if (--m_linksAsking[link.lastAsked] <= 0)
        m_linksAsking.remove(link.lastAsked);
    ++m_linksAsking[frameId];
    link.lastAsked = frameId;
}

qint32 SimPreviewNode::requestedFrameId(const QByteArray& request)
{
    return qint32(SimBytes::u32(request, 0));
}

quint32 SimPreviewNode::commandOf(const QByteArray& frame) const
{
    // Only size tells a hello from a frame request.
    return frame.size() == kHelloSize ? Hello : FrameRequest;
}

int SimPreviewNode::requestSize(QTcpSocket* connection, const QByteArray& buf, int pos) const
{
    // value() gives a default Link, hello false, for a connection not yet known. Never returns -1,
    // so no request is refused here.
    const int need = m_links.value(connection).hello ? kRequestSize : kHelloSize;
    return buf.size() - pos >= need ? need : 0;
}

void SimPreviewNode::connectionOpened(QTcpSocket* connection)
{
    m_links.insert(connection, Link());
    {
        QMutexLocker lock(&m_stateMutex);
        // The new link counts under the default lastAsked, so the decrement on destruction or in
        // setLastAsked balances it.
        ++m_linksAsking[Link().lastAsked];
    }
    // With this as the context object, the handler is not run once the node is gone; a link
    // already removed is skipped.
    connect(connection, &QObject::destroyed, this, [this, connection] {
        const auto link = m_links.find(connection);
        if (link == m_links.end())
            return;
        {
            QMutexLocker lock(&m_stateMutex);
            if (--m_linksAsking[link->lastAsked] <= 0)
                m_linksAsking.remove(link->lastAsked);
        }
        m_links.erase(link);
    });
}

QString SimPreviewNode::nameFor(const Link& link) const
{
    QMutexLocker lock(&m_stateMutex);
    // Exact signal type and channel first, then the channel alone, then a default name with the
    // channel counted from 1.
    for (const Channel& c : m_channels)
        if (c.signalType == link.signalType && c.channel == link.channel)
            return c.name;
    for (const Channel& c : m_channels)
        if (c.channel == link.channel)
            return c.name;
    return QStringLiteral("通道 %1").arg(link.channel + 1);
}

QByteArray SimPreviewNode::jpegFor(const Link& link, qint32 frameId)
{
    // Signal type 2 and channel 5 give 0x205; channels differing only above their low 8 bits share
    // a key.
    const quint32 key = quint32(link.signalType) << 8 | quint32(link.channel & 0xFF);
    int pool;
    {
        QMutexLocker lock(&m_stateMutex);
        if (!m_servedFrames.isEmpty()) {
            // Served frames come before the pool and the cache; the unsigned modulo keeps negative
            // ids in range, so 3 frames and id 7 give index 1.
            const QByteArray& frame = m_servedFrames.at(int(quint32(frameId) % quint32(m_servedFrames.size())));
            return m_stamped ? stamped(frame, frameId) : frame;
        }
        pool = m_poolSize;
    }
    if (pool > 0) {
        // Each (key, slot) pair is drawn once with the slot as its number, so with a pool of 4 the
        // ids 1, 5 and 9 share one picture.
        const int slot = int(quint32(frameId) % quint32(pool));
        QByteArray& jpeg = m_pool[qMakePair(key, slot)];
        if (jpeg.isEmpty())
            jpeg = drawFrame(link, slot);
        return jpeg;
    }
    auto it = m_cache.constFind(key);
    // One frame is kept per key and redrawn when the asked id changes, so links asking for the
    // same current frame reuse it.
    if (it != m_cache.constEnd() && it->first == frameId)
        return it->second;
    const QByteArray jpeg = drawFrame(link, frameId);
    m_cache.insert(key, qMakePair(frameId, jpeg));
    return jpeg;
}

QByteArray SimPreviewNode::drawFrame(const Link& link, qint32 frameId) const
{
    // A colour of its own per channel, the name, a clock and the frame number.
    QImage img(480, 270, QImage::Format_RGB32);
    const int hue = (link.channel * 47 + link.signalType * 83) % 360;
    img.fill(QColor::fromHsv(hue, 120, 110));
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    // The bar moves 6 px a frame and wraps at the image's 480 px width.
    const int bar = (frameId * 6) % img.width();
    p.fillRect(bar, 0, 12, img.height(), QColor(255, 255, 255, 60));
    p.setPen(Qt::white);
    QFont big(QStringLiteral("WenQuanYi Micro Hei"), 26, QFont::Bold);
    p.setFont(big);
    p.drawText(img.rect().adjusted(0, 40, 0, 0), Qt::AlignHCenter | Qt::AlignTop, nameFor(link));
    QFont small(QStringLiteral("DejaVu Sans Mono"), 16);
    p.setFont(small);
    p.drawText(img.rect().adjusted(0, 0, 0, -60), Qt::AlignHCenter | Qt::AlignBottom,
               QDateTime::currentDateTime().toString(QStringLiteral("hh:mm:ss.zzz")));
    p.drawText(img.rect().adjusted(0, 0, 0, -25), Qt::AlignHCenter | Qt::AlignBottom,
               QStringLiteral("frame %1").arg(frameId));
    p.end();
    return encodeJpeg(img, 70);
}

QByteArray SimPreviewNode::encodeJpeg(const QImage& image, int quality)
{
    QByteArray jpeg;
    QBuffer buffer(&jpeg);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "jpeg");
    writer.setQuality(quality);
    writer.write(image);
    return jpeg;
}

void SimPreviewNode::handleFrame(QTcpSocket* connection, const QByteArray& frame)
{
    // operator[] inserts a default Link for an unknown connection; the first frame of each link is
    // taken as its hello.
    Link& link = m_links[connection];
    if (!link.hello) {
        // [int32 2][signal type][channel][1][3]
        link.hello = true;
        link.signalType = quint8(frame.at(4));
        link.channel = quint8(frame.at(5));
        return;
    }
    const qint32 asked = requestedFrameId(frame);
    setLastAsked(link, asked);
    qint32 current;
    Ploy ploy;
    {
        QMutexLocker lock(&m_stateMutex);
        current = m_heldFrame != 0 ? m_heldFrame : qint32(m_clock.elapsed() / m_frameInterval) + 1;
        ploy = m_ploy;
    }
    // One fault is taken per request, even when the answer turns out to be the current frame.
    const std::optional<SimFault> fault = takeFault(FrameRequest);

    QByteArray reply;
    // A zero-length fault answers with the asked id and no body; a length-field fault sends only a
    // header; a body-size fault sends that many filler bytes. None of these counts as a served
    // frame.
    if (fault && fault->zeroLength) {
        reply = header(asked, 0); // no newer frame
    } else if (fault && fault->lengthField) {
        reply = header(current, *fault->lengthField);
    } else if (fault && fault->bodySize >= 0) {
        reply = header(current, fault->bodySize) + QByteArray(fault->bodySize, '\x5A');
    } else if (current == asked) {
        reply = header(asked, 0);
    } else if (ploy != Ploy::Ordinary) {
        bool close = false;
        bool pieces = false;
        reply = ployAnswer(link, ploy, current, &close, &pieces);
        {
            QMutexLocker lock(&m_stateMutex);
            ++m_served;
        }
        // A scripted fault overrides the ploy's close and pieces. One 64-byte piece is added for
        // each 64 bytes begun, so a 130-byte reply goes out as 3 pieces.
        if (!fault && (close || pieces)) {
            SimFault how;
            how.closeWithReply = close;
            for (int at = 0; pieces && at < reply.size(); at += 64)
                how.pieces.append(64);
            deliver(connection, reply, how);
            return;
        }
    } else {
        const QByteArray jpeg = jpegFor(link, current);
        reply = header(current, jpeg.size()) + jpeg;
        QMutexLocker lock(&m_stateMutex);
        ++m_served;
    }
    std::optional<SimFault> transport = fault;
    if (transport)
        transport->zeroLength = false; // already applied to the header
    // The rest of the fault still governs how deliver() sends the reply.
    deliver(connection, reply, transport);
}
