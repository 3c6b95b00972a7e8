#include "simpreviewnode.h"

#include "simbytes.h"

#include <QBuffer>
#include <QDateTime>
#include <QFont>
#include <QImage>
#include <QImageWriter>
#include <QPainter>
#include <QTcpSocket>

namespace {
constexpr int kHelloSize = 8;
constexpr int kRequestSize = 12;

QByteArray header(qint32 frameId, qint64 length)
{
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
    m_frameInterval = qMax(1, ms);
}

void SimPreviewNode::holdFrame(qint32 frameId)
{
    QMutexLocker lock(&m_stateMutex);
    m_heldFrame = frameId;
}

void SimPreviewNode::setFramePool(int n)
{
    inNodeThread([this, n] {
        m_pool.clear();
        QMutexLocker lock(&m_stateMutex);
        m_poolSize = qMax(0, n);
    });
}

void SimPreviewNode::serveBytes(const QByteArray& frame)
{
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

int SimPreviewNode::framesServed() const
{
    QMutexLocker lock(&m_stateMutex);
    return m_served;
}

int SimPreviewNode::linksHolding(qint32 frameId)
{
    int n = 0;
    inNodeThread([this, frameId, &n] {
        for (const Link& link : qAsConst(m_links))
            n += link.lastAsked == frameId;
    });
    return n;
}

qint32 SimPreviewNode::requestedFrameId(const QByteArray& request)
{
    return qint32(SimBytes::u32(request, 0));
}

quint32 SimPreviewNode::commandOf(const QByteArray& frame) const
{
    return frame.size() == kHelloSize ? Hello : FrameRequest;
}

int SimPreviewNode::requestSize(QTcpSocket* connection, const QByteArray& buf, int pos) const
{
    const int need = m_links.value(connection).hello ? kRequestSize : kHelloSize;
    return buf.size() - pos >= need ? need : 0;
}

void SimPreviewNode::connectionOpened(QTcpSocket* connection)
{
    m_links.insert(connection, Link());
    connect(connection, &QObject::destroyed, this, [this, connection] { m_links.remove(connection); });
}

QString SimPreviewNode::nameFor(const Link& link) const
{
    QMutexLocker lock(&m_stateMutex);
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
    const quint32 key = quint32(link.signalType) << 8 | quint32(link.channel & 0xFF);
    int pool;
    {
        QMutexLocker lock(&m_stateMutex);
        if (!m_servedFrames.isEmpty()) {
            const QByteArray& frame = m_servedFrames.at(int(quint32(frameId) % quint32(m_servedFrames.size())));
            if (!m_stamped || frame.size() < 2)
                return frame;
            // [FF FE][length 6][frame id]: a comment segment.
            QByteArray comment("\xFF\xFE\x00\x06", 4);
            SimBytes::putI32(comment, frameId);
            return frame.left(2) + comment + frame.mid(2);
        }
        pool = m_poolSize;
    }
    if (pool > 0) {
        const int slot = int(quint32(frameId) % quint32(pool));
        QByteArray& jpeg = m_pool[qMakePair(key, slot)];
        if (jpeg.isEmpty())
            jpeg = drawFrame(link, slot);
        return jpeg;
    }
    auto it = m_cache.constFind(key);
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
    Link& link = m_links[connection];
    if (!link.hello) {
        // [int32 2][signal type][channel][1][3]
        link.hello = true;
        link.signalType = quint8(frame.at(4));
        link.channel = quint8(frame.at(5));
        return;
    }
    const qint32 asked = requestedFrameId(frame);
    link.lastAsked = asked;
    qint32 current;
    {
        QMutexLocker lock(&m_stateMutex);
        current = m_heldFrame != 0 ? m_heldFrame : qint32(m_clock.elapsed() / m_frameInterval) + 1;
    }
    const std::optional<SimFault> fault = takeFault(FrameRequest);

    QByteArray reply;
    if (fault && fault->zeroLength) {
        reply = header(asked, 0); // no newer frame
    } else if (fault && fault->lengthField) {
        reply = header(current, *fault->lengthField);
    } else if (fault && fault->bodySize >= 0) {
        reply = header(current, fault->bodySize) + QByteArray(fault->bodySize, '\x5A');
    } else if (current == asked) {
        reply = header(asked, 0);
    } else {
        const QByteArray jpeg = jpegFor(link, current);
        reply = header(current, jpeg.size()) + jpeg;
        QMutexLocker lock(&m_stateMutex);
        ++m_served;
    }
    std::optional<SimFault> transport = fault;
    if (transport)
        transport->zeroLength = false; // already applied to the header
    deliver(connection, reply, transport);
}
