// SPDX-License-Identifier: GPL-3.0-or-later
// Protected calls: the status record, signatures checked before any effect, and the revision rules.
#include <cctype>
#include <functional>
#include <regex>

#include "Admin.h"
#include "Crypto.h"
#include "Sharing.h"

namespace tl::service::test {
namespace {

// Checks that signed project calls are refused before they change anything, and that the revisions
// of an item only move forward. SetUp runs the base fixture first and then prepares a cloud
// project, whose owner and member act through t_, ownerKeys_ and memberKeys_. A signed call
// carries a signature over a text made of a prefix and the fields it covers, so a test can sign
// one thing and send another. state() joins the status records of both people, and tests compare
// it before and after a call to see whether anything changed. The vector test needs no service and
// checks the keys and texts on their own.
class Protected : public Sharing {
protected:
    void SetUp() override {
        Sharing::SetUp();
        prepare("cloud");
    }

    // Everything either side can observe of the project.
    std::string state() { return status(t_.owner, t_.project).dump() + status(t_.member, t_.project).dump(); }
};

TEST(Statements, VectorSignaturesVerifyWithTheDerivedKeys) {
    const Json v = vectors();
    const Json &alice = v.find("vaults")->elements()[0];
    const Json &bob = v.find("vaults")->elements()[1];
    // Recovery key, project, mode and person together must give the recorded issuer and device.
    // The issuer is also the public key that the signatures below are verified with.
    for (const Json *person : {&alice, &bob}) {
        const DeviceKeys keys = deviceKeys(person->find("recovery_key")->string(), person->find("project")->string(),
                                           person->find("mode")->string(), person->find("person")->string());
        EXPECT_EQ(keys.issuer, person->find("issuer")->string());
        EXPECT_EQ(keys.device, person->find("device")->string());
    }
    const Json &statements = *v.find("statements");
    for (const char *name : {"publish", "grant"}) {
        SCOPED_TRACE(name);
        const std::string text = statements.find(name)->find("text")->string();
        const std::string signature = statements.find(name)->find("signature_by_alice")->string();
        EXPECT_TRUE(verifyEd25519(alice.find("issuer")->string(), text, signature));
        EXPECT_FALSE(verifyEd25519(bob.find("issuer")->string(), text, signature));
        EXPECT_FALSE(verifyEd25519(alice.find("issuer")->string(), text + "|", signature));
        std::string flipped = signature;
        // Always picks a different digit, and one that is still valid hex, so the refusal comes
        // from the signature check and not from the spelling.
        flipped[10] = flipped[10] == '0' ? '1' : '0';
        EXPECT_FALSE(verifyEd25519(alice.find("issuer")->string(), text, flipped));
        std::string upper = signature;
        for (char &c : upper)
            c = char(std::toupper(static_cast<unsigned char>(c)));
        // Upper-case hex stands for the same bytes, so only a strict check of the spelling can
        // refuse it. Each signature thus has a single accepted form.
        EXPECT_FALSE(verifyEd25519(alice.find("issuer")->string(), text, upper)) << "upper-case hex is not a signature";
    }
    // The statement texts are built the way the service builds them.
    const Json &asset = *v.find("asset");
    // Put together, the signed text reads publish|tl1|project|hybrid|item|vault|12|issuer, with 12
    // as the revision.
    EXPECT_EQ(statements.find("publish")->find("text")->string(), "publish|" + v.find("context")->string());
    EXPECT_EQ(v.find("context")->string(), "tl1|" + alice.find("project")->string() + "|hybrid|" +
                                               asset.find("item")->string() + "|vault|12|" +
                                               asset.find("issuer")->string());
    // The hash covers the decoded packet bytes, not their base64 text.
    EXPECT_EQ(sha256Hex(*fromBase64(v.find("relay")->find("packet_b64")->string())),
              v.find("relay")->find("packet_sha256")->string());
}

TEST_F(Protected, StatusRecord) {
    const Revision note = revision(ownerKeys_, "context");
    ASSERT_EQ(publish(t_.owner, ownerKeys_, note).status, 200);
    const Json owner = status(t_.owner, t_.project);
    EXPECT_EQ(owner.find("person")->string(), t_.ownerPerson);
    EXPECT_TRUE(std::regex_match(t_.ownerPerson, std::regex("[a-f0-9]{32}")));
    EXPECT_EQ(owner.find("mode")->string(), "cloud");
    EXPECT_TRUE(owner.find("owner")->boolean());
    EXPECT_TRUE(owner.find("storageConfigured")->boolean());
    // The body used to announce a revision is also its expected record, compared as text, so an
    // added, missing or reordered member fails here.
    EXPECT_EQ(owner.find("assets")->dump(), Json(Json::Array{assetBody(note)}).dump());
    for (const char *list : {"grants", "backups", "exposure"})
        EXPECT_TRUE(owner.find(list)->elements().empty()) << list;
    const Json &members = *owner.find("members");
    ASSERT_EQ(members.elements().size(), 2u);
    // The owner comes first in the list, so index 1 is the member who joined.
    EXPECT_EQ(members.elements()[1].dump(),
              object({{"id", t_.memberPerson}, {"email", t_.member.email}, {"owner", false}}).dump());
    const Json member = status(t_.member, t_.project);
    EXPECT_FALSE(member.find("owner")->boolean());
    EXPECT_EQ(member.find("person")->string(), t_.memberPerson);

    // The flag mirrors the service's option, not the project: the restart changes nothing else.
    restart([](Options &o) { o.storageConfigured = false; });
    EXPECT_FALSE(status(t_.owner, t_.project).find("storageConfigured")->boolean());
}

// For each signed call: a valid signature works, a signature by another key and a body changed after signing are
// refused with 403, and neither changes anything either side can see.
TEST_F(Protected, SignedCallsVerifyBeforeAnyEffect) {
    // A well-formed key pair made for the owner's own person, but not the one the owner publishes
    // with. A signature by it is valid in itself and must still be refused.
    const DeviceKeys stranger = randomKeys(t_.project, mode_, t_.ownerPerson);
    // "before" brings the project to the state the call needs. "attempt" signs the proper text
    // with the given key and, when told to tamper, sends a body that no longer matches it.
    struct Case {
        const char *name;
        std::function<void()> before;
        std::function<Reply(const DeviceKeys &signer, bool tamper)> attempt;
    };
    // Not const, because later cases replace it in their "before" step. The lambdas hold it by
    // reference, so each attempt uses the revision stored last, and the grant case relies on
    // running before the others replace it.
    Revision published = revision(ownerKeys_, "context");
    const Revision fresh = revision(ownerKeys_, "context", 1);
    const std::string box = "sealed bytes of the revision";
    // Takes a copy, so the published revision keeps its number while the tampered revoke names the
    // next one.
    const auto bump = [](Revision r) {
        ++r.revision;
        return r;
    };
    const Case cases[] = {
        {"publish", [] {},
         [&](const DeviceKeys &signer, bool tamper) {
             // The signature covers the kind through context(), so changing the kind afterwards
             // breaks it.
             Json body = assetBody(fresh).set("signature", signer.sign("publish|" + context(fresh)));
             if (tamper)
                 body.set("kind", "vault");
             return call(t_.owner, "publish", body);
         }},
        {"grant", [&] { ASSERT_EQ(publish(t_.owner, ownerKeys_, published).status, 200); },
         [&](const DeviceKeys &signer, bool tamper) {
             Json body = assetBody(published);
             body.set("recipient", t_.memberPerson).set("device", memberKeys_.device);
             // The replacement device below is a well-formed one, so the refusal is due to the
             // signature and not to the format.
             body.set("signature", signer.sign("grant|" + scope(published, t_.memberPerson, memberKeys_.device)));
             if (tamper)
                 body.set("device", randomKeys(t_.project, mode_, t_.memberPerson).device);
             return call(t_.owner, "grant", body);
         }},
        {"revoke",
         [&] {
             published = revision(ownerKeys_, "context");
             ASSERT_EQ(publish(t_.owner, ownerKeys_, published).status, 200);
             ASSERT_EQ(grant(t_.owner, ownerKeys_, published, t_.memberPerson, memberKeys_.device).status, 200);
         },
         [&](const DeviceKeys &signer, bool tamper) {
             const Revision target = tamper ? bump(published) : published;
             Json body = assetBody(target);
             body.set("recipient", t_.memberPerson).set("device", memberKeys_.device);
             // A revoke is signed over the same "grant|" text as the grant it withdraws. The text
             // names the published revision even when the body names the next one.
             body.set("signature", signer.sign("grant|" + scope(published, t_.memberPerson, memberKeys_.device)));
             return call(t_.owner, "revoke", body);
         }},
        {"backup",
         [&] {
             published = revision(ownerKeys_, "context");
             ASSERT_EQ(publish(t_.owner, ownerKeys_, published).status, 200);
         },
         [&](const DeviceKeys &signer, bool tamper) {
             Json body = assetBody(published);
             body.set("consent", false).set("payload", toBase64(tamper ? box + "!" : box));
             // The signature covers the hash of the raw bytes while the body carries them as
             // base64. One added character changes the hash and so voids the signature.
             body.set("signature", signer.sign("backup|" + context(published) + "|" + sha256(box)));
             return call(t_.owner, "backup", body);
         }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        c.before();
        // Taken after the preparation, so that the publishes and grants made there do not count as
        // effects of the call.
        const std::string before = state();
        // Both refused attempts come before the valid one; after it, the state would already have
        // changed and the comparison would prove nothing.
        EXPECT_EQ(c.attempt(stranger, false).status, 403) << "signed by another key";
        EXPECT_EQ(c.attempt(ownerKeys_, true).status, 403) << "body changed after signing";
        EXPECT_EQ(state(), before) << "a refused call changed nothing";
        const Reply valid = c.attempt(ownerKeys_, false);
        EXPECT_EQ(valid.status, 200) << valid.body.dump();
        // Shows that state() can see this call's effect at all; without it, the equality above
        // could hold for a call whose effect is not visible.
        EXPECT_NE(state(), before) << "the valid call had its effect";
    }
}

TEST_F(Protected, RelayCallsVerifyBeforeAnyEffect) {
    const Revision r = revision(ownerKeys_, "context");
    ASSERT_EQ(publish(t_.owner, ownerKeys_, r).status, 200);
    ASSERT_EQ(grant(t_.owner, ownerKeys_, r, t_.memberPerson, memberKeys_.device).status, 200);
    const std::string challenge = randomHex(32);
    const std::string packet(200, 'p');
    const Json waiting = assetBody(r).set("recipient", t_.memberPerson).set("device", memberKeys_.device);
    const DeviceKeys other = randomKeys(t_.project, mode_, t_.memberPerson);
    // Each body is complete and well formed. Either the signer is the wrong one, or a field was
    // changed after signing.
    struct Case {
        const char *name;
        const User &user;
        Json body;
    } cases[] = {
        {"pull by another key", t_.member, pullBody(other, r, challenge)},
        {"pull with a changed challenge", t_.member,
         pullBody(memberKeys_, r, challenge).set("challenge", randomHex(32))},
        {"pull for another revision", t_.member, pullBody(memberKeys_, r, challenge).set("revision", 2)},
        {"ack by another key", t_.member, ackBody(ownerKeys_, r, challenge)},
        {"ack for another device", t_.member, ackBody(memberKeys_, r, challenge).set("device", other.device)},
        {"send by another key", t_.owner, sendBody(memberKeys_, r, challenge, packet)},
        {"send with a changed packet", t_.owner,
         sendBody(ownerKeys_, r, challenge, packet).set("payload", toBase64(packet + "x"))},
    };
    const std::string before = state();
    // Matches the cases by position: a case added above needs its path at the same place here.
    const std::string path[] = {"pull", "pull", "pull", "ack", "ack", "send", "send"};
    int i = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // No pull is waiting and nothing was delivered, which would earn a validly signed send or
        // ack a 409. The 403 shows that the signature is judged first.
        EXPECT_EQ(call(c.user, path[i++], c.body).status, 403);
        EXPECT_EQ(call(t_.owner, "waiting", waiting).body.dump(), "{}") << "no pull was registered";
    }
    EXPECT_EQ(state(), before);
}

TEST_F(Protected, RevisionRules) {
    // Starts at 3 to leave room below for an older revision, 2, and above for the next one, 4.
    const Revision first = revision(ownerKeys_, "context", 3);
    ASSERT_EQ(publish(t_.owner, ownerKeys_, first).status, 200);
    const DeviceKeys otherDevice = randomKeys(t_.project, mode_, t_.ownerPerson);
    // The rows run in order on one project. "Other kind" and "other issuer" use revision 4, which
    // is still free at that point, so only the kind or issuer can be the reason for the 409. "Next
    // revision" then takes 4 and must stay after them.
    struct Case {
        const char *name;
        const User &user;
        const DeviceKeys &keys;
        Revision r;
        int status;
    } cases[] = {
        {"same revision", t_.owner, ownerKeys_, first, 409},
        {"older revision", t_.owner, ownerKeys_, {first.item, "context", ownerKeys_.issuer, 2}, 409},
        {"other kind", t_.owner, ownerKeys_, {first.item, "vault", ownerKeys_.issuer, 4}, 409},
        {"other issuer", t_.owner, otherDevice, {first.item, "context", otherDevice.issuer, 4}, 409},
        {"member announces a credential", t_.member, memberKeys_, revision(memberKeys_, "vault"), 403},
        {"zero revision", t_.owner, ownerKeys_, revision(ownerKeys_, "context", 0), 422},
        {"unknown kind", t_.owner, ownerKeys_, revision(ownerKeys_, "secret"), 422},
        {"next revision", t_.owner, ownerKeys_, {first.item, "context", ownerKeys_.issuer, 4}, 200},
        {"member note", t_.member, memberKeys_, revision(memberKeys_, "context"), 200},
        {"owner credential", t_.owner, ownerKeys_, revision(ownerKeys_, "vault", 7), 200},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(publish(c.user, c.keys, c.r).status, c.status);
    }
    const Json assets = *status(t_.owner, t_.project).find("assets");
    // The three accepted rows concern three items: the first one, the member's note and the
    // owner's credential. Refused rows leave no item behind.
    ASSERT_EQ(assets.elements().size(), 3u);
    EXPECT_EQ(assets.elements()[0].find("revision")->integer(), 4) << "the newest announced revision of each item";
}

TEST_F(Protected, MalformedRequests) {
    const Revision r = revision(ownerKeys_, "context");
    // The bodies are raw text because several of them could not be built as a Json value. Text
    // that does not parse or a member of the wrong type is 400, a well-typed value that breaks a
    // rule 422. In the bad UTF-8 row, C3 opens a two-byte character and 28 cannot continue it. The
    // upper-case item has an empty signature and still gets 422, so the format is checked before
    // the signature.
    struct Case {
        const char *name;
        std::string path;
        std::string body;
        int status;
    } cases[] = {
        {"not JSON", "publish", "{\"item\":", 400},
        {"array body", "status", "[]", 400},
        {"trailing text", "status", "{} {}", 400},
        {"duplicate member", "status", "{\"a\":1,\"a\":2}", 400},
        {"bad UTF-8", "status", "{\"a\":\"\xC3\x28\"}", 400},
        {"revision as text", "publish", assetBody(r).set("revision", "1").set("signature", "").dump(), 400},
        {"upper-case item", "publish",
         assetBody({"ABCDEF0123456789ABCDEF0123456789", "context", r.issuer, 1}).set("signature", "").dump(), 422},
        {"unknown call", "delete", "{}", 404},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(postRaw("protected/" + t_.project + "/" + c.path, c.body, t_.owner.token).status, c.status);
    }
    EXPECT_EQ(postRaw("protected/ws-123/status", "{}", t_.owner.token).status, 403);
    // The limit is 131072 bytes. One more is 413, although a body of spaces is no JSON either, so
    // size is judged before content. Below, 131070 spaces and two braces fill the limit exactly
    // and pass.
    EXPECT_EQ(postRaw("account/me", std::string(128 * 1024 + 1, ' '), t_.owner.token).status, 413);
    EXPECT_EQ(postRaw("account/me", std::string(128 * 1024 - 2, ' ') + "{}", t_.owner.token).status, 200);
}

TEST_F(Protected, PausedAndWebProjectsRefuseChanges) {
    setProjectActive(where(), t_.project, false);
    // A pause stops changes only; the status can still be read.
    EXPECT_EQ(call(t_.owner, "status", Json::object()).status, 200);
    EXPECT_EQ(publish(t_.owner, ownerKeys_, revision(ownerKeys_, "context")).status, 403);
    setProjectActive(where(), t_.project, true);
    // The same kind of call passes once the project is active again, so the pause alone caused the
    // 403.
    EXPECT_EQ(publish(t_.owner, ownerKeys_, revision(ownerKeys_, "context")).status, 200);
    const std::string web = createProject(t_.owner, "legacy");
    // A legacy project refuses even its owner, and even a call that only reads.
    EXPECT_EQ(post("protected/" + web + "/status", Json::object(), t_.owner.token).status, 403);
}

} // namespace
} // namespace tl::service::test
