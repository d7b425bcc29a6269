// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The one HTTP session of the process, as an adapter: a real one over QNetworkAccessManager and a
// scripted in-memory one for tests.

#include "platform/Cancel.h"
#include "vault/Problem.h"
#include "vault/Text.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QList>
#include <QUrl>

#include <QCoro/QCoroTask>

#include <memory>
#include <utility>

namespace tl {

struct HttpRequest {
    QUrl url;
    QList<std::pair<QByteArray, QByteArray>> headers; // sent exactly as given, in order
    QByteArray body;
};

struct HttpResponse {
    int status = 0; // 0 when the answer was not an HTTP response
    QByteArray body;
    bool hasSetCookie = false;
    QByteArray setCookie; // every Set-Cookie field of the answer, joined with ", "
};

// Settings that the session must honour: no cookie storage or automatic cookies, no cache, no stored
// credentials, redirects never followed (a 3xx is the final answer and nothing is sent to its target),
// an idle time-out and a whole-transfer limit.
struct HttpLimits {
    static constexpr int idleSeconds = 30;
    static constexpr int transferSeconds = 45;
    static constexpr int requestSeconds = 60;
    // The most one answer's body may hold; a longer one is refused as it arrives, so a service can make
    // the client hold no more than this. Well above the largest answer the service has reason to send:
    // the status of a project of 10,000 items, each with a backup, a grant and an exposure, is about
    // 7.8 MB; a relay packet of 44,000 bytes is 58,668 in Base64.
    static constexpr qint64 answerBytes = 16 * 1024 * 1024;
};

// The idle or the whole-transfer limit passed (a SystemError).
inline constexpr Text timedOutText{QT_TRANSLATE_NOOP("Tessaloom", "The request timed out.")};

// A transfer that never reached an answer of the service: the connection, the name lookup or the TLS
// handshake failed. reason is in plain words ("connection refused"), never the TLS library's text.
class Unreachable : public SystemError {
public:
    enum class Kind {
        connection,  // the service could not be reached at all
        notHttps,    // something answered, but not with TLS
        certificate, // TLS, with a certificate this computer does not trust
    };
    Unreachable(Kind kind, QString reason)
        : SystemError(QCoreApplication::translate("Tessaloom", "Cannot reach the service: %1.").arg(reason)),
          mKind(kind), mReason(std::move(reason)) {}
    Kind kind() const { return mKind; }
    const QString &reason() const { return mReason; }

private:
    Kind mKind;
    QString mReason;
};

class HttpSession {
public:
    virtual ~HttpSession() = default;
    // POST. A service that cannot be reached throws Unreachable; other transfer failures (a time-out,
    // an answer cut short) throw SystemError; an answer that cannot be taken in (a body above
    // HttpLimits::answerBytes, header fields that cannot be read, a compressed body) throws Problem;
    // cancellation aborts the transfer and throws Cancelled.
    virtual QCoro::Task<HttpResponse> post(HttpRequest request, Cancel cancel) = 0;
};

// The real session over one QNetworkAccessManager, made once per process by the system platform.
std::unique_ptr<HttpSession> makeSystemHttp();

} // namespace tl
