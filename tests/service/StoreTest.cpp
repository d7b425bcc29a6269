// SPDX-License-Identifier: GPL-3.0-or-later
// The data folder each command opens: who may create it, which folders are refused, and schema upgrades.
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "Admin.h"
#include "Service.h"
#include "Store.h"

namespace tl::service::test {
namespace {

namespace fs = std::filesystem;

constexpr const char *demoOwner = "owner@demo.test";

mode_t modeOf(const fs::path &path) {
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 ? info.st_mode & 07777 : 0;
}

// The folder's entries, so a refused command can be shown to have left it as it was.
std::vector<std::string> entries(const fs::path &folder) {
    std::vector<std::string> names;
    std::error_code error;
    for (const auto &entry : fs::directory_iterator(folder, error))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

using Path = const fs::path &;
using ProjectId = const std::string &;

struct Command {
    const char *name;
    bool creates; // may start a new data folder
    std::function<void(Path data, ProjectId project)> run;
};

const Command commands[] = {
    {"serve", true,
     [](Path data, ProjectId) {
         Options options;
         options.data = data;
         Service service(options);
     }},
    {"account add", true,
     [](Path data, ProjectId) { addAccount(data, "new@example.com", "long password", false, true); }},
    {"demo", true, [](Path data, ProjectId) { createDemo(data); }},
    {"account code", false, [](Path data, ProjectId) { currentCode(data, demoOwner, 0); }},
    {"account authenticator", false, [](Path data, ProjectId) { setUpAuthenticator(data, demoOwner); }},
    {"account password", false, [](Path data, ProjectId) { setPassword(data, demoOwner, "another password"); }},
    {"outbox", false, [](Path data, ProjectId) { pendingInvitations(data, 0); }},
    {"project pause", false, [](Path data, ProjectId project) { setProjectActive(data, project, false); }},
    {"project resume", false, [](Path data, ProjectId project) { setProjectActive(data, project, true); }},
};

enum class Outcome { works, noData, refusesFolder, refusesOutbox };

struct State {
    const char *name;
    // Prepares the data folder, whose parent exists; answers the demo project when there is one.
    std::function<std::string(const fs::path &data)> prepare;
    Outcome forCreators;
    Outcome forReaders;
};

std::string withDemo(const fs::path &data) { return createDemo(data).project; }

std::string emptyFolder(const fs::path &data, mode_t mode) {
    fs::create_directories(data);
    ::chmod(data.c_str(), mode);
    return "ws-" + std::string(32, '0');
}

const State states[] = {
    {"missing, with a missing parent",
     [](const fs::path &data) {
         fs::remove(data.parent_path());
         return "ws-" + std::string(32, '0');
     },
     Outcome::works, Outcome::noData},
    {"empty and private", [](const fs::path &data) { return emptyFolder(data, 0700); }, Outcome::works,
     Outcome::noData},
    {"empty and readable by the group", [](const fs::path &data) { return emptyFolder(data, 0750); },
     Outcome::refusesFolder, Outcome::refusesFolder},
    {"empty and open to everyone", [](const fs::path &data) { return emptyFolder(data, 0701); }, Outcome::refusesFolder,
     Outcome::refusesFolder},
    {"with data", withDemo, Outcome::works, Outcome::works},
    {"with data, made group-writable",
     [](const fs::path &data) {
         const std::string project = withDemo(data);
         ::chmod(data.c_str(), 0720);
         return project;
     },
     Outcome::refusesFolder, Outcome::refusesFolder},
    {"with data, outbox readable by others",
     [](const fs::path &data) {
         const std::string project = withDemo(data);
         ::chmod((data / outboxName).c_str(), 0755);
         return project;
     },
     Outcome::refusesOutbox, Outcome::refusesOutbox},
};

TEST(DataFolder, EachCommandOpensOnlyAFolderOnlyItsUserCanOpen) {
    for (const State &state : states)
        for (const Command &command : commands) {
            SCOPED_TRACE(std::string(state.name) + " / " + command.name);
            QTemporaryDir base;
            ASSERT_TRUE(base.isValid());
            const fs::path parent = fs::path(base.path().toStdString()) / "parent";
            const fs::path data = parent / "data";
            fs::create_directories(parent);
            const std::string project = state.prepare(data);
            const bool present = fs::exists(data);
            const mode_t before = present ? modeOf(data) : 0;
            const std::vector<std::string> contents = present ? entries(data) : std::vector<std::string>{};
            const Outcome expected = command.creates ? state.forCreators : state.forReaders;

            std::string refusal;
            try {
                command.run(data, project);
            } catch (const std::runtime_error &error) {
                refusal = error.what();
            }
            switch (expected) {
            case Outcome::works:
                EXPECT_EQ(refusal, "");
                EXPECT_EQ(modeOf(data), 0700u);
                EXPECT_EQ(modeOf(data / outboxName), 0700u);
                EXPECT_TRUE(fs::exists(data / databaseName));
                if (!present) {
                    EXPECT_EQ(modeOf(parent), 0700u) << "a parent made on the way is private too";
                }
                continue;
            case Outcome::noData:
                EXPECT_EQ(refusal, "No service data in " + data.string() + "; run `serve` or `account add` first.");
                break;
            case Outcome::refusesFolder:
                EXPECT_EQ(refusal, "The data folder " + data.string() +
                                       " is readable by other users; use a folder only you can open.");
                break;
            case Outcome::refusesOutbox:
                EXPECT_EQ(refusal, "The outbox folder " + (data / outboxName).string() +
                                       " is readable by other users; use a folder only you can open.");
                break;
            }
            // Refused: the folder is exactly as it was, not created, tightened or filled.
            EXPECT_EQ(fs::exists(data), present);
            if (present) {
                EXPECT_EQ(modeOf(data), before);
                EXPECT_EQ(entries(data), contents);
            }
        }
}

// A database of the first schema version: the tables of today less the one version 2 adds.
void downgradeToVersion1(const fs::path &data) {
    SQLite::Database db((data / databaseName).string(), SQLite::OPEN_READWRITE);
    db.exec("DROP TABLE former_members");
    db.exec("DROP TABLE attempt_failures");
    db.exec("DROP TABLE attempts_under_way");
    db.exec("DROP TABLE mail_queue");
    db.exec("CREATE TABLE failures (email TEXT NOT NULL, at INTEGER NOT NULL)");
    db.exec("PRAGMA user_version=1");
}

TEST(Schema, OlderDatabasesAreUpgradedInPlace) {
    QTemporaryDir base;
    const fs::path data = base.path().toStdString();
    createDemo(data);
    downgradeToVersion1(data);
    {
        Store store(data, Opening::existing);
        EXPECT_EQ(store.db().execAndGet("PRAGMA user_version").getInt(), schemaVersion);
        for (const char *table : {"former_members", "attempt_failures", "attempts_under_way", "mail_queue"})
            EXPECT_TRUE(store.db().tableExists(table)) << table;
        EXPECT_FALSE(store.db().tableExists("failures"));
        EXPECT_EQ(store.db().execAndGet("SELECT COUNT(*) FROM accounts").getInt(), 2) << "the data stays";
    }
    EXPECT_EQ(currentCode(data, demoOwner, 0).size(), 6u);
    {
        SQLite::Database db((data / databaseName).string(), SQLite::OPEN_READWRITE);
        db.exec("PRAGMA user_version=" + std::to_string(schemaVersion + 1));
    }
    EXPECT_THROW(Store(data, Opening::existing), std::runtime_error) << "a newer schema is not touched";
}

} // namespace
} // namespace tl::service::test
