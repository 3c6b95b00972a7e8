// The channel block of an audio-output device: whatever the words claim,
// the reading stays inside the block, and what it read writes back to the
// same bytes. The first byte gives the count of entries asked for.

#include "common/channelblock.h"

#include <cstdlib>
#include <cstring>
#include <memory>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    const int count = data[0];
    const int length = int(size - 1);
    // An exact copy: a read past the block is a read past this allocation.
    std::unique_ptr<char[]> block(new char[size_t(length) + 1]);
    std::memcpy(block.get(), data + 1, size_t(length));
    const ChannelBlock::Reading reading = ChannelBlock::read(block.get(), length, count);
    if (reading.entries.size() > count)
        std::abort();
    const QByteArray again = ChannelBlock::write(reading.entries);
    const ChannelBlock::Reading second = ChannelBlock::read(again, reading.entries.size());
    if (!second.complete || second.entries != reading.entries)
        std::abort();
    return 0;
}
