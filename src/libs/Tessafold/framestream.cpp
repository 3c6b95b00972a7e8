#include "framestream.h"

#include <QtEndian>
#include <cstring>

namespace {
// Grow the body buffer with the data rather than trusting the length word
// with one large allocation up front: at first up to this much, then by
// doubling what arrived.
constexpr int kReserveStep = 1 << 20;
// The largest buffer kept for frames smaller than it.
constexpr int kKeepMax = 16 << 20;
// Bodies up to this size are copied out by takeBody(), so that the buffer
// grown for large frames stays.
constexpr int kCopyOutMax = 64 * 1024;
}

FrameStream::FrameStream(quint32 minBody, quint32 maxBody, Oversize oversize)
    : m_minBody(minBody), m_maxBody(maxBody), m_oversize(oversize)
{
}

void FrameStream::reset()
{
    m_head = 0;
    m_haveLength = false;
    m_length = 0;
    m_got = 0;
    m_skipping = false;
    m_oversizeSkip = false;
    m_body.clear();
}

qint64 FrameStream::owed() const
{
    if (!m_haveLength)
        return m_head > 0 ? -1 : 0;
    return qint64(m_length) - qint64(m_got);
}

void FrameStream::startBody()
{
    if (m_body.capacity() > kKeepMax && quint32(m_body.capacity()) > m_length)
        m_body = QByteArray();
    // A reserved buffer keeps its memory when emptied.
    m_body.resize(0);
}

void FrameStream::growFor(int take)
{
    const qint64 need = qint64(m_got) + take;
    if (m_body.capacity() >= need)
        return;
    const qint64 step = qMax<qint64>(kReserveStep, 2 * qint64(m_body.capacity()));
    m_body.reserve(int(qMin<qint64>(m_length, qMax(need, step))));
}

FrameStream::Event FrameStream::endFrame()
{
    const bool wasSkipping = m_skipping;
    const bool wasOversize = m_oversizeSkip;
    m_lastLength = m_length;
    m_head = 0;
    m_haveLength = false;
    m_got = 0;
    m_skipping = false;
    m_oversizeSkip = false;
    if (wasSkipping)
        return Event::NeedMore; // a stale frame ended; the next byte starts a fresh one
    return wasOversize ? Event::Skipped : Event::Frame;
}

FrameStream::Event FrameStream::feed(const char* data, int size, int* used)
{
    int pos = 0;
    while (pos < size) {
        if (!m_haveLength) {
            const int take = qMin(4 - m_head, size - pos);
            std::memcpy(m_headBytes + m_head, data + pos, size_t(take));
            m_head += take;
            pos += take;
            if (m_head < 4)
                break;
            m_length = qFromLittleEndian<quint32>(m_headBytes);
            m_haveLength = true;
            m_got = 0;
            if (!m_skipping) {
                if (m_length == 0 || m_length < m_minBody
                    || (m_length > m_maxBody && m_oversize == Oversize::Fail)) {
                    m_lastLength = m_length;
                    reset();
                    *used = pos;
                    return Event::BadLength;
                }
                m_oversizeSkip = m_length > m_maxBody;
                if (!m_oversizeSkip)
                    startBody();
            }
        }
        const quint32 want = m_length - m_got;
        const int take = int(qMin<qint64>(want, size - pos));
        if (!m_skipping && !m_oversizeSkip) {
            growFor(take);
            m_body.append(data + pos, take);
        }
        m_got += quint32(take);
        pos += take;
        if (m_got == m_length) {
            const Event ev = endFrame();
            if (ev == Event::NeedMore)
                continue;
            *used = pos;
            return ev;
        }
    }
    *used = pos;
    return Event::NeedMore;
}

char* FrameStream::bodySpace(qint64 available, int* room)
{
    *room = 0;
    if (!m_haveLength || m_skipping || m_oversizeSkip)
        return nullptr;
    // No more room than the buffer has, or grows to in one step from what
    // came: a length word alone never sizes it, however much the caller
    // could take at once.
    const qint64 grownTo = qMax<qint64>(m_body.capacity(), qMax<qint64>(kReserveStep, 2 * qint64(m_got)));
    const int take = int(qMin(qMin<qint64>(m_length - m_got, available), grownTo - m_got));
    if (take <= 0)
        return nullptr;
    growFor(take);
    m_body.resize(int(m_got) + take);
    *room = take;
    return m_body.data() + m_got;
}

FrameStream::Event FrameStream::bodyWritten(int n)
{
    if (!m_haveLength || m_skipping || m_oversizeSkip)
        return Event::NeedMore; // no room was given out
    const int room = m_body.size() - int(m_got);
    if (n < 0 || n > room)
        n = 0; // nothing trustworthy was written
    m_body.resize(int(m_got) + n);
    m_got += quint32(n);
    if (m_got == m_length)
        return endFrame();
    return Event::NeedMore;
}

QByteArray FrameStream::takeBody()
{
    if (m_body.size() <= kCopyOutMax) {
        const QByteArray out(m_body.constData(), m_body.size());
        m_body.resize(0);
        return out;
    }
    QByteArray out;
    out.swap(m_body);
    return out;
}

void FrameStream::dropBody()
{
    m_body.resize(0);
}

void FrameStream::abandon()
{
    if (midFrame()) {
        m_skipping = true;
        m_body.resize(0);
    }
}

bool FrameStream::discard(const char* data, int size)
{
    int pos = 0;
    abandon();
    while (pos < size) {
        int used = 0;
        const Event ev = feed(data + pos, size - pos, &used);
        pos += used;
        if (ev == Event::BadLength) {
            // Out of frame: nothing after this can be trusted.
            reset();
            return false;
        }
        if (ev == Event::Frame)
            dropBody();
        abandon();
    }
    abandon();
    return true;
}
