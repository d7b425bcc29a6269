// SPDX-License-Identifier: GPL-3.0-or-later
// The rules a password chosen on the account page must meet: a length, not the address's name, and what the
// system's password quality library (with its cracklib dictionary) accepts.
#pragma once

#include <cstddef>
#include <optional>
#include <string>

namespace tl::service {

constexpr std::size_t minPagePasswordCharacters = 12;
constexpr std::size_t maxPagePasswordBytes = 1024;
// Parts of the address's name shorter than this are too common to refuse in a password.
constexpr std::size_t minNamePartCharacters = 3;

// Why the password cannot be used for the address, as a sentence for the person; nothing when it can.
std::optional<std::string> passwordProblem(const std::string &password, const std::string &email);
// Throws when the library cannot load its dictionary, so that a service never starts with a check that
// would refuse every password.
void requirePasswordRules();

} // namespace tl::service
