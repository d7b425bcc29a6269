// SPDX-License-Identifier: GPL-3.0-or-later
// Relay packets: signature 64 ‖ ephemeral X25519 key 32 ‖ nonce 12 ‖ ciphertext ‖ tag 16.

#include "Vault.h"

#include "Encoding.h"
#include "VaultKeys.h"

using namespace Qt::Literals::StringLiterals;

namespace tl {

namespace {

// Carries one asset's content to another device as a signed, encrypted packet. transfer() agrees a
// key between a fresh ephemeral key and the receiving device's key, encrypts, then signs; accept()
// verifies, derives the same key from its own agreement key, decrypts and saves. Both sides must
// build an identical bound string from scope and nonce, since key derivation, encryption and
// signature all take it.
constexpr qsizetype ephemeralBytes = 32;
constexpr qsizetype headerBytes = crypto::signatureBytes + ephemeralBytes; // 96
constexpr qsizetype smallestPacket = headerBytes + boxOverhead;            // 124: empty ciphertext
constexpr qsizetype largestPacket = 44000;

// HKDF-SHA256 of the X25519 secret, bound to the exact delivery; a low-order peer key gives no secret.
crypto::Secret relayKey(const crypto::AgreementKey &own, QByteArrayView peer, const QByteArray &bound) {
    auto shared = own.agree(peer);
    require(shared.has_value());
    const crypto::Secret secret(std::move(*shared));
    return crypto::Secret(
        crypto::hkdf(secret.bytes(), QByteArrayView(relaySalt, sizeof relaySalt - 1), bound, crypto::keyBytes));
}

// The label and bound are signed but not sent, so the receiver has to rebuild them exactly.
QByteArray signedPart(const QByteArray &bound, QByteArrayView body) {
    QByteArray message = utf(boxLabel) + bound;
    message.append(body);
    return message;
}

} // namespace

QByteArray Vault::transfer(const Asset &asset, const QString &toDevice, const QString &recipient,
                           const QString &nonce) const {
    require(keys->issuer == asset.issuer);
    // The decoded bytes are dropped; the nonce enters bound as its hex text.
    parseHex(nonce, challengeBytes);
    const QByteArray bound = utf(scope(asset, recipient, toDevice) + u'|' + nonce);
    // The device id ends in its agreement key: 64 hex digits for 32 bytes.
    const QByteArray peer = parseHex(toDevice.right(64), ephemeralBytes);

    const crypto::AgreementKey ephemeral = crypto::AgreementKey::generate();
    const crypto::Secret key = relayKey(ephemeral, peer, bound);

    const crypto::Secret plaintext(readStored(*this, asset).second.encoded());
    const QByteArray combined = crypto::seal(key.bytes(), plaintext.bytes(), bound);
    require(combined.size() == plaintext.size() + boxOverhead, encryptionFailed);

    const QByteArray body = ephemeral.publicKey() + combined;
    return keys->signer.sign(signedPart(bound, body)) + body;
}

void Vault::accept(const Asset &asset, const QString &fromIssuer, const QString &nonce, QByteArrayView packet) const {
    require(asset.issuer == fromIssuer);
    // Checked before any slicing: at the minimum of 124, body keeps 60 bytes, 32 of key and 28 of
    // box overhead.
    require(packet.size() >= smallestPacket && packet.size() <= largestPacket);
    parseHex(nonce, challengeBytes);

    for (const Asset &held : history()) {
        if (held.item != asset.item)
            continue;
        // Holding revision 5 refuses 4 but takes 5 or 6; an item not held yet passes the loop.
        require(held.issuer == fromIssuer && held.kind == asset.kind && held.revision <= asset.revision, staleRevision);
    }

    const QByteArray bound = utf(scope(asset, keys->person, keys->device) + u'|' + nonce);
    // The issuer id is itself the hex of the key that verifies the packet.
    const QByteArray sender = parseHex(fromIssuer, crypto::keyBytes);
    const QByteArrayView signature = packet.first(crypto::signatureBytes);
    const QByteArrayView body = packet.sliced(crypto::signatureBytes);
    require(crypto::verify(sender, signedPart(bound, body), signature));

    const crypto::Secret key = relayKey(keys->agreement, body.first(ephemeralBytes), bound);
    auto plaintext = crypto::open(key.bytes(), body.sliced(ephemeralBytes), bound);
    if (!plaintext)
        throw SystemError(notDecrypted);
    const crypto::Secret wiped(std::move(*plaintext));
    const Content content = Content::decode(wiped.bytes());

    // Reached only after each check and the decoding succeed, so a refused packet saves nothing.
    save(asset, seal(asset, content));
}

} // namespace tl
