/*
 * Fills a signal record's parameter block through the library's writers. Host text is checked
 * against kSignalHostBytes before anything is copied, so the writer only sees text that fits.
 */
#include "signals/signalcmd.h"

#include "codetables.h"

#include <cstring>

bool packSignalCmd(const QString& host, qint32 channel, bool audio, bool relativeMouse,
                   ClientLib::SIGNAL_RESOURCE& record)
{
    const QByteArray text = host.toUtf8();
    // A refused host leaves a zeroed block rather than an old one. A 15-byte host still passes; 16
    // bytes is refused.
    if (text.size() > kSignalHostBytes) {
        std::memset(record.cmd, 0, sizeof record.cmd);
        return false;
    }
    ClientLib::tagSIGNAL block;
    std::memcpy(block.host, text.constData(), size_t(text.size()));
    block.channel = channel;
    block.audio = audio;
    block.relativeMouse = relativeMouse;
    CodeTables::writeSignalBlock(block, record.cmd);
    return true;
}

bool packIpcCmd(const ClientLib::IPC& ipc, ClientLib::SIGNAL_RESOURCE& record)
{
    return CodeTables::writeIpc(ipc, record.cmd);
}
