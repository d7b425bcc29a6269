// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Everything that explains the commands, made from the table: the help texts, the man page and the
// bash, zsh and fish completions.

#include "Command.h"

#include <QString>

namespace tl::cli {

// The tool's help: what it is, each command in one line, the common options, exit codes.
QString overviewHelp();
// A command's help: usage, what it does, every argument and option; both forms of "show".
QString commandHelp(const QString &name);
// "tessaloom-cli NAME ARGUMENTS [--option VALUE] …"
QString usageLine(const CommandSpec &command);
// "tessaloom-cli 0.1.0"
QString versionText();

QString manPage();
QString bashCompletion();
QString zshCompletion();
QString fishCompletion();

} // namespace tl::cli
