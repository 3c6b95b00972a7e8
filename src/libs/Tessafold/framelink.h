#pragma once

#include "framestream.h"
#include "tessafoldmanage.h"

#include <QByteArray>
#include <QString>

#include <optional>

class QTcpSocket;

// The blocking request/reply exchange on one TCP connection whose replies
// are length-prefixed frames. Reads exactly the frame the length word
// announces. What an earlier exchange left behind is not taken for the next
// reply: bytes already there are dropped before a request goes out (the
// rest of a frame given up half-way is skipped byte-exact as it comes), and
// after a request that got no reply at all, the first whole frame that
// arrives is that request's late reply and is dropped too, unless it
// carries the new request's sequence word.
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

    // A request's sequence word, for replies that echo it; none for frames
    // without one.
    using Seq = std::optional<quint32>;

    // How a client's exchange shows in the log.
    struct Logging {
        bool writeFailure = true; // "tcp数据发送失败" with the socket's error text
        bool dumps = false;       // "sendData"/"recvData" with the frames
        bool sizes = false;       // the dumps start with the frame's byte count
        TessafoldManage::LogForm requestForm = TessafoldManage::LogForm::Full;
        TessafoldManage::LogForm replyForm = TessafoldManage::LogForm::Full;
    };

    FrameLink(QTcpSocket* socket, quint32 minBody, quint32 maxBody);

    QTcpSocket* socket() const { return m_socket; }

    // Connects the socket afresh (stream state forgotten), waiting up to
    // waitMs; on failure the socket is aborted and false returned.
    bool connectTo(const QString& host, quint16 port, int waitMs);
    // One exchange: stale bytes dropped, the request written whole, then,
    // when `wait`, exactly one reply frame read into `body`. A `wholeWaitMs`
    // of 0 or more bounds the whole read, however long a reply it announces;
    // otherwise replyDeadlineMs() does.
    Result exchange(const QByteArray& request, bool wait, QByteArray& body, int firstWaitMs,
                    int furtherWaitMs, Seq seq, int wholeWaitMs = -1);
    // The exchange of the library's blocking clients with its log lines;
    // true with the reply's body appended to `reply` (at least minBody bytes).
    bool call(const QByteArray& request, bool wait, QByteArray& reply, int firstWaitMs, int furtherWaitMs,
              Seq seq, const Logging& log, quint32 minBody, int wholeWaitMs = -1);

    // Drops bytes left on the connection by earlier exchanges, those the
    // system holds for the socket included. Returns how many.
    qint64 dropStale();
    // Queues the whole request and pushes it towards the peer.
    bool writeAll(const QByteArray& request);
    // Waits up to firstWaitMs for the reply to begin and up to furtherWaitMs
    // for each further piece, and for the whole of it no longer than
    // wholeWaitMs (when 0 or more) or replyDeadlineMs() from the start; on Ok
    // `body` holds the L bytes after the length word.
    Result readFrame(QByteArray& body, int firstWaitMs, int furtherWaitMs, Seq seq, int wholeWaitMs = -1);
    // The same exchange and read, with the reply left in the link's own
    // buffer, kept from one reply to the next: on Ok, frameBody() holds it
    // until the next exchange. Large replies thus cost neither a copy nor
    // fresh memory.
    Result exchangeInPlace(const QByteArray& request, int firstWaitMs, int furtherWaitMs, Seq seq);
    const QByteArray& frameBody() const { return m_stream.body(); }
    // Forget stream state; for a fresh connection.
    void reset();

    // An earlier request got no reply at all; its reply is still to come.
    bool owesReply() const { return m_owed; }
    quint32 lastLength() const { return m_stream.lastLength(); }
    static const char* describe(Result r);
    // How long a read may take in all for a reply that announces `length`
    // bytes: the first wait, one further wait and a second per 256 KiB,
    // never more than 30 s. A peer that keeps sending a byte now and then
    // thus cannot hold the caller for longer.
    static qint64 replyDeadlineMs(int firstWaitMs, int furtherWaitMs, quint32 length);
    // The sequence word of a request of the session frame.
    static Seq sessionSeq(const QByteArray& request);

private:
    // Moves what the system already holds for the socket into its buffer,
    // without waiting: bytes that came while no event loop ran are
    // otherwise not seen.
    void pullPending();
    // readFrame() with the body left in the stream's buffer.
    Result readInPlace(int firstWaitMs, int furtherWaitMs, Seq seq, int wholeWaitMs = -1);

    QTcpSocket* m_socket;
    FrameStream m_stream;
    bool m_owed = false;
};
