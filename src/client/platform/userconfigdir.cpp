/*
 * Reads, writes and removes small files in one folder under the user's generic configuration
 * location. Each write goes to a fresh temporary file beside the target, is flushed to disk, and
 * is then renamed over the target (Replace) or hard-linked to its name (CreateOnly, which fails
 * when the name exists). The folder is created when needed and set to mode 0700 before every
 * write.
 */
#include "platform/userconfigdir.h"

#include <QDir>
#include <QFile>
#include <QStandardPaths>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

QString systemError()
{
    return QString::fromLocal8Bit(std::strerror(errno));
}

bool ensureFolder(const QString& path, QString* error)
{
    const QByteArray native = QFile::encodeName(path);
    // mkpath also succeeds for an existing folder, and the chmod runs every time, so a folder with
    // a wider mode is narrowed again.
    if (QDir().mkpath(path) && ::chmod(native.constData(), 0700) == 0)
        return true;
    *error = QStringLiteral("%1: %2").arg(path, systemError());
    return false;
}

bool writeAll(int fd, const QByteArray& bytes)
{
    const char* p = bytes.constData();
    qint64 left = bytes.size();
    while (left > 0) {
        // Short writes continue from where they stopped; a return of 0 is taken as failure so the
        // loop cannot spin forever.
        const ssize_t n = ::write(fd, p, size_t(left));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        p += n;
        left -= n;
    }
    // Flushing before the rename or link means the name never points at a file whose bytes are not
    // yet on disk.
    return ::fsync(fd) == 0;
}

} // namespace

QString UserConfigDir::path()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation)
        + QStringLiteral("/velmorant");
}

QString UserConfigDir::filePath(const QString& name)
{
    return path() + QLatin1Char('/') + name;
}

bool UserConfigDir::writePrivateFile(const QString& name, const QByteArray& bytes, Write mode,
                                     QString* error, bool* exists)
{
    if (exists)
        *exists = false;
    if (!ensureFolder(path(), error))
        return false;
    const QByteArray target = QFile::encodeName(filePath(name));
    // mkstemp creates the file with mode 0600 and a name nobody else holds.
    QByteArray temp = target + ".XXXXXX";
    const int fd = ::mkstemp(temp.data());
    if (fd < 0) {
        *error = QStringLiteral("%1: %2").arg(QFile::decodeName(temp), systemError());
        return false;
    }
    const bool written = writeAll(fd, bytes);
    ::close(fd);
    bool placed = false;
    if (written) {
        // link() refuses an existing name, so of two processes creating the
        // same file at once exactly one wins and both then read its bytes.
        placed = mode == Write::Replace ? ::rename(temp.constData(), target.constData()) == 0
                                        : ::link(temp.constData(), target.constData()) == 0;
        // Only link sets EEXIST here, since rename replaces an existing target; the caller can
        // then read the file the other process created.
        if (!placed && exists && errno == EEXIST)
            *exists = true;
    }
    if (!placed)
        *error = QStringLiteral("%1: %2").arg(QFile::decodeName(target), systemError());
    // After a successful link the temporary name is a second link to the same file, so removing it
    // leaves the target; after a rename the temporary name is already gone.
    if (!placed || mode == Write::CreateOnly)
        ::unlink(temp.constData());
    return placed;
}

bool UserConfigDir::readFile(const QString& name, qint64 maxSize, QByteArray* bytes)
{
    QFile file(filePath(name));
    if (!file.open(QIODevice::ReadOnly) || file.size() > maxSize)
        return false;
    *bytes = file.read(maxSize + 1);
    return bytes->size() <= maxSize;
}

bool UserConfigDir::removeFile(const QString& name, QString* error)
{
    QFile file(filePath(name));
    // A file that is already missing counts as removed.
    if (!file.exists() || file.remove())
        return true;
    *error = QStringLiteral("%1: %2").arg(file.fileName(), file.errorString());
    return false;
}
