// SPDX-License-Identifier: GPL-3.0-or-later
// The store's side of sealed authenticator secrets: which key is this database's, and moving to a new one.
#include <stdexcept>
#include <vector>

#include "Store.h"

namespace tl::service {
namespace {

// Decides which key file belongs to the database and moves the stored secrets to a new key. The
// database keeps a known text sealed with its current key; a key fits when it opens that text.
// secrets() finds or makes the key, seals secrets still in the clear and caches the key in
// secrets_. rekey() writes a new key under the pending name, reseals the secrets and the check in
// one transaction, and renames the file last. secretsMutex_ guards the cached key in both.
constexpr const char *checkName = "secrets check";
constexpr const char *checkText = "the secrets key of this database";
constexpr const char *checkBinding = "tessaloom secrets key check";
constexpr const char *pendingSuffix = ".new";

std::optional<std::string> storedCheck(Link &db) {
    auto row = query(db, "SELECT value FROM settings WHERE name = ?", std::string(checkName));
    if (!row.executeStep())
        return std::nullopt;
    return row.getColumn(0).getString();
}

bool opensCheck(const SecretsKey &key, const std::optional<std::string> &check) {
    return check && key.open(*check, checkBinding).has_value();
}

void writeCheck(Link &db, const SecretsKey &key) {
    execute(db,
            "INSERT INTO settings (name, value) VALUES (?, ?) ON CONFLICT (name) DO UPDATE SET value = excluded.value",
            std::string(checkName), key.seal(checkText, checkBinding));
}

struct StoredSecret {
    std::int64_t account;
    std::string stored;
};

// Read into a vector first, so that no query over accounts is open while the callers update its
// rows.
std::vector<StoredSecret> storedSecrets(Link &db) {
    std::vector<StoredSecret> secrets;
    auto rows = query(db, "SELECT id, totp FROM accounts ORDER BY id");
    while (rows.executeStep())
        secrets.push_back({rows.getColumn(0).getInt64(), rows.getColumn(1).getString()});
    return secrets;
}

void storeSecret(Link &db, std::int64_t account, const std::string &sealed) {
    execute(db, "UPDATE accounts SET totp = ? WHERE id = ?", sealed, account);
}

} // namespace

std::filesystem::path Store::secretsKeyFile() const {
    if (!location_.secretsKey.empty())
        return location_.secretsKey;
    if (location_.data.empty())
        throw std::runtime_error("Give the file of the secrets key with --secrets-key FILE: no data folder holds it.");
    return location_.data / secretsKeyName;
}

// The first call runs a write transaction of its own, so with SQLite it must not come from inside
// one: writerMutex_ is already held there.
const SecretsKey &Store::secrets() {
    std::lock_guard<std::mutex> guard(secretsMutex_);
    if (secrets_)
        return *secrets_;
    const std::filesystem::path file = secretsKeyFile();
    const std::filesystem::path pending = file.string() + pendingSuffix;
    std::optional<SecretsKey> key;
    transact(Access::write, [&](Link &db) {
        const auto check = storedCheck(db);
        // transact() may run this again, so each run starts without a key. A key made by an
        // earlier run is then found as a file and read.
        key.reset();
        if (std::filesystem::exists(file)) {
            key.emplace(SecretsKey::read(file));
            if (check && !opensCheck(*key, check)) {
                // A move to a new key that stopped after its commit: its key waits beside the old one.
                if (std::filesystem::exists(pending)) {
                    SecretsKey next = SecretsKey::read(pending);
                    // The pending key replaces the old file only once it has opened the check; a
                    // leftover that does not fit stays unused.
                    if (opensCheck(next, check)) {
                        std::filesystem::rename(pending, file);
                        key.emplace(std::move(next));
                    }
                }
                if (!opensCheck(*key, check))
                    throw std::runtime_error("The secrets key " + file.string() +
                                             " does not open this database's authenticator secrets.");
            }
        } else if (check) {
            throw std::runtime_error("The secrets key " + file.string() +
                                     " is missing; the authenticator secrets cannot be opened without it.");
        } else {
            key.emplace(SecretsKey::create(file));
        }
        if (!check)
            writeCheck(db, *key);
        // Sealed values are skipped, so running this again does not seal them twice.
        for (const StoredSecret &secret : storedSecrets(db))
            if (!isSealed(secret.stored))
                storeSecret(db, secret.account, key->seal(secret.stored, totpBinding(secret.account)));
    });
    // Cached only after the commit; if the transaction throws, the next call starts afresh.
    secrets_.emplace(std::move(*key));
    return *secrets_;
}

void Store::rekey() {
    // Called before taking the lock, as secrets() takes the same non-recursive mutex.
    const SecretsKey &current = secrets();
    std::lock_guard<std::mutex> guard(secretsMutex_);
    const std::filesystem::path file = secretsKeyFile();
    const std::filesystem::path pending = file.string() + pendingSuffix;
    std::filesystem::remove(pending); // left by a move that never committed
    SecretsKey next = SecretsKey::create(pending);
    try {
        transact(Access::write, [&](Link &db) {
            for (const StoredSecret &secret : storedSecrets(db)) {
                // The binding must be the one used for sealing, which depends on the account. A
                // secret that does not open throws, which undoes the rows already resealed.
                const auto plain = current.open(secret.stored, totpBinding(secret.account));
                if (!plain)
                    throw std::runtime_error("The authenticator secret of account " + std::to_string(secret.account) +
                                             " does not open with the current key; nothing was changed.");
                storeSecret(db, secret.account, next.seal(*plain, totpBinding(secret.account)));
            }
            // In the same transaction as the secrets, so the check and the secrets change keys
            // together.
            writeCheck(db, next);
        });
    } catch (...) {
        std::filesystem::remove(pending);
        throw;
    }
    // After the commit, not before: if the process stops in between, the old file no longer opens
    // the check, and secrets() in the next process takes the pending one.
    std::filesystem::rename(pending, file);
    // current refers to the object replaced here and must not be used afterwards.
    secrets_.emplace(std::move(next));
}

} // namespace tl::service
