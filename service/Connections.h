// SPDX-License-Identifier: GPL-3.0-or-later
// The service's connections: one event thread accepts them, reads every request whole within its time
// limit and writes every answer, so that slow, idle and unread clients hold no worker; a worker gets a
// request only once all of it has arrived.
#pragma once

#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <string>

#include <openssl/types.h>

#include "Framing.h"

namespace tl::service {

// One request as a worker gets it, and where it came from.
struct Exchange {
    std::string request; // head and body, exactly as received
    std::string peer;    // numeric address of the client
    int peerPort = 0;
    std::string local;
    int localPort = 0;
    bool last = false; // the connection closes after this answer
};

// An answer as it goes out; `close` ends the connection after it.
struct Reply {
    std::string bytes;
    bool close = false;
};

struct ConnectionSettings {
    int workers = 1;
    int backlog = 1024;
    std::size_t maxConnections = 1024; // more wait in the backlog
    std::size_t maxRequests = 1000;    // on one connection
    FramingLimits limits;
    std::chrono::milliseconds requestTime{10000}; // a request's head and body, from its first byte
    std::chrono::milliseconds idleTime{5000};     // before the first request and between requests
    std::chrono::milliseconds writeTime{10000};   // writing an answer without progress
    std::chrono::milliseconds lingerTime{2000};   // reading what a client still sends after the last answer
    SSL_CTX *tls = nullptr;                       // TLS on every connection when set
};

class Connections {
public:
    using Serve = std::function<Reply(const Exchange &)>;
    // The whole answer to a request refused before it reached a worker (status and text).
    using Refuse = std::function<std::string(int status, const std::string &text)>;

    Connections(ConnectionSettings settings, Serve serve, Refuse refuse);
    ~Connections();
    Connections(const Connections &) = delete;
    Connections &operator=(const Connections &) = delete;

    // Binds and listens with the settings' backlog; port 0 picks a free one. Returns the port.
    int listen(const std::string &host, int port);
    // Starts the event thread and the workers.
    void start();
    // Stops accepting, lets running handlers finish, and closes every connection.
    void stop();

private:
    struct Loop;
    std::unique_ptr<Loop> loop_;
};

} // namespace tl::service
