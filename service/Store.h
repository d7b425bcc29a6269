// SPDX-License-Identifier: GPL-3.0-or-later
// The service's database and the connections to it: the embedded SQLite file in the data folder, or a
// PostgreSQL database shared by several instances. The data folder holds what stays a file either way
// (the outbox). Opening a store brings its schema up to date (Migrations.h).
#pragma once

#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "Database.h"
#include "Migrations.h"
#include "Signals.h"

#include "Sealing.h"

namespace tl::service {

class Notifications;

constexpr const char *databaseName = "service.db";
constexpr const char *outboxName = "outbox";
constexpr int defaultConnections = 4;

// Whether opening may start a new data folder and database, or needs them to exist already.
enum class Opening { create, existing };

// Where a store's data lives.
struct Location {
    Location(std::filesystem::path folder = {}, std::string uri = {}, // NOLINT: a folder alone is a location
             std::filesystem::path key = {})
        : data(std::move(folder)), database(std::move(uri)), secretsKey(std::move(key)) {}
    Location(const char *folder) : data(folder) {}        // NOLINT
    Location(const std::string &folder) : data(folder) {} // NOLINT

    std::filesystem::path data;       // the data folder: the SQLite database unless `database` is given, the outbox
    std::string database;             // a PostgreSQL connection URI; empty for the SQLite database in `data`
    std::filesystem::path secretsKey; // the key file of the authenticator secrets; empty: secrets.key in `data`
    bool postgres() const { return !database.empty(); }
};

// 'postgresql://…' or 'postgres://…'; refuses anything else with a text that says what --database takes.
void checkDatabaseUri(const std::string &uri);

class Store {
public:
    // Refuses a data folder that others can open; with Opening::create, makes the missing folders (0700)
    // and the database, otherwise refuses a folder (or a PostgreSQL database) without one. Then migrates.
    // `connections` bounds the PostgreSQL pool; SQLite has one writer and as many readers as are used.
    explicit Store(const Location &where, Opening opening = Opening::create, int connections = defaultConnections);
    ~Store();
    Store(const Store &) = delete;
    Store &operator=(const Store &) = delete;

    Dialect dialect() const { return dialect_; }
    const std::filesystem::path &data() const { return location_.data; }
    std::filesystem::path outbox() const { return location_.data / outboxName; }
    Signals &signals() { return signals_; }

    // A connection for one transaction. A write lease of SQLite holds the single writer and its lock, so
    // that write transactions run one at a time; with PostgreSQL every lease is a connection of the pool
    // (waiting while all are in use), and write transactions are serializable instead.
    class Lease {
    public:
        Lease(Lease &&other) noexcept;
        Lease &operator=(Lease &&) = delete;
        ~Lease();
        Link &link() { return *link_; }

    private:
        friend class Store;
        Lease(Store &store, Link *link, std::unique_ptr<Link> owned, std::unique_lock<std::mutex> lock);
        Store *store_;
        Link *link_;
        std::unique_ptr<Link> owned_; // a pooled connection, given back at the end
        std::unique_lock<std::mutex> lock_;
    };
    Lease lease(Access access);

    // Runs the work in one transaction, committed at its end and undone when it throws; run again (up to
    // maxAttempts) when it lost a race with another transaction.
    void transact(Access access, const std::function<void(Link &)> &work);

    // Listens for the notifications of other instances (PostgreSQL); returns once listening. Before it, only
    // this process's own transactions wake its waiting pulls.
    void listen();

    // Whether the database can be opened and read now, on a connection of its own (a pooled one would keep
    // reading a file that was removed or replaced, and could wait behind busy requests).
    bool answers() const;

    // Tests: every statement run on the store's connections from now on.
    void observe(Observer observer);

    static constexpr int maxAttempts = 30;
    // The pause before attempt `attempt` (from 2): growing, with a random part, so racing
    // transactions spread out.
    static void pauseBefore(int attempt);

    // The key of the authenticator secrets, read on first use and checked against the database, which keeps
    // a value sealed by it: a key that does not open it is refused. A database whose secrets were never
    // sealed gets its key now (made in the key file's place, 0600, when there is none) and its secrets
    // still in the clear are sealed.
    const SecretsKey &secrets();
    // Location::secretsKey, or secrets.key in the data folder.
    std::filesystem::path secretsKeyFile() const;
    // Moves every secret to a new key: written beside the key file, the secrets resealed in one
    // transaction, then renamed over it (an interrupted move is finished at the next opening).
    void rekey();

private:
    std::unique_ptr<Link> connect();
    void giveBack(std::unique_ptr<Link> link);

    Location location_;
    Dialect dialect_;
    int capacity_;
    Signals signals_;
    Observer observer_;
    std::filesystem::path file_; // SQLite
    std::mutex writerMutex_;     // SQLite: held by every write lease
    std::unique_ptr<Link> writer_;
    std::mutex poolMutex_;
    std::condition_variable poolFreed_;
    std::vector<std::unique_ptr<Link>> idle_; // SQLite: readers; PostgreSQL: any
    int open_ = 0;                            // PostgreSQL: connections made and not dropped
    std::unique_ptr<Notifications> listener_;
    std::mutex secretsMutex_;
    std::optional<SecretsKey> secrets_;
};

std::filesystem::path prepareDataFolder(const std::filesystem::path &data, Opening opening, bool withDatabase = true);

} // namespace tl::service
