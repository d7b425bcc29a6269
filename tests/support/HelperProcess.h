// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Small steps with the helper processes the fixtures start (buses, keyrings, services): reading the
// line one prints when it is ready, and stopping one by its own pid.

#include <QByteArray>
#include <QProcess>

namespace tl::test {

inline constexpr int helperBoundMs = 10000;

// Reads one line of the process's output (trimmed), waiting up to boundMs for each piece; false when
// no whole line came.
bool readHelperLine(QProcess &process, QByteArray &line, int boundMs = helperBoundMs);
// Stops the process if it still runs: SIGTERM, then SIGKILL when it does not end within boundMs.
void stopHelper(QProcess &process, int boundMs = helperBoundMs);

} // namespace tl::test
