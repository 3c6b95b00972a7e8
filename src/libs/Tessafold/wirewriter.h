#pragma once

#include <QByteArray>
#include <QString>
#include <QUuid>

// Little-endian writer that appends to a byte array.
class WireWriter
{
public:
    explicit WireWriter(QByteArray& out) : m_out(out) {}

    void u8(quint8 v);
    void u16(quint16 v);
    void u32(quint32 v);
    void i32(qint32 v) { u32(quint32(v)); }
    void uuid(const QUuid& id);
    void raw(const void* data, int n);
    void raw(const QByteArray& data) { raw(data.constData(), data.size()); }
    void zeros(int n);
    // [u32 N][N bytes UTF-8], N the byte count.
    void text32(const QString& text);
    // Overwrites the u32 at byte `at` of the output.
    void patchU32(int at, quint32 v);

    QByteArray& data() { return m_out; }

private:
    QByteArray& m_out;
};

// The 16-byte memory image of a QUuid.
QByteArray uuidBytes(const QUuid& id);
// Copies the UTF-8 form of text into a fixed field of `size` bytes, zero
// padded, cut on a character boundary so that no character is split.
void putFixedText(char* field, int size, const QString& text);
