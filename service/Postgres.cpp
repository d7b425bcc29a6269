// SPDX-License-Identifier: GPL-3.0-or-later
#include "Postgres.h"

#include <cerrno>
#include <charconv>
#include <cstring>
#include <utility>
#include <vector>

#include <libpq-fe.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include "Crypto.h"
#include "Signals.h"

namespace tl::service {
namespace {

// Runs prepared statements over libpq and, on a second connection with its own thread, listens for
// notifications that wake waiters through Signals. A transaction starts as mere text in begin_:
// the first statement takes it to the server, and a transaction in which nothing ran never reaches
// it. Statements keep their bound values and their last result, and go back to the connection that
// prepared them to execute, so they must be destroyed before it. A read's COMMIT leaves an answer
// pending, which settle() has to collect before the next command. Failures become StoreError,
// whose flag tells whether the transaction may run again.
constexpr const char *applicationName = "tessaloom-service";
constexpr const char *serializationFailure = "40001";
constexpr const char *deadlockDetected = "40P01";
// PostgreSQL's built-in types have the same numbers in each database, so they need no lookup.
constexpr Oid byteaType = 17;
constexpr Oid boolType = 16;
constexpr int textFormat = 0;
constexpr int binaryFormat = 1;
// Used as the poll timeout while there is no connection, which spaces out the attempts and still
// lets a stop through at once.
constexpr int reconnectPauseMs = 1000;

struct FreeResult {
    void operator()(PGresult *result) const { PQclear(result); }
};
using Result = std::unique_ptr<PGresult, FreeResult>;

// libpq ends its messages with a newline, which would break up the sentences they are put into.
std::string withoutNewline(std::string text) {
    while (!text.empty() && (text.back() == '\n' || text.back() == ' '))
        text.pop_back();
    return text;
}

PGconn *open(const std::string &uri) {
    // The URI's own settings come later and win.
    const char *keys[] = {"application_name", "client_encoding", "dbname", nullptr};
    const char *values[] = {applicationName, "UTF8", uri.c_str(), nullptr};
    // The last argument makes libpq expand dbname as a connection string; with 0 the whole URI
    // would be taken for a database's name.
    PGconn *connection = PQconnectdbParams(keys, values, 1);
    if (!connection)
        throw StoreError("Cannot connect to the PostgreSQL database: out of memory.");
    // A failed attempt still returns an object that must be finished, and its message is copied
    // first because it belongs to that object.
    if (PQstatus(connection) != CONNECTION_OK) {
        const std::string why = withoutNewline(PQerrorMessage(connection));
        PQfinish(connection);
        throw StoreError("Cannot connect to the PostgreSQL database: " + why);
    }
    return connection;
}

// A refused statement: its primary message only, since the detail may quote the values of a row. A lost
// race, or a connection lost before the commit, undid the whole transaction: running it again is safe.
[[noreturn]] void fail(PGconn *connection, const PGresult *result, bool committing) {
    const char *state = result ? PQresultErrorField(result, PG_DIAG_SQLSTATE) : nullptr;
    const char *primary = result ? PQresultErrorField(result, PG_DIAG_MESSAGE_PRIMARY) : nullptr;
    const bool lost = PQstatus(connection) != CONNECTION_OK;
    const bool race =
        state && (std::strcmp(state, serializationFailure) == 0 || std::strcmp(state, deadlockDetected) == 0);
    const std::string text = primary ? std::string(primary) : withoutNewline(PQerrorMessage(connection));
    // A connection lost during COMMIT leaves open whether the server committed, so running again
    // could apply the work twice. A lost race is known to be undone, even when COMMIT itself
    // reports it.
    throw StoreError("The database refused a statement: " + text, race || (lost && !committing));
}

bool succeeded(const PGresult *result) {
    const ExecStatusType status = PQresultStatus(result);
    return status == PGRES_COMMAND_OK || status == PGRES_TUPLES_OK;
}

// A bytea in the text form of results: "\x" and two hex digits a byte.
std::string decodeBytea(const char *text, int length) {
    if (length < 2 || text[0] != '\\' || text[1] != 'x')
        throw StoreError("The database answered a byte string in an unknown form.");
    std::string bytes;
    bytes.reserve(static_cast<std::size_t>(length - 2) / 2);
    // \x4a6f has length 6: the pairs at 2 and 4 give 4*16+10 = 74 and 6*16+15 = 111, the bytes of
    // "Jo".
    for (int i = 2; i + 1 < length; i += 2) {
        const int high = hexDigit(text[i]);
        const int low = hexDigit(text[i + 1]);
        if (high < 0 || low < 0)
            throw StoreError("The database answered a byte string in an unknown form.");
        bytes.push_back(static_cast<char>(high * 16 + low));
    }
    return bytes;
}

class PostgresConnection;

// One prepared statement with its parameters and its current result. Values stay bound over
// reset(), so a caller may rebind only what changes.
class PostgresStatement final : public Statement {
public:
    PostgresStatement(PostgresConnection &connection, std::string name, int count)
        : connection_(connection), name_(std::move(name)), values_(static_cast<std::size_t>(count)),
          bound_(values_.size(), false), formats_(values_.size(), textFormat) {}
    ~PostgresStatement() override;

    void bindInteger(int index, std::int64_t value) override { set(index, std::to_string(value), textFormat); }
    void bindText(int index, std::string_view value) override { set(index, std::string(value), textFormat); }
    // Sent in binary form with its length, so zero bytes survive and nothing needs escaping.
    void bindBlob(int index, const void *data, std::size_t size) override {
        set(index, std::string(static_cast<const char *>(data), size), binaryFormat);
    }
    // The old value stays in its slot but is not sent; slot() is called for its range check alone.
    void bindNull(int index) override {
        slot(index);
        bound_[static_cast<std::size_t>(index - 1)] = false;
    }
    // Executes on the first call only, then moves through the rows already fetched. After the last
    // row, reset() is needed before the statement runs again.
    bool step() override {
        if (!result_)
            execute();
        return ++row_ < rows_;
    }
    // Unlike step(), executes on each call. PQcmdTuples gives an empty string for a command that
    // counts no rows, which leaves the count at 0.
    int run() override {
        execute();
        const char *changed = PQcmdTuples(result_.get());
        int count = 0;
        std::from_chars(changed, changed + std::strlen(changed), count);
        return count;
    }
    // Valid only after step() returned true. Types not listed read as text, among them numeric,
    // which is what PostgreSQL's sum() of int8 values returns.
    ValueKind kind(int column) override {
        if (PQgetisnull(result_.get(), row_, column))
            return ValueKind::null;
        switch (PQftype(result_.get(), column)) {
        case byteaType: return ValueKind::blob;
        case 20: // int8
        case 21: // int2
        case 23: // int4
        case boolType: return ValueKind::integer;
        default: return ValueKind::text;
        }
    }
    // Results arrive as text, so a bool is "t" or "f" and becomes 1 or 0. A null has length 0 and
    // reads as 0; only kind() tells it from a stored zero.
    std::int64_t integer(int column) override {
        const char *text = PQgetvalue(result_.get(), row_, column);
        const int length = PQgetlength(result_.get(), row_, column);
        if (PQftype(result_.get(), column) == boolType)
            return length > 0 && text[0] == 't' ? 1 : 0;
        std::int64_t value = 0;
        std::from_chars(text, text + length, value);
        return value;
    }
    // A bytea is decoded to its raw bytes. Its null arrives as an empty string, which
    // decodeBytea() refuses, so kind() has to be asked first.
    std::string text(int column) override {
        const char *text = PQgetvalue(result_.get(), row_, column);
        const int length = PQgetlength(result_.get(), row_, column);
        if (PQftype(result_.get(), column) == byteaType)
            return decodeBytea(text, length);
        return std::string(text, static_cast<std::size_t>(length));
    }
    void reset() override {
        result_.reset();
        row_ = -1;
        rows_ = 0;
    }

private:
    // Parameters count from 1, as in the SQL text: index 1 is slot 0.
    std::size_t slot(int index) {
        if (index < 1 || static_cast<std::size_t>(index) > values_.size())
            throw StoreError("A statement was given a value it has no place for.");
        return static_cast<std::size_t>(index - 1);
    }
    void set(int index, std::string value, int format) {
        const std::size_t at = slot(index);
        values_[at] = std::move(value);
        bound_[at] = true;
        formats_[at] = format;
    }
    void execute();

public:
    // For a pipeline of statements (PostgresConnection::runTogether).
    bool send(PGconn *connection) {
        const Values bound = values();
        return PQsendQueryPrepared(connection, name_.c_str(), static_cast<int>(values_.size()), bound.pointers.data(),
                                   bound.lengths.data(), formats_.data(), textFormat) == 1;
    }
    // With a result in place, the next step() goes straight to its first row and does not execute
    // again.
    void receive(Result result) {
        result_ = std::move(result);
        row_ = -1;
        rows_ = PQntuples(result_.get());
    }

private:
    struct Values {
        std::vector<const char *> pointers;
        std::vector<int> lengths;
    };
    Values values() const {
        Values out{std::vector<const char *>(values_.size()), std::vector<int>(values_.size())};
        for (std::size_t i = 0; i < values_.size(); ++i) {
            // A null pointer is libpq's SQL NULL. The pointers refer into values_, so binding
            // again before the send would invalidate them.
            out.pointers[i] = bound_[i] ? values_[i].c_str() : nullptr;
            out.lengths[i] = static_cast<int>(values_[i].size());
        }
        return out;
    }

    PostgresConnection &connection_;
    std::string name_;
    std::vector<std::string> values_;
    std::vector<bool> bound_; // false: NULL
    std::vector<int> formats_;
    Result result_;
    // Stands before the first row, so that step() can advance before it compares.
    int row_ = -1;
    int rows_ = 0;
};

// Round trips are most of what a short transaction costs, so the connection saves two of them: BEGIN goes
// out in one pipeline with the transaction's first statement, and a read-only transaction's COMMIT is sent
// without waiting for its answer, which the connection's next use collects (nothing a read did can fail
// to commit).
class PostgresConnection final : public Connection {
public:
    explicit PostgresConnection(const std::string &uri) : connection_(open(uri)) {}
    ~PostgresConnection() override {
        // Set first, because destroying the notifier calls forget(), which would otherwise queue a
        // name that no one will deallocate.
        closing_ = true;
        notifier_.reset();
        PQfinish(connection_);
    }

    Dialect dialect() const override { return Dialect::postgresql; }

    // The null type list leaves the parameter types to the server, which infers them from the SQL.
    // A waiting BEGIN stays waiting, since prepared statements belong to the session and not to a
    // transaction.
    std::unique_ptr<Statement> prepare(const std::string &sql) override {
        settle();
        int count = 0;
        const std::string numbered = numberedPlaceholders(sql, count);
        std::string name = "s" + std::to_string(++named_);
        Result result(PQprepare(connection_, name.c_str(), numbered.c_str(), 0, nullptr));
        if (!succeeded(result.get()))
            fail(connection_, result.get(), false);
        return std::make_unique<PostgresStatement>(*this, std::move(name), count);
    }

    // Goes through PQexec, which accepts several statements in one string, as a prepared statement
    // cannot. The waiting BEGIN has to be sent on its own first.
    void script(const std::string &sql) override {
        settle();
        sendBegin();
        run(sql, false);
    }

    void begin(Access access) override {
        settle();
        // Statements prepared apart and no longer used are dropped here, outside any transaction.
        for (const std::string &name : unused_)
            run("DEALLOCATE " + name, false);
        unused_.clear();
        // A write is serializable: what it read stays true until it commits, or the commit fails and the
        // transaction runs again. A read sees one snapshot throughout and never waits for a write.
        begin_ = access == Access::write ? "BEGIN ISOLATION LEVEL SERIALIZABLE"
                                         : "BEGIN ISOLATION LEVEL REPEATABLE READ READ ONLY";
        reading_ = access != Access::write;
    }

    void commit() override {
        settle();
        if (!begin_.empty()) { // nothing ran
            begin_.clear();
            reading_ = false;
            return;
        }
        const bool reading = std::exchange(reading_, false);
        // Only a healthy read takes the short way. One in error waits for the answer below, where
        // the rollback shows; so does a read whose COMMIT could not be sent.
        if (reading && PQtransactionStatus(connection_) == PQTRANS_INTRANS) {
            committing_ = PQsendQuery(connection_, "COMMIT") == 1;
            if (committing_)
                return;
        }
        Result result(PQexec(connection_, "COMMIT"));
        if (!succeeded(result.get()))
            fail(connection_, result.get(), true);
        // A transaction in error ends with a rollback that COMMIT reports as its own status.
        if (std::strcmp(PQcmdStatus(result.get()), "ROLLBACK") == 0)
            throw StoreError("The database undid a transaction that had failed.");
    }

    // A BEGIN that never went out is just forgotten. On a lost connection or an idle session there
    // is nothing left to undo, and the result of ROLLBACK is dropped because this must not throw.
    void rollback() noexcept override {
        settle();
        begin_.clear();
        reading_ = false;
        if (PQstatus(connection_) != CONNECTION_OK || PQtransactionStatus(connection_) == PQTRANS_IDLE)
            return;
        Result result(PQexec(connection_, "ROLLBACK"));
    }

    bool inTransaction() override {
        // A waiting BEGIN counts as a transaction for the caller, although the server has not seen
        // it yet.
        if (!begin_.empty())
            return true;
        // Must come before the status test: until its answer is collected, the COMMIT makes libpq
        // report an active command, which would count as a transaction.
        if (committing_)
            return false; // a read's COMMIT on its way
        const PGTransactionStatusType status = PQtransactionStatus(connection_);
        // A failed transaction still counts, since it has to be rolled back before the session can
        // be used again.
        return status == PQTRANS_INTRANS || status == PQTRANS_INERROR || status == PQTRANS_ACTIVE;
    }

    bool usable() override { return !broken_ && PQstatus(connection_) == CONNECTION_OK; }

    // The statement is prepared at the first use and kept. PostgreSQL delivers a notification only
    // when its transaction commits, so listeners never wake for work that was undone.
    void notify(const std::string &key) override {
        if (!notifier_)
            notifier_ = prepare(std::string("SELECT pg_notify('") + relayChannel + "', ?)");
        notifier_->bindText(1, key);
        notifier_->run();
        notifier_->reset();
    }

    // Called from the statement's destructor, perhaps inside a transaction, where a failed one
    // would refuse DEALLOCATE. The name is therefore only noted, and begin() drops it.
    void forget(const std::string &name) {
        if (!closing_)
            unused_.push_back(name);
    }

    [[noreturn]] void refused(const PGresult *result) { fail(connection_, result, false); }

    // Sends all the statements before it reads any answer, so they share one round trip. Each must
    // have been prepared on this connection, because the casts below are unchecked. Fewer than two
    // are left for their own step() or run(), as there is nothing to save.
    void runTogether(const std::vector<Statement *> &statements) override {
        settle();
        if (statements.size() < 2)
            return;
        if (PQenterPipelineMode(connection_) != 1)
            fail(connection_, nullptr, false);
        const bool beginning = !begin_.empty();
        bool sent = !beginning || PQsendQueryParams(connection_, begin_.c_str(), 0, nullptr, nullptr, nullptr, nullptr,
                                                    textFormat) == 1;
        begin_.clear();
        for (Statement *statement : statements)
            sent = sent && static_cast<PostgresStatement *>(statement)->send(connection_);
        sent = sent && PQpipelineSync(connection_) == 1;
        // The answers in order, each followed by its end; then the pipeline's end.
        const auto next = [&] {
            // Each statement's results end with a null from PQgetResult, which has to be read
            // before the next statement's answer can be reached.
            Result answer(PQgetResult(connection_));
            while (PGresult *more = PQgetResult(connection_))
                PQclear(more);
            return answer;
        };
        if (!sent) {
            // Half a pipeline went out: nothing on this connection can be trusted any more.
            broken_ = true;
            fail(connection_, nullptr, false);
        }
        Result begun = beginning ? next() : Result();
        std::vector<Result> answers;
        for (std::size_t i = 0; i < statements.size(); ++i)
            answers.push_back(next());
        while (PGresult *end = PQgetResult(connection_)) {
            const bool synced = PQresultStatus(end) == PGRES_PIPELINE_SYNC;
            PQclear(end);
            if (synced)
                break;
        }
        // Leaves pipeline mode before any failure is thrown, because PQexec, which rollback()
        // uses, is not allowed in it.
        PQexitPipelineMode(connection_);
        if (beginning && (!begun || !succeeded(begun.get())))
            fail(connection_, begun.get(), false);
        // After an error the server skips the rest of the pipeline, so the first failed answer in
        // order is the one with the real message.
        for (Result &answer : answers)
            if (!answer || !succeeded(answer.get()))
                fail(connection_, answer.get(), false);
        // Results are handed over only once all have succeeded, so a failure leaves no statement
        // with a result from this call.
        for (std::size_t i = 0; i < statements.size(); ++i)
            static_cast<PostgresStatement *>(statements[i])->receive(std::move(answers[i]));
    }

    // Runs a prepared statement; the first of a transaction goes out together with its BEGIN.
    Result execute(const std::string &name, int count, const char *const *values, const int *lengths,
                   const int *formats) {
        settle();
        if (begin_.empty())
            return Result(PQexecPrepared(connection_, name.c_str(), count, values, lengths, formats, textFormat));
        const std::string begin = std::move(begin_);
        begin_.clear();
        if (PQenterPipelineMode(connection_) != 1)
            fail(connection_, nullptr, false);
        // BEGIN goes through PQsendQueryParams because libpq does not allow PQsendQuery in
        // pipeline mode.
        const bool sent =
            PQsendQueryParams(connection_, begin.c_str(), 0, nullptr, nullptr, nullptr, nullptr, textFormat) == 1 &&
            PQsendQueryPrepared(connection_, name.c_str(), count, values, lengths, formats, textFormat) == 1 &&
            PQpipelineSync(connection_) == 1;
        // The answers in order: BEGIN's, the statement's, then the pipeline's end.
        Result begun;
        Result answer;
        for (Result *slot : {&begun, &answer}) {
            slot->reset(PQgetResult(connection_));
            while (PGresult *more = PQgetResult(connection_))
                PQclear(more);
        }
        // The sync result must be consumed too, or PQexitPipelineMode would refuse to leave.
        while (PGresult *end = PQgetResult(connection_)) {
            const bool synced = PQresultStatus(end) == PGRES_PIPELINE_SYNC;
            PQclear(end);
            if (synced)
                break;
        }
        PQexitPipelineMode(connection_);
        // Only a failed send or BEGIN is raised here; the statement's own failure goes back in the
        // answer, for the caller to test.
        if (!sent || !begun || !succeeded(begun.get()))
            fail(connection_, begun.get(), false);
        return answer;
    }

private:
    // Collects the answer of a read's COMMIT sent earlier.
    void settle() {
        if (!committing_)
            return;
        committing_ = false;
        while (PGresult *result = PQgetResult(connection_))
            PQclear(result);
    }

    // A statement outside the pipeline needs the transaction begun first.
    void sendBegin() {
        if (begin_.empty())
            return;
        // Cleared before it is sent, so that a BEGIN that fails is not sent again by the next
        // statement; a moved-from string need not be empty.
        const std::string begin = std::move(begin_);
        begin_.clear();
        run(begin, false);
    }

    void run(const std::string &sql, bool committing) {
        Result result(PQexec(connection_, sql.c_str()));
        if (!succeeded(result.get()))
            fail(connection_, result.get(), committing);
    }

    PGconn *connection_;
    int named_ = 0;
    std::vector<std::string> unused_;
    std::unique_ptr<Statement> notifier_;
    std::string begin_; // the BEGIN the next statement brings along
    bool reading_ = false;
    bool committing_ = false; // a read's COMMIT was sent and its answer not collected yet
    bool broken_ = false;
    bool closing_ = false;
};

PostgresStatement::~PostgresStatement() { connection_.forget(name_); }

void PostgresStatement::execute() {
    result_.reset();
    row_ = -1;
    rows_ = 0;
    const Values bound = values();
    result_ = connection_.execute(name_, static_cast<int>(values_.size()), bound.pointers.data(), bound.lengths.data(),
                                  formats_.data());
    if (!succeeded(result_.get())) {
        // Takes the result out of the statement before refused() throws, so that a later step()
        // executes again and does not read the failed result.
        const Result failed(result_.release());
        connection_.refused(failed.get());
    }
    rows_ = PQntuples(result_.get());
}

} // namespace

std::unique_ptr<Connection> connectPostgres(const std::string &uri) {
    return std::make_unique<PostgresConnection>(uri);
}

// Turns "a = ? AND b = '?' AND c = ?" into "a = $1 AND b = '?' AND c = $2" with a count of 2. Only
// quoted text is skipped, so a question mark in an SQL comment or an operator would be numbered as
// well.
std::string numberedPlaceholders(const std::string &sql, int &count) {
    std::string out;
    out.reserve(sql.size() + 16);
    count = 0;
    char quote = 0;
    for (std::size_t i = 0; i < sql.size(); ++i) {
        const char c = sql[i];
        if (quote) {
            out.push_back(c);
            if (c == quote)
                quote = 0; // a doubled quote closes and opens again
            continue;
        }
        if (c == '\'' || c == '"') {
            quote = c;
            out.push_back(c);
        } else if (c == '?') {
            out += "$" + std::to_string(++count);
        } else {
            out.push_back(c);
        }
    }
    return out;
}

// Owns the listening connection. drop() clears the pointer, so it can be called again, and a null
// pointer tells run() to reconnect.
struct Notifications::Listening {
    PGconn *connection = nullptr;
    ~Listening() { drop(); }
    void drop() {
        if (connection)
            PQfinish(connection);
        connection = nullptr;
    }
};

namespace {

PGconn *listenOn(const std::string &uri) {
    PGconn *connection = open(uri);
    Result result(PQexec(connection, (std::string("LISTEN ") + relayChannel).c_str()));
    if (!succeeded(result.get())) {
        const std::string why = withoutNewline(PQerrorMessage(connection));
        PQfinish(connection);
        throw StoreError("Cannot listen for the relay's notifications: " + why);
    }
    return connection;
}

} // namespace

Notifications::Notifications(std::string uri, Signals &signals)
    : uri_(std::move(uri)), signals_(signals), listening_(std::make_unique<Listening>()) {
    // The first connection is made in the constructor, so a wrong URI throws to the caller; later
    // losses are handled inside the thread.
    listening_->connection = listenOn(uri_);
    stop_ = ::eventfd(0, EFD_CLOEXEC);
    if (stop_ < 0)
        throw std::runtime_error("Cannot start the relay's listener.");
    thread_ = std::thread([this] { run(); });
}

Notifications::~Notifications() {
    // Makes stop_ readable, which ends the poll in run(). The thread is joined before the
    // descriptor is closed, so it never polls a closed one.
    const std::uint64_t one = 1;
    if (::write(stop_, &one, sizeof one) < 0) {
        // The thread then ends with the process.
    }
    if (thread_.joinable())
        thread_.join();
    ::close(stop_);
}

void Notifications::run() {
    for (;;) {
        PGconn *connection = listening_->connection;
        // The revents start at 0, so after an interrupted poll neither descriptor looks ready.
        pollfd waits[2] = {{stop_, POLLIN, 0}, {connection ? PQsocket(connection) : -1, POLLIN, 0}};
        const int ready = ::poll(waits, connection ? 2 : 1, connection ? -1 : reconnectPauseMs);
        if (ready < 0 && errno != EINTR)
            return;
        if (waits[0].revents)
            return;
        if (!connection) {
            try {
                listening_->connection = listenOn(uri_);
                // Notifications sent while disconnected are lost, so all waiters have to look
                // again. This comes after LISTEN: in the other order, a change between the two
                // would go unnoticed.
                signals_.wakeAll();
            } catch (const std::exception &) {
                // Tried again after the pause.
            }
            continue;
        }
        if (!waits[1].revents)
            continue;
        if (!PQconsumeInput(connection)) {
            // The next pass finds no connection, waits out the pause and tries to reconnect;
            // waking everyone now keeps them from relying on a dead listener meanwhile.
            listening_->drop();
            signals_.wakeAll();
            continue;
        }
        // One read can bring several notifications, and poll would not report those already taken
        // from the socket, so the queue is emptied here. The payload lies inside the notice, so it
        // is used before the notice is freed.
        while (PGnotify *notice = PQnotifies(connection)) {
            signals_.wake(notice->extra);
            PQfreemem(notice);
        }
    }
}

} // namespace tl::service
