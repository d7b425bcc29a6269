// SPDX-License-Identifier: GPL-3.0-or-later
// Client::request: building one POST, judging its answer, reading the cookies of a success.

#include "Client.h"

#include <QHostAddress>

#include <algorithm>
#include <map>

using namespace Qt::Literals::StringLiterals;

namespace tl {

namespace {

QUrl serviceBase;
HttpSession *serviceNetwork = nullptr;

const QString apiPath = u"/v1/"_s;
const QString accountPrefix = u"account/"_s;
const QString loginPath = u"account/login"_s;
const QString resumePath = u"account/resume"_s;
const QString verifyPath = u"account/verify"_s;
const QString devicePrefix = u"__Host-tess-device="_s;
const QString sessionCookie = u"; __Host-tess-session="_s;
const QString cookiePrefix = u"__Host-tess-"_s;

// Paths are fixed lower-case words and identifiers the service issued, joined by single slashes;
// nothing else may reach the URL.
bool isServicePath(QStringView path) {
    bool segmentStarted = false;
    for (const QChar c : path) {
        if (c == u'/') {
            if (!segmentStarted)
                return false;
            segmentStarted = false;
        } else if ((c >= u'a' && c <= u'z') || (c >= u'0' && c <= u'9') || c == u'-') {
            segmentStarted = true;
        } else {
            return false;
        }
    }
    return segmentStarted;
}

const QString badBase = u"The service address is not a valid URL."_s;
const QString plainBase = u"The service address must use https; plain http is allowed only to this computer."_s;
const QString versionBase = u"The service address must end with /v1/."_s;
const QString extraBase = u"The service address must not carry a user name, password, query or fragment."_s;
const QString noBase = u"No service address is set."_s;
const QString noNetwork = u"No connection to the service is set up."_s;
const QString badPath = u"The request address is not valid."_s;
const QString unreachableText = u"Cannot reach the service at %1: %2."_s;
const QString notHttpsText = u"The service at %1 does not speak HTTPS."_s;
const QString untrustedText = u"Cannot connect securely to the service at %1: %2."_s;

constexpr int statusOk = 200;
constexpr int statusUnauthorized = 401;
constexpr int statusForbidden = 403;
constexpr int statusUnprocessable = 422;

struct PathRefusal {
    QString path;
    int status;
    QString text; // empty: ExpiredChallenge
};

const PathRefusal pathRefusals[] = {
    {u"account/accept"_s, statusForbidden,
     u"Check that the invitation is still valid and was sent to your sign-in email."_s},
    {u"account/invite"_s, statusUnprocessable, u"Check the email address."_s},
    {u"account/create"_s, statusUnprocessable, u"Check the project name. Use up to 80 bytes."_s},
    {loginPath, statusUnauthorized, u"Check your email and password."_s},
    {verifyPath, statusUnauthorized, u"Enter a fresh authenticator code."_s},
    {verifyPath, statusForbidden, QString()},
};

const std::map<int, QString> statusTexts = {
    {401, u"Sign in again with a new authenticator code."_s},
    {403, u"Access denied. Check membership and device approval."_s},
    {408, u"No source was available. Try again while the sender is connected."_s},
    {409, u"Revision changed or request expired. Refresh before retrying."_s},
    {413, u"This item is too large."_s},
    {429, u"Rate limited. Wait before retrying."_s},
    {503, u"Service unavailable. Check the backup connection."_s},
};

bool isLoopback(const QString &host) {
    if (host.compare(u"localhost"_s, Qt::CaseInsensitive) == 0)
        return true;
    const QHostAddress address(host);
    return !address.isNull() && address.isLoopback();
}

// Raises the refusal for a status other than 200.
[[noreturn]] void refuse(const QString &path, const QString &token, int status) {
    if (status == statusUnauthorized && path.startsWith(accountPrefix) && !token.isEmpty())
        throw Client::ExpiredSession();
    for (const auto &row : pathRefusals) {
        if (row.path == path && row.status == status) {
            if (row.text.isEmpty())
                throw Client::ExpiredChallenge();
            throw Problem(row.text);
        }
    }
    const auto known = statusTexts.find(status);
    if (known != statusTexts.end())
        throw Problem(known->second);
    throw Problem(u"Request failed ("_s + QString::number(status) + u")."_s);
}

HttpRequest build(const QString &token, const QString &path, const json::Object &body,
                  const std::optional<SavedLogin> &saved) {
    if (serviceBase.isEmpty())
        throw Problem(noBase);
    if (!isServicePath(path))
        throw Problem(badPath);
    HttpRequest request;
    request.url = QUrl(serviceBase.toString(QUrl::FullyEncoded) + path, QUrl::StrictMode);
    if (!request.url.isValid())
        throw Problem(badPath);
    request.headers.append({"Content-Type"_ba, "application/json"_ba});
    if (!token.isEmpty())
        request.headers.append({"Authorization"_ba, "Bearer "_ba + token.toUtf8()});
    if (saved && (path == loginPath || path == resumePath)) {
        QString cookie = devicePrefix + saved->device;
        if (path == resumePath && saved->session) {
            request.headers.append({"X-Tess-Resume"_ba, "1"_ba});
            cookie += sessionCookie + *saved->session;
        }
        request.headers.append({"Cookie"_ba, cookie.toUtf8()});
    }
    request.body = json::write(body);
    return request;
}

QCoro::Task<QByteArray> transport(QString token, QString path, json::Object body, std::optional<SavedLogin> saved,
                                  Client::Capture capture, Cancel cancel) {
    HttpRequest request = build(token, path, body, saved);
    HttpSession *session = Client::network();
    if (!session)
        throw Problem(noNetwork);
    HttpResponse response;
    try {
        response = co_await session->post(std::move(request), cancel);
    } catch (const Unreachable &failure) {
        // The same words in the window and the terminal, with the address the person can check.
        const QString address = serviceBase.toString();
        switch (failure.kind()) {
        case Unreachable::Kind::notHttps: throw Client::Unreachable(notHttpsText.arg(address));
        case Unreachable::Kind::certificate: throw Client::Unreachable(untrustedText.arg(address, failure.reason()));
        case Unreachable::Kind::connection: break;
        }
        throw Client::Unreachable(unreachableText.arg(address, failure.reason()));
    }
    cancel.check();
    if (response.status != statusOk)
        refuse(path, token, response.status);
    if (capture && response.hasSetCookie)
        capture(Client::value(response.setCookie, u"device"_s, 64),
                Client::value(response.setCookie, u"session"_s, 184));
    co_return response.body;
}

} // namespace

QUrl Client::base() { return serviceBase; }

void Client::setBase(const QUrl &base) {
    checkBase(base);
    serviceBase = base;
}

HttpSession *Client::network() { return serviceNetwork; }

void Client::setNetwork(HttpSession *session) { serviceNetwork = session; }

void Client::checkBase(const QUrl &base) {
    if (!base.isValid() || base.isRelative() || base.host().isEmpty())
        throw Problem(badBase);
    const QString scheme = base.scheme();
    if (scheme != u"https"_s && !(scheme == u"http"_s && isLoopback(base.host())))
        throw Problem(plainBase);
    if (!base.userInfo().isEmpty() || base.hasQuery() || base.hasFragment())
        throw Problem(extraBase);
    if (!base.path().endsWith(apiPath))
        throw Problem(versionBase);
}

QCoro::Task<QByteArray> Client::request(QString path, json::Object body, std::optional<SavedLogin> saved,
                                        Capture capture, Cancel cancel) const {
    // The token is copied: the coroutine must not depend on this value outliving it.
    return transport(token, std::move(path), std::move(body), std::move(saved), std::move(capture), std::move(cancel));
}

std::optional<QString> Client::value(QByteArrayView header, const QString &name, int length) {
    // The name must start a field of the joined header (its start, or after a comma and spaces):
    // "x__Host-tess-device=" is another cookie, and "a=b; __Host-tess-device=" an attribute of one.
    const QByteArray field = (cookiePrefix + name + u'=').toLatin1();
    const auto isValueDigit = [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); };
    for (qsizetype at = header.indexOf(field); at >= 0; at = header.indexOf(field, at + 1)) {
        qsizetype before = at;
        while (before > 0 && header.at(before - 1) == ' ')
            --before;
        if (at != 0 && (before == 0 || header.at(before - 1) != ','))
            continue;
        const qsizetype start = at + field.size();
        if (start + length >= header.size() || header.at(start + length) != ';')
            continue;
        const QByteArrayView digits = header.sliced(start, length);
        if (std::all_of(digits.begin(), digits.end(), isValueDigit))
            return QString::fromLatin1(digits);
    }
    return std::nullopt;
}

} // namespace tl
