#pragma once

#include <QByteArray>
#include <QString>
#include <QUuid>

// The simulated installation's own byte codec, written from the protocol
// tables independently of the library, so that a misreading on one side is
// not mirrored on the other.
namespace SimBytes {

void putU8(QByteArray& out, quint8 v);
void putU16(QByteArray& out, quint16 v);
void putU32(QByteArray& out, quint32 v);
void putI32(QByteArray& out, qint32 v);
// QUuid as its in-memory image: data1 LE, data2 LE, data3 LE, data4[8].
void putUuid(QByteArray& out, const QUuid& id);
// [u32 byte count][UTF-8 bytes]
void putText(QByteArray& out, const QString& text);
// UTF-8 bytes in a zero-padded field of fixed size (truncated to fit).
void putFixed(QByteArray& out, const QString& text, int size);

// The four little-endian bytes of v.
QByteArray le32(quint32 v);
// Bytes from hex text; blanks between the pairs are allowed ("0C00 0000").
QByteArray hex(const char* text);

// Readers return 0 / null when the bytes are not there; `ok` turns false.
quint8 u8(const QByteArray& in, int at, bool* ok = nullptr);
quint16 u16(const QByteArray& in, int at, bool* ok = nullptr);
quint32 u32(const QByteArray& in, int at, bool* ok = nullptr);
QUuid uuid(const QByteArray& in, int at, bool* ok = nullptr);
// UTF-8 text of a fixed field of `size` bytes at `at`, up to its first NUL.
QString fixed(const QByteArray& in, int at, int size, bool* ok = nullptr);
// [u32 N][N bytes] at `at`; advances `at`.
QString text(const QByteArray& in, int& at, bool* ok = nullptr);

// One wall cell (28 bytes): address text in 20 bytes, master flag, output
// channel (255: none), row, column, 4 reserved bytes.
struct Cell {
    QString ip;
    quint8 master = 0;
    quint8 channel = 255;
    quint8 row = 0;
    quint8 col = 0;
    quint32 reserved = 0;
};
void putCell(QByteArray& out, const Cell& cell);
// A wall's placement and size (12 bytes): 1-based row and column in its
// group's grid, unit rows and columns, unit width and height, reserved.
struct Geometry {
    quint8 posRow = 1;
    quint8 posCol = 1;
    quint8 rows = 1;
    quint8 cols = 1;
    quint16 unitWidth = 1920;
    quint16 unitHeight = 1080;
    quint32 reserved = 0;
};
void putGeometry(QByteArray& out, const Geometry& g);
Geometry geometry(const QByteArray& in, int at, bool* ok = nullptr);
// The cell at `at`; `ok` turns false when its 28 bytes are not all there.
Cell cell(const QByteArray& in, int at, bool* ok = nullptr);

// A session reply: [u32 8 + payload][u32 seq][u32 status][payload]
QByteArray sessionReply(quint32 seq, quint32 status, const QByteArray& payload = QByteArray());

} // namespace SimBytes
