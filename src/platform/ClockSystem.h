// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/Clock.h"

namespace tl {

// The system's time, and one-shot timers of the main thread's event loop.
class ClockSystem : public Clock {
public:
    Instant now() const override;
    std::unique_ptr<Subscription> after(std::chrono::milliseconds delay, std::function<void()> action) override;
};

} // namespace tl
