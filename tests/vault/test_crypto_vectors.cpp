// SPDX-License-Identifier: GPL-3.0-or-later
// Project Wycheproof through our own wrappers, plus the wrappers' own refusals.

#include "Vectors.h"

#include "vault/Crypto.h"
#include "vault/Encoding.h"

#include <gtest/gtest.h>

using namespace tl;
using namespace Qt::Literals::StringLiterals;

namespace {

// Calls check(group, test) for every test case of a Wycheproof file.
template <typename Check>
void forEachCase(const QString &file, Check check) {
    // A file that cannot be opened makes this throw std::runtime_error out of the test, so absent
    // vectors are a failure and not a run of zero cases.
    const json::Object vectors = test::readVectors(u"wycheproof/"_s + file);
    int cases = 0;
    for (const json::Value &group : vectors.array(u"testGroups"_s))
        for (const json::Value &test : group.toObject().array(u"tests"_s)) {
            check(group.toObject(), test.toObject());
            // Counts a case even when check returned early from it, so a test that filters cases
            // needs a counter of its own, as AesGcm has.
            ++cases;
        }
    // Without this, a file whose groups hold no tests would pass with nothing compared. The
    // assertion leaves only this helper; the calling test goes on.
    ASSERT_GT(cases, 0) << "no cases in " << file.toStdString();
}

qint64 tcId(const json::Object &test) { return test.integer(u"tcId"_s); }
QString result(const json::Object &test) { return test.string(u"result"_s); }
// True for an empty array as well, since it holds 0 zeros in 0 bytes.
bool allZero(const QByteArray &bytes) { return bytes.count('\0') == bytes.size(); }

TEST(CryptoVectors, AesGcm) {
    int checked = 0;
    forEachCase(u"aes_gcm_test.json"_s, [&](const json::Object &group, const json::Object &test) {
        // The vector sizes are in bits: only 32-byte keys, 12-byte nonces and 16-byte tags fit the
        // wrappers' fixed layout, and the file's other combinations are skipped.
        if (group.integer(u"keySize"_s) != 256 || group.integer(u"ivSize"_s) != 96 ||
            group.integer(u"tagSize"_s) != 128)
            return;
        ++checked;
        const QByteArray key = test::hexMember(test, u"key"_s);
        const QByteArray iv = test::hexMember(test, u"iv"_s);
        const QByteArray aad = test::hexMember(test, u"aad"_s);
        const QByteArray msg = test::hexMember(test, u"msg"_s);
        // A box is nonce, ciphertext and tag in one array, in that order; the vectors keep the
        // three apart, so they are joined here before opening.
        const QByteArray box = iv + test::hexMember(test, u"ct"_s) + test::hexMember(test, u"tag"_s);
        const std::optional<QByteArray> opened = crypto::open(key, box, aad);
        // With the nonce given, sealing is deterministic and can be compared byte for byte. Every
        // result other than "valid" must be refused, so a case marked differently gets no leniency
        // here.
        if (result(test) == u"valid"_s) {
            EXPECT_EQ(crypto::sealWithNonce(key, iv, msg, aad), box) << "tcId " << tcId(test);
            EXPECT_EQ(opened, msg) << "tcId " << tcId(test);
        } else {
            EXPECT_EQ(opened, std::nullopt) << "tcId " << tcId(test);
        }
    });
    EXPECT_GT(checked, 0);
}

TEST(CryptoVectors, Ed25519) {
    forEachCase(u"ed25519_test.json"_s, [](const json::Object &group, const json::Object &test) {
        // The public key belongs to the group and is shared by its tests; message and signature
        // belong to the single test.
        const QByteArray publicKey = test::hexMember(group.object(u"publicKey"_s), u"pk"_s);
        const bool accepted =
            crypto::verify(publicKey, test::hexMember(test, u"msg"_s), test::hexMember(test, u"sig"_s));
        // Compares both ways: a wrongly refused signature fails as much as a wrongly accepted one.
        // Malformed signatures must come back as false, because an exception would fail the test.
        EXPECT_EQ(accepted, result(test) == u"valid"_s) << "tcId " << tcId(test);
    });
}

TEST(CryptoVectors, X25519) {
    forEachCase(u"x25519_test.json"_s, [](const json::Object &, const json::Object &test) {
        const QByteArray shared = test::hexMember(test, u"shared"_s);
        const crypto::AgreementKey key(test::hexMember(test, u"private"_s));
        const std::optional<QByteArray> agreed = key.agree(test::hexMember(test, u"public"_s));
        // This check has to come before the result is read: an all-zero secret must be refused
        // whatever the vector's own verdict on the case is.
        if (allZero(shared)) {
            EXPECT_EQ(agreed, std::nullopt) << "tcId " << tcId(test);
        } else if (result(test) == u"valid"_s) {
            EXPECT_EQ(agreed, shared) << "tcId " << tcId(test);
        } else if (agreed) { // acceptable: a refusal is fine, a different secret is not
            EXPECT_EQ(*agreed, shared) << "tcId " << tcId(test);
        }
    });
}

TEST(CryptoVectors, HkdfSha256) {
    forEachCase(u"hkdf_sha256_test.json"_s, [](const json::Object &, const json::Object &test) {
        const QByteArray ikm = test::hexMember(test, u"ikm"_s);
        const QByteArray salt = test::hexMember(test, u"salt"_s);
        const QByteArray info = test::hexMember(test, u"info"_s);
        const qint64 size = test.integer(u"size"_s);
        if (result(test) == u"valid"_s) {
            EXPECT_EQ(crypto::hkdf(ikm, salt, info, size), test::hexMember(test, u"okm"_s)) << "tcId " << tcId(test);
            // The first block of the output is one expand of the extracted key.
            if (size <= 32) {
                // One expand yields a 32-byte SHA-256 block, so the two-step form can only be
                // compared up to that size; a 20-byte case, for example, is checked against the
                // first 20 bytes of the block.
                EXPECT_EQ(crypto::Hkdf(ikm, salt).expand(info).left(size), test::hexMember(test, u"okm"_s))
                    << "tcId " << tcId(test);
            }
        } else {
            // A length that cannot be derived raises an error, unlike crypto::open, which reports
            // a refusal by an empty optional.
            EXPECT_THROW(crypto::hkdf(ikm, salt, info, size), SystemError) << "tcId " << tcId(test);
        }
    });
}

TEST(Crypto, SealAndOpenRefusals) {
    const QByteArray key = random(crypto::keyBytes);
    const QByteArray aad = "tl1|context";
    const QByteArray box = crypto::seal(key, "plain", aad);
    // The 5 is the length of "plain". This is an assertion because the lines below cut and index
    // the box by these sizes.
    ASSERT_EQ(box.size(), crypto::nonceBytes + 5 + crypto::tagBytes);
    // Sealing the same input twice must draw a new nonce each time; two equal random nonces are
    // too unlikely to matter.
    EXPECT_NE(crypto::seal(key, "plain", aad).left(crypto::nonceBytes), box.left(crypto::nonceBytes));
    EXPECT_EQ(crypto::open(key, box, aad), QByteArray("plain"));
    // An empty plaintext opens to an optional that holds an empty array, which is distinct from
    // the nullopt of a refusal.
    EXPECT_EQ(crypto::open(key, crypto::seal(key, {}, {}), {}), QByteArray());

    QByteArray flipped = box;
    // The first byte after the nonce is the first ciphertext byte; one changed bit there must be
    // enough for a refusal.
    flipped[crypto::nonceBytes] = char(flipped[crypto::nonceBytes] ^ 1);
    const std::pair<const char *, std::optional<QByteArray>> refusals[] = {
        {"other aad", crypto::open(key, box, "tl1|contexT")},
        {"no aad", crypto::open(key, box, {})},
        {"other key", crypto::open(random(crypto::keyBytes), box, aad)},
        {"short key", crypto::open(key.left(31), box, aad)},
        {"flipped ciphertext", crypto::open(key, flipped, aad)},
        {"truncated", crypto::open(key, box.chopped(1), aad)},
        {"shorter than nonce and tag", crypto::open(key, box.left(crypto::nonceBytes + crypto::tagBytes - 1), aad)},
        {"empty", crypto::open(key, {}, aad)},
    };
    for (const auto &[name, opened] : refusals)
        EXPECT_EQ(opened, std::nullopt) << name;
    // Wrong key and nonce lengths throw when sealing, while the same short key above only gives
    // nullopt when opening.
    EXPECT_THROW(crypto::sealWithNonce(key.left(16), random(crypto::nonceBytes), "x", {}), SystemError);
    EXPECT_THROW(crypto::sealWithNonce(key, random(8), "x", {}), SystemError);
}

TEST(Crypto, SigningAndAgreement) {
    const crypto::SigningKey signer(random(32));
    const QByteArray signature = signer.sign("statement");
    ASSERT_EQ(signature.size(), crypto::signatureBytes);
    EXPECT_TRUE(crypto::verify(signer.publicKey(), "statement", signature));
    EXPECT_FALSE(crypto::verify(signer.publicKey(), "statemenT", signature));
    // Neither a cut signature nor one with a byte appended may pass, so verify must compare the
    // exact length and not just read the leading bytes.
    EXPECT_FALSE(crypto::verify(signer.publicKey(), "statement", signature.left(63)));
    EXPECT_FALSE(crypto::verify(signer.publicKey(), "statement", signature + '\0'));
    EXPECT_FALSE(crypto::verify(signer.publicKey().left(31), "statement", signature));
    EXPECT_FALSE(crypto::verify({}, "statement", signature));
    EXPECT_THROW(crypto::SigningKey(random(31)), SystemError);

    const crypto::AgreementKey a = crypto::AgreementKey::generate(), b = crypto::AgreementKey::generate();
    EXPECT_NE(a.publicKey(), b.publicKey());
    const auto ab = a.agree(b.publicKey());
    // Has to precede the comparison below: if both sides refused, two nullopts would compare equal
    // and the test would pass without any agreement.
    ASSERT_TRUE(ab.has_value());
    EXPECT_EQ(ab, b.agree(a.publicKey()));
    EXPECT_EQ(a.agree(b.publicKey().left(31)), std::nullopt);
    EXPECT_EQ(a.agree(QByteArray(32, '\0')), std::nullopt); // low order
    EXPECT_THROW(crypto::AgreementKey(random(33)), SystemError);
}

TEST(Crypto, SecretKeepsSharedCopies) {
    QByteArray copy;
    {
        // The block destroys both Secret objects before copy is compared, so a destructor that
        // wiped a buffer still shared with copy would show up there.
        const crypto::Secret secret(QByteArray("root key bytes"));
        copy = secret.bytes();
        EXPECT_EQ(secret.size(), 14);
        const crypto::Secret second = secret;
        EXPECT_EQ(second.bytes(), copy);
    }
    // A copy taken from bytes() is its holder's; only an unshared buffer is wiped.
    EXPECT_EQ(copy, QByteArray("root key bytes"));
    EXPECT_TRUE(crypto::Secret().empty());
}

TEST(Crypto, HkdfLengths) {
    // HKDF numbers its blocks with one byte, so 255 blocks of 32 bytes, 8160 in all, is the
    // longest output; 8161 is refused below, as are zero and negative lengths.
    EXPECT_EQ(crypto::hkdf("ikm", {}, {}, 255 * 32).size(), 255 * 32);
    for (const qsizetype size : {qsizetype(0), qsizetype(-1), qsizetype(255 * 32 + 1)})
        EXPECT_THROW(crypto::hkdf("ikm", "salt", "info", size), SystemError) << size;
    EXPECT_EQ(crypto::sha256("abc").toHex(), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
}

} // namespace
