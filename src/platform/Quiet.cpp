// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/Quiet.h"

#include <QtGlobal>

namespace tl {

// Installs a process-wide Qt message handler that discards every message it receives.
void silenceDiagnostics() {
    qInstallMessageHandler([](QtMsgType, const QMessageLogContext &, const QString &) {});
}

} // namespace tl
