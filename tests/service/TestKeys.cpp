// SPDX-License-Identifier: GPL-3.0-or-later
#include "TestKeys.h"

#include <fstream>
#include <iterator>
#include <memory>
#include <stdexcept>

#include <openssl/core_names.h>
#include <openssl/evp.h>
#include <openssl/kdf.h>
#include <openssl/rand.h>

#include "Crypto.h"

namespace tl::service::test {
namespace {

// Derives a device's signing and receiving keys from one root secret and signs statements with
// them, using OpenSSL. deviceKeys() decodes the root, derive() expands it under a label for each
// purpose, privateKey() loads the resulting 32 bytes and rawPublic() reads back the public half,
// which is published as hex. The same root, project, mode and person give the same keys every
// time. OpenSSL objects are held by owning pointers, so they are freed when a step throws.
struct KeyFree {
    void operator()(EVP_PKEY *key) const { EVP_PKEY_free(key); }
};

// 32 bytes fit both key types used here, Ed25519 and X25519. The length passes the buffer's
// capacity in; the key is only borrowed.
std::string rawPublic(EVP_PKEY *key) {
    std::string out(32, '\0');
    size_t length = out.size();
    if (EVP_PKEY_get_raw_public_key(key, reinterpret_cast<unsigned char *>(out.data()), &length) != 1)
        throw std::runtime_error("public key");
    return out;
}

std::unique_ptr<EVP_PKEY, KeyFree> privateKey(int type, const std::string &raw) {
    std::unique_ptr<EVP_PKEY, KeyFree> key(
        EVP_PKEY_new_raw_private_key(type, nullptr, reinterpret_cast<const unsigned char *>(raw.data()), raw.size()));
    if (!key)
        throw std::runtime_error("private key");
    return key;
}

} // namespace

std::string hexOf(const std::string &bytes) {
    static const char digits[] = "0123456789abcdef";
    std::string out;
    // Plain char may be signed, so each byte is cast before shifting: 0xA7 gives "a7", where a
    // negative value would index outside the digits.
    for (const char c : bytes) {
        out += digits[static_cast<unsigned char>(c) >> 4];
        out += digits[static_cast<unsigned char>(c) & 0x0F];
    }
    return out;
}

std::string bytesOf(const std::string &hex) { return fromHex(hex); }

std::string sha256(const std::string &bytes) { return sha256Hex(bytes); }

std::string derive(const std::string &root, const std::string &label) {
    std::unique_ptr<EVP_KDF, decltype(&EVP_KDF_free)> kdf(EVP_KDF_fetch(nullptr, "HKDF", nullptr), EVP_KDF_free);
    std::unique_ptr<EVP_KDF_CTX, decltype(&EVP_KDF_CTX_free)> ctx(EVP_KDF_CTX_new(kdf.get()), EVP_KDF_CTX_free);
    // Copies, because OSSL_PARAM takes non-const pointers. The parameters refer to these buffers
    // without copying them, so the buffers have to live until EVP_KDF_derive() returns.
    std::string salt = "Tessaloom/v1";
    std::string ikm = root;
    std::string info = label;
    char digest[] = "SHA256";
    OSSL_PARAM params[] = {
        OSSL_PARAM_construct_utf8_string(OSSL_KDF_PARAM_DIGEST, digest, 0),
        OSSL_PARAM_construct_octet_string(OSSL_KDF_PARAM_KEY, ikm.data(), ikm.size()),
        OSSL_PARAM_construct_octet_string(OSSL_KDF_PARAM_SALT, salt.data(), salt.size()),
        OSSL_PARAM_construct_octet_string(OSSL_KDF_PARAM_INFO, info.data(), info.size()),
        OSSL_PARAM_construct_end(),
    };
    std::string out(32, '\0');
    if (!ctx || EVP_KDF_derive(ctx.get(), reinterpret_cast<unsigned char *>(out.data()), out.size(), params) != 1)
        throw std::runtime_error("HKDF");
    return out;
}

std::string DeviceKeys::sign(const std::string &statement) const {
    auto key = privateKey(EVP_PKEY_ED25519, seed);
    std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> ctx(EVP_MD_CTX_new(), EVP_MD_CTX_free);
    std::string signature(64, '\0');
    size_t length = signature.size();
    // No digest is named, since Ed25519 does its own hashing, and the statement is signed in a
    // single call. The 64 bytes become 128 hex digits.
    if (EVP_DigestSignInit(ctx.get(), nullptr, nullptr, nullptr, key.get()) != 1 ||
        EVP_DigestSign(ctx.get(), reinterpret_cast<unsigned char *>(signature.data()), &length,
                       reinterpret_cast<const unsigned char *>(statement.data()), statement.size()) != 1)
        throw std::runtime_error("sign");
    return hexOf(signature);
}

DeviceKeys deviceKeys(const std::string &rootHex, const std::string &project, const std::string &mode,
                      const std::string &person) {
    const std::string root = bytesOf(rootHex);
    // Part of both labels, so changing the project, mode or person changes both keys; the prefixes
    // "sign|" and "receive|" keep the two apart.
    const std::string s = project + "|" + mode + "|" + person;
    DeviceKeys keys;
    keys.seed = derive(root, "sign|" + s);
    keys.issuer = hexOf(rawPublic(privateKey(EVP_PKEY_ED25519, keys.seed).get()));
    // 64 hex digits of the signing key and 64 of the receiving key make 128. The private receiving
    // key is dropped at the end of this statement.
    keys.device = keys.issuer + hexOf(rawPublic(privateKey(EVP_PKEY_X25519, derive(root, "receive|" + s)).get()));
    return keys;
}

// Each call draws a new root, so two devices of one person get different keys.
DeviceKeys randomKeys(const std::string &project, const std::string &mode, const std::string &person) {
    return deviceKeys(randomHex(32), project, mode, person);
}

Json vectors() {
    std::ifstream in(std::string(TL_VECTORS_DIR) + "/formats.json");
    // The extra parentheses around the first iterator keep this from being parsed as a function
    // declaration.
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    return Json::parse(text);
}

} // namespace tl::service::test
