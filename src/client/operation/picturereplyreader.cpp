/*
 * Assembles one picture reply from chunks of any size: a fixed-size header first, then a body
 * whose length the header gives. feed takes what it can, tells through *used how many bytes it
 * took, and returns NeedMore until the reply is complete or the header says there is no body.
 * wanted gives the bytes still missing; after completion, feeds take nothing until reset, and
 * takeBody hands the body over.
 */
#include "picturereplyreader.h"

#include <cstring>

PictureReplyReader::Event PictureReplyReader::feed(const char* data, int size, int* used)
{
    *used = 0;
    // A negative size, or a reply already complete, takes no bytes.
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
            break;
        }
        // The header's bytes are stepped past so the rest of this same chunk can go into the body.
        data += n;
        size -= n;
    }
    const int n = qMin(size, m_header.length - m_body.size());
    if (n > 0)
        m_body.append(data, n);
    *used += n;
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

QByteArray PictureReplyReader::takeBody()
{
    QByteArray out;
    out.swap(m_body);
    return out;
}

void PictureReplyReader::reset()
{
    m_headGot = 0;
    m_haveHeader = false;
    m_done = false;
    m_header = PictureLink::Header();
    m_body.clear();
}
