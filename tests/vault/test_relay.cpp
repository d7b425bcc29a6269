// SPDX-License-Identifier: GPL-3.0-or-later
// Relay packets: the vector packet, the size window, tampering, stale revisions and low-order keys.

#include "VaultFixtures.h"

#include "vault/Crypto.h"

using namespace tl;
using namespace tl::testing;
using namespace Qt::Literals::StringLiterals;

namespace {

// Moves sealed revisions from one vault to another as signed packets and pins down what the
// receiving side refuses. A test builds an Asset, lets the sender save and transfer it through
// packetOf, hands the packet to accept on the recipient's vault, and reads the outcome from the
// error text and from history or a snapshot of the folder. Both vaults keep their state on disk
// between calls, so the order of saves and accepts within a test matters. Two tests sign packets
// by hand with signerOf to reach the checks that lie behind the signature.
class RelayTest : public Stores {
protected:
    const QString challenge = vectorString(u"relay"_s, u"challenge"_s);

    // Carol shares Bob's project and mode but has her own person ID and root, which makes her a
    // separate identity in the same project.
    Vault carol() const {
        Person c = person(u"bob"_s);
        c.person = u"c0ffee00c0ffee00c0ffee00c0ffee00"_s;
        c.root = QByteArray(32, '\x07');
        return vaultOf(c);
    }
    // The item is the same for every call, so two assets made here are revisions of one item. The
    // stale-revision rules depend on that.
    Asset assetOf(const Vault &issuer, qint64 revision, const QString &kind = kindCredential) const {
        return Asset{u"0123456789abcdef0123456789abcdef"_s, kind, issuer.issuer(), revision};
    }
    // Saves a revision in the sender's store and returns a packet of it for the recipient.
    QByteArray packetOf(const Vault &from, const Vault &to, const Asset &asset, const Content &content,
                        const QString &nonce) const {
        // A revision the sender can already read is left as it is, and content is then ignored.
        // Tests that reuse an asset with other content must remove the sender's file first.
        if (failureOf([&] { from.local(asset); }) != QString())
            from.save(asset, from.seal(asset, content));
        // transfer takes the content from the sender's store, not from an argument, which is why
        // the revision has to be saved before this call.
        return from.transfer(asset, to.device(), to.person(), nonce);
    }
    // Rebuilds a person's signing key from the root and the label sign|project|mode|person. A
    // packet signed with it passes as that person's, so a test can put anything it likes behind a
    // good signature.
    crypto::SigningKey signerOf(const Person &p) const {
        return crypto::SigningKey(derive(p.root, u"sign|"_s + p.project + u'|' + p.mode + u'|' + p.person));
    }
};

TEST_F(RelayTest, VectorPacketIsAcceptedByBobAndRefusedByAlice) {
    const Asset asset = vectorAsset();
    const QByteArray packet = vectorBytes(u"relay"_s, u"packet_b64"_s);
    const Person a = person(u"alice"_s);
    // The recorded packet is bound to one device. If the fixture's Bob had another one, the accept
    // below would fail for a reason that has nothing to do with the code under test.
    ASSERT_EQ(vectorString(u"relay"_s, u"device"_s), person(u"bob"_s).device);

    // The this-> is needed: the new variable hides the method of the same name from its own
    // initializer onwards.
    const Vault alice = this->alice();
    // Alice signed this packet herself and is refused all the same, because the signature covers
    // the recipient's person and device, which are Bob's.
    EXPECT_EQ(failureOf([&] { alice.accept(asset, a.issuer, challenge, packet); }), verificationFailed);
    EXPECT_TRUE(alice.history().isEmpty());

    const Vault bob = this->bob();
    bob.accept(asset, a.issuer, challenge, packet);
    EXPECT_EQ(bob.history(), QList<Asset>{asset}); // stored with the sender's issuer
    // Bob's store holds a box of his own: Alice's box for this asset would not open with his keys.
    EXPECT_EQ(bob.open(asset, bob.local(asset)), vectorContent());
    // The same packet again is an equal revision: a no-op.
    const auto stored = snapshot(bob.folder());
    bob.accept(asset, a.issuer, challenge, packet);
    EXPECT_EQ(snapshot(bob.folder()), stored);
}

TEST_F(RelayTest, PacketsMadeWithTheVectorKeysOpenAgain) {
    const Vault alice = this->alice(), bob = this->bob();
    const Asset asset = vectorAsset();
    for (const Content &content : {vectorContent(), contentOfSize(40000)}) {
        SCOPED_TRACE(content.encoded().size());
        // Both rounds use the same revision, and Bob would refuse the second content as another
        // copy of the first. The folder goes before fresh is constructed, since constructing a
        // vault creates it again.
        QDir(bob.folder()).removeRecursively();
        const Vault fresh = this->bob();
        // Without this, packetOf would find the first round's revision and send the old content
        // again.
        QFile::remove(alice.file(asset));
        const QByteArray packet = packetOf(alice, fresh, asset, content, challenge);
        // The fixed part is a 64-byte signature, a 32-byte ephemeral key, a 12-byte nonce and a
        // 16-byte tag: 64 + 32 + 12 + 16 = 124. The ciphertext is as long as the encoded content.
        EXPECT_EQ(packet.size(), 124 + content.encoded().size());
        fresh.accept(asset, alice.issuer(), challenge, packet);
        EXPECT_EQ(fresh.open(asset, fresh.local(asset)), content);
    }
    // Confirms that the folder removed in each round really was the one fresh then used.
    EXPECT_EQ(bob.folder(), this->bob().folder());
}

TEST_F(RelayTest, SizeWindowIsCheckedBeforeAnythingElse) {
    const Vault bob = this->bob();
    const Asset asset = vectorAsset();
    // A malformed challenge tells whether the size check passed: it is parsed right after it.
    const QString badNonce = u"zz"_s;
    // Both ends of the window are inclusive. 124 bytes is a packet with no ciphertext at all, and
    // gets as far as the challenge (checkKey), while 123 stops at the size (verificationFailed).
    // The same holds for 44000 and 44001.
    const std::pair<qsizetype, QString> cases[] = {
        {0, verificationFailed}, {123, verificationFailed},   {124, checkKey},
        {44000, checkKey},       {44001, verificationFailed},
    };
    for (const auto &[size, text] : cases) {
        SCOPED_TRACE(size);
        EXPECT_EQ(failureOf([&] { bob.accept(asset, asset.issuer, badNonce, QByteArray(size, '\x01')); }), text);
        if (text == checkKey) { // inside the window, a well-formed but unsigned packet fails the signature
            EXPECT_EQ(failureOf([&] { bob.accept(asset, asset.issuer, challenge, QByteArray(size, '\x01')); }),
                      verificationFailed);
        }
    }
    EXPECT_TRUE(bob.history().isEmpty());
}

// The text must be verificationFailed even for flips in the nonce, ciphertext or tag. A
// notDecrypted there would mean that decryption ran before the signature was checked.
TEST_F(RelayTest, EverySingleBitFlipIsRefused) {
    const Vault alice = this->alice(), bob = this->bob();
    const Asset asset = assetOf(alice, 1);
    const QByteArray packet = packetOf(alice, bob, asset, Content{u"k"_s, u"v"_s}, challenge);
    for (qsizetype i = 0; i < packet.size(); ++i)
        for (int bit = 0; bit < 8; ++bit) {
            QByteArray flipped = packet;
            flipped[i] = char(flipped[i] ^ (1 << bit));
            ASSERT_EQ(failureOf([&] { bob.accept(asset, alice.issuer(), challenge, flipped); }), verificationFailed)
                << "byte " << i << " bit " << bit;
        }
    EXPECT_TRUE(bob.history().isEmpty());
    // The untouched packet is accepted at the end, so the refusals above came from the flips and
    // not from a packet that was bad from the start.
    bob.accept(asset, alice.issuer(), challenge, packet);
    EXPECT_EQ(bob.history().size(), 1);
}

TEST_F(RelayTest, APacketForAnotherDeliveryIsRefused) {
    const Vault alice = this->alice(), bob = this->bob(), carol = this->carol();
    const Asset asset = assetOf(alice, 2);
    const QByteArray packet = packetOf(alice, bob, asset, Content{u"k"_s, u"v"_s}, challenge);
    Asset otherRevision = asset, otherKind = asset;
    otherRevision.revision = 3;
    otherKind.kind = kindNote;
    // Well formed, so it passes the parsing of the challenge and fails only because the packet was
    // signed for another one. A malformed value would give checkKey instead, as the last line of
    // this test shows.
    const QString otherNonce = QString(64, u'a');
    // Each row changes one thing about the delivery and leaves the packet alone. The vault is held
    // by reference, so the vaults above must outlive the table.
    struct Case {
        const char *name;
        const Vault &vault;
        Asset asset;
        QString from, nonce;
    } cases[] = {
        {"another person's device", carol, asset, alice.issuer(), challenge},
        {"the sender's own device", alice, asset, alice.issuer(), challenge},
        {"another challenge", bob, asset, alice.issuer(), otherNonce},
        {"another revision", bob, otherRevision, alice.issuer(), challenge},
        {"another kind", bob, otherKind, alice.issuer(), challenge},
        {"a verified key that is not the issuer", bob, asset, carol.issuer(), challenge},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(failureOf([&] { c.vault.accept(c.asset, c.from, c.nonce, packet); }), verificationFailed);
    }
    // Alice is left out here: packetOf saved the revision in her own store, so her history is not
    // empty.
    EXPECT_TRUE(bob.history().isEmpty());
    EXPECT_TRUE(carol.history().isEmpty());
    EXPECT_EQ(failureOf([&] { bob.accept(asset, alice.issuer(), u"ABCD"_s, packet); }), checkKey);
}

TEST_F(RelayTest, StaleAndChangedIssuerRevisionsAreRefused) {
    const Vault alice = this->alice(), bob = this->bob(), carol = this->carol();
    const Content content{u"k"_s, u"three"_s};
    const Asset three = assetOf(alice, 3);
    bob.accept(three, alice.issuer(), challenge, packetOf(alice, bob, three, content, challenge));
    const auto stored = snapshot(bob.folder());

    const Asset two = assetOf(alice, 2);
    // Alice may save revision 2 after 3 in her own store. The rule that revisions only go up
    // belongs to accept.
    EXPECT_EQ(
        failureOf([&] { bob.accept(two, alice.issuer(), challenge, packetOf(alice, bob, two, content, challenge)); }),
        staleRevision);
    // Despite its name this is revision 4, of another kind. It is newer than Bob's 3, so the
    // change of kind alone makes it stale.
    const Asset threeAsContext = assetOf(alice, 4, kindNote);
    EXPECT_EQ(failureOf([&] {
                  bob.accept(threeAsContext, alice.issuer(), challenge,
                             packetOf(alice, bob, threeAsContext, content, challenge));
              }),
              staleRevision);
    // Revision 5 is newer too, and Carol's signature is good. It is refused because the item Bob
    // holds was issued by Alice.
    const Asset fromCarol = assetOf(carol, 5);
    EXPECT_EQ(failureOf([&] {
                  bob.accept(fromCarol, carol.issuer(), challenge, packetOf(carol, bob, fromCarol, content, challenge));
              }),
              staleRevision);
    // The same revision with equal content: nothing is written; with other content: refused.
    bob.accept(three, alice.issuer(), challenge, alice.transfer(three, bob.device(), bob.person(), challenge));
    EXPECT_EQ(snapshot(bob.folder()), stored);

    // Alice's identity with a second store. Her first store would refuse other content for
    // revision 3, but this one is empty, so it can sign a packet that conflicts with what Bob
    // holds.
    const Vault other(person(u"alice"_s).project, person(u"alice"_s).mode, person(u"alice"_s).person,
                      person(u"alice"_s).root, temp.path() + u"/second-mac"_s, {});
    other.save(three, other.seal(three, Content{u"k"_s, u"changed"_s}));
    EXPECT_EQ(failureOf([&] {
                  bob.accept(three, alice.issuer(), challenge,
                             other.transfer(three, bob.device(), bob.person(), challenge));
              }),
              twoCopies);
    EXPECT_EQ(snapshot(bob.folder()), stored);

    // A newer revision is stored next to the older one.
    const Asset four = assetOf(alice, 4);
    bob.accept(four, alice.issuer(), challenge, packetOf(alice, bob, four, Content{u"k"_s, u"four"_s}, challenge));
    EXPECT_EQ(bob.history(), (QList<Asset>{four, three}));
}

TEST_F(RelayTest, TwoTransfersOfOneRevisionDifferAndBothVerify) {
    const Vault alice = this->alice(), bob = this->bob();
    const Asset asset = assetOf(alice, 1);
    const QByteArray first = packetOf(alice, bob, asset, Content{u"k"_s, u"v"_s}, challenge);
    const QByteArray second = alice.transfer(asset, bob.device(), bob.person(), challenge);
    EXPECT_NE(first, second);
    // The offsets follow the packet layout: signature in bytes 0 to 63, ephemeral key in 64 to 95,
    // nonce in 96 to 107.
    EXPECT_NE(first.mid(64, 32), second.mid(64, 32)); // fresh ephemeral key
    EXPECT_NE(first.mid(96, 12), second.mid(96, 12)); // fresh nonce
    bob.accept(asset, alice.issuer(), challenge, first);
    bob.accept(asset, alice.issuer(), challenge, second);
    EXPECT_EQ(bob.history().size(), 1);
}

TEST_F(RelayTest, TransferRefusals) {
    const Vault alice = this->alice(), bob = this->bob();
    const Asset own = assetOf(alice, 1);
    alice.save(own, alice.seal(own, Content{u"k"_s, u"v"_s}));
    // An asset issued by Bob may be saved in Alice's store. Passing it on is what transfer
    // refuses.
    const Asset foreign = assetOf(bob, 1);
    alice.save(foreign, alice.seal(foreign, Content{u"k"_s, u"v"_s}));
    // A challenge has 64 lower-case hex digits and a device 128, the signing key followed by the
    // agreement key, so left(63) and left(127) are each one digit short. The low-order device
    // keeps its full length, and therefore gives verificationFailed and not checkKey.
    struct Case {
        const char *name;
        Asset asset;
        QString device, recipient, nonce, text;
    } cases[] = {
        {"not the issuer", foreign, bob.device(), bob.person(), challenge, verificationFailed},
        {"short challenge", own, bob.device(), bob.person(), challenge.left(63), checkKey},
        {"upper-case challenge", own, bob.device(), bob.person(), challenge.toUpper(), checkKey},
        {"short device", own, bob.device().left(127), bob.person(), challenge, checkKey},
        {"bad recipient", own, bob.device(), bob.person() + u'0', challenge, checkKey},
        {"low-order recipient key", own, bob.issuer() + QString(64, u'0'), bob.person(), challenge, verificationFailed},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(failureOf([&] { alice.transfer(c.asset, c.device, c.recipient, c.nonce); }), c.text);
    }
    // Revision 9 was never saved, so reading it fails as a missing file.
    EXPECT_THROW(alice.transfer(assetOf(alice, 9), bob.device(), bob.person(), challenge), SystemError);
}

TEST_F(RelayTest, LowOrderEphemeralKeyIsRefusedNotACrash) {
    const Vault bob = this->bob();
    const Person a = person(u"alice"_s);
    const crypto::SigningKey signer = signerOf(a);
    const Asset asset{u"0123456789abcdef0123456789abcdef"_s, kindCredential, a.issuer, 1};
    // What the signature covers besides the body. It does not travel in the packet: accept has to
    // rebuild it from its own arguments, which ties a packet to one asset, recipient, device and
    // challenge.
    const QByteArray bound = utf(bob.scope(asset, bob.person(), bob.device()) + u'|' + challenge);
    const QByteArray lowOrder[] = {
        QByteArray(32, '\0'),
        QByteArray::fromHex("0100000000000000000000000000000000000000000000000000000000000000"),
        QByteArray::fromHex("e0eb7a7c3b41b8ae1656e3faf19fc46ada098deb9c32b1fd866205165f49b800"),
        QByteArray::fromHex("5f9c95bca3508c24b1d0b1559c83ef5b04445cc4581c8e86d8224eddd09f1157"),
        QByteArray::fromHex("ecffffffffffffffffffffffffffffffffffffffffffffffffffffffffffff7f"),
    };
    for (const QByteArray &point : lowOrder) {
        SCOPED_TRACE(point.toHex().toStdString());
        // An ephemeral key, then filler for a nonce, 40 bytes of ciphertext and a tag. With the
        // signature that makes 164 bytes, well inside the size window.
        const QByteArray body = point + QByteArray(12 + 40 + 16, '\x05');
        // The signature is genuine, so the refusal has to come from the key agreement itself.
        const QByteArray packet = signer.sign("box|" + bound + body) + body;
        EXPECT_EQ(failureOf([&] { bob.accept(asset, a.issuer, challenge, packet); }), verificationFailed);
    }
    EXPECT_TRUE(bob.history().isEmpty());
}

TEST_F(RelayTest, UndecryptableSignedPacketIsAPlatformErrorAndStoresNothing) {
    const Vault bob = this->bob();
    const Person a = person(u"alice"_s);
    const Asset asset{u"0123456789abcdef0123456789abcdef"_s, kindCredential, a.issuer, 1};
    const QByteArray bound = utf(bob.scope(asset, bob.person(), bob.device()) + u'|' + challenge);
    // Built like the low-order packets but with a real public key, so the key agreement works and
    // the filler then fails to authenticate. Getting notDecrypted also proves that the hand-made
    // signature is one accept takes.
    const QByteArray body = crypto::AgreementKey::generate().publicKey() + QByteArray(12 + 40 + 16, '\x05');
    const QByteArray packet = signerOf(a).sign("box|" + bound + body) + body;
    EXPECT_EQ(failureOf([&] { bob.accept(asset, a.issuer, challenge, packet); }), notDecrypted);
    EXPECT_TRUE(bob.history().isEmpty());
}

} // namespace
