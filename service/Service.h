// The HTTP front of the service: routes below "/v1/", the account page, start and stop.
#pragma once

#include <memory>
#include <string>
#include <thread>

#include "Options.h"

namespace httplib {
class Server;
}

namespace tl::service {

struct Backend;

constexpr std::size_t maxBodyBytes = 128 * 1024;
constexpr const char *apiPrefix = "/v1/";
constexpr const char *accountPagePath = "/account";

class Service {
public:
    explicit Service(Options options);
    ~Service();
    Service(const Service &) = delete;
    Service &operator=(const Service &) = delete;

    // Binds (port 0 picks a free one), starts serving on a thread and returns the port.
    int start();
    // Wakes waiting relay pulls first, then stops the server and joins its thread.
    void stop();
    int port() const { return port_; }
    bool secure() const;
    std::string baseUrl() const;
    Backend &backend() { return *backend_; }

private:
    void routes();

    std::unique_ptr<Backend> backend_;
    std::unique_ptr<httplib::Server> server_;
    std::thread thread_;
    int port_ = 0;
};

} // namespace tl::service
