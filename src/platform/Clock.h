// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/Subscription.h"

#include <chrono>
#include <functional>
#include <memory>

namespace tl {

using Instant = std::chrono::system_clock::time_point;
inline constexpr Instant distantPast = Instant::min();
inline constexpr Instant distantFuture = Instant::max();

class Clock {
public:
    virtual ~Clock() = default;
    virtual Instant now() const = 0;
    // Runs action once on the main thread when delay has passed on this clock. Destroying the handle
    // before then cancels it; destroying it from within action is allowed.
    virtual std::unique_ptr<Subscription> after(std::chrono::milliseconds delay, std::function<void()> action) = 0;
};

} // namespace tl
