// SPDX-License-Identifier: GPL-3.0-or-later
// The built development service as a separate process on a free loopback port, for end-to-end tests.
#pragma once

#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <memory>
#include <vector>

namespace tl::test {

// Short lifetimes, in seconds, passed to `serve`; zero keeps the service's default.
struct DevServiceLifetimes {
    int sessionIdle = 0;
    int challenge = 0;
    int remember = 0;
    int grant = 0;
    int relayWait = 0;
};

class DevService {
public:
    using Lifetimes = DevServiceLifetimes;
    struct Account {
        QString secret; // base32 TOTP secret
        QString uri;    // otpauth URI
        QString output;
    };
    struct Invitation {
        QString email;
        QString key;
    };

    // Starts the service and waits for its port file; throws std::runtime_error when it does not come up.
    // Its store is a data folder of its own and, when the tests run against PostgreSQL
    // (support/Postgres.h), a database of its own, dropped with it.
    explicit DevService(Lifetimes lifetimes = {});
    // A further instance on the same store (data folder and database) as `first`, which must outlive it.
    DevService(const DevService &first, Lifetimes lifetimes = {});
    DevService(const DevService &) = delete;
    DevService &operator=(const DevService &) = delete;
    // Stops the process (SIGTERM, then SIGKILL).
    ~DevService();

    int port() const { return port_; }
    qint64 pid() const { return process_.processId(); }
    // Ends the process at once, as a crash would: nothing of its own is cleaned up.
    void kill();
    QString baseUrl() const;     // "http://127.0.0.1:PORT/v1/"
    QString accountPage() const; // "http://127.0.0.1:PORT/account"
    QString dataDir() const { return data_; }
    QString database() const { return database_; } // the PostgreSQL URI, or empty for SQLite

    // Admin commands against the same data folder; each throws when the command fails.
    Account addAccount(const QString &email, const QString &password, bool admin = false, bool authenticator = true);
    // The account's current code, or the next step's, for a second sign-in within the same step.
    QString code(const QString &email, bool next = false);
    std::vector<Invitation> outbox();
    void pause(const QString &project);
    void resume(const QString &project);
    // Runs `tessaloom-service ARGS --data DIR [--database URI]` with the input on stdin and returns its
    // standard output.
    QString run(const QStringList &arguments, const QByteArray &input = {});

private:
    void start(const Lifetimes &lifetimes);
    QStringList storeArguments() const;

    QTemporaryDir own_;
    QString data_;
    QString database_;
    bool ownsDatabase_ = false;
    QProcess process_;
    int port_ = 0;
};

} // namespace tl::test
