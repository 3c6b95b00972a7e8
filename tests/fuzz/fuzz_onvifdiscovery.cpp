// A datagram heard during a camera search, whatever it holds: read without
// a crash or an unbounded wait, and a camera only with an address.

#include "signals/onvifcodec.h"

#include <QByteArray>

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // A UDP datagram carries at most 64 KiB.
    if (size > 65507)
        return 0;
    const QByteArray datagram(reinterpret_cast<const char*>(data), int(size));
    OnvifDev dev;
    const OnvifCodec::Reply reply = OnvifCodec::readProbeMatch(datagram, &dev);
    if (reply == OnvifCodec::Reply::Camera && dev.xaddrs.isEmpty())
        std::abort();
    if (reply != OnvifCodec::Reply::Camera && !dev.xaddrs.isEmpty())
        std::abort();
    // What the dialog then does with the address.
    OnvifCodec::hostOf(dev.xaddrs);
    OnvifCodec::portOf(dev.xaddrs);
    OnvifCodec::firstAddress(dev.xaddrs);
    return 0;
}
