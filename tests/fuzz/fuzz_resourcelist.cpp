// List reply payloads of every kind, and the audio route list: the first
// byte picks the decoder, the rest is the payload. Whatever the bytes, a
// decoder either appends every announced record or nothing.

#include "resourcecodec.h"

#include <cstdlib>

namespace {

template <typename T>
void decode(const QByteArray& payload)
{
    QVector<T*> out;
    const bool ok = ResourceCodec::readList(payload, out);
    if (!ok && !out.isEmpty())
        std::abort();
    for (const T* rec : out) {
        if (rec->name.size() > payload.size())
            std::abort();
    }
    qDeleteAll(out);
}

} // namespace

// The decoders log what they refuse; thousands of lines a second only slow the run.
extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString&) {});
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    const QByteArray payload(reinterpret_cast<const char*>(data) + 1, int(size - 1));
    switch (data[0] % 8) {
    case 0: decode<ClientLib::SIGNAL_RESOURCE>(payload); break;
    case 1: decode<ClientLib::tagWALL_RESOURCE>(payload); break;
    case 2: decode<ClientLib::MODE_RESOURCE>(payload); break;
    case 3: decode<ClientLib::ACCESS_RESOURCE>(payload); break;
    case 4: decode<ClientLib::USER_RESOURE>(payload); break;
    case 5: decode<ClientLib::MDEV_RESOURCE>(payload); break;
    case 6: decode<ClientLib::tagGROUP_RESOURCE>(payload); break;
    case 7: {
        QVector<ClientLib::VRTQAUDIO> routes;
        if (!ResourceCodec::readAudioList(payload, QUuid(), routes) && !routes.isEmpty())
            std::abort();
        break;
    }
    }
    return 0;
}
