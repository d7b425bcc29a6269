// SPDX-License-Identifier: GPL-3.0-or-later
// The administrator's commands, run against the store (also while the service runs).
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "Mail.h"
#include "Outbox.h"
#include "Store.h"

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

// Each opens the store at `where` (the data folder, or a PostgreSQL database with it) and runs in one
// transaction. addAccount and createDemo may start a new store; the others refuse one that holds no data.
// Without an authenticator the account's sign-in answers "qr" until `setUpAuthenticator`.
Authenticator addAccount(const Location &where, const std::string &email, const std::string &password, bool admin,
                         bool authenticator);
Authenticator setUpAuthenticator(const Location &where, const std::string &email);
void setPassword(const Location &where, const std::string &email, const std::string &password);
std::string currentCode(const Location &where, const std::string &email, std::int64_t now);
// The outbox messages whose invitation can still be accepted.
std::vector<Letter> pendingInvitations(const Location &where, std::int64_t now);
std::vector<QueuedMail> queuedMail(const Location &where);
void setProjectActive(const Location &where, const std::string &project, bool active);
// An owner and a member who share one project.
Demo createDemo(const Location &where);

} // namespace tl::service
