// SPDX-License-Identifier: GPL-3.0-or-later
#include "AccountLinks.h"

#include "Api.h"
#include "Crypto.h"
#include "Html.h"

namespace tl::service {
namespace {

// Mailed links are rows of account_links, keyed by the SHA-256 of a random token that issueLink
// hands back and does not store. findLink turns a token back into its row but leaves the row in
// place, so whoever uses up a link has to call dropLink or dropLinks. Between the two,
// holdRegistration can park a chosen password hash and authenticator secret on the row. The
// functions work on the Link they are given and open no transaction, so the caller decides which
// changes commit together. Times are whole seconds, and the caller supplies the clock.
constexpr std::int64_t secondsPerHour = 3600;
constexpr std::int64_t secondsPerMinute = 60;

// These words are stored in the purpose column and compared by issueLink and findLink; changing
// one would make the rows already stored unfindable.
const char *purposeName(LinkPurpose purpose) { return purpose == LinkPurpose::registration ? "registration" : "reset"; }

} // namespace

std::string lifetimeText(std::int64_t seconds) {
    // Hours are used from two upward and when they divide evenly: 172800 gives "48 hours", while
    // 3600 gives "60 minutes" and 5400 gives "90 minutes".
    if (seconds >= 2 * secondsPerHour && seconds % secondsPerHour == 0)
        return std::to_string(seconds / secondsPerHour) + " hours";
    // Rounds down but never below one, so 119 and 30 seconds both read "1 minute".
    const std::int64_t minutes = std::max<std::int64_t>(1, seconds / secondsPerMinute);
    return std::to_string(minutes) + (minutes == 1 ? " minute" : " minutes");
}

std::string issueLink(Link &db, LinkPurpose purpose, const std::string &email, std::int64_t now,
                      std::int64_t lifetime) {
    const std::string token = randomHex(linkTokenBytes);
    // Clears expired rows of every address. The <= is the exact opposite of findLink's expires >
    // ?, so a link whose expiry equals now is already dead.
    execute(db, "DELETE FROM account_links WHERE expires <= ?", now);
    // Runs before the insert, leaving an address one link per purpose at the most. Anything
    // holdRegistration kept on the old row goes with it, while a link of the other purpose stays.
    // The address is compared as given, so callers need one spelling for it.
    execute(db, "DELETE FROM account_links WHERE email = ? AND purpose = ?", email, std::string(purposeName(purpose)));
    execute(db, "INSERT INTO account_links (hash, purpose, email, created, expires) VALUES (?, ?, ?, ?, ?)",
            sha256Hex(token), std::string(purposeName(purpose)), email, now, now + lifetime);
    return token;
}

std::optional<AccountLink> findLink(Link &db, LinkPurpose purpose, const std::string &token, std::int64_t now) {
    // A malformed token is turned away before any hashing or query.
    if (!isHex(token, linkTokenBytes))
        return std::nullopt;
    AccountLink link;
    link.hash = sha256Hex(token);
    // Matching the purpose as well keeps a reset token from opening a registration, and the other
    // way round.
    auto row = query(db,
                     "SELECT email, expires, password, totp FROM account_links WHERE hash = ? AND purpose = ? AND "
                     "expires > ?",
                     link.hash, std::string(purposeName(purpose)), now);
    if (!row.executeStep())
        return std::nullopt;
    link.email = row.getColumn(0).getString();
    link.expires = row.getColumn(1).getInt64();
    // The insert in issueLink leaves this column and totp out, and holdRegistration fills them; a
    // NULL reads as an empty string.
    link.password = row.getColumn(2).isNull() ? std::string() : row.getColumn(2).getString();
    link.totp = row.getColumn(3).isNull() ? std::string() : row.getColumn(3).getString();
    return link;
}

// Takes the digest, as in AccountLink::hash, not the token from the mailed address.
void dropLink(Link &db, const std::string &hash) { execute(db, "DELETE FROM account_links WHERE hash = ?", hash); }

void dropLinks(Link &db, const std::string &email) { execute(db, "DELETE FROM account_links WHERE email = ?", email); }

void endAccountSessions(Link &db, std::int64_t account) {
    // One statement per table, all bound to the same id; a new table that keeps an account signed
    // in has to be added here.
    for (const char *statement : {"DELETE FROM sessions WHERE account = ?", "DELETE FROM resumes WHERE account = ?",
                                  "DELETE FROM devices WHERE account = ?", "DELETE FROM challenges WHERE account = ?",
                                  "DELETE FROM page_sessions WHERE account = ?"})
        execute(db, statement, account);
}

void holdRegistration(Link &db, const std::string &hash, const std::string &passwordHash, const std::string &secret) {
    // If the link has been dropped or replaced meanwhile, no row matches and nothing is held.
    execute(db, "UPDATE account_links SET password = ?, totp = ? WHERE hash = ?", passwordHash, secret, hash);
}

std::string linkAddress(const std::string &page, LinkPurpose purpose, const std::string &token) {
    std::string base = page;
    // The link paths begin with a slash, so the page's own trailing ones go first: both "/account"
    // and "/account/" lead to "/account/register/" plus the token.
    while (!base.empty() && base.back() == '/')
        base.pop_back();
    return base + (purpose == LinkPurpose::registration ? registrationLinkPath : resetLinkPath) + token;
}

Message linkMessage(LinkPurpose purpose, const std::string &email, const std::string &address, std::int64_t now,
                    std::int64_t expires) {
    const bool registration = purpose == LinkPurpose::registration;
    const std::string until =
        "The link works once, for " + lifetimeText(expires - now) + " (until " + formatTime(expires) + ").";
    const std::string opening = registration
                                    ? "You are invited to create a Tessaloom account for this address."
                                    : "Someone asked to reset the password of the Tessaloom account for this address.";
    const std::string request = registration ? "Open this link to choose a password and set up your authenticator app:"
                                             : "Open this link to choose a new password; you will need a current "
                                               "code from your authenticator app:";
    const std::string closing = registration
                                    ? "If you did not expect this message, ignore it: no account is made without it."
                                    : "If you did not ask for it, ignore this message: your password stays as it is.";
    Message message;
    message.to = email;
    message.subject = registration ? "Create your Tessaloom account" : "Reset your Tessaloom password";
    message.text = opening + "\n\n" + request + "\n\n" + address + "\n\n" + until + "\n" + closing + "\n";
    // The HTML part repeats the plain text's sentences, escaped; the address is escaped both as
    // the attribute and as the visible text.
    message.html = "<p>" + html::escape(opening) + "</p>\n<p>" + html::escape(request) + "</p>\n<p><a href=\"" +
                   html::escape(address) + "\">" + html::escape(address) + "</a></p>\n<p>" + html::escape(until) +
                   "<br>" + html::escape(closing) + "</p>\n";
    message.expires = expires;
    return message;
}

std::optional<std::string> setting(Link &db, const char *name) {
    auto row = query(db, "SELECT value FROM settings WHERE name = ?", std::string(name));
    // A name without a row gives nothing, which differs from a stored empty value.
    if (!row.executeStep())
        return std::nullopt;
    return row.getColumn(0).getString();
}

void keepSetting(Link &db, const char *name, const std::string &value, bool replace) {
    // With replace the newest value wins; without it the first one stays, and a later call changes
    // nothing.
    if (replace)
        execute(db,
                "INSERT INTO settings (name, value) VALUES (?, ?) ON CONFLICT (name) DO UPDATE SET value = "
                "excluded.value",
                std::string(name), value);
    else
        execute(db, "INSERT INTO settings (name, value) VALUES (?, ?) ON CONFLICT (name) DO NOTHING", std::string(name),
                value);
}

} // namespace tl::service
