#pragma once

#include "framestream.h"

#include <QByteArray>
#include <QString>

class QTcpSocket;

// The blocking request/reply exchange on one TCP connection whose replies
// are length-prefixed frames. Reads exactly the frame the length word
// announces; whatever an earlier exchange left behind (a reply that came
// after its wait, the rest of a frame given up half-way) is dropped before
// the next request and skipped byte-exact if it is still on its way.
class FrameLink
{
public:
    enum class Result {
        Ok,
        WriteFailed, // the socket did not take the whole request
        NoReply,     // nothing of the reply within the first wait
        Incomplete,  // the reply stopped for longer than the further wait
        BadLength    // zero, too short or absurd length word
    };

    FrameLink(QTcpSocket* socket, quint32 minBody, quint32 maxBody);

    QTcpSocket* socket() const { return m_socket; }

    // Connects the socket afresh (stream state forgotten), waiting up to
    // waitMs; on failure the socket is aborted and false returned.
    bool connectTo(const QString& host, quint16 port, int waitMs);
    // One exchange: stale bytes dropped, the request written whole, then,
    // when `wait`, exactly one reply frame read into `body`.
    Result exchange(const QByteArray& request, bool wait, QByteArray& body, int firstWaitMs,
                    int furtherWaitMs);

    // Drops bytes left in the socket by earlier exchanges. Returns how many.
    qint64 dropStale();
    // Queues the whole request and pushes it towards the peer.
    bool writeAll(const QByteArray& request);
    // Waits up to firstWaitMs for the reply to begin and up to furtherWaitMs
    // for each further piece; on Ok `body` holds the L bytes after the
    // length word.
    Result readFrame(QByteArray& body, int firstWaitMs, int furtherWaitMs);
    // Forget stream state; for a fresh connection.
    void reset();

    quint32 lastLength() const { return m_stream.lastLength(); }
    static const char* describe(Result r);

private:
    QTcpSocket* m_socket;
    FrameStream m_stream;
};
