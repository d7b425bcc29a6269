// SPDX-License-Identifier: GPL-3.0-or-later
// The real HTTP session: every request of the process goes through one QNetworkAccessManager that
// stores no cookie, cache or credential and never follows a redirect.

#include "platform/Http.h"

#include "vault/Problem.h"
#include "vault/Text.h"

#include <QCoreApplication>
#include <QNetworkAccessManager>
#include <QNetworkCookie>
#include <QNetworkCookieJar>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QSslError>
#include <QTimer>

#include <QCoro/QCoroNetworkReply>

#include <chrono>
#include <memory>

using namespace Qt::Literals::StringLiterals;

namespace tl {

namespace {

constexpr int idleLimit = HttpLimits::idleSeconds * 1000; // milliseconds
// What Qt may hold of an answer that this session has not taken yet; it stops reading from the
// connection beyond that, so an answer costs at most this plus HttpLimits::answerBytes.
constexpr qint64 readAhead = 256 * 1024;
constexpr Text tooLarge{QT_TRANSLATE_NOOP("Tessaloom", "The service’s answer is too large.")};
constexpr Text unreadableHeader{
    QT_TRANSLATE_NOOP("Tessaloom", "The service’s answer has too many or malformed header fields.")};
constexpr Text compressedAnswer{
    QT_TRANSLATE_NOOP("Tessaloom", "The service’s answer is compressed, which this client doesn’t accept.")};
// Answers are asked for as they are: they are small and mostly ciphertext, which does not compress;
// no decompressor runs on what the service sends, and the size limit counts the bytes that arrive.
// Compressing answers that carry a token next to text that others chose would also let their lengths
// tell something about the token. Qt decompresses only when it chose this header itself.
const QByteArray acceptEncoding = "Accept-Encoding"_ba;
const QByteArray identityEncoding = "identity"_ba;
constexpr Text badHeader{QT_TRANSLATE_NOOP("Tessaloom", "A request header holds a line break or a null character.")};
constexpr Text noApplication{
    QT_TRANSLATE_NOOP("Tessaloom", "The network is not available before the application has started.")};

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
    prepared.setRawHeader(acceptEncoding, identityEncoding);
    return prepared;
}

// Why an answer is refused while it arrives; the first reason found stands.
enum class Refusal { none, tooLarge, unreadableHeader, compressed };

QString refusalText(Refusal refusal) {
    switch (refusal) {
    case Refusal::tooLarge: return tooLarge;
    case Refusal::unreadableHeader: return unreadableHeader;
    case Refusal::compressed: return compressedAnswer;
    case Refusal::none: break;
    }
    return {};
}

// Judges the header of an answer as soon as it has been read. Qt drops every field of a header it
// cannot parse (more than a hundred fields, an oversized field) and would then wait for the body's end
// until the idle limit; a service always sends some fields.
Refusal judgeHeader(const QNetworkReply &reply) {
    if (reply.rawHeaderPairs().isEmpty())
        return Refusal::unreadableHeader;
    const QByteArray encoding = reply.rawHeader("Content-Encoding").trimmed();
    if (!encoding.isEmpty() && encoding.compare(identityEncoding, Qt::CaseInsensitive) != 0)
        return Refusal::compressed;
    const QVariant length = reply.header(QNetworkRequest::ContentLengthHeader);
    if (length.isValid() && length.toLongLong() > HttpLimits::answerBytes)
        return Refusal::tooLarge;
    return Refusal::none;
}

// Takes what Qt holds of the body into `body`; false, taking nothing, when that would pass the limit.
bool take(QNetworkReply &reply, QByteArray &body) {
    const qint64 available = reply.bytesAvailable();
    if (available <= 0)
        return true;
    if (available > HttpLimits::answerBytes - body.size())
        return false;
    body.append(reply.read(available));
    return true;
}

// Disconnects the handlers of one awaited reply, whose captures live only as long as the await.
class Connections {
public:
    Connections() = default;
    Connections(const Connections &) = delete;
    Connections &operator=(const Connections &) = delete;
    ~Connections() {
        for (const auto &connection : list)
            QObject::disconnect(connection);
    }
    void add(QMetaObject::Connection connection) { list.append(std::move(connection)); }

private:
    QList<QMetaObject::Connection> list;
};

// Qt joins repeated Set-Cookie fields with line feeds; the contract wants them joined with ", ".
void readCookies(const QNetworkReply &reply, HttpResponse &response) {
    QByteArrayList fields;
    for (const auto &[name, value] : reply.rawHeaderPairs())
        if (name.compare("set-cookie", Qt::CaseInsensitive) == 0)
            fields += value.split('\n');
    response.hasSetCookie = !fields.isEmpty();
    response.setCookie = fields.join(", ");
}

// The first certificate problem in plain words.
QString certificateReason(const QList<QSslError> &errors) {
    for (const QSslError &error : errors) {
        switch (error.error()) {
        case QSslError::CertificateExpired:
            return QCoreApplication::translate("Tessaloom", "its certificate has expired");
        case QSslError::CertificateNotYetValid:
            return QCoreApplication::translate("Tessaloom", "its certificate is not valid yet");
        case QSslError::HostNameMismatch:
            return QCoreApplication::translate("Tessaloom", "its certificate is for another host name");
        case QSslError::CertificateRevoked:
            return QCoreApplication::translate("Tessaloom", "its certificate was revoked");
        case QSslError::NoError: continue;
        default: return QCoreApplication::translate("Tessaloom", "its certificate is not trusted");
        }
    }
    return QCoreApplication::translate("Tessaloom", "its certificate is not trusted");
}

// A transfer failure that never reached an answer, in plain words; a SystemError with Qt's description
// for the rest (an answer cut short, a proxy's refusal). Qt's TLS texts are never shown.
[[noreturn]] void transferFailed(const QNetworkReply &reply, const QList<QSslError> &certificateErrors) {
    using Kind = Unreachable::Kind;
    switch (reply.error()) {
    case QNetworkReply::ConnectionRefusedError:
        throw Unreachable(Kind::connection, QCoreApplication::translate("Tessaloom", "connection refused"));
    case QNetworkReply::HostNotFoundError:
        throw Unreachable(Kind::connection, QCoreApplication::translate("Tessaloom", "its host name was not found"));
    case QNetworkReply::TimeoutError:
        throw Unreachable(Kind::connection, QCoreApplication::translate("Tessaloom", "the connection timed out"));
    case QNetworkReply::RemoteHostClosedError:
        throw Unreachable(Kind::connection,
                          QCoreApplication::translate("Tessaloom", "the connection was closed before an answer came"));
    case QNetworkReply::TemporaryNetworkFailureError:
    case QNetworkReply::NetworkSessionFailedError:
    case QNetworkReply::UnknownNetworkError:
        throw Unreachable(Kind::connection, QCoreApplication::translate("Tessaloom", "the network is not available"));
    case QNetworkReply::ProxyConnectionRefusedError:
    case QNetworkReply::ProxyConnectionClosedError:
    case QNetworkReply::ProxyNotFoundError:
    case QNetworkReply::ProxyTimeoutError:
        throw Unreachable(Kind::connection, QCoreApplication::translate("Tessaloom", "the proxy could not be reached"));
    case QNetworkReply::SslHandshakeFailedError:
        if (!certificateErrors.isEmpty())
            throw Unreachable(Kind::certificate, certificateReason(certificateErrors));
        throw Unreachable(Kind::notHttps, QCoreApplication::translate("Tessaloom", "it does not speak HTTPS"));
    case QNetworkReply::ProtocolFailure:
        throw Unreachable(Kind::connection, QCoreApplication::translate("Tessaloom", "its answer is not HTTP"));
    default: throw SystemError(reply.errorString());
    }
}

class SystemHttp : public HttpSession {
public:
    QCoro::Task<HttpResponse> post(HttpRequest request, Cancel cancel) override {
        cancel.check();
        const QNetworkRequest prepared = prepare(request);
        std::unique_ptr<QNetworkReply, LaterDelete> reply(manager().post(prepared, request.body));
        reply->setReadBufferSize(readAhead);

        bool cancelled = false;
        bool expired = false;
        QList<QSslError> certificateErrors;
        const QMetaObject::Connection certificates =
            QObject::connect(reply.get(), &QNetworkReply::sslErrors, reply.get(),
                             [&certificateErrors](const QList<QSslError> &errors) { certificateErrors += errors; });
        Refusal refusal = Refusal::none;
        QByteArray body;
        QTimer whole;
        whole.setSingleShot(true);
        QObject::connect(&whole, &QTimer::timeout, reply.get(), [&] {
            expired = true;
            reply->abort();
        });
        whole.start(std::chrono::seconds(HttpLimits::transferSeconds));
        {
            // abort() resumes this coroutine, which may end before abort() returns: the handlers touch
            // nothing after it. Deleting the reply here would not resume it.
            CancelHook hook(cancel, [&] {
                cancelled = true;
                reply->abort();
            });
            Connections handlers;
            QNetworkReply *const raw = reply.get();
            // Qt's network thread limits how much it reads from the connection only when the limit is set
            // while the request is in flight; the one set above bounds only what it hands over.
            handlers.add(
                QObject::connect(raw, &QNetworkReply::requestSent, raw, [raw] { raw->setReadBufferSize(readAhead); }));
            handlers.add(QObject::connect(raw, &QNetworkReply::metaDataChanged, raw, [&refusal, raw] {
                raw->setReadBufferSize(readAhead);
                if (refusal != Refusal::none)
                    return;
                refusal = judgeHeader(*raw);
                if (refusal != Refusal::none)
                    raw->abort();
            }));
            // The body is taken as it arrives and counted, so a refused answer costs no more than the limit.
            handlers.add(QObject::connect(raw, &QNetworkReply::readyRead, raw, [&refusal, &body, raw] {
                if (refusal != Refusal::none)
                    return;
                if (!take(*raw, body)) {
                    refusal = Refusal::tooLarge;
                    raw->abort();
                }
            }));
            co_await reply.get();
            // A reply aborted before it set out still starts from the event loop and finishes a second
            // time; the awaiting connection would then resume this coroutine after it has ended.
            QObject::disconnect(raw, &QNetworkReply::finished, nullptr, nullptr);
        }
        whole.stop();
        QObject::disconnect(certificates);

        const auto error = reply->error();
        if (cancelled || cancel.cancelled())
            throw Cancelled();
        if (refusal == Refusal::none && !take(*reply, body))
            refusal = Refusal::tooLarge;
        if (refusal != Refusal::none)
            throw Problem(refusalText(refusal));
        if (error == QNetworkReply::OperationCanceledError || expired)
            throw SystemError(timedOutText); // the idle or the whole-transfer limit
        HttpResponse response;
        const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
        response.status = status.isValid() ? status.toInt() : 0;
        if (!isAnswer(error) && !isNamedStatus(error, response.status))
            transferFailed(*reply, certificateErrors);
        if (response.status == 0 && error != QNetworkReply::NoError)
            transferFailed(*reply, certificateErrors);
        response.body = std::move(body);
        readCookies(*reply, response);
        co_return response;
    }
};

} // namespace

std::unique_ptr<HttpSession> makeSystemHttp() { return std::make_unique<SystemHttp>(); }

} // namespace tl
