// SPDX-License-Identifier: GPL-3.0-or-later
// The item editor and the item list: what is shown, offered and enabled for each state of the draft,
// for the owner and for a member, for one's own revisions and for received ones; and the rows of the list.

#include "ItemsFixture.h"

#include "screens/items/ItemEditor.h"
#include "screens/items/ProjectItems.h"
#include "work/FolderSelection.h"
#include "work/Items.h"
#include "work/OpenProject.h"

#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>

using namespace Qt::Literals::StringLiterals;

namespace tl::test {
namespace {

using namespace screens;

// Goes into the issuer field of an Asset, the field that announcedOnly further down fills with
// vault()->issuer(). A revision that carries it therefore counts as neither window's own.
const QString someoneElse = QString(64, u'e');

// Both helpers take the window to act in, so one table can drive the owner and the member alike.
// saved goes through the store and needs a settle; received only writes to the draft, so nothing
// is stored and nothing runs.
class ItemsEditor : public ItemsScreenTest {
protected:
    // A new item of this kind saved through the model, then loaded again as a click on its row would.
    static Asset saved(Window &person, const QString &kind, const QString &title, const QString &body) {
        // Cleared first so that the save makes a new item. With an item still open, an edit and a
        // save give its next revision instead, as the list test relies on to reach v2.
        Model &model = person.m();
        model.clear();
        model.draft().setKind(kind);
        editTitle(model, title);
        editBody(model, body);
        // The save runs as an operation of the model, so its message and the selected item are
        // read after settle has waited for it.
        model.run([&model](Cancel cancel) { return save(model, cancel); });
        EXPECT_TRUE(person.settle());
        EXPECT_EQ(model.message(), savedHereText);
        // A copy, not a reference: read loads the same item into the draft again, and the caller
        // still needs the asset as the save left it.
        const Asset asset = *model.draft().selectedItem();
        read(model, asset);
        return asset;
    }
    // A revision of someone else's loaded into the editor, as read leaves one that is stored here.
    static void received(Window &person, const QString &kind, const QString &body) {
        // The same clear as in saved, so nothing typed for an earlier case is left. The kind is
        // then given twice, in the asset and in the draft, because the two hold it separately and
        // the draft does not take it from the asset here.
        Model &model = person.m();
        model.clear();
        model.draft().setSelectedItem(Asset{QString(32, u'a'), kind, someoneElse, 3});
        model.draft().setKind(kind);
        model.draft().setTitle(u"From a teammate"_s);
        model.draft().setBody(body);
    }
};

// Runs a table of drafts against the two windows, then checks by hand what a table of names cannot
// say: read-only against disabled, the order of two buttons, and the list being locked while there
// are edits. Both windows live through all cases; every setup begins with a clear, directly or in
// saved and received, so no case depends on the one before.
TEST_F(ItemsEditor, WhatTheEditorOffersFollowsTheDraft) {
    Window &owner = atProjectItems(u"hybrid"_s);
    Window &member = joinAsMember(owner);
    // Two files packed into one text that serves as the body of an ordinary note. The editor must
    // tell from the body alone that it holds files, since the kind is kindNote as for any other
    // note.
    const QString bundle = SharedFile::text({{u"docs/a.md"_s, "hi"}, {u"src/main.c"_s, "int main;"}});

    // One row of the table. The two visibility lists are checked strictly, while a name in the two
    // enabled lists is passed over if no widget is found for it; a name that has to be there
    // belongs in shown too. An empty list checks nothing.
    struct Case {
        const char *name;
        bool byOwner;
        std::function<void(Window &)> setup;
        QStringList shown;
        QStringList hidden;
        QStringList enabled;
        QStringList disabled;
    };
    const QString title = localTitleText;
    // Goes with unsaved edits: hidden for owner-new and owner-own-note, shown for owner-typed.
    const QString note = lockingNoteText;
    // The rows are best read in pairs. From owner-new to owner-typed a single x brings in Discard
    // edits, enables Save changes and disables New item. From owner-own-note to
    // owner-own-credential the text editor, import and export give way to the password field and
    // Reveal.
    const QList<Case> cases = {
        {"owner-new",
         true,
         [](Window &w) { w.m().clear(); },
         {addNoteText, noteOptionText, passwordOptionText, title, contentName, importText, saveChangesText},
         {discardEditsText, note, exportText, revealText, passwordPlaceholder},
         {noteOptionText, title, importText, newItemText, chooseFolderText},
         {saveChangesText}},
        {"owner-typed",
         true,
         [&](Window &w) {
             // The title goes in through the window's own field, not through the model, so the
             // draft becomes dirty the way it does for a person.
             w.m().clear();
             w.type(localTitleText, u"x"_s);
         },
         // The heading stays as the first character is typed: nothing moves under the person's hands.
         {addNoteText, saveChangesText, discardEditsText, note, importText},
         {exportText},
         {saveChangesText, discardEditsText},
         {newItemText, noteOptionText, passwordOptionText, importText, chooseFolderText}},
        {"owner-new-credential",
         true,
         [](Window &w) {
             // Picking the kind is a click too, and by itself is no edit worth saving: the row
             // expects Save changes to stay disabled after it.
             w.m().clear();
             EXPECT_TRUE(w.click(passwordOptionText));
         },
         {passwordPlaceholder, revealText, saveChangesText},
         {contentName, importText, exportText},
         {passwordPlaceholder, title},
         {saveChangesText}},
        {"owner-own-note",
         true,
         [](Window &w) { saved(w, kindNote, u"Plan"_s, u"meet at nine"_s); },
         {contentName, importText, exportText, saveChangesText, passwordOptionText},
         {addNoteText, revealText, discardEditsText, note},
         {title, contentName, importText, exportText},
         {noteOptionText, passwordOptionText, saveChangesText}},
        {"owner-own-credential",
         true,
         [](Window &w) { saved(w, kindCredential, u"Deploy key"_s, u"hunter2"_s); },
         {passwordPlaceholder, revealText, saveChangesText, passwordOptionText},
         {contentName, importText, exportText},
         {title, passwordPlaceholder},
         {passwordOptionText, noteOptionText}},
        {"owner-broken-bundle",
         true,
         [](Window &w) { saved(w, kindNote, u"Odd"_s, SharedFile::prefix + u"[{oops"_s); },
         {contentName, exportText},
         {downloadText},
         {contentName},
         {}},
        {"owner-bundle",
         true,
         [&](Window &w) { saved(w, kindNote, u"Files · app · 2"_s, bundle); },
         {downloadText, u"docs/a.md"_s, u"src/main.c"_s, exportText, saveChangesText},
         {contentName, passwordPlaceholder},
         {downloadText},
         {}},
        {"member-new",
         false,
         [](Window &w) { w.m().clear(); },
         {addNoteText, noteOptionText, contentName, importText},
         {passwordOptionText},
         {noteOptionText, title},
         {}},
        {"member-received-credential",
         false,
         [](Window &w) { received(w, kindCredential, u"hunter2"_s); },
         {passwordOptionText, passwordPlaceholder, revealText, title},
         {saveChangesText, importText, exportText, contentName, addNoteText},
         {revealText},
         {passwordPlaceholder, passwordOptionText, noteOptionText}},
        {"member-received-note",
         false,
         [](Window &w) { received(w, kindNote, u"read me"_s); },
         {contentName, title},
         {saveChangesText, importText, exportText, passwordOptionText, revealText},
         {},
         {noteOptionText}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Window &person = c.byOwner ? owner : member;
        c.setup(person);
        // A setup that only clears or fills the draft does not settle, so the events it leaves
        // waiting get their turn here before visibility is read.
        pump();
        for (const QString &name : c.shown)
            EXPECT_TRUE(person.shows(name)) << "not shown: " << name.toStdString();
        for (const QString &name : c.hidden)
            EXPECT_FALSE(person.shows(name)) << "shown: " << name.toStdString();
        // Enabled and shown are separate questions. member-new, for one, expects the title to be
        // enabled without listing it as shown, and a missing widget would go unreported by this
        // loop.
        for (const QString &name : c.enabled) {
            if (QWidget *widget = person.find(name)) {
                EXPECT_TRUE(widget->isEnabled()) << "disabled: " << name.toStdString();
            }
        }
        for (const QString &name : c.disabled) {
            if (QWidget *widget = person.find(name)) {
                EXPECT_FALSE(widget->isEnabled()) << "enabled: " << name.toStdString();
            }
        }
        shot(person, QString::fromLatin1(c.name));
    }

    // A received revision is shown as read-only text, not in an editor; its title is a value to read.
    received(member, kindNote, u"read me"_s);
    // The type in find matters: it asks for the plain text editor itself, so that its read-only
    // flag and text can be read.
    auto *text = member.find<QPlainTextEdit>(contentName);
    ASSERT_TRUE(text);
    EXPECT_TRUE(text->isReadOnly());
    EXPECT_EQ(text->toPlainText(), u"read me"_s);
    auto *receivedTitle = member.find<QLineEdit>(localTitleText);
    ASSERT_TRUE(receivedTitle);
    EXPECT_TRUE(receivedTitle->isReadOnly());
    // Read-only and yet enabled: the text can still be selected and copied, which a disabled field
    // would not allow.
    EXPECT_TRUE(receivedTitle->isEnabled());
    EXPECT_EQ(receivedTitle->text(), u"From a teammate"_s);
    member.m().clear();
    pump();
    // The same pointer as before the clear. The field is reused from draft to draft, so the
    // read-only state has to be taken back, not just set.
    EXPECT_FALSE(receivedTitle->isReadOnly()) << "a new item's title is typed";
    // While the draft is dirty the list cannot be clicked; "Save changes" comes before "Discard edits".
    owner.m().clear();
    owner.type(localTitleText, u"x"_s);
    // Clicking a row loads that item into the draft, which would drop what has been typed; hence
    // the lock until the edits are saved or discarded.
    EXPECT_FALSE(itemList(owner)->view()->isEnabled());
    auto *save = owner.find<QPushButton>(saveChangesText);
    auto *discard = owner.find<QPushButton>(discardEditsText);
    ASSERT_TRUE(save && discard);
    // Positions are mapped to the window's root, since x() alone is relative to each button's own
    // parent and could not be compared between two parents.
    EXPECT_LT(save->mapTo(&owner.root(), QPoint(0, 0)).x(), discard->mapTo(&owner.root(), QPoint(0, 0)).x());
    EXPECT_EQ(save->height(), discard->height());
    ASSERT_TRUE(owner.click(discardEditsText));
    EXPECT_TRUE(itemList(owner)->view()->isEnabled());
    EXPECT_FALSE(owner.m().draft().dirty());
    EXPECT_TRUE(owner.m().draft().title().isEmpty());
}

// The draft has to outlive two operations that touch the workspace: a save that ends without
// storing anything, and a refresh that brings in a new state. Fields and draft are both checked,
// because an editor rebuilt by the refresh could lose the text while the model kept it.
TEST_F(ItemsEditor, ARefreshOrAFailedSaveKeepsTheDraft) {
    Window &owner = atProjectItems(u"hybrid"_s);
    ASSERT_TRUE(owner.click(passwordOptionText));
    owner.type(localTitleText, u"Deploy key"_s);
    owner.type(passwordPlaceholder, u"hunter2-first"_s);
    // The owner prompt fails: nothing is saved and the draft stays as typed.
    owner.platform().auth.outcomes = {OwnerAuthMemory::Outcome::fail};
    // Saving a credential asks for the owner, and the single queued outcome answers that one
    // prompt.
    ASSERT_TRUE(owner.click(saveChangesText));
    ASSERT_TRUE(owner.settle());
    EXPECT_EQ(owner.m().message(), ownerAuthUnavailableText);
    ASSERT_TRUE(owner.click(refreshText));
    ASSERT_TRUE(owner.settle());
    // Compared by its start, because more text follows the caption.
    EXPECT_TRUE(owner.m().message().startsWith(checkedAtText));
    EXPECT_TRUE(owner.m().draft().dirty());
    EXPECT_EQ(owner.find<QLineEdit>(localTitleText)->text(), u"Deploy key"_s);
    EXPECT_EQ(owner.find<QLineEdit>(passwordPlaceholder)->text(), u"hunter2-first"_s);
    // No row means that the failed save left no item behind, not even an empty one.
    EXPECT_TRUE(rows(owner).isEmpty());
    shot(owner, u"kept"_s);
}

// Follows one window through reveal, hide, import, save and export. The order counts: import is
// not offered for a credential, and export is not offered while a draft is new or has edits.
TEST_F(ItemsEditor, RevealImportAndExportRunTheirOperations) {
    Window &owner = atProjectItems(u"hybrid"_s);
    saved(owner, kindCredential, u"Deploy key"_s, u"hunter2"_s);
    // Held across reveal and hide, so the later checks prove that one and the same widget changes
    // its echo mode and no second field takes its place. Its text is the credential from the
    // start; the echo mode alone masks it.
    auto *secret = owner.find<QLineEdit>(passwordPlaceholder);
    ASSERT_TRUE(secret);
    EXPECT_EQ(secret->text(), u"hunter2"_s);
    EXPECT_EQ(secret->echoMode(), QLineEdit::Password);

    // Reveal asks for owner authentication; then the credential shows in its own field, which keeps its
    // place and height, and Hide masks it again.
    owner.platform().auth.reasons.clear();
    pump(); // the layout after the save, before its place is taken
    const QRect masked = secret->geometry();
    ASSERT_TRUE(owner.click(revealText));
    ASSERT_TRUE(owner.settle());
    // The whole list is compared: exactly one prompt, with this reason. The prompts of the earlier
    // save were cleared away above.
    EXPECT_EQ(owner.platform().auth.reasons, QStringList{revealReason});
    EXPECT_EQ(owner.m().message(), keepCredentialsOutText);
    EXPECT_EQ(secret->echoMode(), QLineEdit::Normal);
    EXPECT_EQ(secret->text(), u"hunter2"_s);
    EXPECT_EQ(secret->geometry(), masked);
    EXPECT_FALSE(owner.shows(contentName));
    shot(owner, u"revealed"_s);
    ASSERT_TRUE(owner.click(hideText));
    ASSERT_TRUE(owner.settle());
    EXPECT_EQ(secret->echoMode(), QLineEdit::Password);
    EXPECT_FALSE(owner.shows(contentName));

    // Import replaces the draft with a chosen file; the save panel writes the plaintext copy.
    QTemporaryDir files;
    const QString chosen = QDir(files.path()).filePath(u"notes.md"_s);
    QFile file(chosen);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("# Notes\nfirst line\n");
    // Closing flushes what QFile has buffered; without it the import could find the file empty.
    file.close();
    // Leaves the open credential, whose editor has no import button, for a new note.
    ASSERT_TRUE(owner.click(newItemText));
    owner.platform().panel.openAnswers = {chosen};
    ASSERT_TRUE(owner.click(importText));
    ASSERT_TRUE(owner.settle());
    // The import ends in a draft to look over, not in a stored item. Discard edits is therefore on
    // offer, and the test still has to save.
    EXPECT_EQ(owner.m().message(), importReviewText);
    EXPECT_EQ(owner.find<QLineEdit>(localTitleText)->text(), u"notes.md"_s);
    EXPECT_EQ(owner.find<QPlainTextEdit>(contentName)->toPlainText(), u"# Notes\nfirst line\n"_s);
    EXPECT_TRUE(owner.shows(discardEditsText));
    ASSERT_TRUE(owner.click(saveChangesText));
    ASSERT_TRUE(owner.settle());
    EXPECT_EQ(owner.m().message(), savedHereText);

    const QString target = QDir(files.path()).filePath(u"copy.md"_s);
    owner.platform().panel.saveAnswers = {target};
    ASSERT_TRUE(owner.click(exportText));
    ASSERT_TRUE(owner.settle());
    EXPECT_EQ(owner.m().message(), plaintextSavedText);
    // The suggestion is checked against a constant and not against the title, which is notes.md at
    // this point.
    EXPECT_EQ(owner.platform().panel.saveRequests.last().suggestedName, contentExportName);
    QFile copy(target);
    ASSERT_TRUE(copy.open(QIODevice::ReadOnly));
    EXPECT_EQ(copy.readAll(), "# Notes\nfirst line\n");
}

// Covers where a row's text comes from: the store for a revision kept here, the id for one that is
// merely announced.
TEST_F(ItemsEditor, TheListShowsEachItemAtItsNewestRevision) {
    Window &owner = atProjectItems(u"hybrid"_s);
    const Asset plan = saved(owner, kindNote, u"Plan"_s, u"meet at nine"_s);
    // The next revision of the same item: one row, at v2.
    editBody(owner.m(), u"meet at ten"_s);
    ASSERT_TRUE(owner.click(saveChangesText));
    ASSERT_TRUE(owner.settle());
    saved(owner, kindCredential, u"Deploy key"_s, u"hunter2"_s);
    const QString here = onThisComputerText;
    // Each row is a pair of title and detail. The detail begins with context for a note and vault
    // for a credential, then gives the newest revision: Plan was saved twice and so has one row at
    // v2.
    EXPECT_EQ(rows(owner), (QList<QPair<QString, QString>>{{u"Plan"_s, u"context · v2 · "_s + here},
                                                           {u"Deploy key"_s, u"vault · v1 · "_s + here}}));
    EXPECT_EQ(owner.root().findChild<QLabel *>(u"itemListRole"_s)->text(), u"Project owner"_s);
    EXPECT_EQ(owner.root().findChild<QLabel *>(u"itemListStorage"_s)->text(), u"Backups on request"_s);

    // Clicking a row loads it; the row of the open item is marked.
    ASSERT_TRUE(clickRow(owner, u"Plan"_s));
    // Compares the item id alone, since plan is the asset of the first revision and the click
    // opens the second.
    EXPECT_EQ(owner.m().draft().selectedItem()->item, plan.item);
    EXPECT_EQ(owner.m().message(), localRevisionText + u'2');
    EXPECT_EQ(itemList(owner)->items()->selectedRow(), 0);
    shot(owner, u"two-items"_s);

    // A revision that the store cannot open is listed by the start of its id; a refresh of an unchanged
    // project opens nothing for the titles.
    const Asset announcedOnly{QString(32, u'b'), kindNote, owner.m().vault()->issuer(), 7};
    Status status = *owner.m().state();
    // The list of assets is optional in the status, so an absent one counts as empty before the
    // extra asset is added.
    status.assets = status.assets.value_or(QList<Asset>()) << announcedOnly;
    owner.m().setState(status);
    // The id is 32 times b and the row shows its first 12. The new row comes ahead of the two
    // stored ones.
    EXPECT_EQ(rows(owner).first(),
              (QPair<QString, QString>{u"bbbbbbbbbbbb"_s, u"context · v7 · "_s + updateAvailableText}));
    ASSERT_TRUE(owner.click(refreshText));
    ASSERT_TRUE(owner.settle());
    // The extra asset was put into the state by hand; the refresh replaces that state, so the two
    // saved items are what is left.
    EXPECT_EQ(rows(owner).size(), 2);
    EXPECT_EQ(itemList(owner)->items()->lookups(), 0) << "a title was decrypted for the list";

    // The kept titles go with the workspace when the project locks.
    QPointer<ItemListModel> items = itemList(owner)->items();
    owner.m().lock();
    // A QPointer turns null when its object is destroyed. The wait allows for a deletion that
    // happens after lock has returned.
    EXPECT_TRUE(spin([&] { return items.isNull(); }));
}

// Role and storage are two separate labels, both drawn from the status.
TEST_F(ItemsEditor, TheFooterNamesTheRoleAndTheStorage) {
    struct Case {
        QString mode;
        bool owner;
        bool configured;
        QString role, storage;
    };
    // The mode decides before the storage flag: private with storage configured still reads as
    // local copies only.
    const Case cases[] = {
        {u"private"_s, true, true, u"Project owner"_s, u"Local copies only"_s},
        {u"hybrid"_s, true, true, u"Project owner"_s, u"Backups on request"_s},
        {u"cloud"_s, false, false, u"Project member"_s, u"Backup service offline"_s},
    };
    Window &owner = atProjectItems(u"hybrid"_s);
    // One window serves every case. It was opened by the real owner, so the member's labels in the
    // last case can come from the status alone.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.mode.toStdString());
        // Starts from the present state so that the other fields keep real values. All three
        // varied fields are set each time, so nothing carries over from the previous case.
        Status status = *owner.m().state();
        status.mode = c.mode;
        status.owner = c.owner;
        status.storageConfigured = c.configured;
        owner.m().setState(status);
        EXPECT_EQ(owner.root().findChild<QLabel *>(u"itemListRole"_s)->text(), c.role);
        EXPECT_EQ(owner.root().findChild<QLabel *>(u"itemListStorage"_s)->text(), c.storage);
        EXPECT_EQ(owner.shows(rotationText), c.owner) << "the rotation checklist is the owner's";
    }
}

} // namespace
} // namespace tl::test
