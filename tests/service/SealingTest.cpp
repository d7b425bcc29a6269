// SPDX-License-Identifier: GPL-3.0-or-later
// Authenticator secrets at rest: sealed under the data folder's key, bound to their account, refused under
// another key, moved whole to a new key, and sealed when an older database still holds them in the clear.
#include <sys/stat.h>

#include <filesystem>
#include <fstream>

#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "Admin.h"
#include "Sealing.h"
#include "Secrets.h"
#include "Sqlite.h"
#include "Store.h"

namespace tl::service::test {
namespace {

namespace fs = std::filesystem;

constexpr std::int64_t moment = 1'700'000'000;

std::string readFile(const fs::path &file) {
    std::ifstream in(file);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// A connection of the test's own to the data folder's database, beside any store.
Link raw(const fs::path &data) { return Link(openSqlite(data / databaseName, SqliteOpening::write, nullptr)); }

std::string storedSecret(const fs::path &data, const std::string &email) {
    Link db = raw(data);
    auto row = query(db, "SELECT totp FROM accounts WHERE email = ?", email);
    EXPECT_TRUE(row.executeStep());
    return row.getColumn(0).getString();
}

void setStoredSecret(const fs::path &data, const std::string &email, const std::string &value) {
    Link db = raw(data);
    execute(db, "UPDATE accounts SET totp = ? WHERE email = ?", value, email);
}

class Sealing : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir_.isValid());
        data_ = fs::path(dir_.path().toStdString()) / "data";
        owner_ = addAccount(data_, "owner@example.com", "owner password", false, true);
        addAccount(data_, "member@example.com", "member password", false, true);
    }
    fs::path key() const { return data_ / secretsKeyName; }

    QTemporaryDir dir_;
    fs::path data_;
    Authenticator owner_;
};

TEST_F(Sealing, SecretsAreSealedAndBoundToTheirAccount) {
    struct stat info {};
    ASSERT_EQ(::stat(key().c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    const std::string stored = storedSecret(data_, "owner@example.com");
    EXPECT_TRUE(isSealed(stored));
    EXPECT_EQ(stored.find(owner_.secret), std::string::npos);
    EXPECT_EQ(currentCode(data_, "owner@example.com", moment), totpCode(owner_.secret, moment));
    // The owner's sealed secret copied onto another account does not open there.
    setStoredSecret(data_, "member@example.com", stored);
    EXPECT_THROW(currentCode(data_, "member@example.com", moment), std::runtime_error);
}

TEST_F(Sealing, AnotherKeyOrAnOpenKeyFileIsRefused) {
    const fs::path other = fs::path(dir_.path().toStdString()) / "other.key";
    std::ofstream(other) << std::string(64, 'a') << "\n";
    fs::permissions(other, fs::perms::owner_read | fs::perms::owner_write);
    try {
        currentCode(Location(data_, "", other), "owner@example.com", moment);
        ADD_FAILURE() << "another key was taken";
    } catch (const std::runtime_error &error) {
        EXPECT_NE(std::string(error.what()).find("does not open this database's authenticator secrets"),
                  std::string::npos);
    }
    fs::permissions(key(), fs::perms::group_read, fs::perm_options::add);
    EXPECT_THROW(currentCode(data_, "owner@example.com", moment), std::runtime_error);
    fs::permissions(key(), fs::perms::group_read, fs::perm_options::remove);
    const fs::path away = key().string() + ".away";
    fs::rename(key(), away);
    EXPECT_THROW(currentCode(data_, "owner@example.com", moment), std::runtime_error) << "no new key is made";
    EXPECT_FALSE(fs::exists(key()));
}

TEST_F(Sealing, RekeyMovesEverySecretAndFinishesAnInterruptedMove) {
    const std::string oldKey = readFile(key());
    rekeySecrets(data_);
    const std::string newKey = readFile(key());
    EXPECT_NE(newKey, oldKey);
    EXPECT_FALSE(fs::exists(key().string() + ".new"));
    EXPECT_EQ(currentCode(data_, "owner@example.com", moment), totpCode(owner_.secret, moment));
    // The old key no longer opens them.
    std::ofstream(key(), std::ios::trunc) << oldKey;
    EXPECT_THROW(currentCode(data_, "owner@example.com", moment), std::runtime_error);
    // As after a move that stopped between its commit and its rename: the new key waits beside the old.
    std::ofstream(key().string() + ".new") << newKey;
    fs::permissions(key().string() + ".new", fs::perms::owner_read | fs::perms::owner_write, fs::perm_options::replace);
    EXPECT_EQ(currentCode(data_, "owner@example.com", moment), totpCode(owner_.secret, moment));
    EXPECT_EQ(readFile(key()), newKey);
    EXPECT_FALSE(fs::exists(key().string() + ".new"));
}

TEST_F(Sealing, SecretsInTheClearAreSealedOnFirstUse) {
    // An older database: its secrets in the clear, and no key yet.
    setStoredSecret(data_, "owner@example.com", owner_.secret);
    {
        Link db = raw(data_);
        execute(db, "DELETE FROM settings");
    }
    fs::remove(key());
    EXPECT_EQ(currentCode(data_, "owner@example.com", moment), totpCode(owner_.secret, moment));
    EXPECT_TRUE(fs::exists(key()));
    EXPECT_TRUE(isSealed(storedSecret(data_, "owner@example.com")));
}

} // namespace
} // namespace tl::service::test
