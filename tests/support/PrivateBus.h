// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// A private D-Bus daemon in a temporary directory, with no service files (nothing is ever activated)
// and a policy that lets anyone own any name, and optionally a throw-away gnome-keyring on it. Both
// are stopped (by their own pids) when the fixture goes.

#include <QDBusConnection>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

namespace tl::test {

class PrivateBus {
public:
    PrivateBus();
    ~PrivateBus();
    PrivateBus(const PrivateBus &) = delete;
    PrivateBus &operator=(const PrivateBus &) = delete;

    bool running() const { return !address.isEmpty(); }
    QString address;
    // The temporary directory of the bus (its socket lives here); removed with the fixture.
    QString directory() const { return scratch.path(); }

    // A connection of this process to the bus, under a name unique to this fixture.
    QDBusConnection connect(const QString &name);

    // Starts gnome-keyring's secret service on the bus with an unlocked login keyring in a temporary
    // HOME; false when it could not be started.
    bool startKeyring();
    // The environment for a child process that should see this bus (and its keyring) as its session.
    QProcessEnvironment childEnvironment() const;

private:
    QTemporaryDir scratch;
    QProcess daemon;
    QProcess keyring;
    QStringList connections;
};

} // namespace tl::test
