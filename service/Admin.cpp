// SPDX-License-Identifier: GPL-3.0-or-later
#include "Admin.h"

#include <stdexcept>

#include "Api.h"
#include "Crypto.h"
#include "Secrets.h"
#include "Store.h"

namespace tl::service {
namespace {

constexpr const char *demoOwner = "owner@demo.test";
constexpr const char *demoMember = "member@demo.test";
constexpr const char *demoProjectName = "Demo project";
constexpr const char *demoStorage = "hybrid";
constexpr std::size_t demoPasswordBytes = 12;
constexpr std::size_t personBytes = 16;

std::string checkedEmail(const std::string &text) {
    const std::string email = normalEmail(text);
    if (!plausibleEmail(email))
        throw std::runtime_error("Check the email address: " + text);
    return email;
}

void checkPassword(const std::string &password) {
    if (password.size() < minPasswordBytes)
        throw std::runtime_error("A password needs at least 8 bytes.");
}

std::int64_t accountId(Store &store, const std::string &email) {
    auto row = query(store.db(), "SELECT id FROM accounts WHERE email = ?", checkedEmail(email));
    if (!row.executeStep())
        throw std::runtime_error("No account for " + email + ".");
    return row.getColumn(0).getInt64();
}

// Ends every way into the account: after a reset, old sessions and remembered devices must not work.
void endSessions(Store &store, std::int64_t account) {
    execute(store.db(), "DELETE FROM sessions WHERE account = ?", account);
    execute(store.db(), "DELETE FROM resumes WHERE account = ?", account);
    execute(store.db(), "DELETE FROM devices WHERE account = ?", account);
    execute(store.db(), "DELETE FROM challenges WHERE account = ?", account);
}

Authenticator insertAccount(Store &store, const std::string &email, const std::string &password, bool admin,
                            bool ready) {
    const std::string address = checkedEmail(email);
    checkPassword(password);
    auto known = query(store.db(), "SELECT 1 FROM accounts WHERE email = ?", address);
    if (known.executeStep())
        throw std::runtime_error("An account for " + address + " exists already.");
    known.reset();
    const std::string secret = newTotpSecret();
    execute(store.db(),
            "INSERT INTO accounts (email, password, totp, totp_ready, admin, created) VALUES (?, ?, ?, ?, ?, ?)",
            address, hashPassword(password), secret, ready ? 1 : 0, admin ? 1 : 0, systemNow());
    if (!ready)
        return {};
    return {secret, otpauthUri(address, secret)};
}

} // namespace

Authenticator addAccount(const std::filesystem::path &data, const std::string &email, const std::string &password,
                         bool admin, bool authenticator) {
    Store store(data);
    return insertAccount(store, email, password, admin, authenticator);
}

Authenticator setUpAuthenticator(const std::filesystem::path &data, const std::string &email) {
    Store store(data, Opening::existing);
    SQLite::Transaction transaction(store.db());
    const std::int64_t id = accountId(store, email);
    const std::string secret = newTotpSecret();
    execute(store.db(), "UPDATE accounts SET totp = ?, totp_ready = 1, last_step = 0 WHERE id = ?", secret, id);
    endSessions(store, id);
    transaction.commit();
    return {secret, otpauthUri(checkedEmail(email), secret)};
}

void setPassword(const std::filesystem::path &data, const std::string &email, const std::string &password) {
    checkPassword(password);
    Store store(data, Opening::existing);
    const std::string hash = hashPassword(password);
    SQLite::Transaction transaction(store.db());
    const std::int64_t id = accountId(store, email);
    execute(store.db(), "UPDATE accounts SET password = ? WHERE id = ?", hash, id);
    endSessions(store, id);
    transaction.commit();
}

std::string currentCode(const std::filesystem::path &data, const std::string &email, std::int64_t now) {
    Store store(data, Opening::existing);
    auto row = query(store.db(), "SELECT totp, totp_ready FROM accounts WHERE email = ?", checkedEmail(email));
    if (!row.executeStep())
        throw std::runtime_error("No account for " + email + ".");
    if (row.getColumn(1).getInt() == 0)
        throw std::runtime_error("The authenticator of " + email + " is not set up yet.");
    return totpCode(row.getColumn(0).getString(), now);
}

std::vector<Letter> pendingInvitations(const std::filesystem::path &data, std::int64_t now) {
    Store store(data, Opening::existing);
    std::vector<Letter> pending;
    for (Letter &letter : readLetters(store.outbox())) {
        auto row =
            query(store.db(), "SELECT 1 FROM invitations WHERE hash = ? AND email = ? AND used = 0 AND expires > ?",
                  sha256Hex(letter.key), letter.email, now);
        if (row.executeStep())
            pending.push_back(std::move(letter));
    }
    return pending;
}

std::vector<QueuedMail> queuedMail(const std::filesystem::path &data) {
    Store store(data, Opening::existing);
    return mailQueue(store);
}

void setProjectActive(const std::filesystem::path &data, const std::string &project, bool active) {
    Store store(data, Opening::existing);
    if (execute(store.db(), "UPDATE projects SET active = ? WHERE id = ?", active ? 1 : 0, project) == 0)
        throw std::runtime_error("No project " + project + ".");
}

Demo createDemo(const std::filesystem::path &data) {
    Store store(data);
    Demo demo;
    auto known = query(store.db(), "SELECT 1 FROM accounts WHERE email = ?", std::string(demoOwner));
    if (known.executeStep())
        return demo;
    known.reset();
    SQLite::Transaction transaction(store.db());
    std::vector<std::int64_t> ids;
    for (const char *email : {demoOwner, demoMember}) {
        DemoPerson person{email, randomHex(demoPasswordBytes), {}};
        person.authenticator = insertAccount(store, person.email, person.password, false, true);
        ids.push_back(store.db().getLastInsertRowid());
        demo.people.push_back(std::move(person));
    }
    demo.project = std::string("ws-") + randomHex(personBytes);
    execute(store.db(), "INSERT INTO projects (id, name, storage, owner, active, created) VALUES (?, ?, ?, ?, 1, ?)",
            demo.project, std::string(demoProjectName), std::string(demoStorage), ids[0], systemNow());
    for (std::size_t i = 0; i < ids.size(); ++i)
        execute(store.db(),
                "INSERT INTO members (project, account, person, contributor, joined, seq) "
                "VALUES (?, ?, ?, 1, ?, (SELECT COALESCE(MAX(seq), 0) + 1 FROM members))",
                demo.project, ids[i], randomHex(personBytes), systemNow());
    transaction.commit();
    demo.created = true;
    return demo;
}

} // namespace tl::service
