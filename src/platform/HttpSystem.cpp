// The real HTTP session: every request of the process goes through one QNetworkAccessManager that
// stores no cookie, cache or credential and never follows a redirect.

#include "platform/Http.h"

#include "vault/Problem.h"

#include <QCoreApplication>
#include <QNetworkAccessManager>
#include <QNetworkCookie>
#include <QNetworkCookieJar>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QTimer>

#include <QCoro/QCoroNetworkReply>

#include <chrono>
#include <memory>

using namespace Qt::Literals::StringLiterals;

namespace tl {

namespace {

constexpr int idleLimit = HttpLimits::idleSeconds * 1000; // milliseconds
const QString timedOut = u"The request timed out."_s;
const QString badHeader = u"A request header holds a line break or a null character."_s;
const QString noApplication = u"The network is not available before the application has started."_s;

// Stores nothing and sends nothing: the cookies the service relies on are sent and read by hand.
class NoCookies : public QNetworkCookieJar {
public:
    using QNetworkCookieJar::QNetworkCookieJar;
    QList<QNetworkCookie> cookiesForUrl(const QUrl &) const override { return {}; }
    bool setCookiesFromUrl(const QList<QNetworkCookie> &, const QUrl &) override { return false; }
};

// Created once, on first use on the main thread, and owned by the application object.
QNetworkAccessManager &manager() {
    static QPointer<QNetworkAccessManager> shared;
    if (!shared) {
        auto *application = QCoreApplication::instance();
        if (!application)
            throw SystemError(noApplication);
        shared = new QNetworkAccessManager(application);
        shared->setCookieJar(new NoCookies(shared));
        shared->setCache(nullptr);
        shared->setRedirectPolicy(QNetworkRequest::ManualRedirectPolicy);
        shared->setStrictTransportSecurityEnabled(false);
        shared->setAutoDeleteReplies(false);
        shared->setTransferTimeout(idleLimit);
    }
    return *shared;
}

struct LaterDelete {
    void operator()(QNetworkReply *reply) const { reply->deleteLater(); }
};

bool holdsControl(const QByteArray &bytes) {
    return bytes.contains('\r') || bytes.contains('\n') || bytes.contains('\0');
}

// An HTTP answer arrived (2xx/3xx without an error, or a refusal that Qt names as an error); a transfer
// failure (connection, TLS, protocol, proxy, cut-off body) did not.
bool isAnswer(QNetworkReply::NetworkError error) {
    return error == QNetworkReply::NoError ||
           (error >= QNetworkReply::ContentAccessDenied && error <= QNetworkReply::UnknownContentError) ||
           (error >= QNetworkReply::InternalServerError && error <= QNetworkReply::UnknownServerError);
}

// Qt names a few HTTP statuses with errors outside those ranges: 400 and 418 as an invalid operation,
// 407 as a proxy refusal. They are answers all the same.
bool isNamedStatus(QNetworkReply::NetworkError error, int status) {
    return (error == QNetworkReply::ProtocolInvalidOperationError && (status == 400 || status == 418)) ||
           (error == QNetworkReply::ProxyAuthenticationRequiredError && status == 407);
}

QNetworkRequest prepare(const HttpRequest &request) {
    QNetworkRequest prepared(request.url);
    prepared.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
    prepared.setAttribute(QNetworkRequest::CacheSaveControlAttribute, false);
    prepared.setAttribute(QNetworkRequest::CookieLoadControlAttribute, QNetworkRequest::Manual);
    prepared.setAttribute(QNetworkRequest::CookieSaveControlAttribute, QNetworkRequest::Manual);
    prepared.setAttribute(QNetworkRequest::AuthenticationReuseAttribute, QNetworkRequest::Manual);
    prepared.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    prepared.setTransferTimeout(idleLimit);
    for (const auto &[name, value] : request.headers) {
        if (holdsControl(name) || holdsControl(value))
            throw SystemError(badHeader);
        prepared.setRawHeader(name, value);
    }
    return prepared;
}

// Qt joins repeated Set-Cookie fields with line feeds; the contract wants them joined with ", ".
void readCookies(const QNetworkReply &reply, HttpResponse &response) {
    QByteArrayList fields;
    for (const auto &[name, value] : reply.rawHeaderPairs())
        if (name.compare("set-cookie", Qt::CaseInsensitive) == 0)
            fields += value.split('\n');
    response.hasSetCookie = !fields.isEmpty();
    response.setCookie = fields.join(", ");
}

class SystemHttp : public HttpSession {
public:
    QCoro::Task<HttpResponse> post(HttpRequest request, Cancel cancel) override {
        cancel.check();
        const QNetworkRequest prepared = prepare(request);
        std::unique_ptr<QNetworkReply, LaterDelete> reply(manager().post(prepared, request.body));

        bool cancelled = false;
        bool expired = false;
        QTimer whole;
        whole.setSingleShot(true);
        QObject::connect(&whole, &QTimer::timeout, reply.get(), [&] {
            expired = true;
            reply->abort();
        });
        whole.start(std::chrono::seconds(HttpLimits::transferSeconds));
        {
            // abort() resumes this coroutine; deleting the reply here would not.
            CancelHook hook(cancel, [&] {
                cancelled = true;
                reply->abort();
            });
            co_await reply.get();
        }
        whole.stop();

        const auto error = reply->error();
        if (cancelled || cancel.cancelled())
            throw Cancelled();
        if (error == QNetworkReply::OperationCanceledError || expired)
            throw SystemError(timedOut); // the idle or the whole-transfer limit
        HttpResponse response;
        const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
        response.status = status.isValid() ? status.toInt() : 0;
        if (!isAnswer(error) && !isNamedStatus(error, response.status))
            throw SystemError(reply->errorString());
        if (response.status == 0 && error != QNetworkReply::NoError)
            throw SystemError(reply->errorString());
        response.body = reply->readAll();
        readCookies(*reply, response);
        co_return response;
    }
};

} // namespace

std::unique_ptr<HttpSession> makeSystemHttp() { return std::make_unique<SystemHttp>(); }

} // namespace tl
