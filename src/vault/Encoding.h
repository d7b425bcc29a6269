// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Hex, digests, random bytes, UTF-8 and the one key derivation of the local vault.

#include "Crypto.h"
#include "Problem.h"
#include "vault/Text.h"

#include <QByteArray>
#include <QString>

#include <optional>

namespace tl {

inline constexpr Text checkKey{QT_TRANSLATE_NOOP("Tessaloom", "Check the key or identifier.")};

// Each byte as two lower-case hex digits.
QString hex(QByteArrayView bytes);
// Strict parse (Data(hex:bytes:)): exactly 2 × bytes characters of 0-9 and a-f, else
// Problem("Check the key or identifier.").
QByteArray parseHex(const QString &text, qsizetype bytes);
// SHA-256 as 64 lower-case hex characters.
QString digest(QByteArrayView bytes);
// Bytes from the cryptographic random source; a failure raises Problem(verificationFailed).
QByteArray random(qsizetype count);
QByteArray utf(const QString &text);
// HKDF-SHA256 with the salt "Tessaloom/v1", info = utf(label), 32 bytes.
QByteArray derive(QByteArrayView root, const QString &label);

// derive() for one root and many labels: the root's intermediate key is made once, and each label then
// costs one HMAC. Equal to derive(root, label) for every label.
class Derivation {
public:
    explicit Derivation(QByteArrayView root);
    QByteArray key(const QString &label) const;

private:
    crypto::Hkdf hkdf;
};

// Standard Base64 with padding, no line breaks.
QByteArray base64(QByteArrayView bytes);
// Strict decoding of standard padded Base64; nullopt for anything else.
std::optional<QByteArray> unbase64(QByteArrayView text);

} // namespace tl
