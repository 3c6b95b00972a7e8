/*
 * Reads and starts backup files bounded in size. read refuses a file whose known remaining size
 * exceeds the bound before touching it. Otherwise it reads the 4-byte mask and then at most one
 * byte past the bound, so an unsized or growing file is still caught.
 */
#include "devices/backupfile.h"

#include <QIODevice>
#include <QtEndian>

namespace {

constexpr qint64 kChunk = 64 * 1024;

// Appends up to `limit` bytes from `in` to `out`; false on a read error.
bool readUpTo(QIODevice& in, qint64 limit, QByteArray* out)
{
    char buf[kChunk];
    while (limit > 0) {
        const qint64 n = in.read(buf, qMin(kChunk, limit));
        if (n < 0)
            return false;
        if (n == 0)
            break;
        out->append(buf, int(n));
        limit -= n;
    }
    return true;
}

} // namespace

BackupFile::Reading BackupFile::read(QIODevice& file, qint64 bound)
{
    Reading r;
    // A negative bound is treated as 0, so only an empty file can be read.
    bound = qMax<qint64>(0, bound);
    if (!file.isReadable())
        return r;
    // A sequential device reports no size (-1), which never exceeds the bound; the reads below
    // then enforce it.
    const qint64 size = file.isSequential() ? -1 : file.size() - file.pos();
    if (size > bound) {
        r.status = Status::TooLarge;
        return r;
    }
    QByteArray head;
    if (!readUpTo(file, kMaskBytes, &head))
        return r;
    // A file of 0 to 3 bytes has no mask and an empty payload, yet still counts as Read.
    if (head.size() == kMaskBytes) {
        r.mask = qFromLittleEndian<quint32>(head.constData());
        if (size > kMaskBytes && size - kMaskBytes < (qint64(1) << 30))
            r.payload.reserve(int(size - kMaskBytes));
        // One byte past the bound tells a file that grew or gave no size.
        if (!readUpTo(file, bound - kMaskBytes + 1, &r.payload))
            return Reading();
    }
    // For example, with bound 10 and an unsized 12-byte file, 4 mask bytes plus up to 7 payload
    // bytes are read; 11 > 10 gives TooLarge with nothing kept.
    if (head.size() + qint64(r.payload.size()) > bound) {
        r = Reading();
        r.status = Status::TooLarge;
        return r;
    }
    r.status = Status::Read;
    return r;
}

QByteArray BackupFile::header(quint32 mask)
{
    QByteArray out(kMaskBytes, '\0');
    qToLittleEndian(mask, out.data());
    return out;
}
