// SPDX-License-Identifier: GPL-3.0-or-later
// Invitations by mail through a relay the test starts (STARTTLS with a test certificate, a user and a
// password): the message, its retry after a refusal, its giving up after a permanent one, and the
// teammate joining with the mailed key.
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <gtest/gtest.h>
#include <httplib.h>
#include <regex>

#include "Json.h"
#include "Options.h"
#include "Secrets.h"
#include "Served.h"

namespace tl::service::test {
namespace {

// Runs the service against a real mail relay, a Python process, and judges the mail by the JSON
// files that relay writes. The fixture prepares a certificate and a credentials file; startSink
// launches the relay and returns its port, and mailOptions turns that port into service options,
// so the relay has to be up before Served is constructed. The tests cause mail over HTTP or by a
// command, then poll with waitForMail or the outbox command, because delivery happens apart from
// the request behind it. The settings test at the end needs no relay: it expects the service to
// exit at once.
constexpr int waitMs = 20000;
// The probe and the relay both use this absolute path, so a module the probe finds is there for
// the relay too.
constexpr const char *python = "/usr/bin/python3";
const std::string relayUser = "relay-user";
// The spaces make sure the credentials file is read to the end of the line; the same text is later
// searched for in the log.
const std::string relayPassword = "relay password 7";

// False as well when Python cannot be started, since waitForFinished then fails. The exit code
// means something only after a normal exit, hence the order of the checks.
bool sinkAvailable() {
    QProcess probe;
    probe.start(QString::fromLatin1(python), {QStringLiteral("-c"), QStringLiteral("import aiosmtpd")});
    return probe.waitForFinished(waitMs) && probe.exitStatus() == QProcess::NormalExit && probe.exitCode() == 0;
}

// Polls every 10 ms until the relay has written its port, and returns an empty string on the
// deadline or once the process reads as not running; callers assert on that. The first successful
// open is final, so the file has to appear with its content in place.
QString readPort(const QString &file, QProcess &process) {
    QDeadlineTimer deadline(waitMs);
    while (!deadline.hasExpired() && process.state() != QProcess::NotRunning) {
        QFile in(file);
        if (in.open(QIODevice::ReadOnly))
            return QString::fromLatin1(in.readAll().trimmed());
        QThread::msleep(10);
    }
    return {};
}

// gtest builds a new fixture for each test, so no mail file, port file or relay carries over. That
// is why a test can count on the numbers in the mail file names starting afresh.
class Mail : public ::testing::Test {
protected:
    void SetUp() override {
        // A skip or a failed ASSERT_ here keeps the test body from running, so the tests can take
        // the folder, certificate and credentials for granted.
        if (!sinkAvailable())
            GTEST_SKIP() << "Python's aiosmtpd is not installed (Debian's python3-aiosmtpd)";
        ASSERT_TRUE(dir_.isValid());
        ASSERT_TRUE(QDir().mkpath(path("mail")));
        // Makes a self-signed certificate that doubles as its own authority: the relay presents it
        // and --smtp-ca names the same file. The address stands in subjectAltName because a client
        // that connects to an IP address checks it there. With -nodes the key has no passphrase,
        // so nothing waits for input.
        QProcess openssl;
        openssl.start(QStringLiteral("openssl"),
                      {QStringLiteral("req"), QStringLiteral("-x509"), QStringLiteral("-newkey"), QStringLiteral("ec"),
                       QStringLiteral("-pkeyopt"), QStringLiteral("ec_paramgen_curve:P-256"), QStringLiteral("-nodes"),
                       QStringLiteral("-keyout"), path("key.pem"), QStringLiteral("-out"), path("cert.pem"),
                       QStringLiteral("-days"), QStringLiteral("1"), QStringLiteral("-subj"),
                       QStringLiteral("/CN=127.0.0.1"), QStringLiteral("-addext"),
                       QStringLiteral("subjectAltName=IP:127.0.0.1")});
        // Also fails when openssl is not installed; only after this does the exit code below tell
        // anything.
        ASSERT_TRUE(openssl.waitForFinished(waitMs));
        ASSERT_EQ(openssl.exitCode(), 0) << openssl.readAllStandardError().toStdString();
        QFile credentials(path("credentials"));
        ASSERT_TRUE(credentials.open(QIODevice::WriteOnly));
        // Has a comment line and spaces around the equals signs, so the service's reading of both
        // is exercised along with the values.
        credentials.write(QByteArray::fromStdString("# the relay's account\nuser = " + relayUser +
                                                    "\npassword = " + relayPassword + "\n"));
        credentials.close();
        // The service refuses a credentials file that others can read, as the settings test below
        // shows, so the mode is narrowed before any service starts.
        ASSERT_TRUE(credentials.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner));
    }

    // Runs after a skipped test too, where the relay was never started and there is nothing to
    // kill. Waiting after the kill means the relay no longer writes into the folder when it is
    // removed.
    void TearDown() override {
        if (sink_.state() != QProcess::NotRunning) {
            sink_.kill();
            sink_.waitForFinished();
        }
    }

    QString path(const char *name) const { return dir_.filePath(QString::fromLatin1(name)); }

    // Starts the relay with the fixture's certificate and account and returns its port, or an
    // empty string if none appeared. The extra arguments choose what it refuses; with none it
    // takes all mail.
    QString startSink(const QStringList &extra) {
        // The relay's errors show up in the test's own output, which is why its deprecation
        // warnings are silenced below.
        sink_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        sink_.start(QString::fromLatin1(python),
                    QStringList{QStringLiteral("-W"), QStringLiteral("ignore::DeprecationWarning"),
                                QStringLiteral(TL_SMTP_SINK), QStringLiteral("--port-file"), path("sink-port"),
                                QStringLiteral("--folder"), path("mail"), QStringLiteral("--cert"), path("cert.pem"),
                                QStringLiteral("--key"), path("key.pem"), QStringLiteral("--user"),
                                QString::fromStdString(relayUser), QStringLiteral("--password"),
                                QString::fromStdString(relayPassword)} +
                        extra);
        return readPort(path("sink-port"), sink_);
    }

    // The retry delay of one second keeps a refused delivery and its second attempt well within
    // waitMs.
    QStringList mailOptions(const QString &port) const {
        return {QStringLiteral("--smtp"),
                QStringLiteral("127.0.0.1:") + port,
                QStringLiteral("--smtp-ca"),
                path("cert.pem"),
                QStringLiteral("--smtp-credentials"),
                path("credentials"),
                QStringLiteral("--mail-from"),
                QStringLiteral("service@example.com"),
                QStringLiteral("--mail-retry"),
                QStringLiteral("1")};
    }

    // The owner's session token, from password and code.
    static std::string signIn(httplib::Client &client, const std::string &email, const std::string &password,
                              const std::string &secret) {
        // The first of two steps: the password yields a challenge, which the second step sends
        // back as its ticket.
        const auto login =
            client.Post("/v1/account/login", Json::object().set("email", email).set("password", password).dump(),
                        "application/json");
        // EXPECT_ and not ASSERT_, because a fatal assertion returns without a value and cannot
        // stand in a function that returns a string.
        EXPECT_TRUE(login && login->status == 200);
        // The code is computed from the account's secret and the current time, so it is made right
        // before it is sent.
        const auto verified = client.Post("/v1/account/verify",
                                          Json::object()
                                              .set("email", email)
                                              .set("ticket", Json::parse(login->body).find("challenge")->string())
                                              .set("code", totpCode(secret, systemNow()))
                                              .set("remember", false)
                                              .dump(),
                                          "application/json");
        EXPECT_TRUE(verified && verified->status == 200);
        return Json::parse(verified->body).find("token")->string();
    }

    // Waits for the relay's file of that name, such as 1.json, and parses it on the first
    // successful open. After waitMs it records a failure and returns an empty object.
    Json waitForMail(const char *name) {
        QDeadlineTimer deadline(waitMs);
        while (!deadline.hasExpired()) {
            QFile in(path("mail") + QStringLiteral("/") + QString::fromLatin1(name));
            if (in.open(QIODevice::ReadOnly))
                return Json::parse(in.readAll().toStdString());
            QThread::msleep(20);
        }
        ADD_FAILURE() << "No mail arrived";
        return Json::object();
    }

    // Declared before the process, so it is destroyed after it and the folder outlasts the relay.
    QTemporaryDir dir_;
    QProcess sink_;
};

TEST_F(Mail, InvitationIsRetriedAfterARefusalAndTheTeammateJoinsWithItsKey) {
    // One temporary refusal, then acceptance: the invitation needs exactly two attempts.
    const QString port = startSink({QStringLiteral("--refuse-first"), QStringLiteral("1")});
    ASSERT_FALSE(port.isEmpty());
    Served served(mailOptions(port));
    const std::string secret = served.addAccount("owner@example.com", "owner password 1");
    // The invited person has an account beforehand, so the key can be accepted later from a
    // session with the invited address.
    const std::string memberSecret = served.addAccount("member@example.com", "member password 1");
    httplib::Client client("127.0.0.1", served.port());
    const std::string owner = signIn(client, "owner@example.com", "owner password 1", secret);
    // The label has angle brackets on purpose: they must stay as they are in the subject and plain
    // text but be escaped in the HTML.
    const auto created = client.Post(
        "/v1/account/create", httplib::Headers{{"Authorization", "Bearer " + owner}},
        Json::object().set("storage", "hybrid").set("project_label", "Launch <plans>").dump(), "application/json");
    ASSERT_TRUE(created && created->status == 200);
    const std::string project = Json::parse(created->body).find("id")->string();
    // The project's id goes in as the tenant.
    const auto invited = client.Post("/v1/account/invite", httplib::Headers{{"Authorization", "Bearer " + owner}},
                                     Json::object().set("tenant", project).set("email", "member@example.com").dump(),
                                     "application/json");
    ASSERT_TRUE(invited && invited->status == 200);

    // The first delivery is refused for now (451), the second, a second later, goes through.
    const Json mail = waitForMail("2.json");
    EXPECT_TRUE(mail.find("tls")->boolean()) << "STARTTLS was used";
    EXPECT_EQ(mail.find("login")->string(), relayUser);
    EXPECT_EQ(mail.find("from")->string(), "service@example.com");
    EXPECT_EQ(mail.find("to")->elements().at(0).string(), "member@example.com");
    EXPECT_EQ(mail.find("subject")->string(), "owner@example.com invited you to \"Launch <plans>\" on Tessaloom");
    const std::string text = mail.find("text")->string();
    const std::string html = mail.find("html")->string();
    const auto keyAt = text.find("Invitation key: ");
    ASSERT_NE(keyAt, std::string::npos) << text;
    // The label before the key is 16 characters long. With keyAt at 100 and the line ending at
    // 156, the key starts at 116 and is 156 - 100 - 16 = 40 characters. Without a line end, substr
    // would take the rest of the text.
    const std::string key = text.substr(keyAt + 16, text.find('\n', keyAt) - keyAt - 16);
    // Pieces and not the whole text, so other wording may change. The join command is built from
    // the extracted key, which proves that both places show the same one.
    for (const std::string &part :
         {std::string("owner@example.com invited you"), std::string("\"Launch <plans>\""),
          std::string("the role Can contribute"), std::string("\"Join someone’s project with a key\""),
          "tessaloom-cli join " + key, std::string("until 20")})
        EXPECT_NE(text.find(part), std::string::npos) << part << "\n" << text;
    EXPECT_NE(html.find("Launch &lt;plans&gt;"), std::string::npos) << html;
    EXPECT_EQ(html.find("<plans>"), std::string::npos) << "the project's name is escaped";
    EXPECT_NE(html.find("<code>" + key + "</code>"), std::string::npos);

    // The relay has the message once it answers 250; the queue lets go of it right after.
    Ran outbox;
    QDeadlineTimer deadline(waitMs);
    // Runs at least once, so the status checked below comes from a real run even if the queue is
    // empty already.
    do
        outbox = runService({QStringLiteral("outbox"), QStringLiteral("--data"), served.data()});
    while (outbox.out.find("member@example.com") != std::string::npos && !deadline.hasExpired());
    EXPECT_EQ(outbox.status, 0);
    EXPECT_EQ(outbox.out.find("member@example.com"), std::string::npos) << "delivered mail leaves the queue";
    // Also true if the folder was never made.
    EXPECT_TRUE(QDir(served.data() + QStringLiteral("/outbox")).isEmpty()) << "nothing went to the folder";

    const std::string member = signIn(client, "member@example.com", "member password 1", memberSecret);
    // The mailed key travels as the ticket, under the member's session and not the owner's.
    const auto accepted = client.Post("/v1/account/accept", httplib::Headers{{"Authorization", "Bearer " + member}},
                                      Json::object().set("ticket", key).dump(), "application/json");
    ASSERT_TRUE(accepted);
    EXPECT_EQ(accepted->status, 200) << accepted->body;

    // The log is read after the stop, so it covers the whole run, the failed first attempt
    // included.
    served.stop();
    const std::string log = served.errors();
    EXPECT_NE(log.find("\"event\":\"mail failed\""), std::string::npos) << log;
    EXPECT_NE(log.find("reply 451"), std::string::npos) << log;
    for (const std::string &hidden : {key, relayPassword})
        EXPECT_EQ(log.find(hidden), std::string::npos) << "the log holds no key or relay password";
}

TEST_F(Mail, APermanentRefusalIsGivenUpAndListed) {
    // The refusal hangs on the address, so trying again could not help. In SMTP a 5xx reply is
    // permanent, while the 451 of the test above invites a retry.
    const QString port = startSink({QStringLiteral("--refuse-address"), QStringLiteral("gone@example.com")});
    ASSERT_FALSE(port.isEmpty());
    Served served(mailOptions(port));
    const std::string secret = served.addAccount("owner@example.com", "owner password 1");
    httplib::Client client("127.0.0.1", served.port());
    const std::string owner = signIn(client, "owner@example.com", "owner password 1", secret);
    const auto created =
        client.Post("/v1/account/create", httplib::Headers{{"Authorization", "Bearer " + owner}},
                    Json::object().set("storage", "hybrid").set("project_label", "Team").dump(), "application/json");
    const std::string project = Json::parse(created->body).find("id")->string();
    // No account exists for this address; an invitation is mailed all the same. The outcome is
    // judged by the outbox listing below.
    client.Post("/v1/account/invite", httplib::Headers{{"Authorization", "Bearer " + owner}},
                Json::object().set("tenant", project).set("email", "gone@example.com").dump(), "application/json");
    QDeadlineTimer deadline(waitMs);
    Ran outbox;
    // On the deadline the loop simply ends, and the checks after it fail with the last listing as
    // their message.
    while (!deadline.hasExpired()) {
        outbox = runService({QStringLiteral("outbox"), QStringLiteral("--data"), served.data()});
        if (outbox.out.find("not delivered") != std::string::npos)
            break;
        QThread::msleep(50);
    }
    // The listing puts the subject in quotes without escaping the quotes it contains, hence the
    // nested pair around Team.
    EXPECT_NE(
        outbox.out.find("not delivered: gone@example.com \"owner@example.com invited you to \"Team\" on Tessaloom\""),
        std::string::npos)
        << outbox.out;
    EXPECT_NE(outbox.out.find("reply 550"), std::string::npos) << outbox.out;
}

TEST_F(Mail, AccountLinksGoThroughTheRelayFromThePageAndFromTheAdministrator) {
    const QString port = startSink({});
    ASSERT_FALSE(port.isEmpty());
    Served served(mailOptions(port));
    // The administrator's command runs apart from the service: it queues, and the service's mailer delivers.
    const Ran invited = runService({QStringLiteral("account"), QStringLiteral("invite"),
                                    QStringLiteral("ada@example.com"), QStringLiteral("--data"), served.data()});
    EXPECT_EQ(invited.status, 0) << invited.error;
    EXPECT_EQ(invited.out, "A registration link for ada@example.com is mailed; it works once, for 48 hours.\n");
    const Json registration = waitForMail("1.json");
    EXPECT_EQ(registration.find("subject")->string(), "Create your Tessaloom account");
    // The whole match is the full link, compared with the HTML below; group 1 is the path alone,
    // which is what a client already bound to host and port needs.
    const std::regex link("http://127\\.0\\.0\\.1:[0-9]+(/account/register/[0-9a-f]{64})");
    std::smatch found;
    // Kept in a variable because the match results point into this string and are read further
    // down.
    const std::string text = registration.find("text")->string();
    ASSERT_TRUE(std::regex_search(text, found, link)) << text;
    EXPECT_NE(registration.find("html")->string().find("<a href=\"" + found[0].str() + "\">"), std::string::npos);
    httplib::Client client("127.0.0.1", served.port());
    const auto page = client.Get(found[1].str().c_str());
    ASSERT_TRUE(page);
    EXPECT_EQ(page->status, 200);

    // The page's own request, through the same entry point.
    served.addAccount("bob@example.com", "bob password 12");
    // The form page supplies two things the reset request sends together: a cookie and the token
    // in its hidden field.
    const auto overview = client.Get("/account");
    ASSERT_TRUE(overview);
    const std::string cookie = overview->get_header_value("Set-Cookie");
    std::smatch token;
    ASSERT_TRUE(std::regex_search(overview->body, token, std::regex("name=\"form_token\" value=\"([0-9a-f]{64})\"")));
    // Only the part before the first semicolon is sent back: from name=value; Path=/ that leaves
    // name=value. The form body is URL-encoded, so %40 is the at sign.
    const auto asked =
        client.Post("/account/reset", {{"Cookie", cookie.substr(0, cookie.find(';'))}},
                    "email=bob%40example.com&form_token=" + token[1].str(), "application/x-www-form-urlencoded");
    ASSERT_TRUE(asked);
    EXPECT_EQ(asked->status, 200);
    // The registration mail took number 1 at this relay, so the reset is the second.
    const Json reset = waitForMail("2.json");
    EXPECT_EQ(reset.find("to")->elements().at(0).string(), "bob@example.com");
    EXPECT_EQ(reset.find("subject")->string(), "Reset your Tessaloom password");
    EXPECT_NE(reset.find("text")->string().find("/account/reset/"), std::string::npos);
    EXPECT_TRUE(QDir(served.data() + QStringLiteral("/outbox")).isEmpty()) << "nothing went to the folder";
}

TEST(MailSettings, RefusedBeforeTheServiceStarts) {
    QTemporaryDir base;
    ASSERT_TRUE(base.isValid());
    const QString open = base.filePath(QStringLiteral("open-credentials"));
    QFile file(open);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("user = someone\npassword = something secret\n");
    file.close();
    // Read permission for others is the one thing wrong with this file; its content is well
    // formed.
    ASSERT_TRUE(file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadOther));
    // Only a path: nothing creates it here, so its absence can be checked after each run.
    const QString data = base.filePath(QStringLiteral("data"));
    const QStringList relay = {QStringLiteral("--smtp"), QStringLiteral("127.0.0.1:2525"),
                               QStringLiteral("--mail-from"), QStringLiteral("service@example.com")};
    // Each case breaks one rule and names a piece of the error it must give: a credentials file
    // open to others, plain SMTP to another machine, a relay without a sender, a sender without a
    // relay.
    const std::pair<QStringList, const char *> cases[] = {
        {relay + QStringList{QStringLiteral("--smtp-credentials"), open}, "only its owner can read"},
        {{QStringLiteral("--smtp"), QStringLiteral("mail.example.com:25"), QStringLiteral("--smtp-plain"),
          QStringLiteral("--mail-from"), QStringLiteral("service@example.com")},
         "--smtp-plain is for a relay on this machine only"},
        {{QStringLiteral("--smtp"), QStringLiteral("127.0.0.1:2525")}, "--mail-from ADDRESS"},
        {{QStringLiteral("--mail-from"), QStringLiteral("service@example.com")}, "--smtp HOST:PORT"},
    };
    for (const auto &[extra, expected] : cases) {
        SCOPED_TRACE(expected);
        const Ran ran = runService(QStringList{QStringLiteral("serve"), QStringLiteral("--data"), data} + extra);
        // An accepted setting would leave serve running; status 1 means that it ended by itself.
        EXPECT_EQ(ran.status, 1);
        EXPECT_NE(ran.error.find(expected), std::string::npos) << ran.error;
        // Matters for the first case, where the error is about a file holding this password.
        EXPECT_EQ(ran.error.find("something secret"), std::string::npos);
        // Refused settings leave no trace on disk, so the next case starts from the same state.
        EXPECT_FALSE(QFileInfo::exists(data));
    }
}

} // namespace
} // namespace tl::service::test
