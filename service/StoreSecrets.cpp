// SPDX-License-Identifier: GPL-3.0-or-later
// The store's side of sealed authenticator secrets: which key is this database's, and moving to a new one.
#include <stdexcept>
#include <vector>

#include "Store.h"

namespace tl::service {
namespace {

constexpr const char *checkName = "secrets check";
constexpr const char *checkText = "the secrets key of this database";
constexpr const char *checkBinding = "tessaloom secrets key check";
constexpr const char *pendingSuffix = ".new";

std::optional<std::string> storedCheck(SQLite::Database &db) {
    SQLite::Statement row(db, "SELECT value FROM settings WHERE name = ?");
    row.bind(1, checkName);
    if (!row.executeStep())
        return std::nullopt;
    return row.getColumn(0).getString();
}

bool opensCheck(const SecretsKey &key, const std::optional<std::string> &check) {
    return check && key.open(*check, checkBinding).has_value();
}

void writeCheck(SQLite::Database &db, const SecretsKey &key) {
    SQLite::Statement write(db, "INSERT INTO settings (name, value) VALUES (?, ?) ON CONFLICT (name) DO UPDATE SET "
                                "value = excluded.value");
    write.bind(1, checkName);
    write.bind(2, key.seal(checkText, checkBinding));
    write.exec();
}

struct StoredSecret {
    std::int64_t account;
    std::string stored;
};

std::vector<StoredSecret> storedSecrets(SQLite::Database &db) {
    std::vector<StoredSecret> secrets;
    SQLite::Statement rows(db, "SELECT id, totp FROM accounts");
    while (rows.executeStep())
        secrets.push_back({rows.getColumn(0).getInt64(), rows.getColumn(1).getString()});
    return secrets;
}

void storeSecret(SQLite::Database &db, std::int64_t account, const std::string &sealed) {
    SQLite::Statement update(db, "UPDATE accounts SET totp = ? WHERE id = ?");
    update.bind(1, sealed);
    update.bind(2, account);
    update.exec();
}

} // namespace

std::filesystem::path Store::secretsKeyFile() const {
    return secretsKey_.empty() ? data_ / secretsKeyName : secretsKey_;
}

const SecretsKey &Store::secrets() {
    std::lock_guard<std::mutex> guard(secretsMutex_);
    if (secrets_)
        return *secrets_;
    const std::filesystem::path file = secretsKeyFile();
    const std::filesystem::path pending = file.string() + pendingSuffix;
    auto lock = writeLock();
    SQLite::Transaction transaction(db_, SQLite::TransactionBehavior::IMMEDIATE);
    const auto check = storedCheck(db_);
    std::optional<SecretsKey> key;
    if (std::filesystem::exists(file)) {
        key.emplace(SecretsKey::read(file));
        if (check && !opensCheck(*key, check)) {
            // A move to a new key that stopped after its commit: its key waits beside the old one.
            if (std::filesystem::exists(pending)) {
                SecretsKey next = SecretsKey::read(pending);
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
        writeCheck(db_, *key);
    for (const StoredSecret &secret : storedSecrets(db_))
        if (!isSealed(secret.stored))
            storeSecret(db_, secret.account, key->seal(secret.stored, totpBinding(secret.account)));
    transaction.commit();
    secrets_.emplace(std::move(*key));
    return *secrets_;
}

void Store::rekey() {
    const SecretsKey &current = secrets();
    std::lock_guard<std::mutex> guard(secretsMutex_);
    const std::filesystem::path file = secretsKeyFile();
    const std::filesystem::path pending = file.string() + pendingSuffix;
    std::filesystem::remove(pending); // left by a move that never committed
    SecretsKey next = SecretsKey::create(pending);
    try {
        auto lock = writeLock();
        SQLite::Transaction transaction(db_, SQLite::TransactionBehavior::IMMEDIATE);
        for (const StoredSecret &secret : storedSecrets(db_)) {
            const auto plain = current.open(secret.stored, totpBinding(secret.account));
            if (!plain)
                throw std::runtime_error("The authenticator secret of account " + std::to_string(secret.account) +
                                         " does not open with the current key; nothing was changed.");
            storeSecret(db_, secret.account, next.seal(*plain, totpBinding(secret.account)));
        }
        writeCheck(db_, next);
        transaction.commit();
    } catch (...) {
        std::filesystem::remove(pending);
        throw;
    }
    std::filesystem::rename(pending, file);
    secrets_.emplace(std::move(next));
}

} // namespace tl::service
