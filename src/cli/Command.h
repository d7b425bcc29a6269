// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The table of tessaloom-cli's commands. Each entry says what the command takes (its arguments and
// options, with a line of help for each) and how it runs; the parser, the help texts, the man page and
// the shell completions are all made from this one table, so they cannot drift apart.

#include "vault/Problem.h"

#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

namespace tl::cli {

inline constexpr int exitFailure = 1;
inline constexpr int exitUsage = 2;

struct CommandSpec;

// A malformed command line: exit code 2, the text and a pointer to the help on standard error.
class UsageError : public Failure {
public:
    explicit UsageError(QString detail, const CommandSpec *command = nullptr)
        : detail(std::move(detail)), mCommand(command) {}
    QString text() const override { return detail; }
    // The command whose usage explains it; none for the tool's own.
    const CommandSpec *command() const { return mCommand; }

private:
    QString detail;
    const CommandSpec *mCommand;
};

// What a value is, for the completions.
enum class Completion { none, file, folder, choice };

struct OptionSpec {
    QString name;          // without the leading "--"
    QString value{};       // the value's name ("URL"); empty for a flag
    QString help{};        // one sentence
    bool required = false; // the command cannot run without it
    bool repeatable = false;
    Completion completion = Completion::none;
    QStringList choices{}; // Completion::choice
};

struct ArgumentSpec {
    QString name; // upper case, as the usage shows it
    QString help{};
    Completion completion = Completion::none;
};

class Arguments;
class OnlineSession;
class Output;

enum class Group { account, opening, items, use, sharing, offline };

struct CommandSpec {
    QString name;
    Group group = Group::account;
    QString summary{};     // one line, for the list of commands
    QString description{}; // paragraphs separated by blank lines
    QList<ArgumentSpec> arguments{};
    QList<OptionSpec> options{};
    // Online commands talk to the service (and take --service); signedIn ones resume the remembered
    // login first.
    bool online = true;
    bool signedIn = true;
    // For the list option (files --select): arguments after the command's own join its values.
    QString trailingList{};
    // For a command that runs another (run): what follows "--", as the usage shows it. Everything after
    // the first "--" is that command's, never read as options.
    QString trailingCommand{};
    std::function<void(OnlineSession &, const Arguments &, const Output &)> runOnline{};
    // Instead of runOnline, for a command whose exit status is its own (run: the command's).
    std::function<int(OnlineSession &, const Arguments &, const Output &)> runOnlineWithStatus{};
    std::function<void(const Arguments &, const Output &)> runOffline{};
};

// The options every command takes; --service only the online ones.
QList<OptionSpec> commonOptions(bool online);

// Every command, in the order of the help: account, opening, items, sharing, offline. "show" appears
// twice: the online form and the offline one (chosen by --project).
const QList<CommandSpec> &commands();

// The command's parsed arguments and options.
class Arguments {
public:
    QStringList positionals;
    QMap<QString, QStringList> options; // a flag holds an empty list
    QStringList command;                // after "--", for a command with trailingCommand

    const QString &positional(int index) const { return positionals.at(index); }
    bool flag(const QString &name) const { return options.contains(name); }
    std::optional<QString> value(const QString &name) const;
    // Throws UsageError when the option is missing.
    QString required(const QString &name) const;
    // Throws UsageError unless --revision is a revision number (1 or more).
    std::optional<qint64> revision() const;
    QStringList list(const QString &name) const { return options.value(name); }
    bool hasList(const QString &name) const { return options.contains(name); }
};

// Writes UTF-8 text to standard output.
void print(const QString &text);

// Flushes standard output; false, with the reason on standard error, when some of it could not be
// written (a full disk, a closed pipe), since a script would otherwise take a cut-off listing as whole.
bool outputWritten();

} // namespace tl::cli
