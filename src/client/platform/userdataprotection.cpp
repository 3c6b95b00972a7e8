/*
 * Seals and opens per-user secrets with libsodium's secret box, using one random key kept in the
 * user's configuration folder. readKey loads that key, and createKey writes a fresh one only when
 * no key file exists, then reads the key back from disk. protect yields base64 of a new nonce
 * followed by the MAC and ciphertext, and unprotect checks and reverses that layout. Key bytes and
 * clear-text buffers are wiped once they have been used.
 */
#include "platform/userdataprotection.h"

#include "common/logging.h"
#include "platform/sodiumlib.h"
#include "platform/userconfigdir.h"

#include <QByteArray>
#include <QDebug>

#include <sodium.h>

namespace {

// Name of the key file inside UserConfigDir.
const QString kKeyFile = QStringLiteral("userdata.key");
// Longer values are not ours: a remembered password is short.
constexpr int kMaxStored = 4096;

// Wipes the key bytes whenever the holder goes.
struct Key
{
    unsigned char bytes[crypto_secretbox_KEYBYTES];
    // Set only by readKey, and only when the file held exactly a key's worth of bytes.
    bool valid = false;
    ~Key() { sodium_memzero(bytes, sizeof bytes); }
};

// False when the file is absent, unreadable, over 4096 bytes, or of any size but
// crypto_secretbox_KEYBYTES; the raw copy is wiped in every case.
bool readKey(Key* key)
{
    QByteArray raw;
    if (!UserConfigDir::readFile(kKeyFile, 4096, &raw))
        return false;
    const bool ok = raw.size() == int(crypto_secretbox_KEYBYTES);
    if (ok)
        memcpy(key->bytes, raw.constData(), sizeof key->bytes);
    else
        qCWarning(lcPlatform) << "the user data key" << UserConfigDir::filePath(kKeyFile) << "is not a key";
    sodium_memzero(raw.data(), size_t(raw.size()));
    key->valid = ok;
    return ok;
}

// Writes only when no key file exists, then loads whatever key is on disk, so two starts racing to
// create it end up using the same key.
bool createKey(Key* key)
{
    QByteArray fresh(int(crypto_secretbox_KEYBYTES), '\0');
    randombytes_buf(fresh.data(), size_t(fresh.size()));
    QString error;
    bool exists = false;
    const bool written = UserConfigDir::writePrivateFile(kKeyFile, fresh, UserConfigDir::Write::CreateOnly,
                                                         &error, &exists);
    sodium_memzero(fresh.data(), size_t(fresh.size()));
    // Another start of the console may have created it a moment earlier.
    if (!written && !exists) {
        qCWarning(lcPlatform) << "cannot create the user data key:" << error;
        return false;
    }
    return readKey(key);
}

} // namespace

QString UserDataProtection::protect(const QString& clear)
{
    Key key;
    // Uses the stored key or creates one; when libsodium is not ready or neither works, the empty
    // result tells the caller nothing was protected.
    if (!SodiumLib::ready() || !(readKey(&key) || createKey(&key)))
        return QString();
    QByteArray plain = clear.toUtf8();
    // Example: with the 24-byte nonce and 16-byte MAC, a 10-byte password gives 50 bytes, or 68
    // base64 characters.
    QByteArray sealed(int(crypto_secretbox_NONCEBYTES + crypto_secretbox_MACBYTES) + plain.size(), '\0');
    auto* nonce = reinterpret_cast<unsigned char*>(sealed.data());
    // A new nonce per call: protecting the same text twice gives different values.
    randombytes_buf(nonce, crypto_secretbox_NONCEBYTES);
    crypto_secretbox_easy(nonce + crypto_secretbox_NONCEBYTES,
                          reinterpret_cast<const unsigned char*>(plain.constData()),
                          quint64(plain.size()), nonce, key.bytes);
    sodium_memzero(plain.data(), size_t(plain.size()));
    // Base64 is plain ASCII, so Latin-1 carries it unchanged.
    return QString::fromLatin1(sealed.toBase64());
}

bool UserDataProtection::unprotect(const QString& stored, QString* clear)
{
    // Emptied first, so every false return leaves it empty.
    clear->clear();
    if (stored.isEmpty())
        return true;
    // The length is checked before decoding, which bounds the work done on values that are not
    // ours.
    if (stored.size() > kMaxStored || !SodiumLib::ready())
        return false;
    const auto decoded = QByteArray::fromBase64Encoding(stored.toLatin1(),
                                                        QByteArray::AbortOnBase64DecodingErrors);
    const QByteArray& sealed = decoded.decoded;
    const int overhead = int(crypto_secretbox_NONCEBYTES + crypto_secretbox_MACBYTES);
    // Too short to hold a nonce and a MAC, so it cannot be a sealed value.
    if (!decoded || sealed.size() < overhead) {
        qCWarning(lcPlatform) << "a protected value of" << stored.size() << "characters is malformed";
        return false;
    }
    // Only reads the key and never creates one: a value cannot open under a key made after it.
    Key key;
    if (!readKey(&key)) {
        qCWarning(lcPlatform) << "no user data key to unprotect a value with";
        return false;
    }
    const auto* nonce = reinterpret_cast<const unsigned char*>(sealed.constData());
    QByteArray plain(sealed.size() - overhead, '\0');
    // Everything after the nonce goes in, MAC included; a nonzero result means the wrong key or
    // altered bytes.
    if (crypto_secretbox_open_easy(reinterpret_cast<unsigned char*>(plain.data()),
                                   nonce + crypto_secretbox_NONCEBYTES,
                                   quint64(sealed.size()) - crypto_secretbox_NONCEBYTES, nonce,
                                   key.bytes) != 0) {
        qCWarning(lcPlatform) << "a protected value does not open with this user's key";
        return false;
    }
    *clear = QString::fromUtf8(plain);
    sodium_memzero(plain.data(), size_t(plain.size()));
    return true;
}
