// SPDX-License-Identifier: GPL-3.0-or-later
// Send and Receive between two models through a scripted relay that pairs the recipient's pending
// pull with the sender's waiting and send, as the service does.

#include "WorkFixture.h"

#include "work/Items.h"
#include "work/Sharing.h"

#include <condition_variable>
#include <mutex>

using namespace Qt::Literals::StringLiterals;

namespace tl {
namespace {

using test::failureOf;
using test::noFailure;
using test::ReceivedRequest;
using test::ScriptedAnswer;

// The relay's one slot, shared with the server's threads.
struct Relay {
    // Guards the other fields. The handlers run on server threads while the test thread polls, so
    // both sides take it before touching the slot.
    std::mutex lock;
    std::condition_variable changed;
    // Non-empty while a pull waits for its packet: pull sets it, send clears it.
    QByteArray challenge;
    QByteArray payload;
    // Set in TearDown so that a pull still waiting gives up at once.
    bool closed = false;
};

// Adds a second model, the member, to the fixture's own, which plays the owner. Both work on the
// same project but hold separate vaults, stores and statuses.
class TransferTest : public test::WorkFixture {
protected:
    std::optional<Vault> owner;
    QTemporaryDir memberSupport;
    std::unique_ptr<MemoryPlatform> memberPlatform;
    // Built on a reference to memberPlatform, so it is declared after it and has to be destroyed
    // first.
    std::unique_ptr<Model> member;
    std::optional<Vault> memberVault;
    // serveBoth recognises the member by this token.
    const QString memberToken = QString(64, u'b');
    // Shared ownership lets the server's handlers keep the slot alive by themselves, without
    // capturing the fixture.
    std::shared_ptr<Relay> relay = std::make_shared<Relay>();
    Status memberStatus;

    void SetUp() override {
        WorkFixture::SetUp();
        const Person memberPerson{hex(random(16)), u"member@example.com"_s, false};
        status.members = QList<Person>{{status.person, u"owner@example.com"_s, true}, memberPerson};
        owner = openVault();

        // Copied only after the member list is filled in, so both sides see the same two people
        // and differ in person and owner flag.
        memberStatus = status;
        memberStatus.person = memberPerson.id;
        memberStatus.owner = false;
        memberPlatform = std::make_unique<MemoryPlatform>(memberSupport.path());
        member = std::make_unique<Model>(*memberPlatform);
        Project joined = project;
        joined.owner = false;
        member->session().setClient(Client{memberToken});
        member->setSelected(joined);
        // Same project and storage as the owner's vault, but with its own random key and the
        // member's stores. A note sealed by one side is therefore not simply readable by the
        // other.
        memberVault.emplace(project.id, project.storage, memberPerson.id, random(32), member->stores(),
                            QSet<QString>());
        member->setVault(*memberVault);

        for (const QString &name : {u"publish"_s, u"ack"_s})
            server.answer(path(name), ScriptedAnswer::json("{}"));
        auto shared = relay;
        server.handle(path(u"pull"_s), [shared](const ReceivedRequest &request) {
            // A unique_lock, because wait_for must release it while waiting; otherwise the waiting
            // and send handlers could never get in to deliver the packet.
            std::unique_lock hold(shared->lock);
            shared->challenge = json::parseObject(request.body).string(u"challenge"_s).toLatin1();
            // Drops the packet of an earlier pull. Left in place, it would satisfy the wait at
            // once and a second Receive would get the first one's payload.
            shared->payload.clear();
            shared->changed.notify_all();
            shared->changed.wait_for(hold, std::chrono::seconds(15),
                                     [&] { return !shared->payload.isEmpty() || shared->closed; });
            // Reached with no payload after 15 seconds or on closing. A payload that did arrive is
            // still delivered, even if the relay has closed meanwhile.
            if (shared->payload.isEmpty())
                return ScriptedAnswer::empty(408);
            return ScriptedAnswer::json("{\"payload\":\"" + shared->payload + "\"}");
        });
        server.handle(path(u"waiting"_s), [shared](const ReceivedRequest &) {
            std::lock_guard hold(shared->lock);
            if (shared->challenge.isEmpty())
                return ScriptedAnswer::json("{}");
            return ScriptedAnswer::json("{\"challenge\":\"" + shared->challenge + "\"}");
        });
        server.handle(path(u"send"_s), [shared](const ReceivedRequest &request) {
            std::lock_guard hold(shared->lock);
            shared->payload = json::parseObject(request.body).string(u"payload"_s).toLatin1();
            // Marks the pull as served. The next receiveWhileSending polls for a non-empty
            // challenge, and a leftover one would let the owner send before the new pull exists.
            shared->challenge.clear();
            shared->changed.notify_all();
            return ScriptedAnswer::json("{}");
        });
    }

    void TearDown() override {
        {
            // The lock is confined to this block: a woken pull needs it to return, so it must be
            // free before the member and the server are taken down.
            std::lock_guard hold(relay->lock);
            relay->closed = true;
            relay->changed.notify_all();
        }
        member.reset();
        WorkFixture::TearDown();
    }

    // Both sides' statuses, told apart by the session token.
    void serveBoth() {
        // Both answers are serialised here and captured by value. Later changes to either status
        // are not served until this is called again.
        const QByteArray ownerAnswer = json::write(test::statusJson(status));
        const QByteArray memberAnswer = json::write(test::statusJson(memberStatus));
        const QByteArray memberBearer = "Bearer " + memberToken.toUtf8();
        server.handle(path(u"status"_s), [=](const ReceivedRequest &request) {
            return ScriptedAnswer::json(request.header("Authorization") == memberBearer ? memberAnswer : ownerAnswer);
        });
    }

    Asset saveOwnerNote(const QString &text) {
        // The first call creates the item; a later call edits the one still selected, so it yields
        // the next revision, 2 after 1.
        if (!model->draft().selectedItem())
            editTitle(*model, u"Plan"_s);
        editBody(*model, text);
        EXPECT_EQ(failureOf(save(*model, {})), noFailure);
        const Asset asset = *model->draft().selectedItem();
        // Appended, not replaced, so earlier revisions stay listed. Served answers and both
        // models' states are then brought up to date together.
        status.assets->append(asset);
        memberStatus.assets = status.assets;
        serveBoth();
        model->setState(status);
        member->setState(memberStatus);
        return asset;
    }

    void prepareSender() {
        model->sharing().setPeer(memberStatus.person);
        model->sharing().setPeerKey(memberVault->device());
        model->sharing().setConfirmed(true);
    }
    void prepareReceiver(const Asset &asset) {
        // Reading comes before the key is set, because a reloaded editor drops a pasted signing
        // key.
        read(*member, asset);
        member->sharing().setPeerKey(owner->issuer() + u'\n');
        member->sharing().setConfirmed(true);
    }
    // The member clicks Receive, then the owner Send within the wait.
    QString receiveWhileSending() {
        // Runs in the background, since the pull blocks until the owner's Send, which is made from
        // this thread below.
        member->run([this](Cancel cancel) { return act(*member, actionReceive, cancel); });
        EXPECT_TRUE(test::spinUntil([&] {
            std::lock_guard hold(relay->lock);
            return !relay->challenge.isEmpty();
        }));
        // Reports the sender's outcome only. A refusal on the receiving side shows up in the
        // member's message instead.
        const QString sent = failureOf(act(*model, actionSend, {}));
        EXPECT_TRUE(test::spinUntil([&] { return !member->busy(); }));
        return sent;
    }
};

TEST_F(TransferTest, ARevisionTravelsAndIsResealedForTheRecipient) {
    const Asset first = saveOwnerNote(u"meet at nine"_s);
    prepareSender();
    prepareReceiver(first);
    EXPECT_EQ(member->message(), noLocalCopyText);
    // The item is the owner's, which is also why the save at the end of this test is refused.
    EXPECT_FALSE(mine(*member));

    EXPECT_EQ(receiveWhileSending(), noFailure);
    EXPECT_EQ(model->message(), u"Send completed. Check the acknowledgement before assuming receipt."_s);
    EXPECT_EQ(member->message(), u"Receive completed. "_s);
    EXPECT_EQ(member->draft().body(), u"meet at nine"_s) << "the editor shows the received revision";
    EXPECT_TRUE(member->sharing().peerKey().isEmpty()) << "the pasted signing key goes with the reloaded editor";
    EXPECT_TRUE(member->local().contains(first));
    // Sealed under the member's own key: the member's vault opens it, the owner's store is another file.
    EXPECT_EQ(memberVault->open(first, memberVault->local(first)).text, u"meet at nine"_s);
    EXPECT_NE(memberVault->local(first), owner->local(first));
    EXPECT_EQ(server.requests(path(u"ack"_s)).size(), 1);

    // The next revision travels the same way; the member cannot save the owner's revision.
    const Asset second = saveOwnerNote(u"meet at ten"_s);
    EXPECT_EQ(second.revision, 2);
    prepareSender();
    prepareReceiver(second);
    EXPECT_EQ(receiveWhileSending(), noFailure);
    EXPECT_EQ(member->draft().body(), u"meet at ten"_s);
    editBody(*member, u"changed"_s);
    EXPECT_EQ(failureOf(save(*member, {})), verificationFailed);
}

TEST_F(TransferTest, AStaleRevisionIsRefusedAndNothingIsWritten) {
    const Asset first = saveOwnerNote(u"one"_s);
    const Asset second = saveOwnerNote(u"two"_s);
    prepareSender();
    prepareReceiver(second);
    EXPECT_EQ(receiveWhileSending(), noFailure);
    // Snapshot taken while the member holds revision 2, to prove that the refused transfer leaves
    // the history unchanged.
    const QList<Asset> held = memberVault->history();

    // The owner sends revision 1 while the member waits for it: the member already holds revision 2.
    model->draft().setSelectedItem(first);
    prepareSender();
    prepareReceiver(first);
    // The exchange itself succeeds; it is the member that turns the older revision down.
    EXPECT_EQ(receiveWhileSending(), noFailure);
    EXPECT_EQ(member->message(), staleRevision);
    EXPECT_EQ(memberVault->history(), held);
}

TEST_F(TransferTest, LockDuringReceiveChangesNothingAfterwards) {
    const Asset first = saveOwnerNote(u"one"_s);
    prepareReceiver(first);
    member->run([this](Cancel cancel) { return act(*member, actionReceive, cancel); });
    ASSERT_TRUE(test::spinUntil([&] {
        std::lock_guard hold(relay->lock);
        return !relay->challenge.isEmpty();
    }));
    member->lock();
    // Locking frees the model immediately, although its pull is still open at the relay.
    EXPECT_FALSE(member->busy());
    prepareSender();
    // The relay still holds the pull; the packet goes out but nobody takes it in.
    EXPECT_EQ(failureOf(act(*model, actionSend, {})), noFailure);
    // The condition is never true, so this spins for the full 200 ms and gives a late result the
    // chance to do damage before the checks.
    test::spinUntil([] { return false; }, std::chrono::milliseconds(200));
    EXPECT_EQ(member->message(), lockedText);
    EXPECT_FALSE(member->vault().has_value());
    // The fixture's own vault object still reads the member's store after the model has dropped
    // its vault.
    EXPECT_TRUE(memberVault->history().isEmpty());
    EXPECT_TRUE(server.requests(path(u"ack"_s)).isEmpty());
}

} // namespace
} // namespace tl
