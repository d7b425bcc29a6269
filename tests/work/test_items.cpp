// SPDX-License-Identifier: GPL-3.0-or-later
// The draft: assets and ownership, read, save with its rules, import, exports and the reveal.

#include "WorkFixture.h"

#include "work/Items.h"
#include "work/OpenProject.h"
#include "work/Sharing.h"

#include "vault/Files.h"

#include <QDir>
#include <QFile>

#include <limits>

#include <sys/stat.h>

using namespace Qt::Literals::StringLiterals;

namespace tl {
namespace {

using test::failureOf;
using test::noFailure;
using test::ScriptedAnswer;
using Outcome = OwnerAuthMemory::Outcome;

// Runs the draft's operations against a real vault in a temporary folder, with a scripted server,
// file panel and owner prompt. A test usually fills the draft, scripts the answers the operation
// will meet, runs it through failureOf, and then compares the draft, the status message, the
// vault's history and the number of publish requests. A revision must be announced by the service
// before the next one can be saved on top of it, so tests that save twice call announce in
// between.
class ItemsTest : public test::WorkFixture {
protected:
    // Gives tests direct access to the store, so they can plant revisions and read results back
    // without going through the draft.
    std::optional<Vault> vault;

    // Publishing succeeds by default with an empty JSON object; a test that wants the announcement
    // to fail scripts another answer for the same path.
    void SetUp() override {
        WorkFixture::SetUp();
        vault = openVault();
        server.answer(path(u"publish"_s), ScriptedAnswer::json("{}"));
    }
    // Goes through the edit functions, so the draft also ends up marked as edited. It does not
    // touch the selected item: a save after it makes a new item or a next revision depending on
    // what was selected before.
    void draft(const QString &title, const QString &body, const QString &kind = kindNote) {
        editTitle(*model, title);
        editBody(*model, body);
        model->draft().setKind(kind);
    }
    // Counts since the start of the test, failed announcements included, so tests that publish
    // more than once compare with an earlier count.
    int publishes() const { return int(server.requests(path(u"publish"_s)).size()); }
    // Uses EXPECT rather than ASSERT because a fatal assertion needs a function that returns void.
    // The file is closed, and so flushed, when it goes out of scope on return, before the caller
    // uses the path.
    QString writeFile(const QString &name, const QByteArray &bytes) const {
        const QString file = tmp.filePath(name);
        QFile out(file);
        EXPECT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(bytes);
        return file;
    }
};

TEST_F(ItemsTest, AssetsKeepTheHighestRevisionOfEachItem) {
    const QString shared = hex(random(16));
    const Asset local2 = stored(*vault, kindNote, 2, shared);
    const Asset localOnly = stored(*vault, kindNote, 1);
    Status answer = status;
    const Asset announced3{shared, kindNote, vault->issuer(), 3};
    const Asset serviceOnly{hex(random(16)), kindCredential, hex(random(32)), 5};
    // The shared item is known at revision 2 here and at 1 and 3 from the service, so 3 must win
    // whatever the order in the list. The other two items are each known to one side only and must
    // both survive the merge.
    answer.assets = QList<Asset>{{shared, kindNote, vault->issuer(), 1}, announced3, serviceOnly};
    model->setState(answer);
    // The expected order runs from the highest revision down: 5, 3, 1.
    EXPECT_EQ(assets(*model), (QList<Asset>{serviceOnly, announced3, localOnly}));
    (void)local2;

    // Without an asset list from the service only local revisions remain, so the shared item falls
    // back from 3 to 2.
    model->setState(Status{status.person, status.mode, true, true, std::nullopt, {}, {}, {}, {}});
    EXPECT_EQ(assets(*model), (QList<Asset>{local2, localOnly}));
}

TEST_F(ItemsTest, MineOnlyForNewItemsAndThisDevicesRevisions) {
    // Nothing is selected, so the draft would become a new item, which counts as one's own.
    EXPECT_TRUE(mine(*model));
    model->draft().setSelectedItem(Asset{hex(random(16)), kindNote, vault->issuer(), 1});
    EXPECT_TRUE(mine(*model));
    model->draft().setSelectedItem(Asset{hex(random(16)), kindNote, hex(random(32)), 1});
    EXPECT_FALSE(mine(*model));
    model->draft().setSelectedItem(Asset{hex(random(16)), kindNote, vault->issuer(), 1});
    // With no open vault there is no issuer to compare with, so even an item this device issued is
    // no longer its own.
    model->setVault(std::nullopt);
    EXPECT_FALSE(mine(*model));
}

TEST_F(ItemsTest, DraftBindingsMarkTheDraftEdited) {
    editTitle(*model, u"t"_s);
    EXPECT_TRUE(model->draft().dirty());
    // Cleared between the two edits so that each one has to set the flag by itself.
    model->draft().setDirty(false);
    editBody(*model, u"b"_s);
    EXPECT_TRUE(model->draft().dirty());
    EXPECT_EQ(model->draft().title(), u"t"_s);
    EXPECT_EQ(model->draft().body(), u"b"_s);
}

TEST_F(ItemsTest, ReadLoadsARevisionOrSaysThereIsNoLocalCopy) {
    const Asset asset = stored(*vault, kindCredential, 3, {}, u"Mail"_s, u"hunter2"_s);
    // Leftover text makes sure that read replaces the draft rather than filling gaps in it.
    draft(u"old"_s, u"old"_s);
    read(*model, asset);
    EXPECT_EQ(model->draft().selectedItem(), asset);
    EXPECT_EQ(model->draft().kind(), kindCredential);
    EXPECT_EQ(model->draft().title(), u"Mail"_s);
    EXPECT_EQ(model->draft().body(), u"hunter2"_s);
    EXPECT_FALSE(model->draft().dirty());
    EXPECT_EQ(model->message(), u"Local revision 3"_s);

    // A random item identifier that was never stored stands for a revision the service lists but
    // this device has not received.
    const Asset missing{hex(random(16)), kindNote, vault->issuer(), 1};
    draft(u"old"_s, u"old"_s);
    // A missing local copy is an ordinary outcome, not an error. The item is still selected, and
    // the old text is cleared so that it does not appear to belong to that item.
    EXPECT_NO_THROW(read(*model, missing));
    EXPECT_EQ(model->draft().selectedItem(), missing);
    EXPECT_EQ(model->draft().title(), QString());
    EXPECT_EQ(model->draft().body(), QString());
    EXPECT_EQ(model->message(), noLocalCopyText);
}

TEST_F(ItemsTest, NewItemGetsRevisionOneThenTwo) {
    draft(u"Note"_s, u"text"_s);
    ASSERT_EQ(failureOf(save(*model, {})), noFailure);
    ASSERT_TRUE(model->draft().selectedItem().has_value());
    const Asset first = *model->draft().selectedItem();
    EXPECT_EQ(first.revision, 1);
    // Item identifiers are 16 random bytes written as 32 hexadecimal digits; the parse below
    // checks the digits as well as the length.
    EXPECT_EQ(first.item.size(), 32);
    EXPECT_NO_THROW(parseHex(first.item, 16));
    EXPECT_EQ(first.issuer, vault->issuer());
    EXPECT_FALSE(model->draft().dirty());
    EXPECT_EQ(model->message(), savedHereText);
    EXPECT_EQ(model->local(), QList<Asset>{first});
    EXPECT_EQ(publishes(), 1);
    EXPECT_TRUE(platform->auth.reasons.isEmpty()) << "a note needs no owner authentication";

    // Without this the second save would be refused with publishFirstText, because the service
    // would not yet list revision 1.
    announce(first);
    editBody(*model, u"text 2"_s);
    ASSERT_EQ(failureOf(save(*model, {})), noFailure);
    EXPECT_EQ(*model->draft().selectedItem(), (Asset{first.item, kindNote, vault->issuer(), 2}));
    // Reads the sealed revision back from the store, which shows that the new text was written and
    // the untouched title carried over.
    EXPECT_EQ(vault->open(*model->draft().selectedItem(), vault->local(*model->draft().selectedItem())),
              (Content{u"Note"_s, u"text 2"_s}));
}

TEST_F(ItemsTest, SavePermissionFreshnessAndContentRules) {
    const Asset announcedNote = stored(*vault, kindNote);
    announce(announcedNote);
    const Asset unannounced = stored(*vault, kindNote);
    const Asset foreign{hex(random(16)), kindNote, hex(random(32)), 1};
    // A revision with no next one: the number is checked before it is counted up.
    const Asset lastRevision = stored(*vault, kindNote, std::numeric_limits<qint64>::max());
    announce(lastRevision);
    // Holds the same largest number as the revision above but is never announced, which tells the
    // order of the two checks apart.
    const Asset staleLastRevision = stored(*vault, kindNote, std::numeric_limits<qint64>::max());
    // An announced revision with a later one kept here only, and one with a later one announced.
    const Asset behind = stored(*vault, kindNote, 2);
    announce(behind);
    // Shares its item with the announced revision 2, so the service knows the item but not this
    // revision of it.
    const Asset unannouncedNext = stored(*vault, kindNote, 3, behind.item);
    // Revision 1 is what this device holds, while the service lists 2 for the same item.
    const Asset overtaken = stored(*vault, kindNote, 1);
    announce(Asset{overtaken.item, kindNote, vault->issuer(), 2});
    struct Case {
        const char *name;
        bool owner;
        // Empty means a new item; otherwise the revision the draft is based on.
        std::optional<Asset> selected;
        QString kind;
        QString title;
        QString body;
        QString failure;
    };
    // Some rows break two rules at once and so fix the order of the checks. A changed kind on an
    // unannounced revision gives loadNewestText, so the kind is judged before the announcement.
    // The largest revision gives publishFirstText while unannounced and verificationFailed once
    // announced, so the announcement is judged before the count. In the size row the body alone
    // has 40000 bytes, and the one-letter title takes the content past that.
    const QList<Case> cases = {
        {"member saves a credential", false, std::nullopt, kindCredential, u"t"_s, u"b"_s, verificationFailed},
        {"someone else's revision", true, foreign, kindNote, u"t"_s, u"b"_s, verificationFailed},
        // Saved here, never announced: announcing it is what mends it.
        {"a new item not announced", true, unannounced, kindNote, u"t"_s, u"b"_s, publishFirstText},
        {"a next revision not announced", true, unannouncedNext, kindNote, u"t"_s, u"b"_s, publishFirstText},
        {"the largest revision, not announced", true, staleLastRevision, kindNote, u"t"_s, u"b"_s, publishFirstText},
        // Another revision is newer: that one is to be loaded.
        {"a later revision announced", true, overtaken, kindNote, u"t"_s, u"b"_s, loadNewestText},
        {"kind changed", true, announcedNote, kindCredential, u"t"_s, u"b"_s, loadNewestText},
        {"not announced, kind changed", true, unannounced, kindCredential, u"t"_s, u"b"_s, loadNewestText},
        {"the largest revision", true, lastRevision, kindNote, u"t"_s, u"b"_s, verificationFailed},
        {"empty title", true, std::nullopt, kindNote, QString(), u"b"_s, contentRule},
        {"empty body", true, std::nullopt, kindNote, u"t"_s, QString(), contentRule},
        {"over 40000 bytes", true, std::nullopt, kindNote, u"t"_s, QString(40000, u'x'), contentRule},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Starts from the current state, so the announcements made above stay in place and only
        // the role changes.
        Status answer = *model->state();
        answer.owner = c.owner;
        model->setState(answer);
        model->draft().setSelectedItem(c.selected);
        // Called after the selection is set, so the edited flag checked below comes from this
        // row's own text.
        draft(c.title, c.body, c.kind);
        // Taken anew for each row, since the vault already holds the planted revisions.
        const QList<Asset> before = vault->history();
        EXPECT_EQ(failureOf(save(*model, {})), c.failure);
        EXPECT_EQ(vault->history(), before) << "nothing was written";
        EXPECT_TRUE(model->draft().dirty()) << "the draft is kept";
        EXPECT_EQ(model->draft().selectedItem(), c.selected);
    }
    // A refusal must come before any network traffic, so this covers all rows together.
    EXPECT_EQ(publishes(), 0);

    // A title of spaces is not empty; a member may save a note.
    Status member = *model->state();
    member.owner = false;
    model->setState(member);
    model->draft().setSelectedItem(std::nullopt);
    draft(u"   "_s, u"b"_s);
    EXPECT_EQ(failureOf(save(*model, {})), noFailure);
}

TEST_F(ItemsTest, CredentialSaveAsksTheOwnerFirst) {
    // A single scripted refusal; the second prompt finds the list used up and is granted.
    platform->auth.outcomes = {Outcome::refuse};
    draft(u"Key"_s, u"s3cret"_s, kindCredential);
    EXPECT_EQ(failureOf(save(*model, {})), localAuthenticationText);
    // The prompt comes before the write, so a refusal leaves the store untouched.
    EXPECT_TRUE(vault->history().isEmpty());
    EXPECT_EQ(platform->auth.reasons, QStringList{saveCredentialReason});

    EXPECT_EQ(failureOf(save(*model, {})), noFailure);
    EXPECT_EQ(model->draft().selectedItem()->kind, kindCredential);
    EXPECT_EQ(vault->history().size(), 1);
}

TEST_F(ItemsTest, AnEditDuringTheOwnerPromptStaysADraft) {
    draft(u"Key"_s, u"s3cret"_s, kindCredential);
    // Runs while the save is waiting for the owner, which is when a user could still type.
    platform->auth.duringPrompt = [this] { editBody(*model, u"s3cret, changed"_s); };
    EXPECT_EQ(failureOf(save(*model, {})), noFailure);
    ASSERT_EQ(vault->history().size(), 1);
    const Asset saved = vault->history().constFirst();
    // The save must take its text before the prompt opens. Reading the draft afterwards would
    // store text the owner had not been asked about.
    EXPECT_EQ(vault->open(saved, vault->local(saved)).text, u"s3cret"_s) << "the revision holds what was confirmed";
    EXPECT_EQ(model->draft().body(), u"s3cret, changed"_s);
    // Clearing the flag at the end of the save regardless would make the changed text look saved.
    EXPECT_TRUE(model->draft().dirty()) << "the later edit is not in any revision";
}

TEST_F(ItemsTest, FailedAnnouncementKeepsTheLocalRevision) {
    server.answer(path(u"publish"_s), ScriptedAnswer::empty(500));
    draft(u"Note"_s, u"text"_s);
    // Set beforehand to show that a new revision withdraws it, even though the announcement fails.
    model->sharing().setConsent(true);
    EXPECT_NE(failureOf(save(*model, {})), noFailure);
    // The revision is written and selected before it is announced, so a failed request costs the
    // announcement but not the work.
    ASSERT_TRUE(model->draft().selectedItem().has_value());
    const Asset saved = *model->draft().selectedItem();
    EXPECT_EQ(saved.revision, 1);
    EXPECT_FALSE(model->draft().dirty());
    EXPECT_FALSE(model->sharing().consent());
    EXPECT_EQ(vault->history(), QList<Asset>{saved});

    // Not announced yet: the next save is refused, says what mends it, and writes nothing.
    editBody(*model, u"more"_s);
    EXPECT_EQ(failureOf(save(*model, {})), publishFirstText);
    EXPECT_EQ(vault->history(), QList<Asset>{saved});

    // As the text says: the edit discarded, the revision announced, then the edit saves.
    server.answer(path(u"publish"_s), ScriptedAnswer::json("{}"));
    // The failed first attempt is already counted, so the check below compares with this number
    // instead of a fixed one.
    const int published = publishes();
    // Drops the unsaved edit, so that the draft read next is exactly the stored revision.
    model->clear();
    read(*model, saved);
    announce(saved); // as the service lists it once the announcement arrives
    EXPECT_EQ(failureOf(act(*model, actionAnnounce, {})), noFailure);
    EXPECT_EQ(publishes(), published + 1);
    editBody(*model, u"more"_s);
    EXPECT_EQ(failureOf(save(*model, {})), noFailure);
    EXPECT_EQ(model->draft().selectedItem()->revision, 2);
}

TEST_F(ItemsTest, ExpiredSessionSavesLocallyAndSignsOut) {
    // The session is known to have expired before the save starts, so the revision is kept locally
    // and no publish request is even tried.
    model->session().setSessionExpired(true);
    draft(u"Note"_s, u"text"_s);
    EXPECT_EQ(failureOf(save(*model, {})), noFailure);
    EXPECT_EQ(model->message(), savedLocallyText);
    // The save also drops the client, which leaves the user signed out with the work stored.
    EXPECT_FALSE(model->session().client().has_value());
    EXPECT_EQ(publishes(), 0);
    EXPECT_EQ(vault->history().size(), 1);
}

TEST_F(ItemsTest, ImportTakesOneSmallRegularUtf8File) {
    // The size limit is inclusive: 39000 bytes pass and 39001, in the next file, do not.
    const QString text = writeFile(u"notes.md"_s, QByteArray(39000, 'a'));
    const QString big = writeFile(u"big.md"_s, QByteArray(39001, 'a'));
    // The length is given because a zero byte would otherwise end the text after its first letter.
    const QString nul = writeFile(u"nul.txt"_s, QByteArray("a\0b", 3));
    // The last byte opens a three-byte UTF-8 sequence that never continues, so the file cannot be
    // decoded.
    const QString latin = writeFile(u"latin.txt"_s, "caf\xe9");
    const QString small = writeFile(u"small.txt"_s, "hi");
    const QString link = tmp.filePath(u"link.txt"_s);
    // The target would be accepted on its own, so a refusal can only be due to the link.
    ASSERT_TRUE(QFile::link(small, link));
    // Named like a text file, so that the name alone cannot be the reason for refusing it.
    const QString folder = tmp.filePath(u"folder.md"_s);
    ASSERT_TRUE(QDir().mkpath(folder));

    struct Case {
        QString file;
        QString failure;
    };
    const QList<Case> refused = {
        {big, importRuleText}, {link, importRuleText}, {folder, importRuleText}, {nul, verificationFailed}};
    for (const Case &c : refused) {
        // A known title and a cleared flag show that a refused import changes neither.
        model->draft().setTitle(u"kept"_s);
        model->draft().setDirty(false);
        platform->panel.openAnswers = {c.file};
        EXPECT_EQ(failureOf(importFile(*model, {})), c.failure) << c.file.toStdString();
        EXPECT_EQ(model->draft().title(), u"kept"_s);
        EXPECT_FALSE(model->draft().dirty());
    }
    platform->panel.openAnswers = {latin};
    const QString latinFailure = failureOf(importFile(*model, {}));
    EXPECT_NE(latinFailure, noFailure);
    // Undecodable text passes the file rules and fails later, so its message must differ from the
    // one for size and file type.
    EXPECT_NE(latinFailure, importRuleText);

    // The panel was cancelled: that is not a failure, and the draft stays as it was.
    platform->panel.openAnswers = {std::nullopt};
    EXPECT_EQ(failureOf(importFile(*model, {})), noFailure);
    EXPECT_EQ(model->draft().title(), u"kept"_s);

    // Import replaces title and body but must leave the chosen kind alone.
    model->draft().setKind(kindCredential);
    platform->panel.openAnswers = {text};
    EXPECT_EQ(failureOf(importFile(*model, {})), noFailure);
    EXPECT_EQ(model->draft().title(), u"notes.md"_s);
    EXPECT_EQ(model->draft().body(), QString(39000, u'a'));
    EXPECT_TRUE(model->draft().dirty());
    EXPECT_EQ(model->draft().kind(), kindCredential);
    EXPECT_EQ(model->message(), importReviewText);
    ASSERT_FALSE(platform->panel.openRequests.isEmpty());
    EXPECT_FALSE(platform->panel.openRequests.last().directories);
}

TEST_F(ItemsTest, ExportsNeverReplaceAFile) {
    // The non-ASCII letter takes two bytes in UTF-8, so the comparison below also checks the
    // encoding.
    model->draft().setBody(u"plain text ü"_s);
    const QString target = tmp.filePath(u"context.md"_s);
    platform->panel.saveAnswers = {target};
    EXPECT_EQ(failureOf(exportContent(*model, {})), noFailure);
    EXPECT_EQ(model->message(), plaintextSavedText);
    EXPECT_EQ(files::read(target), u"plain text ü"_s.toUtf8());
    struct stat info {};
    ASSERT_EQ(::stat(QFile::encodeName(target).constData(), &info), 0);
    // The mask drops the file type bits; what remains must let the owner read and write and nobody
    // else do anything.
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    const SavePanelRequest asked = platform->panel.saveRequests.last();
    EXPECT_EQ(asked.suggestedName, contentExportName);
    EXPECT_EQ(asked.message, contentExportWarning);

    // The same name again, and a link to another file: both fail, nothing changes.
    const QString other = writeFile(u"other.txt"_s, "other");
    const QString link = tmp.filePath(u"link.md"_s);
    ASSERT_TRUE(QFile::link(other, link));
    model->draft().setBody(u"new"_s);
    // The link covers writing through to a file elsewhere, which a check of the chosen path alone
    // could miss. The earlier message must stay, so that a failed export never reads as a finished
    // one.
    for (const QString &existing : {target, link}) {
        platform->panel.saveAnswers = {existing};
        model->setMessage(u"before"_s);
        EXPECT_NE(failureOf(exportContent(*model, {})), noFailure);
        EXPECT_EQ(model->message(), u"before"_s);
    }
    EXPECT_EQ(files::read(target), u"plain text ü"_s.toUtf8());
    EXPECT_EQ(files::read(other), QByteArray("other"));

    platform->panel.saveAnswers = {std::nullopt};
    EXPECT_EQ(failureOf(exportContent(*model, {})), noFailure);
    EXPECT_EQ(model->message(), exportCancelledText);

    const QString binary = tmp.filePath(u"shared.bin"_s);
    // One answer for each of the three exports below: a new file, the same path again, and a
    // cancelled panel.
    platform->panel.saveAnswers = {binary, binary, std::nullopt};
    // A zero byte and a byte that is invalid in UTF-8 show that the data is written raw, without
    // passing through text.
    const SharedFile file{u"src/a.c"_s, QByteArray("\0\xff", 2)};
    EXPECT_EQ(failureOf(exportBundleFile(*model, file, {})), noFailure);
    EXPECT_EQ(model->message(), localCopySavedText);
    EXPECT_EQ(files::read(binary), file.data);
    // The suggested name is a fixed one and not taken from the path inside the bundle, here
    // src/a.c.
    EXPECT_EQ(platform->panel.saveRequests.last().suggestedName, bundleFileExportName);
    EXPECT_EQ(platform->panel.saveRequests.last().message, bundleFileExportWarning);
    EXPECT_NE(failureOf(exportBundleFile(*model, SharedFile{u"x"_s, "y"}, {})), noFailure);
    EXPECT_EQ(files::read(binary), file.data);
    model->setMessage(u"before"_s);
    EXPECT_EQ(failureOf(exportBundleFile(*model, file, {})), noFailure);
    EXPECT_EQ(model->message(), u"before"_s) << "a cancelled bundle-file export says nothing";
}

TEST_F(ItemsTest, RevealNeedsTheOwnerHideDoesNot) {
    platform->auth.outcomes = {Outcome::refuse};
    EXPECT_EQ(failureOf(revealCredential(*model, {})), localAuthenticationText);
    EXPECT_FALSE(model->draft().reveal());
    // The refusal is used up, so the same call now succeeds. It must ask again rather than
    // remember the earlier answer.
    EXPECT_EQ(failureOf(revealCredential(*model, {})), noFailure);
    EXPECT_TRUE(model->draft().reveal());
    EXPECT_EQ(model->message(), keepCredentialsOutText);
    EXPECT_EQ(platform->auth.reasons, (QStringList{revealReason, revealReason}));
    // The content is showing, so this call hides it. The count of reasons stays at two because
    // hiding asks for nothing.
    EXPECT_EQ(failureOf(revealCredential(*model, {})), noFailure);
    EXPECT_FALSE(model->draft().reveal());
    EXPECT_EQ(platform->auth.reasons.size(), 2);
}

} // namespace
} // namespace tl
