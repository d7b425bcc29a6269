// SPDX-License-Identifier: GPL-3.0-or-later
#include "Api.h"

#include <chrono>
#include <ctime>
#include <future>
#include <thread>

#include <httplib.h>

#include "Address.h"
#include "Crypto.h"
#include "Secrets.h"

namespace tl::service {
namespace {

// Carries a request's headers and body to the store: Call reads and checks the input, and step()
// runs a handler's work in a transaction, again if need be. Within a step the work reaches the
// store through db(), which session() uses too, so both need a running step. Refusals leave as
// ApiError, which step() treats as an answer to commit, not as a failure to undo. Backend holds
// what calls share and limits the password checks that run or wait at one time.
constexpr const char *bearerPrefix = "Bearer ";
constexpr std::size_t tokenBytes = 32;
constexpr int maxPasswordChecks = 256; // queued or running

[[noreturn]] void missing(const char *name, const char *type) {
    throw ApiError(status::badRequest, std::string("The member \"") + name + "\" must be " + type + ".");
}

} // namespace

std::int64_t systemNow() {
    return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch())
        .count();
}

// Members are built in the order Api.h declares them. By then settings has been moved from, so the
// store and the relay read the options member instead.
Backend::Backend(Options settings)
    : options(std::move(settings)),
      store(Location(options.data, options.database, options.secretsKey), Opening::create, options.threads),
      relay(store, {options.pullsPerAccount, options.waitingPulls}),
      passwordWorkers_(static_cast<int>(std::thread::hardware_concurrency())) {
    // A key that does not open this database's secrets stops the service before it serves anyone.
    store.secrets();
}

std::optional<bool> Backend::checkPassword(const std::string *stored, const std::string &password) {
    // The slot is taken before the comparison, so two threads cannot both get the last one: the
    // 256th check goes ahead, the 257th gives its slot back and gets nothing.
    if (++passwordChecks_ > maxPasswordChecks) {
        --passwordChecks_;
        return std::nullopt;
    }
    // The job owns the promise: a job dropped at shutdown breaks it, and the wait below ends.
    auto result = std::make_shared<std::promise<bool>>();
    auto outcome = result->get_future();
    // The job refers to the caller's password and stored hash without copying them, which holds
    // only because this method waits for the job before it returns.
    passwordWorkers_.submit([result, stored, &password] {
        try {
            if (stored) {
                // Named in full, as the plain name would find this member function instead.
                result->set_value(tl::service::checkPassword(*stored, password));
            } else {
                checkNoPassword(password);
                result->set_value(false);
            }
        } catch (...) {
            result->set_exception(std::current_exception());
        }
    });
    // Gives the slot back on return and also when get() throws.
    struct Done {
        std::atomic<int> &count;
        ~Done() { --count; }
    } done{passwordChecks_};
    {
        const Workers::Waiting aside;
        outcome.wait();
    }
    return outcome.get();
}

void Call::step(Access access, const std::function<void()> &work) {
    if (db_)
        throw std::logic_error("A store step cannot start inside another.");
    Store &store = backend.store;
    const bool write = access == Access::write;
    for (int attempt = 1;; ++attempt) {
        // Cookies added by earlier steps of the same call stay; resizing back to this count drops
        // just those of the failed run.
        const std::size_t cookiesBefore = cookies.size();
        try {
            Store::Lease lease = store.lease(access);
            Connection &connection = lease.link().connection();
            // Declared after the lease, so destroyed before it: db_ is null again before the lease
            // ends. The undo functions run later, in the outer handlers, and so cannot use db().
            struct Leave {
                Call &call;
                ~Leave() {
                    call.db_ = nullptr;
                    call.writing_ = false;
                }
            } leave{*this};
            connection.begin(access);
            db_ = &lease.link();
            writing_ = write;
            try {
                work();
            } catch (const ApiError &) {
                // If this commit throws a StoreError, that replaces the refusal, and the outer
                // handler undoes the run and may repeat it.
                connection.commit();
                undos_.clear();
                throw;
            } catch (...) {
                connection.rollback();
                throw;
            }
            connection.commit();
            // Once committed, the run stands, so a later step's failure must not take it back.
            undos_.clear();
            return;
        } catch (const ApiError &) {
            throw;
        } catch (const StoreError &error) {
            runUndos();
            cookies.resize(cookiesBefore);
            if (!error.retry())
                throw;
            // This ApiError leaves step() at once: what one handler throws is not caught by the
            // handlers beside it.
            if (attempt >= Store::maxAttempts)
                throw ApiError(status::unavailable, "The service is busy; try again shortly.");
        } catch (...) {
            runUndos();
            cookies.resize(cookiesBefore);
            throw;
        }
        Store::pauseBefore(attempt + 1);
    }
}

void Call::undone(std::function<void()> undo) { undos_.push_back(std::move(undo)); }

// The list is swapped out first, so a second run starts with an empty one. It runs backwards:
// after A then B, B is taken back before A, on which it may build.
void Call::runUndos() noexcept {
    std::vector<std::function<void()>> undos;
    undos.swap(undos_);
    for (auto it = undos.rbegin(); it != undos.rend(); ++it) {
        try {
            (*it)();
        } catch (...) {
            // Each undo is best effort; the next still runs.
        }
    }
}

Link &Call::db() {
    if (!db_)
        throw std::logic_error("The store is used outside a step.");
    return *db_;
}

Session Call::session() {
    const std::string authorization = header("Authorization");
    if (authorization.rfind(bearerPrefix, 0) != 0)
        throw ApiError(status::unauthorized, "Sign in first.");
    const std::string token = authorization.substr(std::char_traits<char>::length(bearerPrefix));
    if (!isHex(token, tokenBytes))
        throw ApiError(status::unauthorized, "Sign in first.");
    Session session;
    session.hash = sha256Hex(token);
    auto row =
        query(db(),
              "SELECT s.idle, s.expires, a.id, a.email, a.admin FROM sessions s JOIN accounts a ON a.id = s.account "
              "WHERE s.hash = ?",
              session.hash);
    if (!row.executeStep())
        throw ApiError(status::unauthorized, "The session has ended. Sign in again.");
    session.idle = row.getColumn(0).getInt64();
    // The end is exclusive: a session with expires 1000 is refused once now() is 1000.
    session.expires = row.getColumn(1).getInt64();
    session.account = {row.getColumn(2).getInt64(), row.getColumn(3).getString(), row.getColumn(4).getInt() != 0};
    // An ended session's row stays until the next sign-in clears ended ones: a read step cannot remove it.
    if (session.expires <= now())
        throw ApiError(status::unauthorized, "The session has ended. Sign in again.");
    return session;
}

std::optional<std::string> Call::cookie(const std::string &name) const {
    const std::string header = request.get_header_value("Cookie");
    std::size_t at = 0;
    // For "a=1; b=x=y" the pieces are "a=1" and " b=x=y". Leading spaces are cut and the split is
    // at the first =, so b yields "x=y". The first pair of that name wins, and a piece without =
    // is skipped.
    while (at < header.size()) {
        std::size_t end = header.find(';', at);
        if (end == std::string::npos)
            end = header.size();
        std::string pair = header.substr(at, end - at);
        const auto first = pair.find_first_not_of(' ');
        pair = first == std::string::npos ? std::string() : pair.substr(first);
        const auto equals = pair.find('=');
        if (equals != std::string::npos && pair.substr(0, equals) == name)
            return pair.substr(equals + 1);
        at = end + 1;
    }
    return std::nullopt;
}

std::string Call::header(const std::string &name) const { return request.get_header_value(name); }

std::string Call::client() const {
    std::string forwarded;
    const auto [first, last] = request.headers.equal_range("X-Forwarded-For");
    for (auto it = first; it != last; ++it)
        forwarded += (forwarded.empty() ? "" : ",") + it->second;
    return clientAddress(request.remote_addr, forwarded, options().trustedProxies);
}

const std::string &Call::text(const char *name) const {
    const Json *value = body.find(name);
    if (!value || !value->isString())
        missing(name, "a string");
    return value->string();
}

bool Call::flag(const char *name) const {
    const Json *value = body.find(name);
    if (!value || !value->isBool())
        missing(name, "a boolean");
    return value->boolean();
}

std::int64_t Call::integer(const char *name) const {
    const Json *value = body.find(name);
    if (!value || !value->isInteger())
        missing(name, "an integer");
    return value->integer();
}

const Json::Array &Call::list(const char *name) const {
    const Json *value = body.find(name);
    if (!value || !value->isArray())
        missing(name, "an array");
    return value->elements();
}

std::string normalEmail(const std::string &text) {
    const auto first = text.find_first_not_of(" \t\r\n");
    if (first == std::string::npos)
        return {};
    const auto last = text.find_last_not_of(" \t\r\n");
    std::string email = text.substr(first, last - first + 1);
    for (char &c : email)
        if (c >= 'A' && c <= 'Z')
            c = char(c - 'A' + 'a');
    return email;
}

// A check of form, not of existence: a single @ with text before it, then a domain with a dot
// inside. The domain "b.c" passes, while "b", ".c" and "b.c." fail.
bool plausibleEmail(const std::string &email) {
    if (email.empty() || email.size() > maxEmailBytes)
        return false;
    const auto at = email.find('@');
    if (at == 0 || at == std::string::npos || email.find('@', at + 1) != std::string::npos)
        return false;
    const std::string domain = email.substr(at + 1);
    const auto dot = domain.find('.');
    if (domain.empty() || dot == 0 || dot == std::string::npos || domain.back() == '.')
        return false;
    for (const char ch : email) {
        const auto c = static_cast<unsigned char>(ch);
        if (c <= 0x20 || c == 0x7F || c == ',' || c == ';' || c == '<' || c == '>' || c == '"')
            return false;
    }
    return true;
}

bool goodName(const std::string &name, std::size_t maxBytes, bool allowEmpty) {
    if (name.size() > maxBytes)
        return false;
    bool blank = true;
    for (const char ch : name) {
        // Unsigned, so that the bytes of UTF-8 letters, all above 0x7F, do not turn negative and
        // fail the 0x20 test.
        const auto c = static_cast<unsigned char>(ch);
        if (c < 0x20 || c == 0x7F)
            return false;
        if (c != ' ')
            blank = false;
    }
    // With allowEmpty an empty name passes, but one of spaces alone still fails; blank is true for
    // both, hence the separate test.
    return allowEmpty ? (name.empty() || !blank) : !blank;
}

std::string formatTime(std::int64_t seconds) {
    const std::time_t t = static_cast<std::time_t>(seconds);
    std::tm parts{};
    gmtime_r(&t, &parts);
    char buffer[32];
    std::strftime(buffer, sizeof buffer, "%Y-%m-%d %H:%M:%S UTC", &parts);
    return buffer;
}

} // namespace tl::service
