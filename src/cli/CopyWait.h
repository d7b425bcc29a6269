// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// show --copy: the item's value goes to the desktop's clipboard instead of standard output. The
// clipboard belongs to the desktop session, so the command needs one (a display); the process holds the
// copy and waits until it is cleared, 30 seconds later for a credential, saying so. Ctrl+C or a
// termination signal clears it at once; a copy made meanwhile by the person ends the wait and stays.

#include "Command.h"
#include "OnlineSession.h"
#include "Parser.h"
#include "Terminal.h"

#include "vault/Asset.h"
#include "vault/Text.h"

#include <QCoreApplication>
#include <QString>

#include <memory>

namespace tl::cli {

inline const QString copyFlag = QStringLiteral("copy");
inline constexpr Text noDesktopText{QT_TRANSLATE_NOOP(
    "Tessaloom",
    "There is no desktop session here to copy to: --copy needs a display. Run it in a terminal of your desktop.")};
inline constexpr Text waitingToClearText{
    QT_TRANSLATE_NOOP("Tessaloom", "Waiting to clear it; press Ctrl+C to clear it now and stop.")};
inline constexpr Text keptForText{
    QT_TRANSLATE_NOOP("Tessaloom", "This command keeps it on the clipboard for 30 seconds.")};
inline constexpr Text clearedText{QT_TRANSLATE_NOOP("Tessaloom", "The clipboard is cleared.")};
inline constexpr Text replacedText{
    QT_TRANSLATE_NOOP("Tessaloom", "The clipboard holds something else now; it is left as it is.")};

// The application object for the invocation: a graphical one for show --copy, which reaches the
// desktop's clipboard; Problem(noDesktopText) when there is no display to reach.
std::unique_ptr<QCoreApplication> makeApplication(const Invocation &invocation, int &argc, char **argv);

// Copies the loaded item's value (after owner authentication for a credential), reports it, and
// returns once the copy has been cleared or replaced.
void copyAndWait(OnlineSession &session, const Asset &asset, const Output &output);

} // namespace tl::cli
