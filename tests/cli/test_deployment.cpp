// SPDX-License-Identifier: GPL-3.0-or-later
// The service as a team deploys it: two instances on one PostgreSQL database behind HAProxy, which
// terminates TLS (deploy/haproxy.cfg, as shipped). The people's terminal clients reach only HAProxy, and
// trust its certificate through a private view of the system's certificate folder.

#include "Online.h"

#include "support/Postgres.h"

#include <QFileInfo>
#include <QTcpServer>
#include <QThread>

#include <atomic>
#include <chrono>
#include <iostream>
#include <set>
#include <thread>

#include <libpq-fe.h>
#include <sys/socket.h>
#include <sys/un.h>

using namespace Qt::Literals::StringLiterals;
using namespace tl::test::online;

namespace {

constexpr const char *haproxyBinary = "/usr/sbin/haproxy";
constexpr int startBoundMs = 15000;
constexpr int pollMs = 50;
constexpr int relayWaitSeconds = 15;

// A free loopback port, for a program that binds it itself a moment later.
int freePort() {
    QTcpServer probe;
    return probe.listen(QHostAddress::LocalHost, 0) ? probe.serverPort() : 0;
}

bool succeeds(const QString &program, const QStringList &arguments) {
    QProcess process;
    process.start(program, arguments);
    return process.waitForFinished(startBoundMs) && process.exitStatus() == QProcess::NormalExit &&
           process.exitCode() == 0;
}

// The first column of every row the statement answers, from the deployment's database.
std::vector<std::string> rows(const QString &uri, const std::string &sql) {
    std::vector<std::string> values;
    PGconn *connection = PQconnectdb(uri.toStdString().c_str());
    if (PQstatus(connection) == CONNECTION_OK) {
        PGresult *result = PQexec(connection, sql.c_str());
        for (int i = 0; PQresultStatus(result) == PGRES_TUPLES_OK && i < PQntuples(result); ++i)
            values.emplace_back(PQgetvalue(result, i, 0));
        PQclear(result);
    }
    PQfinish(connection);
    return values;
}

// Asks the statement again and again on one connection until it answers a row (true) or time is up.
bool watch(const QString &uri, const char *sql) {
    PGconn *connection = PQconnectdb(uri.toStdString().c_str());
    bool seen = false;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(startBoundMs);
    while (!seen && PQstatus(connection) == CONNECTION_OK && std::chrono::steady_clock::now() < deadline) {
        PGresult *result = PQexec(connection, sql);
        seen = PQresultStatus(result) == PGRES_TUPLES_OK && PQntuples(result) > 0;
        PQclear(result);
    }
    PQfinish(connection);
    return seen;
}

class DeploymentTest : public OnlineTest {
protected:
    void startService() override {
        if (!QFileInfo(QString::fromLatin1(haproxyBinary)).isExecutable())
            GTEST_SKIP() << "HAProxy is not installed (" << haproxyBinary << "; scripts/bootstrap installs it)";
        // The deployment is PostgreSQL's, whichever store the rest of the run uses.
        if (!tl::test::postgresWanted())
            qputenv("TL_TEST_POSTGRES", "private");
        if (const std::string why = tl::test::postgresUnavailable(); !why.empty())
            GTEST_SKIP() << why;
        if (!succeeds(u"unshare"_s, {u"-m"_s, u"sh"_s, u"-c"_s, u"mount --bind /tmp /tmp"_s}))
            GTEST_SKIP() << "the clients trust the test certificate in a private mount namespace, which needs root";
        ASSERT_NO_FATAL_FAILURE(writeCertificate());
        tl::test::DevService::Lifetimes lifetimes;
        lifetimes.relayWait = relayWaitSeconds;
        service = std::make_unique<tl::test::DevService>(lifetimes);
        second = std::make_unique<tl::test::DevService>(*service, lifetimes);
        ASSERT_NO_FATAL_FAILURE(startHaproxy());
    }

    void TearDown() override {
        if (haproxy.state() != QProcess::NotRunning) {
            haproxy.terminate();
            if (!haproxy.waitForFinished(startBoundMs))
                haproxy.kill();
        }
        second.reset();
    }

    QString serviceUrl() const override { return u"https://127.0.0.1:%1/v1/"_s.arg(front); }

    // Each command sees the test's certificate folder at the system's place, and only the command does.
    QStringList launcher() const override {
        return {u"unshare"_s,
                u"-m"_s,
                u"sh"_s,
                u"-c"_s,
                u"mount --bind \"$0\" /etc/ssl/certs && exec \"$@\""_s,
                scratch.filePath(u"certs"_s)};
    }

    void writeCertificate() {
        const QString key = scratch.filePath(u"front-key.pem"_s);
        const QString cert = scratch.filePath(u"front-cert.pem"_s);
        ASSERT_TRUE(succeeds(u"openssl"_s,
                             {u"req"_s, u"-x509"_s, u"-newkey"_s, u"ec"_s, u"-pkeyopt"_s, u"ec_paramgen_curve:P-256"_s,
                              u"-nodes"_s, u"-days"_s, u"2"_s, u"-subj"_s, u"/CN=127.0.0.1"_s, u"-addext"_s,
                              u"subjectAltName=IP:127.0.0.1"_s, u"-keyout"_s, key, u"-out"_s, cert}));
        QProcess hash;
        hash.start(u"openssl"_s, {u"x509"_s, u"-hash"_s, u"-noout"_s, u"-in"_s, cert});
        ASSERT_TRUE(hash.waitForFinished(startBoundMs));
        const QString name = QString::fromLatin1(hash.readAllStandardOutput()).trimmed();
        ASSERT_FALSE(name.isEmpty());
        ASSERT_TRUE(QDir().mkpath(scratch.filePath(u"certs"_s)));
        ASSERT_TRUE(QFile::copy(cert, scratch.filePath(u"certs/"_s + name + u".0"_s)));
        QFile both(scratch.filePath(u"front.pem"_s));
        ASSERT_TRUE(both.open(QIODevice::WriteOnly));
        for (const QString &part : {cert, key}) {
            QFile file(part);
            ASSERT_TRUE(file.open(QIODevice::ReadOnly));
            both.write(file.readAll());
        }
    }

    void startHaproxy() {
        front = freePort();
        ASSERT_GT(front, 0);
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(u"TESSALOOM_FRONT"_s, u"127.0.0.1:%1"_s.arg(front));
        env.insert(u"TESSALOOM_CERT"_s, scratch.filePath(u"front.pem"_s));
        env.insert(u"TESSALOOM_ONE"_s, u"127.0.0.1:%1"_s.arg(service->port()));
        env.insert(u"TESSALOOM_TWO"_s, u"127.0.0.1:%1"_s.arg(second->port()));
        env.insert(u"TESSALOOM_CONTROL"_s, controlSocket());
        haproxy.setProcessEnvironment(env);
        haproxy.setProcessChannelMode(QProcess::MergedChannels);
        haproxy.setStandardOutputFile(scratch.filePath(u"haproxy.log"_s));
        haproxy.start(QString::fromLatin1(haproxyBinary),
                      {u"-db"_s, u"-f"_s, QStringLiteral(TL_SOURCE_DIR "/deploy/haproxy.cfg")});
        ASSERT_TRUE(haproxy.waitForStarted(startBoundMs));
        ASSERT_TRUE(waitFor([&] {
            return upServers() == std::set<std::string>{"one", "two"};
        })) << "HAProxy never saw both instances healthy";
    }

    QString controlSocket() const { return scratch.filePath(u"haproxy.sock"_s); }

    // One command on HAProxy's administration socket; its answer.
    std::string control(const std::string &command) const {
        const std::string path = controlSocket().toStdString();
        const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        path.copy(address.sun_path, sizeof address.sun_path - 1);
        std::string answer;
        if (fd >= 0 && ::connect(fd, reinterpret_cast<const sockaddr *>(&address), sizeof address) == 0) {
            const std::string line = command + "\n";
            if (::send(fd, line.data(), line.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(line.size())) {
                char buffer[4096];
                for (ssize_t n; (n = ::recv(fd, buffer, sizeof buffer, 0)) > 0;)
                    answer.append(buffer, static_cast<std::size_t>(n));
            }
        }
        if (fd >= 0)
            ::close(fd);
        return answer;
    }

    // The instances HAProxy sends new connections to: up and in no maintenance.
    std::set<std::string> upServers() const {
        std::set<std::string> up;
        const QStringList lines = QString::fromStdString(control("show servers state instances")).split(u'\n');
        for (const QString &line : lines) {
            const QStringList fields = line.split(u' ');
            // be_id be_name srv_id srv_name srv_addr srv_op_state srv_admin_state ...
            if (fields.size() > 6 && fields[1] == u"instances"_s && fields[5] == u"2"_s && fields[6] == u"0"_s)
                up.insert(fields[3].toStdString());
        }
        return up;
    }

    // Sends new connections to this instance only; connections already open stay where they are.
    void only(const std::string &server) {
        const std::string other = server == "one" ? "two" : "one";
        control("set server instances/" + server + " state ready");
        control("set server instances/" + other + " state maint");
        ASSERT_TRUE(waitFor([&] { return upServers() == std::set<std::string>{server}; }));
    }

    static bool waitFor(const std::function<bool()> &done) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(startBoundMs);
        while (!done()) {
            if (std::chrono::steady_clock::now() > deadline)
                return false;
            QThread::msleep(pollMs);
        }
        return true;
    }

    QString database() const { return service->database(); }

    // The instances that answered requests whose line holds `path`, from HAProxy's log.
    QStringList servedBy(const QString &path) const {
        QFile log(scratch.filePath(u"haproxy.log"_s));
        QStringList servers;
        if (log.open(QIODevice::ReadOnly))
            for (const QString &line : QString::fromUtf8(log.readAll()).split(u'\n'))
                if (line.contains(path)) {
                    const QRegularExpressionMatch server = QRegularExpression(u"instances/(\\w+)"_s).match(line);
                    servers.append(server.hasMatch() ? server.captured(1) : line);
                }
        return servers;
    }

    // A project of the owner's, opened with a kept recovery key.
    QString openProject() {
        signIn(*owner);
        const QString project = createProject(u"Deployed"_s);
        const QString key = randomHex(32);
        const Outcome opened = as(*owner, {u"open"_s, project, u"--keep"_s}, (key + u'\n' + key + u'\n').toUtf8());
        EXPECT_EQ(opened.code, 0) << opened.err.toStdString();
        return project;
    }

    std::unique_ptr<tl::test::DevService> second;
    QProcess haproxy;
    int front = 0;
};

TEST_F(DeploymentTest, APullWaitingOnOneInstanceIsAnsweredByASendThroughTheOther) {
    const QString project = openProject();
    signIn(*member);
    ASSERT_EQ(as(*owner, {u"invite"_s, project, member->email}).code, 0);
    QString invitation;
    for (const auto &letter : service->outbox())
        if (letter.email == member->email)
            invitation = letter.key;
    ASSERT_EQ(as(*member, {u"join"_s}, invitation.toUtf8() + '\n').code, 0);
    const QString memberKey = randomHex(32);
    ASSERT_EQ(as(*member, {u"open"_s, project, u"--keep"_s}, (memberKey + u'\n' + memberKey + u'\n').toUtf8()).code, 0);
    const QString secret = u"credential-"_s + randomHex(8);
    const Outcome saved =
        as(*owner, {u"save"_s, project, u"--title"_s, u"Deploy key"_s, u"--kind"_s, u"vault"_s}, secret.toUtf8());
    ASSERT_EQ(saved.code, 0) << saved.err.toStdString();
    const QString item = saved.out.section(u"Item: "_s, 1).section(u' ', 0, 0);
    const QString memberDevice =
        as(*member, {u"device"_s, project, u"--json"_s}).record().value(u"device"_s).toString();
    const QString ownerKey = as(*owner, {u"device"_s, project, u"--json"_s}).record().value(u"signingKey"_s).toString();
    ASSERT_EQ(
        as(*owner, {u"allow"_s, project, item, u"--to"_s, member->email, u"--device"_s, memberDevice, u"--confirmed"_s})
            .code,
        0);

    // The member's receive reaches the first instance and waits there; then only the second takes new
    // connections, and the owner's send reaches it.
    ASSERT_NO_FATAL_FAILURE(only("one"));
    QProcess receiving;
    start(receiving, *member, {u"receive"_s, project, item, u"--from"_s, ownerKey, u"--confirmed"_s}, {});
    ASSERT_TRUE(waitFor([&] { return rows(database(), "SELECT challenge FROM pulls").size() == 1; }))
        << "the receive never waited";
    ASSERT_NO_FATAL_FAILURE(only("two"));
    const Outcome sent =
        as(*owner, {u"send"_s, project, item, u"--to"_s, member->email, u"--device"_s, memberDevice, u"--confirmed"_s});
    EXPECT_EQ(sent.code, 0) << sent.err.toStdString();
    const Outcome received = finish(receiving);
    ASSERT_EQ(received.code, 0) << received.err.toStdString();
    EXPECT_EQ(received.out, u"Receive completed.\n"_s);
    const Outcome shown = as(*member, {u"show"_s, project, item});
    EXPECT_EQ(shown.out, u"Deploy key\n"_s + secret + u'\n');
    EXPECT_EQ(rows(database(), "SELECT received FROM grants"), std::vector<std::string>{"1"})
        << "the acknowledgement is recorded";
    EXPECT_TRUE(rows(database(), "SELECT 1 FROM pulls").empty()) << "the pull's row went with its answer";
    // HAProxy's own log says where each went.
    EXPECT_EQ(servedBy(u"/pull "_s), QStringList{u"one"_s});
    EXPECT_EQ(servedBy(u"/send "_s), QStringList{u"two"_s});
}

// One instance is killed while saves and sign-ins are under way: every save the owner was told of is
// announced in the store, every sign-in that answered keeps working, and whatever the kill interrupted
// succeeds when run again, on the instance left.
TEST_F(DeploymentTest, KillingAnInstanceInABurstOfSavesAndSignInsLosesNothing) {
    const QString project = openProject();
    constexpr int people = 4;
    constexpr int saves = 6;
    std::vector<std::unique_ptr<Person>> team;
    for (int i = 0; i < people; ++i) {
        team.push_back(std::make_unique<Person>(u"person%1@example.test"_s.arg(i), scratch.filePath(u"p%1"_s.arg(i))));
        service->addAccount(team.back()->email, team.back()->password);
    }
    const auto saveArguments = [&](int i) {
        return QStringList{u"save"_s, project, u"--title"_s, u"Burst %1"_s.arg(i), u"--kind"_s, u"context"_s};
    };
    const auto loginArguments = [&](const Person &person, bool next) {
        return QStringList{
            u"login"_s,     person.email, u"--password-stdin"_s, u"--code"_s, service->code(person.email, next),
            u"--remember"_s};
    };

    // Saves one after another on a thread of their own; sign-ins all at once beside them.
    std::atomic<int> savesDone{0};
    std::vector<Outcome> saveOutcomes(saves);
    std::thread saving([&] {
        for (int i = 0; i < saves; ++i) {
            QProcess process;
            start(process, *owner, saveArguments(i), u"burst note %1"_s.arg(i).toUtf8());
            Outcome &outcome = saveOutcomes[static_cast<std::size_t>(i)];
            outcome.finished = process.waitForFinished(commandBoundMs);
            outcome.code = outcome.finished ? process.exitCode() : -1;
            outcome.out = QString::fromUtf8(process.readAllStandardOutput());
            outcome.err = QString::fromUtf8(process.readAllStandardError());
            ++savesDone;
        }
    });
    // Everything reaches the first instance until it is killed, in the middle of a sign-in's password check
    // (the attempt's row is there while it runs), with saves before and after it.
    ASSERT_NO_FATAL_FAILURE(only("one"));
    while (savesDone.load() < 1)
        QThread::msleep(1);
    std::vector<std::unique_ptr<QProcess>> signingIn;
    for (const auto &person : team) {
        signingIn.push_back(std::make_unique<QProcess>());
        start(*signingIn.back(), *person, loginArguments(*person, false), person->password.toUtf8() + '\n');
        // The password reaches the command now, not when the test next waits on it.
        signingIn.back()->waitForBytesWritten(startBoundMs);
    }
    const bool midSignIn = watch(database(), "SELECT 1 FROM attempts_under_way");
    control("set server instances/two state ready");
    service->kill();
    EXPECT_TRUE(midSignIn) << "the kill came in the middle of a sign-in";
    std::vector<Outcome> loginOutcomes;
    for (auto &process : signingIn)
        loginOutcomes.push_back(finish(*process));
    saving.join();

    // Every save the owner was told of is announced; what the kill cut short is done again, and then told.
    const auto itemOf = [](const Outcome &outcome) {
        return outcome.out.section(u"Item: "_s, 1).section(u' ', 0, 0).toStdString();
    };
    std::vector<std::string> told;
    int interrupted = 0;
    for (int i = 0; i < saves; ++i) {
        const Outcome &outcome = saveOutcomes[static_cast<std::size_t>(i)];
        if (outcome.code == 0) {
            told.push_back(itemOf(outcome));
            continue;
        }
        ++interrupted;
        const Outcome again = as(*owner, saveArguments(i), u"burst note %1, again"_s.arg(i).toUtf8());
        ASSERT_EQ(again.code, 0) << "the next save succeeds: " << again.err.toStdString();
        told.push_back(itemOf(again));
    }
    // Every sign-in that answered goes on working; one that did not succeeds when tried again.
    for (int i = 0; i < people; ++i) {
        const Person &person = *team[static_cast<std::size_t>(i)];
        if (loginOutcomes[static_cast<std::size_t>(i)].code != 0) {
            ++interrupted;
            const Outcome again = as(person, loginArguments(person, true), person.password.toUtf8() + '\n');
            ASSERT_EQ(again.code, 0) << "the next sign-in succeeds: " << again.err.toStdString();
        }
        const Outcome listed = as(person, {u"projects"_s});
        EXPECT_EQ(listed.code, 0) << person.email.toStdString() << ": " << listed.err.toStdString();
    }
    const std::vector<std::string> stored = rows(database(), "SELECT id FROM items");
    const std::set<std::string> announced(stored.begin(), stored.end());
    for (const std::string &item : told)
        EXPECT_TRUE(announced.count(item)) << "a save the owner was told of is announced in the store: " << item;
    EXPECT_EQ(as(*owner, {u"items"_s, project}).code, 0);
    std::cout << interrupted << " of " << saves + people
              << " calls were cut short by the kill; nothing told was lost\n";
}

} // namespace
