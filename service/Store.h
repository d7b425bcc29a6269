// The service's database: one SQLite file in WAL mode with a versioned schema.
#pragma once

#include <cstdint>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>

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

    // Every use of db() happens under this lock: handlers run on many threads.
    [[nodiscard]] std::unique_lock<std::mutex> lock() { return std::unique_lock<std::mutex>(mutex_); }
    SQLite::Database &db() { return db_; }
    const std::filesystem::path &data() const { return data_; }
    std::filesystem::path outbox() const { return data_ / outboxName; }

private:
    void migrate();

    std::filesystem::path data_;
    bool fresh_ = false; // this opening created the database file
    std::mutex mutex_;
    SQLite::Database db_;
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
