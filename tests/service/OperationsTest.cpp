// SPDX-License-Identifier: GPL-3.0-or-later
// Running the service: its health route, its request log and its administration of a running database.
#include <atomic>
#include <regex>
#include <thread>

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <gtest/gtest.h>
#include <httplib.h>

#include "Json.h"
#include "Log.h"
#include "Options.h"
#include "Secrets.h"
#include "Served.h"

namespace tl::service::test {
namespace {

// Checks the service in operation: what its request log shows, what its health route answers when
// the database is gone, and whether a backup taken under load can be restored and served. The path
// test calls requestLine directly; the others start a service through Served, talk to it over HTTP
// and, for the copy, run commands on the same data folder. Log text is read from errors() after
// stop(), so that it covers the whole run.
TEST(Log, PathsKeepWordsAndCutIdentifiers) {
    // Known words pass whole, such as protected with its nine letters. Another piece is cut after
    // eight characters and gets an ellipsis: loginlogin becomes loginlog…, while ws-01234 has
    // exactly eight and stays. Control characters and bytes outside ASCII each turn into a
    // question mark, so the two bytes of é give two.
    const std::pair<const char *, const char *> cases[] = {
        {"/v1/account/login", "/v1/account/login"},
        {"/healthz", "/healthz"},
        {"/v1/protected/ws-0123456789abcdef0123456789abcdef/status", "/v1/protected/ws-01234…/status"},
        {"/v1/protected/ws-cccccccccccccccc/status", "/v1/protected/ws-ccccc…/status"},
        {"/v1/protected/ws-01234/status", "/v1/protected/ws-01234/status"},
        {"/v1/protected/status/status", "/v1/protected/status/status"},
        {"/v1/loginlogin", "/v1/loginlog…"},
        {"/v1/Secret%20Token", "/v1/Secret%2…"},
        {"/v1/a\nb/\x1b[31m", "/v1/a?b/?[31m"},
        {"/v1/caf\xc3\xa9", "/v1/caf??"},
    };
    for (const auto &[path, logged] : cases) {
        const PathWords words = {"", "v1", "account", "login", "healthz", "protected", "status"};
        RequestRecord record{0, "id", "GET", path, 200, 1000, "127.0.0.1"};
        const std::string text = requestLine(LogFormat::text, record, words);
        // The spaces on both sides pin the whole path; without them an expected /healthz would
        // also be found in a longer one.
        EXPECT_NE(text.find(std::string(" ") + logged + " "), std::string::npos) << text;
        EXPECT_EQ(Json::parse(requestLine(LogFormat::json, record, words)).find("path")->string(), logged);
    }
}

TEST(Health, AnswersWhetherTheStoreDoes) {
    Served served;
    httplib::Client client("127.0.0.1", served.port());
    const auto up = client.Get("/healthz");
    ASSERT_TRUE(up);
    EXPECT_EQ(up->status, 200);
    EXPECT_EQ(up->body, R"({"status":"ok"})");
    const QString database = served.data() + QStringLiteral("/service.db");
    // On Unix a file that is already open survives a rename, so the 503 below shows that the route
    // goes back to the path and does not trust an old handle.
    ASSERT_TRUE(QFile::rename(database, database + QStringLiteral(".away")));
    const auto down = client.Get("/healthz");
    ASSERT_TRUE(down);
    EXPECT_EQ(down->status, 503);
    EXPECT_EQ(down->body, R"({"status":"unavailable"})");
    // With the file back, the same process has to recover without a restart.
    ASSERT_TRUE(QFile::rename(database + QStringLiteral(".away"), database));
    EXPECT_EQ(client.Get("/healthz")->status, 200);
}

// Every secret a request carried (password, code, token, cookie, invitation key, query) stays out of both
// log formats, while each request still gets its line.
TEST(Log, OneLinePerRequestAndNoSecret) {
    for (const char *format : {"json", "text"}) {
        SCOPED_TRACE(format);
        Served served({QStringLiteral("--log-format"), QString::fromLatin1(format)});
        const std::string password = "correct horse battery";
        const std::string secret = served.addAccount("owner@example.com", password);
        httplib::Client client("127.0.0.1", served.port());
        const auto login = client.Post(
            "/v1/account/login", Json::object().set("email", "owner@example.com").set("password", password).dump(),
            "application/json");
        ASSERT_TRUE(login);
        const std::string challenge = Json::parse(login->body).find("challenge")->string();
        const std::string code = totpCode(secret, systemNow());
        const auto verified = client.Post("/v1/account/verify",
                                          Json::object()
                                              .set("email", "owner@example.com")
                                              .set("ticket", challenge)
                                              .set("code", code)
                                              .set("remember", true)
                                              .dump(),
                                          "application/json");
        ASSERT_TRUE(verified);
        const std::string token = Json::parse(verified->body).find("token")->string();
        const std::string cookie = verified->get_header_value("Set-Cookie");
        // No such project was created, so the answer's status is left open below; what counts is
        // how its path is logged.
        const std::string project = "ws-" + std::string(32, 'c');
        const std::string query = "key=" + std::string(40, 'k');
        client.Post(("/v1/protected/" + project + "/status?" + query).c_str(),
                    httplib::Headers{{"Authorization", "Bearer " + token}, {"Cookie", cookie}}, "{}",
                    "application/json");
        served.stop();
        const std::string log = served.errors();
        // The full project id is searched for, so its shortened form may appear. The cookie is cut
        // at its first semicolon, so a log holding just its name and value is caught too.
        for (const std::string &hidden :
             {password, secret, code, challenge, token, cookie.substr(0, cookie.find(';')), project, query})
            EXPECT_EQ(log.find(hidden), std::string::npos) << hidden << " in\n" << log;
        std::vector<std::string> lines;
        // The last line may lack a line end: find then gives npos, substr takes the rest and the
        // loop stops. From "a\nbc" come a and bc; a line end at the very end adds no empty line.
        for (std::size_t at = 0; at < log.size();) {
            const auto end = log.find('\n', at);
            lines.push_back(log.substr(at, end - at));
            at = end == std::string::npos ? log.size() : end + 1;
        }
        // Login, verify and the project request. Anything else on the error output, such as a
        // start message, would break this count.
        ASSERT_EQ(lines.size(), 3u) << log;
        if (std::string(format) == "json") {
            const Json last = Json::parse(lines[2]);
            EXPECT_EQ(last.find("method")->string(), "POST");
            // Neither the full id nor the query is in the logged path.
            EXPECT_EQ(last.find("path")->string(), "/v1/protected/ws-ccccc…/status");
            EXPECT_TRUE(last.find("status")->isInteger());
            EXPECT_EQ(last.find("client")->string(), "127.0.0.1");
            EXPECT_TRUE(std::regex_match(last.find("request")->string(), std::regex("[0-9a-f]{16}")));
            EXPECT_TRUE(
                std::regex_match(last.find("time")->string(), std::regex(R"(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}Z)")));
            EXPECT_TRUE(last.find("us")->isInteger());
        } else {
            // regex_match has to cover the whole line, so this fixes the order of the fields and
            // rules out extra ones.
            EXPECT_TRUE(std::regex_match(
                lines[0], std::regex(R"(\S+Z [0-9a-f]{16} POST /v1/account/login 200 [0-9.]+ms 127\.0\.0\.1)")))
                << lines[0];
        }
    }
}

// A copy taken while sign-ins write to the database is whole, restores into an empty folder only, and
// serves there.
TEST(DatabaseCopy, OfARunningDatabaseRestoresIntoAnEmptyFolderOnly) {
    QTemporaryDir base;
    ASSERT_TRUE(base.isValid());
    const QString copy = base.filePath(QStringLiteral("copy.db"));
    const QString restored = base.filePath(QStringLiteral("restored"));
    const std::string password = "correct horse battery";
    std::string secret;
    // Declared outside the block because the restored folder needs the key after the first service
    // is gone.
    QByteArray key;
    {
        Served served;
        secret = served.addAccount("owner@example.com", password);
        // Both are shared between the two threads: the test sets done, the writer counts its
        // successful steps.
        std::atomic<bool> done{false};
        std::atomic<int> written{0};
        // Each password step writes a challenge row.
        std::thread writer([&] {
            httplib::Client client("127.0.0.1", served.port());
            const std::string body = Json::object().set("email", "owner@example.com").set("password", password).dump();
            while (!done) {
                const auto answer = client.Post("/v1/account/login", body, "application/json");
                if (answer && answer->status == 200)
                    ++written;
            }
        });
        // Makes sure the writer is really at work before the backup begins.
        while (written < 3)
            QThread::msleep(5);
        const Ran backup = runService(
            {QStringLiteral("backup"), QStringLiteral("--data"), served.data(), QStringLiteral("--to"), copy});
        // Read after the backup, then three more writes are awaited: at 40 the loop runs until 43.
        // So sign-ins succeeded both before and after the copy, and making it did not block the
        // service for good.
        const int before = written;
        while (written < before + 3)
            QThread::msleep(5);
        // Has to precede the join, which would otherwise wait forever.
        done = true;
        // Joined before the first ASSERT_, since a fatal assertion returns from the test and
        // destroying a thread that is still joinable ends the program.
        writer.join();
        ASSERT_EQ(backup.status, 0) << backup.error;
        // The key is a file of its own beside the database and is not part of the copy, so it is
        // fetched separately.
        QFile keyFile(served.data() + QStringLiteral("/secrets.key"));
        ASSERT_TRUE(keyFile.open(QIODevice::ReadOnly));
        key = keyFile.readAll();
        EXPECT_NE(backup.out.find("Backed up 1 accounts and 0 projects to "), std::string::npos) << backup.out;
        // Qt keeps each class of permissions in its own hex digit; the last two are group and
        // others, so the mask 0x0077 covers read, write and execute for both.
        EXPECT_EQ(QFile::permissions(copy) & 0x0077, 0) << "nobody else reads the copy";

        // The target is the folder in use, which must be refused even though the copy itself is
        // good.
        const Ran refused = runService(
            {QStringLiteral("restore"), QStringLiteral("--data"), served.data(), QStringLiteral("--from"), copy});
        EXPECT_EQ(refused.status, 1);
        EXPECT_NE(refused.error.find("holds data already"), std::string::npos) << refused.error;
    }
    QFile junk(base.filePath(QStringLiteral("junk")));
    ASSERT_TRUE(junk.open(QIODevice::WriteOnly));
    junk.write("not a database at all, but long enough to look like a header of one");
    junk.close();
    // Aims at the same folder as the good restore below, so a refused file must leave nothing
    // there that would count as data.
    const Ran bad = runService(
        {QStringLiteral("restore"), QStringLiteral("--data"), restored, QStringLiteral("--from"), junk.fileName()});
    EXPECT_EQ(bad.status, 1);

    const Ran restore =
        runService({QStringLiteral("restore"), QStringLiteral("--data"), restored, QStringLiteral("--from"), copy});
    ASSERT_EQ(restore.status, 0) << restore.error;
    EXPECT_NE(restore.out.find("Restored 1 accounts"), std::string::npos);
    // The copy's authenticator secrets are sealed: without their key the service does not start.
    const Ran keyless = runService({QStringLiteral("serve"), QStringLiteral("--data"), restored});
    EXPECT_EQ(keyless.status, 1);
    EXPECT_NE(keyless.error.find("is missing; the authenticator secrets cannot be opened without it"),
              std::string::npos)
        << keyless.error;
    QFile restoredKey(restored + QStringLiteral("/secrets.key"));
    ASSERT_TRUE(restoredKey.open(QIODevice::WriteOnly));
    // Narrowed before the key is written, so its bytes are never in a file with wider permissions.
    ASSERT_TRUE(restoredKey.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner));
    restoredKey.write(key);
    // Closing flushes the key to disk before the service starts and reads it.
    restoredKey.close();
    Served again({}, restored);
    httplib::Client client("127.0.0.1", again.port());
    // The password step is enough to show that the account came along in the copy and that the
    // service runs on it.
    const auto login = client.Post("/v1/account/login",
                                   Json::object().set("email", "owner@example.com").set("password", password).dump(),
                                   "application/json");
    ASSERT_TRUE(login);
    EXPECT_EQ(login->status, 200) << login->body;
}

} // namespace
} // namespace tl::service::test
