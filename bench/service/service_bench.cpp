// SPDX-License-Identifier: GPL-3.0-or-later
// The development service measured from outside, as a separate process: how long a large status takes with
// the encodings the application offers against the same answer uncompressed, the throughput of a signed-in
// read call against the cheapest path, and how the service holds under slow connections, waiting relay
// pulls, an endless chunked body and a burst of simultaneous sign-ins; then the stores and instances:
// PostgreSQL beside SQLite (reads and a large status), two instances behind HAProxy beside one, a relay
// delivery across instances beside one within an instance, and the status as a project grows from 10,000
// to 50,000 items. Each figure is measured in this run.
#include <algorithm>
#include <atomic>
#include <barrier>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <map>
#include <mutex>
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
#include <sched.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <httplib.h>

#include "Admin.h"
#include "Crypto.h"
#include "Json.h"
#include "Options.h"
#include "Postgres.h"
#include "Secrets.h"
#include "Store.h"
#include "service/TestKeys.h"

using namespace tl::service;
using Steady = std::chrono::steady_clock;

namespace {

// signIn gives this password to the accounts it adds and then signs in with it, so both uses have
// to stay the same.
constexpr const char *password = "bench password 1";
// What Qt's network access sends when the application leaves the header to it.
constexpr const char *offeredEncodings = "gzip, deflate, br";
// The storage a project is created with. The same word goes into the signed texts of Team::context
// and into randomKeys, so the three have to agree.
constexpr const char *mode = "hybrid";

double secondsSince(Steady::time_point start) { return std::chrono::duration<double>(Steady::now() - start).count(); }

// Takes its own copy because it sorts. An even count averages the two middle values, so 1, 2, 4
// and 9 give 3; an empty list gives 0.
double median(std::vector<double> values) {
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    const std::size_t mid = values.size() / 2;
    return values.size() % 2 ? values[mid] : (values[mid - 1] + values[mid]) / 2;
}

// One service process on a free loopback port with its own data folder, or on the data folder and database of
// another (a second instance); stopped with SIGTERM.
class ServiceProcess {
public:
    // `cores`, when given, are the only processors the service may run on: an instance on cores of its own
    // stands for an instance on a machine of its own.
    ServiceProcess(const std::string &binary, const std::vector<std::string> &extra = {},
                   const std::string &database = {}, const ServiceProcess *first = nullptr,
                   const std::vector<int> &cores = {})
        : database_(first ? first->database_ : database) {
        // Even a second instance gets a folder of its own, for its port file; only data_ is taken
        // from the first. The destructor therefore removes the shared data with the first
        // instance, which has to outlive the second.
        char folder[] = "/tmp/tl-bench-XXXXXX";
        if (!::mkdtemp(folder))
            throw std::runtime_error("no temporary folder");
        base_ = folder;
        data_ = first ? first->data_ : base_ + "/data";
        const std::string portFile = base_ + "/port";
        // Port 0 lets the kernel choose a free port, and the service reports its choice through
        // the port file. Parallel processes thus need no agreement on ports.
        std::vector<std::string> args = {binary,        "serve",  "--listen", "127.0.0.1:0",
                                         "--port-file", portFile, "--data",   data_};
        // Without a database argument the service runs on its data folder alone, which is how the
        // SQLite measurements start it. For a second instance the value is the first one's,
        // whatever the caller passed.
        if (!database_.empty()) {
            args.push_back("--database");
            args.push_back(database_);
        }
        args.insert(args.end(), extra.begin(), extra.end());
        pid_ = ::fork();
        if (pid_ == 0) {
            // The affinity is set in the child before execv, which keeps it, so the service and
            // its threads are confined while the benchmark itself is not. A failure ends the child
            // instead of measuring an unpinned instance.
            if (!cores.empty()) {
                cpu_set_t set;
                CPU_ZERO(&set);
                for (const int core : cores)
                    CPU_SET(core, &set);
                if (::sched_setaffinity(0, sizeof set, &set) != 0)
                    ::_exit(126);
            }
            const int null = ::open("/dev/null", O_WRONLY);
            ::dup2(null, STDOUT_FILENO);
            ::dup2(null, STDERR_FILENO); // the request log
            std::vector<char *> argv;
            for (std::string &a : args)
                argv.push_back(a.data());
            // execv needs a null pointer after the last argument. The other pointers refer to the
            // strings in args, which must stay unchanged until the call.
            argv.push_back(nullptr);
            ::execv(argv[0], argv.data());
            ::_exit(127);
        }
        // The port file is the sign that the service is ready. A child that ended early, for
        // instance because the binary could not be executed, writes no port and shows up here as
        // the error after 30 seconds.
        const auto deadline = Steady::now() + std::chrono::seconds(30);
        while (Steady::now() < deadline) {
            std::ifstream in(portFile);
            if (in >> port_ && port_ > 0)
                return;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        throw std::runtime_error("the service did not start");
    }
    // Waits for the process to end before its folder is removed, so that the service no longer
    // writes there.
    ~ServiceProcess() {
        ::kill(pid_, SIGTERM);
        int status = 0;
        ::waitpid(pid_, &status, 0);
        std::filesystem::remove_all(base_);
    }

    int port() const { return port_; }
    pid_t pid() const { return pid_; }
    const std::string &data() const { return data_; }
    // Lets the benchmark reach the service's store directly, beside the running process: signIn
    // adds accounts, team reads invitations and addItems writes rows through it.
    Location location() const { return Location(data_, database_); }

    // A figure of /proc/PID/status in KiB: VmRSS (now) or VmHWM (peak).
    long memory(const std::string &field) const {
        // The colon is part of the comparison, so a field matches by its whole name. stol skips
        // the blanks after it and stops at the unit: a line with 20480 kB gives 20480. The result
        // is -1 when the field is not there.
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
    std::string database_;
    pid_t pid_ = -1;
    int port_ = 0;
};

// Status 0 means that no HTTP answer came at all. The body stays at its default when the answer
// was not JSON.
struct Answer {
    int status = 0;
    Json body;
};

// Sends one call and reports transport failures as status 0 rather than throwing, so each caller
// decides what a failure means. Times taken around it include writing the request's JSON and
// parsing the answer's.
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

// One client holds one kept connection, so repeated calls measure the service and not connecting.
// The throughput runs give each thread a client of its own. The read timeout of 60 seconds also
// leaves room for a pull that waits.
std::unique_ptr<httplib::Client> client(int port) {
    auto c = std::make_unique<httplib::Client>("127.0.0.1", port);
    c->set_read_timeout(60, 0);
    c->set_keep_alive(true);
    c->set_tcp_nodelay(true); // as the application's network access does
    return c;
}

// signIn fills the address, secret and token. The id and the keys follow in team, once the person
// belongs to a project; for the person outside it they stay empty.
struct Person {
    std::string email;
    std::string secret;
    std::string token;
    std::string id; // person in the project
    tl::service::test::DeviceKeys keys;
};

// The account is added straight in the store, which yields the secret for its one-time codes.
// Signing in then takes two calls: login answers with a challenge, and verify trades that
// challenge and the current code for the token used as the bearer in later calls.
Person signIn(httplib::Client &http, const Location &data, const std::string &email) {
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

    // The text under the owner's signatures. Its kind and revision, context and 1, are the same
    // values asset sends as JSON; changing one without the other would make the signature speak of
    // a different item than the call.
    std::string context(const std::string &item) const {
        return "tl1|" + project + "|" + mode + "|" + item + "|context|1|" + owner.keys.issuer;
    }
    // Narrows the context to one recipient and device. Grants, pulls and sends are signed over
    // this longer text, each behind a word of its own, so a signature made for one does not fit
    // another.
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

// The order is forced by what each step needs: tokens to create and accept, a project to invite
// into, membership before the status call names the person's id, and that id before device keys
// can be made for it.
Team team(const ServiceProcess &service) {
    auto http = client(service.port());
    Team t;
    t.owner = signIn(*http, service.location(), "owner@bench.test");
    t.member = signIn(*http, service.location(), "member@bench.test");
    t.other = signIn(*http, service.location(), "other@bench.test");
    t.project =
        post(*http, "account/create", Json::object().set("storage", mode).set("project_label", "Bench"), t.owner.token)
            .body.find("id")
            ->string();
    post(*http, "account/invite", Json::object().set("tenant", t.project).set("email", t.member.email), t.owner.token);
    // No letter has to be delivered: the invitation's key is read from the store and accepted with
    // the member's token. This service was just started with one invitation, so the loop does not
    // have to look for the right one.
    for (const Letter &letter : pendingInvitations(service.location(), systemNow()))
        post(*http, "account/accept", Json::object().set("ticket", letter.key), t.member.token);
    for (Person *p : {&t.owner, &t.member}) {
        p->id = post(*http, t.path("status"), Json::object(), p->token).body.find("person")->string();
        p->keys = tl::service::test::randomKeys(t.project, mode, p->id);
    }
    return t;
}

// Announces `count` items of the owner; with `grant`, each is granted to the member's device.
std::vector<std::string> publish(const ServiceProcess &service, const Team &t, int count, bool grant) {
    // The items go one after another over a single connection, as real calls with real signatures.
    // That is fine for 1,000 items; addItems fills the larger projects without them.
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
    // Handles gzip, br and an answer without encoding. For anything else, deflate included,
    // decoder stays null and the function throws, so an answer that was not decoded cannot enter
    // the medians.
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
    // Taken from the plain answers, where it is the size of the JSON itself.
    std::size_t bytes = 0;
    std::size_t sent = 0; // bytes on the wire when offered
    std::string encoding = "none";
};

StatusTimes statusTimes(const std::string &binary, const std::vector<std::string> &flags) {
    ServiceProcess service(binary, flags);
    const Team t = team(service);
    publish(service, t, 1000, false);
    auto http = client(service.port());
    // The HTTP library would otherwise unpack the body itself, and the size on the wire would be
    // lost. decoded does that work inside the timed part instead.
    http->set_decompress(false);
    std::vector<double> offered;
    std::vector<double> plain;
    StatusTimes times;
    // Round 0 is thrown away, which leaves 40 times for each way. Within a round the two ways take
    // turns, so a change in the machine's load falls on both medians.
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
            // The call was still made and checked; only its times and sizes are dropped.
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

// Each setting gets a fresh service and a fresh team. The ratio is the offered time over the plain
// one: 3 ms against 2 ms gives 1.50, just within the target.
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
    // The threads share only these totals and flags. Each counts its own calls in a local variable
    // and adds them once at the end, so the counting does not make the threads contend during the
    // run.
    std::atomic<long> done{0};
    std::atomic<bool> failed{false};
    std::vector<std::thread> threads;
    // One place more than there are clients, for the measuring thread: nobody passes before each
    // client has connected and the clock is about to start.
    std::barrier start(clients + 1);
    std::atomic<bool> stop{false};
    for (int i = 0; i < clients; ++i)
        threads.emplace_back([&] {
            auto http = client(port);
            // Opens the connection before the clock runs. This call is not counted, and its result
            // is not looked at.
            call(*http); // connects
            start.arrive_and_wait();
            long count = 0;
            while (!stop.load(std::memory_order_relaxed)) {
                // A failure is only noted, because an exception leaving a thread would end the
                // whole process. The measuring thread throws after the join.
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
    // Read after the join, since calls under way when stop was set are still finished and counted.
    // With 32,000 calls and 2.01 seconds until the last thread ends, the result is 15,920 calls a
    // second; dividing by the 2 seconds slept would overstate it.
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
    // Expecting 404 is deliberate: this path carries no token and names no call, so it costs
    // little beyond HTTP itself and serves as the ceiling for the signed-in read.
    const auto unknown = [](httplib::Client &http) { return post(http, "no-such-path", Json::object()).status == 404; };
    const auto single = throughput(service.port(), 1, seconds, list);
    // Interleaved rounds; the best of each, since other work on the machine only ever slows a round down.
    double read = 0;
    double cheapest = 0;
    for (int round = 0; round < rounds; ++round) {
        // Both kinds run in each round, so a slow spell of the machine meets both. The ratio then
        // compares the best read round with the best cheap one: 12,000 over 15,000 calls a second
        // is the target of 0.80.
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
    // A non-blocking connection is returned while it is still being set up, which EINPROGRESS
    // reports; the caller has to cope with a socket that is not connected yet.
    const int fd = ::socket(AF_INET, SOCK_STREAM | (blocking ? 0 : SOCK_NONBLOCK), 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0 && errno != EINPROGRESS) {
        // close may change errno, and signIns prints the reason why a connection failed, so the
        // value is kept over the call.
        const int error = errno;
        ::close(fd);
        errno = error;
        return -1;
    }
    return fd;
}

// send may take only part of the bytes, so the loop goes on from where it stopped. MSG_NOSIGNAL
// turns a connection closed by the service into an ordinary error, and errno then tells the caller
// why.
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
    // Only the first line is needed, so reading stops at its line end; headers and body may stay
    // unread in the socket. The caller closes the connection and does not use it for another call.
    std::string in;
    const auto deadline = Steady::now() + std::chrono::milliseconds(timeoutMs);
    while (in.find("\r\n") == std::string::npos) {
        // The time left is worked out anew for each read, so the limit holds for the whole answer.
        // A service sending a byte now and then cannot stretch it.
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
    // Skips the minor version and takes the number after it: a line beginning HTTP/1.1 200 gives
    // 200. A line of another form leaves 0, the same value as a closed connection.
    std::sscanf(in.c_str(), "HTTP/1.%*d %d", &status);
    return status;
}

// Builds the whole request as one string, for scenarios that need a bare socket instead of the
// HTTP library. The length is counted from the body, and nothing asks the service to close
// afterwards, so callers must close the socket themselves.
std::string request(const std::string &path, const std::string &body, const std::string &token = {}) {
    std::string head = "POST /v1/" + path + " HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: application/json\r\n";
    if (!token.empty())
        head += "Authorization: Bearer " + token + "\r\n";
    return head + "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
}

// Connections that send a request head one byte a second, without signing in; a dropped one is replaced.
class SlowClients {
public:
    // One thread drives the whole set of connections, so 64 slow clients cost the machine hardly
    // any work that could distort the latencies measured beside them.
    SlowClients(int port, int count) : thread_([this, port, count] { run(port, count); }) {}
    ~SlowClients() {
        // The thread looks at this flag between naps of a tenth of a second, so joining does not
        // wait out its full second.
        stop_ = true;
        thread_.join();
    }
    int open() const { return open_; }
    int dropped() const { return dropped_; }

private:
    void run(int port, int count) {
        // With 4,000 bytes of padding the head would take more than an hour at a byte a second, so
        // no request is completed during the scenario and the service keeps waiting for the rest.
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
                // Covers the first connection and the replacement of a dropped one alike.
                // Connecting must not block, since a single stalled attempt would hold up the
                // other connections of this thread.
                if (s.fd < 0) {
                    s.fd = connectTo(port, false);
                    s.sent = 0;
                    if (s.fd < 0)
                        continue;
                }
                char drain[256];
                // Looks for a close by the service without waiting. Bytes it did send, such as an
                // error answer, are read and dropped; zero means it closed the connection.
                const ssize_t got = ::recv(s.fd, drain, sizeof drain, MSG_DONTWAIT);
                const bool closed =
                    got == 0 || (got < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != ENOTCONN);
                // Sends the single byte that is due. A full buffer or a connection still being set
                // up is no loss: the connection stays, sent does not move, and the same byte is
                // tried a second later. Other errors count as a drop.
                if (closed || ::send(s.fd, head.data() + s.sent % head.size(), 1, MSG_NOSIGNAL | MSG_DONTWAIT) < 0) {
                    if (closed || (errno != EAGAIN && errno != ENOTCONN)) {
                        ::close(s.fd);
                        s.fd = -1;
                        // Counted at the drop; the new connection is opened on the next pass,
                        // about a second later.
                        ++dropped_;
                        continue;
                    }
                } else {
                    ++s.sent;
                }
                ++live;
            }
            // Published once per pass, so readers see a complete count and not one that is still
            // growing.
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
    // Has to stay the last member: the thread starts as soon as it is constructed and uses the
    // flag and the counters above, which are initialized in the order of declaration.
    std::thread thread_;
};

void slowAndWaiting(const std::string &binary) {
    ServiceProcess service(binary);
    const Team t = team(service);
    constexpr int pulls = 70;
    // A pull is signed for a granted item, so each of the 70 pulls gets an item of its own,
    // published and granted beforehand.
    const std::vector<std::string> items = publish(service, t, pulls, true);

    SlowClients slow(service.port(), 64);
    // Pulls by result: an HTTP status, 0 for a connection closed without an answer, -1 when
    // connecting or sending failed, and otherwise a negative errno, with -ETIMEDOUT for no answer
    // within 40 seconds.
    std::map<int, int> outcomes;
    std::mutex outcomesMutex;
    std::vector<std::thread> pullers;
    for (const std::string &item : items)
        pullers.emplace_back([&, item] {
            // Each pull signs a fresh challenge together with its scope. Nobody sends a packet in
            // this scenario, so the pulls wait until the service or the time limit ends them.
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
    // Gives the pulls and the slow connections time to settle, so that the first measured call
    // already meets the full pressure.
    std::this_thread::sleep_for(std::chrono::seconds(3));

    // Another person's calls, each on a fresh connection, while both kinds of pressure last (past the time
    // a request may take to arrive, so that slow connections are dropped and come back meanwhile).
    constexpr int calls = 12;
    // Calls that failed are included with the time they took, so a refusal or a timeout cannot
    // vanish from the worst figure; failures counts them separately.
    std::vector<double> latencies;
    int failures = 0;
    for (int i = 0; i < calls; ++i) {
        // The clock covers connecting too, because a service with no room for a new connection
        // shows it there. The caller is the third person, whose account has none of the waiting
        // pulls.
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
    // Both counters are read before the join below, which can last until the pulls time out; the
    // figures describe the moment the measured calls ended.
    const int open = slow.open();
    const int dropped = slow.dropped();
    int waitingAtEnd = 0;
    {
        std::lock_guard<std::mutex> guard(outcomesMutex);
        int answered = 0;
        for (const auto &[status, count] : outcomes)
            answered += count;
        // Pulls without a result yet are the ones still waiting: with 70 started and 6 results
        // recorded, 64 remain. The lock is needed because pullers may still be adding theirs.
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
        // A first login, whatever its result, so that memory the service takes up once for such a
        // call is already part of the figure before.
        post(*http, "account/login", Json::object().set("email", "warm@bench.test").set("password", "x"));
    }
    const long before = service.memory("VmRSS");
    const int fd = connectTo(service.port());
    sendAll(fd, "POST /v1/account/login HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: application/json\r\n"
                "Transfer-Encoding: chunked\r\n\r\n");
    constexpr std::size_t total = 256u << 20;
    // A chunk's size is written in hexadecimal, so 10000 announces 65,536 bytes, the same 0x10000
    // that follow. The two must change together, or the body is malformed. 256 MiB take 4,096 such
    // chunks.
    const std::string chunk = "10000\r\n" + std::string(0x10000, 'a') + "\r\n";
    std::size_t sent = 0;
    bool answered = false;
    const auto start = Steady::now();
    while (sent < total) {
        // Waits for either direction: room to send more, or something from the service. Without
        // watching for input, an early refusal would go unnoticed while the body was still being
        // sent.
        pollfd p{fd, POLLIN | POLLOUT, 0};
        if (::poll(&p, 1, 10000) <= 0)
            break;
        // An error or a hang-up ends the sending as an answer does; readStatus then tells them
        // apart.
        if (p.revents & (POLLIN | POLLERR | POLLHUP)) {
            answered = true;
            break;
        }
        if (!sendAll(fd, chunk))
            break;
        sent += 0x10000;
    }
    // The empty chunk ends the body, and only a body sent in full may have it. After an early
    // answer or a stalled connection the request stays unfinished.
    if (!answered && sent >= total)
        sendAll(fd, "0\r\n\r\n");
    const int status = readStatus(fd, 60000);
    const double seconds = secondsSince(start);
    ::close(fd);
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    // The peak is kept by the kernel for the life of the process, so reading it after the answer
    // misses nothing. With 20,480 KiB before and a peak of 28,672 the growth is 8.0 MiB.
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
    // Signed in before the burst, so the call made during it needs only its token, and the memory
    // figure before already includes one complete sign-in.
    const Person other = [&] {
        auto http = client(service.port());
        return signIn(*http, service.location(), "other@bench.test");
    }();
    const long before = service.memory("VmRSS");
    constexpr int count = 200;
    std::barrier start(count + 1);
    std::map<std::string, int> outcomes;
    std::mutex outcomesMutex;
    std::vector<std::thread> threads;
    for (int i = 0; i < count; ++i)
        threads.emplace_back([&, i] {
            // Built before the barrier, so the threads have nothing left to do but connect and
            // send once they are released. No accounts are added for these addresses.
            const std::string body = Json::object()
                                         .set("email", "person" + std::to_string(i) + "@bench.test")
                                         .set("password", "not the password")
                                         .dump();
            start.arrive_and_wait();
            // Sorts each attempt by how far it came, so the report tells refused connections,
            // failed sends, silent closes and HTTP answers apart. readStatus returns errors
            // negated, hence the minus sign for strerror.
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
    // A tenth of a second after the release the burst is in progress. The time covers connecting
    // and the answer, and -1 stands for a call that could not be sent.
    const auto asked = Steady::now();
    const int fd = connectTo(service.port());
    const int status = fd < 0 || !sendAll(fd, request("account/me", "{}", other.token)) ? -1 : readStatus(fd, 60000);
    const double latency = secondsSince(asked);
    if (fd >= 0)
        ::close(fd);
    for (auto &thread : threads)
        thread.join();
    // The highest memory since the service started, read once the last sign-in has its result.
    const long peak = service.memory("VmHWM");
    std::printf("%d simultaneous sign-ins (account/login, each on its own new connection):\n", count);
    for (const auto &[outcome, n] : outcomes)
        std::printf("  %-40s %d\n", outcome.c_str(), n);
    std::printf("  another person's call meanwhile answered %d in %.3f s\n", status, latency);
    std::printf("  service resident memory %.1f MiB before, peak %.1f MiB\n\n", before / 1024.0, peak / 1024.0);
}

// ---- The stores and the instances: PostgreSQL beside SQLite, two instances behind HAProxy ----

// A PostgreSQL cluster of the benchmark's own, started like the tests' (tests/support/postgres-cluster).
class Cluster {
public:
    Cluster() {
        char folder[] = "/tmp/tl-bench-pg-XXXXXX";
        if (!::mkdtemp(folder))
            throw std::runtime_error("no temporary folder");
        folder_ = folder;
        // mkdtemp served only to find an unused name; the folder itself is removed again before
        // the script is started with that path.
        std::filesystem::remove(folder_);
        // A successful exit is not enough: the socket file must exist as well, because the
        // connections go through it. Its name carries the port number 5432.
        if (std::system(("'" + script() + "' start '" + folder_ + "' >/dev/null").c_str()) != 0 ||
            !std::filesystem::exists(folder_ + "/.s.PGSQL.5432"))
            throw std::runtime_error("PostgreSQL 15 did not start (scripts/bootstrap installs it)");
    }
    // A destructor must not throw, so a failed stop is only reported, with the folder someone has
    // to look at.
    ~Cluster() {
        if (std::system(("'" + script() + "' stop '" + folder_ + "'").c_str()) != 0)
            std::fprintf(stderr, "The benchmark's PostgreSQL cluster in %s did not stop.\n", folder_.c_str());
    }
    // Copies are ruled out because each one would stop the same cluster when destroyed.
    Cluster(const Cluster &) = delete;
    Cluster &operator=(const Cluster &) = delete;

    // A new empty database: its URI.
    std::string database() {
        const std::string name = "bench" + std::to_string(++databases_);
        // Creating a database takes a connection to an existing one, so this goes through the
        // cluster's postgres database. The counter gives bench1, then bench2, so each service can
        // have a database of its own in one cluster.
        Link maintenance(connectPostgres(uri("postgres")));
        maintenance.connection().script("CREATE DATABASE " + name);
        return uri(name);
    }

private:
    static std::string script() { return std::string(TL_SOURCE_DIR) + "/tests/support/postgres-cluster"; }
    // The host is a folder here, which makes the PostgreSQL client use the Unix socket inside it.
    // No TCP port is needed, so a PostgreSQL already running on the machine is not in the way.
    std::string uri(const std::string &name) const { return "postgresql://postgres@/" + name + "?host=" + folder_; }

    std::string folder_;
    int databases_ = 0;
};

// A loopback port no one listens on, for a program that binds it a moment later. The probe socket is closed
// before it returns: one left listening on the port would take a share of the connections meant for the
// program.
int freePort() {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    // The port in address is still 0, which asks the kernel for a free one. getsockname then
    // writes the chosen port back into address, in network byte order.
    const bool bound = fd >= 0 && ::bind(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) == 0 &&
                       ::getsockname(fd, reinterpret_cast<sockaddr *>(&address), &length) == 0;
    if (fd >= 0)
        ::close(fd);
    if (!bound)
        throw std::runtime_error("no free loopback port");
    return ntohs(address.sin_port);
}

// HAProxy with deploy/haproxy.cfg as shipped, its TLS certificate made for this run, in front of two
// instances; its administration socket chooses which of them take connections.
class Balancer {
public:
    Balancer(int one, int two) {
        char folder[] = "/tmp/tl-bench-haproxy-XXXXXX";
        if (!::mkdtemp(folder))
            throw std::runtime_error("no temporary folder");
        folder_ = folder;
        const std::string key = folder_ + "/key.pem";
        ca_ = folder_ + "/cert.pem";
        // Makes a self-signed certificate, so the same file serves clients as the authority to
        // verify against. It names the loopback IP as a subject alternative name because clients
        // connect by address. HAProxy gets certificate and key joined in front.pem.
        if (std::system(("openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:P-256 -nodes -days 2 -subj "
                         "/CN=127.0.0.1 -addext subjectAltName=IP:127.0.0.1 -keyout '" +
                         key + "' -out '" + ca_ + "' 2>/dev/null && cat '" + ca_ + "' '" + key + "' > '" + folder_ +
                         "/front.pem'")
                            .c_str()) != 0)
            throw std::runtime_error("openssl could not make the balancer's certificate");
        port_ = freePort();
        pid_ = ::fork();
        if (pid_ == 0) {
            ::setenv("TESSALOOM_FRONT", ("127.0.0.1:" + std::to_string(port_)).c_str(), 1);
            ::setenv("TESSALOOM_CERT", (folder_ + "/front.pem").c_str(), 1);
            ::setenv("TESSALOOM_ONE", ("127.0.0.1:" + std::to_string(one)).c_str(), 1);
            ::setenv("TESSALOOM_TWO", ("127.0.0.1:" + std::to_string(two)).c_str(), 1);
            ::setenv("TESSALOOM_CONTROL", (folder_ + "/control.sock").c_str(), 1);
            // The settings above are made in the child, so the benchmark's own environment stays
            // as it was; the shipped configuration reads them. With -db HAProxy stays in the
            // foreground, so pid_ is the process the destructor signals and waits for.
            const int null = ::open("/dev/null", O_WRONLY);
            ::dup2(null, STDOUT_FILENO);
            ::dup2(null, STDERR_FILENO);
            const std::string config = std::string(TL_SOURCE_DIR) + "/deploy/haproxy.cfg";
            ::execl("/usr/sbin/haproxy", "haproxy", "-db", "-f", config.c_str(), static_cast<char *>(nullptr));
            ::_exit(127);
        }
        const auto deadline = Steady::now() + std::chrono::seconds(30);
        // Before HAProxy has made its socket, control returns nothing and up gives 0, so this loop
        // covers both the start and the first health checks of the instances.
        while (up() != 2) {
            if (Steady::now() > deadline)
                throw std::runtime_error("HAProxy did not see both instances healthy (is haproxy installed?)");
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
    }
    ~Balancer() {
        ::kill(pid_, SIGTERM);
        int status = 0;
        ::waitpid(pid_, &status, 0);
        std::filesystem::remove_all(folder_);
    }
    Balancer(const Balancer &) = delete;
    Balancer &operator=(const Balancer &) = delete;

    // Whether the second instance takes new connections too.
    void useBoth(bool both) {
        // Maintenance takes the second instance out without stopping it, and ready brings it back.
        // The loop below waits until HAProxy's own state shows the change, so that a measurement
        // does not start halfway through it.
        control(std::string("set server instances/two state ") + (both ? "ready" : "maint"));
        const auto deadline = Steady::now() + std::chrono::seconds(30);
        while (up() != (both ? 2 : 1) && Steady::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }

    std::unique_ptr<httplib::Client> client() const {
        // Verifies the certificate as a real client would, against the one made for this run.
        // Apart from TLS the settings match those of the free function client, so the direct and
        // the balanced figures stay comparable.
        auto c = std::make_unique<httplib::Client>("https://127.0.0.1:" + std::to_string(port_));
        c->set_ca_cert_path(ca_.c_str());
        c->enable_server_certificate_verification(true);
        c->set_read_timeout(60, 0);
        c->set_keep_alive(true);
        c->set_tcp_nodelay(true);
        return c;
    }

private:
    std::string control(const std::string &command) const {
        const std::string path = folder_ + "/control.sock";
        const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        // copy adds no terminating zero; the zeroed address and the byte left free at the end
        // provide it.
        path.copy(address.sun_path, sizeof address.sun_path - 1);
        std::string answer;
        // One command per connection: HAProxy answers and closes, which ends the read loop. If the
        // socket is not there yet the answer is empty.
        if (fd >= 0 && ::connect(fd, reinterpret_cast<const sockaddr *>(&address), sizeof address) == 0 &&
            sendAll(fd, command + "\n")) {
            char buffer[4096];
            for (ssize_t n; (n = ::recv(fd, buffer, sizeof buffer, 0)) > 0;)
                answer.append(buffer, static_cast<std::size_t>(n));
        }
        if (fd >= 0)
            ::close(fd);
        return answer;
    }
    // How many instances are up and take connections.
    int up() const {
        std::istringstream lines(control("show servers state instances"));
        int count = 0;
        for (std::string line; std::getline(lines, line);) {
            std::istringstream fields(line);
            std::vector<std::string> f;
            for (std::string field; fields >> field;)
                f.push_back(field);
            // Fields are counted from 0: 1 is the backend's name, 5 the operational state, where 2
            // is running, and 6 the administrative state, where 0 means that nothing holds the
            // server back. The version and header lines fail the name test, and an instance in
            // maintenance fails the last one.
            if (f.size() > 6 && f[1] == "instances" && f[5] == "2" && f[6] == "0")
                ++count;
        }
        return count;
    }

    std::string folder_;
    std::string ca_;
    int port_ = 0;
    pid_t pid_ = -1;
};

using Connect = std::function<std::unique_ptr<httplib::Client>()>;

// Calls per second of `clients` clients, each on a kept connection of its own; the best of `rounds` rounds.
double bestThroughput(const Connect &connect, int clients, int rounds, double seconds,
                      const std::function<bool(httplib::Client &)> &call) {
    // Works like throughput above, but each thread gets its connection from connect, which may
    // lead to an instance or to the balancer. Connections are made anew in each round, so a change
    // by useBoth takes effect from the next call on.
    double best = 0;
    for (int round = 0; round < rounds; ++round) {
        std::atomic<long> done{0};
        std::atomic<bool> failed{false};
        std::atomic<bool> stop{false};
        std::barrier start(clients + 1);
        std::vector<std::thread> threads;
        for (int i = 0; i < clients; ++i)
            threads.emplace_back([&] {
                auto http = connect();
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
        if (failed)
            throw std::runtime_error("a call failed during the throughput run");
        best = std::max(best, static_cast<double>(done.load()) / secondsSince(begin));
    }
    return best;
}

// The times of the member's status on one kept connection, after one call to warm up.
std::vector<double> statusTimes(httplib::Client &http, const Team &t, int calls) {
    // Makes one call more than asked and drops the first: for 10 calls, 11 requests and 10 times.
    // The times include parsing the answer, as post does that.
    std::vector<double> times;
    for (int i = 0; i <= calls; ++i) {
        const auto start = Steady::now();
        if (post(http, t.path("status"), Json::object(), t.member.token).status != 200)
            throw std::runtime_error("status failed");
        if (i > 0)
            times.push_back(secondsSince(start));
    }
    return times;
}

double statusMedian(httplib::Client &http, const Team &t, int calls) { return median(statusTimes(http, t, calls)); }

// The fastest: whatever else runs on the machine only ever slows a call down.
double statusBest(httplib::Client &http, const Team &t, int calls) {
    // Needs at least one call, since the smallest element of an empty list cannot be read.
    const std::vector<double> times = statusTimes(http, t, calls);
    return *std::min_element(times.begin(), times.end());
}

// Items of the owner's written straight into the store, for the largest projects: only the status call
// that reads them is measured.
void addItems(const ServiceProcess &service, const Team &t, int count) {
    // Opens the same store the running service uses. One transaction covers the whole batch, so
    // the service sees either none or all of the rows, and they do not cost a commit each.
    Store store(service.location(), Opening::existing);
    store.transact(Access::write, [&](Link &db) {
        // Sequence numbers continue after the project's highest, or start at 1 when it has no
        // items. If a first batch ends at 10,000, the next 40,000 items get 10,001 to 50,000.
        auto last = query(db, "SELECT COALESCE(MAX(seq), 0) FROM items WHERE project = ?", t.project);
        last.executeStep();
        const std::int64_t seq = last.getColumn(0).getInt64();
        // Ends the reading statement before the inserts write to the table it read from.
        last.reset();
        for (int i = 1; i <= count; ++i)
            execute(db,
                    "INSERT INTO items (project, id, kind, issuer, person, revision, updated, seq) "
                    "VALUES (?, ?, 'context', ?, ?, 1, ?, ?)",
                    t.project, randomHex(16), t.owner.keys.issuer, t.owner.id, systemNow(), seq + i);
    });
}

// Makes the read call for a team. The result keeps a reference to the team and not a copy, so the
// team has to outlive the runs that use it.
const auto workspaces = [](const Team &t) {
    return [&t](httplib::Client &http) {
        return post(http, "account/workspaces", Json::object(), t.member.token).status == 200;
    };
};

constexpr int benchClients = 16;

void stores(const std::string &binary) {
    // Declared first so that it is destroyed last: the service using its database stops before
    // PostgreSQL does.
    Cluster cluster;
    ServiceProcess sqlite(binary);
    ServiceProcess postgres(binary, {}, cluster.database());
    const Team onSqlite = team(sqlite);
    const Team onPostgres = team(postgres);
    publish(sqlite, onSqlite, 1000, false);
    publish(postgres, onPostgres, 1000, false);
    // Interleaved, so that whatever else the machine does weighs on both alike; the best round of each.
    constexpr int rounds = 5;
    double sqliteReads = 0;
    double postgresReads = 0;
    std::vector<double> sqliteStatus;
    std::vector<double> postgresStatus;
    // These connections are kept over the rounds; statusTimes spends a warm-up call in each round.
    auto sqliteHttp = client(sqlite.port());
    auto postgresHttp = client(postgres.port());
    for (int round = 0; round < rounds; ++round) {
        sqliteReads = std::max(sqliteReads, bestThroughput([&] { return client(sqlite.port()); }, benchClients, 1, 2,
                                                           workspaces(onSqlite)));
        postgresReads = std::max(postgresReads, bestThroughput([&] { return client(postgres.port()); }, benchClients, 1,
                                                               2, workspaces(onPostgres)));
        // Each round contributes one median of 10 calls, and the smallest of the five is reported.
        // A single lucky call cannot set the figure, while a disturbed round drops out.
        sqliteStatus.push_back(statusMedian(*sqliteHttp, onSqlite, 10));
        postgresStatus.push_back(statusMedian(*postgresHttp, onPostgres, 10));
    }
    const double sqliteTime = *std::min_element(sqliteStatus.begin(), sqliteStatus.end());
    const double postgresTime = *std::min_element(postgresStatus.begin(), postgresStatus.end());
    std::printf("SQLite and PostgreSQL, one instance each (%d interleaved rounds: the best round of 2 s of reads, "
                "the best median of 10 status calls):\n",
                rounds);
    std::printf("  %d clients on the read call (account/workspaces): SQLite %.0f calls/s, PostgreSQL %.0f calls/s\n",
                benchClients, sqliteReads, postgresReads);
    // The two ratios point in opposite directions: for reads, more is better, so 7,000 over 10,000
    // calls a second is the limit of 0.70; for the status, less is better, so 6 ms over 4 ms is
    // the limit of 1.50.
    std::printf("  ratio PostgreSQL over SQLite %.2f (target at least 0.7)\n", postgresReads / sqliteReads);
    std::printf("  a member's status of 1,000 items: SQLite %.2f ms, PostgreSQL %.2f ms\n", sqliteTime * 1e3,
                postgresTime * 1e3);
    std::printf("  ratio PostgreSQL over SQLite %.2f (target at most 1.5)\n\n", postgresTime / sqliteTime);
}

// Cores of their own for each instance, as for an instance on a small machine of its own: on one shared
// machine neither instance is ever the bottleneck of 16 clients (their round trips through HAProxy and
// PostgreSQL are), so a second one could show no gain whatever it scaled like. One core each keeps an
// instance the bottleneck of its 8 clients behind the balancer; with two each, 16 clients' round trips
// through HAProxy no longer fill two instances. The balancer, the database and the clients keep the other
// cores.
constexpr int coresPerInstance = 1;

std::vector<int> instanceCores(int instance) {
    const unsigned cores = std::thread::hardware_concurrency();
    // Returns no cores on a machine with fewer than four, or when their number is unknown and
    // reported as 0; the instances then run unpinned. Otherwise instance 0 gets core 0 and
    // instance 1 gets core 1.
    if (cores < 4 * coresPerInstance)
        return {};
    std::vector<int> set;
    for (int i = 0; i < coresPerInstance; ++i)
        set.push_back(instance * coresPerInstance + i);
    return set;
}

void instances(const std::string &binary) {
    Cluster cluster;
    const std::vector<std::string> behind = {"--trusted-proxy", "127.0.0.1", "--keep-alive", "30s"};
    ServiceProcess one(binary, behind, cluster.database(), nullptr, instanceCores(0));
    // Takes its data folder and database from the first instance, which is why the database
    // argument stays empty. Accounts, project and tokens made through one are therefore valid on
    // two.
    ServiceProcess two(binary, behind, {}, &one, instanceCores(1));
    const Team t = team(one);
    Balancer balancer(one.port(), two.port());
    const auto read = workspaces(t);
    const double direct = bestThroughput([&] { return client(one.port()); }, benchClients, 3, 2, read);
    // Without the balancer: half the clients on each instance, to tell the instances' scaling from HAProxy's.
    std::atomic<int> turn{0};
    const double split =
        bestThroughput([&] { return client((turn++ % 2 ? two : one).port()); }, benchClients, 3, 2, read);
    // The single-instance figure also goes through HAProxy and TLS, so the ratio of both to single
    // shows what the second instance adds and not what the balancer costs.
    balancer.useBoth(false);
    const double single = bestThroughput([&] { return balancer.client(); }, benchClients, 3, 2, read);
    balancer.useBoth(true);
    const double both = bestThroughput([&] { return balancer.client(); }, benchClients, 3, 2, read);
    const bool pinned = !instanceCores(0).empty();
    const std::string placing = pinned ? "each instance on " + std::to_string(coresPerInstance) + " core(s) of its own"
                                       : std::string("the instances sharing every core");
    std::printf("Instances on one PostgreSQL database, %d clients on the read call, %u cores, %s (best of 3 rounds "
                "of 2 s):\n",
                benchClients, std::thread::hardware_concurrency(), placing.c_str());
    std::printf("  one instance, direct (plain HTTP):      %8.0f calls/s\n", direct);
    std::printf("  one instance behind HAProxy (TLS):      %8.0f calls/s\n", single);
    std::printf("  two instances behind HAProxy (TLS):     %8.0f calls/s\n", both);
    std::printf("  two instances, half the clients each:   %8.0f calls/s (no balancer: x%.2f over one direct)\n", split,
                split / direct);
    // With 9,000 calls a second for one instance behind HAProxy and 15,300 for two, the first
    // ratio is 1.70.
    std::printf("  ratio two over one behind HAProxy %.2f (target at least 1.5 with more than 4 cores); two behind "
                "HAProxy over one direct %.2f\n\n",
                both / single, both / direct);
}

// One delivery: the member's pull waits on `pulling`; the time from the owner's send on `sending` to the
// pull's answer.
double deliveryTime(const ServiceProcess &pulling, const ServiceProcess &sending, const Team &t,
                    const std::string &item) {
    // The pull and the send name the same challenge, and both sign it. A fresh one for each
    // delivery lets the same item be delivered again and again.
    const std::string challenge = randomHex(32);
    const Json pull = t.asset(item)
                          .set("recipient", t.member.id)
                          .set("device", t.member.keys.device)
                          .set("challenge", challenge)
                          .set("signature", t.member.keys.sign("pull|" + t.scope(item) + "|" + challenge));
    std::atomic<bool> answered{false};
    Steady::time_point answeredAt;
    int answer = 0;
    // The pull blocks until its packet comes, so it needs a thread and a connection of its own.
    // The time of the answer is written there and read only after the join.
    std::thread puller([&] {
        auto http = client(pulling.port());
        answer = post(*http, t.path("pull"), pull, t.member.token).status;
        answeredAt = Steady::now();
        answered = true;
    });
    auto http = client(sending.port());
    const Json ask = t.asset(item).set("recipient", t.member.id).set("device", t.member.keys.device);
    // The send may start only once the sending instance reports the pull's challenge. This waiting
    // lies before the clock starts, so the time a pull needs to become known to the other instance
    // is not part of the delivery.
    while (post(*http, t.path("waiting"), ask, t.owner.token).body.find("challenge") == nullptr)
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    const std::string packet(2000, 'p');
    // The signature covers the hash of the raw packet, not of its base64 text: 2,000 bytes are
    // signed for, while 2,668 characters travel.
    const Json send =
        t.asset(item)
            .set("recipient", t.member.id)
            .set("device", t.member.keys.device)
            .set("challenge", challenge)
            .set("payload", toBase64(packet))
            .set("signature", t.owner.keys.sign("send|" + t.scope(item) + "|" + challenge + "|" + sha256Hex(packet)));
    // Starts after the request has been built and signed, so the benchmark's own cryptography is
    // left out.
    const auto sent = Steady::now();
    if (post(*http, t.path("send"), send, t.owner.token).status != 200)
        throw std::runtime_error("send failed");
    puller.join();
    if (answer != 200)
        throw std::runtime_error("the pull was not answered with the packet");
    return std::chrono::duration<double>(answeredAt - sent).count();
}

void relay(const std::string &binary) {
    Cluster cluster;
    ServiceProcess a(binary, {}, cluster.database());
    // Shares the first instance's database, the link between the two, as neither is told the
    // other's address.
    ServiceProcess b(binary, {}, {}, &a);
    const Team t = team(a);
    const std::string item = publish(a, t, 1, true).front();
    constexpr int rounds = 25;
    std::vector<double> within;
    std::vector<double> across;
    for (int round = 0; round < rounds; ++round) {
        // Both kinds pull on the same instance; only where the send goes differs. Taking turns
        // lets the machine's load fall on both, and with 25 rounds each median is the 13th of the
        // sorted times.
        within.push_back(deliveryTime(a, a, t, item));
        across.push_back(deliveryTime(a, b, t, item));
    }
    std::printf("A relay delivery on PostgreSQL, from the send to the pull's answer (medians of %d, interleaved):\n",
                rounds);
    std::printf("  pull and send on one instance:        %7.2f ms\n", median(within) * 1e3);
    std::printf("  pull on one instance, send on another: %7.2f ms\n", median(across) * 1e3);
    std::printf("  ratio across over within %.2f (target at most 2)\n\n", median(across) / median(within));
}

void growth(const std::string &binary) {
    Cluster cluster;
    std::printf("A member's status as the project grows (the fastest of 15 calls on one kept connection):\n");
    for (const auto &[name, database] :
         std::vector<std::pair<std::string, std::string>>{{"SQLite", {}}, {"PostgreSQL", cluster.database()}}) {
        // Each store gets a fresh service and project, and both sizes are then measured on that
        // one project over one connection.
        ServiceProcess service(binary, {}, database);
        const Team t = team(service);
        auto http = client(service.port());
        addItems(service, t, 10000);
        const double ten = statusBest(*http, t, 15);
        // Adds to the 10,000 already there, which makes 50,000. Five times the items at five times
        // the time is linear growth, so the target of 5.5 leaves a tenth above it: 20 ms and then
        // 104 ms give 5.20.
        addItems(service, t, 40000);
        const double fifty = statusBest(*http, t, 15);
        std::printf("  %-10s 10,000 items %8.2f ms, 50,000 items %8.2f ms: ratio %.2f (target at most 5.5)\n",
                    name.c_str(), ten * 1e3, fifty * 1e3, fifty / ten);
    }
    std::printf("\n");
}

} // namespace

int main(int argc, char **argv) {
    if (argc < 2) {
        std::cerr << "Usage: service_bench SERVICE_BINARY "
                     "[compression|concurrency|slow|chunked|signins|stores|instances|relay|growth]...\n";
        return 2;
    }
    ::signal(SIGPIPE, SIG_IGN);
    const std::string binary = argv[1];
    // The names after the binary choose the scenarios and their order; without any, the full list
    // below runs.
    std::vector<std::string> parts(argv + 2, argv + argc);
    if (parts.empty())
        parts = {"compression", "concurrency", "slow", "chunked", "signins", "stores", "instances", "relay", "growth"};
    const std::map<std::string, void (*)(const std::string &)> scenarios = {{"compression", compression},
                                                                            {"concurrency", concurrency},
                                                                            {"slow", slowAndWaiting},
                                                                            {"chunked", chunked},
                                                                            {"signins", signIns},
                                                                            {"stores", stores},
                                                                            {"instances", instances},
                                                                            {"relay", relay},
                                                                            {"growth", growth}};
    try {
        for (const std::string &part : parts) {
            const auto found = scenarios.find(part);
            // Names are looked up when their turn comes, so scenarios named before an unknown one
            // have already run and printed.
            if (found == scenarios.end())
                throw std::runtime_error("unknown scenario " + part);
            found->second(binary);
            // Shows each finished scenario at once, even when the output goes to a file or a pipe,
            // so its figures are out before a later one fails.
            std::fflush(stdout);
        }
    } catch (const std::exception &error) {
        // The first error ends the run, and scenarios after it are not started. The exit status is
        // 1 here and 2 for a wrong call of the program.
        std::cerr << "service_bench: " << error.what() << "\n";
        return 1;
    }
    return 0;
}
