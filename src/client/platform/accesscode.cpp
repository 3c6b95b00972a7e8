/*
 * Hashes, checks, stores and removes a six-digit code with libsodium's password hashing, keeping
 * the printable string crypto_pwhash_str writes in one file of the user's configuration folder.
 * makeHash and matches both refuse anything but six digits and fail when libsodium cannot start.
 * load and save pass the text through looksLikeHash, so a file holding anything else counts as no
 * code set and every typed code is refused.
 */
#include "platform/accesscode.h"

#include "common/logging.h"
#include "platform/sodiumlib.h"
#include "platform/userconfigdir.h"

#include <QByteArray>
#include <QDebug>

#include <sodium.h>

namespace {

const QString kFile = QStringLiteral("accesscode");
constexpr int kDigits = 6;

// A hash as crypto_pwhash_str writes it: printable, shorter than its buffer.
bool looksLikeHash(const QByteArray& text)
{
    // The output buffer includes a terminating NUL, so a written hash is at most
    // crypto_pwhash_STRBYTES - 1 characters; the "$argon2" prefix is how libsodium's argon2 hash
    // strings begin.
    if (text.isEmpty() || text.size() >= int(crypto_pwhash_STRBYTES) || !text.startsWith("$argon2"))
        return false;
    // Only printable ASCII without space passes; char is compared signed here, so bytes of 0x80
    // and above are negative and rejected too.
    for (char c : text)
        if (c < 0x21 || c > 0x7e)
            return false;
    return true;
}

} // namespace

bool AccessCode::isWellFormed(const QString& code)
{
    if (code.size() != kDigits)
        return false;
    for (QChar c : code)
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return false;
    return true;
}

QString AccessCode::makeHash(const QString& code)
{
    if (!isWellFormed(code) || !SodiumLib::ready())
        return QString();
    const QByteArray digits = code.toLatin1();
    char out[crypto_pwhash_STRBYTES];
    // libsodium picks a random salt for each call, so the same code hashes to a different string
    // each time, which is why matches verifies rather than compares strings.
    if (crypto_pwhash_str(out, digits.constData(), quint64(digits.size()),
                          crypto_pwhash_OPSLIMIT_INTERACTIVE, crypto_pwhash_MEMLIMIT_INTERACTIVE) != 0) {
        qCWarning(lcPlatform) << "hashing the access code failed (out of memory?)";
        return QString();
    }
    return QString::fromLatin1(out);
}

bool AccessCode::matches(const QString& hash, const QString& typed)
{
    const QByteArray stored = hash.toLatin1();
    // An empty or malformed stored hash fails here before libsodium is asked, so with no code set
    // every attempt is refused.
    if (!isWellFormed(typed) || !looksLikeHash(stored) || !SodiumLib::ready())
        return false;
    const QByteArray digits = typed.toLatin1();
    return crypto_pwhash_str_verify(stored.constData(), digits.constData(), quint64(digits.size())) == 0;
}

QString AccessCode::load()
{
    QByteArray text;
    // A hash is far shorter than 1024 bytes; a larger or unreadable file counts as no code.
    if (!UserConfigDir::readFile(kFile, 1024, &text))
        return QString();
    text = text.trimmed();
    if (!looksLikeHash(text)) {
        qCWarning(lcPlatform) << "the access code file" << filePath() << "holds no hash";
        return QString();
    }
    return QString::fromLatin1(text);
}

bool AccessCode::save(const QString& hash, QString* error)
{
    if (!looksLikeHash(hash.toLatin1())) {
        *error = QStringLiteral("not an access code hash");
        return false;
    }
    // The trailing newline is removed again by the trim in load.
    return UserConfigDir::writePrivateFile(kFile, hash.toLatin1() + '\n', UserConfigDir::Write::Replace, error);
}

bool AccessCode::clear(QString* error)
{
    return UserConfigDir::removeFile(kFile, error);
}

QString AccessCode::filePath()
{
    return UserConfigDir::filePath(kFile);
}
