#include "Store.h"

#include <stdexcept>
#include <system_error>

#include <sys/stat.h>

namespace tl::service {
namespace {

constexpr int busyTimeoutMs = 5000;
constexpr mode_t privateFolder = 0700;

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

} // namespace

std::filesystem::path prepareDataFolder(const std::filesystem::path &data)
{
    if (data.empty())
        throw std::runtime_error("No data folder given (--data DIR).");
    std::error_code error;
    std::filesystem::create_directories(data, error);
    if (error)
        throw std::runtime_error("Cannot create the data folder " + data.string() + ": " + error.message());
    if (::chmod(data.c_str(), privateFolder) != 0)
        throw std::runtime_error("Cannot restrict the data folder " + data.string());
    const auto outbox = data / outboxName;
    std::filesystem::create_directories(outbox, error);
    if (error || ::chmod(outbox.c_str(), privateFolder) != 0)
        throw std::runtime_error("Cannot create the outbox folder " + outbox.string());
    return data;
}

Store::Store(const std::filesystem::path &data)
    : data_(prepareDataFolder(data))
    , db_((data_ / databaseName).string(), SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE)
{
    ::chmod((data_ / databaseName).c_str(), 0600);
    db_.setBusyTimeout(busyTimeoutMs);
    db_.exec("PRAGMA journal_mode=WAL");
    db_.exec("PRAGMA foreign_keys=ON");
    migrate();
}

void Store::migrate()
{
    // IMMEDIATE so that a second process (an admin command) waits instead of migrating at the same time.
    db_.exec("BEGIN IMMEDIATE");
    try {
        const int version = db_.execAndGet("PRAGMA user_version").getInt();
        if (version > schemaVersion)
            throw std::runtime_error("The database was written by a newer version of the service.");
        if (version < 1)
            db_.exec(schemaV1);
        if (version < schemaVersion)
            db_.exec("PRAGMA user_version=" + std::to_string(schemaVersion));
        db_.exec("COMMIT");
    } catch (...) {
        db_.exec("ROLLBACK");
        throw;
    }
}

} // namespace tl::service
