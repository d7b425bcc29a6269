// SPDX-License-Identifier: GPL-3.0-or-later
// cli_bench_seed DATA STORES PROJECT EMAIL COUNT BYTES: adds COUNT new "context" items of about BYTES
// bytes of text each to the project PROJECT, for the member EMAIL: sealed into that person's local store
// below STORES (which their recovery key, read from standard input, has opened once already) and
// announced in the development service's database in DATA, as a publish would. Prints one item id.

#include "vault/Encoding.h"
#include "vault/Vault.h"

#include <QFile>

#include <sqlite3.h>

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <iostream>
#include <stdexcept>
#include <string>

using namespace tl;
using namespace Qt::Literals::StringLiterals;

namespace {

// Looks up the member's person id and the project's storage mode in the service database, opens
// that person's existing vault with the key from standard input, then writes one sealed record
// file and two table rows for each new item. The lookup comes first because the vault cannot be
// opened without the person and the mode. The item rows are inserted inside one transaction, so
// they become visible together at COMMIT. Database and Statement own the SQLite handles and turn
// SQLite errors into exceptions, which main reports on standard error with exit code 1.
struct Database {
    sqlite3 *db = nullptr;
    explicit Database(const std::string &path) {
        // Without SQLITE_OPEN_CREATE a missing service.db is an error, not a new empty database.
        if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK)
            throw std::runtime_error("cannot open " + path);
        // Waits up to 10 seconds for a lock that another connection holds before a statement fails
        // as busy.
        sqlite3_busy_timeout(db, 10000);
    }
    // sqlite3_close refuses while prepared statements remain, so each Statement must be destroyed
    // first. Declaring them after the Database in main ensures that. Closing with a transaction
    // still open rolls it back.
    ~Database() { sqlite3_close(db); }
    void run(const char *sql) {
        if (sqlite3_exec(db, sql, nullptr, nullptr, nullptr) != SQLITE_OK)
            throw std::runtime_error(sqlite3_errmsg(db));
    }
};

struct Statement {
    sqlite3_stmt *stmt = nullptr;
    Statement(sqlite3 *db, const char *sql) {
        if (sqlite3_prepare_v2(db, sql, -1, &stmt, nullptr) != SQLITE_OK)
            throw std::runtime_error(sqlite3_errmsg(db));
    }
    ~Statement() { sqlite3_finalize(stmt); }
    Statement &bind(int at, const QString &text) {
        const QByteArray bytes = text.toUtf8();
        // Positions count from 1. SQLITE_TRANSIENT makes SQLite copy the text, which it must
        // because bytes is gone when bind returns.
        sqlite3_bind_text(stmt, at, bytes.constData(), int(bytes.size()), SQLITE_TRANSIENT);
        return *this;
    }
    Statement &bind(int at, qint64 value) {
        sqlite3_bind_int64(stmt, at, value);
        return *this;
    }
    // True when a row is ready to read, false when the statement has finished, as an INSERT does
    // at once.
    bool step() {
        const int code = sqlite3_step(stmt);
        if (code != SQLITE_ROW && code != SQLITE_DONE)
            throw std::runtime_error(sqlite3_errmsg(sqlite3_db_handle(stmt)));
        return code == SQLITE_ROW;
    }
    // Columns count from 0, unlike bind positions. The result is a copy, since SQLite's own buffer
    // lasts only until the next step or reset.
    QString text(int column) const {
        return QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(stmt, column)));
    }
    // Needed between two uses of one statement: SQLite rejects new bindings on a statement that
    // has been stepped and not reset.
    void again() {
        sqlite3_reset(stmt);
        sqlite3_clear_bindings(stmt);
    }
};

// O_EXCL makes an existing file an error, so no record is ever overwritten. A short write counts
// as a failure too.
void writeNew(const QString &path, const QByteArray &bytes) {
    const int fd = ::open(QFile::encodeName(path).constData(), O_CREAT | O_EXCL | O_WRONLY | O_CLOEXEC, 0600);
    if (fd < 0 || ::write(fd, bytes.constData(), size_t(bytes.size())) != bytes.size())
        throw std::runtime_error("cannot write " + path.toStdString());
    ::close(fd);
}

} // namespace

int main(int argc, char **argv) {
    if (argc != 7) {
        std::cerr << "usage: cli_bench_seed DATA STORES PROJECT EMAIL COUNT BYTES (recovery key on standard input)\n";
        return 2;
    }
    try {
        const QString stores = QString::fromLocal8Bit(argv[2]), project = QString::fromLocal8Bit(argv[3]);
        const QString email = QString::fromLocal8Bit(argv[4]);
        // std::stoi throws on text that is not a number or is out of range, which ends in the
        // catch below with exit code 1.
        const int count = std::stoi(argv[5]);
        const int bytes = std::stoi(argv[6]);
        std::string key;
        std::getline(std::cin, key);

        Database database(std::string(argv[1]) + "/service.db");
        Statement who(database.db, "SELECT m.person, p.storage FROM members m JOIN projects p ON p.id = m.project "
                                   "JOIN accounts a ON a.id = m.account WHERE m.project = ? AND a.email = ?");
        who.bind(1, project).bind(2, email);
        if (!who.step())
            throw std::runtime_error("no such member");
        const QString person = who.text(0), mode = who.text(1);

        const auto vault = Vault::existing(project, mode, person, parseHex(QString::fromStdString(key), 32), stores);
        if (!vault)
            throw std::runtime_error("the key has not opened this project here");

        // One transaction also spares a commit, with its disk sync, for each insert.
        database.run("BEGIN");
        // The subquery runs for each insert and sees the rows added before it: if the highest seq
        // is 7, three new items get 8, 9 and 10. An empty table starts at 1.
        Statement item(database.db, "INSERT INTO items (project, id, kind, issuer, person, revision, updated, seq) "
                                    "VALUES (?, ?, 'context', ?, ?, 1, strftime('%s'), "
                                    "(SELECT COALESCE(MAX(seq), 0) + 1 FROM items))");
        Statement revision(database.db,
                           "INSERT INTO revisions (project, item, revision, kind, issuer, person, announced) "
                           "VALUES (?, ?, 1, 'context', ?, ?, strftime('%s'))");
        // OR IGNORE keeps a conflicting row that is already there, so an issuer key recorded
        // earlier does not stop the run.
        Statement issuer(database.db, "INSERT OR IGNORE INTO person_keys (project, person, key) VALUES (?, ?, ?)");
        issuer.bind(1, project).bind(2, person).bind(3, vault->issuer()).step();
        QString first;
        for (int i = 0; i < count; ++i) {
            const Asset asset{hex(random(16)), kindNote, vault->issuer(), 1};
            // Each x is one byte in UTF-8, so the text is exactly BYTES bytes long before sealing.
            const Content content{u"Bench item %1"_s.arg(i), QString(bytes, u'x')};
            // The record is on disk before its rows are inserted, and well before they are
            // committed, so no reader finds an announced item whose file is still to come.
            writeNew(vault->file(asset), LocalRecord{asset, vault->seal(asset, content)}.encoded());
            item.bind(1, project).bind(2, asset.item).bind(3, asset.issuer).bind(4, person).step();
            item.again();
            revision.bind(1, project).bind(2, asset.item).bind(3, asset.issuer).bind(4, person).step();
            revision.again();
            if (first.isEmpty())
                first = asset.item;
        }
        database.run("COMMIT");
        // Printed only after COMMIT, so an id on standard output names an item that is in the
        // database. With a COUNT of 0 the line is empty.
        std::cout << first.toStdString() << '\n';
    } catch (const std::exception &error) {
        std::cerr << "cli_bench_seed: " << error.what() << '\n';
        return 1;
    }
    return 0;
}
