// SPDX-License-Identifier: GPL-3.0-or-later
// What every handler of the API works with: the request, its JSON body, the store and the settings.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "Json.h"
#include "Mail.h"
#include "Options.h"
#include "Relay.h"
#include "Store.h"
#include "Workers.h"

namespace httplib {
struct Request;
}

namespace tl::service {

// HTTP statuses the service answers with.
namespace status {
constexpr int ok = 200;
constexpr int badRequest = 400;
constexpr int unauthorized = 401;
constexpr int forbidden = 403;
constexpr int notFound = 404;
constexpr int timeout = 408;
constexpr int conflict = 409;
constexpr int tooLarge = 413;
constexpr int unprocessable = 422;
constexpr int tooMany = 429;
constexpr int internal = 500;
constexpr int unavailable = 503;
} // namespace status

// A refusal: the status and a short developer-facing text (never a secret), with the seconds to wait
// before retrying where there is a wait (Retry-After).
class ApiError : public std::runtime_error {
public:
    ApiError(int status, const std::string &text, std::int64_t retryAfter = 0)
        : std::runtime_error(text), status_(status), retryAfter_(retryAfter) {}
    int status() const { return status_; }
    std::int64_t retryAfter() const { return retryAfter_; }

private:
    int status_;
    std::int64_t retryAfter_;
};

struct Backend {
    explicit Backend(Options settings);
    std::int64_t now() const { return options.clock ? options.clock() : systemNow(); }

    Options options;
    Store store;
    Relay relay;
    std::unique_ptr<Mailer> mailer; // with a relay, while the service runs
    // Checks the password against an account's stored hash, or spends as long on none (no such account).
    // Nothing when too many checks are queued already.
    std::optional<bool> checkPassword(const std::string *stored, const std::string &password);

private:
    // Each check takes a core and 19 MiB, and the memory stays with the thread that ran it: checks run
    // on threads of their own, as many as the machine has cores.
    Workers passwordWorkers_;
    std::atomic<int> passwordChecks_{0}; // queued or running
};

struct Account {
    std::int64_t id = 0;
    std::string email;
    bool admin = false;
};

struct Session {
    std::string hash;
    Account account;
    std::int64_t idle = 0;
    std::int64_t expires = 0;
};

struct Call {
    Call(Backend &b, const httplib::Request &r, const Json &j, std::string p)
        : backend(b), request(r), body(j), project(std::move(p)) {}

    Backend &backend;
    const httplib::Request &request;
    const Json &body;
    std::string project;              // for protected paths
    std::vector<std::string> cookies; // Set-Cookie fields of the answer

    // Runs one step of the handler in a transaction of its own. A read step sees one snapshot, in parallel
    // with other steps; a write step is serializable with every other, so whatever it reads stays true
    // until it commits: with SQLite it holds the single writer (BEGIN IMMEDIATE), with PostgreSQL it is
    // SERIALIZABLE and runs again, from the start, when it lost a race with another instance's or thread's
    // step. A refusal (ApiError) keeps what the step wrote before it, such as a counted failure; any other
    // failure undoes the whole step. The work must therefore leave nothing behind outside the store that a
    // second run would repeat: cookies set by an undone run are dropped, and what it put elsewhere is taken
    // back through undone().
    void step(Access access, const std::function<void()> &work);
    // Within a step: runs when the step's transaction is undone (before a second run, or for good).
    void undone(std::function<void()> undo);
    // The connection of the running step.
    Link &db();
    bool writing() const { return writing_; }
    std::int64_t now() const { return backend.now(); }
    const Options &options() const { return backend.options; }

    // The signed-in session of the bearer token; 401 when missing, unknown or expired. Within a step.
    Session session();
    std::optional<std::string> cookie(const std::string &name) const;
    // The client's address: the connection's, or the one a trusted proxy forwarded.
    std::string client() const;
    std::string header(const std::string &name) const;

    // Body members by type; 400 when missing or of another type.
    const std::string &text(const char *name) const;
    bool flag(const char *name) const;
    std::int64_t integer(const char *name) const;
    const Json::Array &list(const char *name) const;

private:
    void runUndos() noexcept;

    Link *db_ = nullptr;
    bool writing_ = false;
    std::vector<std::function<void()>> undos_;
};

// Lower-case ASCII, surrounding white space removed.
std::string normalEmail(const std::string &text);
bool plausibleEmail(const std::string &email);
// A name or label: not blank, at most maxBytes of UTF-8, no control characters.
bool goodName(const std::string &name, std::size_t maxBytes, bool allowEmpty = false);
std::string formatTime(std::int64_t seconds);

constexpr std::size_t maxNameBytes = 80;
constexpr std::size_t maxEmailBytes = 254;

// Handlers by family; each registers its paths below "/v1/".
using Handler = Json (*)(Call &);
struct Route {
    const char *path;
    Handler handler;
    Access access;
};
std::vector<Route> signInRoutes();
std::vector<Route> projectRoutes();
std::vector<Route> directoryRoutes();
std::vector<Route> protectedRoutes(); // paths relative to "protected/<project>/"

} // namespace tl::service
