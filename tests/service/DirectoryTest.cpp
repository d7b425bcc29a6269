// SPDX-License-Identifier: GPL-3.0-or-later
// The project directory: records, folders, labels, permission levels and the starter prompt.
#include <regex>

#include "Sharing.h"

namespace tl::service::test {
namespace {

// Drives the account/ calls over HTTP against a project with an owner and one member, then checks
// the effect by reading the owner's directory again. directory() returns the listing's body,
// change() adds the project to a request and returns only the status, and newFolder() returns the
// id that later calls use as a scope. The tests on limits also publish and grant items, because a
// level counts only through what those calls then allow. Steps within a test build on the state
// left by earlier ones, so their order matters.
class Directory : public Sharing {
protected:
    void SetUp() override {
        Sharing::SetUp();
        prepare("hybrid");
    }

    Json directory() { return post("account/directory", object({{"tenant", t_.project}}), t_.owner.token).body; }
    // Takes the body by value because it adds the tenant to it, so callers leave that field out.
    // Without a user the call is made as the owner.
    int change(const char *path, Json body, const User *user = nullptr) {
        return post(std::string("account/") + path, body.set("tenant", t_.project), (user ? *user : t_.owner).token)
            .status;
    }
    std::string newFolder(const std::string &name) {
        const Reply reply = post("account/folder", object({{"tenant", t_.project}, {"name", name}}), t_.owner.token);
        // EXPECT_ rather than ASSERT_, since googletest's fatal assertions work only in functions
        // that return void.
        EXPECT_EQ(reply.status, 200);
        return reply.body.find("id")->string();
    }
};

TEST_F(Directory, RecordsFoldersAndItems) {
    const Json empty = directory();
    ASSERT_EQ(empty.find("people")->elements().size(), 1u) << "the owner is not listed";
    const Json &person = empty.find("people")->elements()[0];
    // Comparing the dumped text pins the whole record, so an added or missing field fails as well.
    EXPECT_EQ(person.dump(),
              object({{"id", t_.memberPerson}, {"email", t_.member.email}, {"contributor", true}}).dump());
    EXPECT_TRUE(empty.find("items")->elements().empty()) << "items appear only when announced";

    // The spaces around the name are deliberate: the listing below must return them untouched.
    const std::string folder = newFolder(" Design notes ");
    const Revision note = revision(memberKeys_, "context");
    ASSERT_EQ(publish(t_.member, memberKeys_, note).status, 200);
    const Json listed = directory();
    EXPECT_EQ(listed.find("folders")->dump(),
              Json(Json::Array{object({{"id", folder}, {"label", " Design notes "}})}).dump());
    ASSERT_EQ(listed.find("items")->elements().size(), 1u);
    const Json &item = listed.find("items")->elements()[0];
    EXPECT_EQ(item.find("id")->string(), note.item);
    EXPECT_EQ(item.find("kind")->string(), "context");
    // An item that was never filed or named carries null here, not an empty string.
    EXPECT_TRUE(item.find("folder")->isNull());
    EXPECT_TRUE(item.find("label")->isNull());
    EXPECT_FALSE(item.find("output")->boolean());
    EXPECT_EQ(item.find("revision")->integer(), 1);
    EXPECT_TRUE(
        std::regex_match(item.find("updated")->string(), std::regex("\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d UTC")));

    // Sends name, scope and output together on each call, so one call can set or clear all three.
    const auto organize = [&](const std::string &target, const std::string &name, const std::string &scope,
                              bool output) {
        return change("organize", object({{"target", target}, {"name", name}, {"scope", scope}, {"output", output}}));
    };
    EXPECT_EQ(organize(note.item, "Plan", folder, true), 200);
    // A copy, because the Json that directory() returns lives only until the end of this
    // statement.
    const Json organised = directory().find("items")->elements()[0];
    EXPECT_EQ(organised.find("folder")->string(), folder);
    EXPECT_EQ(organised.find("label")->string(), "Plan");
    EXPECT_TRUE(organised.find("output")->boolean());
    EXPECT_EQ(organize(note.item, "", "", false), 200);
    EXPECT_TRUE(directory().find("items")->elements()[0].find("folder")->isNull()) << "an empty scope files nowhere";
    // A random id names nothing, so an unknown item gives 404, and so does an unknown folder on
    // the next line.
    EXPECT_EQ(organize(randomHex(16), "x", "", false), 404);
    EXPECT_EQ(organize(note.item, "x", randomHex(16), false), 404);
    EXPECT_EQ(organize(note.item, std::string(81, 'x'), "", false), 422);
    // Blank names and names with a tab inside are refused, although surrounding spaces alone were
    // accepted above.
    for (const char *name : {"", "   ", "a\tb"})
        EXPECT_EQ(change("folder", object({{"name", name}})), 422) << name;
}

TEST_F(Directory, OwnerOnlyExceptStarter) {
    // The organize target is a random id, which gives the owner 404. The member must get 403
    // instead, so the role is checked before the lookup and reveals nothing about which ids exist.
    const std::pair<const char *, Json> calls[] = {
        {"directory", Json::object()},
        {"folder", object({{"name", "x"}})},
        {"organize", object({{"target", randomHex(16)}, {"name", ""}, {"scope", ""}, {"output", false}})},
        {"permission", object({{"scope", ""}, {"target", t_.memberPerson}, {"level", 2}})},
        {"invite-many", object({{"emails", Json::Array{Json("x@example.com")}}, {"contributor", true}})},
    };
    for (const auto &[path, body] : calls)
        EXPECT_EQ(change(path, body, &t_.member), 403) << path;
    EXPECT_EQ(post("account/starter", object({{"tenant", t_.project}}), t_.member.token).status, 200);
}

TEST_F(Directory, PermissionLevels) {
    const std::string folder = newFolder("Vault");
    // An empty scope sets the member's role in the whole project; otherwise the scope is a folder
    // or item id. Level 0 is no access, 1 view, 2 contribute, and -1 drops the limit so that the
    // wider one applies.
    const auto permit = [&](const std::string &scope, std::int64_t level) {
        return change("permission", object({{"scope", scope}, {"target", t_.memberPerson}, {"level", level}}));
    };
    struct Case {
        std::string scope;
        std::int64_t level;
        int status;
    } cases[] = {
        {"", 0, 422},      {"", -1, 422},           {"", 3, 422},     {folder, 3, 422},
        {folder, -2, 422}, {randomHex(16), 1, 404}, {folder, 1, 200},
    };
    // Only the last row succeeds, leaving the folder at level 1 for the steps below. The listing
    // after it holds exactly one limit, so the refused rows must store nothing.
    for (const Case &c : cases)
        EXPECT_EQ(permit(c.scope, c.level), c.status) << c.scope << " " << c.level;
    // The owner has no adjustable level and is answered like an unknown person.
    EXPECT_EQ(change("permission", object({{"scope", ""}, {"target", t_.ownerPerson}, {"level", 1}})), 404);
    EXPECT_EQ(directory().find("limits")->dump(),
              Json(Json::Array{object({{"person", t_.memberPerson}, {"scope", folder}, {"level", 1}})}).dump());

    // The owner's note in the folder: the member may view it (folder caps at view), so a grant works.
    const Revision note = revision(ownerKeys_, "context");
    ASSERT_EQ(publish(t_.owner, ownerKeys_, note).status, 200);
    ASSERT_EQ(change("organize", object({{"target", note.item}, {"name", ""}, {"scope", folder}, {"output", false}})),
              200);
    EXPECT_EQ(grant(t_.owner, ownerKeys_, note, t_.memberPerson, memberKeys_.device).status, 200);
    // With no access on the item, no grant, and the item drops out of the member's status.
    EXPECT_EQ(permit(note.item, 0), 200);
    EXPECT_EQ(grant(t_.owner, ownerKeys_, note, t_.memberPerson, memberKeys_.device).status, 403);
    EXPECT_TRUE(status(t_.member, t_.project).find("assets")->elements().empty());
    // Two limits existed, the folder's and the item's; one remains. The item then returns to the
    // member's status without a new grant.
    EXPECT_EQ(permit(note.item, -1), 200);
    EXPECT_EQ(directory().find("limits")->elements().size(), 1u) << "inherit removes the limit";
    EXPECT_EQ(status(t_.member, t_.project).find("assets")->elements().size(), 1u);

    // Publishing needs contribute: capped by the folder's view limit, and by a viewer role.
    Revision next = revision(memberKeys_, "context");
    ASSERT_EQ(publish(t_.member, memberKeys_, next).status, 200);
    ASSERT_EQ(change("organize", object({{"target", next.item}, {"name", ""}, {"scope", folder}, {"output", false}})),
              200);
    ++next.revision;
    EXPECT_EQ(publish(t_.member, memberKeys_, next).status, 403);
    EXPECT_EQ(permit(folder, -1), 200);
    // The same revision number that was just refused is accepted now, so a refused publish does
    // not use it up.
    EXPECT_EQ(publish(t_.member, memberKeys_, next).status, 200);
    // The folder's limit is already gone, so the refusals that follow come from the role alone.
    EXPECT_EQ(permit("", 1), 200);
    EXPECT_FALSE(directory().find("people")->elements()[0].find("contributor")->boolean());
    EXPECT_EQ(publish(t_.member, memberKeys_, revision(memberKeys_, "context")).status, 403);
    // Setting the higher level is accepted but has no effect: with role 1 and item limit 2, the
    // lower one, 1, decides.
    EXPECT_EQ(permit(next.item, 2), 200);
    ++next.revision;
    EXPECT_EQ(publish(t_.member, memberKeys_, next).status, 403) << "an item limit cannot exceed the role";
}

TEST_F(Directory, InviteManyWithItsRole) {
    EXPECT_EQ(change("invite-many",
                     object({{"emails", Json::Array{Json("a@example.com"), Json("bad")}}, {"contributor", false}})),
              422);
    EXPECT_TRUE(keyFor("a@example.com").empty()) << "nothing goes out when one address is bad";
    EXPECT_EQ(change("invite-many", object({{"emails", Json::Array{Json(",")}}, {"contributor", false}})), 422);
    // Unlike a malformed address, an empty entry is skipped, and the leading space is trimmed: the
    // key is found below under the bare address.
    EXPECT_EQ(change("invite-many",
                     object({{"emails", Json::Array{Json("viewer@example.com"), Json(" second@example.com"), Json("")}},
                             {"contributor", false}})),
              200);
    const User viewer = signIn(addUser("viewer@example.com"));
    ASSERT_EQ(post("account/accept", object({{"ticket", keyFor("viewer@example.com")}}), viewer.token).status, 200);
    EXPECT_FALSE(keyFor("second@example.com").empty());
    const Json people = *directory().find("people");
    // The first member and the viewer. The second invited address has not accepted, so it is not
    // listed.
    ASSERT_EQ(people.elements().size(), 2u);
    EXPECT_FALSE(people.elements()[1].find("contributor")->boolean());
}

TEST_F(Directory, StarterPromptNamesNothingPrivate) {
    // An empty tenant asks for the general prompt, which belongs to no project.
    const Reply general = post("account/starter", object({{"tenant", ""}}), t_.member.token);
    ASSERT_EQ(general.status, 200);
    const Reply owner = post("account/starter", object({{"tenant", t_.project}}), t_.owner.token);
    const Reply member = post("account/starter", object({{"tenant", t_.project}}), t_.member.token);
    const std::string texts[] = {general.body.find("prompt")->string(), owner.body.find("prompt")->string(),
                                 member.body.find("prompt")->string()};
    EXPECT_NE(texts[0], texts[1]);
    EXPECT_NE(texts[1], texts[2]) << "the role shapes the prompt";
    for (const std::string &text : texts)
        for (const std::string &secret : {t_.owner.email, t_.member.email, std::string("Team project"), t_.project})
            EXPECT_EQ(text.find(secret), std::string::npos) << secret;
    // A project the caller has no part in gives 403, not the 404 used for unknown folders and
    // items.
    EXPECT_EQ(post("account/starter", object({{"tenant", "ws-" + std::string(32, 'e')}}), t_.member.token).status, 403);
}

} // namespace
} // namespace tl::service::test
