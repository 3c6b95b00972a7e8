/*
 * Builds the hello and frame-request byte arrays the channel sends and reads the 16-byte answer
 * header and its length word from bytes the channel passes in, holding no socket or state of its
 * own.
 */
#include "picturelink.h"

#include <QtEndian>

namespace PictureLink {

QByteArray hello(qint32 signalType, qint32 channel)
{
    QByteArray out(HelloSize, '\0');
    qToLittleEndian<qint32>(2, out.data());
    out[4] = char(quint8(signalType & 0xFF));
    out[5] = char(quint8(channel & 0xFF));
    out[6] = 1;
    out[7] = 3;
    return out;
}

QByteArray request(qint32 frameId)
{
    QByteArray out(RequestSize, '\0');
    qToLittleEndian<qint32>(frameId, out.data());
    return out;
}

bool readHeader(const char* data, int size, Header* header)
{
    if (size < HeaderSize)
        return false;
    header->frameId = qFromLittleEndian<qint32>(data);
    header->length = qFromLittleEndian<qint32>(data + 4);
    header->value8 = qFromLittleEndian<quint16>(data + 8);
    header->value10 = qFromLittleEndian<quint16>(data + 10);
    return true;
}

Length classify(qint32 length)
{
    if (length == 0)
        return Length::NoFrame;
    // Every negative length, such as -1, and every length past 4 MiB, such as 4194305, is refused
    // alike.
    if (length < 0 || length > MaxBody)
        return Length::Refused;
    return Length::Body;
}

} // namespace PictureLink
