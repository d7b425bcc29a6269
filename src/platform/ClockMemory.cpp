// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/ClockMemory.h"

#include <algorithm>

namespace tl {

namespace {

class MemoryTimer : public Subscription {
public:
    MemoryTimer(std::weak_ptr<ClockMemory::Timers> timers, ClockMemory::Timers::key_type key)
        : timers(std::move(timers)), key(key) {}
    ~MemoryTimer() override {
        if (auto alive = timers.lock())
            alive->erase(key);
    }

private:
    std::weak_ptr<ClockMemory::Timers> timers;
    ClockMemory::Timers::key_type key;
};

} // namespace

ClockMemory::ClockMemory() : current(std::chrono::system_clock::now()) {}

ClockMemory::ClockMemory(Instant start) : current(start) {}

std::unique_ptr<Subscription> ClockMemory::after(std::chrono::milliseconds delay, std::function<void()> action) {
    const Timers::key_type key{current + delay, ++registered};
    timers->emplace(key, std::move(action));
    return std::make_unique<MemoryTimer>(timers, key);
}

void ClockMemory::set(Instant instant) {
    // A timer that an action starts runs too, when it falls due before instant.
    while (!timers->empty() && timers->begin()->first.first <= instant) {
        auto first = timers->begin();
        current = std::max(current, first->first.first);
        // Taken out before it runs, so the action may drop its own handle.
        std::function<void()> action = std::move(first->second);
        timers->erase(first);
        action();
    }
    current = instant;
}

} // namespace tl
