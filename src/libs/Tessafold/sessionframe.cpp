/*
 * Builds session request frames and login payloads with WireWriter, and reads reply bodies, whose
 * length word is already gone, with WireReader.
 */
#include "sessionframe.h"

#include "wirereader.h"
#include "wirewriter.h"

QByteArray SessionFrame::request(quint32 seq, quint32 command, const QByteArray& payload)
{
    QByteArray out;
    out.reserve(12 + payload.size());
    WireWriter w(out);
    w.u32(quint32(8 + payload.size()));
    w.u32(seq);
    w.u32(command);
    w.raw(payload);
    return out;
}

QByteArray SessionFrame::loginPayload(const QString& user, const QString& password)
{
    QByteArray out;
    WireWriter w(out);
    w.text32(user);
    w.text32(password);
    return out;
}

bool SessionFrame::parseReply(const QByteArray& body, Reply* out)
{
    WireReader r(body);
    out->seq = r.u32();
    out->status = r.u32();
    if (!r.ok())
        return false;
    out->payload = body.mid(r.pos());
    return true;
}

quint32 SessionFrame::status(const QByteArray& body)
{
    // Reading starts at offset 4, past seq; a body under eight bytes leaves the reader bad and
    // gives ~0u.
    WireReader r(body, 4);
    const quint32 s = r.u32();
    return r.ok() ? s : ~0u;
}
