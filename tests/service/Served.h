// SPDX-License-Identifier: GPL-3.0-or-later
// The built service binary started by a test with options of its own, its standard error kept in a file.
#pragma once

#include <string>

#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

namespace tl::service::test {

// Runs `tessaloom-service ARGS` to its end; its standard input gets `input`.
struct Ran {
    int status = -1;
    std::string out;
    std::string error;
};
Ran runService(const QStringList &arguments, const QByteArray &input = {});

class Served {
public:
    // `serve --listen 127.0.0.1:0 --data DIR` and the extra arguments; waits for the port.
    explicit Served(const QStringList &extra = {}, const QString &data = {});
    ~Served();
    Served(const Served &) = delete;
    Served &operator=(const Served &) = delete;

    int port() const { return port_; }
    QString data() const { return data_; }
    // Adds an account with an authenticator; returns its secret.
    std::string addAccount(const std::string &email, const std::string &password);
    // SIGTERM, and waits for the process to end.
    void stop();
    std::string errors() const;

private:
    QTemporaryDir dir_;
    QString data_;
    QProcess process_;
    int port_ = 0;
};

} // namespace tl::service::test
