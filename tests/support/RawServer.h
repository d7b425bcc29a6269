// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// A loopback server that answers every request with bytes the test writes itself, for answers that no
// HTTP library would send: header floods, bodies that never end, lengths that lie. For each request it
// reads the header and the Content-Length body, calls the answer on the connection's own thread, then
// closes the connection. The answer writes through a Sink, whose send() fails once the client has gone
// or the server stops, so an endless answer ends with its client.

#include <QByteArray>
#include <QUrl>

#include <atomic>
#include <functional>
#include <memory>

namespace tl::test {

class RawServer {
public:
    class Sink {
    public:
        Sink(int socket, std::atomic<qint64> &written) : socket(socket), written(written) {}
        // Writes all of bytes; false when the client closed the connection or the server stops.
        bool send(QByteArrayView bytes);
        // The header of the request being answered, as received.
        QByteArray request;

    private:
        int socket;
        std::atomic<qint64> &written;
    };
    using Answer = std::function<void(Sink &)>;

    // Starts listening on 127.0.0.1 at a port the system picks; throws std::runtime_error when it cannot.
    explicit RawServer(Answer answer);
    // Ends every answer still being written, then stops.
    ~RawServer();
    RawServer(const RawServer &) = delete;
    RawServer &operator=(const RawServer &) = delete;

    // "http://127.0.0.1:<port>/v1/"
    QUrl base() const;
    // Bytes the answers have written so far, over all connections.
    qint64 sent() const;

private:
    struct State;
    std::shared_ptr<State> state;
};

} // namespace tl::test
