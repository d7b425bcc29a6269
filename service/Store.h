// SPDX-License-Identifier: GPL-3.0-or-later
// The service's database: one SQLite file in WAL mode with a versioned schema.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include <SQLiteCpp/SQLiteCpp.h>

namespace tl::service {

constexpr int schemaVersion = 4;
constexpr const char *databaseName = "service.db";
constexpr const char *outboxName = "outbox";

// Whether opening may start a new data folder and database, or needs them to exist already.
enum class Opening { create, existing };

// A connection with the statements prepared on it, kept by their text for their next use. Preparing costs
// more than running most of the service's statements. Used by one thread at a time.
class Link {
public:
    explicit Link(SQLite::Database &db) : db_(db) {}
    Link(const Link &) = delete;
    Link &operator=(const Link &) = delete;
    SQLite::Database &database() { return db_; }

private:
    friend class Query;
    struct Kept {
        std::unique_ptr<SQLite::Statement> statement;
        bool busy = false;
    };
    SQLite::Database &db_;
    std::unordered_map<std::string, Kept> kept_;
};

// A statement ready to run: prepared on the spot, or taken from a link (a fresh one while the kept one is
// in use) and handed back to it, reset, when done.
class Query {
public:
    Query(SQLite::Database &db, const char *sql);
    Query(Link &link, const char *sql);
    Query(Query &&other) noexcept;
    Query &operator=(Query &&) = delete;
    ~Query();

    bool executeStep() { return statement_->executeStep(); }
    SQLite::Column getColumn(int index) { return statement_->getColumn(index); }
    void reset() { statement_->reset(); }
    int exec() { return statement_->exec(); }
    template <typename T>
    void bind(int index, const T &value) {
        statement_->bind(index, value);
    }
    void bind(int index, const void *data, int size) { statement_->bind(index, data, size); }
    void bind(int index) { statement_->bind(index); }

private:
    std::unique_ptr<SQLite::Statement> own_;
    SQLite::Statement *statement_ = nullptr;
    bool *busy_ = nullptr; // the kept statement's mark, while this one uses it
};

class Store {
public:
    // Refuses a data folder that others can open; with Opening::create, makes the missing folders (0700)
    // and the database, otherwise refuses a folder without one. Then migrates the database.
    explicit Store(const std::filesystem::path &data, Opening opening = Opening::create);

    // The writing connection. The service uses it only while holding writeLock(), so that its writes
    // are serialised; an administration command, alone in its process, uses it directly.
    SQLite::Database &db() { return db_; }
    Link &writer() { return writerLink_; }
    [[nodiscard]] std::unique_lock<std::mutex> writeLock() { return std::unique_lock<std::mutex>(writer_); }
    // A read-only connection for one reader at a time: in WAL mode readers run in parallel with each
    // other and with the writer, each on the snapshot its transaction began with.
    struct Reader {
        explicit Reader(const std::filesystem::path &file);
        SQLite::Database db;
        Link link;
    };
    std::unique_ptr<Reader> takeReader();
    void giveBack(std::unique_ptr<Reader> reader);
    const std::filesystem::path &data() const { return data_; }
    // Whether the database can be opened and read now, on a connection of its own (a pooled one would keep
    // reading a file that was removed or replaced).
    bool answers() const;
    std::filesystem::path outbox() const { return data_ / outboxName; }

private:
    void migrate();

    std::filesystem::path data_;
    bool fresh_ = false; // this opening created the database file
    std::mutex writer_;
    SQLite::Database db_;
    Link writerLink_{db_};
    std::mutex readersMutex_;
    std::vector<std::unique_ptr<Reader>> readers_; // idle ones
};

// Binds the arguments to the statement in order.
template <typename Connection, typename... Args>
Query query(Connection &db, const char *sql, const Args &...args) {
    Query statement(db, sql);
    int index = 1;
    (statement.bind(index++, args), ...);
    return statement;
}

template <typename Connection, typename... Args>
int execute(Connection &db, const char *sql, const Args &...args) {
    auto statement = query(db, sql, args...);
    return statement.exec();
}

std::filesystem::path prepareDataFolder(const std::filesystem::path &data, Opening opening);

} // namespace tl::service
