// SPDX-License-Identifier: GPL-3.0-or-later
#include "Migrate.h"

#include <algorithm>
#include <functional>
#include <map>
#include <set>
#include <stdexcept>

#include "Crypto.h"
#include "Postgres.h"
#include "Sqlite.h"
#include "Store.h"

namespace tl::service {
namespace {

// Copies all tables but the version table from SQLite to PostgreSQL and checks the copy before it
// commits. copyToPostgres reads the table list from the SQLite catalogue, orders it by foreign
// keys, copies row by row, moves the identity sequences on and then compares a summary of each
// table from both sides. Everything runs in one transaction per database, so the checks see the
// same source rows that were copied, and any exception rolls the target back.
constexpr const char *versionTable = "schema_version"; // each store keeps its own

// The order of columns matters: the SELECT, the INSERT and the digest all follow it, so positions
// agree between the two databases.
struct Table {
    std::string name;
    std::vector<std::string> columns;
    std::set<std::string> references; // tables its rows point to
};

// The name inside double quotes; the names come from the database's own catalogue.
std::string quoted(const std::string &name) {
    // A quote inside the name is doubled: a"b becomes "a""b".
    std::string out = "\"";
    for (const char c : name)
        out += c == '"' ? std::string("\"\"") : std::string(1, c);
    return out + "\"";
}

std::vector<std::string> column(Link &db, const std::string &sql, int index) {
    std::vector<std::string> values;
    auto rows = query(db, sql.c_str());
    while (rows.executeStep())
        values.push_back(rows.getColumn(index).getString());
    return values;
}

// The tables of the SQLite database, each after the tables it refers to.
std::vector<Table> tablesOf(Link &db) {
    std::map<std::string, Table> found;
    for (const std::string &name : column(
             db, "SELECT name FROM sqlite_master WHERE type = 'table' AND name NOT LIKE 'sqlite_%' ORDER BY name", 0)) {
        // Opening the target has already filled its own version table; copying this one would
        // clash with those rows, and holdsRows would never find the target empty.
        if (name == versionTable)
            continue;
        // Index 1 of table_info is the column's name; index 2 of foreign_key_list, below, is the
        // table referred to. A table's reference to itself is left out, as it says nothing about
        // the order of tables.
        Table table{name, column(db, "PRAGMA table_info(" + quoted(name) + ")", 1), {}};
        for (const std::string &target : column(db, "PRAGMA foreign_key_list(" + quoted(name) + ")", 2))
            if (target != name)
                table.references.insert(target);
        found.emplace(name, std::move(table));
    }
    std::vector<Table> ordered;
    std::set<std::string> placed;
    // Places a table's targets before the table itself: members refers to accounts and projects,
    // and projects to accounts, which gives accounts, projects, members. It is a std::function so
    // that the lambda can call itself.
    const std::function<void(const std::string &)> place = [&](const std::string &name) {
        if (placed.count(name) || !found.count(name))
            return;
        // Marked before its references are followed, so that a cycle of references ends instead of
        // recursing forever.
        placed.insert(name);
        for (const std::string &target : found.at(name).references)
            place(target);
        ordered.push_back(found.at(name));
    };
    for (const auto &[name, table] : found)
        place(name);
    return ordered;
}

std::string selectAll(const Table &table) {
    std::string columns;
    for (const std::string &name : table.columns)
        columns += (columns.empty() ? "" : ", ") + quoted(name);
    return "SELECT " + columns + " FROM " + quoted(table.name);
}

// A row as the digest sees it: each value's kind of absence, length and bytes, so that values compare the
// same whichever database holds them.
std::string encoded(Query &row, std::size_t columns) {
    std::string out;
    for (std::size_t i = 0; i < columns; ++i) {
        const Column value = row.getColumn(static_cast<int>(i));
        // NULL becomes "N;" and an empty text "V0:;", so the two stay distinct. The length before
        // the bytes keeps neighbours apart: "ab" and "c" give "V2:ab;V1:c;", "a" and "bc" give
        // "V1:a;V2:bc;".
        if (value.isNull()) {
            out += "N;";
            continue;
        }
        const std::string bytes = value.getString();
        out += "V" + std::to_string(bytes.size()) + ":" + bytes + ";";
    }
    return out;
}

struct Summary {
    std::int64_t rows = 0;
    std::string digest;
};

// The row count and a digest that does not depend on the order the rows come in.
Summary summarise(Link &db, const Table &table) {
    std::vector<std::string> digests;
    auto rows = query(db, selectAll(table).c_str());
    while (rows.executeStep())
        digests.push_back(sha256Hex(encoded(rows, table.columns.size())));
    // The two databases may return rows in different orders; sorting the row digests removes that
    // difference. Equal rows keep a digest each, so a lost duplicate still shows.
    std::sort(digests.begin(), digests.end());
    std::string all;
    for (const std::string &digest : digests)
        all += digest;
    return {static_cast<std::int64_t>(digests.size()), sha256Hex(all)};
}

// Parameters count from 1 and result columns from 0, hence the two separate positions.
void bindValue(Query &insert, int index, Query &row, int column) {
    const Column value = row.getColumn(column);
    switch (value.kind()) {
    case ValueKind::null: insert.bind(index); break;
    case ValueKind::integer: insert.bind(index, value.getInt64()); break;
    case ValueKind::blob: {
        const std::string bytes = value.getString();
        // Bound by pointer and length, so that zero bytes inside the value are kept and it goes in
        // as binary rather than text.
        insert.bind(index, bytes.data(), static_cast<int>(bytes.size()));
        break;
    }
    case ValueKind::text: insert.bind(index, value.getString()); break;
    }
}

void copyTable(Link &from, Link &to, const Table &table) {
    std::string columns;
    std::string places;
    for (const std::string &name : table.columns) {
        columns += (columns.empty() ? "" : ", ") + quoted(name);
        places += places.empty() ? "?" : ", ?";
    }
    // The columns are named, so the copy does not depend on the target table having them in the
    // same order.
    const std::string insertSql = "INSERT INTO " + quoted(table.name) + " (" + columns + ") VALUES (" + places + ")";
    auto rows = query(from, selectAll(table).c_str());
    while (rows.executeStep()) {
        Query insert(to, insertSql.c_str());
        for (std::size_t i = 0; i < table.columns.size(); ++i)
            bindValue(insert, static_cast<int>(i + 1), rows, static_cast<int>(i));
        insert.exec();
    }
}

// Identity columns continue after the highest key copied into them.
void advanceIdentities(Link &to) {
    // The copied rows bring their own keys, which leaves the sequences where they were; without
    // this step the service's next inserts would reuse keys already taken.
    std::vector<std::pair<std::string, std::string>> identities;
    auto rows = query(to, "SELECT table_name, column_name FROM information_schema.columns WHERE table_schema = "
                          "current_schema() AND is_identity = 'YES'");
    while (rows.executeStep())
        identities.emplace_back(rows.getColumn(0).getString(), rows.getColumn(1).getString());
    rows.reset();
    for (const auto &[table, name] : identities) {
        // With false as its last argument, setval makes the given number the next one handed out:
        // a highest key of 7 gives 8, and an empty table gives 1.
        const std::string sql = "SELECT setval(pg_get_serial_sequence(?, ?), COALESCE(MAX(" + quoted(name) +
                                "), 0) + 1, false) FROM " + quoted(table);
        // pg_get_serial_sequence parses its first argument as an identifier, so the table is
        // passed quoted, but takes the column name literally.
        auto advanced = query(to, sql.c_str(), quoted(table), name);
        advanced.executeStep();
    }
}

bool holdsRows(Link &to, const std::vector<Table> &tables) {
    for (const Table &table : tables) {
        // One row is enough to decide, so no table is counted.
        auto row = query(to, ("SELECT 1 FROM " + quoted(table.name) + " LIMIT 1").c_str());
        if (row.executeStep())
            return true;
    }
    return false;
}

} // namespace

std::vector<CopiedTable> copyToPostgres(const std::filesystem::path &data, const std::string &uri) {
    checkDatabaseUri(uri);
    // Both stores opened as the service opens them: the folder checked, each schema brought up to date.
    { Store source(Location(data), Opening::existing); }
    { Store target(Location({}, uri), Opening::create); }
    // Opened for reading only; the one change to the source, bringing its schema up to date, was
    // made above.
    Link from(openSqlite(data / databaseName, SqliteOpening::read, nullptr));
    Link to(connectPostgres(uri));
    std::vector<CopiedTable> copied;
    // A read transaction gives the copy and the later summary the same snapshot, even if the
    // service writes to the folder meanwhile.
    from.connection().begin(Access::read);
    to.connection().begin(Access::write);
    try {
        const std::vector<Table> tables = tablesOf(from);
        if (holdsRows(to, tables))
            throw std::runtime_error("The PostgreSQL database holds data already; migrate copies into an empty "
                                     "database only.");
        // Follows the order from tablesOf, so a row's foreign keys find their targets already in
        // place.
        for (const Table &table : tables)
            copyTable(from, to, table);
        advanceIdentities(to);
        for (const Table &table : tables) {
            const Summary source = summarise(from, table);
            // Read through the connection that wrote the rows, which sees them before the commit.
            const Summary target = summarise(to, table);
            if (source.rows != target.rows || source.digest != target.digest)
                throw std::runtime_error("The copy of the table " + table.name + " does not match (" +
                                         std::to_string(source.rows) + " rows in SQLite, " +
                                         std::to_string(target.rows) + " in PostgreSQL); nothing was written.");
            copied.push_back({table.name, source.rows, source.digest});
        }
        to.connection().commit();
    } catch (...) {
        // Undoes every copied row, whichever step failed, before the error goes on to the caller.
        to.connection().rollback();
        from.connection().rollback();
        throw;
    }
    // The source was only read, so ending its transaction this way loses nothing.
    from.connection().rollback();
    return copied;
}

} // namespace tl::service
