// The notification stream decoder under arbitrary bytes fed in arbitrary
// pieces, with abandons mixed in: it must never read past what it was
// given, and every notification it delivers must be a copy of exactly the
// size its type has.

#include "notifystream.h"

#include <fuzzer/FuzzedDataProvider.h>

#include <cstdlib>
#include <cstring>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzedDataProvider in(data, size);
    NotifyStream s;
    while (in.remaining_bytes() > 0) {
        const int action = in.ConsumeIntegralInRange<int>(0, 15);
        const std::string piece = in.ConsumeBytesAsString(in.ConsumeIntegralInRange<size_t>(0, 96));
        if (action == 0) {
            s.abandon();
            continue;
        }
        // Like the thread: at most what the decoder wants, or all at once.
        const bool bounded = action % 2 == 1;
        int pos = 0;
        while (pos < int(piece.size())) {
            int n = int(piece.size()) - pos;
            if (bounded)
                n = int(qMin<quint32>(quint32(n), s.wanted()));
            int used = 0;
            const NotifyStream::Event ev = s.feed(piece.data() + pos, n, &used);
            if (used < 0 || used > n)
                std::abort();
            pos += used;
            switch (ev) {
            case NotifyStream::Event::Notification: {
                const int copySize = NotifyStream::payloadSize(s.type());
                std::unique_ptr<char[]> copy = s.takeCopy();
                if (!copy || copySize <= 0)
                    std::abort();
                volatile char sink = 0;
                for (int i = 0; i < copySize; ++i)
                    sink = sink ^ copy[size_t(i)];
                break;
            }
            case NotifyStream::Event::Dropped:
                if (s.dropReason() == NotifyStream::Drop::UnknownType && NotifyStream::payloadSize(s.type()) != 0)
                    std::abort();
                break;
            case NotifyStream::Event::Lost:
                if (s.midFrame())
                    std::abort();
                break;
            case NotifyStream::Event::NeedMore:
                if (used != n)
                    std::abort();
                break;
            }
        }
    }
    return 0;
}
