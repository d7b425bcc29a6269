// SPDX-License-Identifier: GPL-3.0-or-later
// The man page and the shell completions are made from the table of commands at build time: each
// names every command and option, the completions work in bash, and cmake --install puts them where
// man and the shells look.

#include "cli/Command.h"
#include "cli/Help.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QSet>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace Qt::Literals::StringLiterals;

namespace {

constexpr int processMs = 60000;
const QString docs = QStringLiteral(TL_CLI_DOCS_DIR);

// A file that can't be opened records a failure without ending the test and yields empty text, so
// the caller's own checks still run and fail after the path has been named.
QString readText(const QString &path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        ADD_FAILURE() << "missing " << path.toStdString();
        return {};
    }
    return QString::fromUtf8(file.readAll());
}

struct Ran {
    int code = -1;
    QString out, err;
};

Ran run(const QString &program, const QStringList &arguments,
        const QProcessEnvironment &environment = QProcessEnvironment::systemEnvironment()) {
    QProcess process;
    process.setProcessEnvironment(environment);
    process.start(program, arguments);
    process.closeWriteChannel();
    if (!process.waitForFinished(processMs))
        process.kill();
    return {process.exitCode(), QString::fromUtf8(process.readAllStandardOutput()),
            QString::fromUtf8(process.readAllStandardError())};
}

// A set, so a name that stands in several table entries is checked once.
QSet<QString> commandNames() {
    QSet<QString> names;
    for (const tl::cli::CommandSpec &command : tl::cli::commands())
        names.insert(command.name);
    return names;
}

TEST(CliDocuments, NameEveryCommandAndOption) {
    struct Document {
        QString file;
        QString optionForm; // how an option "%1" is written in it
    };
    // The forms follow each format's syntax: roff writes a hyphen as \-, and fish declares a long
    // option with -l. The closing [ for zsh and the closing space for fish tie the match to the
    // end of the name, so a longer option that begins the same way does not count.
    const Document documents[] = {
        {u"tessaloom-cli.1"_s, u"\\-\\-%1"_s},
        {u"tessaloom-cli.bash"_s, u"--%1"_s},
        {u"_tessaloom-cli"_s, u"--%1["_s},
        {u"tessaloom-cli.fish"_s, u"-l %1 "_s},
    };
    for (const Document &document : documents) {
        SCOPED_TRACE(document.file.toStdString());
        const QString text = readText(docs + u'/' + document.file);
        // Generated from the same table as the binary's help: never an older copy.
        if (document.file == u"tessaloom-cli.1"_s) {
            EXPECT_EQ(text, tl::cli::manPage());
        }
        for (const tl::cli::CommandSpec &command : tl::cli::commands()) {
            QString name = command.name;
            // In the man page the name must follow the bold macro .B, so a mention in running
            // prose is not enough.
            if (document.file == u"tessaloom-cli.1"_s)
                name = u".B "_s + name;
            EXPECT_TRUE(text.contains(name)) << command.name.toStdString();
            const bool roff = document.file.endsWith(u".1"_s);
            // The common options depend on whether the command is online, so they are added for
            // each command separately.
            for (const tl::cli::OptionSpec &option : command.options + tl::cli::commonOptions(command.online)) {
                // Hyphens inside a name need the roff escape too: an option dry-run would be
                // searched for as \-\-dry\-run. The name is copied first because replace changes
                // the string in place.
                const QString name = roff ? QString(option.name).replace(u"-"_s, u"\\-"_s) : option.name;
                EXPECT_TRUE(text.contains(document.optionForm.arg(name)))
                    << command.name.toStdString() << " --" << option.name.toStdString();
            }
        }
    }
}

// Each command's help: its usage, its one line, then a paragraph that explains it, and never an empty
// paragraph; a name with an online and an offline form says which form each is, in the help and in the
// list of commands.
TEST(CliDocuments, EveryCommandIsExplainedAndItsFormsToldApart) {
    QSet<QString> explained;
    for (const tl::cli::CommandSpec &command : tl::cli::commands()) {
        SCOPED_TRACE(command.name.toStdString());
        EXPECT_FALSE(command.description.trimmed().isEmpty());
        if (explained.contains(command.name))
            continue;
        explained.insert(command.name);
        const QString help = tl::cli::commandHelp(command.name);
        EXPECT_FALSE(help.contains(u"\n\n\n"_s)) << help.toStdString();
        // Words as they read, wherever the lines were wrapped: the summary, then the explanation.
        const QString words = QString(help).replace(u'\n', u' ').simplified();
        const QString opening = command.description.simplified().left(40);
        EXPECT_TRUE(words.contains(command.summary + u' ' + opening)) << help.toStdString();
    }
    const QString show = tl::cli::commandHelp(u"show"_s);
    const qsizetype online = show.indexOf(u"Online, through the service:\n\nUsage: tessaloom-cli show PROJECT ITEM"_s);
    const qsizetype offline = show.indexOf(
        u"Offline, from this computer’s local store (with --project):\n\nUsage: tessaloom-cli show --project"_s);
    EXPECT_TRUE(online == 0 && offline > online) << show.toStdString();

    const QString overview = tl::cli::overviewHelp();
    EXPECT_TRUE(overview.contains(u"  show        Print an item’s title and text (online: show PROJECT ITEM).\n"_s))
        << overview.toStdString();
    EXPECT_TRUE(overview.contains(u"  show        Print a revision from a local store (offline: show --project\n"
                                  u"              PROJECT-ID …).\n"_s))
        << overview.toStdString();
}

TEST(CliDocuments, TheManPageFormatsWithoutWarnings) {
    if (QStandardPaths::findExecutable(u"groff"_s).isEmpty())
        GTEST_SKIP() << "groff is not installed";
    const Ran formatted =
        run(u"groff"_s, {u"-man"_s, u"-Tutf8"_s, u"-ww"_s, u"-P-cbou"_s, docs + u"/tessaloom-cli.1"_s});
    EXPECT_EQ(formatted.code, 0);
    EXPECT_TRUE(formatted.err.isEmpty()) << formatted.err.toStdString();
    for (const QString &name : commandNames())
        EXPECT_TRUE(formatted.out.contains(name)) << name.toStdString();
}

// What bash offers at a few points of a command line, from the installed completion function.
TEST(CliDocuments, BashCompletesCommandsOptionsAndValues) {
    // Several offers are joined by spaces in the order the function returns them, so order counts.
    // The --json and --service lines check that options before the command, and the value URL, are
    // not taken for the command itself. The line ending in a space asks for the value of --kind
    // with nothing typed yet.
    const struct {
        QString line; // the words before the cursor, the last one being completed
        QString offered;
    } cases[] = {
        {u"tessaloom-cli lo"_s, u"login logout"_s},
        {u"tessaloom-cli --json pro"_s, u"projects"_s},
        {u"tessaloom-cli --service URL ite"_s, u"items"_s},
        {u"tessaloom-cli help sa"_s, u"save"_s},
        {u"tessaloom-cli save ws-x --ti"_s, u"--title"_s},
        {u"tessaloom-cli save ws-x --kind "_s, u"vault context"_s},
        {u"tessaloom-cli create Name --storage p"_s, u"private"_s},
        {u"tessaloom-cli --ver"_s, u"--version"_s},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.line.toStdString());
        // The third argument to bash becomes $0, so $1 is the completion file and $2 the line.
        // Splitting drops a trailing space, so an empty word is appended for it. For
        // "tessaloom-cli save ws-x --kind " that gives five words and a cursor index of 4, the
        // empty one.
        const QString script = u"source \"$1\"; read -ra COMP_WORDS <<< \"$2\"; [[ $2 == *' ' ]] && COMP_WORDS+=(''); "
                               u"COMP_CWORD=$((${#COMP_WORDS[@]} - 1)); _tessaloom_cli; echo \"${COMPREPLY[*]}\""_s;
        const Ran completed = run(u"bash"_s, {u"-c"_s, script, u"bash"_s, docs + u"/tessaloom-cli.bash"_s, c.line});
        EXPECT_EQ(completed.code, 0) << completed.err.toStdString();
        EXPECT_EQ(completed.out.trimmed(), c.offered);
    }
}

TEST(CliDocuments, InstallPutsThemWhereManAndTheShellsLook) {
    QTemporaryDir root;
    ASSERT_TRUE(root.isValid());
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(u"DESTDIR"_s, root.path());
    const Ran installed =
        run(u"cmake"_s,
            {u"--install"_s, QStringLiteral(TL_BUILD_DIR), u"--component"_s, u"cli"_s, u"--prefix"_s, u"/usr"_s},
            environment);
    ASSERT_EQ(installed.code, 0) << installed.err.toStdString();
    for (const QString &path : {u"/usr/bin/tessaloom-cli"_s, u"/usr/share/man/man1/tessaloom-cli.1"_s,
                                u"/usr/share/bash-completion/completions/tessaloom-cli"_s,
                                u"/usr/share/zsh/vendor-completions/_tessaloom-cli"_s,
                                u"/usr/share/fish/vendor_completions.d/tessaloom-cli.fish"_s})
        EXPECT_TRUE(QFile::exists(root.path() + path)) << path.toStdString();
}

} // namespace
