// SPDX-License-Identifier: GPL-3.0-or-later
#include "Service.h"

#include <chrono>
#include <cstdio>
#include <cstring>
#include <map>
#include <stdexcept>

#include <httplib.h>
#include <openssl/err.h>
#include <openssl/ssl.h>
#include <zlib.h>

#include "AccountPage.h"
#include "Address.h"
#include "Api.h"
#include "Connections.h"
#include "Crypto.h"

namespace tl::service {
namespace {

// Puts the service together: it sets up TLS, fills the route tables, and starts and stops the
// parts that run beside each other. Connections reads each request whole and hands it to
// Engine::answer(), which runs cpp-httplib over an in-memory stream and returns the bytes to send.
// Inside the engine, the handler for posted calls picks a route, runs it with the access it asks
// for and turns the result or the exception into JSON. The constructor builds everything, start()
// opens the port and begins serving, and stop() ends it. Engine and handlers refer to the Backend
// without owning it, so it must outlive them.
constexpr const char *jsonType = "application/json";
constexpr const char *protectedPrefix = "protected/";
// Given both to the engine, which announces it, and to the connections, which enforce it, so the
// two must stay equal.
constexpr std::size_t maxRequestsPerConnection = 1000;
// Below about one packet, compressing saves nothing on the way.
constexpr std::size_t compressFrom = 1400;
constexpr int gzipFastest = 1;
constexpr int gzipWindow = 15 + 16; // the largest window, written as gzip
constexpr int gzipMemory = 8;
// The offered encodings, kept aside under a name that no request can carry: a field name ends at its first
// colon.
constexpr const char *offeredField = ":offered-encodings";
constexpr std::size_t requestIdBytes = 8;

using RouteMap = std::map<std::string, Route, std::less<>>;

RouteMap table(std::vector<Route> routes) {
    RouteMap map;
    // emplace leaves an existing entry alone, so of two routes with the same path the first one
    // counts.
    for (const Route &route : routes)
        map.emplace(route.path, route);
    return map;
}

// Changes ASCII letters only and ignores the locale, which is what header tokens need.
std::string lower(std::string text) {
    for (char &c : text)
        if (c >= 'A' && c <= 'Z')
            c = char(c - 'A' + 'a');
    return text;
}

std::string trim(const std::string &text) {
    const auto first = text.find_first_not_of(" \t");
    if (first == std::string::npos)
        return {};
    return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

// Whether an Accept-Encoding list takes gzip: named, or through "*", with a weight above zero.
bool acceptsGzip(const std::string &offer) {
    // Kept apart from any so that a coding refused by name beats the wildcard: "*, gzip;q=0" gives
    // false, while "br, *" gives true. When gzip is named more than once, the last mention counts.
    std::optional<bool> named;
    bool any = false;
    std::size_t at = 0;
    // The comparison includes the end, and at moves past it after the last item. An empty offer
    // thus passes once as an empty item and gives false.
    while (at <= offer.size()) {
        std::size_t end = offer.find(',', at);
        if (end == std::string::npos)
            end = offer.size();
        const std::string item = offer.substr(at, end - at);
        at = end + 1;
        const auto semicolon = item.find(';');
        const std::string coding = lower(trim(item.substr(0, semicolon)));
        bool wanted = true;
        if (semicolon != std::string::npos) {
            const std::string parameter = lower(trim(item.substr(semicolon + 1)));
            if (parameter.rfind("q=", 0) == 0) {
                const std::string weight = trim(parameter.substr(2));
                // A weight is above zero when it has a character other than 0 and the point: "0.5"
                // qualifies through its 5, "0.000" does not. This avoids parsing a number; an
                // empty weight counts as a refusal.
                wanted = !weight.empty() && weight.find_first_not_of("0.") != std::string::npos;
            }
        }
        if (coding == "gzip" || coding == "x-gzip")
            named = wanted;
        else if (coding == "*")
            any = wanted;
    }
    return named.value_or(any);
}

// The last form is an IPv4 loopback address as an IPv6 socket reports it.
bool loopbackPeer(const std::string &address) {
    return address.rfind("127.", 0) == 0 || address == "::1" || address.rfind("::ffff:127.", 0) == 0;
}

std::optional<std::string> gzip(const std::string &text) {
    z_stream stream{};
    if (deflateInit2(&stream, gzipFastest, Z_DEFLATED, gzipWindow, gzipMemory, Z_DEFAULT_STRATEGY) != Z_OK)
        return std::nullopt;
    // deflateBound gives the largest possible result for the settings just initialised, so one
    // deflate call with Z_FINISH is enough and no loop is needed.
    std::string out(deflateBound(&stream, static_cast<uLong>(text.size())), '\0');
    stream.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(text.data()));
    stream.avail_in = static_cast<uInt>(text.size());
    stream.next_out = reinterpret_cast<Bytef *>(out.data());
    stream.avail_out = static_cast<uInt>(out.size());
    const int result = deflate(&stream, Z_FINISH);
    out.resize(stream.total_out);
    // Comes before the result is judged, so that zlib's memory is released on failure too.
    deflateEnd(&stream);
    if (result != Z_STREAM_END)
        return std::nullopt;
    return out;
}

void refuse(httplib::Response &res, int code, const std::string &text) {
    res.status = code;
    res.set_header("Cache-Control", "no-store");
    res.set_content(Json::object().set("error", text).dump(), jsonType);
}

// A handler's answer, compressed when the policy, the client and the size all call for it.
void answer(const httplib::Request &req, httplib::Response &res, const Json &body, Compression compression) {
    res.status = status::ok;
    res.set_header("Cache-Control", "no-store");
    std::string text = body.dump();
    // Under the remote policy, peers on this machine get plain text, as saving bytes gains nothing
    // over loopback.
    const bool wanted =
        compression == Compression::always || (compression == Compression::remote && !loopbackPeer(req.remote_addr));
    // Reads the offer under the name that Engine::answer() moved it to; Accept-Encoding itself is
    // gone by now. If gzip() fails, the text simply goes out uncompressed.
    if (wanted && text.size() >= compressFrom && acceptsGzip(req.get_header_value(offeredField)))
        if (auto packed = gzip(text)) {
            res.set_header("Content-Encoding", "gzip");
            text = std::move(*packed);
        }
    res.set_content(std::move(text), jsonType);
}

// Supplies only the words of the status line. A code that is not listed keeps its number but gets
// the default phrase, so a new refusal code needs a case here.
const char *reasonPhrase(int code) {
    switch (code) {
    case 400: return "Bad Request";
    case 408: return "Request Timeout";
    case 413: return "Payload Too Large";
    case 431: return "Request Header Fields Too Large";
    case 501: return "Not Implemented";
    default: return "Internal Server Error";
    }
}

// The whole answer to a request refused while it arrived; the connection closes after it.
std::string refusal(int code, const std::string &text) {
    // Built first, because its length has to stand in the head. The head is written by hand since
    // such a request never reaches the engine, and so its security headers are added here as well.
    const std::string body = Json::object().set("error", text).dump();
    return "HTTP/1.1 " + std::to_string(code) + " " + reasonPhrase(code) +
           "\r\nCache-Control: no-store\r\nConnection: close\r\n" + securityHeaderLines() +
           "Content-Type: application/json\r\nContent-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
}

// One request received whole, read back to the HTTP engine; what the engine writes is the answer.
class ExchangeStream final : public httplib::Stream {
public:
    explicit ExchangeStream(const Exchange &exchange) : exchange_(exchange) {}

    bool is_readable() const override { return read_ < exchange_.request.size(); }
    bool is_writable() const override { return true; }
    ssize_t read(char *ptr, size_t size) override {
        // read_ never passes the size of the request, so the subtraction cannot wrap. At the end n
        // is 0, which the engine takes as the end of the stream.
        const std::size_t n = std::min(size, exchange_.request.size() - read_);
        std::memcpy(ptr, exchange_.request.data() + read_, n);
        read_ += n;
        return static_cast<ssize_t>(n);
    }
    ssize_t write(const char *ptr, size_t size) override {
        written_.append(ptr, size);
        return static_cast<ssize_t>(size);
    }
    // The engine fills the request's remote address from here, so loopbackPeer() and the log see
    // the real peer of the connection.
    void get_remote_ip_and_port(std::string &ip, int &port) const override {
        ip = exchange_.peer;
        port = exchange_.peerPort;
    }
    void get_local_ip_and_port(std::string &ip, int &port) const override {
        ip = exchange_.local;
        port = exchange_.localPort;
    }
    // No socket lies behind it; the engine only compares this with its select() limit.
    socket_t socket() const override { return INVALID_SOCKET; }

    // Moves the answer out, so it is meant to be called once, after the engine has finished.
    std::string take() { return std::move(written_); }

private:
    // Only a reference: the exchange must stay alive and unchanged for as long as the stream is
    // used.
    const Exchange &exchange_;
    std::size_t read_ = 0;
    std::string written_;
};

} // namespace

// cpp-httplib's server side without its sockets: it parses a request, routes it and writes the answer,
// while the service's own connections read and write the bytes.
class Engine : public httplib::Server {
public:
    explicit Engine(const tl::service::Options &options) : options_(options) {}

    // Runs one request through the engine and returns the bytes of the answer, along with whether
    // the connection must close. The callback runs once the head is parsed and before routing, so
    // the header changes made there are what the handlers see.
    Reply answer(const Exchange &exchange) {
        ExchangeStream stream(exchange);
        bool closed = false;
        RequestRecord record;
        record.timeMs = nowMs();
        // The duration is taken from the steady clock, so a change of the system time during the
        // request does not distort it.
        const auto started = std::chrono::steady_clock::now();
        const bool ok = process_request(stream, exchange.last, closed, [this, &record](httplib::Request &req) {
            if (options_.logFormat != LogFormat::none) {
                record.method = req.method;
                record.path = req.path;
                std::string forwarded;
                // A proxy chain may send the field several times. The values are joined in order
                // of arrival, so "a" and "b, c" read as "a,b, c", like one single list.
                const auto [first, last] = req.headers.equal_range("X-Forwarded-For");
                for (auto it = first; it != last; ++it)
                    forwarded += (forwarded.empty() ? "" : ",") + it->second;
                record.client = clientAddress(req.remote_addr, forwarded, options_.trustedProxies);
            }
            // The whole body is here already: no interim answer is due.
            req.headers.erase("Expect");
            // Left in place, the offer would make the engine compress every answer itself, with Brotli at its
            // slowest setting; the service decides instead (answer() above).
            std::string offer;
            const auto [first, last] = req.headers.equal_range("Accept-Encoding");
            for (auto it = first; it != last; ++it)
                offer += (offer.empty() ? "" : ", ") + it->second;
            req.headers.erase("Accept-Encoding");
            if (!offer.empty())
                req.headers.emplace(offeredField, offer);
        });
        // Also closes when processing failed, since the state of the connection can no longer be
        // relied on then.
        Reply reply{stream.take(), closed || !ok};
        // The method stays empty when the head could not be parsed, because the callback never
        // ran; such a request gets no line here.
        if (options_.logFormat != LogFormat::none && !record.method.empty()) {
            record.id = randomHex(requestIdBytes);
            // The status is read back from the answer just written, so the log shows what is
            // really sent.
            std::sscanf(reply.bytes.c_str(), "HTTP/1.1 %d", &record.status);
            record.durationUs =
                std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - started)
                    .count();
            writeLogLine(requestLine(options_.logFormat, record, words_));
        }
        return reply;
    }

    // Every segment of the paths served, so the log can tell them from identifiers.
    void addWords(const std::string &path) {
        // Splits at each slash and keeps empty pieces: "/a/b" adds "", "a" and "b". The words are
        // added while the routes are set up, before connections start, and answer() only reads
        // them, so no lock is taken.
        for (std::size_t at = 0; at <= path.size();) {
            auto slash = path.find('/', at);
            if (slash == std::string::npos)
                slash = path.size();
            words_.insert(path.substr(at, slash - at));
            at = slash + 1;
        }
    }

private:
    const tl::service::Options &options_;
    PathWords words_;
};

void Service::FreeTls::operator()(SSL_CTX *context) const { SSL_CTX_free(context); }

Service::Service(Options options) : backend_(std::make_unique<Backend>(std::move(options))) {
    const Options &o = backend_->options;
    // Certificate and key come together or not at all. secure() relies on this when it looks at
    // the certificate alone.
    if (!o.cert.empty() || !o.key.empty()) {
        if (o.cert.empty() || o.key.empty())
            throw std::runtime_error("HTTPS needs both --cert and --key.");
        tls_.reset(SSL_CTX_new(TLS_server_method()));
        if (!tls_)
            throw std::runtime_error("TLS is not available.");
        SSL_CTX_set_min_proto_version(tls_.get(), TLS1_2_VERSION);
        SSL_CTX_set_options(tls_.get(), SSL_OP_NO_COMPRESSION | SSL_OP_NO_RENEGOTIATION);
        // Answers are written in pieces as the socket takes them, from a buffer that may move in between.
        SSL_CTX_set_mode(tls_.get(), SSL_MODE_ENABLE_PARTIAL_WRITE | SSL_MODE_ACCEPT_MOVING_WRITE_BUFFER);
        // The chain file holds the service's own certificate first and the intermediate ones after
        // it. The last call makes sure that the key belongs to the certificate.
        const bool loaded = SSL_CTX_use_certificate_chain_file(tls_.get(), o.cert.c_str()) == 1 &&
                            SSL_CTX_use_PrivateKey_file(tls_.get(), o.key.c_str(), SSL_FILETYPE_PEM) == 1 &&
                            SSL_CTX_check_private_key(tls_.get()) == 1;
        // OpenSSL keeps errors in a queue per thread; leftovers from loading could be mistaken for
        // errors of a later TLS call.
        ERR_clear_error();
        if (!loaded)
            throw std::runtime_error("The certificate or key could not be loaded.");
    }
    // The engine must exist before routes() registers handlers on it, and the connections come
    // last because they call into it.
    engine_ = std::make_unique<Engine>(backend_->options);
    routes();
    ConnectionSettings settings;
    settings.workers = o.threads;
    settings.backlog = o.backlog;
    settings.maxConnections = static_cast<std::size_t>(o.maxConnections);
    settings.maxRequests = maxRequestsPerConnection;
    settings.limits = {maxHeadBytes, maxBodyBytes};
    settings.requestTime = std::chrono::seconds(o.requestTime);
    settings.idleTime = std::chrono::seconds(o.keepAlive);
    // Null when no certificate is set, which means plain HTTP.
    settings.tls = tls_.get();
    Engine &engine = *engine_;
    // The callback holds a plain reference to the engine, so the engine may be destroyed only
    // after the connections have stopped calling it.
    connections_ = std::make_unique<Connections>(
        settings, [&engine](const Exchange &exchange) { return engine.answer(exchange); }, refusal);
}

// After an explicit stop() this runs it a second time, so whatever stop() calls has to bear being
// repeated.
Service::~Service() { stop(); }

bool Service::secure() const { return !backend_->options.cert.empty(); }

std::string Service::baseUrl() const {
    return std::string(secure() ? "https://" : "http://") + backend_->options.host + ":" + std::to_string(port_) +
           apiPrefix;
}

std::string Service::ownAccountPage() const {
    const std::string &host = backend_->options.host;
    // A host with a colon is an IPv6 address and gets brackets, so ::1 becomes [::1] and the colon
    // before the port stays unambiguous. The port is known only after start() has begun to listen.
    const std::string shown = host.find(':') != std::string::npos ? "[" + host + "]" : host;
    return std::string(secure() ? "https://" : "http://") + shown + ":" + std::to_string(port_) + accountPagePath;
}

void Service::routes() {
    // What the engine writes in its Keep-Alive field; the connections keep to it.
    engine_->set_keep_alive_timeout(static_cast<time_t>(backend_->options.keepAlive));
    engine_->set_keep_alive_max_count(maxRequestsPerConnection);
    // The same limit is given to the connections, which check it while the body is still arriving.
    engine_->set_payload_max_length(maxBodyBytes);
    // Errors that never reached a handler (unknown path, oversized body) still answer in JSON.
    engine_->set_error_handler(
        httplib::Server::HandlerWithResponse([](const httplib::Request &, httplib::Response &res) {
            // A handler that refused with refuse() has already written its JSON, and that text
            // must not be replaced by a general one.
            if (!res.body.empty())
                return httplib::Server::HandlerResponse::Unhandled;
            const char *text = res.status == status::tooLarge   ? "The request body is too large."
                               : res.status == status::notFound ? "No such path."
                                                                : "The request was refused.";
            refuse(res, res.status, text);
            return httplib::Server::HandlerResponse::Handled;
        }));

    // Shared pointers, because the handler below keeps copies of them and goes on using the tables
    // long after this function has returned.
    auto account = std::make_shared<RouteMap>();
    for (auto family : {signInRoutes(), projectRoutes(), directoryRoutes()})
        for (const Route &route : family)
            account->emplace(route.path, route);
    auto protectedCalls = std::make_shared<RouteMap>(table(protectedRoutes()));
    // Only words from the tables and fixed paths are added, so a project name in a request path is
    // not among them unless it equals one of these words.
    for (const auto *routes : {account.get(), protectedCalls.get()})
        for (const auto &[path, route] : *routes)
            engine_->addWords(path);
    for (const char *path : {apiPrefix, protectedPrefix, healthPath, accountPagePath})
        engine_->addWords(path);
    for (const std::string &path : accountPagePaths())
        engine_->addWords(path);

    Backend &backend = *backend_;
    engine_->Post(
        R"(/v1/(.+))", [&backend, account, protectedCalls](const httplib::Request &req, httplib::Response &res) {
            const std::string path = req.matches[1];
            const Route *route = nullptr;
            std::string project;
            // Account calls must match the whole path and are tried first; only then is the path
            // read as a project call.
            if (const auto found = account->find(path); found != account->end()) {
                route = &found->second;
            } else if (path.rfind(protectedPrefix, 0) == 0) {
                // For "protected/p7/notes/add" the rest is "p7/notes/add", which gives the project
                // "p7" and the call "notes/add". Without a slash after the project no route is
                // set, and the answer is "No such path."
                const std::string rest = path.substr(std::char_traits<char>::length(protectedPrefix));
                const auto slash = rest.find('/');
                if (slash != std::string::npos)
                    if (const auto call = protectedCalls->find(rest.substr(slash + 1)); call != protectedCalls->end()) {
                        route = &call->second;
                        project = rest.substr(0, slash);
                    }
            }
            if (!route)
                return refuse(res, status::notFound, "No such path.");
            Json body;
            try {
                body = Json::parse(req.body);
            } catch (const JsonError &error) {
                return refuse(res, status::badRequest, error.what());
            }
            if (!body.isObject())
                return refuse(res, status::badRequest, "The body must be a JSON object.");
            Call call(backend, req, body, project);
            try {
                Json result;
                // Handlers marked steps open their own, for instance to do slow work between two
                // of them. The others run whole inside one step, and a repeated run just assigns
                // result again.
                if (route->access == Access::steps)
                    result = route->handler(call);
                else
                    call.step(route->access, [&] { result = route->handler(call); });
                // Reached only when the handler did not throw, so a refused call sets no cookies.
                for (const std::string &cookie : call.cookies)
                    res.headers.emplace("Set-Cookie", cookie);
                answer(req, res, result, backend.options.compression);
            } catch (const ApiError &error) {
                refuse(res, error.status(), error.what());
                // The header appears only when the error carries a waiting time; zero means there
                // is none to announce.
                if (error.retryAfter() > 0)
                    res.set_header("Retry-After", std::to_string(error.retryAfter()));
            } catch (const std::exception &) {
                // Details stay inside: they could name stored values.
                refuse(res, status::internal, "The service failed to handle this request.");
            }
        });
    // For a load balancer: whether the store answers, and nothing else.
    engine_->Get(healthPath, [&backend](const httplib::Request &, httplib::Response &res) {
        const bool up = backend.store.answers();
        res.status = up ? status::ok : status::unavailable;
        res.set_header("Cache-Control", "no-store");
        res.set_content(Json::object().set("status", up ? "ok" : "unavailable").dump(), jsonType);
    });
    accountPageRoutes(*engine_, backend);
    const bool tls = secure();
    // Covers what the engine answers, errors included. The flag is copied into the handler, as the
    // scheme is fixed once the service is built.
    engine_->set_post_routing_handler(
        [tls](const httplib::Request &, httplib::Response &res) { securityHeaders(res, tls); });
}

int Service::start() {
    const Options &o = backend_->options;
    // Sends that reach other instances wake this one's pulls from the first request on.
    backend_->store.listen();
    // The port is taken from the result, not from the options, as the addresses built from port_
    // must name the port really in use. Zero or less means failure.
    port_ = connections_->listen(o.host, o.port);
    if (port_ <= 0)
        throw std::runtime_error("Cannot listen on " + o.host + ":" + std::to_string(o.port) + ".");
    // Has to follow listen(), because the default address contains the port, and comes before
    // connections start, so that no request is served ahead of it.
    prepareAccountPage(*backend_, o.accountPage.empty() ? ownAccountPage() : o.accountPage);
    connections_->start();
    if (o.smtp.enabled())
        backend_->mailer = std::make_unique<Mailer>(backend_->store, o);
    return port_;
}

void Service::stop() {
    // There is a mailer only when SMTP is configured and start() came that far, so stop() also
    // works on a service that never started.
    if (backend_->mailer)
        backend_->mailer->stop();
    backend_->relay.close();
    connections_->stop();
}

} // namespace tl::service
