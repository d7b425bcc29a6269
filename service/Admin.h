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
// Mails a registration link to an address that has no account yet. The page's address is the one given, else
// the one the service recorded when it last started. True when the message went to the relay's queue, false
// when to the outbox folder.
bool inviteToRegister(const Location &where, const std::string &email, const std::string &page, std::int64_t lifetime);
void setPassword(const Location &where, const std::string &email, const std::string &password);
std::string currentCode(const Location &where, const std::string &email, std::int64_t now);
// Moves every authenticator secret to a new key, written over the key file.
void rekeySecrets(const Location &where);
// The outbox messages whose invitation can still be accepted.
std::vector<Letter> pendingInvitations(const Location &where, std::int64_t now);
struct ActiveGrant {
    std::string item;
    std::int64_t revision = 0;
    std::string recipient; // the person's address
    std::string device;
    std::string grantor; // the person's address
    std::int64_t expires = 0;
    std::int64_t reactivated = 0; // when a revoke was last undone by the grant sent again; 0: never
};
// The project's grants that are neither revoked nor expired, the latest first.
std::vector<ActiveGrant> activeGrants(const Location &where, const std::string &project, std::int64_t now);
std::vector<QueuedMail> queuedMail(const Location &where);
void setProjectActive(const Location &where, const std::string &project, bool active);
// An owner and a member who share one project.
Demo createDemo(const Location &where);

} // namespace tl::service
