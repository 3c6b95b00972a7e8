#pragma once

#include <QByteArray>

// The frame of a firmware upload on the device port: [i32 length][i32
// command][payload], little-endian, length = payload + 4. The whole frame
// goes out in pieces of at most PieceSize bytes, each written and waited out
// before the next, so that no more than one piece sits in the socket.
class UpgradeFrame
{
public:
    UpgradeFrame() = delete;

    static constexpr int HeadSize = 8;
    static constexpr int PieceSize = 20480;
    // The largest payload whose frame a QByteArray can hold and whose length
    // word still fits a signed 32-bit word.
    static constexpr int MaxPayload = 0x7fffffff - 64;

    // The frame of `command` with `payload`; empty when the payload is over
    // MaxPayload.
    static QByteArray build(qint32 command, const QByteArray& payload);
    // Size of the piece that starts at `offset` of a frame of `frameSize`
    // bytes: min(rest, PieceSize), 0 at or past the end.
    static int pieceAt(qint64 frameSize, qint64 offset);
};
