// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Safety codes: a short number two people read to each other to check a device ID or a signing key,
// twenty digits instead of 64 or 128 hex characters.
//
// The code is SHA-256 over safetyCodeLabel followed by the value's bytes (the hex decoded: 64 bytes
// for a device ID, 32 for a signing key). Its first 20 bytes are read as four 5-byte big-endian
// numbers, each taken modulo 100000 and written as five decimal digits: "08412 55310 71925 30467",
// about 66 bits. The label keeps these digests apart from every other use of SHA-256 over the same
// keys; a device ID and the signing key it starts with have different lengths and so different codes.

#include "vault/Text.h"

#include <QString>

namespace tl {

inline constexpr char safetyCodeLabel[] = "Tessaloom/safety-code/v1";
inline constexpr Text safetyCodePrefix{QT_TRANSLATE_NOOP("Tessaloom", "Safety code ")};

// The code of a device ID (128 lower-case hex characters) or a signing key (64), as four groups of
// five digits separated by single spaces. Problem(checkKey) for any other text.
QString safetyCode(const QString &value);
// "Safety code " followed by the code.
QString safetyCodeLine(const QString &value);

} // namespace tl
