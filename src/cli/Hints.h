// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The system's texts that name a control of the window get, on the terminal, the command that does the
// same beside them; the texts themselves stay as the model gives them (the window shows those).

#include <QString>

namespace tl::cli {

// text, with "(in the terminal: …)" after each sentence that names a control the terminal client has
// its own way for.
QString withTerminalHints(const QString &text);

} // namespace tl::cli
