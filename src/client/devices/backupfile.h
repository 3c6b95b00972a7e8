#pragma once

#include <QByteArray>
#include <QtGlobal>

#include <optional>

class QIODevice;

// A configuration backup file (".vqbk"): the backup's resource mask as a
// little-endian 32-bit word, then the data server's backup exactly as it
// sent it. No length, magic number or checksum.
class BackupFile
{
public:
    BackupFile() = delete;

    static constexpr int kMaskBytes = 4;
    // The largest file an export can write: the mask and the largest
    // backup reply the library takes (64 MiB).
    static constexpr qint64 kMaxFileBytes = kMaskBytes + 64LL * 1024 * 1024;

    enum class Status {
        Read,      // mask (when there were 4 bytes) and payload hold the file
        TooLarge,  // more than the bound: refused, unread when its size says so
        ReadError  // the device would not give its bytes
    };

    struct Reading
    {
        Status status = Status::ReadError;
        std::optional<quint32> mask; // none for a file shorter than the mask
        QByteArray payload;          // the bytes after the mask
    };

    // Reads an open file of at most `bound` bytes. A larger one is refused
    // before a byte is read when its size is known, and never read past
    // `bound` + 1 bytes otherwise.
    static Reading read(QIODevice& file, qint64 bound);

    // The first bytes of a file holding a backup of `mask`.
    static QByteArray header(quint32 mask);
};
