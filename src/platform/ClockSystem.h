#pragma once

#include "platform/Clock.h"

namespace tl {

class ClockSystem : public Clock {
public:
    Instant now() const override;
};

} // namespace tl
