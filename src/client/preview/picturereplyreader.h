#pragma once

#include "picturelink.h"

#include <QByteArray>

// Pure reader of one picture-link answer: the 16-byte header, then the body
// the header announces. Bytes are fed as they arrive, in any pieces; the
// reader never takes more than the answer holds, and grows the body only by
// the bytes that actually came, in storage that has room for the length
// announced (at most 4 MiB, resident only as it is written). The body's
// storage is kept from one answer to the next, so that a steady stream of
// frames allocates nothing, however large they are; storage that large
// frames needed is given back once a run of answers has not needed it.
class PictureReplyReader
{
public:
    enum class Event {
        NeedMore, // every byte fed was taken; the answer is not complete
        NoFrame,  // a header with length 0: nothing newer
        Frame,    // header and body complete: header(), body()
        Refused   // a negative or oversize length: nothing of a body is read
    };

    PictureReplyReader();

    // Takes bytes from data[0..size) until an event happens; *used tells how
    // many were taken. After NoFrame, Frame or Refused, reset() before the
    // next answer.
    Event feed(const char* data, int size, int* used);

    // How many bytes the next step needs: the rest of the header, or of the
    // body. Reading no more than this never takes bytes of a later answer.
    int wanted() const;
    // The header is complete and its body is being gathered.
    bool inBody() const { return m_haveHeader && !m_done; }
    const PictureLink::Header& header() const { return m_header; }
    // The body gathered so far; complete after Frame. Valid until reset().
    const QByteArray& body() const { return m_body; }

    // Body bytes written in place: room for n more (at most wanted()) that
    // the caller fills, then commits, saving a copy when they come from a
    // device. Only while inBody().
    char* bodySpace(int n);
    Event commitBody(int n);

    // Ready for the next answer.
    void reset();

    // After Frame: exchanges the body for `other` (the caller keeps the
    // frame without a copy, and hands over storage of its own, which the
    // next answer is read into). Otherwise does nothing.
    void swapBody(QByteArray& other);

private:
    char m_head[PictureLink::HeaderSize] = {};
    int m_headGot = 0;
    bool m_haveHeader = false;
    bool m_done = false;
    PictureLink::Header m_header;
    QByteArray m_body;
    int m_spaceFor = 0; // bytes handed out by bodySpace() and not committed
    int m_smallAnswers = 0; // in a row, since the last that needed large storage
};
