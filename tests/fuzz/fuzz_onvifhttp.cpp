// A camera's HTTP answer, whatever bytes it sends: framed by its length,
// chunked or ended by the close, never past its limits however it is
// framed, and read the same whether its bytes come at once or in pieces of
// any sizes: the same end, status and body, and a limit met at the same
// byte.

#include "signals/onvifhttpanswer.h"

#include <QByteArray>
#include <QRandomGenerator>

#include <cstdlib>

namespace {

constexpr qint64 kMaxBody = 64 * 1024;

struct Outcome
{
    OnvifHttpAnswer::State state;
    int status;
    bool tooLarge;
    QByteArray body;
};

// Read in pieces: of `piece` bytes, or of random sizes up to `piece` when
// `seed` is not 0.
Outcome readInPieces(const QByteArray& bytes, int piece, quint32 seed, bool closed)
{
    OnvifHttpAnswer answer(kMaxBody);
    QRandomGenerator random(seed);
    QByteArray body;
    for (int at = 0; at < bytes.size() && answer.state() == OnvifHttpAnswer::State::More;) {
        const int n = seed != 0 ? 1 + int(random.bounded(quint32(piece))) : piece;
        answer.feed(bytes.constData() + at, qMin(n, bytes.size() - at));
        at += n;
        body += answer.takeBody();
        if (body.size() > kMaxBody || answer.heldBytes() > OnvifHttpAnswer::kMaxHeadBytes + kMaxBody)
            std::abort();
    }
    if (closed)
        answer.end();
    body += answer.takeBody();
    return {answer.state(), answer.status(), answer.tooLarge(),
            answer.state() == OnvifHttpAnswer::State::Done ? body : QByteArray()};
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > 1024 * 1024)
        return 0;
    const QByteArray bytes(reinterpret_cast<const char*>(data), int(size));
    const int piece = 1 + (size > 0 ? data[size - 1] : 0) % 97;
    const quint32 seed = 1 + (size > 1 ? data[size - 2] : 0);
    for (bool closed : {false, true}) {
        const Outcome whole = readInPieces(bytes, int(size) + 1, 0, closed);
        for (const Outcome& pieces : {readInPieces(bytes, piece, 0, closed), readInPieces(bytes, 4096, seed, closed)}) {
            if (whole.state != pieces.state || whole.status != pieces.status || whole.tooLarge != pieces.tooLarge
                || whole.body != pieces.body)
                std::abort();
        }
    }
    return 0;
}
