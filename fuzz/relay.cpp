// SPDX-License-Identifier: GPL-3.0-or-later
// Relay packets to bob from alice for the vector's asset and challenge. The first byte picks what the
// rest is: 0 the packet itself; 1 a body that is then signed with alice's key; 2 a plaintext that is
// sealed to bob and signed as a sender would. Only a packet whose signature verifies may be accepted,
// nothing is written unless it is, and a properly made packet is accepted exactly when its plaintext
// is a valid content.

#include "Check.h"
#include "Vaults.h"

#include "vault/Crypto.h"
#include "vault/Encoding.h"
#include "vault/VaultKeys.h"

#include <QFile>

#include <cstddef>
#include <cstdint>
#include <optional>

using namespace tl;
using namespace Qt::Literals::StringLiterals;

namespace {

constexpr qsizetype largestPacket = 44000;

// What the signature and the relay key are bound to, spelled out here rather than taken from Vault.
QByteArray bound(const fuzz::Vaults &fixed) {
    const Asset &a = fixed.asset;
    return QStringList{
        u"tl1"_s, fuzz::project,   fuzz::mode,         a.item,         a.kind, QString::number(a.revision),
        a.issuer, fuzz::bobPerson, fixed.bob.device(), fuzz::challenge}
        .join(u'|')
        .toUtf8();
}

const crypto::SigningKey &aliceSigner() {
    static const crypto::SigningKey key(derive(
        parseHex(fuzz::aliceRoot, 32), u"sign|"_s + fuzz::project + u'|' + fuzz::mode + u'|' + fuzz::alicePerson));
    return key;
}

QByteArray signedMessage(const QByteArray &bound, QByteArrayView body) {
    QByteArray message = "box|" + bound;
    message.append(body);
    return message;
}

QByteArray signedPacket(const QByteArray &bound, QByteArrayView body) {
    return aliceSigner().sign(signedMessage(bound, body)) + body.toByteArray();
}

// A deterministic packet of this plaintext, as Vault::transfer makes one.
QByteArray sealedPacket(const fuzz::Vaults &fixed, const QByteArray &bound, QByteArrayView plaintext) {
    const crypto::AgreementKey ephemeral(QByteArray(32, '\x5a'));
    const auto shared = ephemeral.agree(parseHex(fixed.bob.device().right(64), 32));
    FUZZ_CHECK(shared.has_value());
    const QByteArray key = crypto::hkdf(*shared, QByteArrayView(relaySalt, sizeof relaySalt - 1), bound, 32);
    const QByteArray body =
        ephemeral.publicKey() + crypto::sealWithNonce(key, QByteArray(12, '\x01'), plaintext, bound);
    return signedPacket(bound, body);
}

std::optional<Content> validContent(QByteArrayView plaintext) {
    try {
        Content content = Content::decode(plaintext);
        (void)content.encoded();
        return content;
    } catch (const Failure &) {
        return std::nullopt;
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (size == 0)
        return 0;
    const fuzz::Vaults &fixed = fuzz::vaults();
    static const QByteArray to = bound(fixed);
    const int kind = data[0] % 3;
    const QByteArrayView rest(data + 1, qsizetype(size - 1));

    QByteArray packet;
    if (kind == 0)
        packet = rest.toByteArray();
    else if (kind == 1)
        packet = signedPacket(to, rest);
    else
        packet = sealedPacket(fixed, to, rest);

    const QStringList before = fuzz::Vaults::names(fixed.bob);
    bool accepted = false;
    try {
        fixed.bob.accept(fixed.asset, fuzz::aliceIssuer, fuzz::challenge, packet);
        accepted = true;
    } catch (const Failure &) {
    }
    const QStringList after = fuzz::Vaults::names(fixed.bob);

    if (kind == 2) {
        const bool fits = packet.size() <= largestPacket;
        FUZZ_CHECK(accepted == (fits && validContent(rest).has_value()));
    }
    if (!accepted) {
        FUZZ_CHECK(after == before);
        return 0;
    }

    FUZZ_CHECK(packet.size() >= 64 &&
               crypto::verify(parseHex(fuzz::aliceIssuer, 32), signedMessage(to, QByteArrayView(packet).sliced(64)),
                              QByteArrayView(packet).first(64)));
    const QString stored = fixed.bob.file(fixed.asset);
    FUZZ_CHECK(QFile::exists(stored));
    const Content content = fixed.bob.open(fixed.asset, fixed.bob.local(fixed.asset));
    if (kind == 2)
        FUZZ_CHECK(content == *validContent(rest));
    // The next input starts from the same empty store.
    FUZZ_CHECK(QFile::remove(stored));
    FUZZ_CHECK(fuzz::Vaults::names(fixed.bob) == before);
    return 0;
}
