// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The online commands of tessaloom-cli: the account calls of project home and the work on a project,
// each one operation of the same Model the application uses, in a process of its own.

#include "Command.h"
#include "OnlineSession.h"
#include "Parser.h"
#include "Terminal.h"

#include <QList>
#include <QString>

#include <optional>

namespace tl::cli {

QList<CommandSpec> accountCommands();
QList<CommandSpec> projectCommands();
// run and context: credentials used without being shown, and what an assistant may read.
QList<CommandSpec> usingCommands();
QList<CommandSpec> sharingCommands();

// The service's address: --service, else TESSALOOM_SERVICE, else the remembered login's, else the
// build's. source says where it came from, for a refusal of a malformed one.
struct ServiceAddress {
    QString address;
    QString source; // empty for the built-in one
};
ServiceAddress chooseService(const std::optional<QString> &given);

// Runs an online command to its exit code; a refusal's text goes to standard error.
int runOnline(const CommandSpec &command, const Invocation &invocation);

} // namespace tl::cli
