#include "wirereader.h"

#include <QtEndian>
#include <cstring>

WireReader::WireReader(const char* data, int size, int pos)
    : m_data(data), m_size(size < 0 ? 0 : size), m_pos(pos)
{
    if (m_pos < 0 || m_pos > m_size) {
        m_ok = false;
        m_pos = m_size;
    }
}

WireReader::WireReader(const QByteArray& data, int pos)
    : WireReader(data.constData(), data.size(), pos)
{
}

bool WireReader::need(qint64 n)
{
    if (!m_ok)
        return false;
    if (n < 0 || n > qint64(m_size - m_pos)) {
        m_ok = false;
        return false;
    }
    return true;
}

quint8 WireReader::u8()
{
    if (!need(1))
        return 0;
    return quint8(m_data[m_pos++]);
}

qint8 WireReader::i8()
{
    return qint8(u8());
}

quint16 WireReader::u16()
{
    if (!need(2))
        return 0;
    const quint16 v = qFromLittleEndian<quint16>(m_data + m_pos);
    m_pos += 2;
    return v;
}

qint16 WireReader::i16()
{
    return qint16(u16());
}

quint32 WireReader::u32()
{
    if (!need(4))
        return 0;
    const quint32 v = qFromLittleEndian<quint32>(m_data + m_pos);
    m_pos += 4;
    return v;
}

qint32 WireReader::i32()
{
    return qint32(u32());
}

QUuid WireReader::uuid()
{
    if (!need(16))
        return QUuid();
    const uint l = qFromLittleEndian<quint32>(m_data + m_pos);
    const ushort w1 = qFromLittleEndian<quint16>(m_data + m_pos + 4);
    const ushort w2 = qFromLittleEndian<quint16>(m_data + m_pos + 6);
    const uchar* b = reinterpret_cast<const uchar*>(m_data + m_pos + 8);
    m_pos += 16;
    return QUuid(l, w1, w2, b[0], b[1], b[2], b[3], b[4], b[5], b[6], b[7]);
}

QByteArray WireReader::bytes(int n)
{
    if (!need(n))
        return QByteArray();
    QByteArray out(m_data + m_pos, n);
    m_pos += n;
    return out;
}

bool WireReader::copy(void* dst, int n)
{
    if (!need(n))
        return false;
    if (n > 0)
        std::memcpy(dst, m_data + m_pos, size_t(n));
    m_pos += n;
    return true;
}

void WireReader::skip(int n)
{
    if (need(n))
        m_pos += n;
}

QString WireReader::text32(bool cutAtNul)
{
    const quint32 n = u32();
    if (!need(qint64(n)))
        return QString();
    const char* p = m_data + m_pos;
    m_pos += int(n);
    int len = int(n);
    if (cutAtNul) {
        const void* nul = std::memchr(p, 0, size_t(len));
        if (nul)
            len = int(static_cast<const char*>(nul) - p);
    }
    return QString::fromUtf8(p, len);
}

QString WireReader::text8()
{
    const quint8 n = u8();
    if (!need(n))
        return QString();
    const char* p = m_data + m_pos;
    m_pos += n;
    return QString::fromUtf8(p, n);
}

QString fixedText(const char* field, int size)
{
    const void* nul = std::memchr(field, 0, size_t(size));
    const int len = nul ? int(static_cast<const char*>(nul) - field) : size;
    return QString::fromUtf8(field, len);
}
