// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The adapters of one running application. The application takes the system's (makeSystemPlatform,
// whose source file the build picks for the operating system); tests take a MemoryPlatform
// (platform/MemoryPlatform.h) and reach its fakes directly.

#include "platform/Clipboard.h"
#include "platform/Clock.h"
#include "platform/Http.h"
#include "platform/KeyStore.h"
#include "platform/OwnerAuth.h"
#include "platform/Panels.h"
#include "platform/Preferences.h"
#include "platform/Session.h"

#include <QString>

#include <memory>

namespace tl {

struct Platform {
    virtual ~Platform() = default;
    virtual KeyStore &keyStore() = 0;
    virtual Preferences &preferences() = 0;
    virtual OwnerAuth &ownerAuth() = 0;
    virtual SessionEvents &sessionEvents() = 0;
    virtual Panels &panels() = 0;
    virtual Clipboard &clipboard() = 0;
    virtual Clock &clock() = 0;
    virtual HttpSession &http() = 0;
    // The per-user application-support directory (not created here). Throws SystemError when it
    // cannot be located.
    virtual QString applicationSupport() const = 0;
};

// The real adapters of this operating system. Panels and clipboard come from the caller, since they
// depend on the kind of front end: the application passes tl_platform_gui's (they need a QApplication),
// the command-line tool its own terminal panels and a ClipboardMemory. The rest needs a
// QCoreApplication on the main thread.
//
// terminalOwnerAuth: where no graphical authentication agent answers, owner authentication asks on the
// process's terminal (the command-line tool's choice; a window never asks in the terminal it was
// started from).
struct SystemChoices {
    bool terminalOwnerAuth = false;
};
std::unique_ptr<Platform> makeSystemPlatform(std::unique_ptr<Panels> panels, std::unique_ptr<Clipboard> clipboard,
                                             SystemChoices choices = {});

} // namespace tl
