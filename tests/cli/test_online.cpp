// SPDX-License-Identifier: GPL-3.0-or-later
// tessaloom-cli's online commands against the development service on a free loopback port: two people
// on one machine, each with a data folder, a session bus and a keyring of their own, owner
// authentication through the real polkit adapter talking to a stand-in authority on a private bus.

#include "Online.h"
#include "Pty.h"

#include "support/DevService.h"
#include "support/FakePolkit.h"
#include "vault/Encoding.h"
#include "vault/SafetyCode.h"
#include "vault/Vault.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <memory>

#include <sys/wait.h>
#include <unistd.h>

using namespace Qt::Literals::StringLiterals;

namespace {

using namespace tl::test::online;

// One long chain on one project: create, invite, join, open, save, allow, receive, send, show,
// sign out. Each step feeds the next through values cut from earlier output (the project, item and
// device IDs), so those steps use ASSERT and stop the test at once. A later failure would
// otherwise only repeat the first one with empty arguments.
TEST_F(OnlineTest, TwoPeopleMoveACredentialFromOneToTheOther) {
    signIn(*owner);
    signIn(*member);

    const Outcome created = as(*owner, {u"create"_s, u"Launch checklist"_s, u"--storage"_s, u"hybrid"_s});
    ASSERT_EQ(created.code, 0) << created.err.toStdString();
    // Everything after the label, without the final newline, is the ID. The exact comparison two
    // lines down puts the whole output together again from that ID, so an extra word or line in
    // the output still fails.
    const QString project = created.out.section(u"Project ID: "_s, 1).trimmed();
    ASSERT_TRUE(project.startsWith(u"ws-"_s)) << created.out.toStdString();
    EXPECT_EQ(created.out, u"Project added.\nProject ID: "_s + project + u'\n');

    const Outcome invited = as(*owner, {u"invite"_s, project, member->email});
    ASSERT_EQ(invited.code, 0) << invited.err.toStdString();
    EXPECT_EQ(invited.out, u"Invitation queued.\n"_s);
    QString invitation;
    // The loop does not stop at the first match, so of several letters to the member the last one
    // in the outbox is used. If none was sent the key stays empty, and the ASSERT below stops the
    // test before an empty invitation is fed to join.
    for (const auto &letter : service->outbox())
        if (letter.email == member->email)
            invitation = letter.key;
    ASSERT_FALSE(invitation.isEmpty());
    const Outcome joined = as(*member, {u"join"_s}, invitation.toUtf8() + '\n');
    ASSERT_EQ(joined.code, 0) << joined.err.toStdString();
    // A heading over each column, the columns lined up, nothing after the last one.
    const Outcome listed = as(*member, {u"projects"_s});
    // The widths follow from the longest cell plus two spaces. A project ID has 35 characters, so
    // its column is 37 wide and the two letters of ID are followed by 35 spaces; Launch checklist
    // has 16, so NAME is padded to 18. A longer project name here would change the heading too.
    EXPECT_EQ(listed.out, u"ID"_s + QString(35, u' ') + u"NAME              ROLE    STORAGE  SYNC\n"_s + project +
                              u"  Launch checklist  Member  hybrid   on\n"_s);
    const Outcome members = as(*owner, {u"members"_s, project});
    EXPECT_EQ(members.cells(),
              (QList<QStringList>{{u"EMAIL"_s, u"ROLE"_s}, {owner->email, u"Owner"_s}, {member->email, u"Member"_s}}));

    // The argument counts bytes, so 32 gives the 64 hexadecimal digits of a recovery key. The two
    // people have different keys for the same project.
    const QString ownerKey = randomHex(32);
    const QString memberKey = randomHex(32);
    for (const auto &[person, key] : {std::pair{owner.get(), ownerKey}, std::pair{member.get(), memberKey}}) {
        // The first opening of a project on a machine takes the key twice, as an entry and its
        // repetition. With --keep it goes into that person's key store, which is why the commands
        // after this one give no key on standard input.
        const Outcome opened = as(*person, {u"open"_s, project, u"--keep"_s}, (key + u'\n' + key + u'\n').toUtf8());
        ASSERT_EQ(opened.code, 0) << opened.err.toStdString();
        EXPECT_EQ(opened.out, u"Project open. Your key is saved on this computer.\n"_s);
    }

    // The random tail of 16 digits makes the text unique to this run, so the search of the
    // transcript near the end can count its appearances exactly.
    const QString secret = u"credential-"_s + randomHex(8);
    // Because the key store opens the project, all of standard input is the content. No newline is
    // added to the secret here; the one after it in the output of show comes from that command.
    const Outcome saved =
        as(*owner, {u"save"_s, project, u"--title"_s, u"Staging database"_s, u"--kind"_s, u"vault"_s}, secret.toUtf8());
    ASSERT_EQ(saved.code, 0) << saved.err.toStdString();
    // Takes what follows the label and cuts it at the first space, so from "Item: abc  Revision:
    // 1" it keeps "abc".
    const QString item = saved.out.section(u"Item: "_s, 1).section(u' ', 0, 0);
    EXPECT_EQ(saved.out, u"Saved on this computer. Choose Back up to keep an online copy if your project allows it. "
                         u"(in the terminal: tessaloom-cli backup PROJECT ITEM)\nItem: "_s +
                             item + u"  Revision: 1  Kind: vault\n"_s);
    const QList<QStringList> heading{{u"ITEM"_s, u"TITLE"_s, u"KIND"_s, u"REVISION"_s, u"STATE"_s}};
    const QStringList here{item, u"Staging database"_s, u"vault"_s, u"1"_s, u"On this computer"_s};
    EXPECT_EQ(as(*owner, {u"items"_s, project}).cells(), heading + QList<QStringList>{here});
    // The member's machine has only heard of the item and not received it, so it cannot show the
    // title: the first 12 characters of the item ID stand in its place and the state says that
    // there is something to fetch. After Receive the same listing must equal the owner's row.
    const QStringList update{item, item.left(12), u"vault"_s, u"1"_s, u"Update available"_s};
    EXPECT_EQ(as(*member, {u"items"_s, project}).cells(), heading + QList<QStringList>{update});

    const QJsonObject memberIdentity = as(*member, {u"device"_s, project, u"--json"_s}).record();
    const QString memberDevice = memberIdentity.value(u"device"_s).toString();
    const QString ownerSigningKey =
        as(*owner, {u"device"_s, project, u"--json"_s}).record().value(u"signingKey"_s).toString();
    // The device ID is 64 bytes and the signing key 32, both written as hexadecimal digits. The
    // lengths are settled here because an empty string from a missing JSON field would otherwise
    // travel on into the allow, send and receive commands.
    ASSERT_EQ(memberDevice.size(), 128);
    ASSERT_EQ(ownerSigningKey.size(), 64);
    // Each with the safety code the two people read to each other, in the record and in the text.
    EXPECT_EQ(memberIdentity.value(u"deviceSafetyCode"_s).toString(), tl::safetyCode(memberDevice));
    EXPECT_EQ(memberIdentity.value(u"signingKeySafetyCode"_s).toString(),
              tl::safetyCode(memberIdentity.value(u"signingKey"_s).toString()));
    // The same identity without --json. The safety code must stand on the line directly under its
    // key, indented by two spaces, so that a reader can tell which key it belongs to.
    const QString ownerText = as(*owner, {u"device"_s, project}).out;
    EXPECT_TRUE(ownerText.contains(u"\nSigning key: "_s + ownerSigningKey + u"\n  Safety code "_s +
                                   tl::safetyCode(ownerSigningKey) + u'\n'))
        << ownerText.toStdString();
    // The person ID that the offline commands take, here and in the member list.
    const QString memberPerson = memberIdentity.value(u"person"_s).toString();
    EXPECT_EQ(memberPerson.size(), 32);
    // The person ID reported by the member's own machine has to be the one the owner's member list
    // gives for that e-mail address. The fields are compared as raw text, so their order in the
    // record is part of what is checked.
    const Outcome people = as(*owner, {u"members"_s, project, u"--json"_s});
    EXPECT_TRUE(people.out.contains(u"\"email\":\""_s + member->email + u"\",\"role\":\"Member\",\"person\":\""_s +
                                    memberPerson + u'"'))
        << people.out.toStdString();
    // The grant has to come before the exchange, and it names both the person and the one device.
    // The device ID is the one the member's own command printed.
    const Outcome allowed = as(
        *owner, {u"allow"_s, project, item, u"--to"_s, member->email, u"--device"_s, memberDevice, u"--confirmed"_s});
    ASSERT_EQ(allowed.code, 0) << allowed.err.toStdString();
    EXPECT_EQ(allowed.out, u"Grant 24h completed.\n"_s);

    // The member waits in Receive; the owner's Send succeeds once that wait has reached the service.
    QProcess receiving;
    // Started without waiting for its end, because Receive and Send have to overlap: each runs in
    // a process of its own and neither can complete alone.
    start(receiving, *member, {u"receive"_s, project, item, u"--from"_s, ownerSigningKey, u"--confirmed"_s}, {});
    Outcome sent;
    for (int attempt = 0; attempt < sendAttempts; ++attempt) {
        sent = as(*owner,
                  {u"send"_s, project, item, u"--to"_s, member->email, u"--device"_s, memberDevice, u"--confirmed"_s});
        // Two ways out of the retries: the send went through, or the receiver has already ended,
        // in which case no further attempt could reach it. Otherwise the loop pauses and tries
        // again, up to sendAttempts times.
        if (sent.code == 0 || receiving.state() == QProcess::NotRunning)
            break;
        QThread::msleep(sendPauseMs);
    }
    // The receiver is waited for before the send is judged. A failing ASSERT leaves the test at
    // once, and it would do so with the receiving process still unfinished and its error text
    // unread.
    const Outcome received = finish(receiving);
    ASSERT_EQ(sent.code, 0) << sent.err.toStdString();
    EXPECT_EQ(sent.out, u"Send completed. Check the acknowledgement before assuming receipt.\n"_s);
    ASSERT_EQ(received.code, 0) << received.err.toStdString();
    EXPECT_EQ(received.out, u"Receive completed.\n"_s);

    // The member's row is now the same as the owner's, with the real title, revision 1 and the
    // state of a local copy. This shows that the title travelled with the content.
    EXPECT_EQ(as(*member, {u"items"_s, project}).cells(), heading + QList<QStringList>{here});
    const Outcome shown = as(*member, {u"show"_s, project, item});
    ASSERT_EQ(shown.code, 0) << shown.err.toStdString();
    EXPECT_EQ(shown.out, u"Staging database\n"_s + secret + u'\n');

    // Saving, allowing and sending a credential, receiving and showing it each asked the owner, each
    // with the action of its own reason.
    QStringList actions;
    for (const QJsonObject &question : polkit.questions())
        actions.append(question.value(u"action"_s).toString());
    for (const QString &expected :
         {u"com.tessaloom.save-credential"_s, u"com.tessaloom.grant"_s, u"com.tessaloom.send"_s,
          u"com.tessaloom.receive"_s, u"com.tessaloom.reveal-credential"_s})
        EXPECT_TRUE(actions.contains(expected)) << expected.toStdString();

    // Secrets appear where a command's purpose is to print them, and nowhere else.
    EXPECT_EQ(transcript.count(secret), 1);
    // The five values were all given to commands on standard input or are known to the service,
    // and none of them is something a command is meant to print. The credential itself is allowed
    // once, for the show command above.
    for (const QString &hidden : {ownerKey, memberKey, owner->password, member->password, invitation})
        EXPECT_FALSE(transcript.contains(hidden));

    // Signing out forgets the remembered login: the next command asks to sign in.
    EXPECT_EQ(as(*member, {u"logout"_s}).out, u"Signed out.\n"_s);
    // The project, its key and the received item are still on the member's machine. The command is
    // refused for the missing login alone.
    const Outcome after = as(*member, {u"items"_s, project});
    EXPECT_NE(after.code, 0);
    EXPECT_EQ(after.err, signInToContinue);
    EXPECT_EQ(as(*owner, {u"items"_s, project}).code, 0) << "the owner's login is the owner's own";
}

TEST_F(OnlineTest, WithoutARememberedLoginEveryCommandAsksToSignIn) {
    // The command lines are complete and well formed, so that the refusal is about the login and
    // not about usage, which would exit with 2. The device ID has its full 128 characters for the
    // same reason: a shorter one is refused with a text of its own before the project is opened.
    const QList<QStringList> commands = {
        {u"projects"_s},
        {u"members"_s, u"ws-00000000000000000000000000000000"_s},
        {u"items"_s, u"ws-00000000000000000000000000000000"_s},
        {u"show"_s, u"ws-00000000000000000000000000000000"_s, u"x"_s},
        {u"send"_s, u"ws-00000000000000000000000000000000"_s, u"x"_s, u"--to"_s, u"member@example.test"_s,
         u"--device"_s, QString(128, u'a'), u"--confirmed"_s},
    };
    for (const QStringList &command : commands) {
        const Outcome outcome = as(*owner, command);
        EXPECT_EQ(outcome.code, 1) << command.join(u' ').toStdString();
        EXPECT_EQ(outcome.err, signInToContinue) << command.join(u' ').toStdString();
        EXPECT_TRUE(outcome.out.isEmpty());
    }
    // A login that is not remembered ends with its command.
    const Outcome login =
        as(*owner, {u"login"_s, owner->email, u"--password-stdin"_s, u"--code"_s, service->code(owner->email)},
           owner->password.toUtf8() + '\n');
    ASSERT_EQ(login.code, 0) << login.err.toStdString();
    EXPECT_EQ(login.out, u"Signed in as owner@example.test for this command only: give --remember to stay signed in "
                         u"for the next commands.\n"_s);
    // The login just above succeeded, yet the next command is again without one. That is the proof
    // that nothing was remembered when --remember was left out.
    EXPECT_EQ(as(*owner, {u"projects"_s}).err, signInToContinue);
}

// The texts separate three mistakes: a well-formed key that belongs to something else, an entry of
// the wrong length, and an entry of the right length with a character that is not hexadecimal.
// Each points the person to a different remedy, so each is compared in full.
TEST_F(OnlineTest, WrongRecoveryKeysAreRefusedWithTheirTexts) {
    const QString key = randomHex(32);
    const QString project = ownerProject(key);
    const QString other = randomHex(32);
    // The third row is a whole key with a space in the middle. It has 65 characters and gets the
    // length text, so white space inside a key is not skipped, while white space around it is. The
    // fourth has 64 characters and ends in g, so it passes the length and fails on the digit.
    const struct {
        QString input;
        QString text;
    } cases[] = {
        // Another key than the one this machine's store belongs to.
        {other, u"Use an existing local key or a key matching a backup."_s},
        {key.left(63), u"Paste all 64 characters of your personal recovery key."_s},
        {key.left(32) + u' ' + key.mid(32), u"Paste all 64 characters of your personal recovery key."_s},
        {key.left(63) + u'g', u"Check the key or identifier."_s},
    };
    for (const auto &refused : cases) {
        const Outcome outcome = as(*owner, {u"items"_s, project}, refused.input.toUtf8() + '\n');
        EXPECT_EQ(outcome.code, 1);
        EXPECT_EQ(outcome.err, refused.text);
    }
    // Surrounding white space and upper case are the same key.
    const Outcome accepted = as(*owner, {u"items"_s, project}, u"  "_s.toUtf8() + key.toUpper().toUtf8() + " \r\n");
    EXPECT_EQ(accepted.code, 0) << accepted.err.toStdString();
    EXPECT_FALSE(transcript.contains(key));
}

// The project has an owner, a joined member and one saved item, so every refusal below comes from
// the rule its row is about and not from a missing project, item or person.
TEST_F(OnlineTest, SharingWithoutConfirmationOrWithANonMemberIsRefused) {
    const QString key = randomHex(32);
    const QString project = ownerProject(key);
    const QString item = saveNote(project, key, {u"--title"_s, u"Runbook"_s}, u"restart the queue"_s);
    signIn(*member);
    ASSERT_EQ(as(*owner, {u"invite"_s, project, member->email}).code, 0);
    QString invitation;
    for (const auto &letter : service->outbox())
        if (letter.email == member->email)
            invitation = letter.key;
    ASSERT_EQ(as(*member, {u"join"_s}, invitation.toUtf8() + '\n').code, 0);

    // No machine has this device ID. Its 64 random bytes give the 128 characters a device ID must
    // have, which is enough here, since each command has to be refused before a device would
    // matter.
    const QString device = randomHex(64);
    const QString confirmRecipient = u"Confirm the recipient’s device identity before sharing. (in the terminal: add "
                                     u"--confirmed once you have checked the device ID with the recipient)"_s;
    const QString stranger = u"stranger@example.test is not a member of this project."_s;
    // The rows also fix the order of the checks. A stranger without --confirmed is told about the
    // membership and not about the confirmation; a device ID of 127 characters is refused for its
    // length. The address is repeated as it was typed, capitals included. In the last row the
    // white space around the key is not counted: the text says 128 characters, not 130.
    const struct {
        QStringList arguments;
        QString text;
    } cases[] = {
        {{u"allow"_s, project, item, u"--to"_s, member->email, u"--device"_s, device}, confirmRecipient},
        {{u"send"_s, project, item, u"--to"_s, member->email, u"--device"_s, device}, confirmRecipient},
        // Someone who is not a member is named as such, before the confirmation is looked at.
        {{u"allow"_s, project, item, u"--to"_s, u"stranger@example.test"_s, u"--device"_s, device}, stranger},
        {{u"send"_s, project, item, u"--to"_s, u"Stranger@Example.test"_s, u"--device"_s, device, u"--confirmed"_s},
         u"Stranger@Example.test is not a member of this project."_s},
        {{u"allow"_s, project, item, u"--to"_s, owner->email, u"--device"_s, device, u"--confirmed"_s},
         owner->email + u" is you. Give a teammate’s e-mail address or person ID."_s},
        {{u"receive"_s, project, item, u"--from"_s, device.left(64)},
         u"Verify the sender key before receiving. (in the terminal: add --confirmed once you have checked the "
         u"signing key with the sender)"_s},
        {{u"revoke"_s, project, item, u"--to"_s, member->email}, u"No active grant"_s},
        // A key that is not one, before the project is opened.
        {{u"allow"_s, project, item, u"--to"_s, member->email, u"--device"_s, device.left(127), u"--confirmed"_s},
         u"The device ID has 127 characters instead of 128: part of it is missing."_s},
        {{u"receive"_s, project, item, u"--from"_s, u" "_s + device + u"\n"_s, u"--confirmed"_s},
         u"This is as long as a device ID (128 characters); a signing key has 64."_s},
    };
    // All rows run as the owner with the key on standard input, including those that are refused
    // before the key would be used. A row needs no knowledge of how far its command gets.
    for (const auto &refused : cases) {
        const Outcome outcome = as(*owner, refused.arguments, key.toUtf8() + '\n');
        EXPECT_EQ(outcome.code, 1) << refused.arguments.join(u' ').toStdString();
        EXPECT_EQ(outcome.err, refused.text) << refused.arguments.join(u' ').toStdString();
    }
}

TEST_F(OnlineTest, AnEditFromAStaleRevisionIsRefusedAndNothingIsWritten) {
    const QString key = randomHex(32);
    const QString project = ownerProject(key);
    const QString item = saveNote(project, key, {u"--title"_s, u"Runbook"_s}, u"first"_s);
    // Editing revision 1 makes revision 2. The title is left out here, and the listing at the end
    // still expects Runbook, so an edit without --title keeps the title.
    saveNote(project, key, {u"--item"_s, item, u"--revision"_s, u"1"_s}, u"second"_s);

    // The newest revision is 2 by now, and this edit claims to start from 1. Standard input
    // carries the key on the first line and the content after it, so "third" is the text that must
    // not turn up later.
    const Outcome stale =
        as(*owner, {u"save"_s, project, u"--item"_s, item, u"--revision"_s, u"1"_s}, key.toUtf8() + "\nthird");
    EXPECT_EQ(stale.code, 1);
    const QString loadNewest =
        u"Load the newest revision before editing. (in the terminal: leave out --revision, or give the newest one)"_s;
    EXPECT_EQ(stale.err, loadNewest);
    // Changing the kind of an existing item is the same refusal.
    const Outcome kind =
        as(*owner, {u"save"_s, project, u"--item"_s, item, u"--kind"_s, u"vault"_s}, key.toUtf8() + "\nthird");
    // This attempt gives no --revision, so the refusal can only come from the kind: the item was
    // saved as context and the command asks for vault.
    EXPECT_EQ(kind.err, loadNewest);

    // Row 0 is the heading, row 1 the item. value() gives an empty list if there is no such row,
    // so a missing item shows up as a failed comparison and not as an access out of range.
    // Revision 2 means that neither refused edit was counted.
    EXPECT_EQ(as(*owner, {u"items"_s, project}, key.toUtf8() + '\n').cells().value(1),
              (QStringList{item, u"Runbook"_s, u"context"_s, u"2"_s, u"On this computer"_s}));
    const Outcome shown = as(*owner, {u"show"_s, project, item}, key.toUtf8() + '\n');
    EXPECT_EQ(shown.out, u"Runbook\nsecond\n"_s);
}

// A save killed after it wrote its revision here and before it announced it leaves the newest revision
// unlisted by the service: the next save says that publishing it mends this, and publishing does.
TEST_F(OnlineTest, ASaveKilledBeforeItsAnnouncementIsMendedByPublishing) {
    const QString key = randomHex(32);
    const QString project = ownerProject(key);
    const QString item = saveNote(project, key, {u"--title"_s, u"Runbook"_s}, u"first"_s);
    // The store can only be opened with the mode and person it was made for, and the command
    // itself is asked for them, so that the block below reaches the same store the command uses.
    const QJsonObject device = as(*owner, {u"device"_s, project, u"--json"_s}, key.toUtf8() + '\n').record();
    {
        // What the killed process left: revision 2, sealed in the local store.
        const std::optional<tl::Vault> vault =
            tl::Vault::existing(project, device.value(u"mode"_s).toString(), device.value(u"person"_s).toString(),
                                tl::parseHex(key, 32), owner->home + u"/.local/share/Tessaloom/Stores"_s);
        // An empty optional means that there was no store at that path for this identity, and
        // using it further would be undefined. The vault lives only inside this block, so it is
        // gone before the next command opens the same store.
        ASSERT_TRUE(vault);
        // The item already has revision 1 from saveNote, so 2 is the next one. It goes straight
        // into the store through the Vault class, and no command is involved that would tell the
        // service about it.
        const tl::Asset second{item, tl::kindNote, vault->issuer(), 2};
        vault->save(second, vault->seal(second, tl::Content{u"Runbook"_s, u"second"_s}));
    }

    // No --revision is given, so the refusal cannot be about a stale one. It is about revision 2,
    // which this machine has and the service has not been told of.
    const Outcome refused = as(*owner, {u"save"_s, project, u"--item"_s, item}, key.toUtf8() + "\nthird");
    EXPECT_EQ(refused.code, 1);
    EXPECT_EQ(refused.err, u"This revision is saved on this computer but was never announced. Discard edits, open "
                           u"the item again and choose Publish update, then edit it. (in the terminal: tessaloom-cli "
                           u"publish PROJECT ITEM, then save again)"_s);
    const Outcome published = as(*owner, {u"publish"_s, project, item}, key.toUtf8() + '\n');
    EXPECT_EQ(published.code, 0) << published.err.toStdString();
    const Outcome saved = as(*owner, {u"save"_s, project, u"--item"_s, item, u"--json"_s}, key.toUtf8() + "\nthird");
    EXPECT_EQ(saved.code, 0) << saved.err.toStdString();
    // Revision 3 follows the 2 that the block above left behind. The interrupted save was
    // therefore published and kept, not dropped or numbered over.
    EXPECT_EQ(saved.record().value(u"revision"_s).toInt(), 3);
}

TEST_F(OnlineTest, ItemsFindsByTitleAsTheWindowDoes) {
    const QString key = randomHex(32);
    const QString project = ownerProject(key);
    const QString cafe = saveNote(project, key, {u"--title"_s, u"Caf\u00e9 Wi-Fi"_s}, u"text"_s);
    const QString street = saveNote(project, key, {u"--title"_s, u"Stra\u00dfe 12"_s}, u"text"_s);
    const QString router = saveNote(project, key, {u"--title"_s, u"Router admin"_s}, u"text"_s);
    // Each query needs another rule of comparison. "wi-fi" ignores case; the second writes é as a
    // letter plus a combining accent, where the title has it as one character; "strasse" finds the
    // ß written as ss; "r" occurs in Router and in Straße but not in Café Wi-Fi.
    const struct {
        QString query;
        QStringList items;
    } cases[] = {
        {u"wi-fi"_s, {cafe}},       {u"CAFE\u0301"_s, {cafe}}, {u"strasse"_s, {street}},
        {u"r"_s, {router, street}}, {u"printer"_s, {}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.query.toStdString());
        const Outcome found = as(*owner, {u"items"_s, project, u"--find"_s, c.query}, key.toUtf8() + '\n');
        EXPECT_EQ(found.code, 0) << found.err.toStdString();
        QStringList items;
        // The first row is the heading and is skipped. With no match there may be no rows at all,
        // and mid(1) of an empty list is simply empty.
        for (const QStringList &row : found.cells().mid(1))
            items.append(row.value(0));
        // In the list's order, which follows the service's: compared as sets.
        EXPECT_EQ(QSet<QString>(items.begin(), items.end()), QSet<QString>(c.items.begin(), c.items.end()));
        // Sets drop duplicates, so an item listed twice would pass the comparison above. The count
        // catches it.
        EXPECT_EQ(items.size(), c.items.size());
        // Finding nothing is not a failure: the exit code stays 0 and the note goes to standard
        // error, which leaves standard output empty for a script that reads it.
        EXPECT_EQ(found.err, c.items.isEmpty() ? u"No matching items"_s : QString());
    }
}

TEST_F(OnlineTest, ExportNeverReplacesAFile) {
    const QString key = randomHex(32);
    const QString project = ownerProject(key);
    const QString item = saveNote(project, key, {u"--title"_s, u"Notes"_s}, u"line one\nline two"_s);

    const QString existing = scratch.filePath(u"existing.md"_s);
    QFile file(existing);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("keep me");
    file.close();
    // The path exists, so the export has to stop without touching it. Only the presence of an
    // error text is checked here; what counts is that the bytes read back below are the old ones.
    const Outcome refused = as(*owner, {u"export"_s, project, item, existing}, key.toUtf8() + '\n');
    EXPECT_EQ(refused.code, 1);
    EXPECT_FALSE(refused.err.isEmpty());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), "keep me");
    file.close();

    const QString fresh = scratch.filePath(u"context.md"_s);
    const Outcome exported = as(*owner, {u"export"_s, project, item, fresh}, key.toUtf8() + '\n');
    ASSERT_EQ(exported.code, 0) << exported.err.toStdString();
    EXPECT_EQ(exported.out, u"Saved a plaintext copy.\nFile: "_s + fresh + u'\n');
    QFile copy(fresh);
    ASSERT_TRUE(copy.open(QIODevice::ReadOnly));
    // The copy has exactly the bytes that were saved, without a newline added at the end, unlike
    // the output of show.
    EXPECT_EQ(copy.readAll(), "line one\nline two");
}

TEST_F(OnlineTest, ARefusedOwnerAuthenticationSavesNoCredential) {
    const QString key = randomHex(32);
    const QString project = ownerProject(key);
    // Set only after the project is ready, so the preparation above ran under the default verdict.
    // The verdict holds for every later question until it is set again, as happens twice below.
    polkit.setVerdict(tl::test::FakePolkit::refuse);
    const Outcome refused =
        as(*owner, {u"save"_s, project, u"--title"_s, u"Token"_s, u"--kind"_s, u"vault"_s}, key.toUtf8() + "\ns3cret");
    EXPECT_EQ(refused.code, 1);
    EXPECT_EQ(refused.err, u"Local authentication required."_s);
    // An empty list prints nothing on standard output and its note on standard error. Checking the
    // list, and not only the exit code, shows that no item was left behind by the refused save.
    const Outcome none = as(*owner, {u"items"_s, project}, key.toUtf8() + '\n');
    EXPECT_TRUE(none.out.isEmpty());
    EXPECT_EQ(none.err, u"No items yet."_s);

    // Without a terminal to ask on, no agent can answer: a clear refusal, and nothing saved.
    polkit.setVerdict(tl::test::FakePolkit::agent);
    const Outcome noAgent =
        as(*owner, {u"save"_s, project, u"--title"_s, u"Token"_s, u"--kind"_s, u"vault"_s}, key.toUtf8() + "\ns3cret");
    EXPECT_EQ(noAgent.code, 1);
    EXPECT_EQ(noAgent.err, u"Owner authentication is not available: no authentication agent is running."_s);
    // No text agent was started for the command either, since its standard input is not a
    // terminal.
    EXPECT_TRUE(polkit.agents().isEmpty());

    polkit.setVerdict(tl::test::FakePolkit::approve);
    const Outcome saved =
        as(*owner, {u"save"_s, project, u"--title"_s, u"Token"_s, u"--kind"_s, u"vault"_s}, key.toUtf8() + "\ns3cret");
    EXPECT_EQ(saved.code, 0) << saved.err.toStdString();
    // One question for each of the three saves. The listings in between asked nothing, and the
    // save without an agent did not ask a second time, as it does on a terminal where an agent can
    // be started.
    EXPECT_EQ(polkit.questions().size(), 3);
}

// What a script pipes in never ends up where it does not belong: a recovery key ahead of the content
// once the key store holds the key, a file too large to seal, a file an import would not offer.
TEST_F(OnlineTest, ScriptInputIsCheckedBeforeAnythingIsSaved) {
    const QString key = randomHex(32);
    const QString project = ownerProject(key);
    // From here on the key store holds the key, so no command below needs it on standard input.
    // This is what makes a key at the start of the input a mistake in the first case.
    const Outcome kept = as(*owner, {u"open"_s, project, u"--keep"_s}, key.toUtf8() + '\n');
    ASSERT_EQ(kept.code, 0) << kept.err.toStdString();

    const QString big = scratch.filePath(u"big.md"_s);
    const QString config = scratch.filePath(u"config.json"_s);
    for (const auto &[path, bytes] : {std::pair{big, QByteArray(40001, 'a')}, std::pair{config, "{}"_ba}}) {
        // The file is closed when its object goes out of scope at the end of each pass. Only then
        // is it certain that all bytes have been written for the commands that read them.
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    }
    struct Case {
        const char *name;
        QStringList arguments;
        QByteArray input;
        QString refusal;
    };
    // The first key is given in upper case, so it has to be recognised as a key however it is
    // written; otherwise it would be saved as part of the note. The other two cases give no input,
    // because their content comes from a file.
    const Case cases[] = {
        {"key ahead of the content",
         {u"save"_s, project, u"--title"_s, u"Token"_s},
         key.toUpper().toUtf8() + "\ns3cret",
         u"Standard input starts with a recovery key, but the key store’s key opened this project. Give the content alone, or use --file."_s},
        {"content over the limit",
         {u"save"_s, project, u"--title"_s, u"Big"_s, u"--file"_s, big},
         {},
         u"Supply a label and content. The encrypted pilot supports up to 40 KB before encryption."_s},
        {"import of a file not offered",
         {u"import"_s, project, config},
         {},
         config + u" is not among the files offered here: Markdown or plain text (*.md *.txt *.text)."_s},
    };
    for (const Case &c : cases) {
        const Outcome refused = as(*owner, c.arguments, c.input);
        EXPECT_EQ(refused.code, 1) << c.name;
        EXPECT_EQ(refused.err, c.refusal) << c.name;
    }
    EXPECT_EQ(as(*owner, {u"items"_s, project}).err, u"No items yet."_s) << "nothing was saved";

    // The same title and content as in the first case, without the key line in front. It is
    // accepted, so the earlier refusal was about that line and nothing else.
    const Outcome alone = as(*owner, {u"save"_s, project, u"--title"_s, u"Token"_s}, "s3cret");
    EXPECT_EQ(alone.code, 0) << alone.err.toStdString();
}

TEST_F(OnlineTest, JsonGivesTheSameRecords) {
    const QString key = randomHex(32);
    const QString project = ownerProject(key);
    const Outcome listed = as(*owner, {u"projects"_s, u"--json"_s});
    ASSERT_EQ(listed.code, 0);
    // The owner has a single project, so the whole output is one JSON object. A second record or
    // any text around it would make the parse fail and leave every field below empty.
    const QJsonObject record = QJsonDocument::fromJson(listed.out.trimmed().toUtf8()).object();
    EXPECT_EQ(record.value(u"id"_s).toString(), project);
    EXPECT_EQ(record.value(u"label"_s).toString(), u"Refusals"_s);
    EXPECT_EQ(record.value(u"role"_s).toString(), u"Owner"_s);
    EXPECT_EQ(record.value(u"storage"_s).toString(), u"hybrid"_s);
    EXPECT_TRUE(record.value(u"active"_s).toBool());
}

TEST_F(OnlineTest, ProjectFilesAreSavedAsOneItemEach) {
    const QString key = randomHex(32);
    const QString project = ownerProject(key);
    const QString folder = scratch.filePath(u"site"_s);
    QDir().mkpath(folder + u"/src"_s);
    // Two files to be offered and two to be left out, one for its hidden name and one for its key
    // ending. The sizes in the listing are the lengths of these texts: "# A" has 3 bytes and "b"
    // has 1.
    for (const auto &[path, text] :
         {std::pair{u"a.md"_s, "# A"_ba}, {u"src/b.txt"_s, "b"_ba}, {u".env"_s, "X=1"_ba}, {u"app.key"_s, "k"_ba}}) {
        QFile file(folder + u'/' + path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(text);
    }
    const Outcome listed = as(*owner, {u"files"_s, project, folder}, key.toUtf8() + '\n');
    EXPECT_EQ(listed.cells(),
              (QList<QStringList>{{u"PATH"_s, u"BYTES"_s}, {u"a.md"_s, u"3"_s}, {u"src/b.txt"_s, u"1"_s}}));
    EXPECT_EQ(listed.err,
              u"1 hidden file or folder and 1 file or folder with a key, secret or build name were left out."_s);
    // Naming a file that the scan left out does not bring it back. The selection is looked up in
    // the list, so .env is refused like a name that does not exist.
    const Outcome unlisted = as(*owner, {u"files"_s, project, folder, u"--select"_s, u".env"_s}, key.toUtf8() + '\n');
    EXPECT_EQ(unlisted.code, 1);
    EXPECT_EQ(unlisted.err, u"This file isn’t listed in the folder: .env"_s);

    const Outcome saved =
        as(*owner, {u"files"_s, project, folder, u"--select"_s, u"a.md"_s, u"src/b.txt"_s}, key.toUtf8() + '\n');
    ASSERT_EQ(saved.code, 0) << saved.err.toStdString();
    EXPECT_EQ(saved.out, u"Saved 2 encrypted files. Use Project overview to organise them.\n"_s);
    QStringList titles;
    // Title, revision and state of each row are joined into one string, for example "a.md 1 On
    // this computer". The rows are sorted afterwards, so the test does not depend on the order of
    // the listing. Each path has become the title of an item of its own.
    for (const QStringList &row : as(*owner, {u"items"_s, project}, key.toUtf8() + '\n').cells().mid(1))
        titles.append(row.value(1) + u' ' + row.value(3) + u' ' + row.value(4));
    titles.sort();
    EXPECT_EQ(titles, (QStringList{u"a.md 1 On this computer"_s, u"src/b.txt 1 On this computer"_s}));
}

TEST_F(OnlineTest, ANewRecoveryKeyIsPrintedOnceAndMustBeTypedBack) {
    signIn(*owner);
    // The project is created but not opened: --new-key is only for a project that has no identity
    // on this machine yet.
    const QString project = createProject(u"Keys"_s, u"private"_s);
    // The wrong answer comes first, on the same project. The second pass can only succeed if the
    // failed one left no identity behind, because --new-key is refused once there is one, as the
    // end of the loop shows.
    for (const bool typedBack : {false, true}) {
        // The process is driven by hand because the answer depends on the output: the key has to
        // be read before it can be typed back.
        QProcess process;
        process.setProcessEnvironment(environment(*owner));
        process.start(u"dbus-run-session"_s, commandLine(*owner, {u"open"_s, project, u"--new-key"_s}));
        // A labelled block: the project, then the key on a line of its own.
        QString generated;
        QStringList block;
        while (generated.isEmpty()) {
            // Output can arrive in pieces, so the loop waits until a whole line is there. A pause
            // longer than commandBoundMs, or a process that ends without printing a key, fails the
            // test instead of leaving it waiting.
            while (!process.canReadLine())
                ASSERT_TRUE(process.waitForReadyRead(commandBoundMs)) << "no recovery key was printed";
            const QString line = QString::fromUtf8(process.readLine());
            block.append(line);
            if (QRegularExpression(u"^    [0-9a-f]{64}\n$"_s).match(line).hasMatch())
                generated = line.trimmed();
        }
        EXPECT_EQ(block.value(0), u"Your new recovery key for Keys — write it down and keep it private:\n"_s);
        // The right answer is typed in upper case and has to count as the same key. The wrong one
        // is a well-formed key too, so it is refused for being different and not for its form.
        process.write(typedBack ? generated.toUpper().toUtf8() + '\n' : randomHex(32).toUtf8() + '\n');
        process.closeWriteChannel();
        const Outcome outcome = finish(process);
        if (!typedBack) {
            EXPECT_EQ(outcome.code, 1);
            EXPECT_EQ(outcome.err, u"The two entries don’t match. Check your saved key."_s);
            continue;
        }
        ASSERT_EQ(outcome.code, 0) << outcome.err.toStdString();
        // The lines up to the key were read above and are no longer part of this output. What
        // remains starts with the newline that follows the key's block.
        EXPECT_EQ(outcome.out, u"\nProject open. It locks when your computer sleeps.\n"_s);
        // The identity exists now: the same key opens it, typed once, and no new one is made.
        EXPECT_EQ(as(*owner, {u"device"_s, project}, generated.toUtf8() + '\n').code, 0);
        // The key on standard input is the right one, and the command is still refused: an
        // existing identity is never given a new recovery key.
        EXPECT_EQ(as(*owner, {u"open"_s, project, u"--new-key"_s}, generated.toUtf8() + '\n').err,
                  u"Use your saved recovery key. (in the terminal: tessaloom-cli open PROJECT without --new-key, with "
                  u"your recovery key on standard input)"_s);
    }
}

// One command line and what it should give: its exit code and how standard output or standard error
// starts.
struct Line {
    const char *name;
    QStringList arguments;
    QByteArray input;
    // In the tables below 0 is success, 1 a refusal while the command runs, and 2 a mistake in the
    // command line itself.
    int code;
    QString out; // start of standard output; empty: nothing is printed there
    QString err; // start of standard error; empty: nothing is printed there
    // How the command is started: whether the test adds its own --service, whether it adds --home,
    // and which environment variables are set besides. Rows that leave it out take the defaults.
    Started run = {};
};

class CommandLineTest : public OnlineTest {
protected:
    // Uses only EXPECT, so a failing row reports everything that is wrong with it and the rows
    // after it still run. The name of the row is attached to each message.
    void check(const Line &line) {
        SCOPED_TRACE(line.name);
        const Outcome outcome = as(*owner, line.arguments, line.input, line.run);
        EXPECT_EQ(outcome.code, line.code) << outcome.err.toStdString();
        // Every string starts with the empty one, so an empty expectation would match anything.
        // The second half turns it into a demand for silence: if nothing is expected, nothing may
        // be printed. The check of standard error works in the same way.
        EXPECT_TRUE(outcome.out.startsWith(line.out) && (!line.out.isEmpty() || outcome.out.isEmpty()))
            << outcome.out.toStdString();
        EXPECT_TRUE(outcome.err.startsWith(line.err) && (!line.err.isEmpty() || outcome.err.isEmpty()))
            << outcome.err.toStdString();
        // Padding belongs between columns and not after the last one, so no line of any table may
        // end in a space.
        EXPECT_FALSE(outcome.out.contains(u" \n"_s)) << "trailing spaces";
    }
};

TEST_F(CommandLineTest, HelpVersionTyposAndOptionForms) {
    const QString overview = u"tessaloom-cli — the terminal client of Tessaloom\n\nUsage: tessaloom-cli COMMAND"_s;
    const QString saveUsage = u"Usage: tessaloom-cli save PROJECT [--item ITEM] [--revision N] [--title TITLE]"_s;
    // Neither --service nor --home is added, so the command line consists of the row's words
    // alone. Otherwise the row without a command, and those about where an option stands, would
    // not test what they say.
    const Started bare{false, false, {}};
    // Help that was asked for goes to standard output with 0; the same text after a mistake goes
    // to standard error with 2. Nobody is signed in during this test, and no row gets the text
    // about signing in, so the command line is judged before the login. An option's typo is named
    // without its value: --titel=T is reported as --titel.
    const Line lines[] = {
        {"--help", {u"--help"_s}, {}, 0, overview, {}, bare},
        {"-h", {u"-h"_s}, {}, 0, overview, {}, bare},
        {"help", {u"help"_s}, {}, 0, overview, {}, bare},
        {"help after a common option", {u"--json"_s, u"help"_s}, {}, 0, overview, {}, bare},
        {"no command", {}, {}, 2, {}, overview, bare},
        {"help COMMAND", {u"help"_s, u"save"_s}, {}, 0, saveUsage, {}, bare},
        {"COMMAND --help", {u"save"_s, u"--help"_s}, {}, 0, saveUsage, {}, bare},
        {"COMMAND ARGUMENT -h", {u"save"_s, u"ws-x"_s, u"-h"_s}, {}, 0, saveUsage, {}, bare},
        {"help of the offline form",
         {u"help"_s, u"history"_s},
         {},
         0,
         u"Usage: tessaloom-cli history --project PROJECT-ID --mode MODE --person PERSON-ID\n"_s,
         {},
         bare},
        {"--version", {u"--version"_s}, {}, 0, u"tessaloom-cli 0."_s, {}, bare},
        {"--version after a command", {u"projects"_s, u"--version"_s}, {}, 0, u"tessaloom-cli 0."_s, {}, bare},
        {"a typo",
         {u"logni"_s},
         {},
         2,
         {},
         u"Unknown command: logni. Did you mean login?\nUsage: tessaloom-cli COMMAND"_s,
         bare},
        {"a beginning", {u"proj"_s}, {}, 2, {}, u"Unknown command: proj. Did you mean projects?"_s, bare},
        {"nothing near", {u"frobnicate"_s}, {}, 2, {}, u"Unknown command: frobnicate."_s, bare},
        {"help of a typo", {u"help"_s, u"sav"_s}, {}, 2, {}, u"Unknown command: sav. Did you mean save?"_s, bare},
        {"an option's typo",
         {u"save"_s, u"ws-x"_s, u"--titel"_s, u"T"_s},
         {},
         2,
         {},
         u"Unknown option: --titel. Did you mean --title?\n"_s + saveUsage,
         bare},
        {"an option's typo with =",
         {u"save"_s, u"ws-x"_s, u"--titel=T"_s},
         {},
         2,
         {},
         u"Unknown option: --titel. Did you mean --title?"_s,
         bare},
        {"a command's option before the command",
         {u"--title"_s, u"T"_s, u"save"_s},
         {},
         2,
         {},
         u"Unknown option: --title. A command’s own options go after its name."_s,
         bare},
        {"a missing argument",
         {u"invite"_s, u"ws-x"_s},
         {},
         2,
         {},
         u"Missing argument: EMAIL.\nUsage: tessaloom-cli invite"_s,
         bare},
        {"an argument too many", {u"items"_s, u"ws-x"_s, u"more"_s}, {}, 2, {}, u"Unexpected argument: more."_s, bare},
        {"a missing option", {u"create"_s, u"Name"_s}, {}, 2, {}, u"Missing option --storage."_s, bare},
        {"an option given twice",
         {u"items"_s, u"ws-x"_s, u"--keep"_s, u"--keep"_s},
         {},
         2,
         {},
         u"Option given twice: --keep."_s,
         bare},
        {"a value for a flag",
         {u"projects"_s, u"--json=yes"_s},
         {},
         2,
         {},
         u"Unexpected value after '--json'."_s,
         bare},
        {"a value left out",
         {u"save"_s, u"ws-x"_s, u"--title"_s},
         {},
         2,
         {},
         u"Missing value after '--title'."_s,
         bare},
        {"--service for an offline command",
         {u"identity"_s, u"--project"_s, u"p"_s, u"--service"_s, u"x"_s},
         {},
         2,
         {},
         u"Unknown option: --service."_s,
         bare},
    };
    for (const Line &line : lines)
        check(line);
}

TEST_F(CommandLineTest, ServiceAddressesListsAndRefusals) {
    const QString key = randomHex(32);
    const QString project = ownerProject(key); // signed in with --remember and the test's --service
    const QString item = saveNote(project, key, {u"--title"_s, u"Runbook"_s}, u"restart the queue"_s);
    // These two projects are created and not opened. The first listing of Empty therefore needs
    // the key twice, and Fresh has no identity, so its --new-key row is refused for the key on
    // standard input and not for an existing identity.
    const QString empty = createProject(u"Empty"_s);
    const QString fresh = createProject(u"Fresh"_s);
    // The system picks a free port, its number is noted, and the listener closes at the end of the
    // block. A connection to that port is then refused at once, which gives the unreachable
    // service without waiting for a timeout.
    int closedPort = 0;
    {
        QTcpServer gone;
        ASSERT_TRUE(gone.listen(QHostAddress::LocalHost));
        closedPort = gone.serverPort();
    }
    const QString closed = u"http://127.0.0.1:%1/v1/"_s.arg(closedPort);
    // The development service's real port under the wrong scheme: something answers there, but not
    // with TLS, so the text must differ from the one for a refused connection.
    const QString https = u"https://127.0.0.1:%1/v1/"_s.arg(service->port());
    const QString refused = u"Cannot reach the service at "_s + closed + u": connection refused."_s;

    // Three files too large, two links and one file to list; another folder with a link only.
    const QString folder = scratch.filePath(u"site"_s);
    const QString linksOnly = scratch.filePath(u"links"_s);
    QDir().mkpath(folder);
    QDir().mkpath(linksOnly);
    for (const QString &name : {u"big1.md"_s, u"big2.md"_s, u"big3.md"_s, u"ok.md"_s}) {
        QFile file(folder + u'/' + name);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        // 29501 is one byte over the 29,500 named in the expected note, so three files are left
        // out by the smallest margin and ok.md stays with its 2 bytes.
        file.write(QByteArray(name == u"ok.md"_s ? 2 : 29501, 'a'));
    }
    // The links point to a file that is itself accepted, so they can only be left out for being
    // links.
    ASSERT_TRUE(QFile::link(folder + u"/ok.md"_s, folder + u"/link1.md"_s));
    ASSERT_TRUE(QFile::link(folder + u"/ok.md"_s, folder + u"/link2.md"_s));
    ASSERT_TRUE(QFile::link(folder + u"/ok.md"_s, linksOnly + u"/link.md"_s));

    const QByteArray withKey = key.toUtf8() + '\n';
    const QString device = randomHex(64);
    // Starts the command without the test's --service but with its --home. The address then has to
    // come from the row's own option, from the environment or from the remembered login.
    const Started noService{false, true, {}};
    // The rows about addresses establish an order: --service, then TESSALOOM_SERVICE, then the
    // service remembered at login. With the closed address in the variable the command is refused,
    // although the remembered one would work; with --service added to the same variable it
    // succeeds. Rows run from top to bottom on one account, so the project made by one of them is
    // there for the rows after it.
    const Line lines[] = {
        {"common options before the command", {u"--json"_s, u"projects"_s}, {}, 0, u"{\"id\":\"ws-"_s, {}},
        {"common options after it", {u"projects"_s, u"--json"_s}, {}, 0, u"{\"id\":\"ws-"_s, {}},
        {"--service=URL", {u"--service="_s + service->baseUrl(), u"projects"_s}, {}, 0, u"ID "_s, {}, noService},
        {"--home=DIR", {u"projects"_s, u"--home="_s + owner->home}, {}, 0, u"ID "_s, {}, {true, false, {}}},
        {"a command's --option=value",
         {u"create"_s, u"--storage=private"_s, u"Private"_s},
         {},
         0,
         u"Project added.\nProject ID: ws-"_s,
         {}},
        {"the remembered login's service", {u"projects"_s}, {}, 0, u"ID "_s, {}, noService},
        {"TESSALOOM_SERVICE before the remembered one",
         {u"projects"_s},
         {},
         1,
         {},
         refused,
         {false, true, {{u"TESSALOOM_SERVICE"_s, closed}}}},
        {"--service before TESSALOOM_SERVICE",
         {u"projects"_s},
         {},
         0,
         u"ID "_s,
         {},
         {true, true, {{u"TESSALOOM_SERVICE"_s, closed}}}},
        {"a malformed TESSALOOM_SERVICE",
         {u"projects"_s},
         {},
         1,
         {},
         u"The service address must end with /v1/. Given by TESSALOOM_SERVICE: http://127.0.0.1:1/"_s,
         {false, true, {{u"TESSALOOM_SERVICE"_s, u"http://127.0.0.1:1/"_s}}}},
        {"an unreachable service",
         {u"login"_s, owner->email, u"--password-stdin"_s, u"--service"_s, closed},
         owner->password.toUtf8() + '\n',
         1,
         {},
         refused,
         noService},
        {"HTTPS to a plain port",
         {u"login"_s, owner->email, u"--password-stdin"_s, u"--service"_s, https},
         owner->password.toUtf8() + '\n',
         1,
         {},
         u"The service at "_s + https + u" does not speak HTTPS."_s,
         noService},
        {"an empty list", {u"items"_s, empty}, withKey + withKey, 0, {}, u"No items yet."_s},
        {"the items", {u"items"_s, project}, withKey, 0, u"ITEM"_s, {}},
        {"--copy without a display, before anything is asked",
         {u"show"_s, project, item, u"--copy"_s},
         {},
         1,
         {},
         u"There is no desktop session here to copy to: --copy needs a display. Run it in a terminal of your "
         u"desktop."_s},
        {"what the folder scan left out",
         {u"files"_s, project, folder},
         withKey,
         0,
         u"PATH   BYTES\nok.md  2\n"_s,
         u"3 files over 29,500 bytes and 2 links were left out."_s},
        {"--all with nothing to save",
         {u"files"_s, project, linksOnly, u"--all"_s},
         withKey,
         1,
         {},
         u"This folder has no files that can be saved: nothing was saved. 1 link was left out."_s},
        {"--new-key with a key on standard input",
         {u"open"_s, fresh, u"--new-key"_s},
         withKey,
         1,
         {},
         u"--new-key makes a new recovery key and does not take one from standard input."_s},
        {"a recipient who is not a member",
         {u"allow"_s, project, item, u"--to"_s, u"nobody@example.test"_s, u"--device"_s, device, u"--confirmed"_s},
         withKey,
         1,
         {},
         u"nobody@example.test is not a member of this project."_s},
        {"the device's identities", {u"device"_s, project}, withKey, 0, u"Device ID: "_s, {}},
    };
    for (const Line &line : lines)
        check(line);
    // The service is remembered beside the login, and nothing secret is.
    QFile settings(owner->home + u"/.config/Tessaloom/tessaloom-cli.conf"_s);
    // The file is read after all rows have run, so it holds whatever any of these commands left in
    // it, the two failed logins with a password on standard input included.
    ASSERT_TRUE(settings.open(QIODevice::ReadOnly));
    const QString kept = QString::fromUtf8(settings.readAll());
    EXPECT_TRUE(kept.contains(u"service="_s + service->baseUrl())) << kept.toStdString();
    EXPECT_FALSE(kept.contains(key) || kept.contains(owner->password));
}

// Over SSH or on a text console no graphical agent answers: the command starts polkit's text agent for
// its own process on its terminal, and the question asked again is answered.
TEST_F(OnlineTest, InATerminalWithoutAnAgentPolkitsTextAgentIsStartedForTheCommand) {
    // A missing agent fails the test and does not skip it, so a machine without the package cannot
    // report this path as tested.
    if (QStandardPaths::findExecutable(u"pkttyagent"_s).isEmpty())
        GTEST_FAIL() << "pkttyagent is missing: scripts/bootstrap installs polkitd";
    const QString key = randomHex(32);
    const QString project = ownerProject(key);
    // With the key in the key store the command below has only one thing to ask on the terminal,
    // the credential.
    ASSERT_EQ(as(*owner, {u"open"_s, project, u"--keep"_s}, key.toUtf8() + '\n').code, 0);
    polkit.setVerdict(tl::test::FakePolkit::agent);

    const QStringList line =
        commandLine(*owner, {u"save"_s, project, u"--title"_s, u"Token"_s, u"--kind"_s, u"vault"_s});
    const auto [child, master] = tl::test::startOnTerminal(line, environment(*owner));
    ASSERT_GE(child, 0);
    QByteArray screen;
    // Nothing is typed before the prompt has appeared and the terminal has stopped echoing.
    // Characters sent earlier could be echoed by the terminal itself and would then be found on
    // the screen by the last check.
    EXPECT_TRUE(tl::test::awaitText(master, "Credential (end with Ctrl-D):", &screen)) << screen.toStdString();
    EXPECT_TRUE(tl::test::awaitHidden(master));
    // The newline comes before Ctrl-D on purpose. A terminal reads Ctrl-D as the end of input only
    // at the start of a line; right after other characters it would merely hand over the
    // unfinished line.
    const QByteArray typed = "s3cret\n\x04";
    EXPECT_EQ(::write(master, typed.constData(), size_t(typed.size())), typed.size());
    EXPECT_TRUE(tl::test::awaitText(master, "Item: ", &screen)) << screen.toStdString();
    int status = 0;
    // The command is collected only after its result was seen on the screen. The terminal is
    // closed after that, so the command cannot lose it while it is still running.
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ::close(master);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << screen.toStdString();

    const QList<QJsonObject> questions = polkit.questions();
    const QList<QJsonObject> agents = polkit.agents();
    ASSERT_EQ(questions.size(), 2) << "asked, then asked again once the agent was there";
    ASSERT_EQ(agents.size(), 1);
    EXPECT_EQ(agents[0].value(u"subject"_s).toString(), u"unix-process"_s);
    // The agent is registered for one process, and it is the process that asked the question. An
    // agent for the whole session, or for another process, would have a different subject or
    // number.
    EXPECT_EQ(agents[0].value(u"pid"_s).toInteger(), questions[0].value(u"pid"_s).toInteger())
        << "for the command itself";
    for (const QJsonObject &question : questions)
        EXPECT_EQ(question.value(u"action"_s).toString(), u"com.tessaloom.save-credential"_s);
    EXPECT_FALSE(screen.contains("s3cret")) << "the credential was echoed";
}

// scripts/cli-demo, the road of the README, against the binaries of this build.
TEST_F(OnlineTest, TheDemoScriptMovesACredential) {
    QProcess demo;
    QProcessEnvironment env = environment(*owner);
    // The script is told through the environment which binaries to run. The paths are fixed when
    // the test is compiled, so the script does not pick up an installed copy.
    env.insert(u"TL_SERVICE_BINARY"_s, QStringLiteral(TL_SERVICE_BINARY));
    env.insert(u"TL_CLI_BINARY"_s, QStringLiteral(TL_CLI_BINARY));
    env.insert(u"TL_FAKE_POLKIT_BINARY"_s, QStringLiteral(TL_FAKE_POLKIT_BINARY));
    demo.setProcessEnvironment(env);
    // The path is joined to the directory at compile time and needs no working directory. The
    // environment was set before this line because a process takes it over when it starts.
    demo.start(QStringLiteral(TL_VECTORS_DIR "/../../scripts/cli-demo"), {});
    // The script has nobody to answer it. With the input closed, anything in it that reads
    // standard input gets the end of the file instead of waiting.
    demo.closeWriteChannel();
    const Outcome outcome = finish(demo);
    // Checked first, because an exit code means something only for a process that ended.
    ASSERT_TRUE(outcome.finished);
    EXPECT_EQ(outcome.code, 0) << outcome.out.toStdString() << outcome.err.toStdString();
    EXPECT_TRUE(outcome.out.contains(u"through the relay."_s));
    EXPECT_GE(polkit.questions().size(), 5);
    EXPECT_FALSE(outcome.err.contains(u"dbus-daemon"_s)) << "the session buses' warnings reach the person";
}

} // namespace
