// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The keys that people carry to each other by copy and paste: a device ID (128 lower-case hex
// characters) to allow or send an item to, a signing key (64) to receive from. A pasted key is taken
// without the spaces and line ends around it, and refused before anything is asked or sent when it is
// not such a key, with a text that says what is wrong with it (never the pasted text itself: a person
// may have pasted something else by mistake).

#include <QString>

namespace tl {

inline constexpr qsizetype deviceIdCharacters = 128;
inline constexpr qsizetype signingKeyCharacters = 64;

// The pasted device ID without the spaces and line ends around it; Problem with what is wrong.
QString checkedDeviceId(const QString &pasted);
// The same for a signing key.
QString checkedSigningKey(const QString &pasted);

} // namespace tl
