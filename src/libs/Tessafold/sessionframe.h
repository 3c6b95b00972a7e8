#pragma once

#include <QByteArray>
#include <QString>

// Request and reply frame of the data-server, heartbeat and window-control
// connections:
//   request [u32 length][u32 seq][u32 command][payload]
//   reply   [u32 length][u32 seq][u32 status][payload]
// where length counts the bytes after the length word.
class SessionFrame
{
public:
    enum Command : quint32 {
        CMD_LOGIN = 0,
        CMD_LOGOUT = 1,
        CMD_HEARTBEAT = 10,
        CMD_ENUM_RES = 20,
        CMD_GET_RES = 21,
        CMD_AUDIO_ENUM = 60,
        CMD_AUDIO_OPEN = 61,
        CMD_AUDIO_CLOSE = 62,
        CMD_AUDIO_PARAM = 63,
        CMD_MSG_REPORT = 183
    };

    // Reply bodies (the bytes after the length word) hold at least seq and status.
    static constexpr quint32 kReplyHead = 8;
    // Upper bound on a reply body; a length word above it is garbage.
    static constexpr quint32 kMaxReply = 64u * 1024 * 1024;

    struct Reply {
        quint32 seq = 0;
        quint32 status = 0;
        QByteArray payload;
    };

    static QByteArray request(quint32 seq, quint32 command, const QByteArray& payload = QByteArray());
    // [u32 U][U bytes user UTF-8][u32 P][P bytes password UTF-8]
    static QByteArray loginPayload(const QString& user, const QString& password);
    // False when the body is too short to hold seq and status.
    static bool parseReply(const QByteArray& body, Reply* out);
    // Status word of a reply body, or a non-zero value when there is none.
    static quint32 status(const QByteArray& body);
};
