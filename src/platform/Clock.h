#pragma once

#include <chrono>

namespace tl {

using Instant = std::chrono::system_clock::time_point;
inline constexpr Instant distantPast = Instant::min();
inline constexpr Instant distantFuture = Instant::max();

class Clock {
public:
    virtual ~Clock() = default;
    virtual Instant now() const = 0;
};

} // namespace tl
