#pragma once

#include <QByteArray>
#include <QString>
#include <QUuid>

// Bounded little-endian reader over peer bytes. Every read checks what is
// left; once a read would run past the end the reader turns bad, returns
// zeros from then on, and never moves past the end.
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
    bool need(qint64 n);

    quint8 u8();
    qint8 i8();
    quint16 u16();
    qint16 i16();
    quint32 u32();
    qint32 i32();
    QUuid uuid();
    // n raw bytes; empty when they are not all there.
    QByteArray bytes(int n);
    bool copy(void* dst, int n);
    void skip(int n);
    // [u32 N][N bytes UTF-8]; N is checked against what is left.
    // cutAtNul: the text ends at the first NUL among the N bytes.
    QString text32(bool cutAtNul);
    // [u8 N][N bytes UTF-8]
    QString text8();

    const char* current() const { return m_data + m_pos; }

private:
    const char* m_data;
    int m_size;
    int m_pos;
    bool m_ok = true;
};

// UTF-8 text of a fixed-size field, up to its first NUL or the field's end.
QString fixedText(const char* field, int size);
