// SPDX-License-Identifier: GPL-3.0-or-later
#include "Store.h"

#include <cerrno>
#include <cstring>
#include <mutex>
#include <stdexcept>
#include <system_error>

#include <sqlite3.h>
#include <sys/stat.h>

namespace tl::service {
namespace {

constexpr int busyTimeoutMs = 5000;
constexpr mode_t privateFolder = 0700;
constexpr mode_t privateFile = 0600;
constexpr mode_t othersBits = 077;

// Version 1: everything below. Later versions append steps; user_version records the last one applied.
const char *const schemaV1 = R"sql(
CREATE TABLE accounts (
  id INTEGER PRIMARY KEY,
  email TEXT NOT NULL UNIQUE,
  password TEXT NOT NULL,
  totp TEXT NOT NULL,
  totp_ready INTEGER NOT NULL,
  last_step INTEGER NOT NULL DEFAULT 0,
  admin INTEGER NOT NULL,
  created INTEGER NOT NULL);
CREATE TABLE failures (email TEXT NOT NULL, at INTEGER NOT NULL);
CREATE INDEX failures_email ON failures(email, at);
CREATE TABLE challenges (hash TEXT PRIMARY KEY, account INTEGER NOT NULL REFERENCES accounts(id) ON DELETE CASCADE,
  expires INTEGER NOT NULL);
CREATE TABLE devices (hash TEXT PRIMARY KEY, account INTEGER NOT NULL REFERENCES accounts(id) ON DELETE CASCADE,
  expires INTEGER NOT NULL);
CREATE TABLE resumes (hash TEXT PRIMARY KEY, device TEXT NOT NULL REFERENCES devices(hash) ON DELETE CASCADE,
  account INTEGER NOT NULL REFERENCES accounts(id) ON DELETE CASCADE, expires INTEGER NOT NULL);
CREATE TABLE sessions (hash TEXT PRIMARY KEY, account INTEGER NOT NULL REFERENCES accounts(id) ON DELETE CASCADE,
  idle INTEGER NOT NULL, expires INTEGER NOT NULL, resume TEXT);
CREATE TABLE projects (id TEXT PRIMARY KEY, name TEXT NOT NULL, storage TEXT NOT NULL,
  owner INTEGER NOT NULL REFERENCES accounts(id), active INTEGER NOT NULL, created INTEGER NOT NULL);
CREATE TABLE members (project TEXT NOT NULL REFERENCES projects(id) ON DELETE CASCADE,
  account INTEGER NOT NULL REFERENCES accounts(id) ON DELETE CASCADE, person TEXT NOT NULL,
  contributor INTEGER NOT NULL, joined INTEGER NOT NULL, seq INTEGER NOT NULL,
  PRIMARY KEY (project, account), UNIQUE (project, person));
CREATE TABLE invitations (hash TEXT PRIMARY KEY, project TEXT NOT NULL REFERENCES projects(id) ON DELETE CASCADE,
  email TEXT NOT NULL, contributor INTEGER NOT NULL, created INTEGER NOT NULL, expires INTEGER NOT NULL,
  used INTEGER NOT NULL DEFAULT 0);
CREATE TABLE folders (id TEXT PRIMARY KEY, project TEXT NOT NULL REFERENCES projects(id) ON DELETE CASCADE,
  label TEXT NOT NULL, seq INTEGER NOT NULL);
CREATE TABLE items (project TEXT NOT NULL REFERENCES projects(id) ON DELETE CASCADE, id TEXT NOT NULL,
  kind TEXT NOT NULL, issuer TEXT NOT NULL, person TEXT NOT NULL, revision INTEGER NOT NULL,
  folder TEXT, label TEXT, output INTEGER NOT NULL DEFAULT 0, updated INTEGER NOT NULL, seq INTEGER NOT NULL,
  PRIMARY KEY (project, id));
CREATE TABLE revisions (project TEXT NOT NULL, item TEXT NOT NULL, revision INTEGER NOT NULL, kind TEXT NOT NULL,
  issuer TEXT NOT NULL, person TEXT NOT NULL, announced INTEGER NOT NULL, PRIMARY KEY (project, item, revision));
CREATE TABLE limits (project TEXT NOT NULL, person TEXT NOT NULL, scope TEXT NOT NULL, level INTEGER NOT NULL,
  seq INTEGER NOT NULL, PRIMARY KEY (project, person, scope));
CREATE TABLE person_keys (project TEXT NOT NULL, person TEXT NOT NULL, key TEXT NOT NULL,
  PRIMARY KEY (project, person, key));
CREATE TABLE grants (project TEXT NOT NULL, item TEXT NOT NULL, revision INTEGER NOT NULL, recipient TEXT NOT NULL,
  device TEXT NOT NULL, grantor TEXT NOT NULL, created INTEGER NOT NULL, expires INTEGER NOT NULL,
  revoked INTEGER NOT NULL DEFAULT 0, received INTEGER NOT NULL DEFAULT 0, delivered TEXT, seq INTEGER NOT NULL,
  PRIMARY KEY (project, item, revision, recipient, device));
CREATE TABLE backups (project TEXT NOT NULL, item TEXT NOT NULL, revision INTEGER NOT NULL, kind TEXT NOT NULL,
  issuer TEXT NOT NULL, person TEXT NOT NULL, box BLOB NOT NULL, saved INTEGER NOT NULL,
  PRIMARY KEY (project, item, revision));
CREATE TABLE exposures (project TEXT NOT NULL, item TEXT NOT NULL, recipient TEXT NOT NULL, device TEXT NOT NULL,
  revision INTEGER NOT NULL, at INTEGER NOT NULL, PRIMARY KEY (project, item, recipient, device, revision));
)sql";

// Version 2: a removed member's person stays theirs, for when the same account joins again.
const char *const schemaV2 = R"sql(
CREATE TABLE former_members (project TEXT NOT NULL REFERENCES projects(id) ON DELETE CASCADE,
  account INTEGER NOT NULL REFERENCES accounts(id) ON DELETE CASCADE, person TEXT NOT NULL,
  PRIMARY KEY (project, account), UNIQUE (project, person));
)sql";

// Version 3: failed attempts per scope, subject and client address, and the attempts under way, as rows so
// that every instance counts the same.
const char *const schemaV3 = R"sql(
DROP TABLE failures;
CREATE TABLE attempt_failures (scope TEXT NOT NULL, subject TEXT NOT NULL, address TEXT NOT NULL,
  at INTEGER NOT NULL);
CREATE INDEX attempt_failures_address ON attempt_failures(scope, subject, address, at);
CREATE INDEX attempt_failures_subject ON attempt_failures(scope, subject, at);
CREATE INDEX attempt_failures_at ON attempt_failures(at);
CREATE TABLE attempts_under_way (id TEXT PRIMARY KEY, scope TEXT NOT NULL, subject TEXT NOT NULL,
  address TEXT NOT NULL, started INTEGER NOT NULL);
CREATE INDEX attempts_under_way_address ON attempts_under_way(scope, subject, address, started);
CREATE INDEX attempts_under_way_started ON attempts_under_way(started);
)sql";

// Version 4: mail waiting for the relay. A delivered message is removed; one given up keeps its address and
// last error, not its text.
const char *const schemaV4 = R"sql(
CREATE TABLE mail_queue (id TEXT PRIMARY KEY, recipient TEXT NOT NULL, subject TEXT NOT NULL,
  text_body TEXT NOT NULL, html_body TEXT NOT NULL, expires BIGINT NOT NULL, created BIGINT NOT NULL,
  attempts INTEGER NOT NULL, next_try BIGINT NOT NULL, last_error TEXT NOT NULL, failed INTEGER NOT NULL);
CREATE INDEX mail_queue_due ON mail_queue(failed, next_try);
)sql";

std::runtime_error noData(const std::filesystem::path &data) {
    return std::runtime_error("No service data in " + data.string() + "; run `serve` or `account add` first.");
}

// Makes the folder and each missing parent with mkdir, so only folders made here are set to 0700.
void createPrivate(const std::filesystem::path &folder, const std::string &what) {
    std::filesystem::path at;
    for (const auto &part : folder) {
        at /= part;
        if (part.empty())
            continue;
        if (::mkdir(at.c_str(), privateFolder) == 0) {
            if (::chmod(at.c_str(), privateFolder) != 0)
                throw std::runtime_error("Cannot restrict the " + what + " " + at.string() + ".");
        } else if (errno != EEXIST) {
            throw std::runtime_error("Cannot create the " + what + " " + folder.string() + ": " + std::strerror(errno));
        }
    }
}

// An existing folder is used as it is, never loosened or tightened behind its owner's back.
void requirePrivate(const std::filesystem::path &folder, const std::string &what) {
    struct stat info {};
    if (::stat(folder.c_str(), &info) != 0)
        throw std::runtime_error("Cannot open the " + what + " " + folder.string() + ": " + std::strerror(errno));
    if (!S_ISDIR(info.st_mode))
        throw std::runtime_error("The " + what + " " + folder.string() + " is not a folder.");
    if ((info.st_mode & othersBits) != 0)
        throw std::runtime_error("The " + what + " " + folder.string() +
                                 " is readable by other users; use a folder only you can open.");
}

// Before SQLite's first use in the process. Its memory statistics take one process-wide mutex on every
// allocation, which makes parallel readers queue behind each other; and each connection is used by one
// thread at a time, so its own mutexes are not needed either. Has no effect once SQLite is in use.
void configureSqlite() {
    static std::once_flag once;
    std::call_once(once, [] {
        sqlite3_config(SQLITE_CONFIG_MEMSTATUS, 0);
        sqlite3_config(SQLITE_CONFIG_MULTITHREAD);
    });
}

const std::filesystem::path &configured(const std::filesystem::path &path) {
    configureSqlite();
    return path;
}

} // namespace

std::filesystem::path prepareDataFolder(const std::filesystem::path &data, Opening opening) {
    if (data.empty())
        throw std::runtime_error("No data folder given (--data DIR).");
    std::error_code error;
    const bool present = std::filesystem::exists(data, error);
    if (error)
        throw std::runtime_error("Cannot open the data folder " + data.string() + ": " + error.message());
    if (!present && opening == Opening::existing)
        throw noData(data);
    if (!present)
        createPrivate(data, "data folder");
    requirePrivate(data, "data folder");
    const auto outbox = data / outboxName;
    if (opening == Opening::existing && !std::filesystem::exists(data / databaseName, error))
        throw noData(data);
    if (opening == Opening::create && !std::filesystem::exists(outbox, error))
        createPrivate(outbox, "outbox folder");
    // The outbox holds invitation keys: it must be as private as the folder around it.
    if (std::filesystem::exists(outbox, error))
        requirePrivate(outbox, "outbox folder");
    return data;
}

Store::Store(const std::filesystem::path &data, Opening opening)
    : data_(prepareDataFolder(configured(data), opening)), fresh_(!std::filesystem::exists(data_ / databaseName)),
      db_((data_ / databaseName).string(),
          opening == Opening::create ? SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE : SQLite::OPEN_READWRITE) {
    // Before WAL mode: the journal files take the database's permissions.
    if (fresh_)
        ::chmod((data_ / databaseName).c_str(), privateFile);
    db_.setBusyTimeout(busyTimeoutMs);
    db_.exec("PRAGMA journal_mode=WAL");
    db_.exec("PRAGMA foreign_keys=ON");
    migrate();
}

Store::Reader::Reader(const std::filesystem::path &file) : db(file.string(), SQLite::OPEN_READONLY), link(db) {
    db.setBusyTimeout(busyTimeoutMs);
}

bool Store::answers() const {
    try {
        SQLite::Database probe((data_ / databaseName).string(), SQLite::OPEN_READONLY);
        probe.setBusyTimeout(busyTimeoutMs);
        return probe.execAndGet("SELECT COUNT(*) FROM accounts").getInt64() >= 0;
    } catch (const std::exception &) {
        return false;
    }
}

std::unique_ptr<Store::Reader> Store::takeReader() {
    {
        std::lock_guard<std::mutex> guard(readersMutex_);
        if (!readers_.empty()) {
            auto reader = std::move(readers_.back());
            readers_.pop_back();
            return reader;
        }
    }
    return std::make_unique<Reader>(data_ / databaseName);
}

void Store::giveBack(std::unique_ptr<Reader> reader) {
    std::lock_guard<std::mutex> guard(readersMutex_);
    readers_.push_back(std::move(reader));
}

Query::Query(SQLite::Database &db, const char *sql)
    : own_(std::make_unique<SQLite::Statement>(db, sql)), statement_(own_.get()) {}

Query::Query(Link &link, const char *sql) {
    Link::Kept &kept = link.kept_[sql];
    if (kept.busy) {
        own_ = std::make_unique<SQLite::Statement>(link.db_, sql);
        statement_ = own_.get();
        return;
    }
    if (!kept.statement)
        kept.statement = std::make_unique<SQLite::Statement>(link.db_, sql);
    else
        kept.statement->clearBindings();
    statement_ = kept.statement.get();
    kept.busy = true;
    busy_ = &kept.busy;
}

Query::Query(Query &&other) noexcept : own_(std::move(other.own_)), statement_(other.statement_), busy_(other.busy_) {
    other.statement_ = nullptr;
    other.busy_ = nullptr;
}

Query::~Query() {
    if (!busy_)
        return;
    // Reset, so that the kept statement holds no lock and is ready for its next use.
    statement_->tryReset();
    *busy_ = false;
}

void Store::migrate() {
    // IMMEDIATE so that a second process (an admin command) waits instead of migrating at the same time.
    db_.exec("BEGIN IMMEDIATE");
    try {
        const int version = db_.execAndGet("PRAGMA user_version").getInt();
        if (version > schemaVersion)
            throw std::runtime_error("The database was written by a newer version of the service.");
        if (version < 1)
            db_.exec(schemaV1);
        if (version < 2)
            db_.exec(schemaV2);
        if (version < 3)
            db_.exec(schemaV3);
        if (version < 4)
            db_.exec(schemaV4);
        if (version < schemaVersion)
            db_.exec("PRAGMA user_version=" + std::to_string(schemaVersion));
        db_.exec("COMMIT");
    } catch (...) {
        db_.exec("ROLLBACK");
        throw;
    }
}

} // namespace tl::service
