#include "platform/ClockSystem.h"

namespace tl {

Instant ClockSystem::now() const { return std::chrono::system_clock::now(); }

} // namespace tl
