// SPDX-License-Identifier: GPL-3.0-or-later
#include "DevService.h"

#include "HelperProcess.h"
#include "Postgres.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QThread>
#include <stdexcept>

namespace tl::test {
namespace {

using namespace Qt::Literals::StringLiterals;

// Runs the service binary as a child process for tests and drives its command line. A constructor
// settles the data folder and database, then start() launches "serve" on a free port and polls a
// file until the port appears there; the page addresses are built from that port. The other
// commands run as separate short processes on the same store, and their text output is parsed
// here. Failures are thrown as std::runtime_error.
constexpr int startLimitMs = 15000;
// Applied to starting and to finishing separately, so one command may take up to twice this long.
constexpr int commandLimitMs = 30000;
constexpr int stopLimitMs = 5000;
constexpr int pollMs = 10;

// Without the service in the build this still compiles, and the tests that need it fail when they
// run, with the reason.
QString binary() {
#ifdef TL_SERVICE_BINARY
    return QString::fromUtf8(TL_SERVICE_BINARY);
#else
    throw std::runtime_error("The development service was not built (TL_SERVICE_BINARY is not defined).");
#endif
}

} // namespace

DevService::DevService(Lifetimes lifetimes) {
    if (!own_.isValid())
        throw std::runtime_error("No temporary folder for the development service");
    data_ = own_.filePath(u"data"_s);
    if (postgresWanted()) {
        if (const std::string why = postgresUnavailable(); !why.empty())
            throw std::runtime_error(why);
        database_ = QString::fromStdString(createDatabase());
        // Set only once the database exists; it makes this object the one that drops it.
        ownsDatabase_ = true;
    }
    start(lifetimes);
}

// A second service on the first one's store. The object has a temporary folder of its own for its
// port file but does not take over the database, so the first has to outlive it: its destructor
// drops the database they share.
DevService::DevService(const DevService &first, Lifetimes lifetimes) : data_(first.data_), database_(first.database_) {
    if (!own_.isValid())
        throw std::runtime_error("No temporary folder for the development service");
    start(lifetimes);
}

// Used both for "serve" and for the single commands, which keeps them all on one store.
QStringList DevService::storeArguments() const {
    QStringList arguments{u"--data"_s, data_};
    if (!database_.isEmpty())
        arguments << u"--database"_s << database_;
    return arguments;
}

void DevService::start(const Lifetimes &lifetimes) {
    // Kept outside the data folder, so that two services sharing the data do not overwrite each
    // other's port.
    const QString portFile = own_.filePath(u"port"_s);
    // Port 0 lets the system choose a free one, so several services can run side by side.
    QStringList arguments =
        QStringList{u"serve"_s, u"--listen"_s, u"127.0.0.1:0"_s, u"--port-file"_s, portFile} + storeArguments();
    const std::pair<const char *, int> flags[] = {{"--session-idle", lifetimes.sessionIdle},
                                                  {"--challenge-lifetime", lifetimes.challenge},
                                                  {"--remember-lifetime", lifetimes.remember},
                                                  {"--grant-lifetime", lifetimes.grant},
                                                  {"--relay-wait", lifetimes.relayWait}};
    // A lifetime of zero or less leaves its flag out, and the service keeps its own default; 2 for
    // sessionIdle adds "--session-idle 2".
    for (const auto &[flag, seconds] : flags)
        if (seconds > 0)
            arguments << QString::fromLatin1(flag) << QString::number(seconds);
    process_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process_.start(binary(), arguments);
    if (!process_.waitForStarted(startLimitMs))
        throw std::runtime_error("The development service did not start");
    QDeadlineTimer deadline(startLimitMs);
    while (!deadline.hasExpired()) {
        QFile file(portFile);
        if (file.open(QIODevice::ReadOnly)) {
            bool ok = false;
            port_ = QString::fromLatin1(file.readAll()).trimmed().toInt(&ok);
            // The file can be there before its content is: an empty one fails the conversion, and
            // the loop tries again.
            if (ok && port_ > 0)
                return;
        }
        if (process_.state() == QProcess::NotRunning)
            break;
        QThread::msleep(pollMs);
    }
    // start() runs inside the constructors, and the destructor is not called for an object whose
    // constructor throws, so the child is ended here.
    process_.kill();
    process_.waitForFinished(stopLimitMs);
    throw std::runtime_error("The development service did not report its port");
}

DevService::~DevService() {
    // The service goes first, since PostgreSQL does not normally drop a database that still has
    // connections.
    stopHelper(process_, stopLimitMs);
    if (ownsDatabase_) {
        // An exception leaving a destructor would end the whole test program.
        try {
            dropDatabase(database_.toStdString());
        } catch (const std::exception &) {
            // The cluster goes with the test run.
        }
    }
}

// Ends the service abruptly, with no chance to shut down in order, and waits so that it is
// normally gone on return. The store stays.
void DevService::kill() {
    process_.kill();
    process_.waitForFinished(stopLimitMs);
}

QString DevService::baseUrl() const { return u"http://127.0.0.1:%1/v1/"_s.arg(port_); }

QString DevService::accountPage() const { return u"http://127.0.0.1:%1/account"_s.arg(port_); }

QString DevService::run(const QStringList &arguments, const QByteArray &input) {
    QProcess command;
    command.start(binary(), arguments + storeArguments());
    if (!command.waitForStarted(commandLimitMs))
        throw std::runtime_error("The service command did not start");
    command.write(input);
    // Closing the channel gives the command its end of input; one that reads to the end would
    // otherwise wait until the limit.
    command.closeWriteChannel();
    if (!command.waitForFinished(commandLimitMs)) {
        command.kill();
        command.waitForFinished(stopLimitMs);
        throw std::runtime_error("The service command did not finish");
    }
    const QString output = QString::fromUtf8(command.readAllStandardOutput());
    // The exit code means something only after a normal exit, so a crash is checked for first.
    if (command.exitStatus() != QProcess::NormalExit || command.exitCode() != 0)
        throw std::runtime_error("Service command failed: " +
                                 QString::fromUtf8(command.readAllStandardError()).toStdString());
    return output;
}

DevService::Account DevService::addAccount(const QString &email, const QString &password, bool admin,
                                           bool authenticator) {
    QStringList arguments{u"account"_s, u"add"_s, email};
    if (admin)
        arguments << u"--admin"_s;
    if (!authenticator)
        arguments << u"--no-authenticator"_s;
    Account account;
    // The password travels over standard input and does not appear among the process arguments.
    account.output = run(arguments, password.toUtf8());
    for (const QString &line : account.output.split(u'\n')) {
        if (line.startsWith(u"Authenticator secret: "_s))
            account.secret = line.mid(22).trimmed();
        else if (line.startsWith(u"otpauth://"_s))
            account.uri = line.trimmed();
    }
    return account;
}

QString DevService::code(const QString &email, bool next) {
    QStringList arguments{u"account"_s, u"code"_s, email, u"--development"_s};
    if (next)
        arguments.append(u"--next"_s);
    return run(arguments).trimmed();
}

std::vector<DevService::Invitation> DevService::outbox() {
    std::vector<Invitation> pending;
    for (const QString &line : run({u"outbox"_s}).split(u'\n', Qt::SkipEmptyParts)) {
        const QStringList parts = line.split(u' ');
        // A pending invitation is a line of exactly two fields with one space between them; other
        // lines are passed over.
        if (parts.size() == 2)
            pending.push_back({parts[0], parts[1]});
    }
    return pending;
}

// Acts on the store from a process of its own, beside the running service; a command that fails
// throws from run().
void DevService::pause(const QString &project) { run({u"project"_s, u"pause"_s, project}); }

void DevService::resume(const QString &project) { run({u"project"_s, u"resume"_s, project}); }

} // namespace tl::test
