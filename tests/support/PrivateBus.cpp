// SPDX-License-Identifier: GPL-3.0-or-later
#include "PrivateBus.h"

#include "HelperProcess.h"

#include <QDir>
#include <QFile>

using namespace Qt::Literals::StringLiterals;

namespace tl::test {

namespace {
// Runs dbus-daemon on a configuration written to the scratch directory and takes the address from
// the line it prints; any failure before that leaves address empty, which is what running() tests.
// The keyring is a second child that finds the bus through childEnvironment(), so it can start
// only after the daemon. Teardown goes the other way: connections, keyring, daemon.
const QByteArray keyringPassword = "private-bus-keyring"_ba;

// With unix:dir the daemon chooses the socket's name inside the directory itself, so the full
// address is known only from its output.
QByteArray configuration(const QString &directory) {
    return R"(<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>session</type>
  <listen>unix:dir=)"_ba +
           directory.toUtf8() + R"(</listen>
  <auth>EXTERNAL</auth>
  <policy context="default">
    <allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/>
    <allow own="*"/>
  </policy>
</busconfig>
)"_ba;
}
} // namespace

PrivateBus::PrivateBus() {
    if (!scratch.isValid())
        return;
    const QString config = scratch.filePath(u"bus.conf"_s);
    QFile file(config);
    if (!file.open(QIODevice::WriteOnly) || file.write(configuration(scratch.path())) < 0)
        return;
    // Closing flushes the buffered text; the daemon must find the whole configuration when it
    // starts.
    file.close();
    daemon.setProcessChannelMode(QProcess::SeparateChannels);
    daemon.setStandardErrorFile(QProcess::nullDevice());
    // Without --nofork the daemon could detach, and stopHelper() would no longer hold the process
    // that serves the bus.
    daemon.start(u"dbus-daemon"_s, {u"--config-file="_s + config, u"--nofork"_s, u"--print-address=1"_s});
    QByteArray line;
    if (!daemon.waitForStarted(helperBoundMs) || !readHelperLine(daemon, line))
        return;
    address = QString::fromUtf8(line);
}

PrivateBus::~PrivateBus() {
    // Qt keeps named connections for the whole process, so they would outlive this object unless
    // disconnected by name.
    for (const QString &name : connections)
        QDBusConnection::disconnectFromBus(name);
    stopHelper(keyring);
    stopHelper(daemon);
}

QDBusConnection PrivateBus::connect(const QString &name) {
    connections.append(name);
    return QDBusConnection::connectToBus(address, name);
}

// Starts from the test's own environment, then drops the display variables and moves the home and
// XDG folders into the scratch directory, so a child does not use the user's own settings or
// keyrings through them.
QProcessEnvironment PrivateBus::childEnvironment() const {
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.remove(u"DISPLAY"_s);
    environment.remove(u"WAYLAND_DISPLAY"_s);
    environment.insert(u"DBUS_SESSION_BUS_ADDRESS"_s, address);
    environment.insert(u"HOME"_s, scratch.filePath(u"home"_s));
    environment.insert(u"XDG_RUNTIME_DIR"_s, scratch.filePath(u"runtime"_s));
    environment.insert(u"XDG_DATA_HOME"_s, scratch.filePath(u"home/data"_s));
    environment.insert(u"XDG_CONFIG_HOME"_s, scratch.filePath(u"home/config"_s));
    return environment;
}

bool PrivateBus::startKeyring() {
    if (!running())
        return false;
    QDir root(scratch.path());
    if (!root.mkpath(u"home/data"_s) || !root.mkpath(u"home/config"_s) || !root.mkpath(u"runtime"_s))
        return false;
    // Mode 0700, which the XDG rules demand of a runtime directory.
    QFile::setPermissions(scratch.filePath(u"runtime"_s),
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    keyring.setProcessEnvironment(childEnvironment());
    keyring.setStandardOutputFile(QProcess::nullDevice());
    keyring.setStandardErrorFile(QProcess::nullDevice());
    keyring.start(u"gnome-keyring-daemon"_s, {u"--foreground"_s, u"--unlock"_s, u"--components=secrets"_s});
    if (!keyring.waitForStarted(helperBoundMs))
        return false;
    // Written out at once: the caller blocks on other processes without running the event loop.
    keyring.write(keyringPassword);
    if (!keyring.waitForBytesWritten(helperBoundMs))
        return false;
    // With --unlock the keyring daemon reads the password from standard input up to its end, so
    // the channel has to be closed.
    keyring.closeWriteChannel();
    // Success means the password was handed over; nothing here waits for the service to appear on
    // the bus.
    return true;
}

} // namespace tl::test
