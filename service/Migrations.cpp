// SPDX-License-Identifier: GPL-3.0-or-later
#include "Migrations.h"

#include <chrono>
#include <regex>
#include <stdexcept>

namespace tl::service {
namespace {

// Any number taken by no other lock of the service's database: concurrent starts queue on it.
constexpr std::int64_t migrationLock = 0x746c6d69; // "tlmi"

// Version 1: the accounts, projects and sharing.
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

// Version 5: relay pulls and their challenges as rows, so that every instance sees them; indices for the
// ordered lists of a project (its status and directory) and for the expiry sweeps.
const char *const schemaV5 = R"sql(
CREATE TABLE pulls (project TEXT NOT NULL, recipient TEXT NOT NULL, device TEXT NOT NULL, item TEXT NOT NULL,
  revision INTEGER NOT NULL, account INTEGER NOT NULL, challenge TEXT NOT NULL, ends INTEGER NOT NULL, packet BLOB,
  PRIMARY KEY (project, recipient, device, item, revision));
CREATE INDEX pulls_account ON pulls(account, ends);
CREATE INDEX pulls_ends ON pulls(ends);
CREATE TABLE relay_challenges (project TEXT NOT NULL, item TEXT NOT NULL, revision INTEGER NOT NULL,
  recipient TEXT NOT NULL, device TEXT NOT NULL, challenge TEXT NOT NULL, stage INTEGER NOT NULL,
  expires INTEGER NOT NULL, PRIMARY KEY (project, item, revision, recipient, device, challenge));
CREATE INDEX relay_challenges_expires ON relay_challenges(expires);
CREATE INDEX items_project_seq ON items(project, seq);
CREATE INDEX items_project_updated ON items(project, updated, seq);
CREATE INDEX grants_project_grantor ON grants(project, grantor, seq);
CREATE INDEX grants_project_seq ON grants(project, seq);
CREATE INDEX backups_project_person ON backups(project, person, saved, revision);
CREATE INDEX members_project_seq ON members(project, seq);
CREATE INDEX members_account_seq ON members(account, seq);
CREATE INDEX members_seq ON members(seq);
CREATE INDEX folders_project_seq ON folders(project, seq);
CREATE INDEX limits_project_seq ON limits(project, seq);
CREATE INDEX exposures_project_at ON exposures(project, at, item);
CREATE INDEX invitations_project_email ON invitations(project, email);
CREATE INDEX sessions_expires ON sessions(expires);
CREATE INDEX sessions_account ON sessions(account);
CREATE INDEX challenges_expires ON challenges(expires);
CREATE INDEX challenges_account ON challenges(account);
CREATE INDEX devices_expires ON devices(expires);
CREATE INDEX devices_account ON devices(account);
CREATE INDEX resumes_device ON resumes(device);
CREATE INDEX resumes_account ON resumes(account);
)sql";

// Version 6: settings of the database itself, such as the value that tells whether a key is its secrets key;
// and when a revoked grant was last made active again by its grant being sent anew.
const char *const schemaV6 = R"sql(
CREATE TABLE settings (name TEXT PRIMARY KEY, value TEXT NOT NULL);
ALTER TABLE grants ADD COLUMN reactivated BIGINT NOT NULL DEFAULT 0;
)sql";

// Version 7: the account page. Registration and reset links by their digest, with a registration's chosen
// password hash and authenticator secret until its first code verifies; the page's own sessions; and the
// settings table keeps the key that ties form tokens to their cookie, the page's address and how mail goes out.
const char *const schemaV7 = R"sql(
CREATE TABLE account_links (hash TEXT PRIMARY KEY, purpose TEXT NOT NULL, email TEXT NOT NULL,
  created INTEGER NOT NULL, expires INTEGER NOT NULL, password TEXT, totp TEXT);
CREATE INDEX account_links_email ON account_links(email, purpose);
CREATE INDEX account_links_expires ON account_links(expires);
CREATE TABLE page_sessions (hash TEXT PRIMARY KEY, account INTEGER NOT NULL REFERENCES accounts(id) ON DELETE CASCADE,
  expires INTEGER NOT NULL);
CREATE INDEX page_sessions_account ON page_sessions(account);
CREATE INDEX page_sessions_expires ON page_sessions(expires);
)sql";

constexpr Migration steps[] = {
    {1, schemaV1}, {2, schemaV2}, {3, schemaV3}, {4, schemaV4}, {5, schemaV5}, {6, schemaV6}, {7, schemaV7},
};

static_assert(std::size(steps) == schemaVersion && steps[std::size(steps) - 1].version == schemaVersion,
              "schemaVersion is the number of the last step");

std::int64_t secondsNow() {
    return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch())
        .count();
}

bool hasVersionTable(Link &db) {
    auto row = query(db, db.dialect() == Dialect::sqlite
                             ? "SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = 'schema_version'"
                             : "SELECT 1 FROM pg_catalog.pg_tables WHERE schemaname = current_schema() AND "
                               "tablename = 'schema_version'");
    return row.executeStep();
}

// A database of the service before the version table: SQLite's user_version held the number.
int legacyVersion(Link &db) {
    if (db.dialect() != Dialect::sqlite)
        return 0;
    auto row = query(db, "PRAGMA user_version");
    return row.executeStep() ? row.getColumn(0).getInt() : 0;
}

int recordedVersion(Link &db) {
    auto row = query(db, "SELECT COALESCE(MAX(version), 0) FROM schema_version");
    return row.executeStep() ? row.getColumn(0).getInt() : 0;
}

void record(Link &db, int version) {
    execute(db, "INSERT INTO schema_version (version, applied) VALUES (?, ?)", version, secondsNow());
}

void apply(Link &db) {
    Connection &connection = db.connection();
    const bool postgres = db.dialect() == Dialect::postgresql;
    if (postgres)
        execute(db, "SELECT pg_advisory_xact_lock(?)", migrationLock);
    int version = 0;
    if (hasVersionTable(db)) {
        version = recordedVersion(db);
    } else {
        version = legacyVersion(db);
        connection.script("CREATE TABLE schema_version (version INTEGER PRIMARY KEY, applied INTEGER NOT NULL)");
        for (int step = 1; step <= version && step <= schemaVersion; ++step)
            record(db, step);
    }
    if (version > schemaVersion)
        throw std::runtime_error("The database was written by a newer version of the service (schema version " +
                                 std::to_string(version) + "; this one knows up to " + std::to_string(schemaVersion) +
                                 "). Run the newer tessaloom-service with it.");
    for (const Migration &step : steps) {
        if (step.version <= version)
            continue;
        connection.script(!postgres         ? std::string(step.sql)
                          : step.postgresql ? std::string(step.postgresql)
                                            : postgresDefinition(step.sql));
        record(db, step.version);
    }
    // What a service from before the version table reads: it then refuses this database as newer.
    if (!postgres)
        connection.script("PRAGMA user_version=" + std::to_string(schemaVersion));
}

} // namespace

const Migration *migrations(std::size_t &count) {
    count = std::size(steps);
    return steps;
}

std::string postgresDefinition(const std::string &sql) {
    std::string out = std::regex_replace(sql, std::regex(R"(\bINTEGER PRIMARY KEY\b)"),
                                         "BIGINT GENERATED BY DEFAULT AS IDENTITY PRIMARY KEY");
    out = std::regex_replace(out, std::regex(R"(\bINTEGER\b)"), "BIGINT");
    return std::regex_replace(out, std::regex(R"(\bBLOB\b)"), "BYTEA");
}

int storedVersion(Link &db) {
    if (hasVersionTable(db))
        return recordedVersion(db);
    return legacyVersion(db);
}

void migrate(Link &db) {
    Connection &connection = db.connection();
    // PostgreSQL: READ COMMITTED, so that an instance that waited for another's migration sees its steps.
    if (db.dialect() == Dialect::postgresql)
        connection.script("BEGIN");
    else
        connection.begin(Access::write);
    try {
        apply(db);
        connection.commit();
    } catch (...) {
        connection.rollback();
        throw;
    }
}

} // namespace tl::service
