// SPDX-License-Identifier: GPL-3.0-or-later
#include "Backup.h"

#include <stdexcept>
#include <vector>

#include <SQLiteCpp/Backup.h>
#include <SQLiteCpp/SQLiteCpp.h>
#include <fcntl.h>
#include <unistd.h>

#include "Store.h"

namespace tl::service {
namespace {

// Copies the SQLite database out to a file and back with SQLite's online backup. Each direction
// opens a Store on the data folder in a scope of its own, so it is closed again before a plain
// connection to that database is used. A backup is built and checked under a temporary name; a
// restore checks the file, then the folder, and copies only when both pass. Both return the
// accounts and projects counted in the result.
constexpr int busyTimeoutMs = 5000;
constexpr mode_t privateFile = 0600;
constexpr const char *partialSuffix = ".partial";

Copied counted(SQLite::Database &db) {
    return {db.execAndGet("SELECT COUNT(*) FROM accounts").getInt64(),
            db.execAndGet("SELECT COUNT(*) FROM projects").getInt64()};
}

// quick_check answers with the single word ok for a sound file, otherwise with a finding that goes
// into the message.
void requireSound(SQLite::Database &db, const std::string &what) {
    const std::string check = db.execAndGet("PRAGMA quick_check").getString();
    if (check != "ok")
        throw std::runtime_error(what + " is damaged: " + check);
}

// Creates the file empty and private before SQLite opens it, so it is never readable by others.
void createPrivateFile(const std::filesystem::path &file) {
    // O_EXCL makes a file already there an error, so an old file with wider permissions is never
    // reused; backupDatabase removes a leftover copy first.
    const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, privateFile);
    if (fd < 0)
        throw std::runtime_error("Cannot create " + file.string() + ".");
    ::close(fd);
}

bool holdsRows(SQLite::Database &db) {
    std::vector<std::string> tables;
    SQLite::Statement list(db, "SELECT name FROM sqlite_master WHERE type = 'table' AND name NOT LIKE 'sqlite_%'");
    while (list.executeStep())
        tables.push_back(list.getColumn(0).getString());
    // schema_version does not count, so a database whose other tables are empty passes as unused
    // even if that one has a row.
    for (const std::string &table : tables)
        if (table != "schema_version" && db.execAndGet("SELECT EXISTS (SELECT 1 FROM \"" + table + "\")").getInt() != 0)
            return true;
    return false;
}

} // namespace

Copied backupDatabase(const std::filesystem::path &data, const std::filesystem::path &to) {
    // Opening through the store checks the folder's privacy and migrates nothing it does not own.
    { Store store(data, Opening::existing); }
    SQLite::Database source((data / databaseName).string(), SQLite::OPEN_READONLY);
    source.setBusyTimeout(busyTimeoutMs);
    // The suffix goes on the whole path, "x.db" becoming "x.db.partial", so both names lie in one
    // folder and the rename can replace `to` in one go.
    const std::filesystem::path partial = to.string() + partialSuffix;
    std::filesystem::remove(partial);
    createPrivateFile(partial);
    try {
        Copied copied;
        {
            SQLite::Database target(partial.string(), SQLite::OPEN_READWRITE);
            // All pages in one step: one read snapshot of the source, however much is written meanwhile.
            SQLite::Backup backup(target, source);
            backup.executeStep(-1);
        }
        {
            SQLite::Database check(partial.string(), SQLite::OPEN_READONLY);
            requireSound(check, "The copy");
            copied = counted(check);
        }
        std::filesystem::rename(partial, to);
        return copied;
    } catch (...) {
        std::error_code ignored;
        std::filesystem::remove(partial, ignored);
        throw;
    }
}

Copied restoreDatabase(const std::filesystem::path &data, const std::filesystem::path &from) {
    if (!std::filesystem::is_regular_file(from))
        throw std::runtime_error("No backup at " + from.string() + ".");
    // The file is checked before the data folder is opened, so a refused file leaves the folder as
    // it was.
    SQLite::Database source(from.string(), SQLite::OPEN_READONLY);
    requireSound(source, "The backup " + from.string());
    if (!source.tableExists("accounts"))
        throw std::runtime_error(from.string() + " is not a backup of this service.");
    if (source.execAndGet("PRAGMA user_version").getInt() > schemaVersion)
        throw std::runtime_error("The backup was written by a newer version of the service.");
    {
        { Store store(data, Opening::create); }
        SQLite::Database created((data / databaseName).string(), SQLite::OPEN_READONLY);
        if (holdsRows(created))
            throw std::runtime_error("The database in " + data.string() +
                                     " holds data already; restore into a new data folder.");
    }
    {
        SQLite::Database target((data / databaseName).string(), SQLite::OPEN_READWRITE);
        target.setBusyTimeout(busyTimeoutMs);
        // The copy replaces the whole content of the target, which is why holdsRows had to refuse
        // a used one.
        SQLite::Backup backup(target, source);
        backup.executeStep(-1);
    }
    { Store store(data, Opening::existing); } // migrates an older copy
    SQLite::Database restored((data / databaseName).string(), SQLite::OPEN_READONLY);
    return counted(restored);
}

} // namespace tl::service
