#pragma once

#include "framestream.h"

#include <QByteArray>

#include <memory>

// Decoder of the notifications a wall controller pushes:
//   [u32 L][u32 word][u32 type][L - 8 bytes payload]
// Each delivered notification is a copy of the payload in a new char[] of
// the size its type has, zero padded when the frame brought less. Frames
// that cannot be delivered are consumed whole, so the stream stays in
// frame; only a length word no frame could carry loses it.
class NotifyStream
{
public:
    // The largest frame body taken; longer ones are drained unread.
    static constexpr quint32 kMaxBody = 2048;

    enum class Event {
        NeedMore,     // every byte fed was consumed; nothing is complete
        Notification, // type() and takeCopy()
        Dropped,      // a whole frame was consumed and not delivered: dropReason()
        Lost          // the length word is beyond any frame: the stream cannot be trusted
    };
    enum class Drop { Empty, NoType, UnknownType, Oversize };

    NotifyStream();

    // Consumes bytes from data[0..size) until an event happens; *used tells
    // how many were taken. Call again with the rest after an event.
    Event feed(const char* data, int size, int* used);

    quint32 type() const { return m_type; }
    // The copy of the notification just completed; the caller owns it.
    std::unique_ptr<char[]> takeCopy() { return std::move(m_copy); }
    Drop dropReason() const { return m_drop; }
    // The length word of the frame just completed (or of the lost one).
    quint32 lastLength() const { return m_lastLength; }

    // How many bytes the decoder takes before its next step; reading no
    // more than this never takes bytes of the following frame.
    quint32 wanted() const { return m_frames.wanted(); }
    bool midFrame() const { return m_frames.midFrame(); }
    // The frame in progress is given up; the rest of it will be skipped.
    void abandon() { m_frames.abandon(); }
    bool abandoned() const { return m_frames.skipping(); }
    // For a fresh connection.
    void reset();

    // Payload bytes delivered for a type; 0 for a type that is not known.
    static int payloadSize(quint32 type);
    // The type of a frame body and a copy of its payload of the type's size.
    // Null when the body has no type word or the type is not known.
    static std::unique_ptr<char[]> copyPayload(const QByteArray& body, quint32* type);

private:
    FrameStream m_frames;
    quint32 m_type = 0;
    std::unique_ptr<char[]> m_copy;
    Drop m_drop = Drop::Empty;
    quint32 m_lastLength = 0;
};
