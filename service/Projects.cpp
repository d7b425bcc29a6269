// SPDX-License-Identifier: GPL-3.0-or-later
// The person's projects, creating and joining them, and their members and invitations.
#include "Access.h"
#include "Crypto.h"

namespace tl::service {
namespace {

// Serves the calls on a person's projects: listing and creating them, joining by invitation, and
// the owner's control over who belongs. Each handler takes the person from the session, works
// through query and execute on the call's database, and refuses by throwing ApiError. Creating and
// accepting both end in addMember, which writes the member row that the lists are built from. The
// calls about other people find the project first and then require its owner before they read or
// change anything else.
Json workspaces(Call &call) {
    const Session session = call.session();
    auto rows =
        query(call.db(),
              "SELECT p.id, p.name, p.storage, p.owner, p.active FROM members m JOIN projects p ON p.id = m.project "
              "WHERE m.account = ? ORDER BY m.seq",
              session.account.id);
    Json list = Json::array();
    while (rows.executeStep()) {
        Json entry = Json::object();
        entry.set("id", rows.getColumn(0).getString());
        entry.set("name", rows.getColumn(1).getString());
        entry.set("storage", rows.getColumn(2).getString());
        entry.set("owner", rows.getColumn(3).getInt64() == session.account.id);
        entry.set("active", rows.getColumn(4).getInt() != 0);
        list.push(std::move(entry));
    }
    return list;
}

// A returning account gets its former person back; everything it owned in the project is keyed by it.
void addMember(Call &call, const std::string &project, std::int64_t account, bool contributor) {
    auto former =
        query(call.db(), "SELECT person FROM former_members WHERE project = ? AND account = ?", project, account);
    const std::string person = former.executeStep() ? former.getColumn(0).getString() : randomHex(idBytes);
    // The person was copied out above, so the select can be closed before the row it read is
    // deleted.
    former.reset();
    execute(call.db(), "DELETE FROM former_members WHERE project = ? AND account = ?", project, account);
    // The new seq is one above the highest in the whole table, or 1 when the table is empty: after
    // 7 comes 8. Because it counts across projects, the same column sorts both a person's projects
    // and a project's members in joining order.
    execute(call.db(),
            "INSERT INTO members (project, account, person, contributor, joined, seq) "
            "VALUES (?, ?, ?, ?, ?, (SELECT COALESCE(MAX(seq), 0) + 1 FROM members))",
            project, account, person, contributor ? 1 : 0, call.now());
}

Json create(Call &call) {
    const Session session = call.session();
    const std::string &storage = call.text("storage");
    // The mode is checked before the name, since it decides which field the name is read from.
    if (!isStorageMode(storage))
        throw ApiError(status::unprocessable, "Unknown storage mode.");
    // Web projects carry their name as "name", the others as "project_label".
    const std::string &name = call.text(storage == "legacy" ? "name" : "project_label");
    if (!goodName(name, maxNameBytes))
        throw ApiError(status::unprocessable, "A project name needs 1 to 80 bytes and no control characters.");
    const std::string id = projectPrefix + randomHex(idBytes);
    execute(call.db(), "INSERT INTO projects (id, name, storage, owner, active, created) VALUES (?, ?, ?, ?, 1, ?)", id,
            name, storage, session.account.id, call.now());
    // The owner needs a member row as well as the owner column: workspaces starts from members and
    // would not list the new project without one.
    addMember(call, id, session.account.id, true);
    return Json::object().set("id", id);
}

Json accept(Call &call) {
    const Session session = call.session();
    const std::string &ticket = call.text("ticket");
    const std::string hash = sha256Hex(ticket);
    // A row must exist before its columns are read, so executeStep stands first in the condition
    // below. An expiry equal to the current time already counts as past. Unknown, foreign, expired
    // and used tickets share one answer, which does not tell the caller which case it was.
    auto row =
        query(call.db(), "SELECT project, email, contributor, expires, used FROM invitations WHERE hash = ?", hash);
    // Only the invited address can use a key, once, before it expires.
    if (!row.executeStep() || row.getColumn(1).getString() != session.account.email ||
        row.getColumn(3).getInt64() <= call.now() || row.getColumn(4).getInt() != 0)
        throw ApiError(status::forbidden, "This invitation is not valid for this account.");
    const std::string project = row.getColumn(0).getString();
    const bool contributor = row.getColumn(2).getInt() != 0;
    row.reset();
    execute(call.db(), "UPDATE invitations SET used = 1 WHERE hash = ?", hash);
    // Someone who is already a member still uses up the invitation but keeps their present row and
    // its contributor flag; addMember runs only for newcomers.
    auto known =
        query(call.db(), "SELECT 1 FROM members WHERE project = ? AND account = ?", project, session.account.id);
    if (!known.executeStep())
        addMember(call, project, session.account.id, contributor);
    return Json::object().set("id", project);
}

Json members(Call &call) {
    const Session session = call.session();
    const std::string &tenant = call.text("tenant");
    const Project project = findProject(call, tenant);
    requireOwner(call, project, session.account);
    Json list = Json::array();
    auto joined =
        query(call.db(),
              "SELECT a.email, m.account FROM members m JOIN accounts a ON a.id = m.account WHERE m.project = ? "
              "ORDER BY m.seq",
              project.id);
    while (joined.executeStep())
        list.push(Json::object()
                      .set("email", joined.getColumn(0).getString())
                      .set("owner", joined.getColumn(1).getInt64() == project.owner));
    // Addresses that already belong to a member are left out, so nobody appears both as joined and
    // as invited.
    auto pending =
        query(call.db(),
              "SELECT email FROM invitations WHERE project = ? AND used = 0 AND expires > ? AND email NOT IN "
              "(SELECT a.email FROM members m JOIN accounts a ON a.id = m.account WHERE m.project = ?) "
              "ORDER BY created",
              project.id, call.now(), project.id);
    // These entries have the same form as those of members, with nothing to mark them as still
    // waiting.
    while (pending.executeStep())
        list.push(Json::object().set("email", pending.getColumn(0).getString()).set("owner", false));
    return list;
}

// The address is compared exactly as given, so the caller must have passed it through normalEmail
// first.
bool isMemberEmail(Call &call, const Project &project, const std::string &email) {
    auto row = query(call.db(),
                     "SELECT 1 FROM members m JOIN accounts a ON a.id = m.account WHERE m.project = ? AND a.email = ?",
                     project.id, email);
    return row.executeStep();
}

Json inviteOne(Call &call) {
    const Session session = call.session();
    const Project project = findProject(call, call.text("tenant"));
    requireOwner(call, project, session.account);
    const std::string email = normalEmail(call.text("email"));
    if (!plausibleEmail(email))
        throw ApiError(status::unprocessable, "Check the email address.");
    if (isMemberEmail(call, project, email))
        throw ApiError(status::conflict, "This address has already joined the project.");
    // Invited people contribute, so that they can publish their own notes.
    invite(call, project, email, true);
    return Json::object();
}

Json remove(Call &call) {
    const Session session = call.session();
    const Project project = findProject(call, call.text("tenant"));
    const Member owner = requireOwner(call, project, session.account);
    const std::string email = normalEmail(call.text("email"));
    if (email == owner.email)
        throw ApiError(status::conflict, "The owner cannot be removed from their own project.");
    // Takes back open invitations only; used ones stay on record. The count is kept for the check
    // at the end.
    const int withdrawn =
        execute(call.db(), "DELETE FROM invitations WHERE project = ? AND email = ? AND used = 0", project.id, email);
    // An address without an account leaves member empty, which is no error yet, since an
    // invitation may have been withdrawn for it.
    auto row = query(call.db(), "SELECT id FROM accounts WHERE email = ?", email);
    std::optional<Member> member;
    if (row.executeStep())
        member = findMember(call, project, row.getColumn(0).getInt64());
    row.reset();
    if (member)
        removeMember(call, project, *member);
    // Either result is enough. Someone invited who never joined gives one withdrawn invitation and
    // no member, and succeeds; a member without an open invitation gives 0 and a member, and
    // succeeds too. Only when both are lacking does the call fail, and then it has changed
    // nothing.
    if (!member && withdrawn == 0)
        throw ApiError(status::notFound, "Nobody with this address is in the project or invited to it.");
    return Json::object();
}

} // namespace

std::vector<Route> projectRoutes() {
    return {{"account/workspaces", workspaces, Access::read}, {"account/create", create, Access::write},
            {"account/accept", accept, Access::write},        {"account/members", members, Access::read},
            {"account/invite", inviteOne, Access::write},     {"account/remove", remove, Access::write}};
}

} // namespace tl::service
