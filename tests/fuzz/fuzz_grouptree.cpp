// A group-tree walk whose replies come from the input: [u8 tree type] then
// objects as [u16 LE length][bytes], the first the root, each later one
// the reply to the next fetch (length 0: the server refuses it; no more
// input: no reply, which ends the walk). The walk must end, keep its groups
// unique on any one path, and free everything.

#include "grouptreewalk.h"

#include <cstdlib>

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
    size_t at = 1;
    auto next = [&](QByteArray* out) {
        if (size - at < 2)
            return false;
        const size_t n = size_t(data[at]) | (size_t(data[at + 1]) << 8);
        at += 2;
        const size_t take = n < size - at ? n : size - at;
        *out = QByteArray(reinterpret_cast<const char*>(data) + at, int(take));
        at += take;
        return true;
    };
    QByteArray root;
    if (!next(&root))
        return 0;
    const int type = data[0] % 3; // 0 has no leaves; 1 walls; 2 signals
    int fetches = 0;
    bool silent = false;
    GroupTreeWalk walk(type, [&](int, const QUuid&, QByteArray* payload) {
        // Nothing is asked for after a fetch without a reply.
        if (silent)
            std::abort();
        ++fetches;
        if (!next(payload)) {
            silent = true;
            return GroupTreeWalk::Fetched::NoReply;
        }
        return payload->isEmpty() ? GroupTreeWalk::Fetched::Refused : GroupTreeWalk::Fetched::Ok;
    });
    walk.walk(root, true);
    if (fetches > GroupTreeWalk::kMaxObjects || walk.fetches() != fetches || walk.stopped() != silent)
        std::abort();
    const auto groups = walk.takeGroups();
    const auto walls = walk.takeWalls();
    const auto signalRecords = walk.takeSignals();
    if (type != 1 && !walls.isEmpty())
        std::abort();
    qDeleteAll(groups);
    qDeleteAll(walls);
    qDeleteAll(signalRecords);
    return 0;
}
