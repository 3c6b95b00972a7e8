// Preview frames as a peer may send them, decoded for a place of any size:
// a frame that decodes gives RGB32 pixels no larger than the largest frame
// accepted, one that does not gives a null image with its reason, and a
// kept frame can always be asked whether a larger place needs it again.
// Whatever the frame, the decode never holds more memory than a decode may
// take: neither on the heap nor in the working memory its turn keeps. The
// input ends with the place: two bytes of height, two of width.

#include "preview/framedecoder.h"

#include <fuzzer/FuzzedDataProvider.h>

#include <atomic>
#include <cstdlib>

// The sanitizer's allocation hooks, when the target is built with one.
extern "C" {
int __sanitizer_install_malloc_and_free_hooks(void (*malloc_hook)(const volatile void*, size_t),
                                              void (*free_hook)(const volatile void*)) __attribute__((weak));
size_t __sanitizer_get_allocated_size(const volatile void* p) __attribute__((weak));
}

namespace {

// Bytes held by allocations made since the count was last started, and the
// most they came to.
std::atomic<long long> g_held{0};
std::atomic<long long> g_peak{0};
std::atomic<bool> g_counting{false};

void counted(const volatile void*, size_t size)
{
    if (!g_counting.load(std::memory_order_relaxed))
        return;
    const long long held = g_held.fetch_add(static_cast<long long>(size)) + static_cast<long long>(size);
    long long peak = g_peak.load();
    while (held > peak && !g_peak.compare_exchange_weak(peak, held)) {
    }
}

void released(const volatile void* p)
{
    if (g_counting.load(std::memory_order_relaxed) && p && __sanitizer_get_allocated_size)
        g_held -= static_cast<long long>(__sanitizer_get_allocated_size(p));
}

bool countsAllocations()
{
    static const bool installed = __sanitizer_install_malloc_and_free_hooks && __sanitizer_get_allocated_size
        && __sanitizer_install_malloc_and_free_hooks(counted, released) != 0;
    return installed;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzedDataProvider in(data, size);
    const QSize place(in.ConsumeIntegralInRange<int>(-1, 2000), in.ConsumeIntegralInRange<int>(-1, 2000));
    const std::string jpeg = in.ConsumeRemainingBytesAsString();
    const FrameDecoder::Limits limits = FrameDecoder::limits();
    FrameDecoder decoder;
    decoder.keep(QByteArray(jpeg.data(), int(jpeg.size())));

    const bool counting = countsAllocations();
    g_held = 0;
    g_peak = 0;
    g_counting = counting;
    QImage image = decoder.decode(place);
    g_counting = false;
    // Freed blocks that were made before the count started take it below
    // zero; the peak is what the decode added at most.
    if (counting && g_peak.load() > limits.memoryBytes)
        std::abort();
    // One decode at a time here, in one turn.
    if (FrameDecoder::memoryKept() > limits.memoryBytes)
        std::abort();

    if (image.isNull()) {
        if (decoder.failure().isEmpty() || decoder.outcome() == FrameDecoder::Outcome::Decoded)
            std::abort();
    } else if (decoder.outcome() != FrameDecoder::Outcome::Decoded || image.format() != QImage::Format_RGB32
               || image.width() > 8192 || image.height() > 8192
               || qint64(image.bytesPerLine()) * image.height() > limits.memoryBytes) {
        std::abort();
    }
    image = QImage();
    decoder.smallerThan(place + QSize(1, 1));
    return 0;
}
