#pragma once

#include "clientlib.h"

#include <QString>

// The two fillings of a signal's 256-byte parameter block `cmd`, for the
// dialogs that build signal records. The layouts are the library's own
// writers; these only refuse what would not read back whole.

// The picture-host block: host text, channel (0-based), audio and
// relative-mouse flags. False, with the block zeroed, when the host text
// takes more than 15 bytes of UTF-8 (byte 15 stays the text's end).
bool packSignalCmd(const QString& host, qint32 channel, bool audio, bool relativeMouse,
                   ClientLib::SIGNAL_RESOURCE& record);

// The camera block. False, with the block zeroed, when a text takes more
// than 255 bytes of UTF-8 or the four together more than 242.
bool packIpcCmd(const ClientLib::IPC& ipc, ClientLib::SIGNAL_RESOURCE& record);

// The most bytes of UTF-8 the host text may take.
constexpr int kSignalHostBytes = 15;
// The most bytes of UTF-8 one text of the camera block may take.
constexpr int kIpcTextBytes = 255;
