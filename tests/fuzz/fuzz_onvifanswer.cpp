// A camera's answer to a SOAP request (or a discovery datagram), whatever
// it holds: read within its bounds (a deeper one is refused, not recursed
// through) for a media address, profile tokens and a stream address, whole
// and as the console reads it, its bytes coming in pieces and a small piece
// of work at a time; both readings agree.

#include "signals/onvifcodec.h"

#include <QByteArray>
#include <QString>

#include <cstdlib>

namespace {

// Read in pieces of `piece` bytes, with no time for more than the smallest
// piece of work per call.
OnvifAnswerReader::State readInPieces(OnvifAnswerReader* reader, const QByteArray& bytes, int piece)
{
    const QDeadlineTimer now(0);
    for (int at = 0; at < bytes.size(); at += piece) {
        reader->feed(bytes.mid(at, piece));
        while (reader->read(now) == OnvifAnswerReader::State::Working) {
        }
    }
    reader->finish();
    OnvifAnswerReader::State state;
    while ((state = reader->read(now)) == OnvifAnswerReader::State::Working) {
    }
    return state;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // Answers are cut off at 1 MiB.
    if (size > 1024 * 1024)
        return 0;
    const QByteArray bytes(reinterpret_cast<const char*>(data), int(size));
    // The first byte picks the answer and the pieces, the second how its
    // bytes are decoded.
    const int pick = size > 0 ? data[0] : 0;
    const auto answer = OnvifCodec::Answer(pick % 3);
    const int piece = 1 + (pick / 3) % 64;
    const auto decoding = size > 1 && (data[1] & 1) ? OnvifAnswerReader::Bytes::Declared : OnvifAnswerReader::Bytes::Text;
    OnvifAnswerReader whole(OnvifCodec::query(answer), decoding);
    const OnvifAnswerReader::State state = OnvifCodec::readWhole(&whole, bytes);
    if (state != OnvifAnswerReader::State::Read && state != OnvifAnswerReader::State::Refused)
        std::abort();
    if ((state == OnvifAnswerReader::State::Refused) == whole.error().isEmpty())
        std::abort();
    OnvifAnswerReader pieces(OnvifCodec::query(answer), decoding);
    if (readInPieces(&pieces, bytes, piece) != state)
        std::abort();
    if (state == OnvifAnswerReader::State::Read
        && (pieces.texts() != whole.texts() || pieces.childAttributes() != whole.childAttributes()))
        std::abort();
    QString text;
    OnvifCodec::mediaAddress(whole, &text);
    OnvifCodec::streamUri(whole, &text);
    OnvifCodec::profileTokens(whole);
    return 0;
}
