// SPDX-License-Identifier: GPL-3.0-or-later
// Projects, invitations and membership.
#include <sys/stat.h>

#include <fstream>
#include <iterator>
#include <regex>

#include "Admin.h"
#include "Harness.h"

namespace tl::service::test {
namespace {

// Posts JSON to the account calls as signed-in users and checks the status codes, the replies and
// what later calls then show. The usual path is an owner who creates a project and invites an
// address, a second user who accepts with the key from the letter, and listings that must reflect
// it. Some steps go past the calls and act on the service's data through where():
// pendingInvitations reads the letters and setProjectActive pauses a project. Every call here
// carries the token of a signed-in user, so a refusal is about rights or input, not about a
// missing session.
class Projects : public ServiceTest {};

TEST_F(Projects, CreateChecksModeAndName) {
    const User owner = signIn(addUser("owner@example.com"));
    // The label limit counts bytes, not characters: 78 letters plus the two-byte é make 80 and
    // pass, 79 plus é make 81 and get 422. A missing or wrongly typed member is 400, while a
    // well-typed value that breaks a rule is 422.
    struct Case {
        const char *name;
        Json body;
        int status;
    } cases[] = {
        {"hybrid", object({{"storage", "hybrid"}, {"project_label", "Launch"}}), 200},
        {"cloud", object({{"storage", "cloud"}, {"project_label", "Launch"}}), 200},
        {"private", object({{"storage", "private"}, {"project_label", "Launch"}}), 200},
        {"legacy by name", object({{"storage", "legacy"}, {"name", "Old site"}}), 200},
        {"80 bytes", object({{"storage", "hybrid"}, {"project_label", std::string(78, 'x') + "é"}}), 200},
        {"81 bytes", object({{"storage", "hybrid"}, {"project_label", std::string(79, 'x') + "é"}}), 422},
        {"empty", object({{"storage", "hybrid"}, {"project_label", ""}}), 422},
        {"spaces", object({{"storage", "hybrid"}, {"project_label", "   "}}), 422},
        {"line break", object({{"storage", "hybrid"}, {"project_label", "a\nb"}}), 422},
        {"unknown mode", object({{"storage", "shared"}, {"project_label", "Launch"}}), 422},
        {"legacy needs name", object({{"storage", "legacy"}, {"project_label", "Old"}}), 400},
        {"label not a string", object({{"storage", "hybrid"}, {"project_label", 5}}), 400},
    };
    // Counts the accepted rows, five in this table, so that a refused call which still left a
    // project behind would show in the size of the list below.
    std::size_t created = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const Reply reply = post("account/create", c.body, owner.token);
        EXPECT_EQ(reply.status, c.status);
        if (c.status == 200) {
            ++created;
            EXPECT_TRUE(std::regex_match(reply.body.find("id")->string(), std::regex("ws-[a-f0-9]{32}")));
        }
    }
    const Reply list = post("account/workspaces", Json::object(), owner.token);
    ASSERT_TRUE(list.body.isArray());
    // Fatal on a mismatch, because the checks below index into the list.
    ASSERT_EQ(list.body.elements().size(), created);
    const Json &first = list.body.elements().front();
    // The dump opens with a brace, so position 1 means that "id" is the very first member.
    EXPECT_EQ(first.dump().find("\"id\":\"ws-"), 1u) << "members in the documented order";
    EXPECT_EQ(first.find("name")->string(), "Launch");
    EXPECT_EQ(first.find("storage")->string(), "hybrid");
    EXPECT_TRUE(first.find("owner")->boolean());
    EXPECT_TRUE(first.find("active")->boolean());
    // The list keeps the order of creation: index 3 is the fourth accepted row, the project made
    // with "name" instead of "project_label".
    EXPECT_EQ(list.body.elements()[3].find("storage")->string(), "legacy");
}

TEST_F(Projects, InvitationGoesToTheOutboxAndWorksOnceForItsAddress) {
    const User owner = signIn(addUser("owner@example.com"));
    const User invited = signIn(addUser("invited@example.com"));
    const User stranger = signIn(addUser("stranger@example.com"));
    const std::string project = createProject(owner, "hybrid");

    EXPECT_EQ(post("account/invite", object({{"tenant", project}, {"email", "not an address"}}), owner.token).status,
              422);
    EXPECT_EQ(
        post("account/invite", object({{"tenant", project}, {"email", " Invited@Example.com "}}), owner.token).status,
        200);
    const auto letters = pendingInvitations(where(), now());
    // One letter only, so the refused address above left nothing in the outbox.
    ASSERT_EQ(letters.size(), 1u);
    EXPECT_EQ(letters[0].email, "invited@example.com");
    struct stat info {};
    ASSERT_EQ(::stat(letters[0].file.c_str(), &info), 0);
    // The mask drops the file type bits. The letter holds the key that admits its reader, so only
    // the file's owner may read or write it.
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    std::ifstream in(letters[0].file);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_NE(text.find("invited@example.com"), std::string::npos);
    EXPECT_NE(text.find(letters[0].key), std::string::npos);

    const std::string key = letters[0].key;
    // The stranger tries the real key first. The 403 must not use it up, since the invited user
    // still needs it two calls later.
    EXPECT_EQ(post("account/accept", object({{"ticket", key}}), stranger.token).status, 403);
    EXPECT_EQ(post("account/accept", object({{"ticket", "inv-000"}}), invited.token).status, 403);
    const Reply accepted = post("account/accept", object({{"ticket", key}}), invited.token);
    ASSERT_EQ(accepted.status, 200);
    EXPECT_EQ(accepted.body.find("id")->string(), project);
    EXPECT_EQ(post("account/accept", object({{"ticket", key}}), invited.token).status, 403) << "used once";
    EXPECT_TRUE(pendingInvitations(where(), now()).empty());
    const Json list = post("account/workspaces", Json::object(), invited.token).body;
    ASSERT_EQ(list.elements().size(), 1u);
    EXPECT_FALSE(list.elements()[0].find("owner")->boolean());
    // Inviting somebody who has already joined is a conflict, not a second letter.
    EXPECT_EQ(post("account/invite", object({{"tenant", project}, {"email", invited.email}}), owner.token).status, 409);
}

TEST_F(Projects, ExpiredInvitationIsRefused) {
    const User owner = signIn(addUser("owner@example.com"));
    const User invited = signIn(addUser("late@example.com"));
    const std::string project = createProject(owner, "cloud");
    post("account/invite", object({{"tenant", project}, {"email", invited.email}}), owner.token);
    const std::string key = keyFor(invited.email);
    advance(defaultInvitationLifetime + 1);
    // A fresh session keeps the 403 below tied to the expired key, not to a token issued before
    // the clock moved.
    const User again = signIn(invited);
    EXPECT_EQ(post("account/accept", object({{"ticket", key}}), again.token).status, 403);
}

TEST_F(Projects, MembersListsOwnerJoinedAndPending) {
    const User owner = signIn(addUser("owner@example.com"));
    const User member = signIn(addUser("member@example.com"));
    const std::string project = createProject(owner, "hybrid");
    join(owner, member, project);
    post("account/invite", object({{"tenant", project}, {"email", "pending@example.com"}}), owner.token);
    const Reply reply = post("account/members", object({{"tenant", project}}), owner.token);
    ASSERT_EQ(reply.status, 200);
    // Comparing the whole text fixes the order as well: the owner, then those who joined, then
    // those only invited. A pending address is listed just like a member.
    EXPECT_EQ(reply.body.dump(),
              R"([{"email":"owner@example.com","owner":true},{"email":"member@example.com","owner":false},)"
              R"({"email":"pending@example.com","owner":false}])");
}

TEST_F(Projects, OnlyTheOwnerManagesPeople) {
    const Team t = team("hybrid");
    const User outsider = signIn(addUser("outsider@example.com"));
    struct Case {
        const char *path;
        Json body;
    } cases[] = {
        {"account/members", object({{"tenant", t.project}})},
        {"account/invite", object({{"tenant", t.project}, {"email", "x@example.com"}})},
        {"account/remove", object({{"tenant", t.project}, {"email", t.owner.email}})},
    };
    // The last row names the owner's own address, which gets the owner 409 below. Others get 403
    // for it, so the right to manage is checked before the target.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(post(c.path, c.body, t.member.token).status, 403);
        EXPECT_EQ(post(c.path, c.body, outsider.token).status, 403);
    }
    // An unknown project gets the owner the same 403 as a project without rights gets others, so
    // the answer does not tell whether an id exists.
    EXPECT_EQ(post("account/members", object({{"tenant", "ws-" + std::string(32, '0')}}), t.owner.token).status, 403);
    EXPECT_EQ(post("account/remove", object({{"tenant", t.project}, {"email", t.owner.email}}), t.owner.token).status,
              409);
    EXPECT_EQ(
        post("account/remove", object({{"tenant", t.project}, {"email", "nobody@example.com"}}), t.owner.token).status,
        404);
}

TEST_F(Projects, RemovedMemberLosesTheProjectAtOnce) {
    const Team t = team("hybrid");
    post("account/invite", object({{"tenant", t.project}, {"email", "pending@example.com"}}), t.owner.token);
    // The same call withdraws an invitation that was not accepted yet and, below, a member who has
    // joined.
    EXPECT_EQ(
        post("account/remove", object({{"tenant", t.project}, {"email", "pending@example.com"}}), t.owner.token).status,
        200);
    EXPECT_TRUE(pendingInvitations(where(), now()).empty()) << "the invitation was cancelled";

    EXPECT_EQ(post("account/remove", object({{"tenant", t.project}, {"email", t.member.email}}), t.owner.token).status,
              200);
    // The token dates from before the removal and still opens the account's own list, now empty.
    // The project calls below refuse it, so access follows current membership and not what held at
    // sign-in.
    EXPECT_TRUE(post("account/workspaces", Json::object(), t.member.token).body.elements().empty());
    EXPECT_EQ(post("protected/" + t.project + "/status", Json::object(), t.member.token).status, 403);
    EXPECT_EQ(post("account/starter", object({{"tenant", t.project}}), t.member.token).status, 403);
    EXPECT_EQ(status(t.owner, t.project).find("members")->elements().size(), 1u);
}

TEST_F(Projects, PausedProjectIsInactive) {
    const Team t = team("hybrid");
    setProjectActive(where(), t.project, false);
    // A paused project stays in its members' lists; only the flag changes.
    EXPECT_FALSE(
        post("account/workspaces", Json::object(), t.member.token).body.elements()[0].find("active")->boolean());
    setProjectActive(where(), t.project, true);
    EXPECT_TRUE(
        post("account/workspaces", Json::object(), t.member.token).body.elements()[0].find("active")->boolean());
    // An unknown id throws instead of passing as a change that touched nothing.
    EXPECT_THROW(setProjectActive(where(), "ws-" + std::string(32, '1'), false), std::runtime_error);
}

} // namespace
} // namespace tl::service::test
