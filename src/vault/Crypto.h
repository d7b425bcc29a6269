// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Thin RAII wrappers over OpenSSL 3 EVP: every handle owned, every return value checked; a failure of
// the library raises SystemError, never logs and carries on.

#include "Problem.h"

#include <QByteArray>

#include <memory>
#include <optional>

struct evp_pkey_st; // OpenSSL's EVP_PKEY, declared at global scope as OpenSSL does

namespace tl::crypto {

// Bytes that are wiped (OPENSSL_cleanse) when the last copy goes away. For root keys, derived keys and
// recovery-key material.
class Secret {
public:
    Secret() = default;
    explicit Secret(QByteArray bytes);
    const QByteArray &bytes() const;
    qsizetype size() const { return bytes().size(); }
    bool empty() const { return size() == 0; }

private:
    struct Holder;
    std::shared_ptr<Holder> holder;
};

inline constexpr qsizetype keyBytes = 32;
inline constexpr qsizetype nonceBytes = 12;
inline constexpr qsizetype tagBytes = 16;
inline constexpr qsizetype signatureBytes = 64;

QByteArray sha256(QByteArrayView bytes);
// RFC 5869 HKDF with SHA-256.
QByteArray hkdf(QByteArrayView ikm, QByteArrayView salt, QByteArrayView info, qsizetype length);

// HKDF with SHA-256 of one input key and salt, for many infos: the extract step runs once, and each key
// of one hash's length is then a single HMAC under the extracted key, equal to hkdf(ikm, salt, info, 32).
// Copies share the keyed state; it is read only, so threads may expand at once.
class Hkdf {
public:
    Hkdf(QByteArrayView ikm, QByteArrayView salt);
    QByteArray expand(QByteArrayView info) const; // 32 bytes

private:
    struct State;
    std::shared_ptr<const State> state;
};

// AES-256-GCM. seal returns nonce ‖ ciphertext ‖ tag with a fresh random nonce; sealWithNonce is for
// known-answer tests. open returns nullopt when the box is malformed or does not authenticate, and then
// releases no plaintext.
QByteArray seal(QByteArrayView key, QByteArrayView plaintext, QByteArrayView aad);
QByteArray sealWithNonce(QByteArrayView key, QByteArrayView nonce, QByteArrayView plaintext, QByteArrayView aad);
std::optional<QByteArray> open(QByteArrayView key, QByteArrayView box, QByteArrayView aad);

// Ed25519 from a 32-byte seed; built once and reused (building a key costs as much as a signature).
class SigningKey {
public:
    explicit SigningKey(QByteArrayView seed);
    QByteArray publicKey() const;                  // 32 raw bytes
    QByteArray sign(QByteArrayView message) const; // 64 bytes
private:
    std::shared_ptr<::evp_pkey_st> key;
};
// Standard Ed25519 verification; false for a malformed key or signature.
bool verify(QByteArrayView publicKey, QByteArrayView message, QByteArrayView signature);

// X25519 from a raw 32-byte scalar.
class AgreementKey {
public:
    explicit AgreementKey(QByteArrayView scalar);
    static AgreementKey generate();
    QByteArray publicKey() const; // 32 raw bytes
    // The shared secret; nullopt when the peer key is malformed or of low order (all-zero secret).
    std::optional<QByteArray> agree(QByteArrayView peerPublic) const;

private:
    std::shared_ptr<::evp_pkey_st> key;
};

} // namespace tl::crypto
