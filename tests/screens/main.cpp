// SPDX-License-Identifier: GPL-3.0-or-later
// main() for the screen tests: a QApplication on the offscreen platform unless one is chosen.

#include <QApplication>
#include <QTemporaryDir>

#include <gtest/gtest.h>

int main(int argc, char **argv) {
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // No test may reach a real system bus: the sleep notification and owner authentication are fakes.
    qputenv("DBUS_SYSTEM_BUS_ADDRESS", "unix:path=/nonexistent/tessaloom-tests/system_bus_socket");
    QApplication application(argc, argv);
    QApplication::setApplicationVersion(QStringLiteral(TL_VERSION));
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
