// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Generated passwords. Every character is drawn uniformly from the chosen classes' characters with the
// operating system's random source (OpenSSL's RAND_bytes), by rejection sampling so that no character
// is likelier than another; a password that lacks one of the chosen classes is drawn again as a whole,
// so that every password that has each class is equally likely, and no class sits at a fixed place.

#include "vault/Text.h"

#include <QString>

namespace tl {

inline constexpr int passwordDefaultLength = 20;
inline constexpr int passwordShortest = 8;
inline constexpr int passwordLongest = 128;

inline constexpr Text passwordLengthRule{
    QT_TRANSLATE_NOOP("Tessaloom", "A generated password has 8 to 128 characters.")};
inline constexpr Text passwordClassRule{QT_TRANSLATE_NOOP("Tessaloom", "Choose at least one kind of character.")};

// The classes: letters of both cases, digits, and the 32 symbols of printable ASCII.
inline const QString upperCharacters = QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZ");
inline const QString lowerCharacters = QStringLiteral("abcdefghijklmnopqrstuvwxyz");
inline const QString digitCharacters = QStringLiteral("0123456789");
inline const QString symbolCharacters = QStringLiteral("!\"#$%&'()*+,-./:;<=>?@[\\]^_`{|}~");

struct PasswordOptions {
    int length = passwordDefaultLength;
    bool upper = true;
    bool lower = true;
    bool digits = true;
    bool symbols = true;

    bool operator==(const PasswordOptions &) const = default;
};

// Problem(passwordLengthRule) or Problem(passwordClassRule) when options cannot make a password.
void checkPasswordOptions(const PasswordOptions &options);

// A new password with at least one character of each chosen class; the checks above first.
QString generatePassword(const PasswordOptions &options);

// The strength of such a password in bits: log2 of how many passwords these options can give, all
// equally likely. The checks above first.
double passwordBits(const PasswordOptions &options);

} // namespace tl
