// SPDX-License-Identifier: GPL-3.0-or-later
#include "Sqlite.h"

#include <algorithm>
#include <chrono>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

#include <SQLiteCpp/SQLiteCpp.h>
#include <sqlite3.h>

#include "Signals.h"

namespace tl::service {
namespace {

constexpr int busyTimeoutMs = 5000;
// The page cache of each connection holds the whole database while it is small, and at most this much:
// beyond it, reads come from the file mapped into memory, which every connection shares with the system's
// own cache.
constexpr std::int64_t minCacheBytes = 8LL << 20;
constexpr std::int64_t maxCacheBytes = 64LL << 20;
constexpr std::int64_t mapBytes = 1LL << 30; // address space only; pages are read as they are used
constexpr std::int64_t kibibyte = 1024;
constexpr auto walRetryPause = std::chrono::milliseconds(5);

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

int openFlags(SqliteOpening opening) {
    switch (opening) {
    case SqliteOpening::create: return SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE;
    case SqliteOpening::write: return SQLite::OPEN_READWRITE;
    case SqliteOpening::read: return SQLite::OPEN_READONLY;
    }
    return SQLite::OPEN_READONLY;
}

const std::filesystem::path &configured(const std::filesystem::path &file) {
    configureSqlite();
    return file;
}

class SqliteStatement final : public Statement {
public:
    SqliteStatement(SQLite::Database &db, const std::string &sql) : statement_(db, sql) {}

    void bindInteger(int index, std::int64_t value) override { statement_.bind(index, value); }
    void bindText(int index, std::string_view value) override { statement_.bind(index, std::string(value)); }
    void bindBlob(int index, const void *data, std::size_t size) override {
        statement_.bind(index, data, static_cast<int>(size));
    }
    void bindNull(int index) override { statement_.bind(index); }
    bool step() override { return statement_.executeStep(); }
    int run() override { return statement_.exec(); }
    ValueKind kind(int column) override {
        switch (statement_.getColumn(column).getType()) {
        case SQLITE_NULL: return ValueKind::null;
        case SQLITE_INTEGER: return ValueKind::integer;
        case SQLITE_BLOB: return ValueKind::blob;
        default: return ValueKind::text;
        }
    }
    std::int64_t integer(int column) override { return statement_.getColumn(column).getInt64(); }
    std::string text(int column) override { return statement_.getColumn(column).getString(); }
    void reset() override { statement_.tryReset(); }

private:
    SQLite::Statement statement_;
};

class SqliteConnection final : public Connection {
public:
    SqliteConnection(const std::filesystem::path &file, SqliteOpening opening, Signals *signals)
        : db_(configured(file).string(), openFlags(opening)), signals_(signals) {
        db_.setBusyTimeout(busyTimeoutMs);
        if (opening != SqliteOpening::read) {
            useWal();
            db_.exec("PRAGMA foreign_keys=ON");
        }
        std::error_code error;
        const auto size = static_cast<std::int64_t>(std::filesystem::file_size(file, error));
        const std::int64_t cache = std::clamp(error ? 0 : size + size / 4, minCacheBytes, maxCacheBytes);
        // A negative size is in KiB.
        db_.exec("PRAGMA cache_size=-" + std::to_string(cache / kibibyte));
        db_.exec("PRAGMA mmap_size=" + std::to_string(mapBytes));
    }

    Dialect dialect() const override { return Dialect::sqlite; }
    std::unique_ptr<Statement> prepare(const std::string &sql) override {
        return std::make_unique<SqliteStatement>(db_, sql);
    }
    void script(const std::string &sql) override { db_.exec(sql); }
    void begin(Access access) override {
        named_.clear();
        // IMMEDIATE takes the write lock at once, so that what the transaction reads stays true until it
        // commits; a second process (an administration command) waits for it instead.
        db_.exec(access == Access::write ? "BEGIN IMMEDIATE" : "BEGIN");
    }
    void commit() override {
        db_.exec("COMMIT");
        std::vector<std::string> named;
        named.swap(named_);
        if (signals_)
            for (const std::string &key : named)
                signals_->wake(key);
    }
    void rollback() noexcept override {
        named_.clear();
        if (!inTransaction())
            return;
        try {
            db_.exec("ROLLBACK");
        } catch (const std::exception &) {
            // The connection is checked before its next use.
        }
    }
    bool inTransaction() override { return sqlite3_get_autocommit(db_.getHandle()) == 0; }
    void notify(const std::string &key) override { named_.push_back(key); }

private:
    // WAL mode stays with the file once set. Setting it needs the file to itself and answers "locked" at
    // once, without waiting, while another process opens the same new database: it is tried again.
    void useWal() {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(busyTimeoutMs);
        for (;;) {
            try {
                if (db_.execAndGet("PRAGMA journal_mode").getString() != "wal")
                    db_.exec("PRAGMA journal_mode=WAL");
                return;
            } catch (const SQLite::Exception &error) {
                const int code = error.getErrorCode();
                if ((code != SQLITE_BUSY && code != SQLITE_LOCKED) || std::chrono::steady_clock::now() > deadline)
                    throw;
            }
            std::this_thread::sleep_for(walRetryPause);
        }
    }

    SQLite::Database db_;
    Signals *signals_;
    std::vector<std::string> named_; // by the transaction under way
};

} // namespace

std::unique_ptr<Connection> openSqlite(const std::filesystem::path &file, SqliteOpening opening, Signals *signals) {
    try {
        return std::make_unique<SqliteConnection>(file, opening, signals);
    } catch (const SQLite::Exception &error) {
        throw StoreError(std::string("Cannot open the database ") + file.string() + ": " + error.what());
    }
}

} // namespace tl::service
