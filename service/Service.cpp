#include "Service.h"

#include <chrono>
#include <map>
#include <stdexcept>

#include <httplib.h>

#include "AccountPage.h"
#include "Api.h"

namespace tl::service {
namespace {

constexpr const char *jsonType = "application/json";
constexpr time_t keepAliveSeconds = 1;
constexpr const char *protectedPrefix = "protected/";

using RouteMap = std::map<std::string, Handler, std::less<>>;

RouteMap table(std::vector<Route> routes)
{
    RouteMap map;
    for (const Route &route : routes)
        map.emplace(route.path, route.handler);
    return map;
}

void answer(httplib::Response &res, int code, const Json &body)
{
    res.status = code;
    res.set_header("Cache-Control", "no-store");
    res.set_content(body.dump(), jsonType);
}

void refuse(httplib::Response &res, int code, const std::string &text)
{
    answer(res, code, Json::object().set("error", text));
}

} // namespace

Service::Service(Options options) : backend_(std::make_unique<Backend>(std::move(options)))
{
    const Options &o = backend_->options;
    if (!o.cert.empty() || !o.key.empty()) {
        if (o.cert.empty() || o.key.empty())
            throw std::runtime_error("HTTPS needs both --cert and --key.");
        auto secureServer = std::make_unique<httplib::SSLServer>(o.cert.c_str(), o.key.c_str());
        if (!secureServer->is_valid())
            throw std::runtime_error("The certificate or key could not be loaded.");
        server_ = std::move(secureServer);
    } else {
        server_ = std::make_unique<httplib::Server>();
    }
    routes();
}

Service::~Service()
{
    stop();
}

bool Service::secure() const
{
    return !backend_->options.cert.empty();
}

std::string Service::baseUrl() const
{
    return std::string(secure() ? "https://" : "http://") + backend_->options.host + ":" + std::to_string(port_) + apiPrefix;
}

void Service::routes()
{
    const int threads = backend_->options.threads;
    server_->new_task_queue = [threads] { return new httplib::ThreadPool(static_cast<size_t>(threads)); };
    server_->set_keep_alive_timeout(keepAliveSeconds);
    server_->set_payload_max_length(maxBodyBytes);
    // Errors that never reached a handler (unknown path, oversized body) still answer in JSON.
    server_->set_error_handler(httplib::Server::HandlerWithResponse([](const httplib::Request &, httplib::Response &res) {
        if (!res.body.empty())
            return httplib::Server::HandlerResponse::Unhandled;
        const char *text = res.status == status::tooLarge ? "The request body is too large."
            : res.status == status::notFound             ? "No such path."
                                                         : "The request was refused.";
        refuse(res, res.status, text);
        return httplib::Server::HandlerResponse::Handled;
    }));

    auto account = std::make_shared<RouteMap>();
    for (auto family : {signInRoutes(), projectRoutes(), directoryRoutes()})
        for (const Route &route : family)
            account->emplace(route.path, route.handler);
    auto protectedCalls = std::make_shared<RouteMap>(table(protectedRoutes()));

    Backend &backend = *backend_;
    server_->Post(R"(/v1/(.+))", [&backend, account, protectedCalls](const httplib::Request &req, httplib::Response &res) {
        const std::string path = req.matches[1];
        Handler handler = nullptr;
        std::string project;
        if (const auto found = account->find(path); found != account->end()) {
            handler = found->second;
        } else if (path.rfind(protectedPrefix, 0) == 0) {
            const std::string rest = path.substr(std::char_traits<char>::length(protectedPrefix));
            const auto slash = rest.find('/');
            if (slash != std::string::npos)
                if (const auto call = protectedCalls->find(rest.substr(slash + 1)); call != protectedCalls->end()) {
                    handler = call->second;
                    project = rest.substr(0, slash);
                }
        }
        if (!handler)
            return refuse(res, status::notFound, "No such path.");
        Json body;
        try {
            body = Json::parse(req.body);
        } catch (const JsonError &error) {
            return refuse(res, status::badRequest, error.what());
        }
        if (!body.isObject())
            return refuse(res, status::badRequest, "The body must be a JSON object.");
        Call call{backend, req, body, project, {}};
        try {
            const Json result = handler(call);
            for (const std::string &cookie : call.cookies)
                res.headers.emplace("Set-Cookie", cookie);
            answer(res, status::ok, result);
        } catch (const ApiError &error) {
            refuse(res, error.status(), error.what());
        } catch (const std::exception &) {
            // Details stay inside: they could name stored values.
            refuse(res, status::internal, "The service failed to handle this request.");
        }
    });
    server_->Get(accountPagePath, [](const httplib::Request &, httplib::Response &res) {
        res.set_header("Cache-Control", "no-store");
        res.set_content(accountPage(), "text/html; charset=utf-8");
    });
}

int Service::start()
{
    const Options &o = backend_->options;
    port_ = o.port == 0 ? server_->bind_to_any_port(o.host) : (server_->bind_to_port(o.host, o.port) ? o.port : -1);
    if (port_ <= 0)
        throw std::runtime_error("Cannot listen on " + o.host + ":" + std::to_string(o.port) + ".");
    thread_ = std::thread([this] { server_->listen_after_bind(); });
    while (!server_->is_running())
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return port_;
}

void Service::stop()
{
    backend_->relay.close();
    if (thread_.joinable()) {
        server_->stop();
        thread_.join();
    }
}

} // namespace tl::service
