// SPDX-License-Identifier: GPL-3.0-or-later
// Two people running tessaloom-cli's online commands on one machine, each with a data folder, a session bus
// and a keyring of their own, owner authentication through the real polkit adapter talking to a stand-in
// authority on a private bus; against the development service on a free loopback port, or whatever front
// a fixture puts before it.
#pragma once

#include "Keyring.h"
#include "support/DevService.h"
#include "support/FakePolkit.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>

#include <unistd.h>

namespace tl::test::online {

using namespace Qt::Literals::StringLiterals;

constexpr int commandBoundMs = 60000;
constexpr int sendAttempts = 40;
constexpr int sendPauseMs = 250;

const QString signInToContinue = u"Sign in to continue."_s;

struct Outcome {
    int code = -1;
    QString out;
    QString err;
    bool finished = false;

    // The first line of --json output.
    QJsonObject record() const { return QJsonDocument::fromJson(out.section(u'\n', 0, 0).toUtf8()).object(); }
    // The rows of a table for people, split where its columns are.
    QList<QStringList> cells() const {
        QList<QStringList> rows;
        for (const QString &line : out.split(u'\n', Qt::SkipEmptyParts))
            rows.append(line.split(QRegularExpression(u"  +"_s)));
        return rows;
    }
};

// How a command is started: with the test's --service and --home (as most are), and with more
// environment.
struct Started {
    bool withService = true;
    bool withHome = true;
    QMap<QString, QString> environment;
};

inline QString randomHex(int bytes) {
    QByteArray data(bytes, Qt::Uninitialized);
    QRandomGenerator::system()->fillRange(reinterpret_cast<quint32 *>(data.data()), bytes / 4);
    return QString::fromLatin1(data.toHex());
}

class Person {
public:
    Person(QString email, const QString &folder) : email(std::move(email)), home(folder), password(randomHex(12)) {
        QDir().mkpath(home + u"/runtime"_s);
        QFile::setPermissions(home + u"/runtime"_s,
                              QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    }

    QString email;
    QString home;
    QString password;
};

class OnlineTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The people's key stores are their own private ones; this keeps a mistake there from ever
        // reaching a real one.
        if (!QDir::homePath().startsWith(QDir::tempPath()))
            GTEST_SKIP() << "run through scripts/test: HOME must be a temporary folder";
        ASSERT_TRUE(scratch.isValid());
        ASSERT_TRUE(polkit.running()) << "the stand-in polkit authority did not start";
        ASSERT_NO_FATAL_FAILURE(startService());
        if (IsSkipped())
            return;
        owner = std::make_unique<Person>(u"owner@example.test"_s, scratch.filePath(u"owner"_s));
        member = std::make_unique<Person>(u"member@example.test"_s, scratch.filePath(u"member"_s));
        for (const Person *person : {owner.get(), member.get()})
            service->addAccount(person->email, person->password);
        // The session buses' daemon, without its warnings (as root it cannot raise its descriptor limit).
        QFile daemon(quietDaemon());
        ASSERT_TRUE(daemon.open(QIODevice::WriteOnly));
        daemon.write("#!/bin/sh\nexec dbus-daemon \"$@\" 2>/dev/null\n");
        daemon.close();
        ASSERT_TRUE(daemon.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner));
    }

    // The service the people's commands reach, and how.
    virtual void startService() { service = std::make_unique<tl::test::DevService>(); }
    virtual QString serviceUrl() const { return service->baseUrl(); }
    // A command that runs each person's command (for a private view of the machine), or nothing.
    virtual QStringList launcher() const { return {}; }

    QString quietDaemon() const { return scratch.filePath(u"dbus-daemon"_s); }

    QProcessEnvironment environment(const Person &person) const {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        for (const QString &name : {u"DISPLAY"_s, u"WAYLAND_DISPLAY"_s, u"DBUS_SESSION_BUS_ADDRESS"_s})
            env.remove(name);
        env.insert(u"HOME"_s, person.home);
        env.insert(u"XDG_DATA_HOME"_s, person.home + u"/.local/share"_s);
        env.insert(u"XDG_CONFIG_HOME"_s, person.home + u"/.config"_s);
        env.insert(u"XDG_RUNTIME_DIR"_s, person.home + u"/runtime"_s);
        env.insert(u"DBUS_SYSTEM_BUS_ADDRESS"_s, polkit.address());
        env.insert(u"KEYRING_PASSWORD"_s, keyringPassword);
        return env;
    }

    // The command line of a person's command: the session bus wrapper, the program, the arguments.
    QStringList commandLine(const Person &person, const QStringList &arguments, const Started &run = {}) const {
        QStringList line{u"--dbus-daemon="_s + quietDaemon(), u"--"_s, u"sh"_s, u"-c"_s, keyringWrapper, u"sh"_s,
                         QStringLiteral(TL_CLI_BINARY)};
        line += arguments;
        if (run.withHome)
            line += QStringList{u"--home"_s, person.home};
        if (run.withService)
            line += QStringList{u"--service"_s, serviceUrl()};
        return line;
    }

    void start(QProcess &process, const Person &person, const QStringList &arguments, const QByteArray &input,
               const Started &run = {}) {
        QProcessEnvironment env = environment(person);
        for (auto it = run.environment.cbegin(); it != run.environment.cend(); ++it)
            env.insert(it.key(), it.value());
        process.setProcessEnvironment(env);
        // A session of its own, without a controlling terminal, wherever the tests are run from.
        process.setChildProcessModifier([] { ::setsid(); });
        const QStringList line = launcher() + QStringList{u"dbus-run-session"_s} + commandLine(person, arguments, run);
        process.start(line.first(), line.mid(1));
        process.write(input);
        process.closeWriteChannel();
    }

    Outcome finish(QProcess &process) {
        Outcome outcome;
        outcome.finished = process.waitForFinished(commandBoundMs);
        if (!outcome.finished)
            process.kill();
        outcome.code = process.exitCode();
        outcome.out = QString::fromUtf8(process.readAllStandardOutput());
        outcome.err = QString::fromUtf8(process.readAllStandardError());
        if (outcome.err.endsWith(u'\n'))
            outcome.err.chop(1);
        transcript += outcome.out + outcome.err;
        return outcome;
    }

    Outcome as(const Person &person, const QStringList &arguments, const QByteArray &input = {},
               const Started &run = {}) {
        QProcess process;
        start(process, person, arguments, input, run);
        return finish(process);
    }

    void signIn(const Person &person) {
        const Outcome login = as(person,
                                 {u"login"_s, person.email, u"--password-stdin"_s, u"--code"_s,
                                  service->code(person.email), u"--remember"_s},
                                 person.password.toUtf8() + '\n');
        ASSERT_EQ(login.code, 0) << login.err.toStdString();
        ASSERT_TRUE(login.out.startsWith(u"Signed in as "_s + person.email + u", remembered for "_s))
            << login.out.toStdString();
    }

    QString createProject(const QString &name, const QString &storage = u"hybrid"_s) {
        const Outcome created = as(*owner, {u"create"_s, name, u"--storage"_s, storage, u"--json"_s});
        EXPECT_EQ(created.code, 0) << created.err.toStdString();
        return created.record().value(u"id"_s).toString();
    }

    // A project of the owner's, opened once with a recovery key that is not kept.
    QString ownerProject(const QString &key, const QString &storage = u"hybrid"_s) {
        signIn(*owner);
        const QString project = createProject(u"Refusals"_s, storage);
        const Outcome opened = as(*owner, {u"open"_s, project}, (key + u'\n' + key + u'\n').toUtf8());
        EXPECT_EQ(opened.code, 0) << opened.err.toStdString();
        EXPECT_EQ(opened.out, u"Project open. It locks when your computer sleeps.\n"_s);
        return project;
    }

    QString saveNote(const QString &project, const QString &key, const QStringList &extra, const QString &text) {
        const Outcome saved =
            as(*owner, QStringList{u"save"_s, project, u"--json"_s} + extra, (key + u'\n' + text).toUtf8());
        EXPECT_EQ(saved.code, 0) << saved.err.toStdString();
        return saved.record().value(u"item"_s).toString();
    }

    QTemporaryDir scratch;
    tl::test::FakePolkit polkit;
    std::unique_ptr<tl::test::DevService> service;
    std::unique_ptr<Person> owner;
    std::unique_ptr<Person> member;
    QString keyringPassword = randomHex(16);
    QString transcript; // everything every command printed
};

} // namespace tl::test::online
