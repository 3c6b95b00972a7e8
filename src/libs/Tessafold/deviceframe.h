#pragma once

#include <QByteArray>

// Frame of a device's configuration port (TCP 8204), without sequence word:
//   request [u32 length][u32 command][payload]
//   reply   [u32 length][u32 status][payload]
// where length counts the bytes after the length word.
class DeviceFrame
{
public:
    // Reply bodies (the bytes after the length word) hold at least the status.
    static constexpr quint32 kReplyHead = 4;
    // Upper bound on a reply body; a length word above it is garbage.
    static constexpr quint32 kMaxReply = 64u * 1024 * 1024;

    static QByteArray request(quint32 command, const char* data, int n);
    static QByteArray request(quint32 command, const QByteArray& payload = QByteArray());
    // The command word of a request frame, or ~0 when there is none.
    static quint32 command(const QByteArray& request);

    // Status word of a reply body, or a non-zero value when there is none.
    static quint32 status(const QByteArray& body);
    // The reply body after its status word.
    static QByteArray payload(const QByteArray& body);

    // Backup data travels in the backup reply and the restore request; the
    // log shows those by their byte count only.
    static bool requestIsConfidential(const QByteArray& request);
    static bool replyIsConfidential(const QByteArray& request);
};
