// The frame decoder under arbitrary bytes fed in arbitrary pieces, with
// abandons and discards mixed in: it must never read past what it was
// given, never allocate beyond its bound, and keep its own accounting.

#include "framestream.h"

#include <fuzzer/FuzzedDataProvider.h>

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzedDataProvider in(data, size);
    const quint32 minBody = in.ConsumeIntegralInRange<quint32>(0, 16);
    const quint32 maxBody = in.ConsumeIntegralInRange<quint32>(minBody, 4096);
    const bool skip = in.ConsumeBool();
    FrameStream s(minBody, maxBody, skip ? FrameStream::Oversize::Skip : FrameStream::Oversize::Fail);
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
        int pos = 0;
        while (pos < int(piece.size())) {
            int used = 0;
            const FrameStream::Event ev = s.feed(piece.data() + pos, int(piece.size()) - pos, &used);
            if (used < 0 || used > int(piece.size()) - pos)
                std::abort();
            pos += used;
            if (ev == FrameStream::Event::Frame) {
                const QByteArray body = s.takeBody();
                if (quint32(body.size()) != s.lastLength() || quint32(body.size()) > maxBody
                    || quint32(body.size()) < minBody || body.isEmpty())
                    std::abort();
            }
            if (ev == FrameStream::Event::NeedMore && pos != int(piece.size()))
                std::abort();
        }
    }
    return 0;
}
