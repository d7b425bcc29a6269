// SPDX-License-Identifier: GPL-3.0-or-later
// main() for GoogleTest executables that need a QCoreApplication (event loop, timers, network).
// Link tl_test_qtmain instead of GTest::gtest_main.

#include <QCoreApplication>

#include <gtest/gtest.h>

int main(int argc, char **argv) {
    QCoreApplication application(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
