// SPDX-License-Identifier: GPL-3.0-or-later
// The development service measured from outside, as a separate process: how long a large status takes with
// the encodings the application offers against the same answer uncompressed, the throughput of a signed-in
// read call against the cheapest path, and how the service holds under slow connections, waiting relay
// pulls, an endless chunked body and a burst of simultaneous sign-ins. Each figure is measured in this run.
#include <algorithm>
#include <atomic>
#include <barrier>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <iostream>
#include <map>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <httplib.h>

#include "Admin.h"
#include "Crypto.h"
#include "Json.h"
#include "Options.h"
#include "Secrets.h"
#include "service/TestKeys.h"

using namespace tl::service;
using Steady = std::chrono::steady_clock;

namespace {

constexpr const char *password = "bench password 1";
// What Qt's network access sends when the application leaves the header to it.
constexpr const char *offeredEncodings = "gzip, deflate, br";
constexpr const char *mode = "hybrid";

double secondsSince(Steady::time_point start) { return std::chrono::duration<double>(Steady::now() - start).count(); }

double median(std::vector<double> values) {
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    const std::size_t mid = values.size() / 2;
    return values.size() % 2 ? values[mid] : (values[mid - 1] + values[mid]) / 2;
}

// One service process on a free loopback port with its own data folder; stopped with SIGTERM.
class ServiceProcess {
public:
    ServiceProcess(const std::string &binary, const std::vector<std::string> &extra = {}) {
        char folder[] = "/tmp/tl-bench-XXXXXX";
        if (!::mkdtemp(folder))
            throw std::runtime_error("no temporary folder");
        base_ = folder;
        data_ = base_ + "/data";
        const std::string portFile = base_ + "/port";
        std::vector<std::string> args = {binary,        "serve",  "--listen", "127.0.0.1:0",
                                         "--port-file", portFile, "--data",   data_};
        args.insert(args.end(), extra.begin(), extra.end());
        pid_ = ::fork();
        if (pid_ == 0) {
            const int null = ::open("/dev/null", O_WRONLY);
            ::dup2(null, STDOUT_FILENO);
            std::vector<char *> argv;
            for (std::string &a : args)
                argv.push_back(a.data());
            argv.push_back(nullptr);
            ::execv(argv[0], argv.data());
            ::_exit(127);
        }
        const auto deadline = Steady::now() + std::chrono::seconds(30);
        while (Steady::now() < deadline) {
            std::ifstream in(portFile);
            if (in >> port_ && port_ > 0)
                return;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        throw std::runtime_error("the service did not start");
    }
    ~ServiceProcess() {
        ::kill(pid_, SIGTERM);
        int status = 0;
        ::waitpid(pid_, &status, 0);
        std::filesystem::remove_all(base_);
    }

    int port() const { return port_; }
    pid_t pid() const { return pid_; }
    const std::string &data() const { return data_; }

    // A figure of /proc/PID/status in KiB: VmRSS (now) or VmHWM (peak).
    long memory(const std::string &field) const {
        std::ifstream in("/proc/" + std::to_string(pid_) + "/status");
        std::string line;
        while (std::getline(in, line))
            if (line.rfind(field + ":", 0) == 0)
                return std::stol(line.substr(field.size() + 1));
        return -1;
    }

private:
    std::string base_;
    std::string data_;
    pid_t pid_ = -1;
    int port_ = 0;
};

struct Answer {
    int status = 0;
    Json body;
};

Answer post(httplib::Client &client, const std::string &path, const Json &body, const std::string &token = {},
            httplib::Headers headers = {}) {
    if (!token.empty())
        headers.emplace("Authorization", "Bearer " + token);
    const auto result = client.Post(("/v1/" + path).c_str(), headers, body.dump(), "application/json");
    if (!result)
        return {};
    Answer answer{result->status, {}};
    try {
        answer.body = Json::parse(result->body);
    } catch (const JsonError &) {
    }
    return answer;
}

std::unique_ptr<httplib::Client> client(int port) {
    auto c = std::make_unique<httplib::Client>("127.0.0.1", port);
    c->set_read_timeout(60, 0);
    c->set_keep_alive(true);
    c->set_tcp_nodelay(true); // as the application's network access does
    return c;
}

struct Person {
    std::string email;
    std::string secret;
    std::string token;
    std::string id; // person in the project
    tl::service::test::DeviceKeys keys;
};

Person signIn(httplib::Client &http, const std::string &data, const std::string &email) {
    Person person{email, addAccount(data, email, password, false, true).secret, {}, {}, {}};
    const Answer login = post(http, "account/login", Json::object().set("email", email).set("password", password));
    if (login.status != 200)
        throw std::runtime_error("login failed: " + std::to_string(login.status));
    const Answer verified = post(http, "account/verify",
                                 Json::object()
                                     .set("email", email)
                                     .set("ticket", login.body.find("challenge")->string())
                                     .set("code", totpCode(person.secret, systemNow()))
                                     .set("remember", false));
    if (verified.status != 200)
        throw std::runtime_error("verify failed: " + std::to_string(verified.status));
    person.token = verified.body.find("token")->string();
    return person;
}

// An owner and a member sharing one project, with device keys, and a third person outside it.
struct Team {
    std::string project;
    Person owner;
    Person member;
    Person other;

    std::string context(const std::string &item) const {
        return "tl1|" + project + "|" + mode + "|" + item + "|context|1|" + owner.keys.issuer;
    }
    std::string scope(const std::string &item) const {
        return context(item) + "|" + member.id + "|" + member.keys.device;
    }
    Json asset(const std::string &item) const {
        return Json::object()
            .set("item", item)
            .set("kind", "context")
            .set("issuer", owner.keys.issuer)
            .set("revision", 1);
    }
    std::string path(const std::string &call) const { return "protected/" + project + "/" + call; }
};

Team team(const ServiceProcess &service) {
    auto http = client(service.port());
    Team t;
    t.owner = signIn(*http, service.data(), "owner@bench.test");
    t.member = signIn(*http, service.data(), "member@bench.test");
    t.other = signIn(*http, service.data(), "other@bench.test");
    t.project =
        post(*http, "account/create", Json::object().set("storage", mode).set("project_label", "Bench"), t.owner.token)
            .body.find("id")
            ->string();
    post(*http, "account/invite", Json::object().set("tenant", t.project).set("email", t.member.email), t.owner.token);
    for (const Letter &letter : pendingInvitations(service.data(), systemNow()))
        post(*http, "account/accept", Json::object().set("ticket", letter.key), t.member.token);
    for (Person *p : {&t.owner, &t.member}) {
        p->id = post(*http, t.path("status"), Json::object(), p->token).body.find("person")->string();
        p->keys = tl::service::test::randomKeys(t.project, mode, p->id);
    }
    return t;
}

// Announces `count` items of the owner; with `grant`, each is granted to the member's device.
std::vector<std::string> publish(const ServiceProcess &service, const Team &t, int count, bool grant) {
    auto http = client(service.port());
    std::vector<std::string> items;
    for (int i = 0; i < count; ++i) {
        const std::string item = randomHex(16);
        Json body = t.asset(item).set("signature", t.owner.keys.sign("publish|" + t.context(item)));
        if (post(*http, t.path("publish"), body, t.owner.token).status != 200)
            throw std::runtime_error("publish failed");
        if (grant) {
            Json g = t.asset(item)
                         .set("recipient", t.member.id)
                         .set("device", t.member.keys.device)
                         .set("signature", t.owner.keys.sign("grant|" + t.scope(item)));
            if (post(*http, t.path("grant"), g, t.owner.token).status != 200)
                throw std::runtime_error("grant failed");
        }
        items.push_back(item);
    }
    return items;
}

// ---- A large status with and without the offered encodings ----

std::string decoded(const std::string &encoding, const std::string &body) {
    std::unique_ptr<httplib::detail::decompressor> decoder;
    if (encoding == "gzip")
        decoder = std::make_unique<httplib::detail::gzip_decompressor>();
    else if (encoding == "br")
        decoder = std::make_unique<httplib::detail::brotli_decompressor>();
    else if (encoding.empty())
        return body;
    std::string out;
    if (!decoder || !decoder->decompress(body.data(), body.size(), [&](const char *data, std::size_t size) {
            out.append(data, size);
            return true;
        }))
        throw std::runtime_error("cannot decode " + encoding);
    return out;
}

// The median times of a member's status, offering the encodings and not, on one kept connection.
struct StatusTimes {
    double offered = 0;
    double plain = 0;
    std::size_t bytes = 0;
    std::size_t sent = 0; // bytes on the wire when offered
    std::string encoding = "none";
};

StatusTimes statusTimes(const std::string &binary, const std::vector<std::string> &flags) {
    ServiceProcess service(binary, flags);
    const Team t = team(service);
    publish(service, t, 1000, false);
    auto http = client(service.port());
    http->set_decompress(false);
    std::vector<double> offered;
    std::vector<double> plain;
    StatusTimes times;
    for (int round = 0; round < 41; ++round) {
        for (const bool offer : {true, false}) {
            httplib::Headers headers = {{"Authorization", "Bearer " + t.member.token}};
            if (offer)
                headers.emplace("Accept-Encoding", offeredEncodings);
            const auto start = Steady::now();
            auto result = http->Post(("/v1/" + t.path("status")).c_str(), headers, "{}", "application/json");
            if (!result || result->status != 200)
                throw std::runtime_error("status failed");
            // Decoded as the application's network access decodes it, within the time.
            const std::string encoding = result->get_header_value("Content-Encoding");
            const std::string body = decoded(encoding, result->body);
            const double seconds = secondsSince(start);
            if (round == 0)
                continue; // warm-up
            (offer ? offered : plain).push_back(seconds);
            if (offer) {
                times.sent = result->body.size();
                times.encoding = encoding.empty() ? "none" : encoding;
            } else {
                times.bytes = body.size();
            }
        }
    }
    times.offered = median(offered);
    times.plain = median(plain);
    return times;
}

void compression(const std::string &binary) {
    std::printf("status of 1,000 items, medians of 40 calls each way on one kept connection, decoding included:\n");
    const std::pair<const char *, std::vector<std::string>> settings[] = {
        {"as served (no compression to this machine)", {}},
        {"--compress always (gzip level 1)", {"--compress", "always"}}};
    for (const auto &[name, flags] : settings) {
        const StatusTimes t = statusTimes(binary, flags);
        std::printf("  %s: %zu bytes of JSON\n", name, t.bytes);
        std::printf("    offering \"%s\": %8.3f ms, answered with %s, %zu bytes\n", offeredEncodings, t.offered * 1e3,
                    t.encoding.c_str(), t.sent);
        std::printf("    without Accept-Encoding:          %8.3f ms\n", t.plain * 1e3);
        std::printf("    ratio %.2f (target at most 1.5)\n", t.offered / t.plain);
    }
    std::printf("\n");
}

// ---- Throughput of a read call against the cheapest path ----

double throughput(int port, int clients, double seconds, const std::function<bool(httplib::Client &)> &call) {
    std::atomic<long> done{0};
    std::atomic<bool> failed{false};
    std::vector<std::thread> threads;
    std::barrier start(clients + 1);
    std::atomic<bool> stop{false};
    for (int i = 0; i < clients; ++i)
        threads.emplace_back([&] {
            auto http = client(port);
            call(*http); // connects
            start.arrive_and_wait();
            long count = 0;
            while (!stop.load(std::memory_order_relaxed)) {
                if (!call(*http))
                    failed = true;
                ++count;
            }
            done += count;
        });
    start.arrive_and_wait();
    const auto begin = Steady::now();
    std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
    stop = true;
    for (auto &thread : threads)
        thread.join();
    const double elapsed = secondsSince(begin);
    if (failed)
        throw std::runtime_error("a call failed during the throughput run");
    return static_cast<double>(done.load()) / elapsed;
}

void concurrency(const std::string &binary) {
    ServiceProcess service(binary);
    const Team t = team(service);
    constexpr int clients = 16;
    constexpr int rounds = 5;
    constexpr double seconds = 2;
    const auto list = [&](httplib::Client &http) {
        return post(http, "account/workspaces", Json::object(), t.member.token).status == 200;
    };
    const auto unknown = [](httplib::Client &http) { return post(http, "no-such-path", Json::object()).status == 404; };
    const auto single = throughput(service.port(), 1, seconds, list);
    // Interleaved rounds; the best of each, since other work on the machine only ever slows a round down.
    double read = 0;
    double cheapest = 0;
    for (int round = 0; round < rounds; ++round) {
        read = std::max(read, throughput(service.port(), clients, seconds, list));
        cheapest = std::max(cheapest, throughput(service.port(), clients, seconds, unknown));
    }
    std::printf("throughput with %d clients, each on its own connection (best of %d interleaved rounds of %.0f s):\n",
                clients, rounds, seconds);
    std::printf("  signed-in project list (account/workspaces)  %9.0f calls/s  (one client: %.0f calls/s, x%.2f)\n",
                read, single, read / single);
    std::printf("  unknown path (the cheapest answer)           %9.0f calls/s\n", cheapest);
    std::printf("  ratio %.2f (target at least 0.8)\n\n", read / cheapest);
}

// ---- Raw connections for the bad-input scenarios ----

int connectTo(int port, bool blocking = true) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | (blocking ? 0 : SOCK_NONBLOCK), 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0 && errno != EINPROGRESS) {
        const int error = errno;
        ::close(fd);
        errno = error;
        return -1;
    }
    return fd;
}

bool sendAll(int fd, const std::string &bytes) {
    std::size_t sent = 0;
    while (sent < bytes.size()) {
        const ssize_t n = ::send(fd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
        if (n <= 0)
            return false;
        sent += static_cast<std::size_t>(n);
    }
    return true;
}

// The status of the answer read from the connection: 0 when the service closed it first, -ETIMEDOUT when
// nothing came in time, -errno on an error.
int readStatus(int fd, int timeoutMs) {
    std::string in;
    const auto deadline = Steady::now() + std::chrono::milliseconds(timeoutMs);
    while (in.find("\r\n") == std::string::npos) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Steady::now()).count();
        pollfd p{fd, POLLIN, 0};
        if (left <= 0 || ::poll(&p, 1, static_cast<int>(left)) <= 0)
            return -ETIMEDOUT;
        char buffer[4096];
        const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
        if (n < 0)
            return -errno;
        if (n == 0)
            return 0;
        in.append(buffer, static_cast<std::size_t>(n));
    }
    int status = 0;
    std::sscanf(in.c_str(), "HTTP/1.%*d %d", &status);
    return status;
}

std::string request(const std::string &path, const std::string &body, const std::string &token = {}) {
    std::string head = "POST /v1/" + path + " HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: application/json\r\n";
    if (!token.empty())
        head += "Authorization: Bearer " + token + "\r\n";
    return head + "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
}

// Connections that send a request head one byte a second, without signing in; a dropped one is replaced.
class SlowClients {
public:
    SlowClients(int port, int count) : thread_([this, port, count] { run(port, count); }) {}
    ~SlowClients() {
        stop_ = true;
        thread_.join();
    }
    int open() const { return open_; }
    int dropped() const { return dropped_; }

private:
    void run(int port, int count) {
        const std::string head = "POST /v1/account/me HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: application/json\r\n"
                                 "X-Padding: " +
                                 std::string(4000, 'a') + "\r\n\r\n{}";
        struct Slow {
            int fd = -1;
            std::size_t sent = 0;
        };
        std::vector<Slow> slow(static_cast<std::size_t>(count));
        while (!stop_) {
            int live = 0;
            for (Slow &s : slow) {
                if (s.fd < 0) {
                    s.fd = connectTo(port, false);
                    s.sent = 0;
                    if (s.fd < 0)
                        continue;
                }
                char drain[256];
                const ssize_t got = ::recv(s.fd, drain, sizeof drain, MSG_DONTWAIT);
                const bool closed =
                    got == 0 || (got < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != ENOTCONN);
                if (closed || ::send(s.fd, head.data() + s.sent % head.size(), 1, MSG_NOSIGNAL | MSG_DONTWAIT) < 0) {
                    if (closed || (errno != EAGAIN && errno != ENOTCONN)) {
                        ::close(s.fd);
                        s.fd = -1;
                        ++dropped_;
                        continue;
                    }
                } else {
                    ++s.sent;
                }
                ++live;
            }
            open_ = live;
            for (int i = 0; i < 10 && !stop_; ++i)
                std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        for (Slow &s : slow)
            if (s.fd >= 0)
                ::close(s.fd);
    }

    std::atomic<bool> stop_{false};
    std::atomic<int> open_{0};
    std::atomic<int> dropped_{0};
    std::thread thread_;
};

void slowAndWaiting(const std::string &binary) {
    ServiceProcess service(binary);
    const Team t = team(service);
    constexpr int pulls = 70;
    const std::vector<std::string> items = publish(service, t, pulls, true);

    SlowClients slow(service.port(), 64);
    std::map<int, int> outcomes;
    std::mutex outcomesMutex;
    std::vector<std::thread> pullers;
    for (const std::string &item : items)
        pullers.emplace_back([&, item] {
            const std::string challenge = randomHex(32);
            Json body = t.asset(item)
                            .set("recipient", t.member.id)
                            .set("device", t.member.keys.device)
                            .set("challenge", challenge)
                            .set("signature", t.member.keys.sign("pull|" + t.scope(item) + "|" + challenge));
            const int fd = connectTo(service.port());
            const int status = fd < 0 || !sendAll(fd, request(t.path("pull"), body.dump(), t.member.token))
                                   ? -1
                                   : readStatus(fd, 40000);
            if (fd >= 0)
                ::close(fd);
            std::lock_guard<std::mutex> guard(outcomesMutex);
            ++outcomes[status];
        });
    std::this_thread::sleep_for(std::chrono::seconds(3));

    // Another person's calls, each on a fresh connection, while both kinds of pressure last (past the time
    // a request may take to arrive, so that slow connections are dropped and come back meanwhile).
    constexpr int calls = 12;
    std::vector<double> latencies;
    int failures = 0;
    for (int i = 0; i < calls; ++i) {
        const auto start = Steady::now();
        const int fd = connectTo(service.port());
        const int status =
            fd < 0 || !sendAll(fd, request("account/me", "{}", t.other.token)) ? -1 : readStatus(fd, 30000);
        latencies.push_back(secondsSince(start));
        if (status != 200)
            ++failures;
        if (fd >= 0)
            ::close(fd);
        std::this_thread::sleep_for(std::chrono::seconds(1));
    }
    const int open = slow.open();
    const int dropped = slow.dropped();
    int waitingAtEnd = 0;
    {
        std::lock_guard<std::mutex> guard(outcomesMutex);
        int answered = 0;
        for (const auto &[status, count] : outcomes)
            answered += count;
        waitingAtEnd = pulls - answered;
    }
    for (auto &puller : pullers)
        puller.join();
    std::printf("64 slow connections (a header byte a second, no sign-in) and %d relay pulls of one account:\n", pulls);
    std::printf("  another person's call (account/me on a new connection), %d calls a second apart: median %.3f s, "
                "worst %.3f s, "
                "%d not answered 200 (target: each under 3 s)\n",
                calls, median(latencies), *std::max_element(latencies.begin(), latencies.end()), failures);
    std::printf("  slow connections open at the end %d, dropped by the service and reopened %d\n", open, dropped);
    std::printf("  pulls still waiting at the end %d; answers by status:", waitingAtEnd);
    for (const auto &[status, count] : outcomes)
        std::printf(" %d x%d", status, count);
    std::printf("\n\n");
}

// ---- An endless chunked body ----

void chunked(const std::string &binary) {
    ServiceProcess service(binary);
    {
        auto http = client(service.port());
        post(*http, "account/login", Json::object().set("email", "warm@bench.test").set("password", "x"));
    }
    const long before = service.memory("VmRSS");
    const int fd = connectTo(service.port());
    sendAll(fd, "POST /v1/account/login HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: application/json\r\n"
                "Transfer-Encoding: chunked\r\n\r\n");
    constexpr std::size_t total = 256u << 20;
    const std::string chunk = "10000\r\n" + std::string(0x10000, 'a') + "\r\n";
    std::size_t sent = 0;
    bool answered = false;
    const auto start = Steady::now();
    while (sent < total) {
        pollfd p{fd, POLLIN | POLLOUT, 0};
        if (::poll(&p, 1, 10000) <= 0)
            break;
        if (p.revents & (POLLIN | POLLERR | POLLHUP)) {
            answered = true;
            break;
        }
        if (!sendAll(fd, chunk))
            break;
        sent += 0x10000;
    }
    if (!answered && sent >= total)
        sendAll(fd, "0\r\n\r\n");
    const int status = readStatus(fd, 60000);
    const double seconds = secondsSince(start);
    ::close(fd);
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    const long peak = service.memory("VmHWM");
    std::printf("256 MiB chunked body to account/login:\n");
    std::printf("  answered %d after %.1f MiB were sent, in %.2f s\n", status, static_cast<double>(sent) / (1 << 20),
                seconds);
    std::printf("  service resident memory %.1f MiB before, peak %.1f MiB: growth %.1f MiB (target under 64 MiB)\n\n",
                before / 1024.0, peak / 1024.0, (peak - before) / 1024.0);
}

// ---- Simultaneous sign-ins ----

void signIns(const std::string &binary) {
    ServiceProcess service(binary);
    const Person other = [&] {
        auto http = client(service.port());
        return signIn(*http, service.data(), "other@bench.test");
    }();
    const long before = service.memory("VmRSS");
    constexpr int count = 200;
    std::barrier start(count + 1);
    std::map<std::string, int> outcomes;
    std::mutex outcomesMutex;
    std::vector<std::thread> threads;
    for (int i = 0; i < count; ++i)
        threads.emplace_back([&, i] {
            const std::string body = Json::object()
                                         .set("email", "person" + std::to_string(i) + "@bench.test")
                                         .set("password", "not the password")
                                         .dump();
            start.arrive_and_wait();
            std::string outcome;
            const int fd = connectTo(service.port());
            if (fd < 0) {
                outcome = std::string("connect: ") + std::strerror(errno);
            } else if (!sendAll(fd, request("account/login", body))) {
                outcome = std::string("send: ") + std::strerror(errno);
            } else {
                const int status = readStatus(fd, 60000);
                outcome = status > 0    ? "status " + std::to_string(status)
                          : status == 0 ? std::string("closed without an answer")
                                        : std::string("answer: ") + std::strerror(-status);
            }
            if (fd >= 0)
                ::close(fd);
            std::lock_guard<std::mutex> guard(outcomesMutex);
            ++outcomes[outcome];
        });
    start.arrive_and_wait();
    // Another person's call while the sign-ins are under way.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    const auto asked = Steady::now();
    const int fd = connectTo(service.port());
    const int status = fd < 0 || !sendAll(fd, request("account/me", "{}", other.token)) ? -1 : readStatus(fd, 60000);
    const double latency = secondsSince(asked);
    if (fd >= 0)
        ::close(fd);
    for (auto &thread : threads)
        thread.join();
    const long peak = service.memory("VmHWM");
    std::printf("%d simultaneous sign-ins (account/login, each on its own new connection):\n", count);
    for (const auto &[outcome, n] : outcomes)
        std::printf("  %-40s %d\n", outcome.c_str(), n);
    std::printf("  another person's call meanwhile answered %d in %.3f s\n", status, latency);
    std::printf("  service resident memory %.1f MiB before, peak %.1f MiB\n\n", before / 1024.0, peak / 1024.0);
}

} // namespace

int main(int argc, char **argv) {
    if (argc < 2) {
        std::cerr << "Usage: service_bench SERVICE_BINARY [compression|concurrency|slow|chunked|signins]...\n";
        return 2;
    }
    ::signal(SIGPIPE, SIG_IGN);
    const std::string binary = argv[1];
    std::vector<std::string> parts(argv + 2, argv + argc);
    if (parts.empty())
        parts = {"compression", "concurrency", "slow", "chunked", "signins"};
    const std::map<std::string, void (*)(const std::string &)> scenarios = {{"compression", compression},
                                                                            {"concurrency", concurrency},
                                                                            {"slow", slowAndWaiting},
                                                                            {"chunked", chunked},
                                                                            {"signins", signIns}};
    try {
        for (const std::string &part : parts) {
            const auto found = scenarios.find(part);
            if (found == scenarios.end())
                throw std::runtime_error("unknown scenario " + part);
            found->second(binary);
            std::fflush(stdout);
        }
    } catch (const std::exception &error) {
        std::cerr << "service_bench: " << error.what() << "\n";
        return 1;
    }
    return 0;
}
