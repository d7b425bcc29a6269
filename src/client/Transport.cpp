// SPDX-License-Identifier: GPL-3.0-or-later
// Client::request: building one POST, judging its answer, reading the cookies of a success.

#include "Client.h"
#include "vault/Text.h"

#include <QHostAddress>

#include <algorithm>
#include <map>

using namespace Qt::Literals::StringLiterals;

namespace tl {

namespace {

// Sends one POST to the service and hands back the body of a 200 answer. Client::request passes a
// copy of its token and its arguments to transport, where build makes the URL, headers and JSON
// body, the shared session posts them, and refuse turns any other status into an exception.
// Cookies are read from a success only. The base address and the session pointer are shared by the
// whole process, so setBase and setNetwork must both have run before a request; otherwise it ends
// in a Problem.
QUrl serviceBase;
// Borrowed: nothing here deletes it, so whoever sets it must keep it alive while a request is
// still waiting in post.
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
    // True once the current segment has a character. A slash needs it true and the end returns it,
    // so "a/b-1" passes while "", "/a", "a//b" and "a/" fail. Dots, "%", "?" and capitals fail at
    // once, so a path can neither climb out of the base nor add a query.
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

constexpr Text badBase{QT_TRANSLATE_NOOP("Tessaloom", "The service address is not a valid URL.")};
constexpr Text plainBase{
    QT_TRANSLATE_NOOP("Tessaloom", "The service address must use https; plain http is allowed only to this computer.")};
constexpr Text versionBase{QT_TRANSLATE_NOOP("Tessaloom", "The service address must end with /v1/.")};
constexpr Text extraBase{
    QT_TRANSLATE_NOOP("Tessaloom", "The service address must not carry a user name, password, query or fragment.")};
constexpr Text noBase{QT_TRANSLATE_NOOP("Tessaloom", "No service address is set.")};
constexpr Text noNetwork{QT_TRANSLATE_NOOP("Tessaloom", "No connection to the service is set up.")};
constexpr Text badPath{QT_TRANSLATE_NOOP("Tessaloom", "The request address is not valid.")};
// %1: the HTTP status.
constexpr Text requestFailedText{QT_TRANSLATE_NOOP("Tessaloom", "Request failed (%1).")};
constexpr Text unreachableText{QT_TRANSLATE_NOOP("Tessaloom", "Cannot reach the service at %1: %2.")};
constexpr Text notHttpsText{QT_TRANSLATE_NOOP("Tessaloom", "The service at %1 does not speak HTTPS.")};
constexpr Text untrustedText{QT_TRANSLATE_NOOP("Tessaloom", "Cannot connect securely to the service at %1: %2.")};

constexpr int statusOk = 200;
constexpr int statusUnauthorized = 401;
constexpr int statusForbidden = 403;
constexpr int statusUnprocessable = 422;

struct PathRefusal {
    QString path;
    int status;
    const char *text; // null: ExpiredChallenge
};

// The first row matching both path and status wins over statusTexts: a 403 for account/accept
// speaks of the invitation, while a 403 for a path without a row gets the general text.
const PathRefusal pathRefusals[] = {
    {u"account/accept"_s, statusForbidden,
     QT_TRANSLATE_NOOP("Tessaloom", "Check that the invitation is still valid and was sent to your sign-in email.")},
    {u"account/invite"_s, statusUnprocessable, QT_TRANSLATE_NOOP("Tessaloom", "Check the email address.")},
    {u"account/create"_s, statusUnprocessable,
     QT_TRANSLATE_NOOP("Tessaloom", "Check the project name. Use up to 80 bytes.")},
    {loginPath, statusUnauthorized, QT_TRANSLATE_NOOP("Tessaloom", "Check your email and password.")},
    {verifyPath, statusUnauthorized, QT_TRANSLATE_NOOP("Tessaloom", "Enter a fresh authenticator code.")},
    {verifyPath, statusForbidden, nullptr},
};

const std::map<int, Text> statusTexts = {
    {401, Text(QT_TRANSLATE_NOOP("Tessaloom", "Sign in again with a new authenticator code."))},
    {403, Text(QT_TRANSLATE_NOOP("Tessaloom", "Access denied. Check membership and device approval."))},
    {408, Text(QT_TRANSLATE_NOOP("Tessaloom", "No source was available. Try again while the sender is connected."))},
    {409, Text(QT_TRANSLATE_NOOP("Tessaloom", "Revision changed or request expired. Refresh before retrying."))},
    {413, Text(QT_TRANSLATE_NOOP("Tessaloom", "This item is too large."))},
    {429, Text(QT_TRANSLATE_NOOP("Tessaloom", "Rate limited. Wait before retrying."))},
    {503, Text(QT_TRANSLATE_NOOP("Tessaloom", "Service unavailable. Check the backup connection."))},
};

bool isLoopback(const QString &host) {
    if (host.compare(u"localhost"_s, Qt::CaseInsensitive) == 0)
        return true;
    const QHostAddress address(host);
    return !address.isNull() && address.isLoopback();
}

// Raises the refusal for a status other than 200.
[[noreturn]] void refuse(const QString &path, const QString &token, int status) {
    // Must come before the table: with a token, a 401 under account/ means the session expired,
    // even where the table has a row for it. Without a token, a 401 for account/login goes on to
    // its row and asks to check email and password.
    if (status == statusUnauthorized && path.startsWith(accountPrefix) && !token.isEmpty())
        throw Client::ExpiredSession();
    for (const auto &row : pathRefusals) {
        if (row.path == path && row.status == status) {
            if (!row.text)
                throw Client::ExpiredChallenge();
            throw Problem(Text(row.text));
        }
    }
    const auto known = statusTexts.find(status);
    if (known != statusTexts.end())
        throw Problem(known->second);
    throw Problem(requestFailedText.arg(status));
}

HttpRequest build(const QString &token, const QString &path, const json::Object &body,
                  const std::optional<SavedLogin> &saved) {
    if (serviceBase.isEmpty())
        throw Problem(noBase);
    if (!isServicePath(path))
        throw Problem(badPath);
    HttpRequest request;
    // Plain joining is enough because checkBase requires the base to end with /v1/ and
    // isServicePath refuses a leading slash: "/v1/" and "account/login" give "/v1/account/login".
    request.url = QUrl(serviceBase.toString(QUrl::FullyEncoded) + path, QUrl::StrictMode);
    if (!request.url.isValid())
        throw Problem(badPath);
    request.headers.append({"Content-Type"_ba, "application/json"_ba});
    if (!token.isEmpty())
        request.headers.append({"Authorization"_ba, "Bearer "_ba + token.toUtf8()});
    // Saved values travel with login and resume alone. Login sends just the device cookie, even
    // when a session is saved; resume adds the session cookie and the X-Tess-Resume header
    // together, or neither when no session is saved.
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

// Parameters are taken by value so that they live in the coroutine's frame: path, token and
// capture are still used after the wait for the answer.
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
        // Each kind ends as Client::Unreachable with its own text. The connection case breaks out
        // to the throw after the switch, so a failed post never reaches the status check with an
        // empty response.
        switch (failure.kind()) {
        case Unreachable::Kind::notHttps: throw Client::Unreachable(notHttpsText.arg(address));
        case Unreachable::Kind::certificate: throw Client::Unreachable(untrustedText.arg(address, failure.reason()));
        case Unreachable::Kind::connection: break;
        }
        throw Client::Unreachable(unreachableText.arg(address, failure.reason()));
    }
    // Cancellation is looked at before the answer is judged or its cookies are handed to capture.
    cancel.check();
    if (response.status != statusOk)
        refuse(path, token, response.status);
    // The two values are looked up independently: an answer that sets only the device cookie gives
    // capture a device and an empty optional for the session.
    if (capture && response.hasSetCookie)
        capture(Client::value(response.setCookie, u"device"_s, 64),
                Client::value(response.setCookie, u"session"_s, 184));
    co_return response.body;
}

} // namespace

QUrl Client::base() { return serviceBase; }

void Client::setBase(const QUrl &base) {
    // Checked before the assignment, so a refused address throws and leaves the previous one in
    // use.
    checkBase(base);
    serviceBase = base;
}

HttpSession *Client::network() { return serviceNetwork; }

void Client::setNetwork(HttpSession *session) { serviceNetwork = session; }

void Client::checkBase(const QUrl &base) {
    if (!base.isValid() || base.isRelative() || base.host().isEmpty())
        throw Problem(badBase);
    const QString scheme = base.scheme();
    // QUrl keeps schemes in lower case, so an address typed with "HTTPS" matches too.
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
    // A match that fails a check below does not end the search: it resumes one byte further on, so
    // a later well-formed cookie of the same name is still found.
    for (qsizetype at = header.indexOf(field); at >= 0; at = header.indexOf(field, at + 1)) {
        qsizetype before = at;
        while (before > 0 && header.at(before - 1) == ' ')
            --before;
        if (at != 0 && (before == 0 || header.at(before - 1) != ','))
            continue;
        const qsizetype start = at + field.size();
        // The value must be exactly length long and followed by ";". With length 64, a 65-digit
        // value has a digit where the ";" belongs and is skipped, as is a value that ends the
        // header. The bounds test also keeps at() and sliced() inside the header.
        if (start + length >= header.size() || header.at(start + length) != ';')
            continue;
        const QByteArrayView digits = header.sliced(start, length);
        if (std::all_of(digits.begin(), digits.end(), isValueDigit))
            return QString::fromLatin1(digits);
    }
    return std::nullopt;
}

} // namespace tl
