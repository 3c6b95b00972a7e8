#include "notifystream.h"

#include "sessionframe.h"

#include <QtEndian>
#include <cstring>

namespace {
// [u32 word][u32 type] come before the payload.
constexpr int kBodyHead = 8;
} // namespace

NotifyStream::NotifyStream()
    : m_frames(0, kMaxBody, FrameStream::Oversize::Skip)
{
}

void NotifyStream::reset()
{
    m_frames.reset();
    m_copy.reset();
    m_type = 0;
}

int NotifyStream::payloadSize(quint32 type)
{
    switch (type) {
    case 161: return 320; // tagWININFO
    case 162: return 4;   // window id
    case 163: return 4;
    case 164: return 20;  // window id, tagWINPOSITION
    case 165: return 8;   // window id, layer
    case 166: return 8;
    case 167: return 280; // tagCHANGEWININFO
    case 171: return 304;
    case 172: return 4;
    case 173: return 4;
    case 174: return 8;
    default: return 0;
    }
}

std::unique_ptr<char[]> NotifyStream::copyPayload(const QByteArray& body, quint32* type)
{
    if (body.size() < kBodyHead) {
        *type = 0;
        return nullptr;
    }
    *type = qFromLittleEndian<quint32>(body.constData() + 4);
    const int size = payloadSize(*type);
    if (size == 0)
        return nullptr;
    std::unique_ptr<char[]> copy(new char[size]());
    std::memcpy(copy.get(), body.constData() + kBodyHead, size_t(qMin(size, body.size() - kBodyHead)));
    return copy;
}

NotifyStream::Event NotifyStream::feed(const char* data, int size, int* used)
{
    const FrameStream::Event ev = m_frames.feed(data, size, used);
    switch (ev) {
    case FrameStream::Event::NeedMore:
        // A length word beyond the largest session frame is no frame at all
        // (a negative one read as unsigned, or junk): draining it would
        // swallow the stream for good.
        if (m_frames.owed() > qint64(SessionFrame::kMaxReply)) {
            m_lastLength = quint32(m_frames.owed());
            m_frames.reset();
            return Event::Lost;
        }
        return Event::NeedMore;
    case FrameStream::Event::BadLength:
        // Only a zero length word comes here: the frame is the word alone.
        m_lastLength = 0;
        m_drop = Drop::Empty;
        return Event::Dropped;
    case FrameStream::Event::Skipped:
        m_lastLength = m_frames.lastLength();
        m_drop = Drop::Oversize;
        return Event::Dropped;
    case FrameStream::Event::Frame:
        break;
    }
    m_lastLength = m_frames.lastLength();
    m_copy = copyPayload(m_frames.takeBody(), &m_type);
    if (m_copy)
        return Event::Notification;
    m_drop = m_lastLength < quint32(kBodyHead) ? Drop::NoType : Drop::UnknownType;
    return Event::Dropped;
}
