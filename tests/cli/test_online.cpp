// tessaloom-cli's online commands against the development service on a free loopback port: two people
// on one machine, each with a data folder, a session bus and a keyring of their own, owner
// authentication through the real polkit adapter talking to a stand-in authority on a private bus.

#include "support/DevService.h"
#include "support/FakePolkit.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <memory>

using namespace Qt::Literals::StringLiterals;

namespace {

constexpr int commandBoundMs = 60000;
constexpr int sendAttempts = 40;
constexpr int sendPauseMs = 250;

const QString signInToContinue = u"Sign in to continue."_s;
const QString authorityAction = u"com.tessaloom.authenticate"_s;

// Each person's command runs on a private session bus with a keyring whose files live in their data
// folder, so the remembered login and the kept recovery keys persist between their commands only.
const QString wrapper = uR"(
printf %s "$KEYRING_PASSWORD" | gnome-keyring-daemon --unlock --components=secrets >/dev/null
unset KEYRING_PASSWORD
for _ in $(seq 50); do
  dbus-send --session --print-reply --dest=org.freedesktop.DBus /org/freedesktop/DBus \
    org.freedesktop.DBus.NameHasOwner string:org.freedesktop.secrets 2>/dev/null | grep -q true && break
  sleep 0.1
done
exec "$@")"_s;

struct Outcome {
    int code = -1;
    QString out;
    QString err;
    bool finished = false;

    // The fields of the first record line.
    QStringList fields() const { return out.section(u'\n', 0, 0).split(u'\t'); }
};

QString randomHex(int bytes) {
    QByteArray data(bytes, Qt::Uninitialized);
    QRandomGenerator::system()->fillRange(reinterpret_cast<quint32 *>(data.data()), bytes / 4);
    return QString::fromLatin1(data.toHex());
}

class Person {
public:
    Person(QString email, const QString &folder) : email(std::move(email)), home(folder), password(randomHex(12)) {
        QDir().mkpath(home + u"/runtime"_s);
        QFile::setPermissions(home + u"/runtime"_s, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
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
        service = std::make_unique<tl::test::DevService>();
        owner = std::make_unique<Person>(u"owner@example.test"_s, scratch.filePath(u"owner"_s));
        member = std::make_unique<Person>(u"member@example.test"_s, scratch.filePath(u"member"_s));
        for (const Person *person : {owner.get(), member.get()})
            service->addAccount(person->email, person->password);
    }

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

    void start(QProcess &process, const Person &person, const QStringList &arguments, const QByteArray &input) {
        process.setProcessEnvironment(environment(person));
        process.start(u"dbus-run-session"_s, QStringList{u"--"_s, u"sh"_s, u"-c"_s, wrapper, u"sh"_s,
                                                         QStringLiteral(TL_CLI_BINARY)} +
                                                 arguments +
                                                 QStringList{u"--home"_s, person.home, u"--service"_s, service->baseUrl()});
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
        // The private bus daemon's own complaints are not the command's.
        const QStringList lines = QString::fromUtf8(process.readAllStandardError()).split(u'\n', Qt::SkipEmptyParts);
        QStringList own;
        for (const QString &line : lines)
            if (!line.startsWith(u"dbus-daemon["_s))
                own.append(line);
        outcome.err = own.join(u'\n');
        transcript += outcome.out + outcome.err;
        return outcome;
    }

    Outcome as(const Person &person, const QStringList &arguments, const QByteArray &input = {}) {
        QProcess process;
        start(process, person, arguments, input);
        return finish(process);
    }

    void signIn(const Person &person) {
        const Outcome login = as(person, {u"login"_s, person.email, u"--password-stdin"_s, u"--code"_s,
                                          service->code(person.email), u"--remember"_s},
                                 person.password.toUtf8() + '\n');
        ASSERT_EQ(login.code, 0) << login.err.toStdString();
        ASSERT_EQ(login.fields().value(1), u"true"_s) << "the login should be remembered";
    }

    // A project of the owner's, opened once with a recovery key that is not kept.
    QString ownerProject(const QString &key, const QString &storage = u"hybrid"_s) {
        signIn(*owner);
        const Outcome created = as(*owner, {u"create"_s, u"Refusals"_s, u"--storage"_s, storage});
        EXPECT_EQ(created.code, 0) << created.err.toStdString();
        const QString project = created.fields().value(0);
        const Outcome opened = as(*owner, {u"open"_s, project}, (key + u'\n' + key + u'\n').toUtf8());
        EXPECT_EQ(opened.code, 0) << opened.err.toStdString();
        EXPECT_EQ(opened.fields().value(1), u"Project open. It locks when your computer sleeps."_s);
        return project;
    }

    QString saveNote(const QString &project, const QString &key, const QStringList &extra, const QString &text) {
        const Outcome saved = as(*owner, QStringList{u"save"_s, project} + extra, (key + u'\n' + text).toUtf8());
        EXPECT_EQ(saved.code, 0) << saved.err.toStdString();
        return saved.fields().value(0);
    }

    QTemporaryDir scratch;
    tl::test::FakePolkit polkit;
    std::unique_ptr<tl::test::DevService> service;
    std::unique_ptr<Person> owner;
    std::unique_ptr<Person> member;
    QString keyringPassword = randomHex(16);
    QString transcript; // everything every command printed
};

TEST_F(OnlineTest, TwoPeopleMoveACredentialFromOneToTheOther) {
    signIn(*owner);
    signIn(*member);

    const Outcome created = as(*owner, {u"create"_s, u"Launch checklist"_s, u"--storage"_s, u"hybrid"_s});
    ASSERT_EQ(created.code, 0) << created.err.toStdString();
    const QString project = created.fields().value(0);
    ASSERT_TRUE(project.startsWith(u"ws-"_s)) << project.toStdString();
    EXPECT_EQ(created.fields().value(1), u"Project added."_s);

    const Outcome invited = as(*owner, {u"invite"_s, project, member->email});
    ASSERT_EQ(invited.code, 0) << invited.err.toStdString();
    EXPECT_EQ(invited.out, u"Invitation queued.\n"_s);
    QString invitation;
    for (const auto &letter : service->outbox())
        if (letter.email == member->email)
            invitation = letter.key;
    ASSERT_FALSE(invitation.isEmpty());
    const Outcome joined = as(*member, {u"join"_s}, invitation.toUtf8() + '\n');
    ASSERT_EQ(joined.code, 0) << joined.err.toStdString();
    const Outcome listed = as(*member, {u"projects"_s});
    EXPECT_EQ(listed.out, project + u"\tLaunch checklist\tMember\thybrid\ttrue\n"_s);
    const Outcome members = as(*owner, {u"members"_s, project});
    EXPECT_EQ(members.out, owner->email + u"\tOwner\n"_s + member->email + u"\tMember\n"_s);

    const QString ownerKey = randomHex(32);
    const QString memberKey = randomHex(32);
    for (const auto &[person, key] : {std::pair{owner.get(), ownerKey}, std::pair{member.get(), memberKey}}) {
        const Outcome opened = as(*person, {u"open"_s, project, u"--keep"_s}, (key + u'\n' + key + u'\n').toUtf8());
        ASSERT_EQ(opened.code, 0) << opened.err.toStdString();
        EXPECT_EQ(opened.fields().value(1), u"Project open. Your key is saved on this computer."_s);
    }

    const QString secret = u"credential-"_s + randomHex(8);
    const Outcome saved = as(*owner, {u"save"_s, project, u"--title"_s, u"Staging database"_s, u"--kind"_s, u"vault"_s},
                             secret.toUtf8());
    ASSERT_EQ(saved.code, 0) << saved.err.toStdString();
    const QString item = saved.fields().value(0);
    EXPECT_EQ(saved.fields().mid(1, 2), (QStringList{u"vault"_s, u"1"_s}));
    EXPECT_EQ(as(*owner, {u"items"_s, project}).out, item + u"\tStaging database\tvault\t1\tOn this computer\n"_s);
    EXPECT_EQ(as(*member, {u"items"_s, project}).out,
              item + u'\t' + item.left(12) + u"\tvault\t1\tUpdate available\n"_s);

    const QString memberDevice = as(*member, {u"device"_s, project}).fields().value(0);
    const QString ownerSigningKey = as(*owner, {u"device"_s, project}).fields().value(1);
    ASSERT_EQ(memberDevice.size(), 128);
    ASSERT_EQ(ownerSigningKey.size(), 64);
    const Outcome allowed = as(*owner, {u"allow"_s, project, item, u"--to"_s, member->email, u"--device"_s,
                                        memberDevice, u"--confirmed"_s});
    ASSERT_EQ(allowed.code, 0) << allowed.err.toStdString();
    EXPECT_EQ(allowed.fields().value(2), u"Grant 24h completed. "_s);

    // The member waits in Receive; the owner's Send succeeds once that wait has reached the service.
    QProcess receiving;
    start(receiving, *member,
          {u"receive"_s, project, item, u"--from"_s, ownerSigningKey, u"--confirmed"_s}, {});
    Outcome sent;
    for (int attempt = 0; attempt < sendAttempts; ++attempt) {
        sent = as(*owner, {u"send"_s, project, item, u"--to"_s, member->email, u"--device"_s, memberDevice,
                           u"--confirmed"_s});
        if (sent.code == 0 || receiving.state() == QProcess::NotRunning)
            break;
        QThread::msleep(sendPauseMs);
    }
    const Outcome received = finish(receiving);
    ASSERT_EQ(sent.code, 0) << sent.err.toStdString();
    EXPECT_EQ(sent.fields().value(2), u"Send completed. Check the acknowledgement before assuming receipt."_s);
    ASSERT_EQ(received.code, 0) << received.err.toStdString();
    EXPECT_EQ(received.fields().value(2), u"Receive completed. "_s);

    EXPECT_EQ(as(*member, {u"items"_s, project}).out, item + u"\tStaging database\tvault\t1\tOn this computer\n"_s);
    const Outcome shown = as(*member, {u"show"_s, project, item});
    ASSERT_EQ(shown.code, 0) << shown.err.toStdString();
    EXPECT_EQ(shown.out, u"Staging database\n"_s + secret + u'\n');

    // Saving, allowing and sending a credential, receiving and showing it each asked the owner.
    const QList<QJsonObject> questions = polkit.questions();
    EXPECT_GE(questions.size(), 5);
    for (const QJsonObject &question : questions)
        EXPECT_EQ(question.value(u"action"_s).toString(), authorityAction);

    // Secrets appear where a command's purpose is to print them, and nowhere else.
    EXPECT_EQ(transcript.count(secret), 1);
    for (const QString &hidden : {ownerKey, memberKey, owner->password, member->password, invitation})
        EXPECT_FALSE(transcript.contains(hidden));

    // Signing out forgets the remembered login: the next command asks to sign in.
    EXPECT_EQ(as(*member, {u"logout"_s}).code, 0);
    const Outcome after = as(*member, {u"items"_s, project});
    EXPECT_NE(after.code, 0);
    EXPECT_EQ(after.err, signInToContinue);
    EXPECT_EQ(as(*owner, {u"items"_s, project}).code, 0) << "the owner's login is the owner's own";
}

TEST_F(OnlineTest, WithoutARememberedLoginEveryCommandAsksToSignIn) {
    const QList<QStringList> commands = {
        {u"projects"_s},
        {u"members"_s, u"ws-00000000000000000000000000000000"_s},
        {u"items"_s, u"ws-00000000000000000000000000000000"_s},
        {u"show"_s, u"ws-00000000000000000000000000000000"_s, u"x"_s},
        {u"send"_s, u"ws-00000000000000000000000000000000"_s, u"x"_s, u"--confirmed"_s},
    };
    for (const QStringList &command : commands) {
        const Outcome outcome = as(*owner, command);
        EXPECT_EQ(outcome.code, 1) << command.join(u' ').toStdString();
        EXPECT_EQ(outcome.err, signInToContinue) << command.join(u' ').toStdString();
        EXPECT_TRUE(outcome.out.isEmpty());
    }
    // A login that is not remembered ends with its command.
    const Outcome login = as(*owner, {u"login"_s, owner->email, u"--password-stdin"_s, u"--code"_s,
                                      service->code(owner->email)},
                             owner->password.toUtf8() + '\n');
    ASSERT_EQ(login.code, 0) << login.err.toStdString();
    EXPECT_EQ(login.fields().value(1), u"false"_s);
    EXPECT_EQ(as(*owner, {u"projects"_s}).err, signInToContinue);
}

TEST_F(OnlineTest, WrongRecoveryKeysAreRefusedWithTheirTexts) {
    const QString key = randomHex(32);
    const QString project = ownerProject(key);
    const QString other = randomHex(32);
    const struct {
        QString input;
        QString text;
    } cases[] = {
        // Another key than the one this machine's store belongs to.
        {other, u"Use an existing local key or a key matching a backup."_s},
        {key.left(63), u"Paste all 64 characters of your personal recovery key."_s},
        {key.left(32) + u' ' + key.mid(32), u"Paste all 64 characters of your personal recovery key."_s},
        {key.left(63) + u'g', u"Check the key or identifier."_s},
    };
    for (const auto &refused : cases) {
        const Outcome outcome = as(*owner, {u"items"_s, project}, refused.input.toUtf8() + '\n');
        EXPECT_EQ(outcome.code, 1);
        EXPECT_EQ(outcome.err, refused.text);
    }
    // Surrounding white space and upper case are the same key.
    const Outcome accepted = as(*owner, {u"items"_s, project}, u"  "_s.toUtf8() + key.toUpper().toUtf8() + " \r\n");
    EXPECT_EQ(accepted.code, 0) << accepted.err.toStdString();
    EXPECT_FALSE(transcript.contains(key));
}

TEST_F(OnlineTest, SharingWithoutConfirmationIsRefused) {
    const QString key = randomHex(32);
    const QString project = ownerProject(key);
    const QString item = saveNote(project, key, {u"--title"_s, u"Runbook"_s}, u"restart the queue"_s);
    const QString device = randomHex(64);
    const struct {
        QStringList arguments;
        QString text;
    } cases[] = {
        {{u"allow"_s, project, item, u"--to"_s, member->email, u"--device"_s, device},
         u"Confirm the recipient’s device identity before sharing."_s},
        {{u"send"_s, project, item, u"--to"_s, member->email, u"--device"_s, device},
         u"Confirm the recipient’s device identity before sharing."_s},
        // Confirmed, but the recipient is no member of the project.
        {{u"allow"_s, project, item, u"--to"_s, u"stranger@example.test"_s, u"--device"_s, device, u"--confirmed"_s},
         u"Confirm the recipient’s device identity before sharing."_s},
        {{u"receive"_s, project, item, u"--from"_s, device.left(64)}, u"Verify the sender key before receiving."_s},
        {{u"revoke"_s, project, item, u"--to"_s, member->email}, u"No active grant"_s},
    };
    for (const auto &refused : cases) {
        const Outcome outcome = as(*owner, refused.arguments, key.toUtf8() + '\n');
        EXPECT_EQ(outcome.code, 1) << refused.arguments.join(u' ').toStdString();
        EXPECT_EQ(outcome.err, refused.text) << refused.arguments.join(u' ').toStdString();
    }
}

TEST_F(OnlineTest, AnEditFromAStaleRevisionIsRefusedAndNothingIsWritten) {
    const QString key = randomHex(32);
    const QString project = ownerProject(key);
    const QString item = saveNote(project, key, {u"--title"_s, u"Runbook"_s}, u"first"_s);
    saveNote(project, key, {u"--item"_s, item, u"--revision"_s, u"1"_s}, u"second"_s);

    const Outcome stale = as(*owner, {u"save"_s, project, u"--item"_s, item, u"--revision"_s, u"1"_s},
                             key.toUtf8() + "\nthird");
    EXPECT_EQ(stale.code, 1);
    EXPECT_EQ(stale.err, u"Load the newest revision before editing."_s);
    // Changing the kind of an existing item is the same refusal.
    const Outcome kind = as(*owner, {u"save"_s, project, u"--item"_s, item, u"--kind"_s, u"vault"_s},
                            key.toUtf8() + "\nthird");
    EXPECT_EQ(kind.err, u"Load the newest revision before editing."_s);

    EXPECT_EQ(as(*owner, {u"items"_s, project}, key.toUtf8() + '\n').out, item + u"\tRunbook\tcontext\t2\tOn this computer\n"_s);
    const Outcome shown = as(*owner, {u"show"_s, project, item}, key.toUtf8() + '\n');
    EXPECT_EQ(shown.out, u"Runbook\nsecond\n"_s);
}

TEST_F(OnlineTest, ExportNeverReplacesAFile) {
    const QString key = randomHex(32);
    const QString project = ownerProject(key);
    const QString item = saveNote(project, key, {u"--title"_s, u"Notes"_s}, u"line one\nline two"_s);

    const QString existing = scratch.filePath(u"existing.md"_s);
    QFile file(existing);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("keep me");
    file.close();
    const Outcome refused = as(*owner, {u"export"_s, project, item, existing}, key.toUtf8() + '\n');
    EXPECT_EQ(refused.code, 1);
    EXPECT_FALSE(refused.err.isEmpty());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), "keep me");
    file.close();

    const QString fresh = scratch.filePath(u"context.md"_s);
    const Outcome exported = as(*owner, {u"export"_s, project, item, fresh}, key.toUtf8() + '\n');
    ASSERT_EQ(exported.code, 0) << exported.err.toStdString();
    EXPECT_EQ(exported.fields().value(1), u"Saved a plaintext copy."_s);
    QFile copy(fresh);
    ASSERT_TRUE(copy.open(QIODevice::ReadOnly));
    EXPECT_EQ(copy.readAll(), "line one\nline two");
}

TEST_F(OnlineTest, ARefusedOwnerAuthenticationSavesNoCredential) {
    const QString key = randomHex(32);
    const QString project = ownerProject(key);
    polkit.setVerdict(tl::test::FakePolkit::refuse);
    const Outcome refused = as(*owner, {u"save"_s, project, u"--title"_s, u"Token"_s, u"--kind"_s, u"vault"_s},
                               key.toUtf8() + "\ns3cret");
    EXPECT_EQ(refused.code, 1);
    EXPECT_EQ(refused.err, u"Local authentication required."_s);
    EXPECT_TRUE(as(*owner, {u"items"_s, project}, key.toUtf8() + '\n').out.isEmpty());

    polkit.setVerdict(tl::test::FakePolkit::approve);
    const Outcome saved = as(*owner, {u"save"_s, project, u"--title"_s, u"Token"_s, u"--kind"_s, u"vault"_s},
                             key.toUtf8() + "\ns3cret");
    EXPECT_EQ(saved.code, 0) << saved.err.toStdString();
    EXPECT_EQ(polkit.questions().size(), 2);
}

// What a script pipes in never ends up where it does not belong: a recovery key ahead of the content
// once the key store holds the key, a file too large to seal, a file an import would not offer.
TEST_F(OnlineTest, ScriptInputIsCheckedBeforeAnythingIsSaved) {
    const QString key = randomHex(32);
    const QString project = ownerProject(key);
    const Outcome kept = as(*owner, {u"open"_s, project, u"--keep"_s}, key.toUtf8() + '\n');
    ASSERT_EQ(kept.code, 0) << kept.err.toStdString();

    const QString big = scratch.filePath(u"big.md"_s);
    const QString config = scratch.filePath(u"config.json"_s);
    for (const auto &[path, bytes] : {std::pair{big, QByteArray(40001, 'a')}, std::pair{config, "{}"_ba}}) {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    }
    struct Case {
        const char *name;
        QStringList arguments;
        QByteArray input;
        QString refusal;
    };
    const Case cases[] = {
        {"key ahead of the content", {u"save"_s, project, u"--title"_s, u"Token"_s}, key.toUpper().toUtf8() + "\ns3cret",
         u"Standard input starts with a recovery key, but the key store’s key opened this project. Give the content alone, or use --file."_s},
        {"content over the limit", {u"save"_s, project, u"--title"_s, u"Big"_s, u"--file"_s, big}, {},
         u"Supply a label and content. The encrypted pilot supports up to 40 KB before encryption."_s},
        {"import of a file not offered", {u"import"_s, project, config}, {},
         config + u" is not among the files offered here: Markdown or plain text (*.md *.txt *.text)."_s},
    };
    for (const Case &c : cases) {
        const Outcome refused = as(*owner, c.arguments, c.input);
        EXPECT_EQ(refused.code, 1) << c.name;
        EXPECT_EQ(refused.err, c.refusal) << c.name;
    }
    EXPECT_TRUE(as(*owner, {u"items"_s, project}).out.isEmpty()) << "nothing was saved";

    const Outcome alone = as(*owner, {u"save"_s, project, u"--title"_s, u"Token"_s}, "s3cret");
    EXPECT_EQ(alone.code, 0) << alone.err.toStdString();
}

TEST_F(OnlineTest, JsonGivesTheSameRecords) {
    const QString key = randomHex(32);
    const QString project = ownerProject(key);
    const Outcome listed = as(*owner, {u"projects"_s, u"--json"_s});
    ASSERT_EQ(listed.code, 0);
    const QJsonObject record = QJsonDocument::fromJson(listed.out.trimmed().toUtf8()).object();
    EXPECT_EQ(record.value(u"id"_s).toString(), project);
    EXPECT_EQ(record.value(u"label"_s).toString(), u"Refusals"_s);
    EXPECT_EQ(record.value(u"role"_s).toString(), u"Owner"_s);
    EXPECT_EQ(record.value(u"storage"_s).toString(), u"hybrid"_s);
    EXPECT_TRUE(record.value(u"active"_s).toBool());
}

TEST_F(OnlineTest, ProjectFilesAreSavedAsOneItemEach) {
    const QString key = randomHex(32);
    const QString project = ownerProject(key);
    const QString folder = scratch.filePath(u"site"_s);
    QDir().mkpath(folder + u"/src"_s);
    for (const auto &[path, text] : {std::pair{u"a.md"_s, "# A"_ba}, {u"src/b.txt"_s, "b"_ba}, {u".env"_s, "X=1"_ba},
                                     {u"app.key"_s, "k"_ba}}) {
        QFile file(folder + u'/' + path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(text);
    }
    const Outcome listed = as(*owner, {u"files"_s, project, folder}, key.toUtf8() + '\n');
    EXPECT_EQ(listed.out, u"a.md\t3\nsrc/b.txt\t1\n"_s);
    const Outcome unlisted = as(*owner, {u"files"_s, project, folder, u"--select"_s, u".env"_s}, key.toUtf8() + '\n');
    EXPECT_EQ(unlisted.code, 1);
    EXPECT_EQ(unlisted.err, u"This file isn’t listed in the folder: .env"_s);

    const Outcome saved = as(*owner, {u"files"_s, project, folder, u"--select"_s, u"a.md"_s, u"src/b.txt"_s},
                             key.toUtf8() + '\n');
    ASSERT_EQ(saved.code, 0) << saved.err.toStdString();
    EXPECT_EQ(saved.out, u"Saved 2 encrypted files. Use Project overview to organise them.\n"_s);
    const QStringList items = as(*owner, {u"items"_s, project}, key.toUtf8() + '\n').out.split(u'\n', Qt::SkipEmptyParts);
    QStringList titles;
    for (const QString &line : items)
        titles.append(line.section(u'\t', 1, 1) + u' ' + line.section(u'\t', 3));
    titles.sort();
    EXPECT_EQ(titles, (QStringList{u"a.md 1\tOn this computer"_s, u"src/b.txt 1\tOn this computer"_s}));
}

TEST_F(OnlineTest, ANewRecoveryKeyIsPrintedOnceAndMustBeTypedBack) {
    signIn(*owner);
    const QString project = as(*owner, {u"create"_s, u"Keys"_s, u"--storage"_s, u"private"_s}).fields().value(0);
    for (const bool typedBack : {false, true}) {
        QProcess process;
        process.setProcessEnvironment(environment(*owner));
        process.start(u"dbus-run-session"_s, {u"--"_s, u"sh"_s, u"-c"_s, wrapper, u"sh"_s, QStringLiteral(TL_CLI_BINARY),
                                               u"open"_s, project, u"--new-key"_s, u"--home"_s, owner->home,
                                               u"--service"_s, service->baseUrl()});
        while (!process.canReadLine())
            ASSERT_TRUE(process.waitForReadyRead(commandBoundMs)) << "no recovery key was printed";
        const QString generated = QString::fromUtf8(process.readLine()).trimmed();
        ASSERT_EQ(generated.size(), 64);
        process.write(typedBack ? generated.toUpper().toUtf8() + '\n' : randomHex(32).toUtf8() + '\n');
        process.closeWriteChannel();
        const Outcome outcome = finish(process);
        if (!typedBack) {
            EXPECT_EQ(outcome.code, 1);
            EXPECT_EQ(outcome.err, u"The two entries don’t match. Check your saved key."_s);
            continue;
        }
        ASSERT_EQ(outcome.code, 0) << outcome.err.toStdString();
        EXPECT_EQ(outcome.out, project + u"\tProject open. It locks when your computer sleeps.\n"_s);
        // The identity exists now: the same key opens it, typed once, and no new one is made.
        EXPECT_EQ(as(*owner, {u"device"_s, project}, generated.toUtf8() + '\n').code, 0);
        EXPECT_EQ(as(*owner, {u"open"_s, project, u"--new-key"_s}, generated.toUtf8() + '\n').err,
                  u"Use your saved recovery key."_s);
    }
}

// scripts/cli-demo, the road of the README, against the binaries of this build.
TEST_F(OnlineTest, TheDemoScriptMovesACredential) {
    QProcess demo;
    QProcessEnvironment env = environment(*owner);
    env.insert(u"TL_SERVICE_BINARY"_s, QStringLiteral(TL_SERVICE_BINARY));
    env.insert(u"TL_CLI_BINARY"_s, QStringLiteral(TL_CLI_BINARY));
    env.insert(u"TL_FAKE_POLKIT_BINARY"_s, QStringLiteral(TL_FAKE_POLKIT_BINARY));
    demo.setProcessEnvironment(env);
    demo.start(QStringLiteral(TL_VECTORS_DIR "/../../scripts/cli-demo"), {});
    demo.closeWriteChannel();
    const Outcome outcome = finish(demo);
    ASSERT_TRUE(outcome.finished);
    EXPECT_EQ(outcome.code, 0) << outcome.out.toStdString() << outcome.err.toStdString();
    EXPECT_TRUE(outcome.out.contains(u"through the relay."_s));
    EXPECT_GE(polkit.questions().size(), 5);
}

} // namespace
