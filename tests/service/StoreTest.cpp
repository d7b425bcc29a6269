// SPDX-License-Identifier: GPL-3.0-or-later
// The data folder each command opens: who may create it, which folders are refused; and the schema's steps.
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <future>
#include <string>
#include <vector>

#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "Admin.h"
#include "Postgres.h"
#include "Service.h"
#include "Sqlite.h"
#include "Store.h"
#include "TestStore.h"

namespace tl::service::test {
namespace {

namespace fs = std::filesystem;

// Runs the service's commands on data folders in various states, and opens databases of older and
// newer schema versions. The folder test combines each State with each Command: the state prepares
// the folder and holds the expected outcomes, and the command's creates flag picks which one
// applies. The schema tests write and inspect the database through raw links and let Store do the
// upgrade in between. Both rely on an account for this address, which the demo or writeVersion2()
// puts in place.
constexpr const char *demoOwner = "owner@demo.test";

// Keeps the permission bits and drops the file type, so a folder whose st_mode is 040700 gives
// 0700. A path that cannot be examined gives 0, which never equals the 0700 the tests look for.
mode_t modeOf(const fs::path &path) {
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 ? info.st_mode & 07777 : 0;
}

// The folder's entries, so a refused command can be shown to have left it as it was.
std::vector<std::string> entries(const fs::path &folder) {
    std::vector<std::string> names;
    // With an error code, a folder that cannot be opened gives an empty list instead of an
    // exception.
    std::error_code error;
    for (const auto &entry : fs::directory_iterator(folder, error))
        names.push_back(entry.path().filename().string());
    // Directory order is unspecified, and the lists taken before and after a command are compared
    // element by element.
    std::sort(names.begin(), names.end());
    return names;
}

using Path = const fs::path &;
using ProjectId = const std::string &;

struct Command {
    const char *name;
    bool creates; // may start a new data folder
    // The project matters only to the pause and resume commands; the others ignore it.
    std::function<void(Path data, ProjectId project)> run;
};

// The commands that create nothing act on the demo's owner or project, so they can work only on a
// state made by withDemo(). "demo" itself is also run on a folder that already holds the demo and
// has to succeed there. For "serve", constructing the Service and letting it go is enough to open
// the folder.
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
    // Expected of commands with creates set; the next field is for the rest. The two differ only
    // where there is no data yet in an acceptable folder: creators start it, readers report
    // noData.
    Outcome forCreators;
    Outcome forReaders;
};

std::string withDemo(const fs::path &data) { return createDemo(data).project; }

// The mode is set with chmod after creation, since the process's umask could otherwise remove bits
// such as the group's in 0750. The returned id only fills the parameter, as an empty folder has no
// project.
std::string emptyFolder(const fs::path &data, mode_t mode) {
    fs::create_directories(data);
    ::chmod(data.c_str(), mode);
    return "ws-" + std::string(32, '0');
}

// One bit for group or others is enough for a refusal, whichever it is: 0701 grants others only
// search, 0720 grants the group only write. The last state leaves the data folder private and
// opens just the outbox, so the refusal has to name the outbox.
const State states[] = {
    {"missing, with a missing parent",
     [](const fs::path &data) {
         // The test has just made the parent and it is still empty, so remove() succeeds and a
         // creating command has to make both levels.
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
         // The demo comes before the chmod: createDemo() is itself one of the commands that refuse
         // an opened folder.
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
            // A new folder for each pair, since a command that works changes the data and would
            // spoil the state for the next one.
            QTemporaryDir base;
            ASSERT_TRUE(base.isValid());
            const fs::path parent = fs::path(base.path().toStdString()) / "parent";
            const fs::path data = parent / "data";
            fs::create_directories(parent);
            const std::string project = state.prepare(data);
            // Taken after prepare() and before the command, as the reference for the checks at the
            // end of the loop.
            const bool present = fs::exists(data);
            const mode_t before = present ? modeOf(data) : 0;
            const std::vector<std::string> contents = present ? entries(data) : std::vector<std::string>{};
            const Outcome expected = command.creates ? state.forCreators : state.forReaders;

            // Stays empty when the command succeeds, so a command that wrongly succeeds fails the
            // message comparison. Exceptions not derived from std::runtime_error are not caught
            // and fail the test.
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
                // Moves on to the next command, past the checks after the switch, which hold only
                // for refusals. A break would compare the changed folder with its earlier state.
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

// A raw connection to the test's store, beside any Store.
std::unique_ptr<Link> rawLink(const TestStore &store, const fs::path &data) {
    if (store.postgres())
        return std::make_unique<Link>(connectPostgres(store.uri()));
    // SQLite creates a missing database file but not the folder around it.
    fs::create_directories(data);
    return std::make_unique<Link>(openSqlite(data / databaseName, SqliteOpening::create, nullptr));
}

// The database a service of schema version 2 left: its steps applied, the version recorded as it recorded
// it (SQLite's user_version, before the version table), and an account in it.
void writeVersion2(Link &db) {
    std::size_t count = 0;
    const Migration *steps = migrations(count);
    // Array index 0 holds the step to version 1, so two rounds reach version 2. PostgreSQL gets
    // the same definitions, translated.
    for (std::size_t i = 0; i < 2; ++i)
        db.connection().script(db.dialect() == Dialect::sqlite ? std::string(steps[i].sql)
                                                               : postgresDefinition(steps[i].sql));
    if (db.dialect() == Dialect::sqlite) {
        db.connection().script("PRAGMA user_version=2");
    } else {
        db.connection().script("CREATE TABLE schema_version (version BIGINT PRIMARY KEY, applied BIGINT NOT NULL)");
        db.connection().script("INSERT INTO schema_version VALUES (1, 0), (2, 0)");
    }
    // totp_ready is 1, so that currentCode() can answer for this account after the upgrade. The
    // password is never used to sign in.
    execute(db, "INSERT INTO accounts (email, password, totp, totp_ready, admin, created) VALUES (?, ?, ?, 1, 0, 0)",
            std::string(demoOwner), std::string("unused"), std::string("JBSWY3DPEHPK3PXPJBSWY3DPEHPK3PXP"));
}

bool hasTable(Link &db, const std::string &table) {
    auto row = query(db,
                     db.dialect() == Dialect::sqlite ? "SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = ?"
                                                     : "SELECT 1 FROM pg_catalog.pg_tables WHERE tablename = ?",
                     table);
    return row.executeStep();
}

// Gives -1 when the query yields no row, which cannot be mistaken for a count of 0.
std::int64_t countOf(Link &db, const char *sql) {
    auto row = query(db, sql);
    return row.executeStep() ? row.getColumn(0).getInt64() : -1;
}

TEST(Schema, OlderDatabasesAreUpgradedInPlaceAndNewerOnesRefused) {
    TL_REQUIRE_STORE();
    QTemporaryDir base;
    const fs::path data = base.path().toStdString();
    TestStore store;
    // The link is a temporary and closes at the end of this statement, before Store opens the same
    // database.
    writeVersion2(*rawLink(store, data));
    {
        Store opened(store.at(data), Opening::existing);
        Store::Lease lease = opened.lease(Access::read);
        Link &db = lease.link();
        EXPECT_EQ(storedVersion(db), schemaVersion);
        for (const char *table : {"attempt_failures", "attempts_under_way", "mail_queue", "pulls", "relay_challenges",
                                  "settings", "account_links", "page_sessions"})
            EXPECT_TRUE(hasTable(db, table)) << table << ": the later steps were applied";
        EXPECT_FALSE(hasTable(db, "failures"));
        EXPECT_EQ(countOf(db, "SELECT COUNT(*) FROM accounts"), 1) << "the data stays";
        // On SQLite the first two steps were recorded only in user_version, so the upgrade must
        // also have written their rows into the new table.
        EXPECT_EQ(countOf(db, "SELECT COUNT(*) FROM schema_version"), schemaVersion) << "each step recorded once";
    }
    EXPECT_EQ(currentCode(store.at(data), demoOwner, 0).size(), 6u);

    // One version beyond the known ones is enough to make the database count as newer.
    execute(*rawLink(store, data), "INSERT INTO schema_version (version, applied) VALUES (?, 0)", schemaVersion + 1);
    try {
        Store newer(store.at(data), Opening::existing);
        // Reached only if the constructor did not throw; without it, a wrongly accepted database
        // would pass unnoticed.
        ADD_FAILURE() << "a newer schema was opened";
    } catch (const std::runtime_error &error) {
        EXPECT_EQ(std::string(error.what()),
                  "The database was written by a newer version of the service (schema version " +
                      std::to_string(schemaVersion + 1) + "; this one knows up to " + std::to_string(schemaVersion) +
                      "). Run the newer tessaloom-service with it.");
    }
    EXPECT_EQ(countOf(*rawLink(store, data), "SELECT COUNT(*) FROM accounts"), 1) << "and left untouched";
}

// Instances that start together on a new database apply each step once, and all of them start.
TEST(Schema, ConcurrentStartsMigrateOnce) {
    TL_REQUIRE_STORE();
    QTemporaryDir base;
    const fs::path data = base.path().toStdString();
    TestStore store;
    constexpr int starts = 4;
    std::vector<std::future<void>> opened;
    // std::launch::async gives each start its own thread. The default policy may defer the work
    // until get(), and the starts would then run one after another.
    for (int i = 0; i < starts; ++i)
        opened.push_back(std::async(std::launch::async, [&] { Store(store.at(data)); }));
    // get() rethrows what the constructor threw in its thread, so one failed start fails the test.
    for (auto &one : opened)
        EXPECT_NO_THROW(one.get());
    EXPECT_EQ(countOf(*rawLink(store, data), "SELECT COUNT(*) FROM schema_version"), schemaVersion);
}

} // namespace
} // namespace tl::service::test
