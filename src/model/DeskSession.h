// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The desk's session handlers: the 10-second timer, the input monitor, the will-sleep notification and
// the desk's appearance and disappearance. The window (or the command-line tool) owns one.

#include "model/Model.h"
#include "platform/Session.h"

#include <chrono>
#include <functional>
#include <memory>

namespace tl {

class DeskSession {
public:
    using Refresh = std::function<QCoro::Task<void>(Cancel)>;

    static constexpr std::chrono::seconds timerPeriod{10};
    // A "remaining" question goes out only when more than this has passed since the last one.
    static constexpr std::chrono::seconds checkGap{60};
    // An "activity" report goes out when at least this has passed since the last one.
    static constexpr std::chrono::seconds activityGap{30};

    // refresh is the open project's status refresh, run in the background on every tick of an open,
    // idle project: the window is not disabled for it, and whatever the person starts goes first.
    DeskSession(Model &model, Refresh refresh);
    ~DeskSession();
    DeskSession(const DeskSession &) = delete;
    DeskSession &operator=(const DeskSession &) = delete;

    // First appearance: the launch resume, then the input monitor, the timer and the sleep observer.
    void appear();
    // The window's content goes away: observers removed, then signout(closing: true).
    void disappear();

    void tick();
    void input();
    void willSleep();

    Instant lastActivity() const { return mLastActivity; }
    bool monitoring() const { return inputMonitor != nullptr; }

private:
    Model &model;
    Refresh refresh;
    Instant mLastActivity = distantPast;
    std::unique_ptr<Subscription> inputMonitor;
    std::unique_ptr<Subscription> timer;
    std::unique_ptr<Subscription> sleep;
};

} // namespace tl
