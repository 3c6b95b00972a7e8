// The frame decoder under arbitrary bytes fed in arbitrary pieces, with
// abandons and discards mixed in, and bodies written straight into its
// buffer with short writes, as the socket reader does: it must never read
// or hand out room past what it was given, never allocate beyond its
// bound, and keep its own accounting.

#include "framestream.h"

#include <fuzzer/FuzzedDataProvider.h>

#include <cstdlib>
#include <cstring>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzedDataProvider in(data, size);
    const quint32 minBody = in.ConsumeIntegralInRange<quint32>(0, 16);
    const quint32 maxBody = in.ConsumeIntegralInRange<quint32>(minBody, 4096);
    const bool skip = in.ConsumeBool();
    FrameStream s(minBody, maxBody, skip ? FrameStream::Oversize::Skip : FrameStream::Oversize::Fail);
    const auto check = [&s, minBody, maxBody](FrameStream::Event ev) {
        if (ev != FrameStream::Event::Frame)
            return;
        const QByteArray body = s.body();
        if (quint32(body.size()) != s.lastLength() || quint32(body.size()) > maxBody
            || quint32(body.size()) < minBody || body.isEmpty())
            std::abort();
        if (s.takeBody() != body)
            std::abort();
    };
    while (in.remaining_bytes() > 0) {
        const int action = in.ConsumeIntegralInRange<int>(0, 9);
        const std::string piece = in.ConsumeBytesAsString(in.ConsumeIntegralInRange<size_t>(0, 64));
        if (action == 0) {
            s.abandon();
            continue;
        }
        if (action == 1) {
            s.discard(piece.data(), int(piece.size()));
            continue;
        }
        const bool inPlace = action == 2;
        int pos = 0;
        while (pos < int(piece.size())) {
            const int left = int(piece.size()) - pos;
            int room = 0;
            char* at = inPlace ? s.bodySpace(left, &room) : nullptr;
            if (at) {
                if (room <= 0 || room > left || quint32(room) > s.wanted())
                    std::abort();
                const int n = in.ConsumeIntegralInRange<int>(0, room);
                std::memcpy(at, piece.data() + pos, size_t(n));
                const FrameStream::Event ev = s.bodyWritten(n);
                pos += n;
                check(ev);
                if (n == 0)
                    break; // a read that brought nothing
                continue;
            }
            int used = 0;
            const FrameStream::Event ev = s.feed(piece.data() + pos, left, &used);
            if (used < 0 || used > left)
                std::abort();
            pos += used;
            check(ev);
            if (ev == FrameStream::Event::NeedMore && pos != int(piece.size()))
                std::abort();
        }
    }
    return 0;
}
