// SPDX-License-Identifier: GPL-3.0-or-later
#include "Connections.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <unordered_map>
#include <vector>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <openssl/err.h>
#include <openssl/ssl.h>
#include <signal.h>
#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include "Workers.h"

namespace tl::service {
namespace {

using Steady = std::chrono::steady_clock;

// Runs an epoll loop on one thread that accepts sockets, optionally speaks TLS, and moves each
// connection through its phases. Received bytes pile up in the connection until its framing finds
// a whole request; a copy then goes to the workers, and the answer comes back through a
// mutex-guarded list and an eventfd that wakes the loop. Connections belong to the event thread,
// and workers know them by number alone. Call listen() before start(); stop() lets answers drain
// for a bounded time, then joins the thread and stops the workers.
constexpr std::uint64_t listenerTag = 0;
constexpr std::uint64_t wakeTag = 1;
// Ids share the epoll tags with the listener (0) and the wake descriptor (1), so they start at 2.
// They just count up: a late event for a closed connection finds no entry, where a reused
// descriptor number could find the wrong one.
constexpr std::uint64_t firstConnection = 2;
constexpr int eventBatch = 256;
constexpr std::size_t readChunk = 16 * 1024;
constexpr auto acceptPause = std::chrono::milliseconds(100); // after running out of descriptors
constexpr const char *interimContinue = "HTTP/1.1 100 Continue\r\n\r\n";
constexpr int requestTimeout = 408;
constexpr int internalError = 500;

// The outcome of one read or write: bytes moved, the peer's end, or nothing possible now.
constexpr ssize_t endOfStream = 0;
// Callers test for notNow first and take anything left at or below 0 as the end of the connection,
// so both failures must stay negative.
constexpr ssize_t notNow = -1;
constexpr ssize_t broken = -2;

// A kept connection goes from reading to serving to writing and back to reading; a refused or late
// request skips serving. An answer that ends the connection leads to lingering, which has no way
// back.
enum class Phase { handshake, reading, serving, writing, lingering };

struct Connection {
    std::uint64_t id = 0;
    int fd = -1;
    SSL *tls = nullptr;
    Phase phase = Phase::reading;
    std::string in; // the request being read, then what follows it
    Framing framing;
    bool started = false;   // a byte of the current request has arrived
    bool fresh = true;      // nothing of the current request has been judged yet
    bool continued = false; // "100 Continue" was queued for it
    std::string out;
    // Bytes of `out` already sent; the rest, from this offset on, is still due.
    std::size_t written = 0;
    bool closeAfter = false;
    bool tlsWantsWrite = false; // the last TLS call needs the socket writable
    bool tlsWantsRead = false;
    // max() means no time limit, as while a worker has the request.
    Steady::time_point deadline = Steady::time_point::max();
    std::uint32_t events = 0;
    bool registered = false;
    bool armed = false; // one event is due, then the kernel disarms it (one-shot)
    std::size_t served = 0;
    std::string peer;
    int peerPort = 0;
    std::string local;
    int localPort = 0;

    explicit Connection(FramingLimits limits) : framing(limits) {}
    ~Connection() {
        // SSL_set_fd leaves ownership of the socket here: SSL_free does not close it, so the
        // descriptor is closed once, after the TLS object is gone.
        if (tls)
            SSL_free(tls);
        if (fd >= 0)
            ::close(fd);
    }
};

// For a family other than IPv4 and IPv6 the host comes out empty and the port keeps the caller's
// value.
void address(const sockaddr_storage &storage, std::string &host, int &port) {
    char text[INET6_ADDRSTRLEN] = {};
    if (storage.ss_family == AF_INET) {
        const auto &v4 = reinterpret_cast<const sockaddr_in &>(storage);
        ::inet_ntop(AF_INET, &v4.sin_addr, text, sizeof text);
        port = ntohs(v4.sin_port);
    } else if (storage.ss_family == AF_INET6) {
        const auto &v6 = reinterpret_cast<const sockaddr_in6 &>(storage);
        ::inet_ntop(AF_INET6, &v6.sin6_addr, text, sizeof text);
        port = ntohs(v6.sin6_port);
    }
    host = text;
}

} // namespace

struct Connections::Loop {
    Loop(ConnectionSettings s, Serve v, Refuse r) : settings(s), serve(std::move(v)), refuse(std::move(r)) {}
    ~Loop() {
        // run() closes the listener itself and sets it to -1, so it is not closed twice.
        for (const int fd : {listener, epoll, wake})
            if (fd >= 0)
                ::close(fd);
    }

    void run();
    void acceptAll();
    void handle(Connection &c, std::uint32_t ready);
    void readable(Connection &c);
    bool progress(Connection &c);
    void dispatch(Connection &c);
    void finished();
    void writable(Connection &c);
    void answerAndClose(Connection &c, std::string answer);
    void startClosing(Connection &c);
    void linger(Connection &c);
    void handshake(Connection &c);
    void sweep();
    void close(Connection &c);
    void watch(Connection &c, std::uint32_t events);
    void unwatch(Connection &c);
    void armListener(bool on);
    void setDeadline(Connection &c, std::chrono::milliseconds after);
    ssize_t receive(Connection &c, char *buffer, std::size_t size);
    ssize_t send(Connection &c, const char *data, std::size_t size);

    ConnectionSettings settings;
    Serve serve;
    Refuse refuse;
    std::unique_ptr<Workers> workers;
    int listener = -1;
    int epoll = -1;
    int wake = -1;
    bool listening = false;
    Steady::time_point resumeAccepting = Steady::time_point::min();
    // Never later than a connection's deadline, but possibly too early: setDeadline() only lowers
    // it, and sweep() computes it anew. An early value costs a needless sweep; a late one would
    // let a deadline pass unnoticed.
    Steady::time_point earliest = Steady::time_point::max();
    // Held by pointer, so a Connection& stays valid while other entries come and go.
    std::unordered_map<std::uint64_t, std::unique_ptr<Connection>> connections;
    std::uint64_t nextId = firstConnection;
    std::atomic<bool> stopping{false};
    std::mutex doneMutex;
    std::vector<std::pair<std::uint64_t, Reply>> done; // answers of finished workers, under doneMutex
    std::thread thread;
};

Connections::Connections(ConnectionSettings settings, Serve serve, Refuse refuse)
    : loop_(std::make_unique<Loop>(settings, std::move(serve), std::move(refuse))) {}

Connections::~Connections() { stop(); }

int Connections::listen(const std::string &host, int port) {
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_flags = AI_PASSIVE | AI_NUMERICSERV;
    addrinfo *found = nullptr;
    if (::getaddrinfo(host.c_str(), std::to_string(port).c_str(), &hints, &found) != 0)
        return -1;
    int fd = -1;
    // Takes the first address that can be bound; a host with several addresses is still served on
    // one.
    for (addrinfo *at = found; at && fd < 0; at = at->ai_next) {
        fd = ::socket(at->ai_family, at->ai_socktype | SOCK_NONBLOCK | SOCK_CLOEXEC, at->ai_protocol);
        if (fd < 0)
            continue;
        const int on = 1;
        ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
        // Set on the listening socket, so that every accepted one starts with it.
        ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
        if (::bind(fd, at->ai_addr, at->ai_addrlen) != 0 || ::listen(fd, loop_->settings.backlog) != 0) {
            ::close(fd);
            fd = -1;
        }
    }
    ::freeaddrinfo(found);
    if (fd < 0)
        return -1;
    // With port 0 the kernel chose the port, so it is read back from the socket.
    sockaddr_storage bound{};
    socklen_t length = sizeof bound;
    ::getsockname(fd, reinterpret_cast<sockaddr *>(&bound), &length);
    std::string ignored;
    int actual = 0;
    address(bound, ignored, actual);
    loop_->listener = fd;
    return actual;
}

void Connections::start() {
    Loop &loop = *loop_;
    if (loop.listener < 0)
        throw std::logic_error("start() before listen()");
    loop.epoll = ::epoll_create1(EPOLL_CLOEXEC);
    loop.wake = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    if (loop.epoll < 0 || loop.wake < 0)
        throw std::runtime_error("Cannot start the service's event loop.");
    // The wake descriptor and the listener stay level-triggered, unlike the connections: they are
    // reported for as long as something waits in them.
    epoll_event wake{};
    wake.events = EPOLLIN;
    wake.data.u64 = wakeTag;
    ::epoll_ctl(loop.epoll, EPOLL_CTL_ADD, loop.wake, &wake);
    epoll_event listen{};
    listen.events = EPOLLIN;
    listen.data.u64 = listenerTag;
    ::epoll_ctl(loop.epoll, EPOLL_CTL_ADD, loop.listener, &listen);
    loop.listening = true;
    loop.workers = std::make_unique<Workers>(loop.settings.workers);
    // The thread holds a reference to the Loop, which must outlive it; the destructor calls
    // stop(), which joins first.
    loop.thread = std::thread([&loop] {
        // A peer that went away makes a TLS write raise SIGPIPE on this thread; blocked, it only fails the write.
        sigset_t pipe;
        sigemptyset(&pipe);
        sigaddset(&pipe, SIGPIPE);
        pthread_sigmask(SIG_BLOCK, &pipe, nullptr);
        loop.run();
    });
}

void Connections::stop() {
    Loop &loop = *loop_;
    // Not started, or stopped before: the destructor may follow an explicit stop().
    if (!loop.thread.joinable())
        return;
    // Set before the wake-up, so that the loop sees it when epoll_wait returns.
    loop.stopping = true;
    const std::uint64_t one = 1;
    [[maybe_unused]] const auto ignored = ::write(loop.wake, &one, sizeof one);
    // Joined before the connections are cleared, as the loop uses them without a lock. `wake`
    // stays open until the Loop is destroyed, so handlers that finish after the loop can still
    // write to it.
    loop.thread.join();
    // Handlers still running finish here; their answers are dropped with their connections.
    loop.workers->stop();
    loop.connections.clear();
}

void Connections::Loop::run() {
    std::array<epoll_event, eventBatch> events{};
    bool draining = false;
    Steady::time_point drainedBy = Steady::time_point::max();
    for (;;) {
        if (stopping && !draining) {
            // No new requests; the answers of running handlers still go out, for a bounded time.
            draining = true;
            drainedBy = Steady::now() + settings.writeTime;
            ::epoll_ctl(epoll, EPOLL_CTL_DEL, listener, nullptr);
            listening = true; // never to be armed again
            // Collected first, because close() erases from the map being walked. Connections being
            // served, written to or lingering stay.
            std::vector<std::uint64_t> idle;
            for (const auto &[id, c] : connections)
                if (c->phase == Phase::handshake || c->phase == Phase::reading)
                    idle.push_back(id);
            for (const std::uint64_t id : idle)
                close(*connections.at(id));
        }
        if (draining && (connections.empty() || Steady::now() >= drainedBy))
            break;
        // Sleeps until the nearest of a connection's deadline, the end of draining and the end of
        // an accept pause; with none of them set, without limit.
        auto next = std::min(earliest, drainedBy);
        if (!listening && resumeAccepting > Steady::now())
            next = std::min(next, resumeAccepting);
        int timeout = -1;
        if (next != Steady::time_point::max()) {
            // Rounded up: with 0.4 ms left, rounding down would give 0 and spin until the
            // deadline, while this waits 1 ms. A time already past gives 0, and a far one is cut
            // to a minute, after which it is computed again.
            const auto wait = std::chrono::ceil<std::chrono::milliseconds>(next - Steady::now()).count();
            timeout = static_cast<int>(std::clamp<long long>(wait, 0, 60000));
        }
        // On failure, such as an interrupting signal, this is -1 and the loop below does nothing.
        const int count = ::epoll_wait(epoll, events.data(), eventBatch, timeout);
        for (int i = 0; i < count; ++i) {
            const std::uint64_t tag = events[static_cast<std::size_t>(i)].data.u64;
            if (tag == listenerTag) {
                if (!draining)
                    acceptAll();
            } else if (tag == wakeTag) {
                // One read empties the counter however many workers wrote to it, and finished()
                // takes all waiting answers. The read comes first, so an answer added after that
                // brings its own wake-up.
                std::uint64_t value = 0;
                [[maybe_unused]] const auto ignored = ::read(wake, &value, sizeof value);
                finished();
            } else if (const auto found = connections.find(tag); found != connections.end()) {
                // The one-shot event is used up, so watch() must call the kernel again even for
                // the same events.
                found->second->armed = false;
                handle(*found->second, events[static_cast<std::size_t>(i)].events);
            }
        }
        const auto now = Steady::now();
        if (now >= earliest)
            sweep();
        // Ends both reasons for not listening: a full house and a pause. While draining,
        // `listening` is true, so the removed listener is not touched.
        if (!listening && connections.size() < settings.maxConnections && now >= resumeAccepting)
            armListener(true);
    }
    ::close(listener);
    listener = -1;
}

void Connections::Loop::armListener(bool on) {
    epoll_event event{};
    // With no events the listener stays registered but new connections are not reported; otherwise
    // a waiting backlog would wake epoll_wait again and again.
    event.events = on ? std::uint32_t{EPOLLIN} : 0;
    event.data.u64 = listenerTag;
    ::epoll_ctl(epoll, EPOLL_CTL_MOD, listener, &event);
    listening = on;
}

void Connections::Loop::acceptAll() {
    while (connections.size() < settings.maxConnections) {
        sockaddr_storage peer{};
        socklen_t length = sizeof peer;
        const int fd = ::accept4(listener, reinterpret_cast<sockaddr *>(&peer), &length, SOCK_NONBLOCK | SOCK_CLOEXEC);
        if (fd < 0) {
            // Just this one connection failed, or a signal came in between; the next accept may
            // succeed.
            if (errno == EINTR || errno == ECONNABORTED || errno == EPROTO)
                continue;
            if (errno == EMFILE || errno == ENFILE || errno == ENOBUFS || errno == ENOMEM) {
                // Out of descriptors or memory: the rest wait in the backlog for a moment.
                armListener(false);
                resumeAccepting = Steady::now() + acceptPause;
            }
            return;
        }
        auto c = std::make_unique<Connection>(settings.limits);
        c->id = nextId++;
        c->fd = fd;
        address(peer, c->peer, c->peerPort);
        sockaddr_storage local{};
        // accept4 has overwritten the length with the size of the peer's address.
        length = sizeof local;
        ::getsockname(fd, reinterpret_cast<sockaddr *>(&local), &length);
        address(local, c->local, c->localPort);
        const int on = 1;
        ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
        // Taken before the move; the object itself stays in place when the map takes over its
        // pointer.
        Connection &connection = *c;
        connections.emplace(c->id, std::move(c));
        if (settings.tls) {
            connection.tls = SSL_new(settings.tls);
            if (!connection.tls || SSL_set_fd(connection.tls, fd) != 1) {
                close(connection);
                continue;
            }
            SSL_set_accept_state(connection.tls);
            connection.phase = Phase::handshake;
            // The handshake gets the time limit of a request; the idle time starts after it.
            setDeadline(connection, settings.requestTime);
            handshake(connection);
        } else {
            setDeadline(connection, settings.idleTime);
            watch(connection, EPOLLIN);
        }
    }
    // Full: further connections wait in the backlog until one closes.
    armListener(false);
    // No pause to wait for: run() arms the listener again once the count falls below the limit.
    resumeAccepting = Steady::time_point::min();
}

void Connections::Loop::setDeadline(Connection &c, std::chrono::milliseconds after) {
    c.deadline = Steady::now() + after;
    earliest = std::min(earliest, c.deadline);
}

// Connections are watched one event at a time: a connection being served needs no call to stop watching
// it, and the one that brings its next request back costs one.
void Connections::Loop::watch(Connection &c, std::uint32_t events) {
    // Still armed for the same events, so no system call is needed. Otherwise arming again checks
    // readiness anew, and input that arrived in between is reported.
    if (c.armed && c.events == events)
        return;
    epoll_event event{};
    event.events = events | EPOLLONESHOT;
    event.data.u64 = c.id;
    ::epoll_ctl(epoll, c.registered ? EPOLL_CTL_MOD : EPOLL_CTL_ADD, c.fd, &event);
    c.registered = true;
    c.armed = true;
    c.events = events;
}

void Connections::Loop::unwatch(Connection &c) {
    if (c.registered)
        ::epoll_ctl(epoll, EPOLL_CTL_DEL, c.fd, nullptr);
    c.registered = false;
}

// Frees the TLS object and the socket along with the connection, so callers must not touch c
// afterwards. The same goes for methods that may end here, such as readable(), writable() and
// handshake().
void Connections::Loop::close(Connection &c) {
    unwatch(c);
    // Copied, since c.id is destroyed by the erase.
    const std::uint64_t id = c.id;
    connections.erase(id); // destroys c
}

ssize_t Connections::Loop::receive(Connection &c, char *buffer, std::size_t size) {
    if (!c.tls) {
        const ssize_t n = ::recv(c.fd, buffer, size, 0);
        if (n >= 0)
            return n;
        return errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR ? notNow : broken;
    }
    // SSL_get_error also looks at this thread's error queue, where a leftover from another
    // connection could make a mere "not now" look broken.
    ERR_clear_error();
    const int n = SSL_read(c.tls, buffer, static_cast<int>(size));
    const int error = n > 0 ? SSL_ERROR_NONE : SSL_get_error(c.tls, n);
    // A TLS read may have to send protocol data first. readable() then watches for writing too,
    // and handle() passes that event back to readable() instead of writable().
    c.tlsWantsWrite = error == SSL_ERROR_WANT_WRITE;
    if (n > 0)
        return n;
    if (error == SSL_ERROR_WANT_READ || error == SSL_ERROR_WANT_WRITE)
        return notNow;
    return error == SSL_ERROR_ZERO_RETURN ? endOfStream : broken;
}

ssize_t Connections::Loop::send(Connection &c, const char *data, std::size_t size) {
    if (!c.tls) {
        const ssize_t n = ::send(c.fd, data, size, MSG_NOSIGNAL);
        if (n >= 0)
            return n;
        return errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR ? notNow : broken;
    }
    ERR_clear_error();
    // SSL_write takes an int, so a larger answer goes out over several calls from writable().
    const int n = SSL_write(c.tls, data, static_cast<int>(std::min<std::size_t>(size, INT32_MAX)));
    const int error = n > 0 ? SSL_ERROR_NONE : SSL_get_error(c.tls, n);
    c.tlsWantsRead = error == SSL_ERROR_WANT_READ;
    if (n > 0)
        return n;
    return error == SSL_ERROR_WANT_READ || error == SSL_ERROR_WANT_WRITE ? notNow : broken;
}

void Connections::Loop::handshake(Connection &c) {
    ERR_clear_error();
    const int result = SSL_do_handshake(c.tls);
    if (result == 1) {
        c.phase = Phase::reading;
        setDeadline(c, settings.idleTime);
        watch(c, EPOLLIN);
        readable(c); // the client may have sent its request with the handshake's last flight
        return;
    }
    // Waits for the direction OpenSSL needs; the event brings handle() back here to go on.
    const int error = SSL_get_error(c.tls, result);
    if (error == SSL_ERROR_WANT_READ)
        watch(c, EPOLLIN);
    else if (error == SSL_ERROR_WANT_WRITE)
        watch(c, EPOLLOUT);
    else
        close(c);
}

void Connections::Loop::handle(Connection &c, std::uint32_t ready) {
    switch (c.phase) {
    case Phase::handshake: return handshake(c);
    case Phase::reading:
        // An interim "100 Continue" may still be going out.
        if ((ready & EPOLLOUT) && c.written < c.out.size() && !c.tlsWantsWrite) {
            // Input reported by the same event is not lost: when writable() arms the connection
            // again, it is reported once more.
            writable(c);
            return;
        }
        return readable(c);
    case Phase::writing: return writable(c);
    case Phase::lingering: return linger(c);
    case Phase::serving: return; // not watched again until answered
    }
}

void Connections::Loop::readable(Connection &c) {
    std::array<char, readChunk> buffer;
    // Reads until nothing more comes: under TLS, decrypted bytes may remain inside OpenSSL, where
    // epoll does not see them.
    for (;;) {
        const ssize_t n = receive(c, buffer.data(), buffer.size());
        if (n == notNow) {
            // Unsent output in this phase is the interim line queued by progress().
            const bool output = c.written < c.out.size();
            watch(c, c.tlsWantsWrite || output ? EPOLLIN | EPOLLOUT : EPOLLIN);
            return;
        }
        if (n <= 0)
            return close(c);
        // The first byte replaces the idle limit with the request's. Later bytes do not extend it,
        // so a client sending one byte at a time still runs out of time.
        if (!c.started) {
            c.started = true;
            setDeadline(c, settings.requestTime);
        }
        c.in.append(buffer.data(), static_cast<std::size_t>(n));
        // After true, c is with a worker, is being answered or is already destroyed, so it must
        // not be used here.
        if (progress(c))
            return;
    }
}

// Judges what has arrived of the current request; true once the connection has moved on from reading.
bool Connections::Loop::progress(Connection &c) {
    // Empty lines before a request are ignored, as HTTP/1.1 asks of servers.
    if (c.fresh) {
        // Done before the request's first scan only, so that bytes the framing has already judged
        // do not move.
        std::size_t skip = 0;
        while (skip < c.in.size() && (c.in[skip] == '\r' || c.in[skip] == '\n'))
            ++skip;
        c.in.erase(0, skip);
        if (c.in.empty())
            return false;
        c.fresh = false;
    }
    switch (c.framing.scan(c.in)) {
    case Framing::State::more:
        // Goes out once the reading stops for want of input (readable() then also watches for writing).
        if (c.framing.expectsContinue() && !c.continued) {
            // The scan runs again for each chunk; the flag keeps the interim line to one per
            // request.
            c.continued = true;
            c.out += interimContinue;
        }
        return false;
    case Framing::State::complete: dispatch(c); return true;
    case Framing::State::refused: answerAndClose(c, refuse(c.framing.status(), c.framing.reason())); return true;
    }
    return false;
}

void Connections::Loop::dispatch(Connection &c) {
    Exchange exchange;
    // Takes one request off the front: with 300 bytes held and a size of 180, the worker gets 180,
    // and the other 120 wait in `in` until this answer is out.
    exchange.request = c.in.substr(0, c.framing.size());
    exchange.peer = c.peer;
    exchange.peerPort = c.peerPort;
    exchange.local = c.local;
    exchange.localPort = c.localPort;
    // With a limit of 1000 and 999 answered, 999 + 1 reaches it and this answer is the last.
    exchange.last = c.served + 1 >= settings.maxRequests || stopping;
    c.in.erase(0, c.framing.size());
    c.framing.reset();
    c.fresh = true;
    c.started = false;
    c.continued = false;
    c.phase = Phase::serving;
    // sweep() thus leaves the connection alone however long the handler runs.
    c.deadline = Steady::time_point::max();
    // The worker gets a copy of the request and the id, not the Connection, which the event thread
    // changes without a lock.
    workers->submit([this, id = c.id, exchange = std::move(exchange)] {
        Reply reply;
        try {
            reply = serve(exchange);
        } catch (const std::exception &) {
            // An exception becomes a 500 that also ends the connection. `refuse` is therefore
            // called from workers as well as from the event thread.
            reply = {refuse(internalError, "The service failed to handle this request."), true};
        }
        reply.close = reply.close || exchange.last;
        {
            std::lock_guard<std::mutex> guard(doneMutex);
            done.emplace_back(id, std::move(reply));
        }
        // Written after the answer is in the list, so that the loop finds it there when it wakes.
        const std::uint64_t one = 1;
        [[maybe_unused]] const auto ignored = ::write(wake, &one, sizeof one);
    });
}

void Connections::Loop::finished() {
    std::vector<std::pair<std::uint64_t, Reply>> ready;
    {
        std::lock_guard<std::mutex> guard(doneMutex);
        // Swapped out, so workers wait for the lock just that long and not while the answers are
        // written.
        ready.swap(done);
    }
    for (auto &[id, reply] : ready) {
        const auto found = connections.find(id);
        if (found == connections.end())
            continue;
        Connection &c = *found->second;
        ++c.served;
        // Keeps an unsent rest of "100 Continue", which must precede the answer: with 10 of its 25
        // bytes out, the other 15 go first.
        c.out.erase(0, c.written);
        c.written = 0;
        c.out += reply.bytes;
        c.closeAfter = reply.close;
        c.phase = Phase::writing;
        setDeadline(c, settings.writeTime);
        writable(c);
    }
}

void Connections::Loop::writable(Connection &c) {
    while (c.written < c.out.size()) {
        const ssize_t n = send(c, c.out.data() + c.written, c.out.size() - c.written);
        if (n == notNow) {
            // A TLS write may have to wait for incoming data. While a request is still arriving,
            // input is watched along with output.
            watch(c, c.tlsWantsRead ? EPOLLIN : c.phase == Phase::reading ? EPOLLIN | EPOLLOUT : EPOLLOUT);
            return;
        }
        if (n <= 0)
            return close(c);
        c.written += static_cast<std::size_t>(n);
        // Progress renews the limit, so it bounds a stall and not the whole answer. The interim
        // line is left out, as it would extend the request's own limit.
        if (c.phase == Phase::writing)
            setDeadline(c, settings.writeTime);
    }
    c.out.clear();
    c.written = 0;
    if (c.phase == Phase::reading) {
        // That was the interim line; the rest of the request is still to come.
        watch(c, EPOLLIN);
        return;
    }
    if (c.phase != Phase::writing)
        return;
    if (c.closeAfter || stopping)
        return startClosing(c);
    // Kept open: the next request may already be here, in part or whole; below TLS, more of it may wait
    // decrypted already, where no event would tell.
    c.phase = Phase::reading;
    setDeadline(c, settings.idleTime);
    if (!c.in.empty()) {
        // Bytes that came along with the last request count as the start of the next one, under
        // its time limit.
        c.started = true;
        setDeadline(c, settings.requestTime);
        if (progress(c))
            return;
    }
    if (c.tls)
        readable(c);
    else
        watch(c, EPOLLIN);
}

void Connections::Loop::answerAndClose(Connection &c, std::string answer) {
    c.out += answer;
    c.closeAfter = true;
    c.phase = Phase::writing;
    setDeadline(c, settings.writeTime);
    writable(c);
}

// The answer is out: the connection ends on our side, and what the client still sends is read and dropped
// for a moment, so that closing does not reset the connection before the client has read the answer.
void Connections::Loop::startClosing(Connection &c) {
    // The TLS close notice goes first; after SHUT_WR it could not be sent.
    if (c.tls)
        SSL_shutdown(c.tls);
    ::shutdown(c.fd, SHUT_WR);
    c.phase = Phase::lingering;
    c.in.clear();
    // Set once: what the client still sends does not extend it, and sweep() closes the connection
    // when it has passed.
    setDeadline(c, settings.lingerTime);
    linger(c);
}

void Connections::Loop::linger(Connection &c) {
    std::array<char, readChunk> buffer;
    for (;;) {
        // Below TLS: after the close notice nothing more is decrypted, only dropped.
        const ssize_t n = ::recv(c.fd, buffer.data(), buffer.size(), 0);
        if (n > 0)
            continue;
        if (n == 0 || (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR))
            return close(c);
        watch(c, EPOLLIN);
        return;
    }
}

void Connections::Loop::sweep() {
    const auto now = Steady::now();
    // Reset before the walk, so that the answers started below can lower it again through
    // setDeadline().
    earliest = Steady::time_point::max();
    std::vector<std::uint64_t> late;
    for (const auto &[id, c] : connections) {
        if (c->deadline <= now)
            late.push_back(id);
        else
            earliest = std::min(earliest, c->deadline);
    }
    for (const std::uint64_t id : late) {
        const auto found = connections.find(id);
        if (found == connections.end())
            continue;
        Connection &c = *found->second;
        // A client that began a request and has no interim output outstanding is told 408. Idle
        // connections, handshakes, stalled answers and lingering ones are closed without a word.
        if (c.phase == Phase::reading && c.started && c.written >= c.out.size())
            answerAndClose(c, refuse(requestTimeout, "The request took too long to arrive."));
        else
            close(c);
    }
}

} // namespace tl::service
