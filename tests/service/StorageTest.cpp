// SPDX-License-Identifier: GPL-3.0-or-later
// The storage policy of backups and restores, per mode.
#include "Sharing.h"

#include <string>

namespace tl::service::test {
namespace {

// Checks which revisions an account may back up and restore. StoragePolicy runs one test per table
// row, sending the same consent with the backup and the restore and expecting one status for both;
// Backups fixes the mode to "cloud" and follows revisions through longer scenarios. A backup of an
// unpublished revision is answered 409, so the tests publish first. Boxes go in as raw bytes and
// come back as Base64 in "payload".
struct PolicyCase {
    const char *mode;
    const char *kind;
    bool consent;
    int status;
};

class StoragePolicy : public Sharing, public ::testing::WithParamInterface<PolicyCase> {};

TEST_P(StoragePolicy, BackupAndRestoreFollowTheMode) {
    const PolicyCase c = GetParam();
    prepare(c.mode);
    const Revision r = revision(ownerKeys_, c.kind);
    ASSERT_EQ(publish(t_.owner, ownerKeys_, r).status, 200);
    // The length is explicit because the first byte is zero: without it the string would end there
    // and be empty. 1 + 1 + 6 + 1 bytes make 9.
    const std::string box = std::string("\x00\x01sealed\xff", 9);
    const Reply saved = backup(t_.owner, ownerKeys_, r, box, c.consent);
    EXPECT_EQ(saved.status, c.status);
    // Runs after a refused backup too. Nothing is stored then, so 403 instead of 404 shows that
    // the mode decides before a copy is looked for.
    const Reply restored = restore(t_.owner, r, c.consent);
    EXPECT_EQ(restored.status, c.status);
    const Json backups = *status(t_.owner, t_.project).find("backups");
    if (c.status != 200) {
        EXPECT_TRUE(backups.elements().empty());
        return;
    }
    EXPECT_EQ(saved.body.find("payload")->string(), toBase64(box));
    EXPECT_EQ(restored.body.find("payload")->string(), toBase64(box));
    // Fatal on a mismatch, because the checks below index the first element.
    ASSERT_EQ(backups.elements().size(), 1u);
    EXPECT_EQ(backups.elements()[0].find("item")->string(), r.item);
    EXPECT_EQ(backups.elements()[0].find("revision")->integer(), 1);
    EXPECT_TRUE(backups.elements()[0].find("saved")->isString());
}

// The rows show where consent counts: "private" refuses even with it, "hybrid" takes a context
// without it but no vault even with it, and in "cloud" it turns a vault from 403 to 200.
INSTANTIATE_TEST_SUITE_P(
    Modes, StoragePolicy,
    ::testing::Values(PolicyCase{"private", "context", true, 403}, PolicyCase{"private", "vault", true, 403},
                      PolicyCase{"hybrid", "context", false, 200}, PolicyCase{"hybrid", "vault", true, 403},
                      PolicyCase{"cloud", "context", false, 200}, PolicyCase{"cloud", "vault", false, 403},
                      PolicyCase{"cloud", "vault", true, 200}),
    [](const ::testing::TestParamInfo<PolicyCase> &info) {
        // Gives names such as cloud_vault_noConsent. GoogleTest needs them unique, and the two
        // "cloud" vault rows differ only in this last part.
        return std::string(info.param.mode) + "_" + info.param.kind + (info.param.consent ? "_consent" : "_noConsent");
    });

class Backups : public Sharing {
protected:
    // This override replaces the base SetUp, which therefore has to be called here, ahead of
    // prepare(). In "cloud" a context needs no consent, so the tests can pass false throughout.
    void SetUp() override {
        Sharing::SetUp();
        prepare("cloud");
    }
};

TEST_F(Backups, RestoreReturnsExactlyThatRevisionAndNothingIsOverwritten) {
    const Revision one = revision(ownerKeys_, "context", 1);
    Revision two = one;
    two.revision = 2;
    ASSERT_EQ(publish(t_.owner, ownerKeys_, one).status, 200);
    ASSERT_EQ(publish(t_.owner, ownerKeys_, two).status, 200);
    ASSERT_EQ(backup(t_.owner, ownerKeys_, one, "first box", false).status, 200);
    ASSERT_EQ(backup(t_.owner, ownerKeys_, two, "second box", false).status, 200);
    // Repeating a backup with the same bytes succeeds; other bytes for a stored revision conflict,
    // and the restore below must still give "first box".
    EXPECT_EQ(backup(t_.owner, ownerKeys_, one, "first box", false).status, 200) << "the same copy again";
    EXPECT_EQ(backup(t_.owner, ownerKeys_, one, "other box", false).status, 409);
    EXPECT_EQ(restore(t_.owner, one, false).body.find("payload")->string(), toBase64("first box"));
    EXPECT_EQ(restore(t_.owner, two, false).body.find("payload")->string(), toBase64("second box"));
    Revision three = one;
    three.revision = 3;
    // Revision 3 is never published: a restore finds no copy (404), and a backup conflicts (409).
    EXPECT_EQ(restore(t_.owner, three, false).status, 404);
    EXPECT_EQ(restore(t_.member, one, false).status, 404) << "another person's copy";
    EXPECT_EQ(backup(t_.owner, ownerKeys_, three, "unannounced", false).status, 409);
    EXPECT_EQ(backup(t_.member, ownerKeys_, one, "first box", false).status, 403) << "not the issuer's person";
}

// Everything a person has in a project is keyed by their person identifier, so a returning account gets theirs back.
TEST_F(Backups, RejoinedMemberKeepsTheirPersonAndBackups) {
    const Revision note = revision(memberKeys_, "context");
    ASSERT_EQ(publish(t_.member, memberKeys_, note).status, 200);
    ASSERT_EQ(backup(t_.member, memberKeys_, note, "member box", false).status, 200);
    ASSERT_EQ(
        post("account/remove", object({{"tenant", t_.project}, {"email", t_.member.email}}), t_.owner.token).status,
        200);

    // Removal ends access to the project, not the session: the member's token still gets an empty
    // list from account/workspaces below, while the project requests get 403.
    EXPECT_EQ(call(t_.member, "status", Json::object()).status, 403);
    EXPECT_EQ(restore(t_.member, note, false).status, 403);
    // The second revision of the member's item is tried twice: refused while they are removed,
    // accepted after join().
    Revision next = note;
    ++next.revision;
    EXPECT_EQ(publish(t_.member, memberKeys_, next).status, 403);
    EXPECT_TRUE(post("account/workspaces", Json::object(), t_.member.token).body.elements().empty());
    const std::string ownerOnly = R"([{"email":"owner@example.com","owner":true}])";
    EXPECT_EQ(post("account/members", object({{"tenant", t_.project}}), t_.owner.token).body.dump(), ownerOnly);
    EXPECT_EQ(status(t_.owner, t_.project).find("members")->elements().size(), 1u);

    join(t_.owner, t_.member, t_.project);
    const Json back = status(t_.member, t_.project);
    EXPECT_EQ(back.find("person")->string(), t_.memberPerson);
    ASSERT_EQ(back.find("backups")->elements().size(), 1u);
    const Reply restored = restore(t_.member, note, false);
    ASSERT_EQ(restored.status, 200);
    EXPECT_EQ(restored.body.find("payload")->string(), toBase64("member box"));
    EXPECT_EQ(publish(t_.member, memberKeys_, next).status, 200) << "their own item is theirs to continue";
    const Json members = *status(t_.owner, t_.project).find("members");
    ASSERT_EQ(members.elements().size(), 2u);
    EXPECT_EQ(members.elements()[1].find("id")->string(), t_.memberPerson);

    // Another account joining gets a person of its own.
    const User other = signIn(addUser("other@example.com"));
    join(t_.owner, other, t_.project);
    EXPECT_NE(status(other, t_.project).find("person")->string(), t_.memberPerson);
}

// The project prepared in SetUp outlives the restart. A context in "cloud" mode passes the policy,
// so the 503 is due to the storage; publishing does not depend on it and still succeeds.
TEST_F(Backups, UnconfiguredStorageIsUnavailable) {
    restart([](Options &o) { o.storageConfigured = false; });
    const Revision r = revision(ownerKeys_, "context");
    ASSERT_EQ(publish(t_.owner, ownerKeys_, r).status, 200);
    EXPECT_EQ(backup(t_.owner, ownerKeys_, r, "box", false).status, 503);
    EXPECT_EQ(restore(t_.owner, r, false).status, 503);
}

} // namespace
} // namespace tl::service::test
