/*
 * Out-of-line parts of WireReader: the constructors, raw and length-prefixed text reads, and the
 * NUL-bounded decoding of fixed fields.
 */
#include "wirereader.h"

WireReader::WireReader(const char* data, int size, int pos)
    : m_data(data), m_size(size < 0 ? 0 : size), m_pos(pos)
{
    // A start outside 0..size turns the reader bad and parks it at the end, so every later read
    // yields zeros or empty text.
    if (m_pos < 0 || m_pos > m_size) {
        m_ok = false;
        m_pos = m_size;
    }
}

WireReader::WireReader(const QByteArray& data, int pos)
    : WireReader(data.constData(), data.size(), pos)
{
}

QByteArray WireReader::bytes(int n)
{
    if (!need(n))
        return QByteArray();
    QByteArray out(m_data + m_pos, n);
    m_pos += n;
    return out;
}

QString WireReader::utf8(const char* p, int n, bool cutAtNul)
{
    int len = n;
    if (cutAtNul) {
        // Only the N announced bytes are searched, so text without a NUL ends at N.
        const void* nul = std::memchr(p, 0, size_t(len));
        if (nul)
            len = int(static_cast<const char*>(nul) - p);
    }
    return QString::fromUtf8(p, len);
}

QString WireReader::text8()
{
    const quint8 n = u8();
    // If the length byte itself was missing, the reader is already bad and need fails, giving
    // empty text.
    if (!need(n))
        return QString();
    const char* p = m_data + m_pos;
    m_pos += n;
    return QString::fromUtf8(p, n);
}

QString fixedText(const char* field, int size)
{
    // A field with no NUL is decoded over its whole size.
    const void* nul = std::memchr(field, 0, size_t(size));
    const int len = nul ? int(static_cast<const char*>(nul) - field) : size;
    return QString::fromUtf8(field, len);
}
