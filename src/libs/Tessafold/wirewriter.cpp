/*
 * Appends little-endian values to a caller-owned byte array, and provides the QUuid image and
 * fixed-field text helpers; patchU32 overwrites a word that has already been appended.
 */
#include "wirewriter.h"

#include <QtEndian>
#include <cstring>

void WireWriter::u8(quint8 v)
{
    m_out.append(char(v));
}

void WireWriter::u16(quint16 v)
{
    char b[2];
    qToLittleEndian<quint16>(v, b);
    m_out.append(b, 2);
}

void WireWriter::u32(quint32 v)
{
    char b[4];
    qToLittleEndian<quint32>(v, b);
    m_out.append(b, 4);
}

void WireWriter::uuid(const QUuid& id)
{
    // Same layout WireReader::uuid decodes: data1, data2 and data3 little-endian, then the eight
    // data4 bytes as they are.
    m_out.append(uuidBytes(id));
}

void WireWriter::raw(const void* data, int n)
{
    // A zero or negative count appends nothing.
    if (n > 0)
        m_out.append(static_cast<const char*>(data), n);
}

void WireWriter::zeros(int n)
{
    if (n > 0)
        m_out.append(n, '\0');
}

void WireWriter::text32(const QString& text)
{
    const QByteArray utf8 = text.toUtf8();
    // N counts UTF-8 bytes, not characters: "é" is written with N = 2.
    u32(quint32(utf8.size()));
    m_out.append(utf8);
}

void WireWriter::patchU32(int at, quint32 v)
{
    // Checked only in debug builds; the caller must keep the word inside what was written.
    Q_ASSERT(at >= 0 && at + 4 <= m_out.size());
    qToLittleEndian<quint32>(v, m_out.data() + at);
}

QByteArray uuidBytes(const QUuid& id)
{
    char b[16];
    qToLittleEndian<quint32>(id.data1, b);
    qToLittleEndian<quint16>(id.data2, b + 4);
    qToLittleEndian<quint16>(id.data3, b + 6);
    std::memcpy(b + 8, id.data4, 8);
    return QByteArray(b, 16);
}

void putFixedText(char* field, int size, const QString& text)
{
    // Zeroed first, so shorter text is NUL-padded; text filling the field exactly has no NUL,
    // which fixedText accepts.
    std::memset(field, 0, size_t(size));
    const QByteArray utf8 = text.toUtf8();
    int n = qMin(utf8.size(), size);
    // Step back over continuation bytes so that a cut never splits a character.
    if (n < utf8.size()) {
        // "aé" is 61 C3 A9; with size 2, n starts at 2, the byte at 2 is a continuation byte, so n
        // becomes 1 and only "a" is copied.
        while (n > 0 && (uchar(utf8.at(n)) & 0xC0) == 0x80)
            --n;
    }
    std::memcpy(field, utf8.constData(), size_t(n));
}
