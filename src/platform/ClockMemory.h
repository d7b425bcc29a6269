// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// A clock for tests: starts at the real time of its creation (so that services and codes that use
// real time still agree) or at a given instant, and moves only when told. Its timers run while it is
// moved past their time, in the order they fall due, each seeing the clock at its own time.

#include "platform/Clock.h"

#include <cstdint>
#include <map>
#include <utility>

namespace tl {

class ClockMemory : public Clock {
public:
    ClockMemory();
    explicit ClockMemory(Instant start);

    Instant now() const override { return current; }
    std::unique_ptr<Subscription> after(std::chrono::milliseconds delay, std::function<void()> action) override;

    // Moves the clock to instant and runs the timers due by then.
    void set(Instant instant);
    void advance(std::chrono::milliseconds amount) { set(current + amount); }
    // Timers waiting to run.
    int pending() const { return int(timers->size()); }

    // By due time, then by order of registration.
    using Timers = std::map<std::pair<Instant, std::uint64_t>, std::function<void()>>;

private:
    Instant current;
    std::shared_ptr<Timers> timers = std::make_shared<Timers>();
    std::uint64_t registered = 0;
};

} // namespace tl
