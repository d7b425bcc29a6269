// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Session events fired by hand, for tests.

#include "platform/Session.h"

#include <map>

namespace tl {

class SessionEventsMemory : public SessionEvents {
public:
    SessionEventsMemory();

    std::unique_ptr<Subscription> every(std::chrono::seconds period, std::function<void()> tick) override;
    std::unique_ptr<Subscription> monitorInput(std::function<void()> handler) override;
    std::unique_ptr<Subscription> onWillSleep(std::function<void()> handler) override;

    // Run every live handler of that kind, in subscription order.
    void tick();
    void input();
    void sleep();

    // Live subscriptions of each kind, and the period the last timer asked for.
    int timers() const;
    int inputMonitors() const;
    int sleepWatchers() const;
    std::chrono::seconds lastPeriod{0};

    enum class Kind { timer, input, sleep };
    struct Registry {
        std::map<int, std::pair<Kind, std::function<void()>>> handlers;
        int next = 0;
    };

private:
    std::unique_ptr<Subscription> subscribe(Kind kind, std::function<void()> handler);
    void fire(Kind kind);
    int count(Kind kind) const;
    std::shared_ptr<Registry> registry;
};

} // namespace tl
