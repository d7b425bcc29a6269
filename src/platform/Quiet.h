// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

namespace tl {

// The application writes no log: Qt's own diagnostics (which can name hosts, paths or D-Bus details)
// are dropped instead of going to the terminal or the journal.
void silenceDiagnostics();

} // namespace tl
