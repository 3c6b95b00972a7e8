// A device's answer to a firmware image, fed in arbitrary pieces as the
// upload reads it: the reader keeps a prefix of what came, never more than
// its bound, wants nothing more once eight bytes are in, and then says
// "accepted" exactly when the status word is 0.

#include "devices/upgradereply.h"

#include <fuzzer/FuzzedDataProvider.h>

#include <QtEndian>

#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzedDataProvider in(data, size);
    UpgradeReply reply;
    std::string stream;
    while (in.remaining_bytes() > 0) {
        const std::string piece = in.ConsumeBytesAsString(in.ConsumeIntegralInRange<size_t>(0, 300));
        // The upload reads no more than room(), as the socket read does.
        const int room = reply.room();
        const int take = qMin(room, int(piece.size()));
        const int before = reply.bytes().size();
        const UpgradeReply::Verdict v = reply.feed(piece.data(), take);
        stream.append(piece, 0, size_t(take));
        const QByteArray kept = reply.bytes();
        if (kept.size() != before + take || kept.size() > UpgradeReply::MaxKept)
            std::abort();
        if (QByteArray::fromStdString(stream) != kept)
            std::abort();
        if ((kept.size() >= UpgradeReply::HeadSize) != (reply.room() == 0))
            std::abort();
        if (v != UpgradeReply::evaluate(kept) || v != reply.verdict())
            std::abort();
        if (kept.size() < UpgradeReply::HeadSize) {
            if (v != UpgradeReply::Verdict::NeedMore || reply.status() != -1)
                std::abort();
        } else {
            const quint32 status = qFromLittleEndian<quint32>(kept.constData() + 4);
            if (reply.status() != qint64(status))
                std::abort();
            if ((v == UpgradeReply::Verdict::Accepted) != (status == 0))
                std::abort();
        }
        // Bytes offered past the decision are refused.
        if (reply.room() == 0 && reply.feed(piece.data(), int(piece.size())) != v)
            std::abort();
        if (reply.bytes().size() != kept.size())
            std::abort();
    }
    return 0;
}
