// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Reading a command line against the table of commands: the command (wherever the common options
// stand), its arguments, and its options as "--name value" or "--name=value".

#include "Command.h"

#include <QString>
#include <QStringList>

#include <optional>

namespace tl::cli {

struct Invocation {
    enum class Kind { run, help, version };
    Kind kind = Kind::run;
    // The command to run, or whose help to show (none: the tool's own help).
    const CommandSpec *command = nullptr;
    // The help goes to standard error with exit code 2: no command was given.
    bool helpAsError = false;
    Arguments arguments;
    bool json = false;
    std::optional<QString> home;
    std::optional<QString> service;
};

// arguments: the command line without the program's name. Throws UsageError.
Invocation parseCommandLine(const QStringList &arguments);

// The command of that name; for "show", the offline form when offline is true.
const CommandSpec *findCommand(const QString &name, bool offline = false);

// The candidate nearest to given (a typing slip or a unique beginning), or an empty string when none
// is near enough to be meant.
QString nearest(const QString &given, const QStringList &candidates);

} // namespace tl::cli
