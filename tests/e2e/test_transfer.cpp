// SPDX-License-Identifier: GPL-3.0-or-later
// The road of one transfer: an owner and a member on two machines, one "hybrid" project, revisions
// moving from the owner's device to the member's through the development service's relay.

#include "Machines.h"

#ifdef TL_SERVICE_BINARY

namespace tl::test {
namespace {

class EndToEndTransfer : public Machines {
protected:
    Project ownerProject;
    Project memberProject;

    void SetUp() override {
        Machines::SetUp();
        ASSERT_NO_FATAL_FAILURE(signIn(owner));
        ASSERT_NO_FATAL_FAILURE(signIn(member));
        ownerProject = create(storageHybrid);
        memberProject = join(ownerProject);
        ASSERT_FALSE(memberProject.owner);
        ASSERT_NO_FATAL_FAILURE(openWithNewKey(owner, ownerProject));
        ASSERT_NO_FATAL_FAILURE(openWithNewKey(member, memberProject));
    }

    // A faulty sender: a packet sealed to another device, handed to the relay for the member's pull.
    void sendSealedFor(const Asset &asset, const QString &device) {
        const Vault &vault = owner.vault();
        const QString recipient = memberPerson();
        const QString waitingDevice = member.vault().device();
        const json::Object ask{{u"recipient"_s, recipient}, {u"device"_s, waitingDevice}};
        const QString challenge = await(owner.client().action(vault, u"waiting"_s, asset, ask)).string(u"challenge"_s);
        const QByteArray packet = vault.transfer(asset, device, recipient, challenge);
        const QString statement =
            u"send|"_s + vault.scope(asset, recipient, waitingDevice) + u'|' + challenge + u'|' + digest(packet);
        const json::Object handed{{u"recipient"_s, recipient},
                                  {u"device"_s, waitingDevice},
                                  {u"payload"_s, QString::fromLatin1(base64(packet))},
                                  {u"challenge"_s, challenge},
                                  {u"signature"_s, vault.sign(statement)}};
        await(owner.client().action(vault, u"send"_s, asset, handed));
    }

    // The acknowledged revision of the owner's grant to the member for this item, after a refresh.
    qint64 acknowledged(const Asset &asset) {
        read(owner.m(), asset);
        owner.m().sharing().setPeer(memberPerson());
        refresh(owner);
        const std::optional<Grant> grant = currentGrant(owner.m());
        EXPECT_TRUE(grant) << "no grant for the member";
        if (!grant)
            return -1;
        EXPECT_EQ(grant->device, member.vault().device());
        EXPECT_TRUE(grant->active);
        return grant->received;
    }
};

TEST_F(EndToEndTransfer, ACredentialTravelsResealedForTheMemberAndIsAcknowledged) {
    owner.platform->auth.reasons.clear();
    const Asset credential = saveNew(owner, kindCredential, u"Deploy key"_s, u"hunter2-first"_s);
    EXPECT_EQ(owner.platform->auth.reasons, QStringList{saveCredentialReason});
    const Asset note = saveNew(owner, kindNote, u"Plan"_s, u"meet at nine"_s);
    EXPECT_EQ(credential.revision, 1);
    EXPECT_EQ(credential.issuer, owner.vault().issuer());

    // Both are announced: the member's status lists them, with no local copy on the member's machine.
    refresh(member);
    EXPECT_TRUE(assets(member.m()).contains(credential));
    EXPECT_TRUE(assets(member.m()).contains(note));
    read(member.m(), credential);
    EXPECT_EQ(member.m().message(), noLocalCopyText);

    grant(credential);
    EXPECT_EQ(acknowledged(credential), 0);
    member.platform->auth.reasons.clear();
    EXPECT_EQ(transfer(credential), sendCompletedText);
    EXPECT_EQ(member.m().message(), receiveCompletedText);
    EXPECT_EQ(member.platform->auth.reasons, QStringList{confirmReason(actionReceive)});

    // The editor shows the received revision, which the member cannot edit.
    EXPECT_EQ(member.m().draft().selectedItem(), credential);
    EXPECT_EQ(member.m().draft().title(), u"Deploy key"_s);
    EXPECT_EQ(member.m().draft().body(), u"hunter2-first"_s);
    EXPECT_EQ(member.m().draft().kind(), kindCredential);
    EXPECT_FALSE(member.m().draft().dirty());
    EXPECT_FALSE(mine(member.m()));
    EXPECT_TRUE(member.m().local().contains(credential));

    // Re-sealed under the member's key: the member's vault opens it, the owner's does not, and the
    // two stored files differ.
    const QByteArray memberBox = member.vault().local(credential);
    EXPECT_EQ(member.vault().open(credential, memberBox).text, u"hunter2-first"_s);
    EXPECT_ANY_THROW(owner.vault().open(credential, memberBox));
    const QByteArray ownerFile = fileBytes(owner.vault().file(credential));
    const QByteArray memberFile = fileBytes(member.vault().file(credential));
    ASSERT_FALSE(ownerFile.isEmpty());
    ASSERT_FALSE(memberFile.isEmpty());
    EXPECT_NE(memberFile, ownerFile);
    EXPECT_NE(member.vault().folder(), owner.vault().folder());

    EXPECT_EQ(acknowledged(credential), 1);

    // The next revision travels the same way and is acknowledged in its turn.
    const Asset second = saveNext(owner, credential, u"hunter2-second"_s);
    EXPECT_EQ(second.item, credential.item);
    EXPECT_EQ(second.revision, 2);
    grant(second);
    EXPECT_EQ(transfer(second), sendCompletedText);
    EXPECT_EQ(member.m().message(), receiveCompletedText);
    EXPECT_EQ(member.m().draft().selectedItem(), second);
    EXPECT_EQ(member.m().draft().body(), u"hunter2-second"_s);
    EXPECT_EQ(member.vault().history(), (QList<Asset>{second, credential}));
    EXPECT_EQ(acknowledged(second), 2);
}

TEST_F(EndToEndTransfer, AStaleRevisionAndAPacketForAnotherDeviceWriteNothing) {
    const Asset first = saveNew(owner, kindNote, u"Plan"_s, u"one"_s);
    const Asset second = saveNext(owner, first, u"two"_s);
    grant(first);
    grant(second);
    EXPECT_EQ(transfer(second), sendCompletedText);
    EXPECT_EQ(member.m().draft().body(), u"two"_s);
    const QStringList held = snapshot(member.m().stores());
    ASSERT_FALSE(held.isEmpty());

    // Revision 1 still has its grant and travels, but the member already holds revision 2.
    EXPECT_EQ(transfer(first), sendCompletedText);
    EXPECT_EQ(member.m().message(), staleRevision);
    EXPECT_EQ(snapshot(member.m().stores()), held);
    EXPECT_EQ(exposures(first), 0) << "a refused revision is not acknowledged";

    // A packet sealed to another device of the member, delivered for this device's pull.
    const Asset third = saveNext(owner, second, u"three"_s);
    grant(third);
    QTemporaryDir elsewhere;
    const Vault other(memberProject.id, storageHybrid, member.vault().person(), random(32), elsewhere.path(), {});
    EXPECT_TRUE(receiveWhile(third, [&] { sendSealedFor(third, other.device()); }));
    EXPECT_EQ(member.m().message(), verificationFailed);
    EXPECT_EQ(snapshot(member.m().stores()), held);
    EXPECT_EQ(exposures(third), 0);

    // The refusals left the grant usable: the revision sealed for this device arrives.
    EXPECT_EQ(transfer(third), sendCompletedText);
    EXPECT_EQ(member.m().message(), receiveCompletedText);
    EXPECT_EQ(member.m().draft().body(), u"three"_s);
    EXPECT_EQ(exposures(third), 1);
}

TEST_F(EndToEndTransfer, LockingDuringAReceiveChangesNothingAfterwards) {
    const Asset note = saveNew(owner, kindNote, u"Plan"_s, u"one"_s);
    grant(note);
    const QString device = member.vault().device();
    const QStringList before = snapshot(member.m().stores());

    ASSERT_NO_FATAL_FAILURE(startReceive(note));
    member.m().lock();
    EXPECT_FALSE(member.m().busy());
    EXPECT_EQ(member.m().message(), lockedText);

    // The service still holds the dropped pull: the packet goes out, and nobody takes it in.
    pickMember(note, device);
    EXPECT_EQ(act(owner, actionSend), sendCompletedText);
    EXPECT_EQ(act(owner, actionSend), askToReceiveText) << "the dropped pull took its one packet";
    EXPECT_EQ(exposures(note), 0);
    EXPECT_EQ(currentGrant(owner.m()).value_or(Grant{}).received, 0);
    EXPECT_EQ(member.m().message(), lockedText);
    EXPECT_FALSE(member.m().vault());
    EXPECT_TRUE(member.m().local().isEmpty());
    EXPECT_EQ(snapshot(member.m().stores()), before);

    // Reopened with the stored key, the member's store still lacks the revision.
    const Project project = select(member, memberProject.id);
    EXPECT_EQ(click(member, [&](Cancel cancel) { return openProject(member.m(), project, cancel); }), openLocksText);
    ASSERT_TRUE(member.m().vault());
    EXPECT_EQ(member.vault().device(), device);
    EXPECT_FALSE(member.m().local().contains(note));
    read(member.m(), note);
    EXPECT_EQ(member.m().message(), noLocalCopyText);

    // A new Receive and Send go through.
    EXPECT_EQ(transfer(note), sendCompletedText);
    EXPECT_EQ(member.m().message(), receiveCompletedText);
    EXPECT_EQ(member.m().draft().body(), u"one"_s);
    EXPECT_EQ(exposures(note), 1);
}

} // namespace
} // namespace tl::test

#endif
