// SPDX-License-Identifier: GPL-3.0-or-later
#include "HelperProcess.h"

namespace tl::test {

// Lets fixtures wait for a child's ready line and end the child without an event loop; a line
// already buffered is returned without waiting.
bool readHelperLine(QProcess &process, QByteArray &line, int boundMs) {
    while (!process.canReadLine())
        if (!process.waitForReadyRead(boundMs))
            return false;
    line = process.readLine().trimmed();
    return true;
}

void stopHelper(QProcess &process, int boundMs) {
    if (process.state() == QProcess::NotRunning)
        return;
    process.terminate();
    if (!process.waitForFinished(boundMs)) {
        process.kill();
        // Collects the killed process, so the QProcess is not destroyed while still running.
        process.waitForFinished(boundMs);
    }
}

} // namespace tl::test
