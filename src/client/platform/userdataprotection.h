#pragma once

#include <QString>

// Per-user protection of secrets kept in files of the working directory
// (the password remembered in "config.init"): a value protected here can be
// read back only by the same user, with the random key created on first use
// in the user's configuration directory (UserConfigDir, "userdata.key").
//
// A protected value is text: base64 of a fresh nonce and the sealed bytes
// (an authenticated secret box), so any change to it is detected.
class UserDataProtection
{
public:
    UserDataProtection() = delete;

    // The protected form of `clear`; empty when it cannot be made (logged,
    // without the value). Creates the key when there is none.
    static QString protect(const QString& clear);
    // The clear text of a protected value. False when it was not made with
    // this user's key, was altered, or the key is gone; `clear` is emptied.
    // An empty value gives an empty text.
    static bool unprotect(const QString& stored, QString* clear);
};
