// SPDX-License-Identifier: GPL-3.0-or-later
#include "RawServer.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <list>
#include <mutex>
#include <set>
#include <stdexcept>
#include <thread>

namespace tl::test {

namespace {

// Accepts loopback connections on one thread and serves each on a thread of its own: read the
// request, let the answer write through a Sink, close the socket. State is shared by all of them;
// its mutex guards the set of open sockets and the thread list, while the stop flag and byte count
// are atomic. Stopping shuts sockets down rather than closing them, so blocked calls return and
// every thread can be joined.
constexpr int backlog = 16;
constexpr qsizetype headerLimit = 1 << 20; // a request header of the client is far smaller
const QByteArray headerEnd = QByteArrayLiteral("\r\n\r\n");
const QByteArray lengthField = QByteArrayLiteral("content-length:");

// The request's header, after reading its Content-Length body too; empty when the client went away.
QByteArray readRequest(int socket) {
    QByteArray received;
    char buffer[4096];
    // Negative until the blank line is found. For "POST / HTTP/1.1" with "Content-Length: 5" and
    // no other field, the blank line is found at 34, the header is 38 bytes, and reading goes on
    // until 43 have arrived.
    qsizetype headerSize = -1;
    qsizetype bodySize = 0;
    for (;;) {
        if (headerSize < 0) {
            const qsizetype found = received.indexOf(headerEnd);
            if (found >= 0) {
                headerSize = found + headerEnd.size();
                // Splitting at the line feed leaves a carriage return, which trimmed() removes.
                // Without a length field the body counts as empty.
                for (const QByteArray &line : received.left(found).split('\n'))
                    if (line.trimmed().toLower().startsWith(lengthField))
                        bodySize = line.trimmed().mid(lengthField.size()).trimmed().toLongLong();
            } else if (received.size() > headerLimit) {
                return {};
            }
        }
        // The body is read but not returned. Closing a TCP socket with unread input can reset the
        // connection and cost the client its answer.
        if (headerSize >= 0 && received.size() >= headerSize + bodySize)
            return received.left(headerSize);
        const ssize_t n = ::recv(socket, buffer, sizeof buffer, 0);
        if (n <= 0)
            return {};
        received.append(buffer, n);
    }
}

} // namespace

struct RawServer::State {
    Answer answer;
    int listener = -1;
    int port = 0;
    std::atomic<qint64> written{0};
    std::atomic<bool> stopping{false};
    std::mutex mutex;
    std::set<int> open; // connections being answered
    std::list<std::thread> threads;
    std::thread acceptor;

    void serve(int socket) {
        const QByteArray request = readRequest(socket);
        if (!request.isEmpty() && !stopping) {
            Sink sink(socket, written);
            sink.request = request;
            answer(sink);
        }
        // Erasing and closing happen under one lock because the system reuses descriptor numbers:
        // a new connection could otherwise get this number while the old entry is still in the
        // set.
        std::lock_guard lock(mutex);
        open.erase(socket);
        ::close(socket);
    }

    void accepting() {
        for (;;) {
            const int socket = ::accept(listener, nullptr, nullptr);
            if (socket < 0) {
                if (errno == EINTR)
                    continue;
                // Also the normal way out: shutting down the listener makes accept() fail.
                return;
            }
            // Under the lock a late connection has two outcomes: it is in the open set before the
            // destructor walks it, or it sees stopping and is closed without a thread.
            std::lock_guard lock(mutex);
            if (stopping) {
                ::close(socket);
                return;
            }
            open.insert(socket);
            threads.emplace_back([this, socket] { serve(socket); });
        }
    }
};

bool RawServer::Sink::send(QByteArrayView bytes) {
    const char *at = bytes.data();
    qsizetype left = bytes.size();
    while (left > 0) {
        // MSG_NOSIGNAL turns a vanished client into an error return; a SIGPIPE would by default
        // end the test process.
        const ssize_t n = ::send(socket, at, size_t(left), MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        // The kernel may take only part: if 4 of 10 bytes go out, the next round sends the
        // remaining 6. Counting each part lets sent() grow while an endless answer is still
        // running.
        at += n;
        left -= n;
        written += n;
    }
    return true;
}

RawServer::RawServer(Answer answer) : state(std::make_shared<State>()) {
    state->answer = std::move(answer);
    state->listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (state->listener < 0)
        throw std::runtime_error("the raw server could not open a socket");
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Port 0 lets the system choose; getsockname() then puts the real port into address.
    address.sin_port = 0;
    socklen_t length = sizeof address;
    if (::bind(state->listener, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0 ||
        ::listen(state->listener, backlog) != 0 ||
        ::getsockname(state->listener, reinterpret_cast<sockaddr *>(&address), &length) != 0) {
        ::close(state->listener);
        throw std::runtime_error("the raw server could not listen on a loopback port");
    }
    state->port = ntohs(address.sin_port);
    // A plain pointer is enough, as the destructor joins every thread before the state can go.
    State *self = state.get();
    state->acceptor = std::thread([self] { self->accepting(); });
}

RawServer::~RawServer() {
    {
        std::lock_guard lock(state->mutex);
        state->stopping = true;
        // Wakes accept() and every send() or recv() that waits for the client.
        ::shutdown(state->listener, SHUT_RDWR);
        for (const int socket : state->open)
            ::shutdown(socket, SHUT_RDWR);
    }
    // The acceptor goes first because it alone adds threads; after that the list can be walked
    // without the lock. The lock must be free by now, since each connection thread takes it to
    // finish.
    state->acceptor.join();
    for (auto &thread : state->threads)
        thread.join();
    ::close(state->listener);
}

QUrl RawServer::base() const { return QUrl(QStringLiteral("http://127.0.0.1:%1/v1/").arg(state->port)); }

qint64 RawServer::sent() const { return state->written; }

} // namespace tl::test
