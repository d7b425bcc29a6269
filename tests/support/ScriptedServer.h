// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// A scripted HTTP server on 127.0.0.1 with a port chosen by the system, for exact status, header and
// cookie cases. Answers are set per path (below the "/v1/" base) or by a fallback handler; an answer
// can hang until it is released, for cancellation tests. Every request received is recorded.
// Handlers run on the server's threads; every member function is safe to call from the test thread.

#include <QByteArray>
#include <QList>
#include <QString>
#include <QUrl>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <utility>

namespace tl::test {

using Headers = QList<std::pair<QByteArray, QByteArray>>;

struct ScriptedAnswer {
    int status = 200;
    QByteArray body;
    Headers headers;   // extra header fields, repeated names allowed (several Set-Cookie fields)
    bool hang = false; // hold the answer until release() (or the server stops)

    static ScriptedAnswer json(QByteArray body, int status = 200) { return {status, std::move(body), {}, false}; }
    static ScriptedAnswer empty(int status) { return {status, {}, {}, false}; }
    static ScriptedAnswer hanging() { return {200, "{}", {}, true}; }
};

struct ReceivedRequest {
    QByteArray method;
    QByteArray target; // the whole request target, e.g. "/v1/account/login"
    QString path;      // below the "/v1/" base, e.g. "account/login"; the target itself when outside it
    Headers headers;   // as received, in order
    QByteArray body;

    // The first field of that name (case-insensitive), or nullopt.
    std::optional<QByteArray> header(QByteArrayView name) const;
    int count(QByteArrayView name) const;
};

class ScriptedServer {
public:
    using Handler = std::function<ScriptedAnswer(const ReceivedRequest &)>;

    // Starts listening at once; throws std::runtime_error when it cannot.
    ScriptedServer();
    // Releases every hanging answer and stops.
    ~ScriptedServer();
    ScriptedServer(const ScriptedServer &) = delete;
    ScriptedServer &operator=(const ScriptedServer &) = delete;

    int port() const;
    // "http://127.0.0.1:<port>/v1/"
    QUrl base() const;
    // "http://127.0.0.1:<port>/" + target
    QUrl url(const QString &target) const;

    // The answer for one path below the base (replaces an earlier one for that path).
    void answer(const QString &path, ScriptedAnswer answer);
    void handle(const QString &path, Handler handler);
    // For every path without its own answer; by default 404 with an empty body.
    void fallback(Handler handler);

    // Lets every currently hanging answer go.
    void release();
    // Requests whose answer is being held now.
    int hanging() const;

    QList<ReceivedRequest> requests() const;
    QList<ReceivedRequest> requests(const QString &path) const;
    // The most recent request for that path; nullopt when none arrived.
    std::optional<ReceivedRequest> last(const QString &path) const;
    void forget(); // drops the record

private:
    struct State;
    std::shared_ptr<State> state;
};

} // namespace tl::test
