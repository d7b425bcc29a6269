// SPDX-License-Identifier: GPL-3.0-or-later
#include "Crypto.h"

#include "Encoding.h"

#include <QCoreApplication>

#include <openssl/core_names.h>
#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/kdf.h>
#include <openssl/params.h>

#include <climits>
#include <cstring>

namespace tl::crypto {

namespace {

// Wraps OpenSSL's EVP calls for hashing, key derivation, authenticated encryption, signatures and
// key agreement. Contexts sit in unique_ptrs with the deleters below, so an exception from check()
// still frees them. Library failures and wrong sizes given to the sealing, derivation and private
// key code end in SystemError, while boxes, signatures and peer keys that do not hold up give
// nullopt or false. Fetched algorithms are shared by later calls and are not freed.
struct CipherFree {
    void operator()(EVP_CIPHER_CTX *ctx) const { EVP_CIPHER_CTX_free(ctx); }
};
struct MdFree {
    void operator()(EVP_MD_CTX *ctx) const { EVP_MD_CTX_free(ctx); }
};
struct PkeyCtxFree {
    void operator()(EVP_PKEY_CTX *ctx) const { EVP_PKEY_CTX_free(ctx); }
};
struct KdfCtxFree {
    void operator()(EVP_KDF_CTX *ctx) const { EVP_KDF_CTX_free(ctx); }
};
struct MacCtxFree {
    void operator()(EVP_MAC_CTX *ctx) const { EVP_MAC_CTX_free(ctx); }
};
using CipherContext = std::unique_ptr<EVP_CIPHER_CTX, CipherFree>;
using DigestContext = std::unique_ptr<EVP_MD_CTX, MdFree>;
using KeyContext = std::unique_ptr<EVP_PKEY_CTX, PkeyCtxFree>;
using KdfContext = std::unique_ptr<EVP_KDF_CTX, KdfCtxFree>;
using MacContext = std::unique_ptr<EVP_MAC_CTX, MacCtxFree>;

// One size serves Ed25519 seeds, X25519 scalars, the public keys of both and the X25519 shared
// secret.
constexpr qsizetype rawKeyBytes = 32;
constexpr qsizetype hashBytes = 32; // SHA-256
// RFC 5869: at most 255 blocks of the hash's output.
constexpr qsizetype hkdfMaximum = 255 * hashBytes;
// RFC 5869: the counter byte that ends the input of the first output block.
constexpr unsigned char firstBlock = 1;

// A wipe the compiler cannot drop. glibc's runs at memset speed, several times OpenSSL's word loop on
// whole plaintexts.
void wipe(void *data, size_t size) {
#if defined(__GLIBC__)
    explicit_bzero(data, size);
#else
    OPENSSL_cleanse(data, size);
#endif
}

[[noreturn]] void fail(const char *what) {
    throw SystemError(
        QCoreApplication::translate("Tessaloom", "Cryptography failed: %1.").arg(QLatin1StringView(what)));
}

// Takes a plain C string, so the translated message is built only on failure.
void check(bool ok, const char *what) {
    if (!ok)
        fail(what);
}

const unsigned char *bytes(QByteArrayView view) { return reinterpret_cast<const unsigned char *>(view.data()); }
unsigned char *bytes(QByteArray &array) { return reinterpret_cast<unsigned char *>(array.data()); }

// The EVP update calls take int lengths. A view above 2147483647 bytes is refused here, as the
// cast would otherwise change its length.
int length(QByteArrayView view, const char *what) {
    check(view.size() <= INT_MAX, what);
    return int(view.size());
}

// A null key is accepted and gives a pointer that compares equal to null, so callers test the
// result after the call. Copies share one key, freed with the last of them.
std::shared_ptr<EVP_PKEY> ownKey(EVP_PKEY *key) { return std::shared_ptr<EVP_PKEY>(key, EVP_PKEY_free); }

QByteArray rawPublic(const std::shared_ptr<EVP_PKEY> &key) {
    QByteArray out(rawKeyBytes, Qt::Uninitialized);
    // Passed in as the room available and set by the call to the bytes written, hence the
    // comparison afterwards.
    size_t size = out.size();
    check(EVP_PKEY_get_raw_public_key(key.get(), bytes(out), &size) == 1 && size == rawKeyBytes, "public key");
    return out;
}

// Fetched once: a fetch costs more than a derivation, and derive() runs once per stored file. Kept for
// the life of the process so that no exit-time order can free it while in use.
EVP_KDF *hkdfAlgorithm() {
    static EVP_KDF *const algorithm = EVP_KDF_fetch(nullptr, "HKDF", nullptr);
    // A failed fetch is remembered as well: the static stays null and each later call fails here
    // without trying again.
    check(algorithm != nullptr, "HKDF unavailable");
    return algorithm;
}

// Fetched once, as HKDF.
EVP_MAC *hmacAlgorithm() {
    static EVP_MAC *const algorithm = EVP_MAC_fetch(nullptr, "HMAC", nullptr);
    check(algorithm != nullptr, "HMAC unavailable");
    return algorithm;
}

// An HMAC-SHA-256 context keyed with `key`, ready for its message.
MacContext hmac(QByteArrayView key) {
    MacContext ctx(EVP_MAC_CTX_new(hmacAlgorithm()));
    check(ctx != nullptr, "HMAC context");
    // A writable array because the parameter constructor takes a non-const char pointer. The
    // length of 0 passed with it means the string is measured up to its terminator.
    char digestName[] = "SHA256";
    const OSSL_PARAM params[] = {
        OSSL_PARAM_construct_utf8_string(OSSL_MAC_PARAM_DIGEST, digestName, 0),
        OSSL_PARAM_construct_end(),
    };
    // A zero-length key still needs a valid pointer.
    static const unsigned char empty = 0;
    check(EVP_MAC_init(ctx.get(), key.isEmpty() ? &empty : bytes(key), size_t(key.size()), params) == 1, "HMAC setup");
    return ctx;
}

// Ends the computation: the context takes no more message afterwards, which is why Hkdf::expand()
// finishes a copy.
QByteArray finish(EVP_MAC_CTX *ctx) {
    QByteArray out(hashBytes, Qt::Uninitialized);
    size_t size = 0;
    check(EVP_MAC_final(ctx, bytes(out), &size, size_t(out.size())) == 1 && size == size_t(hashBytes), "HMAC");
    return out;
}

// Fetched once, as HKDF: EVP_aes_256_gcm() would be looked up by name again on every initialisation.
EVP_CIPHER *gcmAlgorithm() {
    static EVP_CIPHER *const algorithm = EVP_CIPHER_fetch(nullptr, "AES-256-GCM", nullptr);
    check(algorithm != nullptr, "AES-256-GCM unavailable");
    return algorithm;
}

// OpenSSL gets bare pointers here and reads 32 key bytes and 12 nonce bytes, so callers must check
// both sizes first. Twelve bytes is GCM's default nonce length, so none is set.
CipherContext gcm(QByteArrayView key, QByteArrayView nonce, bool encrypt) {
    CipherContext ctx(EVP_CIPHER_CTX_new());
    check(ctx != nullptr, "cipher context");
    const int ok = encrypt ? EVP_EncryptInit_ex2(ctx.get(), gcmAlgorithm(), bytes(key), bytes(nonce), nullptr)
                           : EVP_DecryptInit_ex2(ctx.get(), gcmAlgorithm(), bytes(key), bytes(nonce), nullptr);
    check(ok == 1, "cipher setup");
    return ctx;
}

} // namespace

// ---- Secret ----

struct Secret::Holder {
    QByteArray bytes;
    explicit Holder(QByteArray b) : bytes(std::move(b)) {}
    // On a shared buffer data() would first make a private copy and the wipe would clear that copy
    // instead, so the test for sharing must come before it.
    ~Holder() {
        // Wipe only a buffer no one else shares: a copy taken from bytes() stays intact for its holder.
        if (!bytes.isEmpty() && bytes.isDetached())
            wipe(bytes.data(), size_t(bytes.size()));
    }
    // Copies of a Secret share one Holder, so the destructor runs once, when the last of them
    // goes.
    Holder(const Holder &) = delete;
    Holder &operator=(const Holder &) = delete;
};

// Move the array in where possible: if the caller keeps its own copy, the buffer is shared and is
// not wiped while that copy lives.
Secret::Secret(QByteArray bytes) : holder(std::make_shared<Holder>(std::move(bytes))) {}

// A default-constructed Secret has no holder and yields the static empty array. Otherwise the
// reference lasts only as long as some copy of this Secret.
const QByteArray &Secret::bytes() const {
    static const QByteArray none;
    return holder ? holder->bytes : none;
}

// ---- hashes and derivation ----

QByteArray sha256(QByteArrayView input) {
    QByteArray out(32, Qt::Uninitialized);
    unsigned int size = 0;
    check(EVP_Digest(input.data(), size_t(input.size()), bytes(out), &size, EVP_sha256(), nullptr) == 1 && size == 32,
          "SHA-256");
    return out;
}

QByteArray hkdf(QByteArrayView ikm, QByteArrayView salt, QByteArrayView info, qsizetype size) {
    // The upper limit works out at 255 * 32 = 8160 bytes.
    check(size > 0 && size <= hkdfMaximum, "invalid HKDF length");
    KdfContext ctx(EVP_KDF_CTX_new(hkdfAlgorithm()));
    check(ctx != nullptr, "HKDF context");
    char digestName[] = "SHA256";
    // A zero-length key or salt still needs a valid pointer.
    static unsigned char empty = 0;
    auto octets = [](const char *name, QByteArrayView view) {
        return OSSL_PARAM_construct_octet_string(
            name, view.isEmpty() ? static_cast<void *>(&empty) : const_cast<char *>(view.data()), size_t(view.size()));
    };
    const OSSL_PARAM params[] = {
        OSSL_PARAM_construct_utf8_string(OSSL_KDF_PARAM_DIGEST, digestName, 0),
        octets(OSSL_KDF_PARAM_KEY, ikm),
        octets(OSSL_KDF_PARAM_SALT, salt),
        octets(OSSL_KDF_PARAM_INFO, info),
        OSSL_PARAM_construct_end(),
    };
    QByteArray out(size, Qt::Uninitialized);
    check(EVP_KDF_derive(ctx.get(), bytes(out), size_t(size), params) == 1, "HKDF");
    return out;
}

// RFC 5869 in two steps: PRK = HMAC(salt, ikm) once; then T(1) = HMAC(PRK, info ‖ 0x01) per key. The
// context keyed with PRK has both padded key blocks hashed already, so each expand copies it and hashes
// only the info.
struct Hkdf::State {
    MacContext keyed;
};

Hkdf::Hkdf(QByteArrayView ikm, QByteArrayView salt) {
    // The salt is the HMAC key and the input key material is the message, not the other way round.
    MacContext extract = hmac(salt);
    check(EVP_MAC_update(extract.get(), bytes(ikm), size_t(ikm.size())) == 1, "HKDF extract");
    QByteArray prk = finish(extract.get());
    auto made = std::make_shared<State>(State{hmac(prk)});
    // Wiped only after hmac(prk) has keyed its context, since that call reads these bytes.
    wipe(prk.data(), size_t(prk.size()));
    state = std::move(made);
}

QByteArray Hkdf::expand(QByteArrayView info) const {
    // Works on a copy so that the shared keyed context stays at its starting point for the next
    // info and for other threads.
    MacContext ctx(EVP_MAC_CTX_dup(state->keyed.get()));
    check(ctx != nullptr, "HMAC context");
    // Only the first block is computed, so the result is fixed at 32 bytes. For the info "a" the
    // message is two bytes, 0x61 and 0x01.
    check(EVP_MAC_update(ctx.get(), bytes(info), size_t(info.size())) == 1 &&
              EVP_MAC_update(ctx.get(), &firstBlock, 1) == 1,
          "HKDF expand");
    return finish(ctx.get());
}

// ---- AES-256-GCM ----

QByteArray seal(QByteArrayView key, QByteArrayView plaintext, QByteArrayView aad) {
    return sealWithNonce(key, random(nonceBytes), plaintext, aad);
}

// The caller must not use a nonce twice with the same key: GCM then loses both its secrecy and its
// authentication. seal() draws a random one for each call.
QByteArray sealWithNonce(QByteArrayView key, QByteArrayView nonce, QByteArrayView plaintext, QByteArrayView aad) {
    check(key.size() == keyBytes, "the key must be 32 bytes");
    check(nonce.size() == nonceBytes, "the nonce must be 12 bytes");
    CipherContext ctx = gcm(key, nonce, true);
    // A plaintext of 100 bytes makes a box of 128: the nonce in bytes 0 to 11, the ciphertext in
    // 12 to 111 and the tag in 112 to 127.
    QByteArray box(nonceBytes + plaintext.size() + tagBytes, Qt::Uninitialized);
    std::copy(nonce.begin(), nonce.end(), box.begin());
    unsigned char *out = bytes(box) + nonceBytes;
    int written = 0;
    // A null output pointer marks the input as additional data. It must go in before any
    // plaintext, and open() needs the same bytes to accept the box.
    if (!aad.isEmpty())
        check(EVP_EncryptUpdate(ctx.get(), nullptr, &written, bytes(aad), length(aad, "AAD")) == 1, "AAD");
    int total = 0;
    if (!plaintext.isEmpty()) {
        check(EVP_EncryptUpdate(ctx.get(), out, &written, bytes(plaintext), length(plaintext, "plaintext")) == 1,
              "encryption");
        total = written;
    }
    check(EVP_EncryptFinal_ex(ctx.get(), out + total, &written) == 1, "encryption");
    total += written;
    // GCM adds no padding, so the ciphertext is as long as the plaintext. The tag is written at
    // this offset and must fill exactly the last 16 bytes.
    check(total == plaintext.size(), "encryption");
    check(EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_GET_TAG, int(tagBytes), out + total) == 1, "tag");
    return box;
}

std::optional<QByteArray> open(QByteArrayView key, QByteArrayView box, QByteArrayView aad) {
    // The smallest box is 12 + 16 = 28 bytes, which is an empty plaintext sealed. A key of the
    // wrong size gives nullopt here, whereas sealing throws.
    if (key.size() != keyBytes || box.size() < nonceBytes + tagBytes)
        return std::nullopt;
    const QByteArrayView nonce = box.first(nonceBytes);
    const QByteArrayView ciphertext = box.sliced(nonceBytes, box.size() - nonceBytes - tagBytes);
    const QByteArrayView tag = box.last(tagBytes);
    CipherContext ctx = gcm(key, nonce, false);
    int written = 0;
    if (!aad.isEmpty())
        check(EVP_DecryptUpdate(ctx.get(), nullptr, &written, bytes(aad), length(aad, "AAD")) == 1, "AAD");
    QByteArray plaintext(ciphertext.size(), Qt::Uninitialized);
    int total = 0;
    bool ok = true;
    if (!ciphertext.isEmpty()) {
        ok = EVP_DecryptUpdate(ctx.get(), bytes(plaintext), &written, bytes(ciphertext),
                               length(ciphertext, "ciphertext")) == 1;
        total = written;
    }
    // The expected tag must be set before the final call, which compares it with the computed one.
    // After a first failure the remaining steps are skipped.
    ok = ok && EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_TAG, int(tagBytes), const_cast<char *>(tag.data())) == 1;
    ok = ok && EVP_DecryptFinal_ex(ctx.get(), bytes(plaintext) + total, &written) == 1;
    if (!ok) {
        // Update has already written unauthenticated plaintext here.
        if (!plaintext.isEmpty())
            wipe(plaintext.data(), size_t(plaintext.size()));
        return std::nullopt;
    }
    plaintext.truncate(total + written);
    return plaintext;
}

// ---- Ed25519 ----

SigningKey::SigningKey(QByteArrayView seed) {
    check(seed.size() == rawKeyBytes, "the signing seed must be 32 bytes");
    key = ownKey(EVP_PKEY_new_raw_private_key(EVP_PKEY_ED25519, nullptr, bytes(seed), size_t(seed.size())));
    check(key != nullptr, "signing key");
}

QByteArray SigningKey::publicKey() const { return rawPublic(key); }

QByteArray SigningKey::sign(QByteArrayView message) const {
    DigestContext ctx(EVP_MD_CTX_new());
    check(ctx != nullptr, "signature context");
    // No digest is named because Ed25519 does its own hashing. It also needs the whole message at
    // once, so the one-shot EVP_DigestSign() is used instead of updates.
    check(EVP_DigestSignInit(ctx.get(), nullptr, nullptr, nullptr, key.get()) == 1, "signature setup");
    QByteArray signature(signatureBytes, Qt::Uninitialized);
    size_t size = signature.size();
    check(EVP_DigestSign(ctx.get(), bytes(signature), &size, bytes(message), size_t(message.size())) == 1 &&
              size == size_t(signatureBytes),
          "signature");
    return signature;
}

// Bad input of any kind gives false; an exception means only that no context could be allocated.
bool verify(QByteArrayView publicKey, QByteArrayView message, QByteArrayView signature) {
    if (publicKey.size() != rawKeyBytes || signature.size() != signatureBytes)
        return false;
    const auto key =
        ownKey(EVP_PKEY_new_raw_public_key(EVP_PKEY_ED25519, nullptr, bytes(publicKey), size_t(publicKey.size())));
    if (!key)
        return false;
    DigestContext ctx(EVP_MD_CTX_new());
    check(ctx != nullptr, "signature context");
    if (EVP_DigestVerifyInit(ctx.get(), nullptr, nullptr, nullptr, key.get()) != 1)
        return false;
    return EVP_DigestVerify(ctx.get(), bytes(signature), size_t(signature.size()), bytes(message),
                            size_t(message.size())) == 1;
}

// ---- X25519 ----

AgreementKey::AgreementKey(QByteArrayView scalar) {
    check(scalar.size() == rawKeyBytes, "the agreement key must be 32 bytes");
    key = ownKey(EVP_PKEY_new_raw_private_key(EVP_PKEY_X25519, nullptr, bytes(scalar), size_t(scalar.size())));
    check(key != nullptr, "agreement key");
}

AgreementKey AgreementKey::generate() {
    // The Secret wipes the scalar when this function returns; the key object made from it holds
    // its own copy.
    const Secret scalar(random(rawKeyBytes));
    return AgreementKey(scalar.bytes());
}

QByteArray AgreementKey::publicKey() const { return rawPublic(key); }

std::optional<QByteArray> AgreementKey::agree(QByteArrayView peerPublic) const {
    if (peerPublic.size() != rawKeyBytes)
        return std::nullopt;
    const auto peer =
        ownKey(EVP_PKEY_new_raw_public_key(EVP_PKEY_X25519, nullptr, bytes(peerPublic), size_t(peerPublic.size())));
    // A peer key that cannot be used gives nullopt from here on, while trouble in setting up our
    // own side throws.
    if (!peer)
        return std::nullopt;
    KeyContext ctx(EVP_PKEY_CTX_new(key.get(), nullptr));
    check(ctx != nullptr, "agreement context");
    check(EVP_PKEY_derive_init(ctx.get()) == 1, "agreement setup");
    if (EVP_PKEY_derive_set_peer(ctx.get(), peer.get()) != 1)
        return std::nullopt;
    QByteArray shared(rawKeyBytes, Qt::Uninitialized);
    size_t size = shared.size();
    // A low-order peer point makes the derivation fail.
    if (EVP_PKEY_derive(ctx.get(), bytes(shared), &size) != 1 || size != size_t(rawKeyBytes))
        return std::nullopt;
    // Gathers the bits of all 32 bytes, so it stays 0 only for an all-zero secret. The loop has no
    // early exit, so its length does not depend on the secret.
    unsigned char any = 0;
    for (const char byte : shared)
        any |= static_cast<unsigned char>(byte);
    if (any == 0)
        return std::nullopt;
    return shared;
}

} // namespace tl::crypto
