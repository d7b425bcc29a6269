// SPDX-License-Identifier: GPL-3.0-or-later
// The service's own primitives: digests, random identifiers, Ed25519 verification, Base64.
#pragma once

#include <cstddef>
#include <optional>
#include <string>

namespace tl::service {

// SHA-256 of the bytes as 64 lower-case hex characters.
std::string sha256Hex(const std::string &bytes);
// n bytes from the system's cryptographic source as 2n lower-case hex characters; throws on failure.
std::string randomHex(std::size_t bytes);
// True only for exactly 2n lower-case hex characters.
bool isHex(const std::string &text, std::size_t bytes);
std::string fromHex(const std::string &text);
// The value of one hex digit of either case (HTTP chunk sizes and percent escapes allow both), or -1.
inline int hexDigit(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}
// Verifies an Ed25519 signature (128 hex) by a raw public key (64 hex) over the text's bytes.
bool verifyEd25519(const std::string &publicKeyHex, const std::string &text, const std::string &signatureHex);
std::string toBase64(const std::string &bytes);
// Standard alphabet with padding, no line breaks or spaces; none for anything else.
std::optional<std::string> fromBase64(const std::string &text);
// Compares two equal-length secrets in constant time.
bool sameSecret(const std::string &a, const std::string &b);

} // namespace tl::service
