#pragma once

#include "clientlib.h"

#include <QByteArray>
#include <QVector>

#include <limits>

// Command codes of the window-control connection and the decoding of its
// replies. The decoders take the reply body (the bytes after the length
// word: [u32 seq][u32 status][payload]) and never read past its end.
class WinFrame
{
public:
    enum Command : quint32 {
        CMD_WIN_ENUM = 160,
        CMD_WIN_OPEN = 161,
        CMD_WIN_CLOSE = 162,
        CMD_WIN_CLOSEALL = 163,
        CMD_WIN_MOVE = 164,
        CMD_WIN_LAYER = 165,
        CMD_WIN_CHANGESOURCE = 167,
        CMD_KEEPALIVE = 182
    };

    // The word every keep-alive carries.
    static constexpr quint32 kKeepAliveWord = 1688;

    // True for status 0.
    static bool succeeded(const QByteArray& body);
    // Status 0 and [u32 winId]: the id the node gave the new window.
    static bool openedId(const QByteArray& body, quint32* winId);
    // Status 0 and [u32 n][n records]: appends new records (the caller
    // deletes them) in reply order, the first `limit` of them at most, and
    // sets *listed to n. A count the bytes cannot hold appends nothing and
    // fails.
    static bool windowList(const QByteArray& body, QVector<ClientLib::tagWININFO*>& windows,
                           int limit = std::numeric_limits<int>::max(), quint32* listed = nullptr);
};
