// SPDX-License-Identifier: GPL-3.0-or-later
// The local sealed store: the file format, seal/open bindings, save's never-overwrite rules, history.

#include "VaultFixtures.h"

#include "vault/Crypto.h"
#include "vault/Files.h"
#include "vault/StoreIndex.h"

using namespace tl;
using namespace tl::testing;
using namespace Qt::Literals::StringLiterals;

namespace {

// Drives the local store through its whole cycle: seal turns content into a box bound to an asset
// and a vault, save puts the box in the revision's file, local reads it back, open decrypts it,
// and history lists the revisions that can be read. Many tests go behind the vault's back,
// writing, renaming, cutting or replacing files in its folder, and then check that history skips
// what local refuses. The folder is the shared state, so a step sees whatever the earlier ones
// left there, and snapshots show when a call wrote nothing.
class StoreTest : public Stores {
protected:
    // Item and kind have defaults, so within most tests the revision number alone tells assets
    // apart, and with it their files.
    Asset assetOf(const Vault &vault, qint64 revision, const QString &item = u"00112233445566778899aabbccddeeff"_s,
                  const QString &kind = kindCredential) const {
        return Asset{item, kind, vault.issuer(), revision};
    }
    // The text must not be empty, since seal refuses content without one. The title is derived
    // from it, so different texts also give different titles.
    void saveContent(const Vault &vault, const Asset &asset, const QString &text) const {
        vault.save(asset, vault.seal(asset, Content{u"Title "_s + text, text}));
    }
    // A vault's folder holds the identity file before anything is saved. With that name taken out,
    // an empty list means no call has left a file behind.
    QStringList sealedOrOther(const Vault &vault) const {
        QStringList names = entries(vault.folder());
        names.removeAll(u"identity"_s);
        return names;
    }
};

TEST_F(StoreTest, VectorSealedFileByteForByte) {
    const Asset asset = vectorAsset();
    const QByteArray box = vectorBytes(u"sealed_file"_s, u"box_b64"_s);
    const QByteArray json = vectorString(u"sealed_file"_s, u"json"_s).toUtf8();
    // The inner parentheses are needed: the macro would otherwise take the comma between the
    // braces as the end of its first argument.
    EXPECT_EQ((LocalRecord{asset, box}.encoded()), json);
    EXPECT_EQ(LocalRecord::decode(json), (LocalRecord{asset, box}));

    const Vault vault = alice();
    EXPECT_EQ(vault.open(asset, box), vectorContent());
    // The same asset and box fail in Bob's vault, because the key comes from the owner's identity
    // and not from anything in the file.
    EXPECT_EQ(failureOf([&] { bob().open(asset, box); }), notDecrypted);

    // Placed in the store under its name, it is a readable revision.
    const QString name = vectorString(u"sealed_file"_s, u"name"_s);
    EXPECT_EQ(vault.file(asset), vault.folder() + u'/' + name);
    // Written directly, without save: a file counts by its name and content, however it came
    // there.
    writeBytes(vault.file(asset), json);
    EXPECT_EQ(vault.local(asset), box);
    EXPECT_EQ(vault.history(), QList<Asset>{asset});
    // The same file in Bob's store opens nowhere.
    const Vault other = bob();
    writeBytes(other.folder() + u'/' + name, json);
    // history passes over a file it cannot open without a word, while local raises for the same
    // file.
    EXPECT_TRUE(other.history().isEmpty());
    EXPECT_EQ(failureOf([&] { other.local(asset); }), notDecrypted);
}

TEST_F(StoreTest, RecordsInAnyMemberOrderAndMalformedOnesRefused) {
    const Asset asset = vectorAsset();
    const QString b64 = vectorString(u"sealed_file"_s, u"box_b64"_s);
    // The box comes before the asset and the revision before the item, the reverse of what a
    // reader going by position would expect. Members have to be found by name.
    const QByteArray reordered = (u"{\"box\":\""_s + b64 + u"\",\"asset\":{\"revision\":12,\"issuer\":\""_s +
                                  asset.issuer + u"\",\"kind\":\"vault\",\"item\":\""_s + asset.item + u"\"}}"_s)
                                     .toUtf8();
    EXPECT_EQ(LocalRecord::decode(reordered).asset, asset);

    // The last two rows are complete records with one wrong value each: AAA is not a multiple of
    // four Base64 characters, and the revision is a string where a number is required.
    const QByteArray bad[] = {
        "",
        "[]",
        "{\"asset\":{}}",
        "{\"box\":\"AAAA\"}",
        "{\"asset\":{\"item\":\"a\",\"kind\":\"vault\",\"issuer\":\"b\",\"revision\":1},\"box\":\"AAA\"}",
        "{\"asset\":{\"item\":\"a\",\"kind\":\"vault\",\"issuer\":\"b\",\"revision\":\"1\"},\"box\":\"AAAA\"}",
    };
    for (const QByteArray &text : bad)
        EXPECT_THROW(LocalRecord::decode(text), DecodeError) << text.toStdString();
}

// The box member goes straight from the file's bytes to Base64 when it has no escapes; with escapes it
// reads as the string they spell, as before.
TEST_F(StoreTest, RecordBoxWithEscapesReadsAsItsText) {
    const Asset asset = vectorAsset();
    const QByteArray json = vectorString(u"sealed_file"_s, u"json"_s).toUtf8();
    const QByteArray box = vectorBytes(u"sealed_file"_s, u"box_b64"_s);
    // Seven is the length of "box":" with its quotes and colon, so start is the first character of
    // the Base64 text.
    const qsizetype start = json.indexOf("\"box\":\"") + 7;
    // Its first character written as a \u escape, and '/' written as "\/" wherever it stands.
    QByteArray escaped = json;
    escaped.replace(start, 1, "\\u00" + QByteArray::number(int(json[start]), 16));
    EXPECT_EQ(LocalRecord::decode(escaped), (LocalRecord{asset, box}));
    QByteArray slashes = json;
    // Only the part from start onwards is rewritten, so the rest of the record stays as encoded.
    slashes.replace(start, json.size() - start, json.mid(start).replace("/", "\\/"));
    EXPECT_EQ(LocalRecord::decode(slashes), (LocalRecord{asset, box}));
    // An escape that spells a character outside the alphabet is refused like the character itself.
    for (const QByteArray &bad : {QByteArray("\\u0020"), QByteArray("\\n"), QByteArray("\\u00c1")}) {
        // Space and newline are characters that lenient Base64 decoders skip. U+00C1 has the same
        // low seven bits as A (0xc1 and 0x41), so a decoder that dropped the high bit would let it
        // through.
        QByteArray text = json;
        text.replace(start, 1, bad);
        EXPECT_THROW(LocalRecord::decode(text), DecodeError) << bad.toStdString();
    }
}

TEST_F(StoreTest, SealOpensAgainAndBindsEveryContextField) {
    const Vault vault = alice();
    const Asset asset = vectorAsset();
    const Content content = vectorContent();
    const QByteArray box = vault.seal(asset, content);
    // The box adds a 12-byte nonce and a 16-byte tag to the encoded content.
    EXPECT_EQ(box.size(), content.encoded().size() + 28);
    EXPECT_EQ(vault.open(asset, box), content);
    EXPECT_NE(vault.seal(asset, content), box); // a fresh nonce each time

    const Person a = person(u"alice"_s);
    // Each copy differs from Alice in one field and keeps her root, so a refusal shows that this
    // field takes part in the sealing.
    Person otherPerson = a;
    otherPerson.person = person(u"bob"_s).person;
    Person otherProject = a;
    otherProject.project = u"ws-"_s + QString(32, u'0');
    Person otherMode = a;
    otherMode.mode = u"cloud"_s;
    for (const Person &p : {otherPerson, otherProject, otherMode}) {
        const Vault changed(p.project, p.mode, p.person, p.root, temp.path() + u"/other"_s, {});
        EXPECT_EQ(failureOf([&] { changed.open(asset, box); }), notDecrypted);
    }
    // The changed assets remain well formed: the revision goes from 12 to 13 and the item keeps
    // its 32 hex digits. They pass the check of the asset and fail at decryption, which is the
    // binding under test.
    Asset kind = asset, revision = asset, issuer = asset, item = asset;
    kind.kind = kindNote;
    revision.revision = 13;
    issuer.issuer = person(u"bob"_s).issuer;
    item.item[0] = u'e';
    for (const Asset &changed : {kind, revision, issuer, item})
        EXPECT_EQ(failureOf([&] { vault.open(changed, box); }), notDecrypted);

    QByteArray flipped = box;
    flipped[box.size() / 2] = char(flipped[box.size() / 2] ^ 1);
    EXPECT_EQ(failureOf([&] { vault.open(asset, flipped); }), notDecrypted);
    // 0 and 27 bytes cannot hold a nonce and a tag. 28 can, with no ciphertext between them, and
    // then the tag does not match. All three give the same text as a damaged box.
    for (qsizetype size : {0, 27, 28})
        EXPECT_EQ(failureOf([&] { vault.open(asset, box.left(size)); }), notDecrypted) << size;
}

TEST_F(StoreTest, SealAppliesTheContentRule) {
    const Vault vault = alice();
    const Asset asset = assetOf(vault, 1);
    // 40000 is the largest size allowed and 40001 the first one refused. An empty title or an
    // empty text breaks the same rule.
    EXPECT_EQ(vault.open(asset, vault.seal(asset, contentOfSize(40000))), contentOfSize(40000));
    EXPECT_EQ(failureOf([&] { vault.seal(asset, contentOfSize(40001)); }), contentRule);
    EXPECT_EQ(failureOf([&] { vault.seal(asset, Content{QString(), u"x"_s}); }), contentRule);
    EXPECT_EQ(failureOf([&] { vault.seal(asset, Content{u"x"_s, QString()}); }), contentRule);
}

TEST_F(StoreTest, InvalidAssetsAreRefusedBeforeDiskAccess) {
    const Vault vault = alice();
    const Asset good = assetOf(vault, 1);
    // Each copy is spoiled in one way. A malformed item or issuer gives checkKey; an unknown kind
    // or a revision below 1 gives verificationFailed.
    Asset shortItem = good, upperIssuer = good, kind = good, zero = good, negative = good;
    shortItem.item.chop(1);
    upperIssuer.issuer = upperIssuer.issuer.toUpper();
    // The bare word is not a kind the store knows, unlike the constant kindNote, which other tests
    // save without trouble.
    kind.kind = u"note"_s;
    zero.revision = 0;
    negative.revision = -1;
    // Sealed for the good asset, so save has no fault to find in the box and can only object to
    // the asset.
    const QByteArray box = vault.seal(good, Content{u"t"_s, u"x"_s});
    const std::pair<Asset, QString> cases[] = {{shortItem, checkKey},
                                               {upperIssuer, checkKey},
                                               {kind, verificationFailed},
                                               {zero, verificationFailed},
                                               {negative, verificationFailed}};
    for (const auto &[asset, text] : cases) {
        SCOPED_TRACE(asset.item.toStdString() + " " + asset.kind.toStdString());
        EXPECT_EQ(failureOf([&] { vault.file(asset); }), text);
        EXPECT_EQ(failureOf([&] { vault.local(asset); }), text);
        EXPECT_EQ(failureOf([&] { vault.save(asset, box); }), text);
        EXPECT_EQ(failureOf([&] { vault.seal(asset, Content{u"t"_s, u"x"_s}); }), text);
    }
    EXPECT_TRUE(sealedOrOther(vault).isEmpty());
}

TEST_F(StoreTest, SaveWritesOneFileInTheFormat) {
    const Vault vault = alice();
    const Asset asset = assetOf(vault, 2);
    const QByteArray box = vault.seal(asset, Content{u"Key"_s, u"value"_s});
    vault.save(asset, box);
    // The name is the item, a hyphen, the revision and .sealed. The list has this one entry, so
    // save also left no temporary file.
    EXPECT_EQ(sealedOrOther(vault), QStringList{asset.item + u"-2.sealed"_s});
    EXPECT_EQ(readBytes(vault.file(asset)), (LocalRecord{asset, box}.encoded()));
    // Readable and writable by the owner alone.
    EXPECT_EQ(permissions(vault.file(asset)), 0600u);
    EXPECT_EQ(vault.local(asset), box);
}

TEST_F(StoreTest, SavingTheSameRevisionAgain) {
    const Vault vault = alice();
    const Asset asset = assetOf(vault, 1);
    const Content content{u"Key"_s, u"value"_s};
    const QByteArray first = vault.seal(asset, content);
    vault.save(asset, first);
    const auto stored = snapshot(vault.folder());

    // Two boxes of equal content differ in their bytes because of the nonce, so save has to open
    // both and compare what they hold. The title counts as much as the text.
    struct Case {
        const char *name;
        QByteArray box;
        QString text;
    } cases[] = {
        {"the same box", first, QString()},
        {"equal content under a new nonce", vault.seal(asset, content), QString()},
        {"different content", vault.seal(asset, Content{u"Key"_s, u"other"_s}), twoCopies},
        {"different title", vault.seal(asset, Content{u"Key2"_s, u"value"_s}), twoCopies},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(failureOf([&] { vault.save(asset, c.box); }), c.text);
        EXPECT_EQ(snapshot(vault.folder()), stored); // the first box stays, byte for byte
    }
}

TEST_F(StoreTest, SaveRefusesABoxThatDoesNotOpenAndWritesNothing) {
    const Vault vault = alice();
    const Asset asset = assetOf(vault, 1);
    QByteArray box = vault.seal(asset, Content{u"t"_s, u"x"_s});
    // save opens the box before it writes, so one changed bit is enough to keep the file from
    // being created.
    box[20] = char(box[20] ^ 0x10);
    EXPECT_EQ(failureOf([&] { vault.save(asset, box); }), notDecrypted);
    // The box itself is intact but was sealed for revision 1. Saved as revision 2 it does not
    // open, since the revision is part of what it is bound to.
    EXPECT_EQ(failureOf([&] {
                  vault.save(assetOf(vault, 2), vault.seal(asset, Content{u"t"_s, u"x"_s}));
              }),
              notDecrypted);
    EXPECT_TRUE(sealedOrOther(vault).isEmpty());
}

TEST_F(StoreTest, DamagedFileIsMovedAsideAndReplaced) {
    const Vault vault = alice();
    const Asset asset = assetOf(vault, 1);
    // The damage is a plain function pointer, which the lambdas below convert to because they
    // capture nothing.
    struct Case {
        const char *name;
        QByteArray (*damage)(const QByteArray &);
    } cases[] = {
        {"truncated", [](const QByteArray &b) { return b.left(b.size() / 2); }},
        {"empty", [](const QByteArray &) { return QByteArray(); }},
        {"flipped box byte",
         [](const QByteArray &b) {
             QByteArray d = b;
             // Swapping in an A or a B keeps the text valid Base64. The record still decodes, and
             // it is the box that fails to open, a later stage than in the other two cases.
             d[d.size() - 10] = d[d.size() - 10] == 'A' ? 'B' : 'A';
             return d;
         }},
    };
    int round = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Each round takes a new revision and leaves one more file aside, so round is also the
        // number of .damaged files to expect.
        const Asset a = assetOf(vault, ++round);
        saveContent(vault, a, u"old"_s);
        const QByteArray damaged = c.damage(readBytes(vault.file(a)));
        writeBytes(vault.file(a), damaged);
        EXPECT_FALSE(vault.history().contains(a));
        // The text depends on the kind of damage, so the check is only that there is one.
        EXPECT_FALSE(failureOf([&] { vault.local(a); }).isEmpty());

        // This content differs from the old one. Had the damaged file still counted as the
        // revision, save would have refused it with twoCopies.
        const QByteArray box = vault.seal(a, Content{u"new"_s, u"new"_s});
        vault.save(a, box);
        EXPECT_EQ(vault.local(a), box);
        EXPECT_TRUE(vault.history().contains(a));
        // The unreadable copy is kept under a fresh UUID name, never deleted.
        const QStringList aside = QDir(vault.folder()).entryList({u"*.damaged"_s});
        ASSERT_EQ(aside.size(), round);
        bool kept = false;
        for (const QString &name : aside) {
            // 36 characters of UUID and 8 for .damaged.
            EXPECT_EQ(name.size(), 36 + 8);
            EXPECT_EQ(name.left(36), name.left(36).toUpper());
            // The names are random and earlier rounds left files too, so the copy has to be looked
            // for by its content.
            kept = kept || readBytes(vault.folder() + u'/' + name) == damaged;
        }
        EXPECT_TRUE(kept);
    }
    Q_UNUSED(asset);
}

// A FIFO under a revision's name is an unreadable file like any other: nothing waits for a writer.
TEST_F(StoreTest, FifoUnderARevisionNameIsUnreadable) {
    const Vault vault = alice();
    const Asset kept = assetOf(vault, 1), asset = assetOf(vault, 2);
    saveContent(vault, kept, u"one"_s);
    const QString fifo = vault.file(asset);
    makeFifo(fifo);

    // Opening a FIFO for reading normally waits until some process opens it for writing. history
    // has to come back without that and still list the readable revision.
    EXPECT_EQ(withoutBlockingOn(fifo, [&] { return vault.history(); }), QList<Asset>{kept});
    EXPECT_THROW(withoutBlockingOn(fifo, [&] { vault.local(asset); }), SystemError);

    const QByteArray box = vault.seal(asset, Content{u"new"_s, u"new"_s});
    withoutBlockingOn(fifo, [&] { vault.save(asset, box); });
    EXPECT_EQ(vault.local(asset), box);
    // The FIFO is kept under a fresh UUID name, never deleted.
    const QStringList aside = QDir(vault.folder()).entryList({u"*.damaged"_s}, QDir::Files | QDir::System);
    // QDir::Files alone does not list a FIFO; the System filter brings it in.
    ASSERT_EQ(aside.size(), 1);
    EXPECT_EQ(aside[0].size(), 36 + 8);
    struct stat info {};
    // lstat looks at the entry itself and opens nothing, so it cannot wait on the FIFO either.
    ASSERT_EQ(::lstat(QFile::encodeName(vault.folder() + u'/' + aside[0]).constData(), &info), 0);
    EXPECT_TRUE(S_ISFIFO(info.st_mode));
    EXPECT_EQ(vault.history(), (QList<Asset>{asset, kept}));
}

// A file larger than any record is unreadable, whatever size it claims, and is never read whole:
// history() skips it, local() raises, and save moves it aside like any unreadable copy.
TEST_F(StoreTest, FilesLargerThanAnyRecordAreUnreadable) {
    const Vault vault = alice();
    const Asset kept = assetOf(vault, 1), huge = assetOf(vault, 2);
    saveContent(vault, kept, u"one"_s);
    // 2^40 bytes, one tebibyte. The file is sparse and takes up next to no disk space, but reading
    // it whole would exhaust memory.
    makeSparse(vault.file(huge), qint64(1) << 40);

    EXPECT_EQ(vault.history(), QList<Asset>{kept});
    EXPECT_THROW(vault.local(huge), SystemError);
    const QByteArray box = vault.seal(huge, Content{u"new"_s, u"new"_s});
    vault.save(huge, box);
    EXPECT_EQ(vault.local(huge), box);
    EXPECT_EQ(QDir(vault.folder()).entryList({u"*.damaged"_s}).size(), 1);
    EXPECT_EQ(vault.history(), (QList<Asset>{huge, kept}));
}

// The limit is on the bytes: a valid record padded with white space to exactly the limit still reads.
TEST_F(StoreTest, ReadLimitBoundary) {
    const Vault vault = alice();
    const Asset asset = assetOf(vault, 1);
    // The largest content allowed still gives a record below the read limit, which leaves room for
    // the padding that follows.
    const QByteArray record = LocalRecord{asset, vault.seal(asset, contentOfSize(40000))}.encoded();
    for (const qsizetype size : {files::largestFile, files::largestFile + 1}) {
        SCOPED_TRACE(size);
        QFile::remove(vault.file(asset));
        // JSON permits white space after the value, so the padding changes the size of the file
        // and nothing about the record.
        writeBytes(vault.file(asset), record + QByteArray(size - record.size(), ' '));
        const bool within = size <= files::largestFile;
        // At exactly largestFile both history and local must succeed, and one byte more must fail
        // both. That shows the two share one limit.
        EXPECT_EQ(vault.history().contains(asset), within);
        EXPECT_EQ(failureOf([&] { vault.local(asset); }).isEmpty(), within);
    }
}

// Temporary files of our own naming that a killed save left behind go when a later save runs. Nothing
// else goes: not a recent one, whose writer may still be at work, nor anything that only looks alike.
TEST_F(StoreTest, SaveRemovesOldLeftoverTemporaryFiles) {
    constexpr int tenMinutes = 600;
    // The clean-up has to work whether or not the vault has listed its folder before. Each pass
    // starts from an empty stores folder, so the first cannot affect the second.
    for (const bool listedFirst : {false, true}) {
        SCOPED_TRACE(listedFirst ? "after a listing" : "before any listing");
        QDir(stores()).removeRecursively();
        const Vault vault = alice();
        const QString f = vault.folder() + u'/';
        // A fresh name is an upper-case UUID. Each of the others misses one condition for removal:
        // recent is too young, lower has the wrong case, damaged has a suffix, and link and folder
        // are not regular files.
        const QString leftover = files::freshName(), recent = files::freshName(), lower = files::freshName().toLower(),
                      damaged = files::freshName() + u".damaged"_s, link = files::freshName(),
                      folder = files::freshName();
        for (const QString &name : {leftover, recent, lower, damaged, u"notes"_s})
            writeBytes(f + name, "partial");
        QFile::link(f + u"notes"_s, f + link);
        QDir().mkdir(f + folder);
        // recent is left out on purpose. It has the right name and type, so its age alone must
        // save it.
        for (const QString &name : {leftover, lower, damaged, u"notes"_s, link, folder})
            backdate(f + name, tenMinutes);
        if (listedFirst)
            vault.history();

        const Asset asset = assetOf(vault, 1);
        // The save is what triggers the removal. Of everything written above, leftover is the one
        // name missing from the expected list.
        saveContent(vault, asset, u"x"_s);
        QStringList expected = {recent, lower,  damaged,       u"notes"_s,
                                link,   folder, u"identity"_s, vault.file(asset).section(u'/', -1)};
        if (listedFirst)
            expected.append(QString::fromLatin1(store::indexName)); // what the listing verified
        // The fresh names are random, so their order is not known until they are sorted.
        expected.sort();
        EXPECT_EQ(entries(vault.folder()), expected);
    }
}

TEST_F(StoreTest, RenamedFileIsIgnoredByHistoryAndRefusedByLocal) {
    const Vault vault = alice();
    const Asset two = assetOf(vault, 2), three = assetOf(vault, 3);
    saveContent(vault, two, u"two"_s);
    // The record inside still says revision 2 while the name says 3. Both must agree, or a renamed
    // file could pass for a newer revision.
    QFile::rename(vault.file(two), vault.file(three));
    EXPECT_TRUE(vault.history().isEmpty());
    EXPECT_EQ(failureOf([&] { vault.local(three); }), verificationFailed);
    // A copy under another item's name likewise.
    const Asset otherItem = assetOf(vault, 2, u"ffeeddccbbaa99887766554433221100"_s);
    // Here the revision in the name matches the record again and only the item differs, so the
    // item is compared as well.
    QFile::copy(vault.file(three), vault.file(otherItem));
    EXPECT_TRUE(vault.history().isEmpty());
    EXPECT_EQ(failureOf([&] { vault.local(otherItem); }), verificationFailed);
}

TEST_F(StoreTest, HistoryListsReadableRevisionsHighestFirst) {
    const Vault vault = alice();
    EXPECT_TRUE(vault.history().isEmpty());
    const QString itemB = u"ffeeddccbbaa99887766554433221100"_s;
    // Saved out of order, with two items, two kinds and one revision issued by Bob: the listing
    // covers the whole store, not just the vault's own item or key. Revision 10 shows that the
    // order is numeric, as it would sort before 2 as text.
    const QList<Asset> saved = {assetOf(vault, 1), assetOf(vault, 3), assetOf(vault, 2, itemB, kindNote),
                                assetOf(vault, 10), Asset{itemB, kindNote, person(u"bob"_s).issuer, 4}};
    for (const Asset &asset : saved)
        saveContent(vault, asset, QString::number(asset.revision));

    // Everything else in the folder is not part of the store.
    const QString f = vault.folder();
    writeBytes(f + u"/00112233445566778899aabbccddeeff-7.sealed"_s, "not json");
    // This file and the next two hold the bytes of a valid record, so nothing but their names can
    // keep them out of the listing.
    writeBytes(f + u"/.sealed"_s, readBytes(vault.file(saved[0])));
    writeBytes(f + u"/00112233445566778899aabbccddeeff-8.sealed.bak"_s, readBytes(vault.file(saved[0])));
    writeBytes(f + u"/6F1D0C6E-4C0B-4E0F-9D4A-2B1C8E7F6A5B"_s, readBytes(vault.file(saved[0])));
    writeBytes(f + u"/6F1D0C6E-4C0B-4E0F-9D4A-2B1C8E7F6A5C.damaged"_s, "x");
    // A folder and a symbolic link under revision names. The link leads to a readable record of
    // revision 3, yet is not listed as 11.
    QDir().mkpath(f + u"/00112233445566778899aabbccddeeff-9.sealed"_s);
    QFile::link(vault.file(saved[1]), f + u"/00112233445566778899aabbccddeeff-11.sealed"_s);

    const QList<Asset> history = vault.history();
    // The size is asserted first. With every saved asset found below, equal sizes mean that
    // nothing extra was listed.
    ASSERT_EQ(history.size(), saved.size());
    for (qsizetype i = 1; i < history.size(); ++i)
        EXPECT_GE(history[i - 1].revision, history[i].revision);
    for (const Asset &asset : saved)
        EXPECT_TRUE(history.contains(asset));
    EXPECT_EQ(history.front().revision, 10);
}

// A box that authenticates but does not open to content is not a revision.
TEST_F(StoreTest, HistorySkipsBoxesThatDoNotOpenToContent) {
    const Vault vault = alice();
    const QByteArray root = person(u"alice"_s).root;
    // Escapes, members in another order, an unknown extra member and a long text are fine. Not
    // fine are a missing, repeated or non-string member, invalid UTF-8 (0xc3 must be followed by a
    // continuation byte, which 0x28 is not), a raw tab, which JSON wants escaped, and anything but
    // an object.
    const std::pair<QByteArray, bool> plaintexts[] = {
        {R"({"title":"a","text":"b"})", true},
        {R"({"text":"line\nbreak \u00e9 \"q\"","title":"a","extra":[1]})", true},
        {"{\"title\":\"a\",\"text\":\"" + QByteArray(5000, 'x') + "\"}", true},
        {R"({"title":"a"})", false},
        {R"({"title":"a","text":1})", false},
        {R"({"title":"a","text":"b","text":"c"})", false},
        {"{\"title\":\"a\",\"text\":\"\xc3\x28\"}", false},
        {"{\"title\":\"a\",\"text\":\"tab\there\"}", false},
        {R"(["a","b"])", false},
        {"not json", false},
        {"", false},
    };
    QList<Asset> listed;
    qint64 revision = 0;
    for (const auto &[plaintext, opens] : plaintexts) {
        const Asset asset = assetOf(vault, ++revision);
        const QString ctx = vault.context(asset);
        // vault.seal takes only valid content, so the box is made here by hand: the key derived
        // from local|context|person, and the context bound as associated data. The rows marked
        // true prove that this recipe matches the vault's own.
        const QByteArray box =
            crypto::seal(derive(root, u"local|"_s + ctx + u'|' + vault.person()), plaintext, utf(ctx));
        writeBytes(vault.file(asset), LocalRecord{asset, box}.encoded());
        // Revisions rise with the rows and history lists the highest first, so each one goes to
        // the front.
        if (opens)
            listed.prepend(asset);
    }
    EXPECT_EQ(vault.history(), listed);
}

TEST_F(StoreTest, HistoryOfAMissingFolderRaises) {
    const Vault vault = alice();
    // Constructing the vault creates the folder, so it can only be removed afterwards. A missing
    // folder must raise and not look like an empty store.
    QDir(vault.folder()).removeRecursively();
    EXPECT_THROW(vault.history(), SystemError);
}

TEST_F(StoreTest, LocalOfAMissingRevisionRaisesAPlatformError) {
    const Vault vault = alice();
    // No file at all is a system error, unlike a file under the wrong name, which gives
    // verificationFailed.
    EXPECT_THROW(vault.local(assetOf(vault, 5)), SystemError);
}

} // namespace
