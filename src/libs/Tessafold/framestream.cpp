#include "framestream.h"

#include <QtEndian>
#include <cstring>

namespace {
// Grow the body buffer with the data rather than trusting the length word
// with one large allocation up front.
constexpr int kReserveStep = 1 << 20;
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
                if (!m_oversizeSkip) {
                    m_body.clear();
                    m_body.reserve(int(qMin<quint32>(m_length, kReserveStep)));
                }
            }
        }
        const quint32 want = m_length - m_got;
        const int take = int(qMin<qint64>(want, size - pos));
        if (!m_skipping && !m_oversizeSkip) {
            if (m_body.capacity() < int(m_got) + take)
                m_body.reserve(int(qMin<qint64>(m_length, qint64(m_got) + take + kReserveStep)));
            m_body.append(data + pos, take);
        }
        m_got += quint32(take);
        pos += take;
        if (m_got == m_length) {
            const bool wasSkipping = m_skipping;
            const bool wasOversize = m_oversizeSkip;
            m_lastLength = m_length;
            m_head = 0;
            m_haveLength = false;
            m_got = 0;
            m_skipping = false;
            m_oversizeSkip = false;
            if (wasSkipping)
                continue; // a stale frame ended; the next byte starts a fresh one
            *used = pos;
            return wasOversize ? Event::Skipped : Event::Frame;
        }
    }
    *used = pos;
    return Event::NeedMore;
}

QByteArray FrameStream::takeBody()
{
    QByteArray out;
    out.swap(m_body);
    return out;
}

void FrameStream::abandon()
{
    if (midFrame()) {
        m_skipping = true;
        m_body.clear();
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
            m_body.clear();
        abandon();
    }
    abandon();
    return true;
}
