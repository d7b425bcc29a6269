// SPDX-License-Identifier: GPL-3.0-or-later
#include "Store.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <random>
#include <stdexcept>
#include <system_error>
#include <thread>

#include <sys/stat.h>

#include "Postgres.h"
#include "Sqlite.h"

namespace tl::service {
namespace {

// Opens the service's database, lends out connections and runs transactions on them. The
// constructor prepares the data folder, opens the first connection and migrates the schema. After
// that transact() leases a connection, begins, runs the work and commits, and tries again after a
// growing pause when it lost a race. SQLite writes share writer_ under writerMutex_; other leases
// come from idle_ or a new connection, counted in open_ under poolMutex_. A Lease hands its
// connection back when destroyed, so it must not outlive the store.
constexpr mode_t privateFolder = 0700;
constexpr mode_t privateFile = 0600;
constexpr mode_t othersBits = 077;
constexpr auto firstPause = std::chrono::microseconds(500);
constexpr auto longestPause = std::chrono::milliseconds(50);

std::runtime_error noData(const std::filesystem::path &data) {
    return std::runtime_error("No service data in " + data.string() + "; run `serve` or `account add` first.");
}

std::runtime_error noDatabase() {
    return std::runtime_error(
        "No service data in this PostgreSQL database; run `serve` or `account add` with --database first.");
}

// Makes the folder and each missing parent with mkdir, so only folders made here are set to 0700.
void createPrivate(const std::filesystem::path &folder, const std::string &what) {
    std::filesystem::path at;
    for (const auto &part : folder) {
        at /= part;
        if (part.empty())
            continue;
        // The umask can clear bits of the mode given to mkdir, so chmod sets it exactly. EEXIST is
        // no failure: for /srv/a/b with /srv present, only a and b are made.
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
    // One group or other bit is enough to refuse the folder: 0750 & 077 is 050, while 0700 & 077
    // is 0.
    if ((info.st_mode & othersBits) != 0)
        throw std::runtime_error("The " + what + " " + folder.string() +
                                 " is readable by other users; use a folder only you can open.");
}

} // namespace

void checkDatabaseUri(const std::string &uri) {
    // rfind with position 0 can match only at the start, so this is a case-sensitive prefix test.
    if (uri.rfind("postgresql://", 0) != 0 && uri.rfind("postgres://", 0) != 0)
        throw std::runtime_error("--database needs a PostgreSQL connection URI (postgresql://…); the SQLite "
                                 "database is the one in the data folder (--data DIR).");
}

std::filesystem::path prepareDataFolder(const std::filesystem::path &data, Opening opening, bool withDatabase) {
    if (data.empty())
        throw std::runtime_error("No data folder given (--data DIR).");
    std::error_code error;
    const bool present = std::filesystem::exists(data, error);
    // A missing folder is no error here; error is set when the path cannot be examined, for
    // example for lack of permission.
    if (error)
        throw std::runtime_error("Cannot open the data folder " + data.string() + ": " + error.message());
    if (!present && opening == Opening::existing)
        throw noData(data);
    if (!present)
        createPrivate(data, "data folder");
    requirePrivate(data, "data folder");
    const auto outbox = data / outboxName;
    if (withDatabase && opening == Opening::existing && !std::filesystem::exists(data / databaseName, error))
        throw noData(data);
    if (opening == Opening::create && !std::filesystem::exists(outbox, error))
        createPrivate(outbox, "outbox folder");
    // The outbox holds invitation keys: it must be as private as the folder around it.
    if (std::filesystem::exists(outbox, error))
        requirePrivate(outbox, "outbox folder");
    return data;
}

Store::Store(const Location &where, Opening opening, int connections)
    : location_(where), dialect_(where.postgres() ? Dialect::postgresql : Dialect::sqlite),
      capacity_(std::max(1, connections)) {
    if (dialect_ == Dialect::sqlite) {
        prepareDataFolder(location_.data, opening);
        file_ = location_.data / databaseName;
        // Must be asked before openSqlite(), after which the file exists either way.
        const bool fresh = !std::filesystem::exists(file_);
        writer_ = std::make_unique<Link>(
            openSqlite(file_, opening == Opening::create ? SqliteOpening::create : SqliteOpening::write, &signals_));
        // Before the first write: the journal files take the database's permissions.
        if (fresh)
            ::chmod(file_.c_str(), privateFile);
        migrate(*writer_);
        return;
    }
    checkDatabaseUri(location_.database);
    // The folder holds only the outbox here; a command that needs none may leave it out.
    if (!location_.data.empty() && (opening == Opening::create || std::filesystem::exists(location_.data)))
        prepareDataFolder(location_.data, opening, false);
    auto first = std::make_unique<Link>(connectPostgres(location_.database));
    ++open_;
    // Tested before migrate(), which would otherwise set up the schema in a database that was
    // meant to have one already.
    if (opening == Opening::existing && storedVersion(*first) == 0)
        throw noDatabase();
    migrate(*first);
    idle_.push_back(std::move(first));
}

// Defined here because the header only forward-declares Notifications, and unique_ptr needs the
// complete type to delete it. Members are destroyed in reverse order, so listener_ ends before the
// signals_ it was given.
Store::~Store() = default;

void Store::listen() {
    if (dialect_ == Dialect::postgresql && !listener_)
        listener_ = std::make_unique<Notifications>(location_.database, signals_);
}

// An exception from connecting or reading becomes false; an empty accounts table still counts as
// an answer.
bool Store::answers() const {
    try {
        Link probe(dialect_ == Dialect::sqlite ? openSqlite(file_, SqliteOpening::read, nullptr)
                                               : connectPostgres(location_.database));
        auto row = query(probe, "SELECT COUNT(*) FROM accounts");
        return row.executeStep() && row.getColumn(0).getInt64() >= 0;
    } catch (const std::exception &) {
        return false;
    }
}

void Store::observe(Observer observer) { observer_ = std::move(observer); }

std::unique_ptr<Link> Store::connect() {
    if (dialect_ == Dialect::sqlite)
        return std::make_unique<Link>(openSqlite(file_, SqliteOpening::read, nullptr));
    return std::make_unique<Link>(connectPostgres(location_.database));
}

Store::Lease Store::lease(Access access) {
    if (dialect_ == Dialect::sqlite && access == Access::write) {
        // The lease takes over this lock, so the next writer waits until the lease ends. A thread
        // holding a write lease must not ask for another: the mutex is not recursive.
        std::unique_lock<std::mutex> lock(writerMutex_);
        writer_->observe(&observer_);
        return Lease(*this, writer_.get(), nullptr, std::move(lock));
    }
    std::unique_lock<std::mutex> guard(poolMutex_);
    // Only PostgreSQL waits at the limit; SQLite opens another reader whenever none is idle.
    if (dialect_ == Dialect::postgresql)
        poolFreed_.wait(guard, [&] { return !idle_.empty() || open_ < capacity_; });
    std::unique_ptr<Link> link;
    if (!idle_.empty()) {
        link = std::move(idle_.back());
        idle_.pop_back();
    } else {
        // The slot is claimed before the lock is dropped for the connect: with capacity 4 and
        // three open, a second thread arriving meanwhile sees 4 and waits. If connecting fails,
        // the slot is returned and one waiter woken.
        ++open_;
        guard.unlock();
        try {
            link = connect();
        } catch (...) {
            guard.lock();
            --open_;
            poolFreed_.notify_one();
            throw;
        }
    }
    link->observe(&observer_);
    Link *raw = link.get();
    return Lease(*this, raw, std::move(link), {});
}

void Store::giveBack(std::unique_ptr<Link> link) {
    Connection &connection = link->connection();
    if (connection.inTransaction())
        connection.rollback();
    // An unusable connection, or one still in a transaction, is dropped and its slot freed; either
    // way one waiter can go on.
    const bool keep = connection.usable() && !connection.inTransaction();
    std::lock_guard<std::mutex> guard(poolMutex_);
    if (keep)
        idle_.push_back(std::move(link));
    else
        --open_;
    poolFreed_.notify_one();
}

Store::Lease::Lease(Store &store, Link *link, std::unique_ptr<Link> owned, std::unique_lock<std::mutex> lock)
    : store_(&store), link_(link), owned_(std::move(owned)), lock_(std::move(lock)) {}

Store::Lease::Lease(Lease &&other) noexcept
    : store_(other.store_), link_(other.link_), owned_(std::move(other.owned_)), lock_(std::move(other.lock_)) {
    // Marks the source as empty, so its destructor gives nothing back.
    other.link_ = nullptr;
}

// lock_ is released after this body, so the writer's rollback still happens under writerMutex_.
Store::Lease::~Lease() {
    if (!link_)
        return;
    if (owned_) {
        store_->giveBack(std::move(owned_));
        return;
    }
    // The writer: left outside any transaction for the next lease.
    if (link_->connection().inTransaction())
        link_->connection().rollback();
}

void Store::pauseBefore(int attempt) {
    thread_local std::minstd_rand random(std::random_device{}());
    // Attempt 2 has a ceiling of 500 µs * 4 = 2 ms and sleeps 1 to 2 ms; from attempt 7 the 50 ms
    // limit applies. Capping the shift at 16 keeps the product in range for high attempts.
    const auto ceiling = std::min<std::chrono::microseconds>(longestPause, firstPause * (1 << std::min(attempt, 16)));
    std::uniform_int_distribution<long> spread(ceiling.count() / 2, ceiling.count());
    std::this_thread::sleep_for(std::chrono::microseconds(spread(random)));
}

// The work can run several times, so it must reset what it captured and keep outside effects
// repeatable. Only a StoreError with retry() set is tried again, and the 30th failure is passed
// on; errors from lease() are not caught here.
void Store::transact(Access access, const std::function<void(Link &)> &work) {
    for (int attempt = 1;; ++attempt) {
        {
            Lease held = lease(access);
            Connection &connection = held.link().connection();
            try {
                connection.begin(access);
                work(held.link());
                // Inside the try because a lost race may show only at commit.
                connection.commit();
                return;
            } catch (const StoreError &error) {
                connection.rollback();
                if (!error.retry() || attempt >= maxAttempts)
                    throw;
            } catch (...) {
                connection.rollback();
                throw;
            }
        }
        // Outside the lease's scope, so others can use the connection or the writer during the
        // sleep.
        pauseBefore(attempt + 1);
    }
}

} // namespace tl::service
