#pragma once

// A clock for tests: starts at the real time of its creation (so that services and codes that use
// real time still agree) or at a given instant, and moves only when told.

#include "platform/Clock.h"

namespace tl {

class ClockMemory : public Clock {
public:
    ClockMemory();
    explicit ClockMemory(Instant start) : current(start) {}

    Instant now() const override { return current; }
    void set(Instant instant) { current = instant; }
    void advance(std::chrono::seconds seconds) { current += seconds; }

private:
    Instant current;
};

} // namespace tl
