// SPDX-License-Identifier: GPL-3.0-or-later
#include "Child.h"

#include <QApplication>
#include <QTemporaryDir>

#include <gtest/gtest.h>

int main(int argc, char **argv) {
    const QString mode = qEnvironmentVariable("TL_PLATFORM_CHILD");
    if (!mode.isEmpty())
        return tl::test::runChild(mode);

    // No test may reach a real system bus: on a desktop that would mean a real password prompt or
    // real logind signals.
    qputenv("DBUS_SYSTEM_BUS_ADDRESS", "unix:path=/nonexistent/tessaloom-tests/system_bus_socket");
    // Preferences go to a temporary folder, never to the user's own.
    QTemporaryDir config;
    if (!config.isValid())
        return 1;
    qputenv("XDG_CONFIG_HOME", config.path().toUtf8());
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");

    QApplication application(argc, argv); // input events, the clipboard and the panels need it
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
