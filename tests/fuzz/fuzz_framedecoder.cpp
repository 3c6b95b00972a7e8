// Preview frames as a peer may send them, decoded for a place of any size:
// a frame that decodes gives RGB32 pixels no larger than the largest frame
// accepted, one that does not gives a null image with its reason, and a
// kept frame can always be asked whether a larger place needs it again.

#include "preview/framedecoder.h"

#include <fuzzer/FuzzedDataProvider.h>

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzedDataProvider in(data, size);
    const QSize place(in.ConsumeIntegralInRange<int>(-1, 2000), in.ConsumeIntegralInRange<int>(-1, 2000));
    const std::string jpeg = in.ConsumeRemainingBytesAsString();
    FrameDecoder decoder;
    decoder.keep(QByteArray(jpeg.data(), int(jpeg.size())));
    const QImage image = decoder.decode(place);
    if (image.isNull()) {
        if (decoder.failure().isEmpty())
            std::abort();
    } else if (image.format() != QImage::Format_RGB32 || image.width() > 8192 || image.height() > 8192) {
        std::abort();
    }
    decoder.smallerThan(place + QSize(1, 1));
    return 0;
}
