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
// `secretsKey` names the key file of the authenticator secrets (empty: secrets.key in the data folder).
Authenticator addAccount(const std::filesystem::path &data, const std::string &email, const std::string &password,
                         bool admin, bool authenticator, const std::filesystem::path &secretsKey = {});
Authenticator setUpAuthenticator(const std::filesystem::path &data, const std::string &email,
                                 const std::filesystem::path &secretsKey = {});
void setPassword(const std::filesystem::path &data, const std::string &email, const std::string &password);
std::string currentCode(const std::filesystem::path &data, const std::string &email, std::int64_t now,
                        const std::filesystem::path &secretsKey = {});
// Moves every authenticator secret to a new key, written over the key file.
void rekeySecrets(const std::filesystem::path &data, const std::filesystem::path &secretsKey = {});
// The outbox messages whose invitation can still be accepted.
std::vector<Letter> pendingInvitations(const std::filesystem::path &data, std::int64_t now);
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
std::vector<ActiveGrant> activeGrants(const std::filesystem::path &data, const std::string &project, std::int64_t now);
std::vector<QueuedMail> queuedMail(const std::filesystem::path &data);
void setProjectActive(const std::filesystem::path &data, const std::string &project, bool active);
// An owner and a member who share one project.
Demo createDemo(const std::filesystem::path &data, const std::filesystem::path &secretsKey = {});

} // namespace tl::service
