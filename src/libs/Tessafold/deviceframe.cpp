/*
 * Builds device configuration frames and reads their command and status words.
 */
#include "deviceframe.h"

#include "clientlib.h"
#include "wirereader.h"
#include "wirewriter.h"

QByteArray DeviceFrame::request(quint32 command, const char* data, int n)
{
    // A null data pointer or a negative n gives an empty payload. Example: an 8-byte payload gives
    // a length word of 12 and a 16-byte frame.
    const int size = data ? qMax(0, n) : 0;
    QByteArray out;
    out.reserve(8 + size);
    WireWriter w(out);
    w.u32(quint32(4 + size));
    w.u32(command);
    w.raw(data, size);
    return out;
}

QByteArray DeviceFrame::request(quint32 command, const QByteArray& payload)
{
    return request(command, payload.constData(), payload.size());
}

quint32 DeviceFrame::command(const QByteArray& request)
{
    // Reads past the length word; a frame shorter than 8 bytes gives ~0.
    WireReader r(request, 4);
    const quint32 c = r.u32();
    return r.ok() ? c : ~0u;
}

quint32 DeviceFrame::status(const QByteArray& body)
{
    WireReader r(body);
    const quint32 s = r.u32();
    // The ~0 returned for a body under 4 bytes is non-zero, so a truncated reply counts as
    // refused.
    return r.ok() ? s : ~0u;
}

QByteArray DeviceFrame::payload(const QByteArray& body)
{
    return body.mid(int(kReplyHead));
}

bool DeviceFrame::requestIsConfidential(const QByteArray& request)
{
    return command(request) == ClientLib::DEV_RESTORE;
}

bool DeviceFrame::replyIsConfidential(const QByteArray& request)
{
    return command(request) == ClientLib::DEV_BACKUP;
}
