// SPDX-License-Identifier: GPL-3.0-or-later
// tessaloom-cli identity, history and show, run as a process on stores the vault wrote.

#include "vault/Encoding.h"
#include "vault/Json.h"
#include "vault/SafetyCode.h"
#include "vault/Vault.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <QSet>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace tl;
using namespace Qt::Literals::StringLiterals;

namespace {

// Each wait in run() gets this bound on its own: one for the start, one for the finish and one
// after a kill, so a stuck command can hold a test for about 90 seconds.
constexpr int processMilliseconds = 30000;
const QString noLocalStore = u"No local store on this computer holds this key’s identity."_s;

// The code stays -1 when the command did not start, did not finish or crashed. The tests expect 0,
// 1 or 2, so none of these can pass for a real exit code.
struct Outcome {
    int code = -1;
    QString out, err;
};

// Throws where an ASSERT would not compile, since the function returns a value. It runs while the
// fixture is being constructed, so a missing file fails the test before its body starts.
json::Object formats() {
    QFile file(u"" TL_VECTORS_DIR "/formats.json"_s);
    if (!file.open(QIODevice::ReadOnly))
        throw std::runtime_error("formats.json is missing");
    return json::parseObject(file.readAll());
}

// Runs the command line program against stores under a temporary folder that is new for each test,
// so no test sees another's revisions. The usual path is vault(), which leaves a store on disk,
// then run() with the arguments from common() and the recovery key on standard input, then checks
// on the Outcome. The identity used throughout comes from the test vectors.
class OfflineTest : public ::testing::Test {
protected:
    QTemporaryDir temp;
    const json::Object vectors = formats();
    // Members are initialised in the order they are declared: vectors first, then this, then the
    // four strings taken from it. Moving one above its source would read an object that is not
    // built yet.
    const json::Object alice = vectors.array(u"vaults"_s)[0].toObject();
    const QString project = alice.string(u"project"_s), mode = alice.string(u"mode"_s),
                  person = alice.string(u"person"_s), key = alice.string(u"recovery_key"_s);

    // Only names the folder. It does not exist until a Vault is made there, which
    // WithoutAStoreNothingIsCreated relies on.
    QString stores() const { return temp.path() + u"/Stores"_s; }
    // Making a Vault has an effect on disk: it leaves a store for this identity. Several tests
    // call this and drop the result just for that. Its project, mode and person must match those
    // in common(), or the command looks for another store.
    Vault vault() const { return Vault(project, mode, person, parseHex(key, 32), stores(), {}); }

    // The input is the whole of standard input, and the recovery key normally goes in there and
    // not among the arguments.
    Outcome run(const QStringList &arguments, const QString &input,
                const QProcessEnvironment &environment = QProcessEnvironment::systemEnvironment()) const {
        QProcess process;
        process.setProcessEnvironment(environment);
        process.start(u"" TL_CLI_BINARY ""_s, arguments);
        if (!process.waitForStarted(processMilliseconds))
            return {};
        process.write(input.toUtf8());
        // Ends the command's input. Without it a command still reading, as with the empty input or
        // a key with no line end, could wait until the time bound.
        process.closeWriteChannel();
        if (!process.waitForFinished(processMilliseconds)) {
            process.kill();
            // kill() does not wait for the process to go, so this does, before the QProcess is
            // destroyed.
            process.waitForFinished(processMilliseconds);
            ADD_FAILURE() << "tessaloom-cli did not finish";
            return {};
        }
        return Outcome{process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1,
                       QString::fromUtf8(process.readAllStandardOutput()),
                       QString::fromUtf8(process.readAllStandardError())};
    }
    // The command comes first and each option is followed directly by its value. Tests that spoil
    // one value find it at the option's index plus one, so keep the pairs together.
    QStringList common(const QString &command) const {
        return {command, u"--project"_s, project, u"--mode"_s, mode, u"--person"_s, person, u"--stores"_s, stores()};
    }
    // Ignores case because the key is hex and is accepted in upper case too, so an echo in either
    // form is caught.
    static void expectNoKey(const Outcome &r, const QString &key) {
        EXPECT_FALSE(r.out.contains(key, Qt::CaseInsensitive));
        EXPECT_FALSE(r.err.contains(key, Qt::CaseInsensitive));
    }
};

TEST_F(OfflineTest, IdentityPrintsTheDeviceAndTheSigningKey) {
    vault();
    const Outcome r = run(common(u"identity"_s), key + u'\n');
    EXPECT_EQ(r.code, 0) << r.err.toStdString();
    const QString device = alice.string(u"device"_s), issuer = alice.string(u"issuer"_s);
    // The whole output is compared, so an extra line would fail as well. The two identifiers come
    // from the vectors, while the safety codes are worked out here by the library's own function.
    EXPECT_EQ(r.out, u"Device ID: "_s + device + u"\n  Safety code "_s + safetyCode(device) + u"\nSigning key: "_s +
                         issuer + u"\n  Safety code "_s + safetyCode(issuer) + u'\n');
    expectNoKey(r, key);
}

TEST_F(OfflineTest, RecoveryKeyInput) {
    vault();
    // Two refusals are told apart. Input whose first line is not 64 hex digits gets the checkKey
    // text: 63 characters, or 64 times "g". Sixty-four times "1" is well formed but belongs to no
    // store, so it gets noLocalStore.
    const struct {
        const char *name;
        QString input;
        int code;
        QString err;
    } cases[] = {
        {"surrounding white space and upper case", u"  \t"_s + key.toUpper() + u"  \r\n"_s, 0, QString()},
        {"no line end", key, 0, QString()},
        {"63 characters", key.left(63) + u'\n', 1, checkKey + u'\n'},
        {"not hex", QString(64, u'g') + u'\n', 1, checkKey + u'\n'},
        {"empty input", QString(), 1, checkKey + u'\n'},
        {"the key on the second line", u"\n"_s + key + u'\n', 1, checkKey + u'\n'},
        {"another key", QString(64, u'1') + u'\n', 1, noLocalStore + u'\n'},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const Outcome r = run(common(u"identity"_s), c.input);
        EXPECT_EQ(r.code, c.code);
        if (c.code != 0) {
            EXPECT_EQ(r.err, c.err);
        }
        expectNoKey(r, key);
    }
}

TEST_F(OfflineTest, HistoryAndShowOnAStoreWrittenByTheVault) {
    const Vault v = vault();
    const QString item = u"00112233445566778899aabbccddeeff"_s, note = u"ffeeddccbbaa99887766554433221100"_s;
    // Two revisions of one item and one of another, numbered 1, 2 and 3 across both. Asking later
    // for revision 3 of the first item must therefore fail, although a revision 3 exists.
    const Asset one{item, kindCredential, v.issuer(), 1}, two{item, kindCredential, v.issuer(), 2},
        three{note, kindNote, v.issuer(), 3};
    v.save(one, v.seal(one, Content{u"Deploy key"_s, u"first"_s}));
    // The tab and the line break in this title must survive in JSON and in show, but become spaces
    // in the table.
    v.save(two, v.seal(two, Content{u"Deploy\tkey\nv2"_s, u"second\nline"_s}));
    v.save(three, v.seal(three, Content{u"Notes ü"_s, u"text ü“”\n"_s}));
    // A damaged revision is not listed.
    QFile damaged(v.folder() + u'/' + note + u"-9.sealed"_s);
    ASSERT_TRUE(damaged.open(QIODevice::WriteOnly));
    // An unfinished JSON object under a well-formed file name, as revision 9 of the note. Asking
    // for it below gives the same text as a revision that was never saved.
    damaged.write("{");
    damaged.close();

    const QString issuer = v.issuer();
    const Outcome history = run(common(u"history"_s) + QStringList{u"--json"_s}, key);
    EXPECT_EQ(history.code, 0) << history.err.toStdString();
    // Builds one expected line of the JSON history: a single object, then a line end.
    const auto record = [&](const QString &id, const QString &kind, int revision, const QString &title) {
        return QString::fromUtf8(json::write(json::Value(json::Object{{u"item"_s, id},
                                                                      {u"kind"_s, kind},
                                                                      {u"revision"_s, revision},
                                                                      {u"issuer"_s, issuer},
                                                                      {u"title"_s, title}}))) +
               u'\n';
    };
    EXPECT_EQ(history.out, record(note, u"context"_s, 3, u"Notes ü"_s) +
                               record(item, u"vault"_s, 2, u"Deploy\tkey\nv2"_s) +
                               record(item, u"vault"_s, 1, u"Deploy key"_s));
    // For people: a heading over each column, and a title that cannot break the table.
    const Outcome table = run(common(u"history"_s), key);
    // One heading and three rows make four lines. A raw line break from the second title would
    // make a fifth. Row 2 is revision 2 of the item, after the heading and the note.
    const QStringList lines = table.out.split(u'\n', Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), 4) << table.out.toStdString();
    EXPECT_TRUE(lines[0].startsWith(u"ITEM"_s) && lines[0].contains(u"  KIND"_s) && lines[0].endsWith(u"TITLE"_s));
    EXPECT_TRUE(lines[2].startsWith(item) && lines[2].endsWith(issuer + u"  Deploy key v2"_s))
        << lines[2].toStdString();

    // Exit code 1 is for a request that reads well but cannot be met, or for an identifier in the
    // wrong form. Code 2 is for a revision that is not a positive number, such as "0" or "two".
    const struct {
        QString item, revision;
        int code;
        QString out, err;
    } shows[] = {
        {item, u"2"_s, 0, u"Deploy\tkey\nv2\nsecond\nline\n"_s, QString()},
        {note, u"3"_s, 0, u"Notes ü\ntext ü“”\n"_s, QString()},
        {item, u"3"_s, 1, QString(), u"This revision isn’t in the local store.\n"_s},
        {note, u"9"_s, 1, QString(), u"This revision isn’t in the local store.\n"_s},
        {item.toUpper(), u"1"_s, 1, QString(), checkKey + u'\n'},
        {item, u"0"_s, 2, QString(), QString()},
        {item, u"two"_s, 2, QString(), QString()},
    };
    for (const auto &s : shows) {
        SCOPED_TRACE((s.item + u' ' + s.revision).toStdString());
        const Outcome r = run(common(u"show"_s) + QStringList{u"--item"_s, s.item, u"--revision"_s, s.revision}, key);
        EXPECT_EQ(r.code, s.code);
        EXPECT_EQ(r.out, s.out);
        // An empty expected text means that standard error is not compared, not that it must be
        // empty.
        if (!s.err.isEmpty()) {
            EXPECT_EQ(r.err, s.err);
        }
    }
}

TEST_F(OfflineTest, TheVectorSealedFileIsShown) {
    // Making the vault first gives the folder that the vector's file is then written into. The
    // file bypasses save(), so the test checks reading of the fixed format and not just a round
    // trip.
    const Vault v = vault();
    const json::Object &sealed = vectors.object(u"sealed_file"_s);
    QFile file(v.folder() + u'/' + sealed.string(u"name"_s));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(sealed.string(u"json"_s).toUtf8());
    file.close();
    const json::Object &asset = vectors.object(u"asset"_s);
    const json::Object &content = vectors.object(u"content"_s);

    const Outcome history = run(common(u"history"_s), key);
    EXPECT_EQ(history.code, 0);
    // value(1) is the first row under the heading, or an empty string if there is none. Splitting
    // on two spaces keeps single spaces inside a title together.
    const QStringList row = history.out.split(u'\n').value(1).split(u"  "_s, Qt::SkipEmptyParts);
    EXPECT_EQ(row, (QStringList{asset.string(u"item"_s), u"vault"_s, u"12"_s, asset.string(u"issuer"_s),
                                content.string(u"title"_s)}));
    const Outcome show =
        run(common(u"show"_s) + QStringList{u"--item"_s, asset.string(u"item"_s), u"--revision"_s, u"12"_s}, key);
    EXPECT_EQ(show.code, 0);
    EXPECT_EQ(show.out, content.string(u"title"_s) + u'\n' + content.string(u"text"_s) + u'\n');
}

TEST_F(OfflineTest, AnEmptyStoreSaysSo) {
    vault();
    const Outcome r = run(common(u"history"_s), key);
    // An empty store is no failure: the code is 0 and the notice goes to standard error, so
    // standard output holds nothing for a script to misread.
    EXPECT_EQ(r.code, 0);
    EXPECT_TRUE(r.out.isEmpty());
    EXPECT_EQ(r.err, u"No revisions in the local store yet.\n"_s);
}

TEST_F(OfflineTest, WithoutAStoreNothingIsCreated) {
    for (const QString &command : {u"identity"_s, u"history"_s}) {
        SCOPED_TRACE(command.toStdString());
        const Outcome r = run(common(command), key);
        EXPECT_EQ(r.code, 1);
        EXPECT_EQ(r.err, noLocalStore + u'\n');
        EXPECT_TRUE(r.out.isEmpty());
        // Checked after each command, because a reading command that left an empty store behind
        // would hide a mistyped key or identifier from then on.
        EXPECT_FALSE(QFileInfo::exists(stores()));
    }
}

TEST_F(OfflineTest, DefaultStoresFolderIsTheApplicationsOne) {
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // Moves the default data folder into the temporary one, so the test neither reads nor changes
    // the stores of whoever runs it.
    environment.insert(u"XDG_DATA_HOME"_s, temp.path());
    vault(); // in temp/Stores, not the default
    const QStringList arguments = {u"identity"_s, u"--project"_s, project, u"--mode"_s, mode, u"--person"_s, person};
    // The same arguments run twice. This first run must fail, which shows that the store in
    // temp/Stores is not picked up; only the store made on the next line lets the second one
    // succeed.
    EXPECT_EQ(run(arguments, key, environment).code, 1);
    Vault(project, mode, person, parseHex(key, 32), temp.path() + u"/Tessaloom/Stores"_s, {});
    const Outcome r = run(arguments, key, environment);
    EXPECT_EQ(r.code, 0) << r.err.toStdString();
    EXPECT_TRUE(r.out.contains(alice.string(u"device"_s)));
}

TEST_F(OfflineTest, GeneratePrintsAPasswordAndNothingElse) {
    const QRegularExpression letters(u"^[A-Za-z]+$"_s);
    // The limits are inclusive: 8 and 128 pass, 7 and 129 do not. The value is given both as a
    // separate argument and after an equals sign.
    const struct {
        const char *name;
        QStringList arguments;
        int code;
        qsizetype length;
        QString err;
    } cases[] = {
        {"default", {}, 0, 20, {}},
        {"shortest", {u"--length"_s, u"8"_s}, 0, 8, {}},
        {"longest", {u"--length=128"_s}, 0, 128, {}},
        {"letters only", {u"--no-symbols"_s, u"--no-digits"_s}, 0, 20, {}},
        {"too short", {u"--length"_s, u"7"_s}, 2, 0, u"A generated password has 8 to 128 characters."_s},
        {"too long", {u"--length"_s, u"129"_s}, 2, 0, u"A generated password has 8 to 128 characters."_s},
        {"not a number", {u"--length"_s, u"twenty"_s}, 2, 0, u"A generated password has 8 to 128 characters."_s},
    };
    QSet<QString> seen;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const Outcome r = run(QStringList{u"generate"_s} + c.arguments, {});
        EXPECT_EQ(r.code, c.code);
        if (c.code != 0) {
            EXPECT_TRUE(r.err.startsWith(c.err)) << r.err.toStdString();
            EXPECT_TRUE(r.out.isEmpty());
            continue;
        }
        // Standard error is not a terminal here: the strength stays off it, and the password alone is out.
        EXPECT_TRUE(r.err.isEmpty()) << r.err.toStdString();
        ASSERT_TRUE(r.out.endsWith(u'\n'));
        const QString password = r.out.chopped(1);
        EXPECT_EQ(password.size(), c.length);
        // Holds in both directions: with --no-digits, which here comes with --no-symbols, there
        // are letters alone, and in the other cases at least one character is not a letter.
        EXPECT_EQ(letters.match(password).hasMatch(), c.arguments.contains(u"--no-digits"_s));
        EXPECT_FALSE(seen.contains(password));
        seen.insert(password);
    }

    const Outcome json = run({u"generate"_s, u"--json"_s, u"--no-symbols"_s}, {});
    ASSERT_EQ(json.code, 0);
    // The variable json hides the namespace in ordinary use, but a name before "::" is looked up
    // only among namespaces, types and templates, so json::Object still works beside json.out.
    const json::Object record = json::parseObject(json.out.trimmed().toUtf8());
    EXPECT_EQ(record.string(u"password"_s).size(), 20);
    // Twenty characters from 52 letters and 10 digits carry 20 × log2(62), about 119.08 bits,
    // given as a whole number.
    EXPECT_EQ(record.integer(u"bits"_s), 119);
}

TEST_F(OfflineTest, UsageErrors) {
    vault();
    // In order: no command, an unknown one, missing options, the key as an option, an option given
    // twice, an option without its value, and show without item and revision. The store exists and
    // the key is right, so only the arguments can be at fault.
    const QList<QStringList> cases = {
        {},
        {u"unknown"_s},
        {u"identity"_s, u"--project"_s, project},
        common(u"identity"_s) + QStringList{u"--key"_s, key},
        common(u"identity"_s) + QStringList{u"--project"_s, project},
        common(u"show"_s) + QStringList{u"--item"_s},
        common(u"show"_s),
    };
    for (const QStringList &arguments : cases) {
        SCOPED_TRACE(arguments.join(u' ').toStdString());
        const Outcome r = run(arguments, key);
        EXPECT_EQ(r.code, 2);
        EXPECT_TRUE(r.out.isEmpty());
        EXPECT_TRUE(r.err.contains(u"Usage: tessaloom-cli"_s));
    }
}

TEST_F(OfflineTest, InvalidIdentifiersAreTheSystemsTexts) {
    const struct {
        QString option, value, err;
    } cases[] = {
        {u"--project"_s, project.toUpper().replace(u"WS-"_s, u"ws-"_s), checkKey},
        {u"--person"_s, person.left(31), checkKey},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.option.toStdString());
        QStringList arguments = common(u"history"_s);
        arguments[arguments.indexOf(c.option) + 1] = c.value;
        const Outcome r = run(arguments, key);
        EXPECT_EQ(r.code, 1);
        EXPECT_EQ(r.err, c.err + u'\n');
    }
}

// A local store has one of three storage modes: any other is named as the mistake it is, before the
// recovery key is read (the web projects' "legacy" has no local store).
TEST_F(OfflineTest, AnUnknownStorageModeIsNamed) {
    // Modes are matched exactly: a capital letter, a trailing space or an empty value is refused
    // like an unknown word. The message repeats the value between quotation marks, where a stray
    // space shows.
    for (const QString &mode : {u"legacy"_s, u"Hybrid"_s, u"cloud "_s, QString()}) {
        SCOPED_TRACE(mode.toStdString());
        QStringList arguments = common(u"history"_s);
        arguments[arguments.indexOf(u"--mode"_s) + 1] = mode;
        const Outcome r = run(arguments, key);
        EXPECT_EQ(r.code, 2);
        EXPECT_TRUE(r.out.isEmpty());
        EXPECT_TRUE(r.err.startsWith(u"“"_s + mode +
                                     u"” is not a storage mode of a local store: give one of hybrid, cloud, private.\n"
                                     u"Usage: tessaloom-cli history"_s))
            << r.err.toStdString();
    }
}

} // namespace

int main(int argc, char **argv) {
    // Lives until the last test has run, so the Qt classes the tests use have an application
    // object throughout.
    QCoreApplication application(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
