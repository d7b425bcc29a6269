// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Some cases need a process of their own (libsecret and GDBus keep one session bus per process):
// the test binary runs itself with TL_PLATFORM_CHILD=<mode> and reads what the child prints.

#include <QProcessEnvironment>
#include <QString>

namespace tl::test {

inline const QString childVariable = QStringLiteral("TL_PLATFORM_CHILD");

int runChild(const QString &mode);

struct ChildResult {
    bool finished = false; // within the time bound
    int exitCode = -1;
    QString output;
};
ChildResult startChild(const QString &mode, QProcessEnvironment environment);

} // namespace tl::test
