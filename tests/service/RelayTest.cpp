// SPDX-License-Identifier: GPL-3.0-or-later
// The relay exchange between two members: pull, waiting, send, the pull's answer, ack.
#include <future>

#include "Sharing.h"

namespace tl::service::test {
namespace {

// Runs the relay over real HTTP connections, with the waiting pull on a background thread while
// the test thread acts for the other side. startPull sends the pull; polling "waiting" as the
// issuer shows when it has registered, and only then may a test send, since a send with no
// matching pull gets 409. Relay works with one granted revision, PullLimits with five under small
// caps. Two tests start a second instance and need PostgreSQL. This limit bounds the polls and the
// waits for an answer, so that a lost one fails the test instead of hanging it.
constexpr auto awaitLimit = std::chrono::seconds(20);

// A pull on a connection of its own, answered in the background while the test goes on.
std::future<Reply> pullApart(int port, const std::string &project, const std::string &token, const Json &body) {
    const std::string path = "/v1/protected/" + project + "/pull";
    // The launch policy forces a thread at once; a deferred task would not start before get().
    // Everything is captured by copy because callers pass temporaries that are gone by the time
    // the thread uses them. The future's destructor waits for the thread, so a test cannot end
    // before its pulls do.
    return std::async(std::launch::async, [=] {
        httplib::Client client("127.0.0.1", port);
        // Longer than the longest pull wait configured in these tests, 20 seconds, so it is the
        // service that ends a wait and not the client.
        client.set_read_timeout(30, 0);
        const auto result =
            client.Post(path.c_str(), {{"Authorization", "Bearer " + token}}, body.dump(), "application/json");
        Reply reply;
        if (result) {
            reply.status = result->status;
            reply.body = Json::parse(result->body);
        }
        return reply;
    });
}

// Each test starts with revision 1 of one owner credential, announced and granted to the member's
// device, so the owner is the sender and the member the recipient.
class Relay : public Sharing {
protected:
    void configure(Options &options) override {
        // Seconds. The wait is short because some pulls are left to end by themselves; tests that
        // expire the grant move the clock by 601, one past its lifetime.
        options.relayWait = 3;
        options.grantLifetime = 600;
    }

    void SetUp() override {
        Sharing::SetUp();
        prepare("hybrid");
        r_ = revision(ownerKeys_, "vault");
        // A fatal failure during SetUp keeps the test body from running, so tests can rely on both
        // the announcement and the grant.
        ASSERT_EQ(publish(t_.owner, ownerKeys_, r_).status, 200);
        ASSERT_EQ(grant(t_.owner, ownerKeys_, r_, t_.memberPerson, memberKeys_.device).status, 200);
    }

    // The recipient's pull on its own connection, so the test can act as the sender meanwhile.
    std::future<Reply> startPull(const std::string &challenge) {
        // Returns before the service has seen the pull. Callers wait for pendingChallenge() before
        // they act on it.
        return pullApart(service_->port(), t_.project, t_.member.token, pullBody(memberKeys_, r_, challenge));
    }

    // Asks "waiting" until the pull has registered (the pull is in flight on another thread).
    std::string pendingChallenge() {
        // The same fields as the grant but no signature: "waiting" goes by the caller's session.
        const Json body = assetBody(r_).set("recipient", t_.memberPerson).set("device", memberKeys_.device);
        const auto deadline = std::chrono::steady_clock::now() + awaitLimit;
        while (std::chrono::steady_clock::now() < deadline) {
            const Reply reply = call(t_.owner, "waiting", body);
            EXPECT_EQ(reply.status, 200);
            // The service answers an empty object while no pull waits, so a missing member means
            // "ask again" and not an error.
            if (const Json *challenge = reply.body.find("challenge"))
                return challenge->string();
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        // The ASSERT macros cannot be used in a function that returns a value. The empty string
        // returned here also fails the callers that compare it with a challenge.
        ADD_FAILURE() << "the pull never registered";
        return {};
    }

    Revision r_;
};

TEST_F(Relay, FullExchangeBetweenTwoMembers) {
    const std::string challenge = randomHex(32);
    const std::string packet(1000, '\x5a');
    auto pulled = startPull(challenge);
    // Holds the test until the pull has registered; a send that overtook it would get 409.
    EXPECT_EQ(pendingChallenge(), challenge);
    EXPECT_EQ(
        call(t_.member, "waiting", assetBody(r_).set("recipient", t_.memberPerson).set("device", memberKeys_.device))
            .status,
        403)
        << "only the issuer asks for the challenge";
    // The body bears the member's valid signature but comes with the owner's session, so a
    // signature alone does not make the caller the recipient.
    EXPECT_EQ(call(t_.owner, "ack", ackBody(memberKeys_, r_, challenge)).status, 403)
        << "the sender cannot acknowledge";
    // Signed and sent by the right person, hence 409 for the wrong moment instead of 403.
    EXPECT_EQ(call(t_.member, "ack", ackBody(memberKeys_, r_, challenge)).status, 409) << "nothing delivered yet";
    const Reply sent = call(t_.owner, "send", sendBody(ownerKeys_, r_, challenge, packet));
    EXPECT_EQ(sent.status, 200);
    // get() alone would block without a limit, so each answer is first awaited with one.
    ASSERT_EQ(pulled.wait_for(awaitLimit), std::future_status::ready);
    const Reply answer = pulled.get();
    ASSERT_EQ(answer.status, 200);
    EXPECT_EQ(answer.body.find("payload")->string(), toBase64(packet));
    // The first send used up the waiting pull; the same valid body finds nothing left to answer.
    EXPECT_EQ(call(t_.owner, "send", sendBody(ownerKeys_, r_, challenge, packet)).status, 409) << "delivered once";

    // The signature is valid for its own text, but an ack must name the challenge under which the
    // packet was delivered.
    EXPECT_EQ(call(t_.member, "ack", ackBody(memberKeys_, r_, randomHex(32))).status, 409) << "another challenge";
    ASSERT_EQ(call(t_.member, "ack", ackBody(memberKeys_, r_, challenge)).status, 200);
    const Json owner = status(t_.owner, t_.project);
    ASSERT_EQ(owner.find("grants")->elements().size(), 1u);
    const Json &g = owner.find("grants")->elements()[0];
    EXPECT_EQ(g.find("item")->string(), r_.item);
    EXPECT_EQ(g.find("recipient")->string(), t_.memberPerson);
    EXPECT_EQ(g.find("device")->string(), memberKeys_.device);
    EXPECT_EQ(g.find("received")->integer(), 1);
    EXPECT_TRUE(g.find("active")->boolean());
    EXPECT_TRUE(g.find("expires")->isString());
    // Exposure records which revision reached which device. The comparison covers the whole list,
    // so a second or different record fails.
    const Json exposure =
        object({{"item", r_.item}, {"recipient", t_.memberPerson}, {"device", memberKeys_.device}, {"revision", 1}});
    EXPECT_EQ(owner.find("exposure")->dump(), Json(Json::Array{exposure}).dump());
    // The member sees deliveries of their own items only.
    EXPECT_TRUE(status(t_.member, t_.project).find("exposure")->elements().empty());
}

TEST_F(Relay, PullWithoutSenderTimesOut) {
    // Cuts the wait from three seconds to one, as the test has to sit it out.
    restart([](Options &o) { o.relayWait = 1; });
    auto pulled = startPull(randomHex(32));
    ASSERT_EQ(pulled.wait_for(awaitLimit), std::future_status::ready);
    EXPECT_EQ(pulled.get().status, 408);
    // The pull is gone from the relay once it has timed out, so a sender no longer sees its
    // challenge.
    EXPECT_EQ(
        call(t_.owner, "waiting", assetBody(r_).set("recipient", t_.memberPerson).set("device", memberKeys_.device))
            .body.dump(),
        "{}");
}

TEST_F(Relay, SendNeedsThePendingChallenge) {
    const std::string packet(200, 'q');
    // The signature is valid; the 409 comes from the missing pull.
    EXPECT_EQ(call(t_.owner, "send", sendBody(ownerKeys_, r_, randomHex(32), packet)).status, 409) << "no pull waiting";
    const std::string first = randomHex(32);
    auto stale = startPull(first);
    EXPECT_EQ(pendingChallenge(), first);
    const std::string second = randomHex(32);
    // Same revision, recipient and device as the first pull, so the two compete for one place in
    // the relay.
    auto current = startPull(second);
    const auto deadline = std::chrono::steady_clock::now() + awaitLimit;
    // Until the second pull arrives, the first challenge is still reported, so seeing some
    // challenge is not enough here.
    while (pendingChallenge() != second && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    // The replaced pull is answered with 409, while one that runs out of time gets 408.
    ASSERT_EQ(stale.wait_for(awaitLimit), std::future_status::ready);
    EXPECT_EQ(stale.get().status, 409) << "the earlier pull was replaced";
    EXPECT_EQ(call(t_.owner, "send", sendBody(ownerKeys_, r_, first, packet)).status, 409) << "stale challenge";
    EXPECT_EQ(call(t_.owner, "send", sendBody(ownerKeys_, r_, second, packet)).status, 200);
    ASSERT_EQ(current.wait_for(awaitLimit), std::future_status::ready);
    EXPECT_EQ(current.get().status, 200);
}

TEST_F(Relay, PacketSizeLimits) {
    // One byte beyond either end of the accepted range, 124 to 44000 bytes. No pull waits here,
    // which would earn a packet of proper size a 409, so the size is checked first.
    struct Case {
        std::size_t bytes;
        int status;
    } cases[] = {{123, 422}, {44001, 413}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.bytes);
        EXPECT_EQ(call(t_.owner, "send", sendBody(ownerKeys_, r_, randomHex(32), std::string(c.bytes, 'z'))).status,
                  c.status);
    }
    // Both ends of the range are accepted. Each size needs a pull of its own, because a send uses
    // up the one it answers.
    for (const std::size_t bytes : {std::size_t{124}, std::size_t{44000}}) {
        SCOPED_TRACE(bytes);
        const std::string challenge = randomHex(32);
        auto pulled = startPull(challenge);
        EXPECT_EQ(pendingChallenge(), challenge);
        EXPECT_EQ(call(t_.owner, "send", sendBody(ownerKeys_, r_, challenge, std::string(bytes, 'z'))).status, 200);
        ASSERT_EQ(pulled.wait_for(awaitLimit), std::future_status::ready);
        EXPECT_EQ(pulled.get().status, 200);
    }
}

TEST_F(Relay, ExpiredOrRevokedGrantAllowsNoPull) {
    // One second past the grant's lifetime of 600.
    advance(601);
    EXPECT_EQ(call(t_.member, "pull", pullBody(memberKeys_, r_, randomHex(32))).status, 403);
    // An expired grant stays in the list and only turns inactive. Granting again, below, makes the
    // entry at the same place active.
    EXPECT_FALSE(status(t_.owner, t_.project).find("grants")->elements()[0].find("active")->boolean());
    ASSERT_EQ(grant(t_.owner, ownerKeys_, r_, t_.memberPerson, memberKeys_.device).status, 200) << "granted again";
    EXPECT_TRUE(status(t_.owner, t_.project).find("grants")->elements()[0].find("active")->boolean());
    ASSERT_EQ(grant(t_.owner, ownerKeys_, r_, t_.memberPerson, memberKeys_.device, "revoke").status, 200);
    EXPECT_EQ(call(t_.member, "pull", pullBody(memberKeys_, r_, randomHex(32))).status, 403);
    EXPECT_FALSE(status(t_.owner, t_.project).find("grants")->elements()[0].find("active")->boolean());
}

// Revoking withdraws only the caller's own grants, so only that may end a recipient's waiting pull.
TEST_F(Relay, AnotherMembersRevokeLeavesThePullWaiting) {
    User third = signIn(addUser("third@example.com"));
    join(t_.owner, third, t_.project);
    // The person's id comes from their own status record and is needed to make keys that belong to
    // them.
    const std::string thirdPerson = status(third, t_.project).find("person")->string();
    const DeviceKeys thirdKeys = randomKeys(t_.project, mode_, thirdPerson);
    // Publishing records the third member's key, so their revoke below is validly signed.
    ASSERT_EQ(publish(third, thirdKeys, revision(thirdKeys, "context")).status, 200);
    // Owner and third member send the same revoke apart from the signature, so any difference in
    // the outcome comes from who is asking.
    const auto revokeBody = [&](const DeviceKeys &signer) {
        return assetBody(r_)
            .set("recipient", t_.memberPerson)
            .set("device", memberKeys_.device)
            .set("signature", signer.sign("grant|" + scope(r_, t_.memberPerson, memberKeys_.device)));
    };

    const std::string challenge = randomHex(32);
    auto pulled = startPull(challenge);
    ASSERT_EQ(pendingChallenge(), challenge);
    const Reply foreign = call(third, "revoke", revokeBody(thirdKeys));
    ASSERT_EQ(foreign.status, 200);
    // The call is valid and succeeds but finds no grant made by the third member, hence zero and
    // not an error.
    EXPECT_EQ(foreign.body.find("revoked")->integer(), 0);
    EXPECT_EQ(pendingChallenge(), challenge) << "the pull still waits";
    const std::string packet(300, 'k');
    EXPECT_EQ(call(t_.owner, "send", sendBody(ownerKeys_, r_, challenge, packet)).status, 200);
    ASSERT_EQ(pulled.wait_for(awaitLimit), std::future_status::ready);
    const Reply answer = pulled.get();
    ASSERT_EQ(answer.status, 200);
    EXPECT_EQ(answer.body.find("payload")->string(), toBase64(packet));

    // The grantor's own revoke still ends the wait at once.
    auto withdrawn = startPull(randomHex(32));
    // Waits for registration only. A revoke that came first would leave the pull without a grant,
    // and it would get 403 instead of the 409 expected below.
    pendingChallenge();
    const Reply own = call(t_.owner, "revoke", revokeBody(ownerKeys_));
    ASSERT_EQ(own.status, 200);
    EXPECT_EQ(own.body.find("revoked")->integer(), 1);
    ASSERT_EQ(withdrawn.wait_for(awaitLimit), std::future_status::ready);
    EXPECT_EQ(withdrawn.get().status, 409);
}

// The relay key leaves out kind and issuer; a pull naming others than the announced ones must not replace the real one.
TEST_F(Relay, PullMustNameTheAnnouncedKindAndIssuer) {
    const std::string challenge = randomHex(32);
    auto pulled = startPull(challenge);
    ASSERT_EQ(pendingChallenge(), challenge);
    // Another key pair for the owner's person, so the issuer is well formed and merely not the one
    // announced.
    const DeviceKeys otherIssuer = randomKeys(t_.project, mode_, t_.ownerPerson);
    struct Case {
        const char *name;
        Revision r;
    } cases[] = {
        {"other kind", {r_.item, "context", r_.issuer, r_.revision}},
        {"other issuer", {r_.item, r_.kind, otherIssuer.issuer, r_.revision}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The pull is signed for the changed revision, so the signature fits and the 409 is due to
        // the mismatch itself. It is answered without waiting, which is why no background thread
        // is needed.
        EXPECT_EQ(call(t_.member, "pull", pullBody(memberKeys_, c.r, randomHex(32))).status, 409);
        EXPECT_EQ(pendingChallenge(), challenge) << "the real pull still waits";
    }
    EXPECT_EQ(call(t_.owner, "send", sendBody(ownerKeys_, r_, challenge, std::string(200, 'r'))).status, 200);
    ASSERT_EQ(pulled.wait_for(awaitLimit), std::future_status::ready);
    EXPECT_EQ(pulled.get().status, 200);
}

TEST_F(Relay, StopWakesWaitingPulls) {
    auto pulled = startPull(randomHex(32));
    // The pull must be waiting before the stop; otherwise this would test a refused connection and
    // not the waking of a wait.
    pendingChallenge();
    service_->stop();
    ASSERT_EQ(pulled.wait_for(awaitLimit), std::future_status::ready);
    EXPECT_EQ(pulled.get().status, 503);
}

// A challenge serves one exchange: once a pull has brought it, a pull, send or ack that comes again with it is
// refused at once, as long as the grant lasts; the client's own check of the packet stays behind this.
TEST_F(Relay, EachChallengeServesOneExchange) {
    // A wait of 20 seconds against a bound of 10 tells an immediate refusal from an answer that
    // came only when the wait ran out.
    restart([](Options &o) { o.relayWait = 20; });
    constexpr auto atOnce = std::chrono::seconds(10); // half the wait
    // The text is compared too, because 409 also stands for a replaced pull, a missing one and an
    // ack that came too early.
    const std::string used = "This challenge was used already.";
    const std::string challenge = randomHex(32);
    const std::string packet(400, 'c');
    auto pulled = startPull(challenge);
    ASSERT_EQ(pendingChallenge(), challenge);
    // Runs on the test's own thread, so it has to be refused at once: a pull that was accepted
    // would block here until its wait ended.
    const Reply early = call(t_.member, "pull", pullBody(memberKeys_, r_, challenge));
    EXPECT_EQ(early.status, 409);
    EXPECT_EQ(early.body.find("error")->string(), used);
    EXPECT_EQ(pendingChallenge(), challenge) << "a replayed pull does not take the waiting one's place";
    ASSERT_EQ(call(t_.owner, "send", sendBody(ownerKeys_, r_, challenge, packet)).status, 200);
    ASSERT_EQ(pulled.wait_for(awaitLimit), std::future_status::ready);
    ASSERT_EQ(pulled.get().status, 200);
    ASSERT_EQ(call(t_.member, "ack", ackBody(memberKeys_, r_, challenge)).status, 200);

    // The name is also the path of the call. The bodies are built once, so both rounds below send
    // exactly the same requests.
    struct Replay {
        const char *name;
        const User &user;
        Json body;
    };
    const Replay replays[] = {
        {"pull", t_.member, pullBody(memberKeys_, r_, challenge)},
        {"send", t_.owner, sendBody(ownerKeys_, r_, challenge, packet)},
        {"ack", t_.member, ackBody(memberKeys_, r_, challenge)},
    };
    const auto replayAll = [&](const char *when) {
        for (const Replay &replay : replays) {
            SCOPED_TRACE(std::string(replay.name) + ", " + when);
            const auto start = std::chrono::steady_clock::now();
            const Reply reply = call(replay.user, replay.name, replay.body);
            EXPECT_LT(std::chrono::steady_clock::now() - start, atOnce) << "answered at once, without waiting";
            EXPECT_EQ(reply.status, 409);
            EXPECT_EQ(reply.body.find("error")->string(), used);
        }
    };
    replayAll("after the exchange");
    // Granted again after it expired, the delivery still refuses what it used under the first grant.
    advance(601);
    ASSERT_EQ(grant(t_.owner, ownerKeys_, r_, t_.memberPerson, memberKeys_.device).status, 200);
    replayAll("under a renewed grant");
    const Json owner = status(t_.owner, t_.project);
    // One delivery was acknowledged, and neither the two rounds of replays nor the renewed grant
    // adds another record.
    EXPECT_EQ(owner.find("exposure")->elements().size(), 1u) << "nothing was recorded twice";

    // A fresh challenge is a new exchange of the same revision.
    const std::string fresh = randomHex(32);
    // Only the challenge is used up, not the revision: the same packet can be fetched again under
    // a new one.
    auto again = startPull(fresh);
    ASSERT_EQ(pendingChallenge(), fresh);
    EXPECT_EQ(call(t_.owner, "send", sendBody(ownerKeys_, r_, fresh, packet)).status, 200);
    ASSERT_EQ(again.wait_for(awaitLimit), std::future_status::ready);
    EXPECT_EQ(again.get().status, 200);
}

// Instances on one PostgreSQL database share their relay: a pull waiting on one is answered by a send that
// reaches the other, and replaced there by a pull that reaches the other.
TEST_F(Relay, APullOnOneInstanceIsAnsweredThroughAnother) {
    if (!store_->postgres())
        GTEST_SKIP() << "several instances share a PostgreSQL database, not an SQLite one";
    // Built from the same options, so both instances work on one database, while each listens on a
    // port of its own.
    Service other(options_);
    httplib::Client otherHttp("127.0.0.1", other.start());
    otherHttp.set_read_timeout(30, 0);
    // Sends a call to the second instance with the same path and session as call() uses on the
    // first.
    const auto onOther = [&](const User &user, const std::string &name, const Json &body) {
        const auto result =
            otherHttp.Post(("/v1/protected/" + t_.project + "/" + name).c_str(),
                           {{"Authorization", "Bearer " + user.token}}, body.dump(), "application/json");
        Reply reply;
        if (result) {
            reply.status = result->status;
            reply.body = Json::parse(result->body);
        }
        return reply;
    };
    const Json waitingBody = assetBody(r_).set("recipient", t_.memberPerson).set("device", memberKeys_.device);

    const std::string challenge = randomHex(32);
    const std::string packet(700, 'x');
    auto pulled = startPull(challenge);
    ASSERT_EQ(pendingChallenge(), challenge);
    // The first instance holds the connection, yet the second reports its challenge: what is
    // pending is kept in the database, not in one process.
    EXPECT_EQ(onOther(t_.owner, "waiting", waitingBody).body.find("challenge")->string(), challenge);
    EXPECT_EQ(onOther(t_.owner, "send", sendBody(ownerKeys_, r_, challenge, packet)).status, 200);
    ASSERT_EQ(pulled.wait_for(awaitLimit), std::future_status::ready);
    const Reply answer = pulled.get();
    ASSERT_EQ(answer.status, 200);
    EXPECT_EQ(answer.body.find("payload")->string(), toBase64(packet));
    // Pull, send and ack of one exchange may each reach a different instance.
    EXPECT_EQ(onOther(t_.member, "ack", ackBody(memberKeys_, r_, challenge)).status, 200);

    const std::string first = randomHex(32);
    auto replaced = startPull(first);
    ASSERT_EQ(pendingChallenge(), first);
    const std::string second = randomHex(32);
    // The same place in the relay as the first pull, claimed through the other instance.
    auto current = pullApart(other.port(), t_.project, t_.member.token, pullBody(memberKeys_, r_, second));
    ASSERT_EQ(replaced.wait_for(awaitLimit), std::future_status::ready);
    EXPECT_EQ(replaced.get().status, 409) << "the pull on the other instance took its place";
    EXPECT_EQ(pendingChallenge(), second);
    // The opposite direction: the pull waits on the second instance and the send reaches the
    // first.
    EXPECT_EQ(call(t_.owner, "send", sendBody(ownerKeys_, r_, second, packet)).status, 200);
    ASSERT_EQ(current.wait_for(awaitLimit), std::future_status::ready);
    EXPECT_EQ(current.get().status, 200);
    other.stop();
}

// Waiting pulls are bounded per account and in all, and they take no worker: with a single worker, other
// calls are answered while pulls wait.
class PullLimits : public Sharing {
protected:
    void configure(Options &options) override {
        // With two pulls per account and three in all, the two limits can be told apart. The
        // member's third pull exceeds the account's share (429) while a place is free in all. The
        // owner's second pull is within the share but would be the fourth in all (503).
        options.relayWait = 20;
        options.grantLifetime = 600;
        options.threads = 1;
        options.pullsPerAccount = 2;
        options.waitingPulls = 3;
    }

    void SetUp() override {
        Sharing::SetUp();
        prepare("hybrid");
        // Three items of the owner and two of the member, each granted to the other. The kind is
        // "context" because a member may not announce a "vault".
        for (Revision *r : {&a_, &b_, &c_}) {
            *r = revision(ownerKeys_, "context");
            ASSERT_EQ(publish(t_.owner, ownerKeys_, *r).status, 200);
            ASSERT_EQ(grant(t_.owner, ownerKeys_, *r, t_.memberPerson, memberKeys_.device).status, 200);
        }
        for (Revision *r : {&m_, &n_}) {
            *r = revision(memberKeys_, "context");
            ASSERT_EQ(publish(t_.member, memberKeys_, *r).status, 200);
            ASSERT_EQ(grant(t_.member, memberKeys_, *r, t_.ownerPerson, ownerKeys_.device).status, 200);
        }
    }

    // The member pulls the owner's revisions, the owner the member's.
    Json pullOf(const Revision &r, const std::string &challenge) const {
        // The issuer decides the direction: whoever did not issue the revision is its recipient,
        // and signs the pull with their own device's keys.
        const bool own = r.issuer == ownerKeys_.issuer;
        const std::string &recipient = own ? t_.memberPerson : t_.ownerPerson;
        const DeviceKeys &keys = own ? memberKeys_ : ownerKeys_;
        return assetBody(r)
            .set("recipient", recipient)
            .set("device", keys.device)
            .set("challenge", challenge)
            .set("signature", keys.sign("pull|" + scope(r, recipient, keys.device) + "|" + challenge));
    }
    const User &puller(const Revision &r) const { return r.issuer == ownerKeys_.issuer ? t_.member : t_.owner; }

    // Starts the pull on its own connection and returns once the service shows it waiting.
    std::future<Reply> startPull(const Revision &r, const std::string &challenge) {
        // Waiting for registration before returning fixes the order in which pulls are counted
        // against the limits, so a test knows which one goes over.
        auto pulled = pullApart(service_->port(), t_.project, puller(r).token, pullOf(r, challenge));
        const auto deadline = std::chrono::steady_clock::now() + awaitLimit;
        while (waitingChallenge(r) != challenge && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        // Asks once more, because the loop ends both when the pull is seen and when time runs out.
        EXPECT_EQ(waitingChallenge(r), challenge) << "the pull never registered";
        return pulled;
    }

    std::string waitingChallenge(const Revision &r) {
        const bool own = r.issuer == ownerKeys_.issuer;
        const Json body = assetBody(r)
                              .set("recipient", own ? t_.memberPerson : t_.ownerPerson)
                              .set("device", own ? memberKeys_.device : ownerKeys_.device);
        // Asked with the issuer's session, since the recipient is refused. An empty string means
        // that nothing waits.
        const Reply reply = call(own ? t_.owner : t_.member, "waiting", body);
        EXPECT_EQ(reply.status, 200);
        const Json *challenge = reply.body.find("challenge");
        return challenge ? challenge->string() : std::string();
    }

    Revision a_, b_, c_; // the owner's, granted to the member
    Revision m_, n_;     // the member's, granted to the owner
};

TEST_F(PullLimits, CappedPerAccountAndInAllWithoutTakingWorkers) {
    const std::string first = randomHex(32);
    auto pullA = startPull(a_, first);
    auto pullB = startPull(b_, randomHex(32));
    // Two of the three places in all are taken, so the account's own limit is what refuses this
    // pull.
    EXPECT_EQ(call(t_.member, "pull", pullOf(c_, randomHex(32))).status, 429) << "the member's share is taken";

    // A pull that replaces the account's own takes its place.
    const std::string second = randomHex(32);
    // The member is already at the limit of two, yet this pull is accepted because the one it
    // replaces no longer counts.
    auto replacing = startPull(a_, second);
    ASSERT_EQ(pullA.wait_for(awaitLimit), std::future_status::ready);
    EXPECT_EQ(pullA.get().status, 409);

    // Another account still has its own share, until the service's total is reached.
    auto pullM = startPull(m_, randomHex(32));
    // The owner has one pull waiting and could have two; the member's two bring the total to
    // three, and that is the limit met here.
    EXPECT_EQ(call(t_.owner, "pull", pullOf(n_, randomHex(32))).status, 503) << "three wait in all";

    // Three pulls wait and the pool has one worker: other calls are still answered.
    EXPECT_EQ(status(t_.owner, t_.project).find("assets")->elements().size(), 5u);
    // A wait of zero only looks. A timeout means the pull has no answer yet, so the status call
    // above was served while all three were waiting.
    for (auto *pending : {&replacing, &pullB, &pullM})
        EXPECT_EQ(pending->wait_for(std::chrono::seconds(0)), std::future_status::timeout) << "still waiting";

    // A delivered pull frees its place.
    EXPECT_EQ(call(t_.owner, "send", sendBody(ownerKeys_, a_, second, std::string(200, 's'))).status, 200);
    ASSERT_EQ(replacing.wait_for(awaitLimit), std::future_status::ready);
    EXPECT_EQ(replacing.get().status, 200);
    // With one delivered, the member has one pull left and two wait in all, so the pull refused at
    // the start now fits both limits.
    auto pullC = startPull(c_, randomHex(32));
    EXPECT_EQ(pullC.wait_for(std::chrono::seconds(0)), std::future_status::timeout);
    // The futures wait for their threads when they are destroyed, so without the stop the test
    // would sit out what remains of the 20 seconds.
    service_->stop(); // ends the waits still open
}

// The limits count the pulls waiting on every instance of a shared database.
TEST_F(PullLimits, CountThePullsOfEveryInstance) {
    if (!store_->postgres())
        GTEST_SKIP() << "several instances share a PostgreSQL database, not an SQLite one";
    Service other(options_);
    const int otherPort = other.start();
    auto pullA = startPull(a_, randomHex(32));
    // startPull() always goes to the first instance, so this pull is sent directly and its
    // registration is polled below.
    auto pullB = pullApart(otherPort, t_.project, t_.member.token, pullOf(b_, randomHex(32)));
    const auto deadline = std::chrono::steady_clock::now() + awaitLimit;
    // The first instance is asked about a pull that waits on the second. Its random challenge was
    // not kept, so any answer that is not empty will do.
    while (waitingChallenge(b_).empty() && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ASSERT_FALSE(waitingChallenge(b_).empty()) << "the pull on the other instance never registered";
    EXPECT_EQ(call(t_.member, "pull", pullOf(c_, randomHex(32))).status, 429) << "one of each instance's";
    auto pullM = pullApart(otherPort, t_.project, t_.owner.token, pullOf(m_, randomHex(32)));
    // Uses the deadline set for the earlier poll, so both polls together stay within one
    // awaitLimit.
    while (waitingChallenge(m_).empty() && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    // The owner has only this account's first pull waiting, so the refusal comes from the total:
    // one on the first instance and two on the second.
    EXPECT_EQ(call(t_.owner, "pull", pullOf(n_, randomHex(32))).status, 503) << "three wait in all";
    // Each instance ends the waits it holds itself, so both must be stopped before the futures are
    // destroyed.
    service_->stop();
    other.stop();
}

} // namespace
} // namespace tl::service::test
