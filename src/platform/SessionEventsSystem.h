// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The session events of a Linux desktop: a QTimer, an application-wide event filter, and logind's
// PrepareForSleep signal on the system bus (with a "delay" inhibitor, so that the project is closed
// before the machine actually sleeps).

#include "platform/Session.h"

#include <QDBusConnection>

namespace tl {

class SessionEventsSystem : public SessionEvents {
public:
    SessionEventsSystem();                             // logind on the system bus
    explicit SessionEventsSystem(QDBusConnection bus); // tests: a private bus with a scripted logind

    std::unique_ptr<Subscription> every(std::chrono::seconds period, std::function<void()> tick) override;
    // The handler may run more than once for one physical input (Qt delivers an event to the window
    // and then to the widget); it must be cheap and idempotent.
    std::unique_ptr<Subscription> monitorInput(std::function<void()> handler) override;
    std::unique_ptr<Subscription> onWillSleep(std::function<void()> handler) override;

private:
    QDBusConnection bus;
};

} // namespace tl
