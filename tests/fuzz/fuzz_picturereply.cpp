// The picture link's reply reader under arbitrary answers fed in arbitrary
// pieces, some written in place through bodySpace/commitBody (committing
// less than asked for): it must never take more than it was given, never
// gather more body than the header announced, refuse every negative or
// oversize length, and hand over exactly the announced body.

#include "preview/picturereplyreader.h"

#include <fuzzer/FuzzedDataProvider.h>

#include <cstdlib>
#include <cstring>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzedDataProvider in(data, size);
    PictureReplyReader reader;
    qint64 taken = 0; // bytes of the current answer
    while (in.remaining_bytes() > 0) {
        const bool inPlace = in.ConsumeBool();
        const std::string piece = in.ConsumeBytesAsString(in.ConsumeIntegralInRange<size_t>(0, 64));
        int pos = 0;
        while (pos < int(piece.size())) {
            int used = -1;
            PictureReplyReader::Event ev;
            const bool written = inPlace && reader.inBody();
            if (written) {
                const int room = qMin(reader.wanted(), int(piece.size()) - pos);
                char* space = reader.bodySpace(room);
                if (!space)
                    std::abort();
                // Now and then the device delivers less than the room asked for.
                used = room > 1 && piece[size_t(pos)] == 'x' ? room - 1 : room;
                std::memcpy(space, piece.data() + pos, size_t(used));
                ev = reader.commitBody(used);
            } else {
                ev = reader.feed(piece.data() + pos, int(piece.size()) - pos, &used);
            }
            if (used < 0 || used > int(piece.size()) - pos)
                std::abort();
            pos += used;
            taken += used;
            const qint32 length = reader.header().length;
            // An answer ends exactly after its header and announced body.
            if (ev == PictureReplyReader::Event::Frame ? taken != PictureLink::HeaderSize + qint64(length)
                : ev != PictureReplyReader::Event::NeedMore && taken != PictureLink::HeaderSize)
                std::abort();
            if (ev != PictureReplyReader::Event::NeedMore)
                taken = 0;
            switch (ev) {
            case PictureReplyReader::Event::NeedMore:
                if (!written && pos != int(piece.size()))
                    std::abort();
                break;
            case PictureReplyReader::Event::NoFrame:
                if (length != 0)
                    std::abort();
                reader.reset();
                break;
            case PictureReplyReader::Event::Refused:
                if (length >= 0 && length <= PictureLink::MaxBody)
                    std::abort();
                if (!reader.body().isEmpty())
                    std::abort();
                reader.reset();
                break;
            case PictureReplyReader::Event::Frame:
                if (length <= 0 || length > PictureLink::MaxBody || reader.body().size() != length)
                    std::abort();
                reader.reset();
                break;
            }
        }
    }
    return 0;
}
