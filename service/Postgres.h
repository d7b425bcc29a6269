// SPDX-License-Identifier: GPL-3.0-or-later
// PostgreSQL through libpq: connections for the store's pool, and the listener that hears, from every
// instance on the same database, which relay pulls to wake.
#pragma once

#include <atomic>
#include <memory>
#include <string>
#include <thread>

#include "Database.h"

namespace tl::service {

class Signals;

constexpr const char *relayChannel = "tessaloom_relay";

// Connects to the URI; a failure says why without repeating the URI, which may hold a password.
std::unique_ptr<Connection> connectPostgres(const std::string &uri);

// `?` placeholders as PostgreSQL's `$1`, `$2`, …; those inside quoted texts and names stay. Counts them.
std::string numberedPlaceholders(const std::string &sql, int &count);

// Listens on its own connection and thread; a lost connection is made again, and every waiter then looks
// again, since notifications sent meanwhile were missed.
class Notifications {
public:
    // Returns once listening; throws when the first connection fails.
    Notifications(std::string uri, Signals &signals);
    ~Notifications();
    Notifications(const Notifications &) = delete;
    Notifications &operator=(const Notifications &) = delete;

private:
    struct Listening;
    void run();

    std::string uri_;
    Signals &signals_;
    std::unique_ptr<Listening> listening_;
    int stop_ = -1; // an eventfd that ends the thread's wait
    std::thread thread_;
};

} // namespace tl::service
