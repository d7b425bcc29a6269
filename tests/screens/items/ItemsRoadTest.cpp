// SPDX-License-Identifier: GPL-3.0-or-later
// The road of one transfer done only through the screens: an owner's window and a member's window on
// two machines, a credential moving from the one to the other through the development service's relay.

#include "ItemsFixture.h"

#include "screens/items/DeviceDetails.h"
#include "screens/items/ItemEditor.h"
#include "screens/items/SharingPanel.h"
#include "screens/widgets/SafetyCode.h"
#include "screens/widgets/ValueText.h"
#include "work/Items.h"
#include "work/Sharing.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>

using namespace Qt::Literals::StringLiterals;

namespace tl::test {
namespace {

using namespace screens;

class ItemsRoad : public ItemsScreenTest {
protected:
    // Whether the service holds a pull of the member's device for this revision, as its issuer sees it.
    static bool pullWaiting(const Window &owner, const Asset &asset, const QString &person, const QString &device) {
        const json::Object ask{{u"recipient"_s, person}, {u"device"_s, device}};
        return await(owner.m().session().client()->action(*owner.m().vault(), u"waiting"_s, asset, ask))
            .contains(u"challenge"_s);
    }
    // The value a window shows under "Device details for sharing", opened as a person opens it.
    static QString detail(const Window &window, const QString &name) {
        if (!window.shows(name)) {
            EXPECT_TRUE(window.click(deviceDetailsText));
        }
        auto *value = window.find<ValueText>(name);
        return value ? value->value() : QString();
    }
    // Picks the entry with this text in the picker of this object name, with the keyboard.
    static void choose(const Window &window, const QString &picker, const QString &entry) {
        auto *box = window.root().findChild<QComboBox *>(picker);
        ASSERT_TRUE(box);
        box->setFocus(Qt::OtherFocusReason);
        QTest::keyClick(box, Qt::Key_Home);
        for (int i = 0; i < box->count() && box->currentText() != entry; ++i)
            QTest::keyClick(box, Qt::Key_Down);
        ASSERT_EQ(box->currentText(), entry);
    }
};

TEST_F(ItemsRoad, ACredentialTravelsFromOneWindowToTheOther) {
    Window &owner = atProjectItems(u"hybrid"_s);
    shot(owner, u"owner-empty"_s);

    // The owner saves a credential (after owner authentication) and a note, through the editor.
    owner.platform().auth.reasons.clear();
    ASSERT_TRUE(owner.click(passwordOptionText));
    owner.type(localTitleText, u"Deploy key"_s);
    owner.type(passwordPlaceholder, u"hunter2-first"_s);
    shot(owner, u"owner-credential-typed"_s);
    ASSERT_TRUE(owner.click(saveChangesText));
    ASSERT_TRUE(owner.settle());
    EXPECT_EQ(owner.m().message(), savedHereText);
    EXPECT_EQ(owner.platform().auth.reasons, QStringList{saveCredentialReason});
    const Asset credential = *owner.m().draft().selectedItem();
    EXPECT_EQ(credential.kind, kindCredential);

    ASSERT_TRUE(owner.click(newItemText));
    owner.type(localTitleText, u"Plan"_s);
    auto *editor = owner.find<QPlainTextEdit>(contentName);
    ASSERT_TRUE(editor);
    QTest::keyClicks(editor, u"meet at nine"_s);
    ASSERT_TRUE(owner.click(saveChangesText));
    ASSERT_TRUE(owner.settle());
    EXPECT_EQ(owner.m().message(), savedHereText);
    const QString here = onThisComputerText;
    EXPECT_EQ(rows(owner), (QList<QPair<QString, QString>>{{u"Deploy key"_s, u"vault · v1 · "_s + here},
                                                           {u"Plan"_s, u"context · v1 · "_s + here}}));
    shot(owner, u"owner-saved"_s);

    // The member joins and opens the project: both items are listed, neither is stored there.
    Window &member = joinAsMember(owner);
    const QList<QPair<QString, QString>> listed = rows(member);
    ASSERT_EQ(listed.size(), 2);
    EXPECT_TRUE(listed.contains({credential.item.left(12), u"vault · v1 · "_s + updateAvailableText}));
    shot(member, u"member-update-available"_s);

    // The owner allows the member's device, pasted from the member's device details.
    ASSERT_TRUE(owner.click(refreshText));
    ASSERT_TRUE(owner.settle());
    ASSERT_TRUE(clickRow(owner, u"Deploy key"_s));
    const QString device = detail(member, deviceIdName);
    EXPECT_EQ(device, member.m().vault()->device());
    ASSERT_NO_FATAL_FAILURE(choose(owner, u"recipient"_s, member.email()));
    owner.type(pasteDeviceText, device);
    EXPECT_TRUE(owner.shows(safetyLine(device)));
    ASSERT_TRUE(owner.click(checkedText));
    shot(owner, u"owner-grant-ready"_s);
    ASSERT_TRUE(owner.click(actionTitle(actionGrant)));
    ASSERT_TRUE(owner.settle());
    EXPECT_EQ(owner.m().message(), u"Grant 24h completed. "_s);

    // The member clicks the row, pastes the owner's signing key and clicks Receive.
    ASSERT_TRUE(clickRow(member, credential.item.left(12)));
    EXPECT_EQ(member.m().message(), noLocalCopyText);
    const QString signing = detail(owner, signingKeyName);
    member.type(pasteSigningText, u" "_s + signing + u" "_s); // pasted with the spaces around it
    EXPECT_TRUE(member.shows(safetyLine(signing)));
    ASSERT_TRUE(member.click(checkedText));
    shot(member, u"member-receive-ready"_s);
    ASSERT_TRUE(member.click(actionReceive));
    QString memberPerson;
    for (const Person &person : people(owner.m()))
        if (person.email == member.email())
            memberPerson = person.id;
    ASSERT_TRUE(spin([&] { return pullWaiting(owner, credential, memberPerson, device); }))
        << "the service never held the member's pull";

    // The owner clicks Send within the wait.
    ASSERT_TRUE(owner.click(actionSend));
    ASSERT_TRUE(owner.settle());
    EXPECT_EQ(owner.m().message(), u"Send completed. Check the acknowledgement before assuming receipt."_s);
    ASSERT_TRUE(member.settle());
    EXPECT_EQ(member.m().message(), u"Receive completed. "_s);

    // The member's row is stored now, and the editor shows the received revision read-only.
    EXPECT_TRUE(rows(member).contains({u"Deploy key"_s, u"vault · v1 · "_s + here}));
    auto *title = member.find<QLineEdit>(localTitleText);
    ASSERT_TRUE(title);
    EXPECT_EQ(title->text(), u"Deploy key"_s);
    EXPECT_TRUE(title->isReadOnly());
    auto *secret = member.find<QLineEdit>(passwordPlaceholder);
    ASSERT_TRUE(secret);
    EXPECT_FALSE(secret->isEnabled());
    EXPECT_EQ(secret->echoMode(), QLineEdit::Password);
    EXPECT_FALSE(member.shows(saveChangesText));
    EXPECT_FALSE(member.shows(importText));
    EXPECT_TRUE(member.shows(revealText));
    shot(member, u"member-received"_s);

    // The owner's panel shows the acknowledgement after its next refresh.
    ASSERT_TRUE(owner.click(refreshText));
    ASSERT_TRUE(owner.settle());
    const Grant grant = *currentGrant(owner.m());
    EXPECT_TRUE(owner.shows(u"v1 acknowledged · expires "_s + grant.expires));
    shot(owner, u"owner-acknowledged"_s);
}

} // namespace
} // namespace tl::test
