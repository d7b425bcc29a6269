// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// A platform that counts its HTTP requests in flight, so that a process can let the last ones finish
// before it exits: the fire-and-forget logout of a closing sign-out is sent from the event loop, which
// has stopped by the time the window or the command is done.

#include "platform/Platform.h"

#include <memory>

namespace tl {

class SettlingPlatform : public Platform {
public:
    explicit SettlingPlatform(std::unique_ptr<Platform> system);
    ~SettlingPlatform() override;

    KeyStore &keyStore() override { return system->keyStore(); }
    Preferences &preferences() override { return system->preferences(); }
    OwnerAuth &ownerAuth() override { return system->ownerAuth(); }
    SessionEvents &sessionEvents() override { return system->sessionEvents(); }
    Panels &panels() override { return system->panels(); }
    Clipboard &clipboard() override { return system->clipboard(); }
    Clock &clock() override { return system->clock(); }
    HttpSession &http() override;
    QString applicationSupport() const override { return system->applicationSupport(); }

    int inFlight() const;
    // Turns the event loop until no request is in flight, at most for one request's limit.
    void settle();

private:
    class Counted;
    std::unique_ptr<Platform> system;
    std::unique_ptr<Counted> counted;
};

} // namespace tl
