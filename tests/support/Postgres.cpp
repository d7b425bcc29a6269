// SPDX-License-Identifier: GPL-3.0-or-later
#include "Postgres.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <mutex>
#include <random>
#include <stdexcept>

#include <libpq-fe.h>
#include <unistd.h>

namespace tl::test {
namespace {

// Finds the test cluster through the environment, starts a private one on first need, and creates
// and drops databases in it with one short connection per statement. Every URI is built from the
// cluster's folder, which is also its socket directory, so merely asking for a URI can start the
// private cluster. That cluster is a static object and ends with the process.
constexpr const char *variable = "TL_TEST_POSTGRES";
constexpr const char *privateCluster = "private";
constexpr const char *initdb = "/usr/lib/postgresql/15/bin/initdb";
// The socket name PostgreSQL uses for port 5432. The URIs name no port, so libpq's default has to
// agree with it.
constexpr const char *socketName = ".s.PGSQL.5432";
constexpr const char *superuser = "postgres";

std::string script() { return std::string(TL_POSTGRES_CLUSTER_SCRIPT); }

// A cluster this process started: stopped and removed when the process ends.
struct OwnCluster {
    std::string folder;
    ~OwnCluster() {
        if (!folder.empty() && std::system(("'" + script() + "' stop '" + folder + "' >/dev/null 2>&1").c_str()) != 0)
            std::fprintf(stderr, "The test PostgreSQL cluster in %s did not stop.\n", folder.c_str());
    }
};

std::string startOwn() {
    // Both are shared by the whole process: callers arriving together wait here, and all but the
    // first get the folder already started.
    static std::mutex mutex;
    static OwnCluster own;
    std::lock_guard<std::mutex> guard(mutex);
    if (!own.folder.empty())
        return own.folder;
    char folder[] = "/tmp/tl-postgres-XXXXXX";
    if (!::mkdtemp(folder))
        throw std::runtime_error("no temporary folder for the PostgreSQL cluster");
    std::filesystem::remove(folder); // the script makes it, for the cluster's user
    if (std::system(("'" + script() + "' start '" + folder + "' >&2").c_str()) != 0)
        throw std::runtime_error("the test PostgreSQL cluster did not start");
    // Set only after a successful start, so a failed one is tried again by the next call and
    // leaves the destructor nothing to stop.
    own.folder = folder;
    return own.folder;
}

std::string folder() {
    const char *value = std::getenv(variable);
    if (!value || !*value)
        throw std::runtime_error("TL_TEST_POSTGRES is not set");
    if (std::string(value) == privateCluster)
        return startOwn();
    return value;
}

std::string uriOf(const std::string &database) {
    return "postgresql://" + std::string(superuser) + "@/" + database + "?host=" + folder();
}

struct Closer {
    void operator()(PGconn *connection) const { PQfinish(connection); }
};

// For statements that return no rows; a SELECT would count as refused. It connects to the
// maintenance database because PostgreSQL cannot drop the database a session is connected to.
void run(const std::string &sql) {
    std::unique_ptr<PGconn, Closer> connection(PQconnectdb(clusterUri().c_str()));
    if (PQstatus(connection.get()) != CONNECTION_OK)
        throw std::runtime_error(std::string("cannot reach the test PostgreSQL cluster: ") +
                                 PQerrorMessage(connection.get()));
    PGresult *result = PQexec(connection.get(), sql.c_str());
    const bool ok = PQresultStatus(result) == PGRES_COMMAND_OK;
    // Copied before PQclear, which frees the message together with the result.
    const std::string error = ok ? std::string() : PQresultErrorMessage(result);
    PQclear(result);
    if (!ok)
        throw std::runtime_error("the test PostgreSQL cluster refused " + sql + ": " + error);
}

std::string databaseOf(const std::string &uri) {
    const auto slash = uri.find("@/");
    const auto question = uri.find('?');
    return uri.substr(slash + 2, question - slash - 2);
}

} // namespace

bool postgresWanted() {
    const char *value = std::getenv(variable);
    return value && *value;
}

std::string postgresUnavailable() {
    if (::access(initdb, X_OK) != 0)
        return std::string("PostgreSQL 15 is not installed (") + initdb +
               " is missing; scripts/bootstrap installs it): this test is skipped on PostgreSQL.";
    // Comes after the check for the binaries, because folder() may start a cluster. It throws when
    // the variable is unset, so ask postgresWanted() first.
    const std::string at = folder();
    if (!std::filesystem::exists(std::filesystem::path(at) / socketName))
        throw std::runtime_error("the test PostgreSQL cluster in " + at + " is not running");
    return {};
}

std::string clusterUri() { return uriOf(superuser); }

std::string createDatabase() {
    static std::atomic<int> counter{0};
    static const unsigned salt = std::random_device{}();
    // The process id, salt and counter keep names apart between and within processes: process 4711
    // with salt 1234567890 begins with t4711_67890_1. The leading letter lets the name stand
    // unquoted in SQL.
    const std::string name =
        "t" + std::to_string(::getpid()) + "_" + std::to_string(salt % 100000) + "_" + std::to_string(++counter);
    run("CREATE DATABASE " + name);
    return uriOf(name);
}

// FORCE ends sessions still connected, which would otherwise block the drop; IF EXISTS makes a
// second drop harmless.
void dropDatabase(const std::string &uri) { run("DROP DATABASE IF EXISTS " + databaseOf(uri) + " WITH (FORCE)"); }

} // namespace tl::test
