// SPDX-License-Identifier: GPL-3.0-or-later
// Project keys and identity: vectors, construction order, refusals and the identity file.

#include "VaultFixtures.h"

#include "vault/Crypto.h"

#include <optional>

using namespace tl;
using namespace tl::testing;
using namespace Qt::Literals::StringLiterals;

namespace {

// Adds nothing to the fixture it derives from; it gives these tests a suite name and the temporary
// store folder they share.
class VaultTest : public Stores {};

// Runs the same checks for two people. A device is 128 hexadecimal characters whose first 64 are
// the issuer, the 32-byte public key, so the issuer can be read off any device.
TEST_F(VaultTest, VectorIdentitiesAndDirectories) {
    for (const QString &name : {u"alice"_s, u"bob"_s}) {
        SCOPED_TRACE(name.toStdString());
        const Person p = person(name);
        const Vault vault = vaultOf(p);
        EXPECT_EQ(vault.issuer(), p.issuer);
        EXPECT_EQ(vault.device(), p.device);
        EXPECT_EQ(vault.device().size(), 128);
        EXPECT_TRUE(vault.device().startsWith(vault.issuer()));
        EXPECT_EQ(vault.folder(), stores() + u'/' + p.sharedDir);
        // The path can be asked for without building a vault, and must agree with the folder that
        // the constructor chose for an unclaimed store.
        EXPECT_EQ(Vault::identityFile(p.project, p.mode, p.person, stores()),
                  stores() + u'/' + p.sharedDir + u"/identity"_s);
        EXPECT_EQ(readBytes(vault.folder() + u"/identity"_s), p.device.toLatin1());
    }
}

// The other person differs from the first in the root alone. Both therefore map to the same shared
// directory while holding different signing keys, and the one who comes second has to go
// elsewhere.
TEST_F(VaultTest, VectorKeyDirectoryWhenSharedIsClaimed) {
    for (const QString &name : {u"alice"_s, u"bob"_s}) {
        SCOPED_TRACE(name.toStdString());
        Person p = person(name);
        Person other = p;
        other.root = random(32);
        vaultOf(other); // claims the shared directory
        // Passing its own issuer as expected is what admits this key to a directory of its own.
        // With an empty set the constructor refuses once the shared directory is claimed, as
        // ClaimedSharedDirectory checks.
        const Vault vault = vaultOf(p, {p.issuer});
        EXPECT_EQ(vault.folder(), stores() + u'/' + p.keyDir);
        EXPECT_EQ(readBytes(vault.folder() + u"/identity"_s), p.device.toLatin1());
    }
}

// Rebuilds each signed text from its parts and compares it with the vectors, so a changed
// separator, field order or digest shows up as a text mismatch before any signature is looked at.
TEST_F(VaultTest, VectorContextAndSignedStatements) {
    const Vault vault = alice();
    const Person b = person(u"bob"_s);
    const Asset asset = vectorAsset();
    const QString context = formats().string(u"context"_s);
    EXPECT_EQ(vault.context(asset), context);

    const QString scope = vault.scope(asset, b.person, b.device);
    const QString challenge = vectorString(u"relay"_s, u"challenge"_s);
    const QByteArray box = vectorBytes(u"sealed_file"_s, u"box_b64"_s);
    const QByteArray packet = vectorBytes(u"relay"_s, u"packet_b64"_s);
    EXPECT_EQ(digest(packet), vectorString(u"relay"_s, u"packet_sha256"_s));

    // Publish and backup are bound to the context alone; the others use the scope, which also
    // names the recipient and device. Backup adds the digest of the sealed box, pull the
    // challenge, and send both the challenge and the packet's digest.
    const QMap<QString, QString> built = {
        {u"publish"_s, u"publish|"_s + context},
        {u"grant"_s, u"grant|"_s + scope},
        {u"backup"_s, u"backup|"_s + context + u'|' + digest(box)},
        {u"pull"_s, u"pull|"_s + scope + u'|' + challenge},
        {u"ack"_s, u"ack|"_s + scope},
        {u"send"_s, u"send|"_s + scope + u'|' + challenge + u'|' + digest(packet)},
    };
    const json::Object &statements = formats().object(u"statements"_s);
    // The loop below walks the vectors, not this map, so an entry built here without a vector
    // would go unnoticed unless the counts are equal. It stops the test because the comparisons
    // depend on matching sets.
    ASSERT_EQ(statements.members().size(), size_t(built.size()));
    for (const auto &[name, value] : statements.members()) {
        SCOPED_TRACE(name.toStdString());
        const json::Object &statement = value.toObject();
        EXPECT_EQ(built.value(name), statement.string(u"text"_s));
        const QString signature = vault.sign(statement.string(u"text"_s));
        EXPECT_EQ(signature.size(), 128);
        // The issuer is itself the hexadecimal form of the public key, so a signature can be
        // checked with nothing but the issuer and the text. The signature is 64 bytes, hence the
        // 128 characters above.
        EXPECT_TRUE(
            crypto::verify(parseHex(vault.issuer(), 32), utf(statement.string(u"text"_s)), parseHex(signature, 64)));
        // Not every statement needs to carry a recorded signature; where one is given, it must
        // verify too and equal the one just made.
        if (const auto given = statement.optionalString(u"signature_by_alice"_s)) {
            EXPECT_TRUE(
                crypto::verify(parseHex(vault.issuer(), 32), utf(statement.string(u"text"_s)), parseHex(*given, 64)));
            EXPECT_EQ(signature, *given); // Ed25519 signatures are deterministic
        }
    }
}

TEST_F(VaultTest, ConstructingTwiceIsIdenticalAndWritesNothing) {
    const Vault first = alice();
    // Taken after the first construction, so it already holds the claimed directory. The second
    // construction has to find its own identity there and leave everything as it was.
    const auto before = snapshot(stores());
    const Vault second = alice();
    EXPECT_EQ(snapshot(stores()), before);
    EXPECT_EQ(first.issuer(), second.issuer());
    EXPECT_EQ(first.device(), second.device());
    EXPECT_EQ(first.folder(), second.folder());
}

TEST_F(VaultTest, FoldersAre0700AndIdentityIsExactly128Bytes) {
    const Person p = person(u"alice"_s);
    // None of a, b and Stores exists yet, so the constructor has to create every level, and the
    // mode is checked on each parent as well as on the vault's own folder.
    const QString deep = temp.path() + u"/a/b/Stores"_s;
    const Vault vault(p.project, p.mode, p.person, p.root, deep, {});
    for (const QString &folder : {temp.path() + u"/a"_s, temp.path() + u"/a/b"_s, deep, vault.folder()})
        EXPECT_EQ(permissions(folder), 0700u) << folder.toStdString();
    const QString identity = vault.folder() + u"/identity"_s;
    EXPECT_EQ(readBytes(identity), vault.device().toLatin1());
    EXPECT_EQ(permissions(identity), 0600u);
    EXPECT_EQ(entries(vault.folder()), QStringList{u"identity"_s}); // no temporary file left
}

// Exactly 0700 and 0600 whatever the umask; folders that exist already are left as they are.
TEST_F(VaultTest, PermissionsDoNotDependOnTheUmask) {
    const Person p = person(u"alice"_s);
    const QString kept = temp.path() + u"/kept"_s;
    // The mode given by mkpath depends on the umask of the test run, so it is set to 0755
    // explicitly. That differs from 0700, which makes a change to an existing folder visible.
    QDir().mkpath(kept);
    ::chmod(QFile::encodeName(kept).constData(), 0755);
    const QString deep = kept + u"/a/Stores"_s;
    // Mask 0277 takes away the owner's write bit: a folder asked for as 0700 would come out as
    // 0500 and a file asked for as 0600 as 0400. Mask 0 removes nothing, so a mode requested too
    // wide would show.
    for (const mode_t mask : {mode_t(0277), mode_t(0077), mode_t(0)}) {
        SCOPED_TRACE(mask);
        // Without this the second and third masks would meet the folders made under the first, and
        // creation would no longer be tested.
        QDir(kept + u"/a"_s).removeRecursively();
        // Both live outside the lambda because the checks need the folder and the file name after
        // the umask is restored.
        std::optional<Vault> vault;
        std::optional<Asset> asset;
        // The umask belongs to the whole process. The failure is collected as text and asserted
        // after the old mask is back, since a failing ASSERT returns from the test at once.
        const mode_t previous = ::umask(mask);
        const QString text = failureOf([&] {
            vault.emplace(p.project, p.mode, p.person, p.root, deep, QSet<QString>{});
            asset = Asset{u"00112233445566778899aabbccddeeff"_s, kindCredential, vault->issuer(), 1};
            vault->save(*asset, vault->seal(*asset, Content{u"t"_s, u"x"_s}));
        });
        ::umask(previous);
        ASSERT_EQ(text, QString());
        for (const QString &folder : {kept + u"/a"_s, deep, vault->folder()})
            EXPECT_EQ(permissions(folder), 0700u) << folder.toStdString();
        EXPECT_EQ(permissions(kept), 0755u);
        EXPECT_EQ(permissions(vault->folder() + u"/identity"_s), 0600u);
        EXPECT_EQ(permissions(vault->file(*asset)), 0600u);
    }
}

TEST_F(VaultTest, InvalidArgumentsAreRefusedBeforeAnyDiskAccess) {
    const Person p = person(u"alice"_s);
    // Only the part after the three-character prefix is upper-cased. The prefix stays valid, so
    // the refusal comes from the hexadecimal check and not from the prefix check.
    const QString upper = u"ws-"_s + p.project.mid(3).toUpper();
    // A wrong mode, prefix or root length gives verificationFailed, while a malformed project or
    // person gives checkKey. Root lengths 31 and 33 sit on either side of the required 32.
    struct Case {
        const char *name;
        QString project, mode, person;
        QByteArray root;
        QString text;
    } cases[] = {
        {"legacy mode", p.project, u"legacy"_s, p.person, p.root, verificationFailed},
        {"empty mode", p.project, QString(), p.person, p.root, verificationFailed},
        {"no ws- prefix", p.project.mid(3), p.mode, p.person, p.root, verificationFailed},
        {"31-byte root", p.project, p.mode, p.person, p.root.left(31), verificationFailed},
        {"33-byte root", p.project, p.mode, p.person, p.root + '\0', verificationFailed},
        {"upper-case project", upper, p.mode, p.person, p.root, checkKey},
        {"short project", p.project.chopped(1), p.mode, p.person, p.root, checkKey},
        {"upper-case person", p.project, p.mode, p.person.toUpper(), p.root, checkKey},
        {"long person", p.project, p.mode, p.person + u'0', p.root, checkKey},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(failureOf([&] { Vault(c.project, c.mode, c.person, c.root, stores(), {}); }), c.text);
        EXPECT_EQ(failureOf([&] { Vault::existing(c.project, c.mode, c.person, c.root, stores()); }), c.text);
        // The store folder is never made by any case, so its absence after each one shows that
        // both ways of opening refuse before creating anything.
        EXPECT_FALSE(QFileInfo::exists(stores()));
    }
}

TEST_F(VaultTest, ClaimedSharedDirectory) {
    const Person p = person(u"alice"_s);
    Person second = p;
    second.root = random(32);
    const Vault first = vaultOf(p);
    // Works out the issuer without building a vault: the signing key is derived from the root with
    // a label that joins project, mode and person, and the issuer is its public key in
    // hexadecimal.
    const QString secondIssuer = hex(
        crypto::SigningKey(derive(second.root, u"sign|"_s + p.project + u'|' + p.mode + u'|' + p.person)).publicKey());

    // Without expected issuers the second key gets nothing, and nothing is created.
    const auto before = snapshot(stores());
    EXPECT_EQ(failureOf([&] { vaultOf(second); }), useExistingKey);
    // A non-empty set is not enough. It names the first key's issuer here, so the second key is
    // still refused.
    EXPECT_EQ(failureOf([&] { vaultOf(second, {p.issuer}); }), useExistingKey);
    EXPECT_EQ(snapshot(stores()), before);

    // Named by the backups, it gets its own key-specific directory; later it opens without them.
    const Vault admitted = vaultOf(second, {secondIssuer});
    EXPECT_EQ(admitted.issuer(), secondIssuer);
    EXPECT_NE(admitted.folder(), first.folder());
    EXPECT_EQ(readBytes(admitted.folder() + u"/identity"_s), admitted.device().toLatin1());
    EXPECT_EQ(readBytes(first.folder() + u"/identity"_s), first.device().toLatin1());
    EXPECT_EQ(vaultOf(second).folder(), admitted.folder());
    EXPECT_EQ(vaultOf(p).folder(), first.folder());
}

TEST_F(VaultTest, IdentityFileConflicts) {
    const Person p = person(u"alice"_s);
    const QString shared = stores() + u'/' + p.sharedDir;
    const QString keyDir = stores() + u'/' + p.keyDir;
    // The expected set is empty in all three cases, so the outcome depends on the files alone. The
    // last case gives wrongLocalKey and not useExistingKey: a key directory that already has an
    // identity is looked at even when no issuer is expected.
    struct Case {
        const char *name;
        QMap<QString, QByteArray> identities; // folder -> identity content
        QSet<QString> expected;
        QString text;
    } cases[] = {
        {"empty identity counts as unclaimed, then does not match", {{shared, {}}}, {}, wrongLocalKey},
        {"identity with a line end is another key's", {{shared, p.device.toLatin1() + '\n'}}, {}, useExistingKey},
        {"key directory holding another identity",
         {{shared, QByteArray(128, 'a')}, {keyDir, QByteArray(128, 'b')}},
         {},
         wrongLocalKey},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QDir(stores()).removeRecursively();
        for (auto it = c.identities.begin(); it != c.identities.end(); ++it) {
            QDir().mkpath(it.key());
            writeBytes(it.key() + u"/identity"_s, it.value());
        }
        const auto before = snapshot(stores());
        EXPECT_EQ(failureOf([&] { vaultOf(p, c.expected); }), c.text);
        // A refused identity stays byte for byte as it was; even the empty one is not filled in.
        EXPECT_EQ(snapshot(stores()), before);
    }
}

TEST_F(VaultTest, NewIdentityMustMatchTheBackups) {
    const Person p = person(u"alice"_s);
    // The store is unclaimed, but the expected set holds just another person's issuer. The
    // directory is made before that comparison and the identity is written after it, which is why
    // an empty directory remains.
    EXPECT_EQ(failureOf([&] { vaultOf(p, {person(u"bob"_s).issuer}); }), notYourBackups);
    // Only the empty directory is left behind.
    EXPECT_EQ(entries(stores()), QStringList{p.sharedDir});
    // With no identity written the directory still counts as unclaimed, so the next attempt can
    // take it.
    EXPECT_TRUE(entries(stores() + u'/' + p.sharedDir).isEmpty());
    // A matching expectation then claims it.
    EXPECT_EQ(vaultOf(p, {p.issuer, person(u"bob"_s).issuer}).folder(), stores() + u'/' + p.sharedDir);
}

// An identity that cannot be read as UTF-8 text is a platform error, never taken for another key's
// claim or for a wrong key, and nothing is written. A FIFO in its place is refused without waiting for
// a writer.
TEST_F(VaultTest, UnreadableIdentityIsAPlatformError) {
    const Person p = person(u"alice"_s);
    const QString shared = stores() + u'/' + p.sharedDir;
    const QString keyDir = stores() + u'/' + p.keyDir;
    // Keeps the length at 128 bytes, 127 valid ones and one that can never occur in UTF-8, so the
    // refusal is due to the decoding and not to the size.
    const QByteArray notUtf8 = p.device.toLatin1().left(127) + '\xff';
    // Cases that aim at the key-specific directory first put 128 bytes of another identity in the
    // shared one, because that is what sends the lookup on to the second directory.
    struct Case {
        const char *name;
        QMap<QString, QByteArray> identities; // folder -> identity content
        QString folderInstead;                // a folder where the identity file should be
        QSet<QString> expected;
        QString fifoInstead = {}; // a FIFO where the identity file should be
    } cases[] = {
        {"a folder in place of the shared identity", {}, shared, {}},
        {"shared identity that is not UTF-8", {{shared, notUtf8}}, {}, {}},
        {"shared identity that is not UTF-8, backups expected", {{shared, notUtf8}}, {}, {p.issuer}},
        {"lone continuation byte", {{shared, QByteArray("\x80")}}, {}, {}},
        {"key-specific identity that is not UTF-8", {{shared, QByteArray(128, 'a')}, {keyDir, notUtf8}}, {}, {}},
        {"a FIFO in place of the shared identity", {}, {}, {}, shared},
        {"a FIFO in place of the key-specific identity", {{shared, QByteArray(128, 'a')}}, {}, {}, keyDir},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QDir(stores()).removeRecursively();
        for (auto it = c.identities.begin(); it != c.identities.end(); ++it) {
            QDir().mkpath(it.key());
            writeBytes(it.key() + u"/identity"_s, it.value());
        }
        if (!c.folderInstead.isEmpty())
            QDir().mkpath(c.folderInstead + u"/identity"_s);
        // Cases without a FIFO still need a path for the guard, and use the shared identity's.
        const QString fifo = (c.fifoInstead.isEmpty() ? shared : c.fifoInstead) + u"/identity"_s;
        if (!c.fifoInstead.isEmpty()) {
            QDir().mkpath(c.fifoInstead);
            makeFifo(fifo);
        }
        const auto before = snapshot(stores());
        EXPECT_THROW(withoutBlockingOn(fifo, [&] { vaultOf(p, c.expected); }), SystemError);
        EXPECT_EQ(snapshot(stores()), before);
        if (!c.fifoInstead.isEmpty()) {
            // Opening an existing store reads the identity as well, so it must also fail on a FIFO
            // instead of waiting or reporting that there is no store.
            EXPECT_THROW(
                withoutBlockingOn(fifo, [&] { Vault::existing(p.project, p.mode, p.person, p.root, stores()); }),
                SystemError);
        }
    }
}

// An identity file larger than any identity is a read failure, raised before any of it is taken in.
TEST_F(VaultTest, OversizedIdentityIsAPlatformError) {
    const Person p = person(u"alice"_s);
    for (const QString &folder : {p.sharedDir, p.keyDir}) {
        SCOPED_TRACE(folder.toStdString());
        QDir(stores()).removeRecursively();
        QDir().mkpath(stores() + u'/' + p.sharedDir);
        // For the key directory the shared one has to be claimed by another identity first;
        // otherwise the oversized file would never be reached.
        if (folder == p.keyDir) {
            writeBytes(stores() + u'/' + p.sharedDir + u"/identity"_s, QByteArray(128, 'a'));
            QDir().mkpath(stores() + u'/' + p.keyDir);
        }
        // The file claims 2 to the power of 40 bytes, one tebibyte, without that much being
        // written. Reading it whole before checking the size would exhaust memory or time.
        makeSparse(stores() + u'/' + folder + u"/identity"_s, qint64(1) << 40);
        EXPECT_THROW(vaultOf(p, {p.issuer}), SystemError);
        EXPECT_THROW(Vault::existing(p.project, p.mode, p.person, p.root, stores()), SystemError);
    }
}

TEST_F(VaultTest, ExistingOpensOnlyAStoreThisKeyHolds) {
    const Person p = person(u"alice"_s);
    // A missing store is an empty result, not an error, and asking for it must not create the
    // folder.
    EXPECT_FALSE(Vault::existing(p.project, p.mode, p.person, p.root, stores()).has_value());
    EXPECT_FALSE(QFileInfo::exists(stores()));

    const Vault made = vaultOf(p);
    const auto before = snapshot(stores());
    const auto found = Vault::existing(p.project, p.mode, p.person, p.root, stores());
    ASSERT_TRUE(found.has_value());
    EXPECT_EQ(found->folder(), made.folder());
    EXPECT_EQ(found->device(), made.device());
    EXPECT_EQ(snapshot(stores()), before);

    // Another key: nothing until it has its own key-specific directory.
    Person other = p;
    other.root = random(32);
    // The shared directory is held by the first key here. The constructor would refuse with
    // useExistingKey, whereas this call reports that the key has no store.
    EXPECT_FALSE(Vault::existing(other.project, other.mode, other.person, other.root, stores()).has_value());
    // The second key's issuer is needed before it can be admitted. A vault built in a separate
    // folder supplies it, as the issuer does not depend on where the store lies, and that folder
    // stays out of the snapshot compared below.
    const Vault second = vaultOf(
        other,
        {Vault(other.project, other.mode, other.person, other.root, temp.path() + u"/elsewhere"_s, {}).issuer()});
    const auto again = Vault::existing(other.project, other.mode, other.person, other.root, stores());
    ASSERT_TRUE(again.has_value());
    EXPECT_EQ(again->folder(), second.folder());
    EXPECT_EQ(snapshot(stores()).size(), before.size() + 2); // the key directory and its identity
}

// The scope is the asset's context followed by person and device, joined with bars. Each part is
// checked before it is joined, since the result is text that gets signed.
TEST_F(VaultTest, ScopeValidatesRecipientAndDevice) {
    const Vault vault = alice();
    const Person b = person(u"bob"_s);
    const Asset asset = vectorAsset();
    EXPECT_EQ(vault.scope(asset, b.person, b.device), vault.context(asset) + u'|' + b.person + u'|' + b.device);
    EXPECT_EQ(failureOf([&] { vault.scope(asset, b.person.left(31), b.device); }), checkKey);
    EXPECT_EQ(failureOf([&] { vault.scope(asset, b.person, b.device.toUpper()); }), checkKey);
    // An issuer is well-formed lower-case hexadecimal but has 64 characters where a device has
    // 128, so the length alone must refuse it.
    EXPECT_EQ(failureOf([&] { vault.scope(asset, b.person, b.issuer); }), checkKey);
    // A bad kind is refused as a failed verification and not as a mistyped key, although the
    // person and device beside it are valid.
    Asset bad = asset;
    bad.kind = u"secret"_s;
    EXPECT_EQ(failureOf([&] { vault.scope(bad, b.person, b.device); }), verificationFailed);
}

} // namespace
