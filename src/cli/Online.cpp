// SPDX-License-Identifier: GPL-3.0-or-later
#include "Online.h"

#include "Hints.h"
#include "Settings.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>

#include <cstdio>

#include <sys/stat.h>

using namespace Qt::Literals::StringLiterals;

namespace tl::cli {

namespace {

const char *const serviceVariable = "TESSALOOM_SERVICE";
constexpr mode_t privateFolder = 0700;

} // namespace

// The first source that is present wins, and the address itself is not checked here. An empty
// environment variable counts as unset and falls through, while an empty --service is still taken
// as given.
ServiceAddress chooseService(const std::optional<QString> &given) {
    if (given)
        return {*given, u"--service"_s};
    const QString environment = qEnvironmentVariable(serviceVariable);
    if (!environment.isEmpty())
        return {environment, QString::fromLatin1(serviceVariable)};
    if (const std::optional<QString> remembered = rememberedService())
        return {*remembered, QCoreApplication::translate("Tessaloom", "the remembered login")};
    return {defaultService, QString()};
}

int runOnline(const CommandSpec &command, const Invocation &invocation) {
    const Output output(invocation.json);
    // Online commands write below the home they were given; the offline ones never create it.
    if (invocation.home)
        ::mkdir(QFile::encodeName(QDir::homePath()).constData(), privateFolder);
    const ServiceAddress service = chooseService(invocation.service);
    try {
        std::unique_ptr<OnlineSession> session;
        try {
            session = std::make_unique<OnlineSession>(service.address);
        } catch (const Problem &refused) {
            // The built-in address has no source to name, so its refusal goes on unchanged. For
            // another address the message gains where it came from and what it was.
            if (service.source.isEmpty())
                throw;
            throw Problem(refused.text() + QCoreApplication::translate("Tessaloom", " Given by ") + service.source +
                          u": "_s + service.address);
        }
        // A command that clears signedIn, as login and logout do, gets the session unresumed.
        if (command.signedIn)
            session->resume();
        if (command.runOnlineWithStatus) {
            const int status = command.runOnlineWithStatus(*session, invocation.arguments, output);
            // The session ends before the output is judged; output that could not be written turns
            // even a status of 0 into exitFailure.
            session.reset();
            return outputWritten() ? status : exitFailure;
        }
        command.runOnline(*session, invocation.arguments, output);
        session.reset();
        return outputWritten() ? 0 : exitFailure;
    } catch (const UsageError &) {
        // Caught ahead of Failure so that a usage error leaves this function instead of becoming
        // exitFailure here.
        throw;
    } catch (const Failure &failure) {
        // Flushed first so that output already produced comes before the message when both streams
        // share a terminal.
        std::fflush(stdout);
        writeError(withTerminalHints(failure.text()));
        return exitFailure;
    }
}

} // namespace tl::cli
