// SPDX-License-Identifier: GPL-3.0-or-later
#include "Crypto.h"

#include <memory>
#include <stdexcept>

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/rand.h>

namespace tl::service {
namespace {

// Wraps OpenSSL for hashing, random values, Ed25519 signature checks, hex and Base64, with binary
// data carried in std::string. Each text encoding is accepted in one spelling, lowercase hex and
// canonical padded Base64, so equal bytes have equal text. Malformed input gives false or no
// value, except in fromHex(), which throws; failures of hashing and of the random source throw
// too.
constexpr std::size_t ed25519KeyBytes = 32;
constexpr std::size_t ed25519SignatureBytes = 64;

// Lets unique_ptr free the OpenSSL object on each way out of verifyEd25519().
struct KeyFree {
    void operator()(EVP_PKEY *key) const { EVP_PKEY_free(key); }
};
struct MdFree {
    void operator()(EVP_MD_CTX *ctx) const { EVP_MD_CTX_free(ctx); }
};

const char hexDigits[] = "0123456789abcdef";

std::string toHex(const unsigned char *data, std::size_t length) {
    std::string out;
    out.reserve(length * 2);
    for (std::size_t i = 0; i < length; ++i) {
        // High half first: 0xA7 gives "a7".
        out += hexDigits[data[i] >> 4];
        out += hexDigits[data[i] & 0x0F];
    }
    return out;
}

int nibble(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    // Uppercase digits end up here too.
    return -1;
}

} // namespace

std::string sha256Hex(const std::string &bytes) {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    if (EVP_Digest(bytes.data(), bytes.size(), digest, &length, EVP_sha256(), nullptr) != 1)
        throw std::runtime_error("SHA-256 failed");
    return toHex(digest, length);
}

// The length is in bytes, so 16 gives 32 digits.
std::string randomHex(std::size_t bytes) {
    std::string buffer(bytes, '\0');
    if (RAND_bytes(reinterpret_cast<unsigned char *>(buffer.data()), static_cast<int>(bytes)) != 1)
        throw std::runtime_error("The random source failed");
    const std::string out = toHex(reinterpret_cast<const unsigned char *>(buffer.data()), bytes);
    // Wipes the raw bytes; the hex text goes on to the caller.
    OPENSSL_cleanse(buffer.data(), buffer.size());
    return out;
}

bool isHex(const std::string &text, std::size_t bytes) {
    if (text.size() != bytes * 2)
        return false;
    for (const char c : text)
        if (nibble(c) < 0)
            return false;
    return true;
}

std::string fromHex(const std::string &text) {
    if (text.size() % 2 != 0)
        throw std::invalid_argument("odd hex length");
    std::string out;
    out.reserve(text.size() / 2);
    for (std::size_t i = 0; i < text.size(); i += 2) {
        const int high = nibble(text[i]);
        const int low = nibble(text[i + 1]);
        if (high < 0 || low < 0)
            throw std::invalid_argument("bad hex digit");
        // "3f" gives 3 and 15, joined to 63.
        out += char((high << 4) | low);
    }
    return out;
}

bool verifyEd25519(const std::string &publicKeyHex, const std::string &text, const std::string &signatureHex) {
    // Sizes are in bytes, so 64 and 128 digits are required. After this check fromHex() cannot
    // throw.
    if (!isHex(publicKeyHex, ed25519KeyBytes) || !isHex(signatureHex, ed25519SignatureBytes))
        return false;
    const std::string raw = fromHex(publicKeyHex);
    const std::string signature = fromHex(signatureHex);
    std::unique_ptr<EVP_PKEY, KeyFree> key(EVP_PKEY_new_raw_public_key(
        EVP_PKEY_ED25519, nullptr, reinterpret_cast<const unsigned char *>(raw.data()), raw.size()));
    if (!key)
        return false;
    // No digest is named below, because Ed25519 does its own hashing; the text is passed whole in
    // one call.
    std::unique_ptr<EVP_MD_CTX, MdFree> ctx(EVP_MD_CTX_new());
    if (!ctx || EVP_DigestVerifyInit(ctx.get(), nullptr, nullptr, nullptr, key.get()) != 1)
        return false;
    // Errors may be negative, so nothing but 1 counts as valid.
    return EVP_DigestVerify(ctx.get(), reinterpret_cast<const unsigned char *>(signature.data()), signature.size(),
                            reinterpret_cast<const unsigned char *>(text.data()), text.size()) == 1;
}

std::string toBase64(const std::string &bytes) {
    // Four characters for each started group of three bytes: 4 bytes give 8. EVP_EncodeBlock also
    // writes a closing NUL, which lands on the string's own terminator.
    std::string out(4 * ((bytes.size() + 2) / 3), '\0');
    const int written =
        EVP_EncodeBlock(reinterpret_cast<unsigned char *>(out.data()),
                        reinterpret_cast<const unsigned char *>(bytes.data()), static_cast<int>(bytes.size()));
    out.resize(static_cast<std::size_t>(written));
    return out;
}

std::optional<std::string> fromBase64(const std::string &text) {
    if (text.size() % 4 != 0)
        return std::nullopt;
    std::size_t padding = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        const bool alphabet =
            (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '+' || c == '/';
        if (c == '=') {
            // Padding may fill just the last two places, and no other character may follow it:
            // "Z===" and "Zg=a" are refused.
            if (i + 2 < text.size())
                return std::nullopt;
            ++padding;
        } else if (!alphabet || padding > 0) {
            return std::nullopt;
        }
    }
    if (text.empty())
        return std::string();
    std::string out(3 * (text.size() / 4), '\0');
    const int written =
        EVP_DecodeBlock(reinterpret_cast<unsigned char *>(out.data()),
                        reinterpret_cast<const unsigned char *>(text.data()), static_cast<int>(text.size()));
    if (written < 0)
        return std::nullopt;
    // EVP_DecodeBlock counts padding as zero bytes: "Zg==" gives 3 bytes, and less 2 leaves "f".
    // "Zh==" gives the same "f", but fails the check below.
    out.resize(static_cast<std::size_t>(written) - padding);
    // Only the canonical encoding is accepted: re-encoding must give the same text.
    if (toBase64(out) != text)
        return std::nullopt;
    return out;
}

bool sameSecret(const std::string &a, const std::string &b) {
    // The sizes must match first, since the comparison reads a.size() bytes of both; its time does
    // not depend on where they differ.
    return a.size() == b.size() && CRYPTO_memcmp(a.data(), b.data(), a.size()) == 0;
}

} // namespace tl::service
