#pragma once

#include <QByteArray>
#include <QString>
#include <QUuid>
#include <QtEndian>

#include <cstring>

// Bounded little-endian reader over peer bytes. Every read checks what is
// left; once a read would run past the end the reader turns bad, returns
// zeros from then on, and never moves past the end.
//
// The fixed-size reads are inline: a list of thousands of records makes
// millions of them, and a call each costs more than the read.
class WireReader
{
public:
    WireReader(const char* data, int size, int pos = 0);
    explicit WireReader(const QByteArray& data, int pos = 0);

    bool ok() const { return m_ok; }
    int pos() const { return m_pos; }
    int size() const { return m_size; }
    int remaining() const { return m_size - m_pos; }
    bool atEnd() const { return m_pos >= m_size; }

    // True when n more bytes can be read (n >= 0); marks the reader bad otherwise.
    bool need(qint64 n)
    {
        if (Q_LIKELY(m_ok && n >= 0 && n <= qint64(m_size - m_pos)))
            return true;
        m_ok = false;
        return false;
    }

    quint8 u8()
    {
        if (!need(1))
            return 0;
        return quint8(m_data[m_pos++]);
    }
    qint8 i8() { return qint8(u8()); }
    quint16 u16() { return fixed<quint16>(); }
    qint16 i16() { return qint16(u16()); }
    quint32 u32() { return fixed<quint32>(); }
    qint32 i32() { return qint32(u32()); }
    QUuid uuid()
    {
        if (!need(16))
            return QUuid();
        const char* p = m_data + m_pos;
        const uchar* b = reinterpret_cast<const uchar*>(p + 8);
        m_pos += 16;
        return QUuid(qFromLittleEndian<quint32>(p), qFromLittleEndian<quint16>(p + 4),
                     qFromLittleEndian<quint16>(p + 6), b[0], b[1], b[2], b[3], b[4], b[5], b[6], b[7]);
    }
    // n raw bytes; empty when they are not all there.
    QByteArray bytes(int n);
    bool copy(void* dst, int n)
    {
        if (!need(n))
            return false;
        if (n > 0)
            std::memcpy(dst, m_data + m_pos, size_t(n));
        m_pos += n;
        return true;
    }
    void skip(int n)
    {
        if (need(n))
            m_pos += n;
    }
    // [u32 N][N bytes UTF-8]; N is checked against what is left.
    // cutAtNul: the text ends at the first NUL among the N bytes.
    QString text32(bool cutAtNul)
    {
        const quint32 n = u32();
        if (!need(qint64(n)))
            return QString();
        const char* p = m_data + m_pos;
        m_pos += int(n);
        return utf8(p, int(n), cutAtNul);
    }
    // [u8 N][N bytes UTF-8]
    QString text8();

    const char* current() const { return m_data + m_pos; }

private:
    template <typename T>
    T fixed()
    {
        if (!need(qint64(sizeof(T))))
            return 0;
        const T v = qFromLittleEndian<T>(m_data + m_pos);
        m_pos += int(sizeof(T));
        return v;
    }
    static QString utf8(const char* p, int n, bool cutAtNul);

    const char* m_data;
    int m_size;
    int m_pos;
    bool m_ok = true;
};

// UTF-8 text of a fixed-size field, up to its first NUL or the field's end.
QString fixedText(const char* field, int size);
