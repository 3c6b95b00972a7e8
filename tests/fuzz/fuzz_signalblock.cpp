// The two readings of a signal's 256-byte parameter block: the camera
// reading must keep every text length inside the block, the picture
// reading must leave a terminated host text. Short inputs are zero-padded.

#include "codetables.h"

#include <cstdlib>
#include <cstring>

// The decoders log what they refuse; thousands of lines a second only slow the run.
extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString&) {});
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    unsigned char cmd[CodeTables::kBlockSize] = {};
    std::memcpy(cmd, data, size < sizeof cmd ? size : sizeof cmd);

    ClientLib::IPC ipc;
    const bool ok = CodeTables::readIpc(cmd, ipc);
    const int texts = ipc.userName.toUtf8().size() + ipc.password.toUtf8().size()
        + ipc.mainUrl.toUtf8().size() + ipc.subUrl.toUtf8().size();
    // Invalid UTF-8 may grow on re-encoding (U+FFFD), but never past 3x.
    if (texts > 3 * CodeTables::kBlockSize)
        std::abort();
    if (ok) {
        unsigned char again[CodeTables::kBlockSize];
        CodeTables::writeIpc(ipc, again);
    }

    ClientLib::tagSIGNAL sig;
    CodeTables::readSignalBlock(cmd, sig);
    if (!std::memchr(sig.host, 0, sizeof sig.host))
        std::abort();
    return 0;
}
