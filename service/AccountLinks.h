// SPDX-License-Identifier: GPL-3.0-or-later
// The links the service mails for the account page: registration (48 hours) and password reset (30 minutes).
// Each works once; the store keeps only its token's digest. Also the settings row that remembers where the
// page is reached, for links made by an administration command.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "Mail.h"
#include "Store.h"

namespace tl::service {

enum class LinkPurpose { registration, reset };

constexpr std::size_t linkTokenBytes = 32; // 64 hex characters
constexpr const char *registrationLinkPath = "/register/";
constexpr const char *resetLinkPath = "/reset/";

struct AccountLink {
    std::string hash;
    std::string email;
    std::int64_t expires = 0;
    std::string password; // a registration's chosen password hash, until its first code verifies
    std::string totp;     // and the authenticator secret it shows
};

// A new link for the address; earlier unused links of the same purpose for it stop working. Returns the token,
// which only the mailed message holds.
std::string issueLink(Link &db, LinkPurpose purpose, const std::string &email, std::int64_t now, std::int64_t lifetime);
// The unexpired link of that purpose the token names.
std::optional<AccountLink> findLink(Link &db, LinkPurpose purpose, const std::string &token, std::int64_t now);
void dropLink(Link &db, const std::string &hash);
// Every link of the address, of both purposes: after its password changed, none may be used again.
void dropLinks(Link &db, const std::string &email);
// Ends every way into the account: its sessions (the application's and the page's), remembered computers
// and open sign-in challenges.
void endAccountSessions(Link &db, std::int64_t account);
// A registration's chosen password hash and secret, replacing the ones of an earlier try with the same link.
void holdRegistration(Link &db, const std::string &hash, const std::string &passwordHash, const std::string &secret);

// The link's address below the page, and the message that carries it to the person.
std::string linkAddress(const std::string &page, LinkPurpose purpose, const std::string &token);
Message linkMessage(LinkPurpose purpose, const std::string &email, const std::string &address, std::int64_t now,
                    std::int64_t expires);

// "48 hours", "30 minutes": how long a link works, as messages and pages say it.
std::string lifetimeText(std::int64_t seconds);

// Small named values of the service kept in the store.
std::optional<std::string> setting(Link &db, const char *name);
void keepSetting(Link &db, const char *name, const std::string &value, bool replace);
constexpr const char *accountPageSetting = "account_page";
constexpr const char *formKeySetting = "form_key";
// How the service last started mails ("relay" or "outbox") and how long its relay keeps trying, so that an
// administration command sends its message the same way.
constexpr const char *mailDeliverySetting = "mail_delivery";
constexpr const char *mailKeepSetting = "mail_keep";
constexpr const char *relayDelivery = "relay";
constexpr const char *outboxDelivery = "outbox";

} // namespace tl::service
