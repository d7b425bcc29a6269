// SPDX-License-Identifier: GPL-3.0-or-later
// The starter prompt for AI assistants: built from a role and a backup choice, naming nothing private.
#pragma once

#include <string>

namespace tl::service {

enum class Role { owner, contributor, viewer };

std::string generalPrompt();
std::string projectPrompt(Role role, const std::string &storage);

} // namespace tl::service
