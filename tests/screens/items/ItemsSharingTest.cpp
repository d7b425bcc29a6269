// SPDX-License-Identifier: GPL-3.0-or-later
// The sharing panel by side, owner, storage mode and kind, its reactions to the details shown, and its
// lines and menus; the device details with their safety codes and the key-store button.

#include "ItemsFixture.h"

#include "screens/items/DeviceDetails.h"
#include "screens/items/SharingPanel.h"
#include "screens/widgets/SafetyCode.h"
#include "screens/widgets/ValueText.h"
#include "vault/Encoding.h"
#include "work/Items.h"
#include "work/OpenProject.h"
#include "work/RememberKey.h"
#include "work/Sharing.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QMenu>
#include <QScrollArea>
#include <QScrollBar>
#include <QToolButton>

using namespace Qt::Literals::StringLiterals;

namespace tl::test {
namespace {

using namespace screens;

// Stands for somebody else's signing key: 64 characters, the length of 32 bytes in hex. An asset
// that carries it as issuer counts as received, because it differs from the key of the person in
// the window.
const QString otherIssuer = QString(64, u'e');
// The last field is false for both and true for the person in the window, as in `self` below; the
// recipient picker leaves out the one marked true.
const Person alice{QString(32, u'1'), u"alice@example.com"_s, false};
const Person bob{QString(32, u'2'), u"bob@example.com"_s, false};

// The helpers are static and take the window they act on. saveNew goes through the model, while
// choose and entries work on the real widgets.
class ItemsSharing : public ItemsScreenTest {
protected:
    // Saves a new item by way of the model, without clicks. The model is cleared first, so that
    // nothing from an earlier item ends up in this one. The save runs as a job, so settle() has to
    // come before the message is checked and before the draft is asked for the asset, which a
    // finished save leaves there as the selected item.
    static Asset saveNew(Window &person, const QString &kind, const QString &title) {
        Model &model = person.m();
        model.clear();
        model.draft().setKind(kind);
        editTitle(model, title);
        editBody(model, u"content of "_s + title);
        model.run([&model](Cancel cancel) { return save(model, cancel); });
        EXPECT_TRUE(person.settle());
        EXPECT_EQ(model.message(), savedHereText);
        return *model.draft().selectedItem();
    }
    // Picks a recipient with the keyboard, as a person would: Home goes to the first entry, then
    // Down is pressed until the text matches. The loop is bounded by the number of entries, so a
    // missing name ends in a failed check and not in an endless loop. ASSERT returns from this
    // helper alone, which is why callers wrap it in ASSERT_NO_FATAL_FAILURE.
    static void choose(const Window &window, const QString &entry) {
        auto *box = window.root().findChild<QComboBox *>(u"recipient"_s);
        ASSERT_TRUE(box && box->isVisible());
        box->setFocus(Qt::OtherFocusReason);
        QTest::keyClick(box, Qt::Key_Home);
        for (int i = 0; i < box->count() && box->currentText() != entry; ++i)
            QTest::keyClick(box, Qt::Key_Down);
        ASSERT_EQ(box->currentText(), entry);
    }
    // Lists the titles in menu order, so that a comparison checks the order too. The list is empty
    // when the window has no such button.
    static QStringList entries(const Window &window, const QString &menu) {
        QStringList titles;
        if (auto *button = window.find<QToolButton>(menu))
            for (QAction *action : button->menu()->actions())
                titles.append(action->text());
        return titles;
    }
};

TEST_F(ItemsSharing, WhatThePanelOffersDependsOnTheRevisionAndTheProject) {
    Window &owner = atProjectItems(u"hybrid"_s);
    const Asset note = saveNew(owner, kindNote, u"Plan"_s);
    const Asset credential = saveNew(owner, kindCredential, u"Deploy key"_s);
    // A copy of the state after both saves. Each case starts from it, so a change made for one row
    // does not leak into the next.
    const Status saved = *owner.m().state();

    // owner, mode, configured and announced shape the status; own decides how the asset is brought
    // on screen, and consent is set on the sharing draft afterwards.
    struct Case {
        const char *name;
        Asset asset;
        bool own;
        bool owner;
        QString mode;
        bool announced;
        bool configured;
        bool consent;
        // What is shown: "Publish update", the backup block, the consent toggle; whether the backup row
        // is enabled.
        bool publish, backups, consentToggle, backupEnabled;
    };
    // This asset was never saved here, so there is no local content to read; the loop selects it
    // directly instead.
    const Asset received{QString(32, u'c'), kindCredential, otherIssuer, 2};
    // The rows together show the rules. The backup block needs the project's owner, an own item
    // and a mode that allows it: a note has it under hybrid and cloud, a credential under cloud
    // alone. There the credential also gets the consent toggle, and its buttons stay disabled
    // until consent is given. Missing storage configuration leaves the block visible but disabled,
    // and an unannounced revision is what brings up the publish button.
    const Case cases[] = {
        {"own-note-hybrid", note, true, true, u"hybrid"_s, true, true, false, false, true, false, true},
        {"own-credential-hybrid", credential, true, true, u"hybrid"_s, true, true, false, false, false, false, false},
        {"own-credential-cloud", credential, true, true, u"cloud"_s, true, true, false, false, true, true, false},
        {"own-credential-cloud-consent", credential, true, true, u"cloud"_s, true, true, true, false, true, true, true},
        {"own-note-cloud-member", note, true, false, u"cloud"_s, true, true, false, false, false, false, false},
        {"own-note-private", note, true, true, u"private"_s, true, true, false, false, false, false, false},
        {"own-note-unconfigured", note, true, true, u"hybrid"_s, true, false, false, false, true, false, false},
        {"own-note-unannounced", note, true, true, u"hybrid"_s, false, true, false, true, true, false, true},
        {"received-credential", received, false, true, u"cloud"_s, true, true, false, false, false, false, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Status status = saved;
        status.owner = c.owner;
        status.mode = c.mode;
        status.storageConfigured = c.configured;
        // The asset list in the status is optional, so an absent one becomes an empty list before
        // the case's asset is taken out of it.
        QList<Asset> announced = saved.assets.value_or(QList<Asset>());
        if (!c.announced)
            announced.removeAll(c.asset);
        status.assets = announced;
        owner.m().setState(status);
        if (c.own) {
            read(owner.m(), c.asset);
        } else {
            // Does by hand what reading would do for a local item: the old draft is dropped, then
            // the asset and its kind are set. The kind has to be set as well, since it is a
            // separate field of the draft.
            owner.m().clear();
            owner.m().draft().setSelectedItem(c.asset);
            owner.m().draft().setKind(c.asset.kind);
        }
        owner.m().sharing().setConsent(c.consent);

        EXPECT_TRUE(owner.shows(u"Revision "_s + QString::number(c.asset.revision)));
        EXPECT_TRUE(owner.shows(itemIdText));
        EXPECT_EQ(owner.shows(actionTitle(actionAnnounce)), c.publish);
        EXPECT_EQ(owner.shows(actionBackUp), c.backups);
        EXPECT_EQ(owner.shows(actionRestore), c.backups);
        EXPECT_EQ(owner.shows(consentText), c.consentToggle);
        // The buttons are asked for their enabled state just where the block is expected, as there
        // is nothing to ask otherwise. No item has been backed up in this test, so the block says
        // that there is no backup.
        if (c.backups) {
            EXPECT_EQ(owner.find(actionBackUp)->isEnabled(), c.backupEnabled);
            EXPECT_EQ(owner.find(actionRestore)->isEnabled(), c.backupEnabled);
            EXPECT_TRUE(owner.shows(noBackupText));
        }
        // The issuer transfers; anyone else receives.
        EXPECT_EQ(owner.shows(transferText), c.own);
        EXPECT_EQ(owner.shows(pasteDeviceText), c.own);
        EXPECT_EQ(owner.shows(askDeviceText), c.own);
        EXPECT_EQ(owner.shows(sendWithinText), c.own);
        // The action is added to the failure text, because the three checks share one line and the
        // trace names the case alone.
        for (const QString &action : {actionGrant, actionSend, actionRevoke})
            EXPECT_EQ(owner.shows(actionTitle(action)), c.own) << action.toStdString();
        EXPECT_EQ(owner.shows(receiveHeadText), !c.own);
        EXPECT_EQ(owner.shows(askSigningText), !c.own);
        EXPECT_EQ(owner.shows(pasteSigningText), !c.own);
        EXPECT_EQ(owner.shows(actionReceive), !c.own);
        EXPECT_TRUE(owner.shows(checkedText));
        shot(owner, QString::fromLatin1(c.name));
    }
}

TEST_F(ItemsSharing, AConfirmationAlwaysRefersToTheDetailsShown) {
    Window &owner = atProjectItems(u"hybrid"_s);
    const Asset note = saveNew(owner, kindNote, u"Plan"_s);
    Status status = *owner.m().state();
    // The person in the window has to be among the members, marked as such, for the picker check
    // below to prove that this entry is left out.
    const Person self{status.person, owner.email(), true};
    const QString departed = QString(32, u'9');
    status.members = QList<Person>{self, alice, bob};
    // The first grant is for a member and its line shows the e-mail address. The second is for
    // somebody no longer among the members, so its line falls back to the bare ID. They also cover
    // both wordings, "Expires" with the flag true and "Expired" with it false.
    status.grants = QList<Grant>{{note.item, alice.id, QString(128, u'a'), 1, true, u"2030-01-02 10:00"_s},
                                 {note.item, departed, QString(128, u'd'), 0, false, u"2020-05-06 07:08"_s}};
    owner.m().setState(status);
    read(owner.m(), note);

    // The picker lists the members other than the person; the grant lines name who they are for.
    auto *box = owner.root().findChild<QComboBox *>(u"recipient"_s);
    ASSERT_TRUE(box);
    QStringList listed;
    for (int i = 0; i < box->count(); ++i)
        listed.append(box->itemText(i));
    EXPECT_EQ(listed, (QStringList{chooseText, alice.email, bob.email}));
    EXPECT_TRUE(owner.shows(u"alice@example.com · Expires 2030-01-02 10:00"_s));
    EXPECT_TRUE(owner.shows(departed + u" · Expired 2020-05-06 07:08"_s));

    // A device ID pasted for a recipient, checked: its safety code shows once it is a whole device ID.
    ASSERT_NO_FATAL_FAILURE(choose(owner, alice.email));
    EXPECT_EQ(owner.m().sharing().peer(), alice.id);
    EXPECT_TRUE(owner.shows(u"v1 acknowledged · expires 2030-01-02 10:00"_s));
    // The window's own device ID serves as the pasted value, since it is a well-formed one that is
    // at hand.
    const QString device = owner.m().vault()->device();
    // Counts the visible safety codes. A count is needed because an incomplete value has no
    // expected code text to look for, so the test can only say that no label is shown.
    const auto codesShown = [&owner] {
        int shown = 0;
        for (SafetyLabel *code : owner.root().findChildren<SafetyLabel *>())
            shown += code->isVisible() ? 1 : 0;
        return shown;
    };
    // A device ID has 128 characters. The first 127 must not bring up a code; typing the last one
    // below completes the ID, and the code appears.
    owner.type(pasteDeviceText, device.left(127));
    EXPECT_EQ(codesShown(), 0) << "a code for a value that is not a device ID";
    QTest::keyClicks(owner.find<QLineEdit>(pasteDeviceText), device.right(1));
    EXPECT_TRUE(owner.shows(safetyLine(device)));
    ASSERT_TRUE(owner.click(checkedText));
    EXPECT_TRUE(owner.m().sharing().confirmed());
    shot(owner, u"checked"_s);

    // Editing the pasted text takes the confirmation back.
    QTest::keyClick(owner.find<QLineEdit>(pasteDeviceText), Qt::Key_Backspace);
    EXPECT_FALSE(owner.m().sharing().confirmed());
    EXPECT_FALSE(owner.find<QCheckBox>(checkedText)->isChecked());
    QTest::keyClicks(owner.find<QLineEdit>(pasteDeviceText), device.right(1));
    ASSERT_TRUE(owner.click(checkedText));

    // Another recipient empties the pasted text and takes the confirmation back.
    ASSERT_NO_FATAL_FAILURE(choose(owner, bob.email));
    EXPECT_EQ(owner.m().sharing().peer(), bob.id);
    // The model and the input field are checked separately, since either could keep the old
    // recipient's key while the other is empty.
    EXPECT_TRUE(owner.m().sharing().peerKey().isEmpty());
    EXPECT_TRUE(owner.find<QLineEdit>(pasteDeviceText)->text().isEmpty());
    EXPECT_FALSE(owner.m().sharing().confirmed());
    EXPECT_FALSE(owner.shows(u"v1 acknowledged · expires 2030-01-02 10:00"_s)) << "no grant for bob";
    shot(owner, u"other-recipient"_s);
}

TEST_F(ItemsSharing, TheHistoriesLoadTheirRevisions) {
    Window &owner = atProjectItems(u"hybrid"_s);
    const Asset first = saveNew(owner, kindNote, u"Plan"_s);
    // The saved item is still selected, so editing and saving again makes revision 2 of the same
    // item and not a second item.
    editBody(owner.m(), u"second"_s);
    owner.m().run([&owner](Cancel cancel) { return save(owner.m(), cancel); });
    ASSERT_TRUE(owner.settle());
    const Asset second = *owner.m().draft().selectedItem();
    EXPECT_EQ(entries(owner, localHistoryText), (QStringList{u"Revision 2"_s, u"Revision 1"_s}));

    Status status = *owner.m().state();
    // The revisions are out of numeric order on purpose: the menu has to follow the list as given,
    // 2 and then 5. Revision 5 is also one that this computer does not hold, as just 1 and 2 were
    // saved.
    status.backups = QList<Backup>{{first.item, u"2030-03-04 05:06"_s, 2}, {first.item, u"2030-01-01 00:00"_s, 5}};
    owner.m().setState(status);
    EXPECT_EQ(entries(owner, backupHistoryText), (QStringList{u"Revision 2"_s, u"Revision 5"_s}));
    EXPECT_TRUE(owner.shows(u"Encrypted backup · 2030-03-04 05:06"_s));

    // Choosing a local revision loads it; a backed-up one that is not stored here says so.
    auto *local = owner.find<QToolButton>(localHistoryText);
    ASSERT_TRUE(local);
    // The local menu starts with the newest revision, so index 1 is revision 1, the asset kept in
    // `first`.
    local->menu()->actions().at(1)->trigger();
    ASSERT_TRUE(owner.settle());
    EXPECT_EQ(owner.m().draft().selectedItem(), first);
    EXPECT_EQ(owner.m().message(), localRevisionText + u'1');
    owner.find<QToolButton>(backupHistoryText)->menu()->actions().at(1)->trigger();
    ASSERT_TRUE(owner.settle());
    // The selection moves to revision 5 although its content cannot be loaded; item, kind and
    // issuer are those of the local revisions.
    EXPECT_EQ(owner.m().draft().selectedItem(), (Asset{first.item, first.kind, first.issuer, 5}));
    EXPECT_EQ(owner.m().message(), noLocalCopyText);

    // Both menus are disabled while the draft holds edits.
    read(owner.m(), second);
    editBody(owner.m(), u"third"_s);
    EXPECT_FALSE(owner.find(localHistoryText)->isEnabled());
    EXPECT_FALSE(owner.find(backupHistoryText)->isEnabled());
    shot(owner, u"dirty"_s);
}

TEST_F(ItemsSharing, DeviceDetailsShowTheKeysWithTheirSafetyCodes) {
    // The code of one known signing key (the bytes 0 to 31), the same the terminal client prints.
    QByteArray counting;
    for (int i = 0; i < 32; ++i)
        counting.append(char(i));
    // The expected code is written out here because the checks further down use safetyLine() on
    // both sides and would still agree if the way it is calculated changed.
    EXPECT_EQ(safetyLine(hex(counting)), u"Safety code 93208 79691 10243 41771"_s);

    Window &owner = atProjectItems(u"hybrid"_s);
    ASSERT_TRUE(owner.click(deviceDetailsText));
    const Vault &vault = *owner.m().vault();
    EXPECT_TRUE(owner.shows(shareDeviceText));
    EXPECT_TRUE(owner.shows(shareSigningText));
    EXPECT_EQ(owner.find<ValueText>(deviceIdName)->value(), vault.device());
    EXPECT_EQ(owner.find<ValueText>(signingKeyName)->value(), vault.issuer());
    EXPECT_TRUE(owner.shows(safetyLine(vault.device())));
    EXPECT_TRUE(owner.shows(safetyLine(vault.issuer())));
    EXPECT_NE(safetyLine(vault.device()), safetyLine(vault.issuer()));
    shot(owner, u"details"_s);

    // The keyring button, for a project opened with its recovery key alone: refused, then approved (the
    // key is stored), then again (never replaced).
    owner.platform().keys.items.clear();
    const QString account = keyID(owner.m());
    struct Step {
        OwnerAuthMemory::Outcome outcome;
        QString message;
    };
    // The order matters: the refusal has to come while the store is empty, and the last step needs
    // the key stored by the second one.
    const Step steps[] = {
        {OwnerAuthMemory::Outcome::refuse, localAuthenticationText},
        {OwnerAuthMemory::Outcome::approve, storedKeyText},
        {OwnerAuthMemory::Outcome::approve, keyNotAdded},
    };
    for (const Step &step : steps) {
        // Reasons are cleared before each click, so the comparison below proves that one click
        // asks for authentication exactly once. That holds for the third step too, where nothing
        // is added.
        owner.platform().auth.reasons.clear();
        owner.platform().auth.outcomes = {step.outcome};
        ASSERT_TRUE(owner.click(rememberKeyText));
        ASSERT_TRUE(owner.settle());
        EXPECT_EQ(owner.m().message(), step.message);
        EXPECT_EQ(owner.platform().auth.reasons, QStringList{storeKeyReason});
    }
    EXPECT_EQ(owner.m().keys().load(account), vault.root());
}

// At the window's smallest size every control of the detail column fits it: long check box texts and
// rows of buttons wrap instead of pushing the column past its window, where they would be cut off.
TEST_F(ItemsSharing, AtTheSmallestWindowNothingIsCutOff) {
    Window &owner = atProjectItems(u"hybrid"_s);
    const Asset note = saveNew(owner, kindNote, u"Plan"_s);
    const Asset credential = saveNew(owner, kindCredential, u"Deploy key"_s);
    const Asset received{QString(32, u'c'), kindCredential, otherIssuer, 2};
    // The device details are opened so that their controls are measured along with the sharing
    // panel.
    ASSERT_TRUE(owner.click(deviceDetailsText));
    owner.root().resize(owner.root().minimumSize());
    auto *scroll = owner.root().findChild<QScrollArea *>(u"itemsDetail"_s);
    ASSERT_TRUE(scroll);
    const Status saved = *owner.m().state();

    struct Case {
        const char *name;
        Asset asset;
        bool own;
        QString mode;
    };
    const Case cases[] = {
        {"own-note-cloud", note, true, u"cloud"_s},
        {"own-credential-cloud", credential, true, u"cloud"_s},
        {"received-credential", received, false, u"hybrid"_s},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Status status = saved;
        status.mode = c.mode;
        owner.m().setState(status);
        if (c.own) {
            read(owner.m(), c.asset);
        } else {
            owner.m().clear();
            owner.m().draft().setSelectedItem(c.asset);
            owner.m().draft().setKind(c.asset.kind);
        }
        ASSERT_TRUE(owner.shows(checkedText));
        // Lets pending layout work finish; without it the sizes below could be those from before
        // this case's controls were shown.
        QApplication::processEvents();
        QWidget *content = scroll->widget();
        const int room = scroll->viewport()->width();
        EXPECT_LE(content->width(), room);
        for (QWidget *widget : content->findChildren<QWidget *>()) {
            // Hidden widgets are skipped, since their geometry says nothing about what a person
            // sees.
            if (!widget->isVisible())
                continue;
            // A widget's position is relative to its parent, so nested controls are mapped to the
            // column before their right edge is compared with the visible width.
            const QRect box(widget->mapTo(content, QPoint(0, 0)), widget->size());
            EXPECT_LE(box.right(), room) << widget->metaObject()->className() << " "
                                         << accessibleName(widget).toStdString();
        }
        // The picture is taken at the bottom of the column, and the bar goes back to the top so
        // that the next case starts from the same position.
        scroll->verticalScrollBar()->setValue(scroll->verticalScrollBar()->maximum());
        shot(owner, QString::fromLatin1(c.name));
        scroll->verticalScrollBar()->setValue(0);
    }
}

} // namespace
} // namespace tl::test
