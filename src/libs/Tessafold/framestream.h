#pragma once

#include <QByteArray>

// Pure decoder of a stream of length-prefixed frames: [u32 L][L bytes].
//
// Bytes are fed in as they arrive; the decoder keeps its place across calls,
// so a frame may come in any number of pieces. Frames the caller no longer
// wants (a reply that came too late, a frame left half-read by a failed
// exchange) are skipped byte-exact, so the stream stays in frame.
class FrameStream
{
public:
    enum class Oversize {
        Fail, // the length word cannot be trusted: the stream is lost
        Skip  // drop that frame's body and stay in frame
    };

    enum class Event {
        NeedMore,   // every byte fed was consumed; no frame is complete yet
        Frame,      // a frame is complete: takeBody()
        Skipped,    // an oversize frame was dropped whole (Oversize::Skip)
        BadLength   // zero, too short or too long a length word (Oversize::Fail)
    };

    FrameStream(quint32 minBody, quint32 maxBody, Oversize oversize = Oversize::Fail);

    // Consumes bytes from data[0..size) until an event happens; *used tells
    // how many were taken. Call again with the rest after Frame or Skipped.
    Event feed(const char* data, int size, int* used);

    // Room for the next body bytes right in the body buffer, so that a
    // reader can put them there without a copy: at most `available` bytes,
    // never past the frame's end, nor past what the buffer holds or grows
    // to in one step from the bytes that came. Null while no body is being gathered (the
    // length word is incomplete, or the frame is being dropped). Follow it
    // with bodyWritten(n), n the bytes actually put there (0 to *room).
    char* bodySpace(qint64 available, int* room);
    Event bodyWritten(int n);

    // The body of the frame just completed (the L bytes after the length
    // word). body() leaves it where it is, until the next frame begins; the
    // buffer is kept from frame to frame, so frames of a size seen before
    // need no fresh memory. takeBody() hands it over; dropBody() discards it.
    const QByteArray& body() const { return m_body; }
    QByteArray takeBody();
    void dropBody();
    quint32 lastLength() const { return m_lastLength; }

    // The frame in progress is given up: whatever of it is still to come
    // will be skipped, not decoded.
    void abandon();
    // Consumes everything fed as stale: complete frames are dropped and a
    // partial one is abandoned. Returns false when a bad length word was met
    // (the stream is then lost and restarts at the next byte).
    bool discard(const char* data, int size);

    // How many bytes the decoder can take before its next step: the rest of
    // the length word, or the rest of the frame's body. Reading no more than
    // this from a socket never takes bytes of the frame after.
    quint32 wanted() const { return m_haveLength ? m_length - m_got : quint32(4 - m_head); }

    // The length word of the frame under way; 0 until it is whole.
    quint32 announced() const { return m_haveLength ? m_length : 0; }
    // True while a frame is under way (started, not yet complete).
    bool midFrame() const { return m_head > 0 || m_haveLength; }
    // True while the decoder is skipping bytes of an abandoned frame.
    bool skipping() const { return m_skipping; }
    qint64 owed() const;
    void reset();

private:
    // A frame's body begins: the kept buffer is emptied (and let go when a
    // far larger frame than this one left it oversized).
    void startBody();
    // Makes room for `take` more body bytes.
    void growFor(int take);
    // The frame's last byte came: back to waiting for a length word.
    Event endFrame();

    const quint32 m_minBody;
    const quint32 m_maxBody;
    const Oversize m_oversize;

    char m_headBytes[4] = {};
    int m_head = 0;            // bytes of the length word gathered
    bool m_haveLength = false;
    quint32 m_length = 0;
    quint32 m_got = 0;         // body bytes gathered (or skipped)
    bool m_skipping = false;   // the current frame's body is being dropped
    bool m_oversizeSkip = false;
    QByteArray m_body;
    quint32 m_lastLength = 0;
};
