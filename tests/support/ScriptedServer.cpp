// SPDX-License-Identifier: GPL-3.0-or-later
#include "ScriptedServer.h"

#include <httplib.h>

#include <condition_variable>
#include <map>
#include <mutex>
#include <stdexcept>
#include <thread>

namespace tl::test {

namespace {

// Answers HTTP requests from a script held in memory: each routed request is turned into a
// ReceivedRequest, recorded, and passed to the handler for its path, else to the fallback, else
// answered with an empty 404. cpp-httplib's worker threads and the test's thread meet in State,
// whose mutex guards the handlers, the record and the counters for held answers. A hanging answer
// blocks its worker until release() or destruction, so the destructor wakes those before it joins
// the server.
constexpr int workerThreads = 16; // well above the few answers a test holds at once
constexpr time_t keepAliveSeconds = 1;
constexpr auto startLimit = std::chrono::seconds(5);
const QByteArray basePath = QByteArrayLiteral("/v1/");

// cpp-httplib adds these to the parsed request headers; they were never sent.
bool isServerNote(const std::string &name) {
    return name == "REMOTE_ADDR" || name == "REMOTE_PORT" || name == "LOCAL_ADDR" || name == "LOCAL_PORT";
}

QByteArray bytes(const std::string &text) { return QByteArray(text.data(), qsizetype(text.size())); }
std::string text(const QByteArray &bytes) { return std::string(bytes.constData(), size_t(bytes.size())); }

} // namespace

// The first match wins, whatever its case. No value means the header was absent, which differs
// from one sent empty.
std::optional<QByteArray> ReceivedRequest::header(QByteArrayView name) const {
    for (const auto &[key, value] : headers)
        if (key.compare(name, Qt::CaseInsensitive) == 0)
            return value;
    return std::nullopt;
}

// Shows a header sent more than once, which header() alone would hide.
int ReceivedRequest::count(QByteArrayView name) const {
    int n = 0;
    for (const auto &[key, value] : headers)
        if (key.compare(name, Qt::CaseInsensitive) == 0)
            ++n;
    return n;
}

struct ScriptedServer::State {
    httplib::Server server;
    std::thread thread;
    int port = 0;

    mutable std::mutex mutex;
    std::condition_variable changed;
    std::map<QString, Handler> handlers;
    Handler otherwise;
    QList<ReceivedRequest> received;
    quint64 releases = 0;
    int held = 0;
    bool stopping = false;

    ScriptedAnswer serve(const ReceivedRequest &request) {
        // The handler is copied under the lock but called outside it, so it may be slow or call
        // back into this server, for instance to install the next answer, without a deadlock.
        Handler handler;
        {
            std::lock_guard lock(mutex);
            // Recorded before the handler runs, so a request that is hanging or has no handler can
            // already be seen in requests().
            received.append(request);
            auto found = handlers.find(request.path);
            handler = found != handlers.end() ? found->second : otherwise;
        }
        ScriptedAnswer answer = handler ? handler(request) : ScriptedAnswer::empty(404);
        if (answer.hang) {
            std::unique_lock lock(mutex);
            // A number rather than a flag: an answer that begins to hang at 2 waits for 3, so an
            // earlier release does not let it through, and one release frees all those waiting.
            const quint64 entered = releases;
            ++held;
            changed.wait(lock, [&] { return stopping || releases != entered; });
            --held;
        }
        // A released answer is still sent in full, with the status and body it was scripted with.
        return answer;
    }
};

ScriptedServer::ScriptedServer() : state(std::make_shared<State>()) {
    auto &server = state->server;
    // cpp-httplib deletes the queue itself. Each held answer occupies one of these workers.
    server.new_task_queue = [] { return new httplib::ThreadPool(workerThreads); };
    server.set_keep_alive_timeout(keepAliveSeconds);
    // One request per connection: an idle connection would hold stop() for the keep-alive time.
    server.set_keep_alive_max_count(1);
    // The routes live inside state->server, so capturing the shared pointer would make the state
    // own itself and never be freed.
    State *self = state.get();
    // Route handlers, not the pre-routing hook: only they see the request body.
    const httplib::Server::Handler serve = [self](const httplib::Request &in, httplib::Response &out) {
        ReceivedRequest request;
        request.method = bytes(in.method);
        request.target = bytes(in.target);
        const QByteArray path = bytes(in.path);
        // Handlers are keyed without the prefix: /v1/projects/7 becomes "projects/7", while a path
        // outside it, such as /account, keeps its leading slash.
        request.path = QString::fromUtf8(path.startsWith(basePath) ? path.mid(basePath.size()) : path);
        for (const auto &[name, value] : in.headers)
            if (!isServerNote(name))
                request.headers.append({bytes(name), bytes(value)});
        request.body = bytes(in.body);

        const ScriptedAnswer answer = self->serve(request);
        out.status = answer.status;
        // The response headers are a multimap, so an answer can send the same name twice.
        for (const auto &[name, value] : answer.headers)
            out.headers.emplace(text(name), text(value));
        if (!answer.body.isEmpty())
            out.set_content(text(answer.body), "application/json");
    };
    // Matches any path, but each method needs its own registration.
    const std::string everything = ".*";
    server.Get(everything, serve);
    server.Post(everything, serve);
    server.Put(everything, serve);
    server.Patch(everything, serve);
    server.Delete(everything, serve);
    server.Options(everything, serve);

    // Binding happens before the thread starts, so the port is known and a failure can be thrown
    // from here.
    state->port = server.bind_to_any_port("127.0.0.1");
    if (state->port <= 0)
        throw std::runtime_error("the scripted server could not bind a loopback port");
    state->thread = std::thread([self] { self->server.listen_after_bind(); });
    const auto end = std::chrono::steady_clock::now() + startLimit;
    // The constructor returns only once the loop runs, so a stop() straight afterwards has a
    // running loop to end.
    while (!server.is_running()) {
        if (std::chrono::steady_clock::now() >= end) {
            server.stop();
            // A std::thread destroyed while joinable terminates the program, so it is joined
            // before the throw.
            state->thread.join();
            throw std::runtime_error("the scripted server did not start");
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

ScriptedServer::~ScriptedServer() {
    {
        std::lock_guard lock(state->mutex);
        // Set under the lock: a worker between testing its condition and falling asleep would
        // otherwise miss the wake-up.
        state->stopping = true;
    }
    state->changed.notify_all();
    // Follows the wake-up, because the listening thread ends only when its workers have finished,
    // held ones included.
    state->server.stop();
    if (state->thread.joinable())
        state->thread.join();
}

int ScriptedServer::port() const { return state->port; }

QUrl ScriptedServer::base() const { return url(QStringLiteral("v1/")); }

QUrl ScriptedServer::url(const QString &target) const {
    return QUrl(QStringLiteral("http://127.0.0.1:%1/").arg(state->port) + target);
}

// The path is the one after /v1/, and the same answer serves every request for it until replaced.
void ScriptedServer::answer(const QString &path, ScriptedAnswer answer) {
    handle(path, [answer](const ReceivedRequest &) { return answer; });
}

void ScriptedServer::handle(const QString &path, Handler handler) {
    std::lock_guard lock(state->mutex);
    // Replaces an earlier handler for the path; a call already under way goes on with its own
    // copy.
    state->handlers[path] = std::move(handler);
}

void ScriptedServer::fallback(Handler handler) {
    std::lock_guard lock(state->mutex);
    state->otherwise = std::move(handler);
}

void ScriptedServer::release() {
    {
        std::lock_guard lock(state->mutex);
        // With nothing hanging this has no later effect, as an answer notes the count when it
        // begins to wait.
        ++state->releases;
    }
    state->changed.notify_all();
}

// Lets a test wait until its request is really held before it calls release().
int ScriptedServer::hanging() const {
    std::lock_guard lock(state->mutex);
    return state->held;
}

QList<ReceivedRequest> ScriptedServer::requests() const {
    std::lock_guard lock(state->mutex);
    return state->received;
}

QList<ReceivedRequest> ScriptedServer::requests(const QString &path) const {
    QList<ReceivedRequest> matching;
    // Works on the copy requests() returns, so the lock is not held while filtering.
    for (const auto &request : requests())
        if (request.path == path)
            matching.append(request);
    return matching;
}

std::optional<ReceivedRequest> ScriptedServer::last(const QString &path) const {
    const auto matching = requests(path);
    if (matching.isEmpty())
        return std::nullopt;
    // The latest in the order in which requests were recorded.
    return matching.last();
}

void ScriptedServer::forget() {
    std::lock_guard lock(state->mutex);
    // Clears only the record; handlers stay in place and held answers keep waiting.
    state->received.clear();
}

} // namespace tl::test
