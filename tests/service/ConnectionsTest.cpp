// SPDX-License-Identifier: GPL-3.0-or-later
// The service's connections under bad input and load: bodies bounded whatever their framing, slow and idle
// connections that hold no worker, requests that must arrive in time, and a backlog that holds a burst.
#include <chrono>
#include <cstring>
#include <vector>

#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include "Harness.h"

namespace tl::service::test {
namespace {

using Steady = std::chrono::steady_clock;
constexpr auto guardTime = std::chrono::seconds(10); // only ever reached when the behaviour is missing

// A raw client connection to the service.
class Raw {
public:
    explicit Raw(int port, bool blocking = true) {
        fd_ = ::socket(AF_INET, SOCK_STREAM | (blocking ? 0 : SOCK_NONBLOCK), 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(static_cast<uint16_t>(port));
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        const int result = ::connect(fd_, reinterpret_cast<sockaddr *>(&address), sizeof address);
        EXPECT_TRUE(result == 0 || errno == EINPROGRESS) << std::strerror(errno);
    }
    ~Raw() {
        if (fd_ >= 0)
            ::close(fd_);
    }
    Raw(const Raw &) = delete;
    Raw &operator=(const Raw &) = delete;

    int fd() const { return fd_; }
    void close() {
        ::close(fd_);
        fd_ = -1;
    }

    // False once the service has closed the connection.
    bool send(const std::string &bytes) {
        std::size_t sent = 0;
        while (sent < bytes.size()) {
            const ssize_t n = ::send(fd_, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
            if (n <= 0)
                return false;
            sent += static_cast<std::size_t>(n);
        }
        return true;
    }

    // Reads until `complete` says the text so far is whole, the service closes, or the guard time passes.
    std::string read(const std::function<bool(const std::string &)> &complete) {
        std::string in;
        const auto deadline = Steady::now() + guardTime;
        while (!complete(in) && Steady::now() < deadline) {
            pollfd p{fd_, POLLIN, 0};
            if (::poll(&p, 1, 100) <= 0)
                continue;
            char buffer[4096];
            const ssize_t n = ::recv(fd_, buffer, sizeof buffer, 0);
            if (n <= 0) {
                closed_ = true;
                break;
            }
            in.append(buffer, static_cast<std::size_t>(n));
        }
        return in;
    }
    // One answer with a Content-Length body.
    std::string answer() { return read(whole); }
    // Everything until the service closes.
    std::string rest() {
        return read([](const std::string &) { return false; });
    }
    bool closedByService() const { return closed_; }
    // Whether the service has closed it, without waiting.
    bool isOpen() {
        pollfd p{fd_, POLLIN, 0};
        if (::poll(&p, 1, 0) == 0)
            return true;
        char byte;
        return ::recv(fd_, &byte, 1, MSG_PEEK | MSG_DONTWAIT) > 0;
    }

    static bool whole(const std::string &in) {
        const auto end = in.find("\r\n\r\n");
        if (end == std::string::npos)
            return false;
        const auto field = in.find("Content-Length: ");
        if (field == std::string::npos || field > end)
            return true;
        return in.size() >= end + 4 + std::stoul(in.substr(field + 16));
    }

private:
    int fd_ = -1;
    bool closed_ = false;
};

int statusOf(const std::string &answer) {
    int status = 0;
    std::sscanf(answer.c_str(), "HTTP/1.1 %d", &status);
    return status;
}

std::string bodyOf(const std::string &answer) {
    const auto end = answer.find("\r\n\r\n");
    return end == std::string::npos ? std::string() : answer.substr(end + 4);
}

std::string request(const std::string &path, const std::string &fields, const std::string &body = {}) {
    return "POST /v1/" + path + " HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: application/json\r\n" + fields + "\r\n" +
           body;
}

std::string chunk(const std::string &data) {
    char size[32];
    std::snprintf(size, sizeof size, "%zx\r\n", data.size());
    return size + data + "\r\n";
}

const std::string wrongLogin = R"({"email":"nobody@example.com","password":"not the password"})";

class Connections : public ServiceTest {};

TEST_F(Connections, BodiesAreBoundedWhateverTheirFraming) {
    const std::string limit(maxBodyBytes, ' ');
    struct Case {
        const char *name;
        std::string head;
        std::string body; // sent in 4 KiB pieces while the service lets it
        int status;
    };
    const Case cases[] = {
        {"chunked within the limit", request("account/login", "Transfer-Encoding: chunked\r\n"),
         chunk(wrongLogin.substr(0, 10)) + chunk(wrongLogin.substr(10)) + "0\r\n\r\n", 401},
        {"chunked past the limit", request("account/login", "Transfer-Encoding: chunked\r\n"),
         chunk(limit) + chunk("x") + std::string(4u << 20, 'x'), 413},
        // Declared: refused before any of the body is sent.
        {"one chunk declared past the limit", request("account/login", "Transfer-Encoding: chunked\r\n") + "20001\r\n",
         "", 413},
        {"length declared past the limit", request("account/login", "Content-Length: 1073741824\r\n"), "", 413},
        {"another transfer coding", request("account/login", "Transfer-Encoding: gzip\r\n"), "", 501},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Raw raw(service_->port());
        ASSERT_TRUE(raw.send(c.head));
        for (std::size_t at = 0; at < c.body.size(); at += 4096) {
            pollfd p{raw.fd(), POLLIN, 0};
            if (::poll(&p, 1, 0) > 0)
                break; // answered already
            if (!raw.send(c.body.substr(at, 4096)))
                break;
        }
        const std::string answer = raw.answer();
        EXPECT_EQ(statusOf(answer), c.status) << answer;
        EXPECT_EQ(Json::parse(bodyOf(answer)).isObject(), true);
        if (c.status != 401) {
            EXPECT_NE(answer.find("Connection: close"), std::string::npos);
            raw.rest();
            EXPECT_TRUE(raw.closedByService()) << "a refused request ends its connection";
        }
    }
}

// Requests whose fields a proxy in front could read differently from this service are refused, whatever
// part of the head carries the ambiguity; a plain request with a tab in a value still reaches its handler.
TEST_F(Connections, RequestsAreHeldToTheLetter) {
    const std::string body = "{}";
    const std::string length = "Content-Length: 2\r\n";
    struct Case {
        const char *name;
        std::string fields;
        std::string body;
        int status;
    } cases[] = {
        {"a tab inside a value", length + "X-Note: a\tb\r\n", body, 401},
        {"a NUL in a value", length + std::string("X-Note: a\0b\r\n", 13), body, 400},
        {"a control character in a value",
         length + "X-Note: a\x01"
                  "b\r\n",
         body, 400},
        {"DEL in a value",
         length + "X-Note: a\x7f"
                  "b\r\n",
         body, 400},
        {"a lone CR in a value", length + "X-Note: a\rb\r\n", body, 400},
        {"an obsolete folding", length + "X-Note: a\r\n  folded\r\n", body, 400},
        {"a folding by a tab", length + "X-Note: a\r\n\tfolded\r\n", body, 400},
        {"Content-Length with Transfer-Encoding", length + "Transfer-Encoding: chunked\r\n", chunk(body) + chunk(""),
         400},
        {"two different lengths", length + "Content-Length: 3\r\n", body + " ", 400},
        {"a length with a sign", "Content-Length: +2\r\n", body, 400},
        {"a negative length", "Content-Length: -2\r\n", body, 400},
        {"a chunk size that overflows", "Transfer-Encoding: chunked\r\n", "1000000000000000000002\r\n" + body, 413},
        {"a space before the colon", "Content-Length : 2\r\n", body, 400},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Raw raw(service_->port());
        raw.send(request("account/me", c.fields, c.body));
        EXPECT_EQ(statusOf(raw.answer()), c.status);
    }
}

TEST_F(Connections, KeptConnectionsServeRequestsInOrder) {
    Raw raw(service_->port());
    // Two requests in one write, the second one's body split from its head.
    const std::string both = "GET /account HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n" +
                             request("account/login", "Content-Length: " + std::to_string(wrongLogin.size()) + "\r\n");
    ASSERT_TRUE(raw.send(both));
    const std::string first = raw.answer();
    EXPECT_EQ(statusOf(first), 200);
    EXPECT_NE(first.find("text/html"), std::string::npos);
    ASSERT_TRUE(raw.send(wrongLogin));
    EXPECT_EQ(statusOf(raw.answer()), 401);

    // A client that waits for "100 Continue" gets it once, then the answer.
    ASSERT_TRUE(raw.send(request(
        "account/login", "Expect: 100-continue\r\nContent-Length: " + std::to_string(wrongLogin.size()) + "\r\n")));
    const std::string interim =
        raw.read([](const std::string &in) { return in.find("\r\n\r\n") != std::string::npos; });
    EXPECT_EQ(interim.rfind("HTTP/1.1 100 Continue\r\n\r\n", 0), 0u) << interim;
    ASSERT_TRUE(raw.send(wrongLogin));
    const std::string final = raw.answer();
    EXPECT_EQ(statusOf(final), 401) << final;
}

class SlowClients : public ServiceTest {
protected:
    void configure(Options &options) override {
        options.threads = 1;
        options.requestTime = 3;
        options.keepAlive = 3;
    }
};

// One worker, and connections that send half a request or nothing: a signed-in call is answered at once,
// while they are still open; then each is dropped when its time is up.
TEST_F(SlowClients, HoldNoWorkerAndAreDroppedWhenTheirTimeIsUp) {
    const User user = signIn(addUser("patient@example.com"));
    std::vector<std::unique_ptr<Raw>> slow;
    std::vector<std::unique_ptr<Raw>> idle;
    for (int i = 0; i < 4; ++i) {
        slow.push_back(std::make_unique<Raw>(service_->port()));
        ASSERT_TRUE(slow.back()->send("POST /v1/account/me HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Le"));
        idle.push_back(std::make_unique<Raw>(service_->port()));
    }
    Raw partial(service_->port());
    ASSERT_TRUE(partial.send(request("account/me", "Content-Length: 10\r\n", "{}")));

    Raw call(service_->port());
    ASSERT_TRUE(
        call.send(request("account/me", "Authorization: Bearer " + user.token + "\r\nContent-Length: 2\r\n", "{}")));
    EXPECT_EQ(statusOf(call.answer()), 200);
    for (auto &raw : slow)
        EXPECT_TRUE(raw->isOpen()) << "answered without waiting for the slow ones to go";

    for (auto &raw : slow) {
        const std::string answer = raw->rest();
        EXPECT_EQ(statusOf(answer), 408) << answer;
        EXPECT_TRUE(raw->closedByService());
    }
    const std::string late = partial.rest();
    EXPECT_EQ(statusOf(late), 408) << "a body that stops short is timed out too";
    for (auto &raw : idle) {
        EXPECT_EQ(raw->rest(), "") << "a connection that never sent a byte is closed without an answer";
        EXPECT_TRUE(raw->closedByService());
    }
    const std::string kept = call.rest();
    EXPECT_EQ(kept, "");
    EXPECT_TRUE(call.closedByService()) << "an idle kept connection is closed too";
}

class Backlog : public ServiceTest {
protected:
    void configure(Options &options) override { options.maxConnections = 1; }
};

// With every connection slot taken, a burst of new connections waits in the listen backlog: each completes
// its handshake and is served once a slot frees, none is refused or reset.
TEST_F(Backlog, HoldsABurstWhileNoConnectionIsAccepted) {
    Raw first(service_->port());
    ASSERT_TRUE(first.send("GET /account HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n"));
    ASSERT_EQ(statusOf(first.answer()), 200) << "the one slot is taken";

    constexpr int burst = 200;
    std::vector<std::unique_ptr<Raw>> waiting;
    for (int i = 0; i < burst; ++i)
        waiting.push_back(std::make_unique<Raw>(service_->port(), false));
    int connected = 0;
    const auto deadline = Steady::now() + guardTime;
    for (auto &raw : waiting) {
        pollfd p{raw->fd(), POLLOUT, 0};
        while (::poll(&p, 1, 100) == 0 && Steady::now() < deadline) {
        }
        int error = 0;
        socklen_t length = sizeof error;
        ::getsockopt(raw->fd(), SOL_SOCKET, SO_ERROR, &error, &length);
        if ((p.revents & POLLOUT) && error == 0)
            ++connected;
    }
    EXPECT_EQ(connected, burst) << "connections beyond the backlog were dropped";

    first.close();
    Raw &next = *waiting.front();
    ::fcntl(next.fd(), F_SETFL, 0); // blocking again
    ASSERT_TRUE(next.send("GET /account HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n"));
    EXPECT_EQ(statusOf(next.answer()), 200) << "the oldest waiting connection is served once the slot frees";
}

} // namespace
} // namespace tl::service::test
