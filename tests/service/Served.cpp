// SPDX-License-Identifier: GPL-3.0-or-later
#include "Served.h"

#include <stdexcept>

#include <QDeadlineTimer>
#include <QFile>
#include <QThread>

namespace tl::service::test {
namespace {

// Limits both the wait for the port at start and the wait for a polite exit in stop().
constexpr int startLimitMs = 15000;
constexpr int commandLimitMs = 30000;
constexpr int pollMs = 10;

} // namespace

Ran runService(const QStringList &arguments, const QByteArray &input) {
    QProcess process;
    process.start(QStringLiteral(TL_SERVICE_BINARY), arguments);
    process.write(input);
    // Closing the channel gives the command end of input once the bytes are written; one that
    // reads to the end would otherwise wait until the limit.
    process.closeWriteChannel();
    if (!process.waitForFinished(commandLimitMs)) {
        process.kill();
        process.waitForFinished();
    }
    // A command that crashed or was killed at the limit has no exit code of its own and reports
    // -1.
    return {process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1,
            process.readAllStandardOutput().toStdString(), process.readAllStandardError().toStdString()};
}

Served::Served(const QStringList &extra, const QString &data)
    : data_(data.isEmpty() ? dir_.filePath(QStringLiteral("data")) : data) {
    if (!dir_.isValid())
        throw std::runtime_error("No temporary folder");
    // Listening on port 0 lets the system pick a free port, and the service reports its choice
    // through this file.
    const QString portFile = dir_.filePath(QStringLiteral("port"));
    process_.setStandardErrorFile(dir_.filePath(QStringLiteral("errors")));
    process_.setStandardOutputFile(QProcess::nullDevice());
    process_.start(QStringLiteral(TL_SERVICE_BINARY),
                   QStringList{QStringLiteral("serve"), QStringLiteral("--listen"), QStringLiteral("127.0.0.1:0"),
                               QStringLiteral("--port-file"), portFile, QStringLiteral("--data"), data_} +
                       extra);
    QDeadlineTimer deadline(startLimitMs);
    while (!deadline.hasExpired() && process_.state() != QProcess::NotRunning) {
        QFile file(portFile);
        if (file.open(QIODevice::ReadOnly)) {
            // A file that is still empty converts to 0, which counts as not ready, and the loop
            // polls again.
            port_ = file.readAll().trimmed().toInt();
            if (port_ > 0)
                return;
        }
        QThread::msleep(pollMs);
    }
    // The destructor does not run when a constructor throws, so the process is stopped here.
    // Stopping first also lets errors() read what it wrote while shutting down.
    stop();
    throw std::runtime_error("The service did not start: " + errors());
}

Served::~Served() { stop(); }

std::string Served::addAccount(const std::string &email, const std::string &password) {
    const Ran ran = runService({QStringLiteral("account"), QStringLiteral("add"), QString::fromStdString(email),
                                QStringLiteral("--data"), data_},
                               QByteArray::fromStdString(password));
    const auto at = ran.out.find("Authenticator secret: ");
    if (ran.status != 0 || at == std::string::npos)
        throw std::runtime_error("account add failed: " + ran.error);
    // The label is 22 characters long, its trailing space included, so the secret starts right
    // after it and runs to the end of the line.
    const auto start = at + 22;
    return ran.out.substr(start, ran.out.find('\n', start) - start);
}

void Served::stop() {
    // Makes a second call harmless, as when a test stops the service before the destructor does.
    if (process_.state() == QProcess::NotRunning)
        return;
    // Asks the process to exit and kills it only if it is still running after the limit.
    process_.terminate();
    if (!process_.waitForFinished(startLimitMs)) {
        process_.kill();
        process_.waitForFinished();
    }
}

std::string Served::errors() const {
    QFile file(dir_.filePath(QStringLiteral("errors")));
    // Gives an empty string when the file cannot be opened, so building an error message does not
    // itself fail.
    return file.open(QIODevice::ReadOnly) ? file.readAll().toStdString() : std::string();
}

} // namespace tl::service::test
