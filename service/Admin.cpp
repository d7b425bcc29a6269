// SPDX-License-Identifier: GPL-3.0-or-later
#include "Admin.h"

#include <stdexcept>

#include "AccountLinks.h"
#include "Api.h"
#include "Crypto.h"
#include "Mail.h"
#include "Outbox.h"
#include "Secrets.h"
#include "Store.h"

namespace tl::service {
namespace {

// Administration commands act straight on the store: each public function opens its own Store for
// the given location and reports failure by throwing a message meant for the person at the
// console. A transaction body may run again after a lost race, so results are assigned whole or
// cleared inside it, while slow or unrepeatable work, such as hashing a password or writing a
// letter, stays outside. Accounts are found by normalized address. Authenticator secrets are
// stored sealed with the store's key and bound to the account's id.
constexpr const char *demoOwner = "owner@demo.test";
constexpr const char *demoMember = "member@demo.test";
constexpr const char *demoProjectName = "Demo project";
constexpr const char *demoStorage = "hybrid";
constexpr std::size_t demoPasswordBytes = 12;
constexpr std::size_t personBytes = 16;

std::string checkedEmail(const std::string &text) {
    // Returns the normalized spelling that accounts are stored under; a lookup with the raw text
    // could miss its row.
    const std::string email = normalEmail(text);
    if (!plausibleEmail(email))
        throw std::runtime_error("Check the email address: " + text);
    return email;
}

void checkPassword(const std::string &password) {
    // Counts bytes, not characters, so a two-byte letter counts twice. Passwords typed on the
    // account page go through passwordErrors instead.
    if (password.size() < minPasswordBytes)
        throw std::runtime_error("A password needs at least 8 bytes.");
}

std::int64_t accountId(Link &db, const std::string &email) {
    auto row = query(db, "SELECT id FROM accounts WHERE email = ?", checkedEmail(email));
    if (!row.executeStep())
        throw std::runtime_error("No account for " + email + ".");
    return row.getColumn(0).getInt64();
}

// Ends every way into the account: after a reset, old sessions and remembered devices must not work.
void endSessions(Link &db, std::int64_t account) { endAccountSessions(db, account); }

// Everything an account row needs apart from its id, prepared before the write transaction. The
// secret is still readable here; insertAccount seals it.
struct NewAccount {
    std::string email;
    std::string hash; // of the password, made before the transaction: it takes long
    std::string secret;
    bool admin = false;
    bool ready = false;
};

NewAccount newAccount(const std::string &email, const std::string &password, bool admin, bool ready) {
    // The cheap checks come first: a short password stops here, and the braces evaluate left to
    // right, so a bad address throws before the slow hash.
    checkPassword(password);
    return {checkedEmail(email), hashPassword(password), newTotpSecret(), admin, ready};
}

// Sealed to the account once its id is known.
std::int64_t insertAccount(Link &db, const SecretsKey &key, const NewAccount &account) {
    auto known = query(db, "SELECT 1 FROM accounts WHERE email = ?", account.email);
    if (known.executeStep())
        throw std::runtime_error("An account for " + account.email + " exists already.");
    // Ends the finished lookup before the insert, so it does not stay open during the writes.
    known.reset();
    // The secret is bound to the account's id, which exists only after the insert. The row
    // therefore starts with an empty totp and gets the sealed one in a second statement of the
    // same transaction.
    auto inserted =
        query(db,
              "INSERT INTO accounts (email, password, totp, totp_ready, admin, created) VALUES (?, ?, '', ?, ?, ?) "
              "RETURNING id",
              account.email, account.hash, account.ready ? 1 : 0, account.admin ? 1 : 0, systemNow());
    if (!inserted.executeStep())
        throw std::runtime_error("The account was not stored.");
    const std::int64_t id = inserted.getColumn(0).getInt64();
    // An INSERT with RETURNING is still running after its first row. The reset ends it before the
    // next write and the commit, so the id has to be read out beforehand.
    inserted.reset();
    // Opening the secret takes the same binding, as currentCode does; a sealed value copied to
    // another account's row would not open there.
    execute(db, "UPDATE accounts SET totp = ? WHERE id = ?", key.seal(account.secret, totpBinding(id)), id);
    return id;
}

Authenticator authenticatorOf(const NewAccount &account) {
    // An account that is not ready does get a secret stored, but the caller receives an empty
    // Authenticator.
    if (!account.ready)
        return {};
    return {account.secret, otpauthUri(account.email, account.secret)};
}

} // namespace

Authenticator addAccount(const Location &where, const std::string &email, const std::string &password, bool admin,
                         bool authenticator) {
    // Checked and hashed before the store is opened, so a refused address or password leaves the
    // store untouched.
    const NewAccount account = newAccount(email, password, admin, authenticator);
    Store store(where);
    const SecretsKey &key = store.secrets();
    store.transact(Access::write, [&](Link &db) { insertAccount(db, key, account); });
    return authenticatorOf(account);
}

Authenticator setUpAuthenticator(const Location &where, const std::string &email) {
    Store store(where, Opening::existing);
    const SecretsKey &key = store.secrets();
    // Made outside the transaction, so a repeated run seals the same secret that is returned at
    // the end.
    const std::string secret = newTotpSecret();
    store.transact(Access::write, [&](Link &db) {
        const std::int64_t id = accountId(db, email);
        // The new secret also starts with last_step at 0, so nothing recorded for the old one
        // carries over.
        execute(db, "UPDATE accounts SET totp = ?, totp_ready = 1, last_step = 0 WHERE id = ?",
                key.seal(secret, totpBinding(id)), id);
        endSessions(db, id);
    });
    return {secret, otpauthUri(checkedEmail(email), secret)};
}

bool inviteToRegister(const Location &where, const std::string &email, const std::string &page, std::int64_t lifetime) {
    const std::string address = checkedEmail(email);
    Store store(where);
    // Both this and the message are set inside the transaction. A repeated run issues a new token
    // and overwrites them, so they match the link that was committed.
    bool relayed = false;
    Message message;
    store.transact(Access::write, [&](Link &db) {
        auto known = query(db, "SELECT 1 FROM accounts WHERE email = ?", address);
        if (known.executeStep())
            throw std::runtime_error("An account for " + address + " exists already.");
        known.reset();
        // An address given with the command wins; otherwise the one prepareAccountPage stored at
        // the last start is used.
        const std::string at = page.empty() ? setting(db, accountPageSetting).value_or(std::string()) : page;
        if (at.empty())
            throw std::runtime_error("The message needs the account page's address: start the service once, or "
                                     "give --account-page URL.");
        const std::int64_t now = systemNow();
        const std::string token = issueLink(db, LinkPurpose::registration, address, now, lifetime);
        // Sent as the service last started sends: through its relay, or to the outbox folder.
        relayed = setting(db, mailDeliverySetting) == std::optional<std::string>(relayDelivery);
        // The token leaves this function only inside the message, because the store has just its
        // digest. The lifetime is counted from the same now as the link's row, so the text and the
        // row agree.
        message = linkMessage(LinkPurpose::registration, address, linkAddress(at, LinkPurpose::registration, token),
                              now, now + lifetime);
        const auto keep = setting(db, mailKeepSetting);
        // Queued in the transaction that stores the link, so neither can exist without the other.
        // If the keep time was never stored, the default applies.
        if (relayed)
            queueMessage(db, message, keep ? std::stoll(*keep) : defaultMailKeep, now);
    });
    // Without a relay the message is a file, written once the link is stored: a transaction run again after
    // a lost race must not leave a second one.
    if (!relayed)
        writeLetter(store.outbox(), message);
    return relayed;
}

void setPassword(const Location &where, const std::string &email, const std::string &password) {
    checkPassword(password);
    Store store(where, Opening::existing);
    // Hashing is slow, so it is done before the write transaction begins.
    const std::string hash = hashPassword(password);
    store.transact(Access::write, [&](Link &db) {
        const std::int64_t id = accountId(db, email);
        execute(db, "UPDATE accounts SET password = ? WHERE id = ?", hash, id);
        endSessions(db, id);
        // A reset link mailed earlier could otherwise still change the new password. The links are
        // stored under the normalized address, hence the second checkedEmail.
        dropLinks(db, checkedEmail(email));
    });
}

std::string currentCode(const Location &where, const std::string &email, std::int64_t now) {
    Store store(where, Opening::existing);
    const SecretsKey &key = store.secrets();
    std::string code;
    store.transact(Access::read, [&](Link &db) {
        auto row = query(db, "SELECT totp, totp_ready, id FROM accounts WHERE email = ?", checkedEmail(email));
        if (!row.executeStep())
            throw std::runtime_error("No account for " + email + ".");
        // True of accounts added without an authenticator: their row holds a sealed secret, but
        // totp_ready is 0.
        if (row.getColumn(1).getInt() == 0)
            throw std::runtime_error("The authenticator of " + email + " is not set up yet.");
        // Gives nothing when the sealed text does not open with this key and this account's
        // binding.
        const auto secret = key.open(row.getColumn(0).getString(), totpBinding(row.getColumn(2).getInt64()));
        if (!secret)
            throw std::runtime_error("The authenticator secret of " + email + " does not open with this key.");
        code = totpCode(*secret, now);
    });
    return code;
}

void rekeySecrets(const Location &where) {
    Store store(where, Opening::existing);
    store.rekey();
}

std::vector<Letter> pendingInvitations(const Location &where, std::int64_t now) {
    Store store(where, Opening::existing);
    std::vector<Letter> pending;
    store.transact(Access::read, [&](Link &db) {
        // A repeated run would otherwise append the same letters a second time.
        pending.clear();
        for (Letter &letter : readLetters(store.outbox())) {
            // The readable key exists in the letter, while the store has its digest, so each
            // letter is hashed and looked up. A letter whose invitation was used, has expired or
            // is gone is left out.
            auto row = query(db, "SELECT 1 FROM invitations WHERE hash = ? AND email = ? AND used = 0 AND expires > ?",
                             sha256Hex(letter.key), letter.email, now);
            if (row.executeStep())
                pending.push_back(std::move(letter));
        }
    });
    return pending;
}

std::vector<ActiveGrant> activeGrants(const Location &where, const std::string &project, std::int64_t now) {
    Store store(where, Opening::existing);
    // A person who left the project is named by their former membership.
    const char *emailOf = "(SELECT a.email FROM accounts a WHERE a.id = (SELECT account FROM members WHERE project = "
                          "g.project AND person = %s UNION SELECT account FROM former_members WHERE project = "
                          "g.project AND person = %s))";
    const auto named = [&](const char *column) {
        std::string text = emailOf;
        // Replaces both %s marks with the column name. The search starts over each time and ends
        // because no column name contains the mark. Only the fixed names below reach the SQL text
        // this way; the project and the time are bound as parameters.
        for (auto at = text.find("%s"); at != std::string::npos; at = text.find("%s"))
            text.replace(at, 2, column);
        return text;
    };
    // COALESCE falls back to the bare person id when neither a current nor a former membership
    // leads to an account.
    const std::string sql = "SELECT g.item, g.revision, COALESCE(" + named("g.recipient") +
                            ", g.recipient), g.device, COALESCE(" + named("g.grantor") +
                            ", g.grantor), g.expires, g.reactivated FROM grants g WHERE g.project = ? AND "
                            "g.revoked = 0 AND g.expires > ? ORDER BY g.seq DESC";
    std::vector<ActiveGrant> grants;
    store.transact(Access::read, [&](Link &db) {
        grants.clear();
        // An unknown project is an error, so that an empty list can mean a project without active
        // grants.
        auto known = query(db, "SELECT 1 FROM projects WHERE id = ?", project);
        if (!known.executeStep())
            throw std::runtime_error("No project " + project + ".");
        known.reset();
        auto row = query(db, sql.c_str(), project, now);
        while (row.executeStep())
            grants.push_back({row.getColumn(0).getString(), row.getColumn(1).getInt64(), row.getColumn(2).getString(),
                              row.getColumn(3).getString(), row.getColumn(4).getString(), row.getColumn(5).getInt64(),
                              row.getColumn(6).getInt64()});
    });
    return grants;
}

std::vector<QueuedMail> queuedMail(const Location &where) {
    Store store(where, Opening::existing);
    return mailQueue(store);
}

void setProjectActive(const Location &where, const std::string &project, bool active) {
    Store store(where, Opening::existing);
    store.transact(Access::write, [&](Link &db) {
        // execute returns the number of rows matched, so 0 means there is no such project. Setting
        // the state a project already has still counts one row and succeeds.
        if (execute(db, "UPDATE projects SET active = ? WHERE id = ?", active ? 1 : 0, project) == 0)
            throw std::runtime_error("No project " + project + ".");
    });
}

Demo createDemo(const Location &where) {
    Store store(where);
    const SecretsKey &key = store.secrets();
    bool exists = false;
    // A first look that saves the slow hashing below when the demo is already there.
    store.transact(Access::read, [&](Link &db) {
        auto known = query(db, "SELECT 1 FROM accounts WHERE email = ?", std::string(demoOwner));
        exists = known.executeStep();
    });
    if (exists)
        return {};
    std::vector<NewAccount> accounts;
    std::vector<DemoPerson> people;
    // The owner comes first, and the later steps rely on that order.
    for (const char *email : {demoOwner, demoMember}) {
        const std::string password = randomHex(demoPasswordBytes);
        accounts.push_back(newAccount(email, password, false, true));
        // The readable password is kept for the returned Demo; the account row gets its hash.
        people.push_back({email, password, authenticatorOf(accounts.back())});
    }
    Demo demo;
    store.transact(Access::write, [&](Link &db) {
        demo = {};
        // Looks again under the write transaction, since another process may have made the demo
        // while the passwords were being hashed. In that case the caller gets the cleared Demo,
        // with none of the passwords made here.
        auto known = query(db, "SELECT 1 FROM accounts WHERE email = ?", std::string(demoOwner));
        if (known.executeStep())
            return;
        known.reset();
        std::vector<std::int64_t> ids;
        for (const NewAccount &account : accounts)
            ids.push_back(insertAccount(db, key, account));
        demo.project = std::string("ws-") + randomHex(personBytes);
        // ids follows the order of accounts, so ids[0] is demoOwner.
        execute(db, "INSERT INTO projects (id, name, storage, owner, active, created) VALUES (?, ?, ?, ?, 1, ?)",
                demo.project, std::string(demoProjectName), std::string(demoStorage), ids[0], systemNow());
        // Each member gets a random person id and the next seq over the whole table: in an empty
        // one the owner gets 1 and the member 2.
        for (const std::int64_t id : ids)
            execute(db,
                    "INSERT INTO members (project, account, person, contributor, joined, seq) "
                    "VALUES (?, ?, ?, 1, ?, (SELECT COALESCE(MAX(seq), 0) + 1 FROM members))",
                    demo.project, id, randomHex(personBytes), systemNow());
        demo.people = people;
        demo.created = true;
    });
    return demo;
}

} // namespace tl::service
