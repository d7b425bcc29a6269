// The service's database: one SQLite file in WAL mode with a versioned schema.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include <SQLiteCpp/SQLiteCpp.h>

namespace tl::service {

constexpr int schemaVersion = 2;
constexpr const char *databaseName = "service.db";
constexpr const char *outboxName = "outbox";

// Whether opening may start a new data folder and database, or needs them to exist already.
enum class Opening { create, existing };

class Store {
public:
    // Refuses a data folder that others can open; with Opening::create, makes the missing folders (0700)
    // and the database, otherwise refuses a folder without one. Then migrates the database.
    explicit Store(const std::filesystem::path &data, Opening opening = Opening::create);

    // The writing connection. The service uses it only while holding writeLock(), so that its writes
    // are serialised; an administration command, alone in its process, uses it directly.
    SQLite::Database &db() { return db_; }
    [[nodiscard]] std::unique_lock<std::mutex> writeLock() { return std::unique_lock<std::mutex>(writer_); }
    // A read-only connection for one reader at a time: in WAL mode readers run in parallel with each
    // other and with the writer, each on the snapshot its transaction began with.
    std::unique_ptr<SQLite::Database> takeReader();
    void giveBack(std::unique_ptr<SQLite::Database> reader);
    const std::filesystem::path &data() const { return data_; }
    std::filesystem::path outbox() const { return data_ / outboxName; }

private:
    void migrate();

    std::filesystem::path data_;
    bool fresh_ = false; // this opening created the database file
    std::mutex writer_;
    SQLite::Database db_;
    std::mutex readersMutex_;
    std::vector<std::unique_ptr<SQLite::Database>> readers_; // idle ones
};

// Binds the arguments to a fresh statement in order.
template <typename... Args>
SQLite::Statement query(SQLite::Database &db, const char *sql, const Args &...args)
{
    SQLite::Statement statement(db, sql);
    int index = 1;
    (statement.bind(index++, args), ...);
    return statement;
}

template <typename... Args>
int execute(SQLite::Database &db, const char *sql, const Args &...args)
{
    auto statement = query(db, sql, args...);
    return statement.exec();
}

std::filesystem::path prepareDataFolder(const std::filesystem::path &data, Opening opening);

} // namespace tl::service
