// List reply payloads of every kind, and the audio route list: the first
// byte picks the decoder (and the size of the pieces the payload comes in),
// the rest is the payload. Whatever the bytes, a decoder either appends
// every announced record or nothing, and decoding the payload as it comes,
// piece by piece, ends as decoding it whole does.

#include "listdecoder.h"
#include "resourcecodec.h"

#include <cstdlib>

namespace {

template <typename T>
void decode(const QByteArray& payload, int step)
{
    QVector<T*> out;
    const bool ok = ResourceCodec::readList(payload, out);
    if (!ok && !out.isEmpty())
        std::abort();
    for (const T* rec : out) {
        if (rec->name.size() > payload.size())
            std::abort();
    }
    QVector<T*> pieces;
    bool piecesOk = false;
    {
        ListDecoder<T> decoder(pieces);
        for (int got = step; got < payload.size(); got += step)
            decoder.partial(payload.constData(), got, payload.size());
        piecesOk = decoder.finish(payload.constData(), payload.size());
    }
    if (piecesOk != ok || pieces.size() != out.size())
        std::abort();
    for (int i = 0; i < out.size(); ++i) {
        if (pieces.at(i)->id != out.at(i)->id || pieces.at(i)->name != out.at(i)->name)
            std::abort();
    }
    qDeleteAll(pieces);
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
    const int step = 1 + (data[0] >> 3) * 37;
    switch (data[0] % 8) {
    case 0: decode<ClientLib::SIGNAL_RESOURCE>(payload, step); break;
    case 1: decode<ClientLib::tagWALL_RESOURCE>(payload, step); break;
    case 2: decode<ClientLib::MODE_RESOURCE>(payload, step); break;
    case 3: decode<ClientLib::ACCESS_RESOURCE>(payload, step); break;
    case 4: decode<ClientLib::USER_RESOURE>(payload, step); break;
    case 5: decode<ClientLib::MDEV_RESOURCE>(payload, step); break;
    case 6: decode<ClientLib::tagGROUP_RESOURCE>(payload, step); break;
    case 7: {
        QVector<ClientLib::VRTQAUDIO> routes;
        if (!ResourceCodec::readAudioList(payload, QUuid(), routes) && !routes.isEmpty())
            std::abort();
        break;
    }
    }
    return 0;
}
