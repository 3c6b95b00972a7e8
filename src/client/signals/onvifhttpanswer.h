#pragma once

#include <QByteArray>
#include <QString>

// A camera's HTTP/1.1 answer as its bytes arrive: the status line and
// headers, then the body, framed by Content-Length, chunked, or ended by
// the close, read as RFC 9112 has a user agent read it (folded header lines
// unfolded, no body after 1xx, 204 or 304). Bytes in, body bytes out; no
// sockets. Every part is cut at its limit as it arrives, whatever the
// framing and however the bytes are split: the head at kMaxHeadBytes, the
// body at the limit given, and the bytes on the wire (chunk sizes,
// extensions and trailers included) at the body's limit and an eighth.
class OnvifHttpAnswer
{
public:
    static constexpr qint64 kMaxHeadBytes = 16 * 1024;

    explicit OnvifHttpAnswer(qint64 maxBodyBytes);

    enum class State {
        More, // the answer goes on
        Done, // the whole answer is in; bytes after it are not read
        Bad,  // no answer this can read, or past a limit: see error()
    };
    // The next bytes of the connection.
    State feed(const char* data, qint64 size);
    State feed(const QByteArray& bytes) { return feed(bytes.constData(), bytes.size()); }
    // The peer closed the connection: the end of a body without a length,
    // and a cut-off answer for any other.
    State end();
    State state() const { return m_state; }

    // The status of the final answer (1xx interim answers skipped); 0
    // until its status line is in.
    int status() const { return m_status; }
    // The final answer's head is all in.
    bool headIn() const { return m_part != Part::Head; }
    // The body bytes that came since the last call.
    QByteArray takeBody();
    // The body's bytes so far.
    qint64 bodyBytes() const { return m_bodyBytes; }
    // Whether an answer came past the body's limit (or announced one).
    bool tooLarge() const { return m_tooLarge; }
    QString error() const { return m_error; }
    // What is held here: a line not yet ended, a header field not yet read
    // and body bytes not yet taken.
    qint64 heldBytes() const { return m_line.size() + m_field.size() + m_body.size(); }

private:
    enum class Part { Head, Body, ChunkSize, ChunkData, ChunkEnd, Trailer, Finished };
    State fail(const QString& error, bool tooLarge = false);
    // One line of the head, chunk sizes or trailers, without its ending.
    State takeLine(const QByteArray& line);
    State headLine(const QByteArray& line);
    // One header field, its folded lines joined.
    State field(const QByteArray& line);
    State headEnded();
    // The CR LF that ends a chunk's data.
    State chunkEnd(char c);
    State chunkSizeLine(const QByteArray& line);
    State body(const char* data, qint64 size);

    const qint64 m_maxBody;
    const qint64 m_maxWire;
    State m_state = State::More;
    Part m_part = Part::Head;
    QByteArray m_line;
    // The header field under way: a line that starts with a blank continues it.
    QByteArray m_field;
    int m_chunkEndBytes = 0; // of the CR LF after a chunk's data
    qint64 m_headBytes = 0;
    qint64 m_wireBytes = 0;
    int m_status = 0;
    bool m_statusLine = true; // the next head line is a status line
    qint64 m_length = -1;     // Content-Length, when one was given
    bool m_chunked = false;
    bool m_coded = false; // a Transfer-Encoding was named
    qint64 m_chunkLeft = 0;
    QByteArray m_body;
    qint64 m_bodyBytes = 0;
    bool m_tooLarge = false;
    QString m_error;
};
