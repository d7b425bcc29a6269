// SPDX-License-Identifier: GPL-3.0-or-later
// One connection to the service's database and the statements run on it, whichever database answers:
// SQLite (the embedded default) or PostgreSQL. Statements are written once, in the SQL both understand,
// with `?` for each value; values are always bound, never written into the text, and every statement is
// prepared once per connection and kept for its next use.
#pragma once

#include <concepts>
#include <cstdint>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace tl::service {

enum class Dialect { sqlite, postgresql };

// How a transaction uses the store: it only reads (one snapshot, in parallel with others), or it reads and
// writes as if no other transaction ran at the same time. `steps`: a handler that takes its steps itself.
enum class Access { read, write, steps };

// What a stored value is.
enum class ValueKind { null, integer, text, blob };

// A failure of the database. `retry`: the transaction lost a race with another (a serialization failure,
// a deadlock, a connection lost before its commit) and was undone whole, so running it again is safe.
class StoreError : public std::runtime_error {
public:
    explicit StoreError(const std::string &text, bool retry = false) : std::runtime_error(text), retry_(retry) {}
    bool retry() const { return retry_; }

private:
    bool retry_;
};

// A statement prepared on one connection; indices count from 1 for values and from 0 for columns.
class Statement {
public:
    virtual ~Statement() = default;
    virtual void bindInteger(int index, std::int64_t value) = 0;
    virtual void bindText(int index, std::string_view value) = 0;
    virtual void bindBlob(int index, const void *data, std::size_t size) = 0;
    virtual void bindNull(int index) = 0;
    // Runs the statement on the first call, then moves to the next row; false past the last one.
    virtual bool step() = 0;
    // Runs a statement to its end; the number of rows it changed.
    virtual int run() = 0;
    virtual ValueKind kind(int column) = 0;
    virtual std::int64_t integer(int column) = 0;
    virtual std::string text(int column) = 0; // the bytes of a text or of a blob
    // Back to before the first step; the values stay bound until bound again.
    virtual void reset() = 0;
};

class Connection {
public:
    virtual ~Connection() = default;
    virtual Dialect dialect() const = 0;
    virtual std::unique_ptr<Statement> prepare(const std::string &sql) = 0;
    // Statements without values: schema steps and settings.
    virtual void script(const std::string &sql) = 0;
    virtual void begin(Access access) = 0;
    virtual void commit() = 0;
    virtual void rollback() noexcept = 0;
    virtual bool inTransaction() = 0;
    // False once the connection can no longer be used (the server went away): it is then dropped.
    virtual bool usable() { return true; }
    // Wakes the relay pulls waiting under the key, in every instance, once the transaction commits; nothing
    // when it is undone.
    virtual void notify(const std::string &key) = 0;
    // Runs the statements, each with its values bound, before their rows are stepped through: a database
    // across a socket answers them all in one round trip. Otherwise each runs at its first step.
    virtual void runTogether(const std::vector<Statement *> &) {}
};

// A column of the current row.
class Column {
public:
    Column(Statement &statement, int index) : statement_(statement), index_(index) {}
    std::int64_t getInt64() const { return statement_.integer(index_); }
    int getInt() const { return static_cast<int>(statement_.integer(index_)); }
    std::string getString() const { return statement_.text(index_); }
    bool isNull() const { return statement_.kind(index_) == ValueKind::null; }
    ValueKind kind() const { return statement_.kind(index_); }

private:
    Statement &statement_;
    int index_;
};

// Sees the text of every statement run on the links it is given to (tests check their query plans).
using Observer = std::function<void(const std::string &sql)>;

// A connection with the statements prepared on it, kept by their text. Used by one thread at a time.
class Link {
public:
    explicit Link(std::unique_ptr<Connection> connection) : connection_(std::move(connection)) {}
    Link(const Link &) = delete;
    Link &operator=(const Link &) = delete;

    Connection &connection() { return *connection_; }
    Dialect dialect() const { return connection_->dialect(); }
    void observe(const Observer *observer) { observer_ = observer; }

private:
    friend class Query;
    struct Kept {
        std::unique_ptr<Statement> statement;
        bool busy = false;
    };
    std::unique_ptr<Connection> connection_;
    std::unordered_map<std::string, Kept> kept_;
    const Observer *observer_ = nullptr;
};

// A statement ready to run: taken from the link (prepared there on its first use, or prepared apart while
// the kept one is in use) and handed back, reset, when done.
class Query {
public:
    Query(Link &link, const char *sql);
    Query(Query &&other) noexcept;
    Query &operator=(Query &&) = delete;
    ~Query();

    Statement &statement() { return *statement_; }
    bool executeStep() { return statement_->step(); }
    Column getColumn(int index) { return Column(*statement_, index); }
    void reset() { statement_->reset(); }
    int exec() { return statement_->run(); }

    template <std::integral T>
    void bind(int index, T value) {
        statement_->bindInteger(index, static_cast<std::int64_t>(value));
    }
    void bind(int index, const std::string &value) { statement_->bindText(index, value); }
    void bind(int index, const char *value) { statement_->bindText(index, value); }
    void bind(int index, const void *data, int size) {
        statement_->bindBlob(index, data, static_cast<std::size_t>(size));
    }
    void bind(int index) { statement_->bindNull(index); }

private:
    std::unique_ptr<Statement> own_;
    Statement *statement_ = nullptr;
    bool *busy_ = nullptr; // the kept statement's mark, while this one uses it
};

// Binds the arguments to the statement in order.
template <typename... Args>
Query query(Link &db, const char *sql, const Args &...args) {
    Query statement(db, sql);
    int index = 1;
    (statement.bind(index++, args), ...);
    return statement;
}

// Independent statements whose answers are all needed, run at once (Connection::runTogether).
inline void runTogether(Link &db, std::initializer_list<Query *> queries) {
    std::vector<Statement *> statements;
    for (Query *one : queries)
        statements.push_back(&one->statement());
    db.connection().runTogether(statements);
}

// Runs a statement that returns no rows; the number of rows it changed.
template <typename... Args>
int execute(Link &db, const char *sql, const Args &...args) {
    auto statement = query(db, sql, args...);
    return statement.exec();
}

} // namespace tl::service
