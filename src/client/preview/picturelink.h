#pragma once

#include <QByteArray>
#include <QtGlobal>

// The picture link of a preview-forwarding node (TCP 8203), as pure
// encoders and decoders. After each connection the client sends a hello;
// then, per frame, a request naming the last frame it received, answered by
// a 16-byte header and a JPEG body. All integers are little-endian.
namespace PictureLink {

constexpr quint16 Port = 8203;
constexpr int HelloSize = 8;
constexpr int RequestSize = 12;
constexpr int HeaderSize = 16;
// The largest body accepted.
constexpr qint32 MaxBody = 4 * 1024 * 1024;

// [int32 2][signal type][channel][1][3]: the low bytes of the signal type
// and of the channel.
QByteArray hello(qint32 signalType, qint32 channel);
// [int32 frame id][8 zero bytes]: the id of the last frame received on this
// connection, 0 right after a hello.
QByteArray request(qint32 frameId);

struct Header
{
    qint32 frameId = 0;
    qint32 length = 0;   // 0: no newer frame, no body follows
    quint16 value8 = 0;  // bytes 8-9, not used by the clients
    quint16 value10 = 0; // bytes 10-11, not used by the clients
};

// Reads the 16 header bytes at data; false when fewer than 16 are given.
bool readHeader(const char* data, int size, Header* header);

// What a header's length word asks of the reader.
enum class Length {
    NoFrame, // 0: nothing newer, no body
    Body,    // 1 to MaxBody bytes of JPEG follow
    Refused  // negative or above MaxBody: the stream cannot be trusted
};
Length classify(qint32 length);

} // namespace PictureLink
