// SPDX-License-Identifier: GPL-3.0-or-later
// The built binary through the shared fixture: serve, admin commands, sign-in and an invitation.
#include <regex>

#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include "Json.h"
#include "support/DevService.h"
#include <gtest/gtest.h>
#include <httplib.h>

namespace tl::service::test {
namespace {

// Sends one JSON request to a path relative to /v1/, so callers pass "account/login" without a
// leading slash. An empty token sends no Authorization header, as sign-in needs. An HTTP error
// status does not fail the test here: the body is parsed whatever the status, and a caller that
// cares passes a status pointer. With no answer at all, an empty Json comes back and the
// pointed-to status stays as it was.
Json postTo(httplib::Client &client, const std::string &path, const Json &body, const std::string &token = {},
            int *status = nullptr) {
    httplib::Headers headers;
    if (!token.empty())
        headers.emplace("Authorization", "Bearer " + token);
    const auto result = client.Post(("/v1/" + path).c_str(), headers, body.dump(), "application/json");
    EXPECT_TRUE(result);
    // EXPECT_TRUE records the failure but carries on, and the ASSERT forms cannot be used in a
    // function that returns a value, so this return keeps the empty result from being dereferenced
    // below.
    if (!result)
        return {};
    if (status)
        *status = result->status;
    return Json::parse(result->body);
}

// Signs in in two steps and returns the bearer token for later postTo calls. The password step
// answers with a challenge, which goes back as the ticket together with a six-digit code the
// fixture supplies for the same address. The account must already exist, and both answers must
// hold the expected fields, since the found members are dereferenced directly.
std::string signIn(tl::test::DevService &service, httplib::Client &client, const std::string &email,
                   const std::string &password) {
    const Json login = postTo(client, "account/login", Json::object().set("email", email).set("password", password));
    const std::string code = service.code(QString::fromStdString(email)).toStdString();
    EXPECT_TRUE(std::regex_match(code, std::regex("[0-9]{6}")));
    const Json verified = postTo(client, "account/verify",
                                 Json::object()
                                     .set("email", email)
                                     .set("ticket", login.find("challenge")->string())
                                     .set("code", code)
                                     .set("remember", false));
    return verified.find("token")->string();
}

TEST(Binary, ServesAndAdministersOneDataFolder) {
    tl::test::DevService service({120, 60, 3600, 600, 2});
    // regex_match must cover the whole string, so this also pins the loopback host and the
    // trailing /v1/. The client below takes only host and port, which is why postTo adds that
    // prefix itself.
    EXPECT_TRUE(std::regex_match(service.baseUrl().toStdString(), std::regex("http://127\\.0\\.0\\.1:[0-9]+/v1/")));
    httplib::Client client("127.0.0.1", service.port());
    client.set_read_timeout(30, 0);

    const auto owner = service.addAccount(QStringLiteral("owner@example.com"), QStringLiteral("owner password"));
    // 32 characters of the base32 alphabet carry 5 bits each, so the secret is 160 bits long.
    EXPECT_TRUE(std::regex_match(owner.secret.toStdString(), std::regex("[A-Z2-7]{32}")));
    EXPECT_TRUE(owner.uri.startsWith(QStringLiteral("otpauth://totp/")));
    service.addAccount(QStringLiteral("member@example.com"), QStringLiteral("member password"));
    // The repeated address comes with a different password, so an exact copy of the account is not
    // what triggers the refusal. The next check uses a new address, so there only the
    // five-character password can be at fault.
    EXPECT_THROW(service.addAccount(QStringLiteral("member@example.com"), QStringLiteral("again password")),
                 std::runtime_error);
    EXPECT_THROW(service.addAccount(QStringLiteral("short@example.com"), QStringLiteral("short")), std::runtime_error);

    const std::string ownerToken = signIn(service, client, "owner@example.com", "owner password");
    const Json created = postTo(client, "account/create",
                                Json::object().set("storage", "hybrid").set("project_label", "Shared"), ownerToken);
    const std::string project = created.find("id")->string();
    // The answer is not looked at here; the outbox check that follows shows whether the invitation
    // was recorded.
    postTo(client, "account/invite", Json::object().set("tenant", project).set("email", "member@example.com"),
           ownerToken);
    const auto pending = service.outbox();
    // Fatal on purpose, because pending[0] is read next and again when the invitation is accepted.
    ASSERT_EQ(pending.size(), 1u);
    EXPECT_EQ(pending[0].email, QStringLiteral("member@example.com"));

    // Codes are accepted once per account; the member's first code is still fresh.
    const std::string memberToken = signIn(service, client, "member@example.com", "member password");
    // Starting from 0 means a request that got no answer also fails the check for 200.
    int status = 0;
    // The key from the outbox entry serves as the ticket, and the request carries the member's
    // token, not the owner's. Once accepted, the entry must be gone from the outbox.
    postTo(client, "account/accept", Json::object().set("ticket", pending[0].key.toStdString()), memberToken, &status);
    EXPECT_EQ(status, 200);
    EXPECT_TRUE(service.outbox().empty());
    // The project is paused while the server keeps running and the member stays signed in. The
    // same token must still list the project, now as inactive, and show it active again after the
    // resume. Element 0 is taken to be the project just joined.
    service.pause(QString::fromStdString(project));
    EXPECT_FALSE(
        postTo(client, "account/workspaces", Json::object(), memberToken).elements()[0].find("active")->boolean());
    service.resume(QString::fromStdString(project));
    EXPECT_TRUE(
        postTo(client, "account/workspaces", Json::object(), memberToken).elements()[0].find("active")->boolean());

    // The page lies outside /v1/ and is fetched without a token, so it goes through the client
    // directly instead of postTo.
    const auto page = client.Get("/account");
    ASSERT_TRUE(page);
    EXPECT_EQ(page->status, 200);
    for (const char *fragment : {"id=\"reset\"", "id=\"register\"", "id=\"workspaces\""})
        EXPECT_NE(page->body.find(fragment), std::string::npos) << fragment;
}

// Lifetimes are added to clocks; beyond a century they are refused before anything starts.
TEST(Binary, RefusesLifetimesBeyondACentury) {
    QTemporaryDir base;
    ASSERT_TRUE(base.isValid());
    // Only the path is formed; the folder is not created. Its absence after each run is therefore
    // the evidence that the command stopped early.
    const QString data = base.filePath(QStringLiteral("data"));
    // The limit is 36500 days, or 36500 * 86400 = 3153600000 seconds, and is itself accepted in
    // either unit. The refused values run from one second over it to ones that break 64-bit
    // arithmetic: 153722867280912931 minutes is 9223372036854775860 seconds, 53 above the signed
    // maximum, and the hour value passes it by 1793. The twenty-digit value does not fit even
    // before any unit is applied.
    struct Case {
        const char *flag;
        const char *value;
        bool accepted;
    } cases[] = {
        {"--session-idle", "36500d", true},
        {"--relay-wait", "3153600000", true},
        {"--session-idle", "36501d", false},
        {"--grant-lifetime", "3153600001", false},
        {"--relay-wait", "9223372036854775807", false},
        {"--remember-lifetime", "153722867280912931m", false}, // its seconds do not fit in 64 bits
        {"--invitation-lifetime", "99999999999999999999", false},
        {"--failure-window", "2562047788015216h", false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.flag) + " " + c.value);
        QProcess process;
        // The trailing word stops an accepted command right after its flags are read.
        process.start(QStringLiteral(TL_SERVICE_BINARY),
                      {QStringLiteral("serve"), QStringLiteral("--data"), data, QString::fromLatin1(c.flag),
                       QString::fromLatin1(c.value), QStringLiteral("extra")});
        ASSERT_TRUE(process.waitForFinished(30000));
        // Accepted and refused values both end with status 1, so only the error text below tells
        // them apart.
        EXPECT_EQ(process.exitCode(), 1);
        const std::string error = QString::fromUtf8(process.readAllStandardError()).toStdString();
        if (c.accepted)
            EXPECT_NE(error.find("Unexpected argument: extra"), std::string::npos) << error;
        else
            EXPECT_NE(error.find(std::string(c.flag) + " needs a time of at most 100 years"), std::string::npos)
                << error;
        EXPECT_FALSE(QFileInfo::exists(data)) << "nothing was started";
    }
}

struct Ran {
    int status = 0;
    std::string out;
    std::string error;
};

// Runs the binary to its end and collects the exit code and both streams, for commands expected to
// finish by themselves within 30 seconds.
Ran runBinary(const QStringList &arguments) {
    QProcess process;
    process.start(QStringLiteral(TL_SERVICE_BINARY), arguments);
    // Closing standard input gives the command end-of-file, so one that reads input cannot sit
    // waiting until the timeout.
    process.closeWriteChannel();
    EXPECT_TRUE(process.waitForFinished(30000));
    return {process.exitCode(), QString::fromUtf8(process.readAllStandardOutput()).toStdString(),
            QString::fromUtf8(process.readAllStandardError()).toStdString()};
}

// The options file under the command line: read, refused where malformed or unknown to `serve`, and
// overridden by the command line. The trailing word stops an accepted command right after its options.
TEST(Binary, OptionsFileUnderTheCommandLine) {
    QTemporaryDir base;
    ASSERT_TRUE(base.isValid());
    const QString data = base.filePath(QStringLiteral("data"));
    const QString file = base.filePath(QStringLiteral("options"));
    struct Case {
        const char *name;
        std::string options;
        QStringList arguments;
        const char *error;
    } cases[] = {
        {"a value from the file is used",
         "# the unit's options\n\nsession-idle = 36501d\n",
         {QStringLiteral("serve"), QStringLiteral("extra")},
         "--session-idle needs a time of at most 100 years"},
        {"the command line wins",
         "session-idle = 36501d\n",
         {QStringLiteral("serve"), QStringLiteral("--session-idle"), QStringLiteral("5"), QStringLiteral("extra")},
         "Unexpected argument: extra"},
        {"a quoted value with spaces and #",
         "port-file = \"" + base.filePath(QStringLiteral("a #1/port")).toStdString() + "\"\n",
         {QStringLiteral("serve"), QStringLiteral("extra")},
         "Unexpected argument: extra"},
        {"a line without =",
         "listen 127.0.0.1:0\n",
         {QStringLiteral("serve")},
         "Line 1 of the options file needs the form name = value."},
        {"a repeated name",
         "threads = 4\n# more\nthreads = 8\n",
         {QStringLiteral("serve")},
         "Line 3 of the options file repeats threads."},
        {"a name serve does not know",
         "sesion-idle = 5\n",
         {QStringLiteral("serve")},
         "The options file names no option of this command: sesion-idle"},
        {"an administration command ignores serve's options",
         "session-idle = 5\ndata = " + data.toStdString() + "\n",
         {QStringLiteral("outbox")},
         "No service data in"},
        {"--development only on the command line",
         "development = true\n",
         {QStringLiteral("demo")},
         "development: This option is not allowed in a configuration file"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QFile out(file);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly | QIODevice::Truncate));
        out.write(c.options.data(), static_cast<qint64>(c.options.size()));
        // Closing flushes the buffered text to disk before the child process opens the file.
        out.close();
        // The command word must stay first, so the config option goes right after it and the data
        // folder at the end. The second case becomes: serve --config FILE --session-idle 5 extra
        // --data DIR.
        const Ran ran = runBinary(QStringList{c.arguments.front(), QStringLiteral("--config"), file} +
                                  c.arguments.mid(1) + QStringList{QStringLiteral("--data"), data});
        EXPECT_EQ(ran.status, 1);
        EXPECT_NE(ran.error.find(c.error), std::string::npos) << ran.error;
        EXPECT_FALSE(QFileInfo::exists(data)) << "nothing was started";
    }
}

TEST(Binary, HelpPerCommandAndDevelopmentCommandsRefused) {
    // Help must succeed with status 0 on standard output and needs no data folder, at the top
    // level as well as for nested commands.
    const std::pair<QStringList, const char *> helps[] = {
        {{QStringLiteral("--help")}, "Usage: tessaloom-service [OPTIONS] SUBCOMMAND"},
        {{QStringLiteral("serve"), QStringLiteral("--help")}, "--failure-window TIME"},
        {{QStringLiteral("account"), QStringLiteral("add"), QStringLiteral("--help")},
         "Usage: tessaloom-service account add [OPTIONS] EMAIL"},
        {{QStringLiteral("project"), QStringLiteral("pause"), QStringLiteral("-h")}, "--data DIR"},
    };
    for (const auto &[arguments, expected] : helps) {
        SCOPED_TRACE(arguments.join(u' ').toStdString());
        const Ran ran = runBinary(arguments);
        EXPECT_EQ(ran.status, 0);
        EXPECT_NE(ran.out.find(expected), std::string::npos) << ran.out;
    }
    QTemporaryDir base;
    ASSERT_TRUE(base.isValid());
    const QString data = base.filePath(QStringLiteral("data"));
    // Neither command line carries --development, so each must be refused on standard error, print
    // nothing on standard output and leave the data folder uncreated.
    const std::pair<QStringList, const char *> refused[] = {
        {{QStringLiteral("demo"), QStringLiteral("--data"), data}, "demo is a development command"},
        {{QStringLiteral("account"), QStringLiteral("code"), QStringLiteral("owner@demo.test"),
          QStringLiteral("--data"), data},
         "account code is a development command"},
    };
    for (const auto &[arguments, expected] : refused) {
        SCOPED_TRACE(arguments.join(u' ').toStdString());
        const Ran ran = runBinary(arguments);
        EXPECT_EQ(ran.status, 1);
        EXPECT_NE(ran.error.find(expected), std::string::npos) << ran.error;
        EXPECT_TRUE(ran.out.empty());
        EXPECT_FALSE(QFileInfo::exists(data));
    }
}

TEST(Binary, DemoTeamIsCreatedOnce) {
    tl::test::DevService service;
    const QString first = service.run({QStringLiteral("demo"), QStringLiteral("--development")});
    EXPECT_TRUE(first.contains(QStringLiteral("owner@demo.test")));
    EXPECT_TRUE(first.contains(QStringLiteral("member@demo.test")));
    EXPECT_EQ(first.count(QStringLiteral("Password: ")), 2);
    // The same fixture is used again, so the accounts already exist and no password may be printed
    // a second time.
    const QString second = service.run({QStringLiteral("demo"), QStringLiteral("--development")});
    EXPECT_FALSE(second.contains(QStringLiteral("Password: ")));
    EXPECT_EQ(service.code(QStringLiteral("owner@demo.test")).size(), 6);
}

} // namespace
} // namespace tl::service::test
