#pragma once

#include "clientlib.h"

#include <QString>

// The coded fields of the resource records as the texts the console's
// combo boxes hold, both ways; the RTSP address of a camera per brand; and
// the two readings of a signal's 256-byte parameter block. Pure functions.
// The two writers are exported: the console's signal dialogs pack the block
// with them, so that each layout is written in one place.
class CodeTables
{
public:
    CodeTables() = delete;

    static QString signalType(int code);
    static int signalTypeParse(const QString& text);
    static QString simpleSignalType(int code);
    static QString cameraType(int code);
    static int cameraTypeParse(const QString& text);
    static QString protocol(int code);
    static int protocolParse(const QString& text);
    static QString mdevType(int code);
    static int mdevTypeParse(const QString& text);

    // The brand's template for the main or sub stream with every "%1" the
    // host and "%2" the channel; empty for a brand outside 1-7.
    static QString rtspString(int brand, const QString& host, int channel, bool mainStream);

    static constexpr int kBlockSize = 256;

    // tagSIGNAL from bytes 0-31 of the block; returns the raw word at 24-27.
    // A host field without a NUL is no address and is read as empty.
    static qint32 readSignalBlock(const unsigned char* cmd, ClientLib::tagSIGNAL& out);
    static TESSAFOLD_EXPORT void writeSignalBlock(const ClientLib::tagSIGNAL& in, unsigned char* cmd);

    // IPC from the block: every text length is checked inside the block.
    // False when one runs past its end; `out` then holds the fields read
    // before that one, and zeros and empty texts after it.
    static bool readIpc(const unsigned char* cmd, ClientLib::IPC& out);
    // Packs the block (the rest zero); false, with the block zeroed, when a
    // text is over 255 bytes or the whole does not fit in the block.
    static TESSAFOLD_EXPORT bool writeIpc(const ClientLib::IPC& in, unsigned char* cmd);
};
