// SPDX-License-Identifier: GPL-3.0-or-later
// The built binary through the shared fixture: serve, admin commands, sign-in and an invitation.
#include <regex>

#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include "Json.h"
#include "support/DevService.h"
#include <gtest/gtest.h>
#include <httplib.h>

namespace tl::service::test {
namespace {

Json postTo(httplib::Client &client, const std::string &path, const Json &body, const std::string &token = {},
            int *status = nullptr) {
    httplib::Headers headers;
    if (!token.empty())
        headers.emplace("Authorization", "Bearer " + token);
    const auto result = client.Post(("/v1/" + path).c_str(), headers, body.dump(), "application/json");
    EXPECT_TRUE(result);
    if (!result)
        return {};
    if (status)
        *status = result->status;
    return Json::parse(result->body);
}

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
    EXPECT_TRUE(std::regex_match(service.baseUrl().toStdString(), std::regex("http://127\\.0\\.0\\.1:[0-9]+/v1/")));
    httplib::Client client("127.0.0.1", service.port());
    client.set_read_timeout(30, 0);

    const auto owner = service.addAccount(QStringLiteral("owner@example.com"), QStringLiteral("owner password"));
    EXPECT_TRUE(std::regex_match(owner.secret.toStdString(), std::regex("[A-Z2-7]{32}")));
    EXPECT_TRUE(owner.uri.startsWith(QStringLiteral("otpauth://totp/")));
    service.addAccount(QStringLiteral("member@example.com"), QStringLiteral("member password"));
    EXPECT_THROW(service.addAccount(QStringLiteral("member@example.com"), QStringLiteral("again password")),
                 std::runtime_error);
    EXPECT_THROW(service.addAccount(QStringLiteral("short@example.com"), QStringLiteral("short")), std::runtime_error);

    const std::string ownerToken = signIn(service, client, "owner@example.com", "owner password");
    const Json created = postTo(client, "account/create",
                                Json::object().set("storage", "hybrid").set("project_label", "Shared"), ownerToken);
    const std::string project = created.find("id")->string();
    postTo(client, "account/invite", Json::object().set("tenant", project).set("email", "member@example.com"),
           ownerToken);
    const auto pending = service.outbox();
    ASSERT_EQ(pending.size(), 1u);
    EXPECT_EQ(pending[0].email, QStringLiteral("member@example.com"));

    // Codes are accepted once per account; the member's first code is still fresh.
    const std::string memberToken = signIn(service, client, "member@example.com", "member password");
    int status = 0;
    postTo(client, "account/accept", Json::object().set("ticket", pending[0].key.toStdString()), memberToken, &status);
    EXPECT_EQ(status, 200);
    EXPECT_TRUE(service.outbox().empty());
    service.pause(QString::fromStdString(project));
    EXPECT_FALSE(
        postTo(client, "account/workspaces", Json::object(), memberToken).elements()[0].find("active")->boolean());
    service.resume(QString::fromStdString(project));
    EXPECT_TRUE(
        postTo(client, "account/workspaces", Json::object(), memberToken).elements()[0].find("active")->boolean());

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
    const QString data = base.filePath(QStringLiteral("data"));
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

TEST(Binary, DemoTeamIsCreatedOnce) {
    tl::test::DevService service;
    const QString first = service.run({QStringLiteral("demo")});
    EXPECT_TRUE(first.contains(QStringLiteral("owner@demo.test")));
    EXPECT_TRUE(first.contains(QStringLiteral("member@demo.test")));
    EXPECT_EQ(first.count(QStringLiteral("Password: ")), 2);
    const QString second = service.run({QStringLiteral("demo")});
    EXPECT_FALSE(second.contains(QStringLiteral("Password: ")));
    EXPECT_EQ(service.code(QStringLiteral("owner@demo.test")).size(), 6);
}

} // namespace
} // namespace tl::service::test
