// SPDX-License-Identifier: GPL-3.0-or-later
// Client::request against a scripted server, through the real HTTP session.

#include "Fixture.h"

#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QSslCertificate>
#include <QSslKey>
#include <QSslSocket>
#include <QTcpServer>
#include <QTemporaryDir>

using namespace Qt::Literals::StringLiterals;

namespace tl::test {
namespace {

// Each Transport test scripts answers on a local server, runs Client::request until it ends, and
// then compares either how the call ended or what the server received. The scripted answers are
// keyed by path and must be in place before the request starts; what was sent is read back only
// after the await. Calls that may fail mostly go through outcome, which turns a body or an
// exception into one string, so successes and failures fit the same table. The CookieValue and
// ServiceBase tests at the end call static functions of Client and need no server.
const QString device64 = QString(64, u'a');
// Both values consist of lower-case hex digits, and their lengths matter: the capture tests cut
// device64 to 63 digits or extend it to 65 and expect it to be ignored.
const QString session184 = QString(184, u'b');
const QString token = u"t0ken"_s;

// What a call ended with, as one comparable text.
QString outcome(QCoro::Task<QByteArray> task) {
    // The handlers run from the specific types to the general one, because C++ takes the first
    // handler that matches. An exception that matches none of them leaves the function and fails
    // the test.
    try {
        const QByteArray body = await(std::move(task));
        // The "200 " is a constant, not a status read from the answer, since the task yields only
        // a body. The status table relies on other 2xx answers ending as exceptions: 201 must give
        // "Request failed (201)." and not a body.
        return u"200 "_s + QString::fromUtf8(body);
    } catch (const Client::ExpiredSession &) {
        return u"ExpiredSession"_s;
    } catch (const Client::ExpiredChallenge &) {
        return u"ExpiredChallenge"_s;
    } catch (const Problem &problem) {
        return problem.text();
    } catch (const Failure &failure) {
        // The prefix keeps a Failure that is not a Problem from matching an expected text by
        // accident, even when the wording is the same.
        return u"other: "_s + failure.text();
    }
}

// One row: the scripted status for a path, whether the client holds a token, and the exact text
// that outcome must return.
struct StatusCase {
    QString path;
    bool withToken;
    int status;
    QString expected;
};

class Transport : public ServiceTest {};

// For 401 the token and the path decide together: with a token, account/login gives
// ExpiredSession; without one, it gives "Check your email and password." For 403 and 422 the whole
// path counts, not its beginning: at 422 account/invite asks for the email address, while
// account/invite-many gets the general "Request failed (422)."
TEST_F(Transport, MapsEveryStatusByPathAndToken) {
    // This path lies outside account/, which changes the 401 result: even with a token it asks for
    // a new authenticator code instead of ending as ExpiredSession.
    const QString protectedStatus = u"protected/ws-"_s + QString(32, u'0') + u"/status"_s;
    const StatusCase cases[] = {
        {u"account/workspaces"_s, true, 401, u"ExpiredSession"_s},
        {u"account/login"_s, true, 401, u"ExpiredSession"_s},
        {u"account/workspaces"_s, false, 401, u"Sign in again with a new authenticator code."_s},
        {protectedStatus, true, 401, u"Sign in again with a new authenticator code."_s},
        {u"account/login"_s, false, 401, u"Check your email and password."_s},
        {u"account/verify"_s, false, 401, u"Enter a fresh authenticator code."_s},
        {u"account/verify"_s, false, 403, u"ExpiredChallenge"_s},
        {u"account/accept"_s, true, 403,
         u"Check that the invitation is still valid and was sent to your sign-in email."_s},
        {u"account/members"_s, true, 403, u"Access denied. Check membership and device approval."_s},
        {u"account/login"_s, false, 403, u"Access denied. Check membership and device approval."_s},
        {u"account/accept"_s, true, 422, u"Request failed (422)."_s},
        {u"account/invite"_s, true, 422, u"Check the email address."_s},
        {u"account/invite-many"_s, true, 422, u"Request failed (422)."_s},
        {u"account/create"_s, true, 422, u"Check the project name. Use up to 80 bytes."_s},
        {protectedStatus, true, 408, u"No source was available. Try again while the sender is connected."_s},
        {protectedStatus, true, 409, u"Revision changed or request expired. Refresh before retrying."_s},
        {protectedStatus, true, 413, u"This item is too large."_s},
        {u"account/workspaces"_s, true, 429, u"Rate limited. Wait before retrying."_s},
        {protectedStatus, true, 503, u"Service unavailable. Check the backup connection."_s},
        {u"account/workspaces"_s, true, 500, u"Request failed (500)."_s},
        {u"account/workspaces"_s, true, 201, u"Request failed (201)."_s},
        {u"account/workspaces"_s, true, 204, u"Request failed (204)."_s},
        {u"account/workspaces"_s, true, 404, u"Request failed (404)."_s},
        // Statuses that the HTTP library names with errors of its own are answers all the same.
        {u"account/workspaces"_s, true, 400, u"Request failed (400)."_s},
        {u"account/workspaces"_s, true, 405, u"Request failed (405)."_s},
        {u"account/workspaces"_s, true, 407, u"Request failed (407)."_s},
        {u"account/workspaces"_s, true, 410, u"Request failed (410)."_s},
        {u"account/workspaces"_s, true, 418, u"Request failed (418)."_s},
        {u"account/workspaces"_s, true, 451, u"Request failed (451)."_s},
        {u"account/workspaces"_s, true, 501, u"Request failed (501)."_s},
        {u"account/workspaces"_s, true, 505, u"Request failed (505)."_s},
        {u"account/workspaces"_s, true, 599, u"Request failed (599)."_s},
        {u"account/workspaces"_s, true, 300, u"Request failed (300)."_s},
        {u"account/workspaces"_s, true, 307, u"Request failed (307)."_s},
        {u"account/workspaces"_s, true, 206, u"Request failed (206)."_s},
        {u"account/workspaces"_s, true, 200, u"200 {\"ok\":true}"_s},
    };
    for (const auto &row : cases) {
        SCOPED_TRACE((row.path + u" "_s + QString::number(row.status)).toStdString());
        // HTTP allows no body on a 204 answer, so that row sends none; extra bytes could be taken
        // for the start of the next answer on a kept connection.
        server.answer(row.path, {row.status, row.status == 204 ? QByteArray() : "{\"ok\":true}"_ba, {}, false});
        // A new client for each row keeps the token of one case out of the next; a null string
        // stands for having no token.
        const Client client{row.withToken ? token : QString()};
        EXPECT_EQ(outcome(client.request(row.path)), row.expected);
    }
}

TEST_F(Transport, RedirectIsAFailureAndItsTargetReceivesNothing) {
    ScriptedServer other;
    // The second server would answer whatever reaches it, so a followed redirect would end as "200
    // {}" and also leave an entry in its requests. Both signs are checked below.
    other.fallback([](const ReceivedRequest &) { return ScriptedAnswer::json("{}"); });
    server.answer(u"account/workspaces"_s,
                  {302, {}, {{"Location"_ba, other.url(u"v1/account/workspaces"_s).toEncoded()}}, false});
    EXPECT_EQ(outcome(Client{token}.request(u"account/workspaces"_s)), u"Request failed (302)."_s);
    EXPECT_TRUE(other.requests().isEmpty());
}

// An empty cookie means that the header must be absent, not that it is present with an empty
// value.
struct HeaderCase {
    QString path;
    std::optional<SavedLogin> saved;
    std::optional<QByteArray> cookie;
    bool resume;
};

// The device cookie goes to account/login and account/resume, the session cookie to account/resume
// alone. The resume mark needs the session as well as the path: account/resume with deviceOnly
// sends the device cookie but no mark. Other paths get neither cookie, even when both are saved.
TEST_F(Transport, SendsCookiesAndResumeMarkOnlyOnTheirPaths) {
    const SavedLogin both{device64, session184};
    const SavedLogin deviceOnly{device64, std::nullopt};
    const QByteArray deviceCookie = "__Host-tess-device=" + device64.toLatin1();
    // Both pairs share one header value, device first, joined by "; ". The comparison is exact, so
    // a change of order fails the row.
    const QByteArray bothCookies = deviceCookie + "; __Host-tess-session=" + session184.toLatin1();
    const HeaderCase cases[] = {
        {u"account/login"_s, both, deviceCookie, false},
        {u"account/login"_s, deviceOnly, deviceCookie, false},
        {u"account/resume"_s, both, bothCookies, true},
        {u"account/resume"_s, deviceOnly, deviceCookie, false},
        {u"account/verify"_s, both, std::nullopt, false},
        {u"account/workspaces"_s, both, std::nullopt, false},
        {u"account/login"_s, std::nullopt, std::nullopt, false},
        {u"account/resume"_s, std::nullopt, std::nullopt, false},
    };
    server.fallback([](const ReceivedRequest &) { return ScriptedAnswer::json("{}"); });
    for (const auto &row : cases) {
        SCOPED_TRACE(row.path.toStdString());
        // Three rows use account/login and three account/resume. Clearing the record first means
        // that last() cannot return a request left by an earlier row.
        server.forget();
        await(Client{}.request(row.path, {}, row.saved));
        const auto received = server.last(row.path);
        // The fatal form is needed because the next lines dereference the optional.
        ASSERT_TRUE(received);
        EXPECT_EQ(received->header("Cookie"), row.cookie);
        // Counting the fields tells one Cookie header with two pairs from two Cookie headers with
        // one pair each.
        EXPECT_EQ(received->count("Cookie"), row.cookie ? 1 : 0);
        EXPECT_EQ(received->header("X-Tess-Resume"), row.resume ? std::optional("1"_ba) : std::nullopt);
    }
}

// A call without arguments still sends a JSON object, "{}", rather than an empty body, with or
// without a token.
TEST_F(Transport, SendsJsonWithTheBearerTokenOnlyWhenThereIsOne) {
    server.fallback([](const ReceivedRequest &) { return ScriptedAnswer::json("{}"); });
    await(Client{}.request(u"account/login"_s));
    await(Client{token}.request(u"account/me"_s));
    await(Client{token}.request(u"account/invite"_s, {{u"tenant"_s, u"ws-1"_s}, {u"email"_s, u"é@x"_s}}));

    const auto plain = server.last(u"account/login"_s);
    ASSERT_TRUE(plain);
    EXPECT_EQ(plain->method, "POST");
    // The target is the path of the service base, /v1/, followed by the path given to request.
    EXPECT_EQ(plain->target, "/v1/account/login");
    EXPECT_EQ(plain->body, "{}");
    EXPECT_EQ(plain->header("Content-Type"), "application/json");
    EXPECT_FALSE(plain->header("Authorization"));

    const auto me = server.last(u"account/me"_s);
    ASSERT_TRUE(me);
    EXPECT_EQ(me->header("Authorization"), "Bearer " + token.toLatin1());
    EXPECT_EQ(me->body, "{}");

    const auto invite = server.last(u"account/invite"_s);
    ASSERT_TRUE(invite);
    // The body is compared after parsing, so it does not matter whether é travels as UTF-8 bytes
    // or as a JSON escape.
    EXPECT_EQ(bodyOf(*invite), (json::Object{{u"tenant"_s, u"ws-1"_s}, {u"email"_s, u"é@x"_s}}));
}

// Each entry of fields becomes a Set-Cookie header of its own; an empty device or session means
// that no value may be captured for it.
struct CookieCase {
    const char *name;
    QList<QByteArray> fields;
    std::optional<QString> device;
    std::optional<QString> session;
};

// A value counts only when it has the exact length, is in lower case and is followed by a
// semicolon. The row "no attributes at the end" has 64 correct digits but no semicolon, so nothing
// is captured.
TEST_F(Transport, CapturesOnlyWellFormedCookieValues) {
    const QByteArray d64 = device64.toLatin1();
    const QByteArray s184 = session184.toLatin1();
    const CookieCase cases[] = {
        {"device with attributes", {"__Host-tess-device=" + d64 + "; Path=/; Secure; HttpOnly"}, device64, {}},
        {"63 digits", {"__Host-tess-device=" + d64.left(63) + "; Path=/"}, {}, {}},
        {"65 digits", {"__Host-tess-device=" + d64 + "a; Path=/"}, {}, {}},
        {"upper case", {"__Host-tess-device=" + d64.toUpper() + "; Path=/"}, {}, {}},
        {"no attributes at the end", {"__Host-tess-device=" + d64}, {}, {}},
        {"two fields",
         {"__Host-tess-device=" + d64 + "; Secure", "__Host-tess-session=" + s184 + "; Secure"},
         device64,
         session184},
        {"other cookie only", {"theme=dark; Path=/"}, {}, {}},
    };
    for (const auto &row : cases) {
        SCOPED_TRACE(row.name);
        ScriptedAnswer answer = ScriptedAnswer::json("{}");
        for (const auto &field : row.fields)
            answer.headers.append({"Set-Cookie"_ba, field});
        server.answer(u"account/verify"_s, answer);
        int calls = 0;
        std::optional<QString> device, session;
        // The callback writes to locals of this iteration by reference, which holds because await
        // returns only after the task has ended.
        await(Client{}.request(u"account/verify"_s, {}, {}, [&](std::optional<QString> d, std::optional<QString> s) {
            ++calls;
            device = d;
            session = s;
        }));
        // One call reports both cookies, even when they came in two header fields. It is also made
        // when no value was usable, as for "theme=dark", and then both arguments are empty.
        EXPECT_EQ(calls, 1);
        EXPECT_EQ(device, row.device);
        EXPECT_EQ(session, row.session);
    }
}

TEST_F(Transport, CaptureIsNotCalledWithoutSetCookieOrOnFailure) {
    // One counter serves both requests, so the final zero covers the answer without a cookie and
    // the failed one.
    int calls = 0;
    const Client::Capture count = [&](std::optional<QString>, std::optional<QString>) { ++calls; };
    server.answer(u"account/verify"_s, ScriptedAnswer::json("{}"));
    await(Client{}.request(u"account/verify"_s, {}, {}, count));
    // The cookie here is well formed, with 64 digits and a semicolon, so the 401 status is the
    // only reason for the callback to stay silent.
    server.answer(u"account/verify"_s,
                  {401, "{}", {{"Set-Cookie"_ba, "__Host-tess-device=" + device64.toLatin1() + ";"}}, false});
    EXPECT_EQ(outcome(Client{}.request(u"account/verify"_s, {}, {}, count)), u"Enter a fresh authenticator code."_s);
    EXPECT_EQ(calls, 0);
}

// Neither call passes a saved login, so a Cookie header on the second could come only from the
// HTTP session's own store. The theme cookie has Path=/ and no Secure attribute, so such a store
// would send it back over plain http.
TEST_F(Transport, TheSessionKeepsAndSendsNoCookieOfItsOwn) {
    server.answer(u"account/login"_s, {200,
                                       "{}",
                                       {{"Set-Cookie"_ba, "theme=dark; Path=/"},
                                        {"Set-Cookie"_ba, "__Host-tess-device=" + device64.toLatin1() + "; Path=/"}},
                                       false});
    server.answer(u"account/me"_s, ScriptedAnswer::json("{}"));
    await(Client{}.request(u"account/login"_s));
    await(Client{token}.request(u"account/me"_s));
    const auto me = server.last(u"account/me"_s);
    ASSERT_TRUE(me);
    EXPECT_FALSE(me->header("Cookie"));
}

TEST_F(Transport, CancellingAbortsTheRequestInFlight) {
    server.answer(u"account/workspaces"_s, ScriptedAnswer::hanging());
    Cancel cancel;
    // The task starts before anyone awaits it and outlives the temporary Client, which is
    // destroyed at the end of this statement.
    auto task = Client{token}.request(u"account/workspaces"_s, {}, {}, {}, cancel);
    // Waiting until the server holds the request makes sure that the cancel hits a call in flight
    // and not one that has yet to leave.
    ASSERT_TRUE(spinUntil([&] { return server.hanging() == 1; }));
    cancel.cancel();
    EXPECT_THROW(await(std::move(task)), Cancelled);
    // The held answer is let go only after the exception has been seen, so the cancel alone can
    // have ended the task.
    server.release();
}

TEST_F(Transport, CancellingBeforeTheRequestHasStartedEndsItOnce) {
    // The reply is aborted before the event loop has turned, so before it has set out. The request it
    // would have sent must not come back to the ended task later.
    server.answer(u"account/workspaces"_s, ScriptedAnswer::json("[]"));
    // Each round needs a new Cancel, because one that has been cancelled ends the next request
    // before it sends anything.
    for (int i = 0; i < 20; ++i) {
        Cancel cancel;
        auto task = Client{token}.request(u"account/workspaces"_s, {}, {}, {}, cancel);
        cancel.cancel();
        EXPECT_THROW(await(std::move(task)), Cancelled);
    }
    // The condition never becomes true, so this turns the event loop for the full 300 ms. A late
    // reply that resumed an ended task would do its harm here, inside the test that caused it.
    spinUntil([] { return false; }, std::chrono::milliseconds(300));
}

// Unlike the test above, the cancel comes before the call, so no request may be made at all; hence
// the check that the server received none.
TEST_F(Transport, ACancelledTaskSendsNothing) {
    Cancel cancel;
    cancel.cancel();
    EXPECT_THROW(await(Client{token}.request(u"account/workspaces"_s, {}, {}, {}, cancel)), Cancelled);
    EXPECT_TRUE(server.requests().isEmpty());
}

// A TLS listener on loopback with a certificate made for this test and trusted nowhere.
class UntrustedTlsServer : public QTcpServer {
public:
    // Each early return leaves ready false, and the test checks that flag before it uses the port.
    // The openssl program must be on the search path.
    UntrustedTlsServer() {
        QProcess openssl;
        openssl.start(u"openssl"_s, {u"req"_s, u"-x509"_s, u"-newkey"_s, u"ec"_s, u"-pkeyopt"_s,
                                     u"ec_paramgen_curve:P-256"_s, u"-nodes"_s, u"-days"_s, u"1"_s, u"-subj"_s,
                                     u"/CN=127.0.0.1"_s, u"-addext"_s, u"subjectAltName=IP:127.0.0.1"_s, u"-keyout"_s,
                                     folder.filePath(u"key.pem"_s), u"-out"_s, folder.filePath(u"cert.pem"_s)});
        // waitForFinished returns false when the program could not start as well as when it takes
        // too long, so a machine without openssl ends here.
        if (!openssl.waitForFinished() || openssl.exitCode() != 0)
            return;
        QFile certificateFile(folder.filePath(u"cert.pem"_s)), keyFile(folder.filePath(u"key.pem"_s));
        if (!certificateFile.open(QIODevice::ReadOnly) || !keyFile.open(QIODevice::ReadOnly))
            return;
        certificate = QSslCertificate(certificateFile.readAll());
        // The algorithm must match the generated key type; otherwise the key is null and ready
        // stays false.
        key = QSslKey(keyFile.readAll(), QSsl::Ec);
        // listen comes last, so a port is opened only once certificate and key are usable. No port
        // is given, so the system picks a free one, which the test reads through serverPort().
        ready = !certificate.isNull() && !key.isNull() && listen(QHostAddress::LocalHost);
    }
    bool ready = false;

protected:
    // QTcpServer would create a plain QTcpSocket here; the override puts a TLS socket on the
    // descriptor instead. It is not queued as a pending connection, so the socket looks after
    // itself: it is a child of the server and is deleted on disconnect.
    void incomingConnection(qintptr descriptor) override {
        auto *socket = new QSslSocket(this);
        if (!socket->setSocketDescriptor(descriptor)) {
            delete socket;
            return;
        }
        // Certificate and key have to be set before the handshake starts, since the server
        // presents them in it.
        socket->setLocalCertificate(certificate);
        socket->setPrivateKey(key);
        // deleteLater waits for the event loop, because the signal comes from the socket itself
        // and deleting it at once would destroy an object still in use.
        connect(socket, &QSslSocket::disconnected, socket, &QObject::deleteLater);
        socket->startServerEncryption();
    }

private:
    // The member exists before the constructor body runs, so openssl has a folder to write to; the
    // folder and the key file in it are removed with the server.
    QTemporaryDir folder;
    QSslCertificate certificate;
    QSslKey key;
};

// The platform's description never reaches the person: the service's address and what went wrong,
// in words, the same for the window and the terminal.
TEST_F(Transport, AServiceThatCannotBeReachedIsNamedWithItsAddress) {
    int closedPort = 0;
    {
        // The server takes a port and gives it up at the end of this block, which leaves a port
        // number where nothing listens and the connection is refused.
        ScriptedServer gone;
        closedPort = gone.port();
    }
    UntrustedTlsServer untrusted;
    ASSERT_TRUE(untrusted.ready) << "no TLS listener for the untrusted case";
    // This is the plain HTTP server addressed as https, so the TLS handshake meets an answer that
    // is not TLS.
    const QString plain = u"https://127.0.0.1:%1/v1/"_s.arg(server.port());
    const QString closed = u"http://127.0.0.1:%1/v1/"_s.arg(closedPort);
    const QString selfSigned = u"https://127.0.0.1:%1/v1/"_s.arg(untrusted.serverPort());
    const struct {
        QString base;
        QString text;
    } cases[] = {
        {closed, u"Cannot reach the service at "_s + closed + u": connection refused."_s},
        {plain, u"The service at "_s + plain + u" does not speak HTTPS."_s},
        {selfSigned,
         u"Cannot connect securely to the service at "_s + selfSigned + u": its certificate is not trusted."_s},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.base.toStdString());
        // The base belongs to the class and not to an instance, so it is set before the client for
        // this case makes its request.
        Client::setBase(QUrl(c.base));
        try {
            await(Client{token}.request(u"account/workspaces"_s));
            // This failure is not fatal, so the remaining addresses are still tried. An exception
            // of another type is not caught here and fails the test.
            ADD_FAILURE() << "it answered";
        } catch (const Client::Unreachable &unreachable) {
            EXPECT_EQ(unreachable.text(), c.text);
        }
    }
}

// Paths are lower-case words joined by single slashes; hyphens and digits are fine, as
// account/invite-many and the protected path show. Among the refused forms are a leading, doubled
// or trailing slash, a query, a full URL, a space and a letter outside ASCII.
TEST_F(Transport, RefusesPathsThatAreNotServiceWords) {
    for (const QString &path :
         {u"../admin"_s, u"account/login?x=1"_s, u"/account/login"_s, u"account/Login"_s, u"account//login"_s,
          u"http://elsewhere/v1/"_s, u""_s, u"account/"_s, u"account/log\u00EFn"_s, u"account/login "_s}) {
        SCOPED_TRACE(path.toStdString());
        EXPECT_EQ(outcome(Client{token}.request(path)), u"The request address is not valid."_s);
    }
    // The refusal has to come before any network use; an error reported after sending would still
    // leave a request here.
    EXPECT_TRUE(server.requests().isEmpty());
}

struct ValueCase {
    QByteArray header;
    QString name;
    int length;
    std::optional<QString> expected;
};

// The cookie must stand at the very start of the header or after a comma and optional spaces.
// After a semicolon it is an attribute of another cookie, and a leading space at the start also
// rules it out. A rejected candidate does not end the search: "x__Host-tess-device=ffffff;" is
// passed over and a1b2c3 is found after it.
TEST(CookieValue, FindsTheFirstValueOfExactlyTheGivenLength) {
    // Length 6 means six digits and then a semicolon. In a1b2c3d the seventh character is d, so
    // there is no match, and the value is not cut to fit.
    const ValueCase cases[] = {
        {"__Host-tess-device=a1b2c3;", u"device"_s, 6, u"a1b2c3"_s},
        {"x=1, __Host-tess-device=a1b2c3; Path=/, __Host-tess-device=ffffff;", u"device"_s, 6, u"a1b2c3"_s},
        {"__Host-tess-device=a1b2c3", u"device"_s, 6, std::nullopt},
        {"__Host-tess-device=A1B2C3;", u"device"_s, 6, std::nullopt},
        {"__Host-tess-device=a1b2c;", u"device"_s, 6, std::nullopt},
        {"__Host-tess-device=a1b2c3d;", u"device"_s, 6, std::nullopt},
        {"__Host-tess-device=a1b2c3;", u"session"_s, 6, std::nullopt},
        {"Host-tess-device=zz, __Host-tess-session=a1b2c3;", u"session"_s, 6, u"a1b2c3"_s},
        {"", u"device"_s, 6, std::nullopt},
        // Another cookie's name ending in ours, or an attribute of another cookie, is not our cookie.
        {"-__Host-tess-device=a1b2c3;", u"device"_s, 6, std::nullopt},
        {"x=1; __Host-tess-device=a1b2c3;", u"device"_s, 6, std::nullopt},
        {"x__Host-tess-device=ffffff;, __Host-tess-device=a1b2c3;", u"device"_s, 6, u"a1b2c3"_s},
        {"x=1,   __Host-tess-device=a1b2c3;", u"device"_s, 6, u"a1b2c3"_s},
        {" __Host-tess-device=a1b2c3;", u"device"_s, 6, std::nullopt},
        {"__Host-tess-device=a1b2c3", u"device"_s, 5, std::nullopt},
    };
    for (const auto &row : cases) {
        SCOPED_TRACE(row.header.toStdString());
        EXPECT_EQ(Client::value(row.header, row.name, row.length), row.expected);
    }
}

TEST(ServiceBase, AcceptsHttpsAndLoopbackHttpEndingInV1) {
    for (const QString &good :
         {u"https://api.example.org/v1/"_s, u"https://api.example.org:8443/tess/v1/"_s, u"http://127.0.0.1:8443/v1/"_s,
          u"http://127.1.2.3/v1/"_s, u"http://[::1]:9/v1/"_s, u"http://localhost:80/v1/"_s}) {
        SCOPED_TRACE(good.toStdString());
        EXPECT_NO_THROW(Client::checkBase(QUrl(good)));
    }
    // The second member is only a fragment that the message must contain. Validity is checked
    // before the scheme: "/v1/" has the right ending but no host, and is reported as not a valid
    // URL. The host is compared as a whole, so localhost.example.org does not pass as localhost.
    const std::pair<QString, QString> bad[] = {
        {u"http://api.example.org/v1/"_s, u"plain http is allowed only"_s},
        {u"http://10.0.0.1/v1/"_s, u"plain http is allowed only"_s},
        {u"http://localhost.example.org/v1/"_s, u"plain http is allowed only"_s},
        {u"ftp://127.0.0.1/v1/"_s, u"plain http is allowed only"_s},
        {u"https://api.example.org/v1"_s, u"must end with /v1/"_s},
        {u"https://api.example.org/"_s, u"must end with /v1/"_s},
        {u"https://user:pw@api.example.org/v1/"_s, u"user name"_s},
        {u"https://api.example.org/v1/?a=b"_s, u"query"_s},
        {u"/v1/"_s, u"not a valid URL"_s},
        {u""_s, u"not a valid URL"_s},
    };
    for (const auto &[text, reason] : bad) {
        SCOPED_TRACE(text.toStdString());
        try {
            Client::checkBase(QUrl(text));
            ADD_FAILURE() << "accepted";
        } catch (const Problem &problem) {
            EXPECT_TRUE(problem.text().contains(reason)) << problem.text().toStdString();
        }
    }
}

} // namespace
} // namespace tl::test
