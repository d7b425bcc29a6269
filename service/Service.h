// SPDX-License-Identifier: GPL-3.0-or-later
// The HTTP front of the service: routes below "/v1/", the account page, start and stop.
#pragma once

#include <memory>
#include <string>

#include <openssl/types.h>

#include "Options.h"

namespace tl::service {

struct Backend;
class Connections;
class Engine;

constexpr std::size_t maxBodyBytes = 128 * 1024;
constexpr std::size_t maxHeadBytes = 16 * 1024;
constexpr const char *apiPrefix = "/v1/";
constexpr const char *healthPath = "/healthz";

class Service {
public:
    explicit Service(Options options);
    ~Service();
    Service(const Service &) = delete;
    Service &operator=(const Service &) = delete;

    // Binds (port 0 picks a free one) and listens, starts the connections' event thread and the workers,
    // and returns the port.
    int start();
    // Wakes waiting relay pulls first, then stops accepting, lets running handlers finish and closes every
    // connection.
    void stop();
    int port() const { return port_; }
    bool secure() const;
    std::string baseUrl() const;
    Backend &backend() { return *backend_; }

private:
    struct FreeTls {
        void operator()(SSL_CTX *context) const;
    };

    void routes();
    // This instance's own address of the account page, for mailed links where none is configured.
    std::string ownAccountPage() const;

    std::unique_ptr<Backend> backend_;
    std::unique_ptr<SSL_CTX, FreeTls> tls_;
    std::unique_ptr<Engine> engine_;
    std::unique_ptr<Connections> connections_;
    int port_ = 0;
};

} // namespace tl::service
