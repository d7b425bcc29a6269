// SPDX-License-Identifier: GPL-3.0-or-later
// tessaloom-cli: reads the command line against the table of commands, then runs one command; secrets
// come from standard input, never an argument.

#include "Command.h"
#include "CopyWait.h"
#include "Help.h"
#include "Hints.h"
#include "Online.h"
#include "Parser.h"
#include "Terminal.h"

#include "platform/Quiet.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

#include <cstdio>

using namespace Qt::Literals::StringLiterals;
using namespace tl::cli;

namespace {

// Parsing comes first and can end the process with help, the version or a usage error before an
// application object exists. For a run, main redirects the home folders if asked, silences
// diagnostics, builds the application and hands the command to the offline or online runner. Usage
// errors travel up as exceptions to main, which gives them their text and exit code through
// usageFailure, while runOffline reports a tl::Failure itself.
const QString dataBelowHome = u"/.local/share"_s;
const QString configBelowHome = u"/.config"_s;

void printError(const QString &text) {
    const QByteArray bytes = text.toUtf8() + '\n';
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stderr);
}

int usageFailure(const UsageError &error, const CommandSpec *command) {
    QString text = error.text();
    // Null when the error belongs to no command; there is then no usage line to quote, so the text
    // points to the list of commands.
    if (command)
        text += u"\nUsage: "_s + usageLine(*command) +
                QCoreApplication::translate("Tessaloom", "\nRun “tessaloom-cli ") + command->name +
                QCoreApplication::translate("Tessaloom", " --help” for its arguments and options.");
    else
        text += QCoreApplication::translate("Tessaloom", "\nUsage: tessaloom-cli COMMAND [ARGUMENTS] [OPTIONS]\nRun "
                                                         "“tessaloom-cli --help” for the list of commands.");
    printError(text);
    return exitUsage;
}

// Points HOME and the XDG data and configuration folders below home, before anything reads them, so
// that two people can use one machine.
void useHome(const QString &home) {
    // Made absolute because a relative HOME would change its meaning with the working directory.
    // From /tmp, "a/../b" becomes /tmp/b, with its data in /tmp/b/.local/share.
    const QString absolute = QDir::cleanPath(QFileInfo(home).absoluteFilePath());
    qputenv("HOME", QFile::encodeName(absolute));
    qputenv("XDG_DATA_HOME", QFile::encodeName(absolute + dataBelowHome));
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(absolute + configBelowHome));
}

int runOffline(const CommandSpec &command, const Invocation &invocation) {
    const Output output(invocation.json);
    try {
        command.runOffline(invocation.arguments, output);
        // Returning normally is not enough for exit code 0: outputWritten() must hold as well.
        return outputWritten() ? 0 : exitFailure;
    } catch (const UsageError &) {
        // Passed on ahead of the tl::Failure handler, so that main can add the usage line and
        // return exitUsage.
        throw;
    } catch (const tl::Failure &failure) {
        // Anything still buffered for standard output goes out before the error, which keeps the
        // order when both streams end in one terminal or file.
        std::fflush(stdout);
        printError(withTerminalHints(failure.text()));
        return exitFailure;
    }
}

} // namespace

int main(int argc, char **argv) {
    QStringList arguments;
    for (int i = 1; i < argc; ++i)
        arguments.append(QString::fromLocal8Bit(argv[i]));
    Invocation invocation;
    try {
        invocation = parseCommandLine(arguments);
    } catch (const UsageError &error) {
        return usageFailure(error, error.command());
    }
    switch (invocation.kind) {
    case Invocation::Kind::version: print(versionText() + u'\n'); return outputWritten() ? 0 : exitFailure;
    case Invocation::Kind::help: {
        const QString text = invocation.command ? commandHelp(invocation.command->name) : overviewHelp();
        if (invocation.helpAsError) {
            printError(text);
            return exitUsage;
        }
        print(text);
        return outputWritten() ? 0 : exitFailure;
    }
    case Invocation::Kind::run: break;
    }

    if (invocation.home)
        useHome(*invocation.home);
    tl::silenceDiagnostics();
    // Declared outside the try block so that the application lives until the command has finished.
    std::unique_ptr<QCoreApplication> application;
    try {
        application = makeApplication(invocation, argc, argv);
    } catch (const tl::Failure &refused) {
        printError(refused.text());
        return exitFailure;
    }
    const CommandSpec &command = *invocation.command;
    try {
        return command.online ? runOnline(command, invocation) : runOffline(command, invocation);
    } catch (const UsageError &error) {
        // An error that names no command gets the one being run, so its usage line is still shown.
        return usageFailure(error, error.command() ? error.command() : &command);
    }
}
