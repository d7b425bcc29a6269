#include "platform/ClockMemory.h"

namespace tl {

ClockMemory::ClockMemory() : current(std::chrono::system_clock::now()) {}

} // namespace tl
