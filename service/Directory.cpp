// SPDX-License-Identifier: GPL-3.0-or-later
// The owner's view and management of one project's structure, and the starter prompt.
#include <algorithm>

#include "Access.h"
#include "Crypto.h"
#include "Starter.h"

namespace tl::service {
namespace {

// The caller's session and the project they own, looked up together so that a handler can limit
// its statements to project.id; own.project.id goes into the statements below as the project
// filter.
struct Owned {
    Session session;
    Project project;
};

// Checks the session, then reads "tenant" and checks that the caller owns that project; needs the store lock.
Owned owned(Call &call) {
    // The project starts out empty and is filled by the next step, since requireOwner needs both
    // the project and the session's account. If a check throws, no handler sees a half-filled
    // value.
    Owned result{call.session(), {}};
    result.project = findProject(call, call.text("tenant"));
    requireOwner(call, result.project, result.session.account);
    return result;
}

// Builds four lists with one SELECT each. The route is registered as Access::read, so all four
// come from one snapshot and a limit is not listed against a folder state from another moment.
Json directory(Call &call) {
    const Owned own = owned(call);
    const std::string &id = own.project.id;
    Json people = Json::array();
    // The owner's own row is left out by comparing accounts, so "people" holds just the members
    // whose role or limits permission() can change.
    auto members = query(call.db(),
                         "SELECT m.person, a.email, m.contributor FROM members m JOIN accounts a ON a.id = m.account "
                         "WHERE m.project = ? AND m.account <> ? ORDER BY m.seq",
                         id, own.project.owner);
    while (members.executeStep())
        people.push(Json::object()
                        .set("id", members.getColumn(0).getString())
                        .set("email", members.getColumn(1).getString())
                        .set("contributor", members.getColumn(2).getInt() != 0));
    Json folders = Json::array();
    auto folderRows = query(call.db(), "SELECT id, label FROM folders WHERE project = ? ORDER BY seq", id);
    while (folderRows.executeStep())
        folders.push(Json::object()
                         .set("id", folderRows.getColumn(0).getString())
                         .set("label", folderRows.getColumn(1).getString()));
    Json items = Json::array();
    // Most recently changed first: the panel's recent activity shows the head of this list.
    auto itemRows = query(call.db(),
                          "SELECT id, kind, updated, folder, label, output, revision FROM items WHERE project = ? "
                          "ORDER BY updated DESC, seq DESC",
                          id);
    // Rows with the same "updated" value fall back to the higher seq first, which keeps the order
    // stable between calls.
    while (itemRows.executeStep()) {
        Json item = Json::object();
        item.set("id", itemRows.getColumn(0).getString());
        item.set("kind", itemRows.getColumn(1).getString());
        item.set("updated", formatTime(itemRows.getColumn(2).getInt64()));
        // organize() stores NULL for no folder and no label, so both columns are tested with
        // isNull before they are read as text.
        item.set("folder", itemRows.getColumn(3).isNull() ? Json() : Json(itemRows.getColumn(3).getString()));
        item.set("label", itemRows.getColumn(4).isNull() ? Json() : Json(itemRows.getColumn(4).getString()));
        item.set("output", itemRows.getColumn(5).getInt() != 0);
        item.set("revision", itemRows.getColumn(6).getInt64());
        items.push(std::move(item));
    }
    Json limits = Json::array();
    // Only explicit levels have a row here. Choosing "inherit" in permission() deletes the row, so
    // a missing person and scope pair means that nothing overrides the inherited level.
    auto limitRows = query(call.db(), "SELECT person, scope, level FROM limits WHERE project = ? ORDER BY seq", id);
    while (limitRows.executeStep())
        limits.push(Json::object()
                        .set("person", limitRows.getColumn(0).getString())
                        .set("scope", limitRows.getColumn(1).getString())
                        .set("level", limitRows.getColumn(2).getInt64()));
    return Json::object().set("people", people).set("folders", folders).set("items", items).set("limits", limits);
}

// Works in two passes: collect and check, then invite. For example, ["x", "", "x", "y"] with two
// plausible addresses becomes x and y; if y is already a member, only x is invited and returned.
Json inviteMany(Call &call) {
    const Owned own = owned(call);
    const Json::Array &emails = call.list("emails");
    const bool contributor = call.flag("contributor");
    // All addresses are checked before any invitation goes out; blank parts of the typed list are skipped.
    std::vector<std::string> addresses;
    for (const Json &entry : emails) {
        if (!entry.isString())
            throw ApiError(status::badRequest, "The member \"emails\" must hold strings.");
        const std::string email = normalEmail(entry.string());
        if (email.empty())
            continue;
        if (!plausibleEmail(email))
            throw ApiError(status::unprocessable, "Check the email addresses.");
        // Compared after normalEmail, so spellings that normalize alike are invited once; the
        // linear search keeps the typed order.
        if (std::find(addresses.begin(), addresses.end(), email) == addresses.end())
            addresses.push_back(email);
    }
    // Reached with an empty list or one of blanks only. A list of people who are all members
    // already passes this point and succeeds with an empty "invited".
    if (addresses.empty())
        throw ApiError(status::unprocessable, "Enter at least one email address.");
    Json invited = Json::array();
    for (const std::string &email : addresses) {
        // Declared inside the loop so that each pass hands the kept statement back, reset, and the
        // next pass can reuse it.
        auto known =
            query(call.db(),
                  "SELECT 1 FROM members m JOIN accounts a ON a.id = m.account WHERE m.project = ? AND a.email = ?",
                  own.project.id, email);
        if (known.executeStep())
            continue;
        invite(call, own.project, email, contributor);
        invited.push(email);
    }
    return Json::object().set("invited", invited);
}

Json folder(Call &call) {
    const Owned own = owned(call);
    const std::string &name = call.text("name");
    if (!goodName(name, maxNameBytes))
        throw ApiError(status::unprocessable, "A folder name needs 1 to 80 bytes and no control characters.");
    const std::string id = randomHex(idBytes);
    // The seq counter runs over the folders of all projects: if the highest is 7, the next is 8,
    // and an empty table gives 1. Numbers within one project may have gaps; directory() uses them
    // only for order.
    execute(call.db(),
            "INSERT INTO folders (id, project, label, seq) VALUES (?, ?, ?, (SELECT COALESCE(MAX(seq), 0) + 1 FROM "
            "folders))",
            id, own.project.id, name);
    return Json::object().set("id", id);
}

// The project is part of the condition, so a folder id from another project counts as absent.
bool isFolder(Call &call, const Project &project, const std::string &id) {
    auto row = query(call.db(), "SELECT 1 FROM folders WHERE project = ? AND id = ?", project.id, id);
    return row.executeStep();
}

bool isItem(Call &call, const Project &project, const std::string &id) {
    auto row = query(call.db(), "SELECT 1 FROM items WHERE project = ? AND id = ?", project.id, id);
    return row.executeStep();
}

// Sets label, folder and output together on every call, so a caller changing one must send the
// current values of the other two. The statement does not set "updated" or "revision".
Json organize(Call &call) {
    const Owned own = owned(call);
    const std::string &target = call.text("target");
    const std::string &name = call.text("name");
    const std::string &scope = call.text("scope");
    const bool output = call.flag("output");
    if (!isItem(call, own.project, target))
        throw ApiError(status::notFound, "No such item in this project.");
    if (!scope.empty() && !isFolder(call, own.project, scope))
        throw ApiError(status::notFound, "No such folder in this project.");
    // The third argument lets an empty name through, which folder() refuses; here it clears the
    // label.
    if (!goodName(name, maxNameBytes, true))
        throw ApiError(status::unprocessable, "A label needs at most 80 bytes and no control characters.");
    // An empty label or folder means none.
    auto update = query(call.db(), "UPDATE items SET label = ?, folder = ?, output = ? WHERE project = ? AND id = ?",
                        name, scope, output ? 1 : 0, own.project.id, target);
    // query() has already bound both values as text. Binding by index alone replaces that with
    // NULL, and must happen before exec().
    if (name.empty())
        update.bind(1);
    if (scope.empty())
        update.bind(2);
    update.exec();
    return Json::object();
}

// An empty scope changes the person's role in the whole project; otherwise the level applies to
// one folder or item. The owner cannot be a target in either case.
Json permission(Call &call) {
    const Owned own = owned(call);
    const std::string &scope = call.text("scope");
    const std::string &target = call.text("target");
    const std::int64_t value = call.integer("level");
    const auto member = findPerson(call, own.project, target);
    if (!member || member->owner)
        throw ApiError(status::notFound, "No such person in this project.");
    if (scope.empty()) {
        if (value != level::view && value != level::contribute)
            throw ApiError(status::unprocessable, "A project role is Can view (1) or Can contribute (2).");
        // Level 2 is stored as contributor 1 and level 1 as 0. Rows in limits stay as they are
        // when the role changes.
        execute(call.db(), "UPDATE members SET contributor = ? WHERE project = ? AND person = ?",
                value == level::contribute ? 1 : 0, own.project.id, target);
        return Json::object();
    }
    // Folder and item ids share the scope column, and the row does not record which kind it names.
    if (!isFolder(call, own.project, scope) && !isItem(call, own.project, scope))
        throw ApiError(status::notFound, "No such folder or item in this project.");
    if (value < level::inherit || value > level::contribute)
        throw ApiError(status::unprocessable, "A level is -1, 0, 1 or 2.");
    // Deleting a row that does not exist still succeeds. For other levels the insert turns into an
    // update when the row exists, keeping its seq and so its place in the list.
    if (value == level::inherit)
        execute(call.db(), "DELETE FROM limits WHERE project = ? AND person = ? AND scope = ?", own.project.id, target,
                scope);
    else
        execute(call.db(),
                "INSERT INTO limits (project, person, scope, level, seq) VALUES (?, ?, ?, ?, "
                "(SELECT COALESCE(MAX(seq), 0) + 1 FROM limits)) "
                "ON CONFLICT (project, person, scope) DO UPDATE SET level = excluded.level",
                own.project.id, target, scope, value);
    return Json::object();
}

// Open to members as well as the owner, hence requireMember instead of owned(). The session is
// checked even when only the general prompt is wanted.
Json starter(Call &call) {
    const Session session = call.session();
    const std::string &tenant = call.text("tenant");
    if (tenant.empty())
        return Json::object().set("prompt", generalPrompt());
    const Project project = findProject(call, tenant);
    const Member member = requireMember(call, project, session.account);
    // Ownership is tested first, so the contributor flag has no effect on an owner.
    const Role role = member.owner ? Role::owner : member.contributor ? Role::contributor : Role::viewer;
    return Json::object().set("prompt", projectPrompt(role, project.storage));
}

} // namespace

// The access mode must match what a handler does: one that starts to write can no longer be
// registered as read. Under Access::write, an item found by isItem() cannot vanish through another
// transaction before the UPDATE that relies on it.
std::vector<Route> directoryRoutes() {
    return {{"account/directory", directory, Access::read},    {"account/invite-many", inviteMany, Access::write},
            {"account/folder", folder, Access::write},         {"account/organize", organize, Access::write},
            {"account/permission", permission, Access::write}, {"account/starter", starter, Access::read}};
}

} // namespace tl::service
