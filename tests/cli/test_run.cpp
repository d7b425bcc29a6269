// SPDX-License-Identifier: GPL-3.0-or-later
// tessaloom-cli run and context against the development service on a free loopback port: one person
// with a data folder, a session bus and a keyring of their own, owner authentication through the real
// polkit adapter and a stand-in authority. The project holds a credential and a note of the same title,
// and a note that quotes the credential and the recovery key.

#include "Keyring.h"
#include "Pty.h"

#include "support/DevService.h"
#include "support/FakePolkit.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <csignal>
#include <memory>

#include <sys/wait.h>
#include <unistd.h>

using namespace Qt::Literals::StringLiterals;

namespace {

constexpr int commandBoundMs = 60000;

QString randomHex(int bytes) {
    QByteArray data(bytes, Qt::Uninitialized);
    QRandomGenerator::system()->fillRange(reinterpret_cast<quint32 *>(data.data()), bytes / 4);
    return QString::fromLatin1(data.toHex());
}

struct Outcome {
    int code = -1;
    QString out;
    QString err;
};

class RunTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (!QDir::homePath().startsWith(QDir::tempPath()))
            GTEST_SKIP() << "run through scripts/test: HOME must be a temporary folder";
        ASSERT_TRUE(scratch.isValid());
        ASSERT_TRUE(polkit.running()) << "the stand-in polkit authority did not start";
        service = std::make_unique<tl::test::DevService>();
        service->addAccount(email, password);
        QDir().mkpath(runtime());
        QFile::setPermissions(runtime(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        QFile daemon(scratch.filePath(u"dbus-daemon"_s));
        ASSERT_TRUE(daemon.open(QIODevice::WriteOnly));
        daemon.write("#!/bin/sh\nexec dbus-daemon \"$@\" 2>/dev/null\n");
        daemon.close();
        ASSERT_TRUE(daemon.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner));

        const Outcome login =
            as({u"login"_s, email, u"--password-stdin"_s, u"--code"_s, service->code(email), u"--remember"_s},
               password.toUtf8() + '\n');
        ASSERT_EQ(login.code, 0) << login.err.toStdString();
        const Outcome created = as({u"create"_s, u"Deploys"_s, u"--storage"_s, u"hybrid"_s, u"--json"_s});
        ASSERT_EQ(created.code, 0) << created.err.toStdString();
        project = QJsonDocument::fromJson(created.out.toUtf8()).object().value(u"id"_s).toString();
        const Outcome opened = as({u"open"_s, project, u"--keep"_s}, (key + u'\n' + key + u'\n').toUtf8());
        ASSERT_EQ(opened.code, 0) << opened.err.toStdString();
        credential = save(u"Staging database"_s, u"vault"_s, secret);
        sameTitle = save(u"Staging database"_s, u"context"_s, u"The staging database is rebuilt every night."_s);
        quoting = save(u"Deploy notes"_s, u"context"_s,
                       u"Run the migration first.\nPassword: "_s + secret + u"\nKey: "_s + key.toUpper() + u'\n');
        asked = polkit.questions().size();
    }

    QString home() const { return scratch.filePath(u"person"_s); }
    QString runtime() const { return home() + u"/runtime"_s; }

    QProcessEnvironment environment() const {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        for (const QString &name : {u"DISPLAY"_s, u"WAYLAND_DISPLAY"_s, u"DBUS_SESSION_BUS_ADDRESS"_s})
            env.remove(name);
        env.insert(u"HOME"_s, home());
        env.insert(u"XDG_DATA_HOME"_s, home() + u"/.local/share"_s);
        env.insert(u"XDG_CONFIG_HOME"_s, home() + u"/.config"_s);
        env.insert(u"XDG_RUNTIME_DIR"_s, runtime());
        env.insert(u"DBUS_SYSTEM_BUS_ADDRESS"_s, polkit.address());
        env.insert(u"KEYRING_PASSWORD"_s, keyringPassword);
        return env;
    }

    // The common options go first: what follows "--" belongs to the command that run starts.
    QStringList commandLine(const QStringList &arguments) const {
        return QStringList{u"--dbus-daemon="_s + scratch.filePath(u"dbus-daemon"_s),
                           u"--"_s,
                           u"sh"_s,
                           u"-c"_s,
                           tl::test::keyringWrapper,
                           u"sh"_s,
                           QStringLiteral(TL_CLI_BINARY),
                           u"--home"_s,
                           home(),
                           u"--service"_s,
                           service->baseUrl()} +
               arguments;
    }

    void start(QProcess &process, const QStringList &arguments, const QByteArray &input = {},
               const QMap<QString, QString> &extra = {}) {
        QProcessEnvironment env = environment();
        for (auto it = extra.cbegin(); it != extra.cend(); ++it)
            env.insert(it.key(), it.value());
        process.setProcessEnvironment(env);
        process.setChildProcessModifier([] { ::setsid(); });
        process.start(u"dbus-run-session"_s, commandLine(arguments));
        process.write(input);
        process.closeWriteChannel();
    }

    Outcome finish(QProcess &process) {
        Outcome outcome;
        if (!process.waitForFinished(commandBoundMs))
            process.kill();
        outcome.code = process.exitCode();
        outcome.out = QString::fromUtf8(process.readAllStandardOutput());
        outcome.err = QString::fromUtf8(process.readAllStandardError());
        if (outcome.err.endsWith(u'\n'))
            outcome.err.chop(1);
        transcript += outcome.out + outcome.err;
        return outcome;
    }

    Outcome as(const QStringList &arguments, const QByteArray &input = {}, const QMap<QString, QString> &extra = {}) {
        QProcess process;
        start(process, arguments, input, extra);
        return finish(process);
    }

    QString save(const QString &title, const QString &kind, const QString &text) {
        const Outcome saved =
            as({u"save"_s, project, u"--title"_s, title, u"--kind"_s, kind, u"--json"_s}, text.toUtf8());
        EXPECT_EQ(saved.code, 0) << saved.err.toStdString();
        return QJsonDocument::fromJson(saved.out.toUtf8()).object().value(u"item"_s).toString();
    }

    // `run` with a shell script as its command.
    QStringList run(const QStringList &bindings, const QString &script) const {
        return QStringList{u"run"_s, project} + bindings + QStringList{u"--"_s, u"sh"_s, u"-c"_s, script};
    }

    QStringList runFolders() const {
        return QDir(runtime()).entryList({u"tessaloom-run.*"_s}, QDir::AllEntries | QDir::NoDotAndDotDot);
    }

    QTemporaryDir scratch;
    tl::test::FakePolkit polkit;
    std::unique_ptr<tl::test::DevService> service;
    const QString email = u"owner@example.test"_s;
    const QString password = randomHex(12);
    const QString keyringPassword = randomHex(16);
    const QString key = randomHex(32);
    const QString secret = u"pässwörd-"_s + randomHex(8);
    QString project, credential, sameTitle, quoting;
    qsizetype asked = 0;
    QString transcript;
};

TEST_F(RunTest, TheCommandGetsTheCredentialAndItsOutputConcealsIt) {
    const Outcome ran = as(run({u"--env"_s, u"DB_PASSWORD="_s + credential},
                               uR"sh(printf %s "$DB_PASSWORD" | wc -c; echo "$DB_PASSWORD"; echo "[$DB_PASSWORD]" >&2;
                                   exit 5)sh"_s));
    EXPECT_EQ(ran.code, 5) << "the command's own status";
    EXPECT_EQ(ran.out, QString::number(secret.toUtf8().size()) + u"\n<concealed>\n"_s);
    EXPECT_EQ(ran.err, u"[<concealed>]"_s);

    // Standard input is the command's (the key store's key opened the project).
    EXPECT_EQ(as(run({u"--env"_s, u"X="_s + credential}, u"cat"_s), "piped in\n").out, u"piped in\n"_s);

    // Two credentials' worth, one owner authentication, with the action of its own reason.
    const Outcome both =
        as(run({u"--env"_s, u"A="_s + credential, u"--file"_s, u"B="_s + credential},
               uR"sh(test "$A" = "$(cat "$B")" && echo same; stat -c %a "$B" "${B%/*}"; echo "$B")sh"_s));
    ASSERT_EQ(both.code, 0) << both.err.toStdString();
    const QStringList lines = both.out.split(u'\n', Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), 4) << both.out.toStdString();
    EXPECT_EQ(lines.mid(0, 3), (QStringList{u"same"_s, u"600"_s, u"700"_s}));
    EXPECT_TRUE(lines[3].startsWith(runtime() + u"/tessaloom-run."_s)) << lines[3].toStdString();
    EXPECT_FALSE(QFileInfo::exists(lines[3])) << "removed when the command ended";
    EXPECT_TRUE(runFolders().isEmpty());
    const QList<QJsonObject> questions = polkit.questions();
    ASSERT_EQ(questions.size(), asked + 3) << "one for each run";
    EXPECT_EQ(questions.constLast().value(u"action"_s).toString(), u"com.tessaloom.use-credentials"_s);

    // --no-mask passes the bytes through: the one place here where the value is printed.
    const Outcome raw = as(run({u"--env"_s, u"X="_s + credential, u"--no-mask"_s}, uR"sh(printf %s "$X")sh"_s));
    EXPECT_EQ(raw.out, secret);
    EXPECT_EQ(transcript.count(secret), 1);
    EXPECT_FALSE(transcript.contains(key) || transcript.contains(key.toUpper()));
}

TEST_F(RunTest, RefusalsSayWhyAndStartNothing) {
    const QString marker = scratch.filePath(u"started"_s);
    const QString touch = u"touch '"_s + marker + u'\'';
    const QString shared = scratch.filePath(u"shared"_s);
    ASSERT_TRUE(QDir().mkpath(shared));
    QFile::setPermissions(shared, QFile::permissions(shared) | QFileDevice::ReadOther | QFileDevice::ExeOther);
    const struct {
        const char *name;
        QStringList arguments;
        QString error;
        int code;
        QMap<QString, QString> environment{};
    } cases[] = {
        {"an unknown item", run({u"--env"_s, u"X=no such item"_s}, touch),
         u"--env X=“no such item”: No item of this project has this id or title."_s, 1},
        {"a note", run({u"--env"_s, u"X="_s + quoting}, touch),
         u"--env X=“"_s + quoting +
             u"”: This item is a note or AI output, not a credential: run passes credentials only (context gives "
             u"notes to an assistant)."_s,
         1},
        {"a title that two items have", run({u"--file"_s, u"X=Staging database"_s}, touch),
         u"--file X=“Staging database”: Several items have this title: "_s, 1},
        {"no such command",
         {u"run"_s, project, u"--env"_s, u"X="_s + credential, u"--"_s, u"no-such-command-here"_s},
         u"No such command: no-such-command-here"_s,
         1},
        {"a runtime folder open to others",
         run({u"--file"_s, u"X="_s + credential}, touch),
         u"Files for --file go in your runtime folder, which is not yours alone: "_s + shared,
         1,
         {{u"XDG_RUNTIME_DIR"_s, shared}}},
        {"not a variable name", run({u"--env"_s, u"1X="_s + credential}, touch),
         u"Give --env and --file as NAME=ITEM, NAME made of letters, digits and _ and not starting with a digit."_s, 2},
        {"a name twice", run({u"--env"_s, u"X="_s + credential, u"--file"_s, u"X="_s + credential}, touch),
         u"The variable X is given twice."_s, 2},
        {"no command",
         {u"run"_s, project, u"--env"_s, u"X="_s + credential},
         u"Give the command to run after --."_s,
         2},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const Outcome refused = as(c.arguments, {}, c.environment);
        EXPECT_EQ(refused.code, c.code);
        EXPECT_TRUE(refused.err.startsWith(c.error)) << refused.err.toStdString();
        EXPECT_TRUE(refused.out.isEmpty());
        EXPECT_FALSE(QFile::exists(marker));
    }
    const Outcome ambiguous = as(run({u"--env"_s, u"X=Staging database"_s}, touch));
    EXPECT_TRUE(ambiguous.err.contains(credential) && ambiguous.err.contains(sameTitle)) << ambiguous.err.toStdString();
    EXPECT_EQ(polkit.questions().size(), asked) << "nobody was asked for what was refused anyway";

    polkit.setVerdict(tl::test::FakePolkit::refuse);
    const Outcome unapproved = as(run({u"--env"_s, u"X="_s + credential}, touch));
    EXPECT_EQ(unapproved.code, 1);
    EXPECT_EQ(unapproved.err, u"Local authentication required."_s);
    EXPECT_FALSE(QFile::exists(marker));
    EXPECT_FALSE(transcript.contains(secret));
}

TEST_F(RunTest, SignalsReachTheCommandAndTheFilesGoAfterIt) {
    const QString waiting = uR"sh(trap 'printf " caught"; exit 7' TERM; printf "ready %s|" "$PPID";
                                while :; do sleep 0.05; done)sh"_s;
    // Waits for the command to say that it runs; the process id of its tessaloom-cli.
    const auto ready = [](QProcess &process) {
        QString seen;
        while (!seen.contains(u'|')) {
            if (!process.waitForReadyRead(commandBoundMs))
                return pid_t(0);
            seen += QString::fromUtf8(process.readAllStandardOutput());
        }
        return pid_t(seen.section(u' ', 1).section(u'|', 0, 0).toInt());
    };

    QProcess terminated;
    start(terminated, run({u"--file"_s, u"F="_s + credential}, waiting));
    const pid_t cli = ready(terminated);
    ASSERT_GT(cli, 0);
    EXPECT_EQ(runFolders().size(), 1);
    ASSERT_EQ(::kill(cli, SIGTERM), 0);
    const Outcome ended = finish(terminated);
    EXPECT_EQ(ended.code, 7) << ended.err.toStdString();
    EXPECT_EQ(ended.out, u" caught"_s) << "the command decided how to end";
    EXPECT_TRUE(runFolders().isEmpty()) << "the files went once the command had ended";

    // Killed outright, run cannot tidy up: its command ends with it, and the next run removes the folder.
    QProcess killed;
    start(killed, run({u"--file"_s, u"F="_s + credential}, waiting));
    const pid_t victim = ready(killed);
    ASSERT_GT(victim, 0);
    ASSERT_EQ(::kill(victim, SIGKILL), 0);
    finish(killed);
    const QStringList left = runFolders();
    ASSERT_EQ(left.size(), 1);
    EXPECT_TRUE(QFile::exists(runtime() + u'/' + left[0] + u"/F"_s));
    const Outcome next = as(run({u"--env"_s, u"X="_s + credential}, u"exit 0"_s));
    EXPECT_EQ(next.code, 0) << next.err.toStdString();
    EXPECT_TRUE(runFolders().isEmpty());

    // A command killed by a signal: 128 + the signal.
    EXPECT_EQ(as(run({u"--env"_s, u"X="_s + credential}, u"kill -KILL $$"_s)).code, 128 + SIGKILL);
}

// The command of the README's example, typed in a terminal.
TEST_F(RunTest, FromATerminalTheCommandStillWritesToOne) {
    const QStringList line =
        commandLine(run({u"--env"_s, u"DB_PASSWORD="_s + credential},
                        uR"sh(test -t 1 && echo terminal; echo "$DB_PASSWORD" | wc -c; echo "$DB_PASSWORD")sh"_s));
    const auto [child, master] = tl::test::startOnTerminal(line, environment());
    ASSERT_GE(child, 0);
    QByteArray screen;
    EXPECT_TRUE(tl::test::awaitText(master, "<concealed>\r\n", &screen)) << screen.toStdString();
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ::close(master);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    EXPECT_TRUE(
        screen.endsWith("terminal\r\n" + QByteArray::number(secret.toUtf8().size() + 1) + "\r\n<concealed>\r\n"))
        << screen.toStdString();
    EXPECT_FALSE(screen.contains(secret.toUtf8()));
}

TEST_F(RunTest, ContextNeverHoldsACredentialOrTheRecoveryKey) {
    const Outcome text = as({u"context"_s, project});
    ASSERT_EQ(text.code, 0) << text.err.toStdString();
    EXPECT_TRUE(text.out.startsWith(u"# Starter prompt\n\n"_s)) << text.out.toStdString();
    EXPECT_TRUE(text.out.contains(u"\n# Notes and AI outputs\n"_s));
    EXPECT_TRUE(text.out.contains(u"\n## Staging database\n\nThe staging database is rebuilt every night.\n"_s));
    EXPECT_TRUE(text.out.contains(u"\n## Deploy notes\n\nRun the migration first.\nPassword: <concealed>\nKey: "
                                  u"<concealed>\n"_s))
        << text.out.toStdString();

    const Outcome json = as({u"context"_s, project, u"--json"_s});
    ASSERT_EQ(json.code, 0) << json.err.toStdString();
    QList<QJsonObject> records;
    for (const QString &line : json.out.split(u'\n', Qt::SkipEmptyParts))
        records.append(QJsonDocument::fromJson(line.toUtf8()).object());
    ASSERT_EQ(records.size(), 3);
    EXPECT_EQ(records[0].value(u"section"_s).toString(), u"starter"_s);
    EXPECT_FALSE(records[0].value(u"text"_s).toString().isEmpty());
    QStringList items;
    for (const QJsonObject &record : records.mid(1)) {
        EXPECT_EQ(record.value(u"section"_s).toString(), u"note"_s);
        items.append(record.value(u"item"_s).toString());
    }
    EXPECT_TRUE(items.contains(sameTitle) && items.contains(quoting) && !items.contains(credential));

    for (const QString &hidden : {secret, key, key.toUpper()})
        EXPECT_FALSE(transcript.contains(hidden));
    EXPECT_EQ(polkit.questions().size(), asked) << "nothing for the owner to approve";
}

} // namespace
