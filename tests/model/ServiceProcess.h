/*
 * Runs one binary in two ways: short tool runs that add accounts or print codes, and one
 * long-lived server. They meet only in the temporary folder passed to both as --data, so accounts
 * added by a tool run are there for the server. Call base() after start(), which learns the port
 * the server was given. Failed runs and starts surface as std::runtime_error.
 */
#pragma once

// The development service as a child process on a free loopback port, with its own data folder and
// short lifetimes, for the end-to-end sign-in tests.

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <QUrl>

#include <gtest/gtest.h>

#include <chrono>
#include <stdexcept>

namespace tl::test {

using namespace Qt::Literals::StringLiterals;

class ServiceProcess {
public:
    // Bounds each single wait, not a whole call: start() can spend it once on launching and about
    // once more on the port.
    static constexpr int waitMilliseconds = 10000;

    explicit ServiceProcess(QString binary) : binary(std::move(binary)) {
        if (!data.isValid())
            throw std::runtime_error("no temporary folder for the service");
    }
    ~ServiceProcess() {
        if (server.state() != QProcess::NotRunning) {
            server.terminate();
            if (!server.waitForFinished(waitMilliseconds))
                server.kill();
            // Returns at once if the server has already ended. After kill() it waits for the end,
            // because the data folder is removed only after this body.
            server.waitForFinished(waitMilliseconds);
        }
    }

    // Adds an account with an authenticator (before start()).
    void addAccount(const QString &email, const QByteArray &password, bool admin = false) {
        QStringList arguments{u"account"_s, u"add"_s, email, u"--data"_s, data.path()};
        if (admin)
            arguments.append(u"--admin"_s);
        run(arguments, password);
    }

    // The current authenticator code of the account.
    QString code(const QString &email) {
        return QString::fromUtf8(run({u"account"_s, u"code"_s, email, u"--data"_s, data.path()})).trimmed();
    }

    // Listening on port 0 lets the system pick a free port, which the server then writes to the
    // port file. The file is polled every 20 ms, at most 500 times; a missing, empty or
    // non-numeric file counts as not ready yet.
    void start(const QString &sessionIdle) {
        const QString portFile = data.filePath(u"port"_s);
        server.start(binary, {u"serve"_s, u"--data"_s, data.path(), u"--listen"_s, u"127.0.0.1:0"_s,
                              u"--port-file"_s, portFile, u"--session-idle"_s, sessionIdle});
        if (!server.waitForStarted(waitMilliseconds))
            throw std::runtime_error("the service did not start");
        for (int waited = 0; waited < waitMilliseconds; waited += 20) {
            QFile file(portFile);
            if (file.open(QIODevice::ReadOnly)) {
                const int number = file.readAll().trimmed().toInt();
                if (number > 0) {
                    port = number;
                    return;
                }
            }
            // A server that has exited will never write its port, so the loop ends early.
            if (server.state() == QProcess::NotRunning)
                break;
            QThread::msleep(20);
        }
        throw std::runtime_error("the service did not tell its port");
    }

    QUrl base() const { return QUrl(u"http://127.0.0.1:%1/v1/"_s.arg(port)); }

private:
    QByteArray run(const QStringList &arguments, const QByteArray &input = {}) {
        QProcess process;
        process.start(binary, arguments);
        if (!process.waitForStarted(waitMilliseconds))
            throw std::runtime_error("the service tool did not start");
        process.write(input);
        // Closing the channel gives the tool an end of input; without it, a tool reading to the
        // end would wait until the timeout.
        process.closeWriteChannel();
        if (!process.waitForFinished(waitMilliseconds) || process.exitCode() != 0)
            throw std::runtime_error("the service tool failed: " + process.readAllStandardError().toStdString());
        return process.readAllStandardOutput();
    }

    QString binary;
    QTemporaryDir data;
    QProcess server;
    int port = 0;
};

} // namespace tl::test
