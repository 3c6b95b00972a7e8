#include "picturereplyreader.h"

#include <cstring>

#if defined(Q_OS_LINUX)
#include <sys/mman.h>
#endif

namespace {
// Storage of megabytes is asked to be made of the system's large pages:
// it is written by the client at once, and each page it is made of costs a
// fault that every thread of the process, the window's among them, may
// have to wait behind.
void adviseLargePages(const QByteArray& storage)
{
#if defined(Q_OS_LINUX) && defined(MADV_HUGEPAGE)
    constexpr quintptr Large = 2 * 1024 * 1024;
    const quintptr from = (quintptr(storage.constData()) + Large - 1) & ~(Large - 1);
    const quintptr to = (quintptr(storage.constData()) + quintptr(storage.capacity())) & ~(Large - 1);
    if (to > from)
        ::madvise(reinterpret_cast<void*>(from), to - from, MADV_HUGEPAGE);
#else
    Q_UNUSED(storage)
#endif
}

// Storage kept between answers: at least this; more than the largest only
// while large answers come, and given back after so many answers in a row
// that did not need it.
constexpr int KeptBody = 16 * 1024;
constexpr int LargestKeptBody = 1024 * 1024;
constexpr int SmallAnswersToGiveBack = 16;
}

PictureReplyReader::PictureReplyReader()
{
    m_body.reserve(KeptBody); // a reserved array keeps its storage when emptied
}

PictureReplyReader::Event PictureReplyReader::feed(const char* data, int size, int* used)
{
    *used = 0;
    if (m_done || size < 0)
        return Event::NeedMore;
    if (!m_haveHeader) {
        const int n = qMin(size, PictureLink::HeaderSize - m_headGot);
        if (n > 0)
            std::memcpy(m_head + m_headGot, data, size_t(n));
        m_headGot += n;
        *used = n;
        if (m_headGot < PictureLink::HeaderSize)
            return Event::NeedMore;
        PictureLink::readHeader(m_head, m_headGot, &m_header);
        m_haveHeader = true;
        switch (PictureLink::classify(m_header.length)) {
        case PictureLink::Length::NoFrame:
            m_done = true;
            return Event::NoFrame;
        case PictureLink::Length::Refused:
            m_done = true;
            return Event::Refused;
        case PictureLink::Length::Body:
            // Room for the whole body at once, rather than storage grown and
            // copied step by step under the heap's lock, which every thread
            // shares. Pages become resident only as bytes are written.
            if (m_body.capacity() < m_header.length) {
                m_body.reserve(m_header.length);
                adviseLargePages(m_body);
            }
            break;
        }
        data += n;
        size -= n;
    }
    const int n = qMin(size, m_header.length - m_body.size());
    if (n > 0)
        std::memcpy(bodySpace(n), data, size_t(n));
    *used += n;
    return commitBody(n);
}

char* PictureReplyReader::bodySpace(int n)
{
    if (!inBody() || n < 0 || n > wanted())
        return nullptr;
    const int at = m_body.size();
    m_body.resize(at + n);
    m_spaceFor = n;
    return m_body.data() + at;
}

PictureReplyReader::Event PictureReplyReader::commitBody(int n)
{
    if (!inBody())
        return Event::NeedMore;
    // Room handed out and not filled is dropped again.
    const int unfilled = m_spaceFor - qBound(0, n, m_spaceFor);
    m_body.resize(m_body.size() - unfilled);
    m_spaceFor = 0;
    if (m_body.size() < m_header.length)
        return Event::NeedMore;
    m_done = true;
    return Event::Frame;
}

int PictureReplyReader::wanted() const
{
    if (m_done)
        return 0;
    if (!m_haveHeader)
        return PictureLink::HeaderSize - m_headGot;
    return m_header.length - m_body.size();
}

void PictureReplyReader::reset()
{
    if (m_haveHeader && m_header.length > 0)
        m_smallAnswers = m_header.length > LargestKeptBody ? 0 : m_smallAnswers + 1;
    m_headGot = 0;
    m_haveHeader = false;
    m_done = false;
    m_header = PictureLink::Header();
    m_spaceFor = 0;
    // Storage that another still holds is not written into.
    if (!m_body.isDetached()
        || (m_body.capacity() > LargestKeptBody && m_smallAnswers >= SmallAnswersToGiveBack)) {
        m_body = QByteArray();
        m_body.reserve(KeptBody);
    } else {
        m_body.resize(0);
    }
}

void PictureReplyReader::swapBody(QByteArray& other)
{
    if (m_done && m_haveHeader && m_header.length > 0)
        m_body.swap(other);
}
