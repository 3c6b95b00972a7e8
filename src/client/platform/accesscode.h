#pragma once

#include <QString>

// The device-only access code: exactly six ASCII digits, set by an
// administrator with the program velmorant-accesscode. Only a salted,
// deliberately slow hash of it is kept, in the user's configuration
// directory (UserConfigDir, "accesscode"); the console has no code of its
// own, and with none set every entry is refused.
class AccessCode
{
public:
    AccessCode() = delete;

    static bool isWellFormed(const QString& code);
    // The hash to store for `code`; empty when the code is not well formed
    // or hashing failed.
    static QString makeHash(const QString& code);
    // True only when a hash is set and `typed` is the code it was made from.
    static bool matches(const QString& hash, const QString& typed);

    // The stored hash; empty when none is set or the file holds no hash.
    static QString load();
    static bool save(const QString& hash, QString* error);
    static bool clear(QString* error);
    static QString filePath();
};
