/*
 * Appends and reads little-endian fields in byte buffers for the simulated controller. Readers
 * take an offset and return zero or empty when the bytes are not there, clearing the optional ok
 * flag but never setting it, so callers start it true and check once after a run of reads. Cells
 * and geometries are fixed-size records built from these fields, and sessionReply puts a length,
 * sequence and status header before a payload.
 */
#include "simbytes.h"

namespace SimBytes {

void putU8(QByteArray& out, quint8 v)
{
    out.append(char(v));
}

void putU16(QByteArray& out, quint16 v)
{
    out.append(char(v & 0xFF));
    out.append(char((v >> 8) & 0xFF));
}

// Least significant byte first: 0x11223344 appends 44 33 22 11.
void putU32(QByteArray& out, quint32 v)
{
    for (int i = 0; i < 4; ++i)
        out.append(char((v >> (8 * i)) & 0xFF));
}

void putI32(QByteArray& out, qint32 v)
{
    putU32(out, quint32(v));
}

// Sixteen bytes in all, in the same layout that uuid reads back.
void putUuid(QByteArray& out, const QUuid& id)
{
    putU32(out, id.data1);
    putU16(out, id.data2);
    putU16(out, id.data3);
    for (int i = 0; i < 8; ++i)
        out.append(char(id.data4[i]));
}

void putText(QByteArray& out, const QString& text)
{
    const QByteArray utf8 = text.toUtf8();
    putU32(out, quint32(utf8.size()));
    out.append(utf8);
}

void putFixed(QByteArray& out, const QString& text, int size)
{
    // Longer text is cut at size bytes, which may split a UTF-8 character; shorter text is padded
    // with NULs, so the field is always exactly size bytes.
    QByteArray field = text.toUtf8().left(size);
    field.append(QByteArray(size - field.size(), '\0'));
    out.append(field);
}

QByteArray le32(quint32 v)
{
    QByteArray out;
    putU32(out, v);
    return out;
}

QByteArray hex(const char* text)
{
    // Spaces are stripped first, so "01 02" gives two bytes.
    return QByteArray::fromHex(QByteArray(text).replace(' ', ""));
}

static bool have(const QByteArray& in, int at, int n, bool* ok)
{
    // Comparing against size minus n keeps at plus n from overflowing on a huge offset.
    const bool there = at >= 0 && n >= 0 && at <= in.size() - n;
    if (!there && ok)
        *ok = false;
    return there;
}

quint8 u8(const QByteArray& in, int at, bool* ok)
{
    return have(in, at, 1, ok) ? quint8(in.at(at)) : 0;
}

quint16 u16(const QByteArray& in, int at, bool* ok)
{
    if (!have(in, at, 2, ok))
        return 0;
    return quint16(quint8(in.at(at)) | (quint8(in.at(at + 1)) << 8));
}

quint32 u32(const QByteArray& in, int at, bool* ok)
{
    if (!have(in, at, 4, ok))
        return 0;
    quint32 v = 0;
    // Walking from the top byte down, bytes 44 33 22 11 give 0x11223344.
    for (int i = 3; i >= 0; --i)
        v = (v << 8) | quint8(in.at(at + i));
    return v;
}

QUuid uuid(const QByteArray& in, int at, bool* ok)
{
    if (!have(in, at, 16, ok))
        return QUuid();
    QUuid id;
    // These reads pass no flag because have has already proved all sixteen bytes are present.
    id.data1 = u32(in, at);
    id.data2 = u16(in, at + 4);
    id.data3 = u16(in, at + 6);
    for (int i = 0; i < 8; ++i)
        id.data4[i] = uchar(in.at(at + 8 + i));
    return id;
}

QString fixed(const QByteArray& in, int at, int size, bool* ok)
{
    if (!have(in, at, size, ok))
        return QString();
    const QByteArray field = in.mid(at, size);
    const int nul = field.indexOf('\0');
    return QString::fromUtf8(nul < 0 ? field : field.left(nul));
}

QString text(const QByteArray& in, int& at, bool* ok)
{
    const quint32 n = u32(in, at, ok);
    // A length too big for int turns negative and have rejects it; the offset moves past the four
    // length bytes and the text only on success.
    if (!have(in, at + 4, int(n), ok) || n > 0x7FFFFFF0u)
        return QString();
    const QString s = QString::fromUtf8(in.constData() + at + 4, int(n));
    at += 4 + int(n);
    return s;
}

QByteArray sessionReply(quint32 seq, quint32 status, const QByteArray& payload)
{
    QByteArray out;
    // The length counts sequence, status and payload but not itself, so an empty payload gives 8.
    putU32(out, quint32(8 + payload.size()));
    putU32(out, seq);
    putU32(out, status);
    out.append(payload);
    return out;
}

void putCell(QByteArray& out, const Cell& cell)
{
    putFixed(out, cell.ip, 20);
    putU8(out, cell.master);
    putU8(out, cell.channel);
    putU8(out, cell.row);
    putU8(out, cell.col);
    putU32(out, cell.reserved);
}

Cell cell(const QByteArray& in, int at, bool* ok)
{
    Cell c;
    // A cell is 28 bytes: a 20-byte address, four single bytes and a 4-byte reserved word.
    if (at < 0 || in.size() - at < 28) {
        if (ok)
            *ok = false;
        return c;
    }
    c.ip = fixed(in, at, 20);
    c.master = u8(in, at + 20);
    c.channel = u8(in, at + 21);
    c.row = u8(in, at + 22);
    c.col = u8(in, at + 23);
    c.reserved = u32(in, at + 24);
    return c;
}

void putGeometry(QByteArray& out, const Geometry& g)
{
    putU8(out, g.posRow);
    putU8(out, g.posCol);
    putU8(out, g.rows);
    putU8(out, g.cols);
    putU16(out, g.unitWidth);
    putU16(out, g.unitHeight);
    putU32(out, g.reserved);
}

Geometry geometry(const QByteArray& in, int at, bool* ok)
{
    Geometry g;
    // Each of the twelve bytes is read with the flag, so any short read clears it.
    g.posRow = u8(in, at, ok);
    g.posCol = u8(in, at + 1, ok);
    g.rows = u8(in, at + 2, ok);
    g.cols = u8(in, at + 3, ok);
    g.unitWidth = u16(in, at + 4, ok);
    g.unitHeight = u16(in, at + 6, ok);
    g.reserved = u32(in, at + 8, ok);
    return g;
}

} // namespace SimBytes
