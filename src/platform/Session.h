// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Platform events that drive the session lifetime: a repeating timer, the application's input events,
// and the system's will-sleep notification.

#include "platform/Subscription.h"

#include <QObject>

#include <chrono>
#include <functional>
#include <memory>

namespace tl {

class SessionEvents {
public:
    virtual ~SessionEvents() = default;
    // Repeating main-thread timer.
    virtual std::unique_ptr<Subscription> every(std::chrono::seconds period, std::function<void()> tick) = 0;
    // Left mouse button down, key down and scroll events addressed to this application. The event is
    // never swallowed or altered.
    virtual std::unique_ptr<Subscription> monitorInput(std::function<void()> handler) = 0;
    // Runs before the machine sleeps. Without a system bus, nothing is ever delivered.
    virtual std::unique_ptr<Subscription> onWillSleep(std::function<void()> handler) = 0;
};

} // namespace tl
