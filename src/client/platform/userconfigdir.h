#pragma once

#include <QByteArray>
#include <QString>

// The console's own folder in the user's configuration directory
// ($XDG_CONFIG_HOME/velmorant, else ~/.config/velmorant). It holds secrets
// of this user (the key that protects remembered passwords, the hash of the
// device-only access code), so the folder is the user's alone (0700) and
// every file written here is readable by the user alone (0600).
class UserConfigDir
{
public:
    UserConfigDir() = delete;

    static QString path();
    static QString filePath(const QString& name);

    enum class Write { Replace, CreateOnly };
    // Writes the whole file at once: a reader sees the old file or all of the
    // new one, never a part. CreateOnly leaves an existing file alone and
    // answers false with `*exists` set. Creates the folder when needed.
    static bool writePrivateFile(const QString& name, const QByteArray& bytes, Write mode,
                                 QString* error, bool* exists = nullptr);
    // The file's bytes when it exists and holds at most `maxSize` bytes.
    static bool readFile(const QString& name, qint64 maxSize, QByteArray* bytes);
    static bool removeFile(const QString& name, QString* error);
};
