// A camera's HTTP answer, whatever bytes it sends: framed by its length,
// chunked or ended by the close, never past its limits however it is
// framed, and read the same whether its bytes come at once or in pieces.

#include "signals/onvifhttpanswer.h"

#include <QByteArray>

#include <cstdlib>

namespace {

constexpr qint64 kMaxBody = 64 * 1024;

struct Outcome
{
    OnvifHttpAnswer::State state;
    int status;
    QByteArray body;
};

Outcome readInPieces(const QByteArray& bytes, int piece, bool closed)
{
    OnvifHttpAnswer answer(kMaxBody);
    QByteArray body;
    for (int at = 0; at < bytes.size() && answer.state() == OnvifHttpAnswer::State::More; at += piece) {
        answer.feed(bytes.mid(at, piece));
        body += answer.takeBody();
        if (body.size() > kMaxBody || answer.heldBytes() > OnvifHttpAnswer::kMaxHeadBytes + kMaxBody)
            std::abort();
    }
    if (closed)
        answer.end();
    body += answer.takeBody();
    return {answer.state(), answer.status(), answer.state() == OnvifHttpAnswer::State::Done ? body : QByteArray()};
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > 1024 * 1024)
        return 0;
    const QByteArray bytes(reinterpret_cast<const char*>(data), int(size));
    const int piece = 1 + (size > 0 ? data[size - 1] : 0) % 97;
    for (bool closed : {false, true}) {
        const Outcome whole = readInPieces(bytes, int(size) + 1, closed);
        const Outcome pieces = readInPieces(bytes, piece, closed);
        if (whole.state != pieces.state || whole.status != pieces.status || whole.body != pieces.body)
            std::abort();
    }
    return 0;
}
