#pragma once

#include <QByteArray>
#include <QList>

#include <optional>

// One scripted misbehaviour of a simulated node, applied to its replies to
// the requests it matches. Faults are queued; the first that matches a
// request is used (and used up after `times` replies).
struct SimFault
{
    static constexpr qint64 AnyCommand = -1;

    qint64 command = AnyCommand; // request command it applies to
    int times = 1;               // replies it applies to; -1: until cleared
    int after = 0;               // matching requests answered plainly before it applies

    int delayMs = 0;             // pause before the reply
    QList<int> pieces;           // send the reply in pieces of these sizes (the rest last)
    int gapMs = 0;               // pause between pieces
    bool zeroLength = false;     // length word replaced by 0
    qint64 status = -1;          // status word to answer with (>= 0)
    bool dropPayload = false;    // with `status`: no payload after the head
    bool twice = false;          // the reply sent twice in one write
    bool silent = false;         // no reply at all
    bool drop = false;           // close the connection instead of replying
    int closeAfter = -1;         // send only this many bytes of the reply, then close
    QByteArray raw;              // these bytes instead of the reply
    QByteArray append;           // these bytes right after the reply
    std::optional<qint64> lengthField; // picture link: length to claim in the header, no body sent
    int bodySize = -1;           // picture link: a filler body of this size instead of the picture
    // Close the connection once this many bytes of a matching request have
    // come in (a device dropping partway through an upload); no reply.
    // `after` does not apply to it.
    int closeAfterRequestBytes = -1;

    // Close the connection with the reply: its last byte and the close
    // leave together, so the peer finds the connection closed as soon as it
    // has read the reply.
    bool closeWithReply = false;

    static SimFault delay(qint64 command, int ms)
    {
        SimFault f;
        f.command = command;
        f.delayMs = ms;
        return f;
    }
    static SimFault split(qint64 command, QList<int> pieces, int gapMs)
    {
        SimFault f;
        f.command = command;
        f.pieces = pieces;
        f.gapMs = gapMs;
        return f;
    }
    static SimFault failWith(qint64 command, quint32 status, bool withPayload)
    {
        SimFault f;
        f.command = command;
        f.status = status;
        f.dropPayload = !withPayload;
        return f;
    }
    static SimFault silence(qint64 command, int times = 1)
    {
        SimFault f;
        f.command = command;
        f.silent = true;
        f.times = times;
        return f;
    }
    static SimFault dropConnection(qint64 command)
    {
        SimFault f;
        f.command = command;
        f.drop = true;
        return f;
    }

    // The first fault of the queue that applies to `command`, used up after
    // its `times`.
    static std::optional<SimFault> take(QList<SimFault>& queue, quint32 command)
    {
        for (int i = 0; i < queue.size(); ++i) {
            SimFault& f = queue[i];
            if (f.command != AnyCommand && quint32(f.command) != command)
                continue;
            if (f.closeAfterRequestBytes >= 0)
                continue; // acts on requests, not on replies
            if (f.after > 0) {
                --f.after;
                return std::nullopt;
            }
            const SimFault copy = f;
            if (f.times > 0 && --f.times == 0)
                queue.removeAt(i);
            return copy;
        }
        return std::nullopt;
    }

    // The first request-cutting fault of the queue that applies to a
    // request of `command` (unknown while its head is short) of which
    // `received` bytes are in, used up after its `times`.
    static std::optional<SimFault> takeRequestCut(QList<SimFault>& queue, std::optional<quint32> command,
                                                  qint64 received)
    {
        for (int i = 0; i < queue.size(); ++i) {
            SimFault& f = queue[i];
            if (f.closeAfterRequestBytes < 0 || received < f.closeAfterRequestBytes)
                continue;
            if (f.command != AnyCommand && (!command || quint32(f.command) != *command))
                continue;
            const SimFault copy = f;
            if (f.times > 0 && --f.times == 0)
                queue.removeAt(i);
            return copy;
        }
        return std::nullopt;
    }

    static SimFault closeAfterRequest(qint64 command, int bytes)
    {
        SimFault f;
        f.command = command;
        f.closeAfterRequestBytes = bytes;
        return f;
    }

    static SimFault closeAfterReply(qint64 command)
    {
        SimFault f;
        f.command = command;
        f.closeWithReply = true;
        return f;
    }

    static SimFault closeMidFrame(qint64 command, int bytes)
    {
        SimFault f;
        f.command = command;
        f.closeAfter = bytes;
        return f;
    }
};
