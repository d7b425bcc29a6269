// SPDX-License-Identifier: GPL-3.0-or-later
// The administrator's commands, run against a data folder (also while the service runs).
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "Mail.h"
#include "Outbox.h"

namespace tl::service {

constexpr std::size_t minPasswordBytes = 8;

struct Authenticator {
    std::string secret; // base32
    std::string uri;    // otpauth://
};

struct DemoPerson {
    std::string email;
    std::string password;
    Authenticator authenticator;
};

struct Demo {
    bool created = false; // false: the team existed already and nothing was printed before
    std::vector<DemoPerson> people;
    std::string project;
};

// addAccount and createDemo may start a new data folder; the others refuse one that holds no database.
// Without an authenticator the account's sign-in answers "qr" until `setUpAuthenticator`.
Authenticator addAccount(const std::filesystem::path &data, const std::string &email, const std::string &password,
                         bool admin, bool authenticator);
Authenticator setUpAuthenticator(const std::filesystem::path &data, const std::string &email);
void setPassword(const std::filesystem::path &data, const std::string &email, const std::string &password);
std::string currentCode(const std::filesystem::path &data, const std::string &email, std::int64_t now);
// The outbox messages whose invitation can still be accepted.
std::vector<Letter> pendingInvitations(const std::filesystem::path &data, std::int64_t now);
std::vector<QueuedMail> queuedMail(const std::filesystem::path &data);
void setProjectActive(const std::filesystem::path &data, const std::string &project, bool active);
// An owner and a member who share one project.
Demo createDemo(const std::filesystem::path &data);

} // namespace tl::service
