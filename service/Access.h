// SPDX-License-Identifier: GPL-3.0-or-later
// Projects, memberships and access levels as the handlers check them.
#pragma once

#include <map>
#include <optional>
#include <string>

#include "Api.h"

namespace tl::service {

// Access levels of limits and permissions.
namespace level {
constexpr int inherit = -1;
constexpr int none = 0;
constexpr int view = 1;
constexpr int contribute = 2;
} // namespace level

constexpr const char *projectPrefix = "ws-";
constexpr std::size_t idBytes = 16; // project (after the prefix), person, item and folder identifiers

struct Project {
    std::string id;
    std::string name;
    std::string storage;
    std::int64_t owner = 0;
    bool active = true;
};

struct Member {
    std::int64_t account = 0;
    std::string email;
    std::string person;
    bool contributor = false;
    bool owner = false;
};

bool isProjectId(const std::string &id);
bool isStorageMode(const std::string &mode);
// 403 for a malformed, unknown or foreign project: a non-member learns nothing about it.
Project findProject(Call &call, const std::string &id);
std::optional<Member> findMember(Call &call, const Project &project, std::int64_t account);
std::optional<Member> findPerson(Call &call, const Project &project, const std::string &person);
Member requireMember(Call &call, const Project &project, const Account &account);
Member requireOwner(Call &call, const Project &project, const Account &account);
// The level a person has on an item: project role capped by the folder's and the item's own limits.
int effectiveLevel(Call &call, const Project &project, const Member &member, const std::string &item);
// The same from what was read before: the item's folder, and the person's limits by scope.
using Limits = std::map<std::string, int>;
int levelWithin(const Member &member, const std::string &item, const std::optional<std::string> &folder,
                const Limits &limits);
// Records an invitation and writes its message to the outbox; an earlier pending one for the address ends.
void invite(Call &call, const Project &project, const std::string &email, bool contributor);
// Takes a person out of a project at once: membership, limits, grants to them and their waiting pulls.
// Their person identifier is kept for the account, should it join the project again.
void removeMember(Call &call, const Project &project, const Member &member);

} // namespace tl::service
