// SPDX-License-Identifier: GPL-3.0-or-later
// The sharing actions: their common checks, each action's precondition, and what success leaves.

#include "WorkFixture.h"

#include "work/Items.h"
#include "work/Sharing.h"

using namespace Qt::Literals::StringLiterals;

namespace tl {
namespace {

using test::failureOf;
using test::noFailure;
using test::ScriptedAnswer;

// The seven real actions and one unknown name, for checks that must come before the name is looked
// at.
const QStringList allActions = {actionAnnounce, actionBackUp, actionRestore, actionGrant,
                                actionSend,     actionRevoke, actionReceive, u"Bogus"_s};

// Drives act() on an item held in the model, with a second vault standing in for a teammate. Tests
// set peer, key, confirmation and consent on the model's sharing state, run an action, then check
// its failure text, the owner prompts recorded and the requests the server received.
class SharingTest : public test::WorkFixture {
protected:
    std::optional<Vault> vault;
    std::optional<Vault> teammate;
    Person other;
    Asset note;

    // The status with both members is served before the vault is opened. The teammate's vault has
    // its own random key and directory, so its device ID and signing key belong to someone else.
    // The note ends up announced and open in the model, ready for an action.
    void SetUp() override {
        WorkFixture::SetUp();
        other = Person{hex(random(16)), u"member@example.com"_s, false};
        status.members = QList<Person>{{status.person, u"owner@example.com"_s, true}, other};
        serve(status);
        vault = openVault();
        teammate.emplace(project.id, project.storage, other.id, random(32), tmp.filePath(u"teammate"_s),
                         QSet<QString>());
        note = stored(*vault, kindNote, 1, {}, u"Note"_s, u"text"_s);
        announce(note);
        read(*model, note);
        // Backup and restore get no answer here, since theirs depend on the asset: a test that
        // needs them calls echoBackups() first.
        for (const QString &name : {u"publish"_s, u"grant"_s, u"revoke"_s, u"send"_s})
            server.answer(path(name), ScriptedAnswer::json("{}"));
        server.answer(path(u"waiting"_s), ScriptedAnswer::json("{\"challenge\":\"" + QByteArray(64, 'c') + "\"}"));
    }

    // Gives both requests the asset's own local bytes in base64, so a backup is confirmed with
    // what was sent and a restore brings back the same content. It must be called with the asset
    // the test acts on.
    void echoBackups(const Asset &asset) {
        const QByteArray answer = "{\"payload\":\"" + base64(vault->local(asset)) + "\"}";
        server.answer(path(u"backup"_s), ScriptedAnswer::json(answer));
        server.answer(path(u"restore"_s), ScriptedAnswer::json(answer));
    }
    // Requests other than the status reloads.
    int actionRequests() const {
        // Status requests are left out because a successful action reloads the status, which would
        // blur the count. Adding the comparison adds 0 or 1.
        int count = 0;
        for (const auto &request : server.requests())
            count += request.path != path(u"status"_s);
        return count;
    }
    // Gives an empty string when no such request was made, so comparing it with a real device ID
    // fails if the action sent nothing.
    QString sent(const QString &name, const QString &member) const {
        const auto request = server.last(path(name));
        return request ? json::parseObject(request->body).string(member) : QString();
    }
};

TEST_F(SharingTest, PeopleLeaveOutThePersonThemself) {
    EXPECT_EQ(people(*model), QList<Person>{other});
    // A status without members gives an empty list, not a failure.
    model->setState(Status{status.person, status.mode, true, true, {}, {}, {}, std::nullopt, {}});
    EXPECT_TRUE(people(*model).isEmpty());
}

// A grant is found only when both the selected item and the chosen peer match; whether it is
// active plays no part.
TEST_F(SharingTest, CurrentGrantMatchesItemAndRecipientOnly) {
    const Grant forOther{note.item, other.id, teammate->device(), 0, false, u"expired"_s};
    const Grant otherItem{hex(random(16)), other.id, teammate->device(), 0, true, u"later"_s};
    Status answer = status;
    // The first grant has the right recipient but another item, so a lookup by recipient alone
    // would stop at the wrong one.
    answer.grants = QList<Grant>{otherItem, forOther};
    model->setState(answer);
    model->draft().setSelectedItem(note);
    EXPECT_FALSE(currentGrant(*model).has_value());
    model->sharing().setPeer(other.id);
    EXPECT_EQ(currentGrant(*model), forOther) << "inactive grants count";
    model->draft().setSelectedItem(std::nullopt);
    EXPECT_FALSE(currentGrant(*model).has_value());
}

// Uses a credential, for which a prompt would be recorded if it were reached, and sets the
// confirmation, so the edit is the only thing left to refuse. The unknown name gets the same text:
// unsaved edits are checked before the name.
TEST_F(SharingTest, UnsavedEditsBlockEveryActionBeforeAnyPrompt) {
    const Asset credential = stored(*vault, kindCredential);
    announce(credential);
    for (const QString &action : allActions) {
        read(*model, credential);
        editBody(*model, u"edited"_s);
        model->sharing().setConfirmed(true);
        EXPECT_EQ(failureOf(act(*model, action, {})), saveOrDiscardText) << action.toStdString();
    }
    EXPECT_TRUE(platform->auth.reasons.isEmpty());
    EXPECT_EQ(actionRequests(), 0);
}

TEST_F(SharingTest, PreconditionsComeBeforeAnyRequest) {
    Status answer = status;
    // An active grant for this note, but to a stranger. Revoke with the teammate as peer must
    // therefore find none.
    answer.grants = QList<Grant>{{note.item, hex(random(16)), teammate->device(), 0, true, u"later"_s}};
    serve(answer);
    model->setState(answer);
    struct Case {
        QString action;
        bool confirmed;
        QString peer;
        QString failure;
    };
    // Grant and Send need both the confirmation and a peer, and Send also refuses the person's own
    // id. Receive without confirmation has its own text. Action names are case-sensitive:
    // "announce" is as unknown as "Bogus".
    const QList<Case> cases = {
        {actionGrant, false, other.id, confirmRecipientText},  {actionGrant, true, QString(), confirmRecipientText},
        {actionSend, true, QString(), confirmRecipientText},   {actionSend, true, status.person, confirmRecipientText},
        {actionSend, false, other.id, confirmRecipientText},   {actionRevoke, true, other.id, noActiveGrantText},
        {actionReceive, false, other.id, verifySenderText},    {u"Bogus"_s, true, other.id, unknownOperationText},
        {u"announce"_s, true, other.id, unknownOperationText},
    };
    for (const Case &c : cases) {
        read(*model, note);
        model->sharing().setPeer(c.peer);
        // A well-formed key in every case, so that no refusal here can come from the key check.
        model->sharing().setPeerKey(teammate->device());
        model->sharing().setConfirmed(c.confirmed);
        EXPECT_EQ(failureOf(act(*model, c.action, {})), c.failure) << c.action.toStdString();
    }
    EXPECT_EQ(actionRequests(), 0);
    EXPECT_TRUE(platform->auth.reasons.isEmpty()) << "a note prompts for nothing";

    // On a credential the prompt comes first, even for an unknown name.
    const Asset credential = stored(*vault, kindCredential);
    announce(credential);
    read(*model, credential);
    EXPECT_EQ(failureOf(act(*model, u"Bogus"_s, {})), unknownOperationText);
    EXPECT_EQ(platform->auth.reasons, QStringList{u"Confirm Bogus for this protected item"_s});
}

// Peer and confirmation are set for each case, so only the key can be at fault. The item is a
// credential, so an empty prompt list proves the key was checked before the owner was asked.
TEST_F(SharingTest, AMalformedKeyIsRefusedForWhatIsWrongBeforeAnyPromptOrRequest) {
    const Asset credential = stored(*vault, kindCredential);
    announce(credential);
    const QString device = teammate->device();
    const QString signing = teammate->issuer();
    // The cases also fix which fault is named first. The seven characters of "hunter2" are
    // reported as not hex rather than too short, and the ID with a line break, 130 characters
    // long, for the break and not its length. The literal "AB" guarantees an upper-case letter
    // even if the random key has only digits.
    const struct {
        const char *name;
        QString action;
        QString pasted;
        QString failure;
    } cases[] = {
        {"nothing pasted", actionGrant, u" \n"_s, u"Paste the device ID first."_s},
        {"one character short", actionSend, device.chopped(1),
         u"The device ID has 127 characters instead of 128: part of it is missing."_s},
        {"one character more", actionGrant, device + u'0',
         u"The device ID has 129 characters instead of 128: something else was pasted with it."_s},
        {"a signing key for a device ID", actionGrant, signing,
         u"This is as long as a signing key (64 characters); a device ID has 128."_s},
        {"a device ID for a signing key", actionReceive, device,
         u"This is as long as a device ID (128 characters); a signing key has 64."_s},
        {"upper case", actionReceive, u"AB"_s + signing.mid(2).toUpper(),
         u"The signing key has upper-case letters; it is written in lower case."_s},
        {"a line break inside", actionSend, device.left(64) + u"\r\n"_s + device.mid(64),
         u"The device ID has a space or a line break inside it. Paste it as one line."_s},
        {"not hex", actionReceive, signing.chopped(1) + u'g',
         u"The signing key has characters other than the digits 0–9 and the letters a–f."_s},
        {"a password pasted by mistake", actionGrant, u"hunter2"_s,
         u"The device ID has characters other than the digits 0–9 and the letters a–f."_s},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        read(*model, credential);
        model->sharing().setPeer(other.id);
        model->sharing().setPeerKey(c.pasted);
        model->sharing().setConfirmed(true);
        const QString failure = failureOf(act(*model, c.action, {}));
        EXPECT_EQ(failure, c.failure);
        // The message must not repeat what was pasted, as it may be a password. The blank case is
        // skipped because every string contains the empty string, so the check would fail for no
        // reason.
        if (!c.pasted.trimmed().isEmpty()) {
            EXPECT_FALSE(failure.contains(c.pasted.trimmed()));
        }
    }
    EXPECT_EQ(actionRequests(), 0);
    EXPECT_TRUE(platform->auth.reasons.isEmpty());
}

// Runs six actions in a row on one model, so the order matters: Revoke comes last and relies on
// the status that the earlier actions reloaded.
TEST_F(SharingTest, SuccessTexts) {
    struct Case {
        QString action;
        QString message;
    };
    const QList<Case> cases = {
        {actionAnnounce, u"Announce completed. "_s},
        {actionBackUp, u"Back up completed. "_s},
        {actionRestore, u"Restore completed. "_s},
        {actionGrant, u"Grant 24h completed. "_s},
        {actionSend, u"Send completed. Check the acknowledgement before assuming receipt."_s},
        {actionRevoke, u"Revoke completed. Rotate any previously disclosed credential at its provider."_s},
    };
    echoBackups(note);
    Status answer = status;
    const QString grantedDevice = teammate->device();
    answer.grants = QList<Grant>{{note.item, other.id, grantedDevice, 0, true, u"later"_s}};
    // Only the server gets the new status. The model still has the old one until Announce, the
    // first action, reloads it, and with it the grant that Revoke needs.
    serve(answer);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.action.toStdString());
        platform->auth.reasons.clear();
        read(*model, note);
        model->sharing().setPeer(other.id);
        // White space as it may come along with a paste; the requests checked at the end must
        // carry the bare ID.
        model->sharing().setPeerKey(u" "_s + teammate->device() + u"\r\n"_s);
        model->sharing().setConfirmed(true);
        // Set again in each pass, because Back up and Restore clear it when they succeed: one
        // consent covers one copy.
        model->sharing().setConsent(true);
        EXPECT_EQ(failureOf(act(*model, c.action, {})), noFailure);
        EXPECT_EQ(model->message(), c.message);
        EXPECT_EQ(model->state(), answer) << "the status was reloaded";
        if (c.action == actionBackUp || c.action == actionRestore) {
            EXPECT_FALSE(model->sharing().consent());
        }
        // Restore asks the owner even for a note, unlike the other five, and loads the item into
        // the editor again.
        if (c.action == actionRestore) {
            EXPECT_EQ(platform->auth.reasons, QStringList{u"Confirm Restore for this protected item"_s});
            EXPECT_EQ(model->draft().title(), u"Note"_s) << "the editor is reloaded";
        } else {
            EXPECT_TRUE(platform->auth.reasons.isEmpty());
        }
    }
    EXPECT_EQ(sent(u"grant"_s, u"device"_s), teammate->device()) << "white space around the pasted ID is ignored";
    EXPECT_EQ(sent(u"send"_s, u"device"_s), teammate->device());
    EXPECT_EQ(sent(u"revoke"_s, u"device"_s), grantedDevice);
    // The consent was sent as true even though the model's own flag is cleared afterwards.
    EXPECT_TRUE(json::parseObject(server.last(path(u"backup"_s))->body).boolean(u"consent"_s));
}

TEST_F(SharingTest, CredentialActionsAskTheOwner) {
    const Asset credential = stored(*vault, kindCredential);
    announce(credential);
    read(*model, credential);
    // One scripted refusal. The same action then succeeds on the second try, and both prompts are
    // recorded, the refused one too.
    platform->auth.outcomes = {OwnerAuthMemory::Outcome::refuse};
    EXPECT_EQ(failureOf(act(*model, actionAnnounce, {})), localAuthenticationText);
    EXPECT_EQ(actionRequests(), 0);
    EXPECT_EQ(failureOf(act(*model, actionAnnounce, {})), noFailure);
    EXPECT_EQ(platform->auth.reasons, (QStringList{confirmReason(actionAnnounce), confirmReason(actionAnnounce)}));
    EXPECT_EQ(confirmReason(actionSend), u"Confirm Send for this protected item"_s);

    // An edit typed while the prompt was up: refused before any request, the edit kept.
    platform->auth.duringPrompt = [this] { editBody(*model, u"typed during the prompt"_s); };
    EXPECT_EQ(failureOf(act(*model, actionAnnounce, {})), saveOrDiscardText);
    // Still the one request from the successful Announce above.
    EXPECT_EQ(actionRequests(), 1);
    EXPECT_EQ(model->draft().body(), u"typed during the prompt"_s);
    // Without removing the hook and reading the item again, the leftover edit would refuse the
    // next action before the storage policy is considered.
    platform->auth.duringPrompt = nullptr;
    read(*model, credential);

    // In hybrid mode a credential never goes to the cloud, consent or not.
    model->sharing().setConsent(true);
    EXPECT_EQ(failureOf(act(*model, actionBackUp, {})), u"Storage policy does not allow this copy."_s);
    EXPECT_EQ(actionRequests(), 1);
}

} // namespace
} // namespace tl
