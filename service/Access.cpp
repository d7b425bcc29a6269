// SPDX-License-Identifier: GPL-3.0-or-later
#include "Access.h"

#include <algorithm>

#include "Crypto.h"
#include "Letters.h"

namespace tl::service {
namespace {

constexpr std::size_t invitationBytes = 24;
constexpr const char *invitationPrefix = "inv-";
constexpr const char *storageModes[] = {"hybrid", "cloud", "private", "legacy"};

// Reads the columns by position, so it must keep the order of memberColumns. The last field,
// owner, is only a placeholder here: findMemberWhere sets it afterwards.
Member readMember(Query &row) {
    return {row.getColumn(0).getInt64(), row.getColumn(1).getString(), row.getColumn(2).getString(),
            row.getColumn(3).getInt() != 0, false};
}

// Ends in a space because findMemberWhere appends its WHERE clause directly.
constexpr const char *memberColumns = "SELECT m.account, a.email, m.person, m.contributor FROM members m "
                                      "JOIN accounts a ON a.id = m.account ";

// The member of the project that condition (on m, with one parameter: key) picks, if any.
template <typename Key>
std::optional<Member> findMemberWhere(Call &call, const Project &project, const char *condition, const Key &key) {
    // The condition becomes part of the SQL text, so it must be a fixed string from this code.
    // Values from a request go through the bound key.
    auto row = query(call.db(), (std::string(memberColumns) + "WHERE m.project = ? AND " + condition).c_str(),
                     project.id, key);
    if (!row.executeStep())
        return std::nullopt;
    Member member = readMember(row);
    // Ownership comes from the project row, not from members, yet an owner without a members row
    // is still not found.
    member.owner = member.account == project.owner;
    return member;
}

// Empty when no limit is stored, which levelWithin treats the same as a stored inherit.
std::optional<int> limitOf(Call &call, const Project &project, const std::string &person, const std::string &scope) {
    auto row = query(call.db(), "SELECT level FROM limits WHERE project = ? AND person = ? AND scope = ?", project.id,
                     person, scope);
    if (!row.executeStep())
        return std::nullopt;
    return row.getColumn(0).getInt();
}

} // namespace

// The prefix test must come first: substr(3) throws on an id shorter than three characters.
bool isProjectId(const std::string &id) { return id.rfind(projectPrefix, 0) == 0 && isHex(id.substr(3), idBytes); }

bool isStorageMode(const std::string &mode) {
    return std::find(std::begin(storageModes), std::end(storageModes), mode) != std::end(storageModes);
}

Project findProject(Call &call, const std::string &id) {
    if (!isProjectId(id))
        throw ApiError(status::forbidden, "No such project for this account.");
    auto row = query(call.db(), "SELECT id, name, storage, owner, active FROM projects WHERE id = ?", id);
    if (!row.executeStep())
        throw ApiError(status::forbidden, "No such project for this account.");
    // The active flag is passed on, not checked: an inactive project is returned like any other.
    return {row.getColumn(0).getString(), row.getColumn(1).getString(), row.getColumn(2).getString(),
            row.getColumn(3).getInt64(), row.getColumn(4).getInt() != 0};
}

std::optional<Member> findMember(Call &call, const Project &project, std::int64_t account) {
    return findMemberWhere(call, project, "m.account = ?", account);
}

std::optional<Member> findPerson(Call &call, const Project &project, const std::string &person) {
    return findMemberWhere(call, project, "m.person = ?", person);
}

Member requireMember(Call &call, const Project &project, const Account &account) {
    const auto member = findMember(call, project, account.id);
    // Same status and text as in findProject, so an outsider cannot tell a foreign project from
    // one that does not exist.
    if (!member)
        throw ApiError(status::forbidden, "No such project for this account.");
    return *member;
}

Member requireOwner(Call &call, const Project &project, const Account &account) {
    // Membership is checked first, so only members can get the answer about ownership.
    const Member member = requireMember(call, project, account);
    if (!member.owner)
        throw ApiError(status::forbidden, "Only the project's owner can do this.");
    return member;
}

int levelWithin(const Member &member, const std::string &item, const std::optional<std::string> &folder,
                const Limits &limits) {
    if (member.owner)
        return level::contribute;
    // The role sets the starting cap, and a folder limit can only lower it. A viewer (1) in a
    // folder set to contribute (2) stays at 1, and a folder set to inherit (-1) is skipped by the
    // lower bound.
    int cap = member.contributor ? level::contribute : level::view;
    if (folder) {
        const auto found = limits.find(*folder);
        if (found != limits.end() && found->second >= level::none && found->second < cap)
            cap = found->second;
    }
    const auto own = limits.find(item);
    const int value = own == limits.end() ? level::inherit : own->second;
    // Inherit becomes contribute before the minimum is taken, otherwise -1 would win. For a
    // contributor in a folder limited to view, the cap is 1: an item limit of 2 gives 1, a limit
    // of 0 gives 0, and no limit gives 1.
    return std::min(value == level::inherit ? level::contribute : value, cap);
}

// Collects the item's folder and the person's stored limits, then leaves the decision to
// levelWithin. An item without a row is not refused but treated as one outside any folder.
int effectiveLevel(Call &call, const Project &project, const Member &member, const std::string &item) {
    if (member.owner)
        return level::contribute;
    auto row = query(call.db(), "SELECT folder FROM items WHERE project = ? AND id = ?", project.id, item);
    std::optional<std::string> folder;
    if (row.executeStep() && !row.getColumn(0).isNull())
        folder = row.getColumn(0).getString();
    // Finishes the folder read before the limit queries run; the folder id is already copied.
    row.reset();
    Limits limits;
    const std::string *scopes[] = {&item, folder ? &*folder : nullptr};
    for (const std::string *scope : scopes) {
        if (!scope)
            continue;
        if (const auto value = limitOf(call, project, member.person, *scope))
            limits.emplace(*scope, *value);
    }
    return levelWithin(member, item, folder, limits);
}

void invite(Call &call, const Project &project, const std::string &email, bool contributor) {
    // The plain key goes only into the message, while the table gets its SHA-256 hash.
    const std::string key = invitationPrefix + randomHex(invitationBytes);
    const std::int64_t expires = call.now() + call.options().invitationLifetime;
    // Used invitations stay; only pending ones for this project and address are replaced.
    execute(call.db(), "DELETE FROM invitations WHERE project = ? AND email = ? AND used = 0", project.id, email);
    execute(call.db(),
            "INSERT INTO invitations (hash, project, email, contributor, created, expires) VALUES (?, ?, ?, ?, ?, ?)",
            sha256Hex(key), project.id, email, contributor ? 1 : 0, call.now(), expires);
    // In the same step: the invitation exists only if its message is on its way (a failure undoes both).
    sendMessage(call,
                invitationMessage({email, project.name, call.session().account.email, contributor, key, expires}));
}

// The member's owner flag is not looked at, so callers decide who may be removed.
void removeMember(Call &call, const Project &project, const Member &member) {
    // The person stays the account's: their items, backups and keys are theirs again if they rejoin.
    execute(call.db(),
            "INSERT INTO former_members (project, account, person) VALUES (?, ?, ?) "
            "ON CONFLICT (project, account) DO UPDATE SET person = excluded.person",
            project.id, member.account, member.person);
    execute(call.db(), "DELETE FROM members WHERE project = ? AND account = ?", project.id, member.account);
    // Without this, old limits would apply again on rejoining under the same person identifier.
    execute(call.db(), "DELETE FROM limits WHERE project = ? AND person = ?", project.id, member.person);
    // Covers grants the person received as well as those they gave. The rows stay, marked as
    // revoked.
    execute(call.db(), "UPDATE grants SET revoked = 1 WHERE project = ? AND (recipient = ? OR grantor = ?)", project.id,
            member.person, member.person);
    call.backend.relay.cancel(call.db(), project.id, member.person);
}

} // namespace tl::service
