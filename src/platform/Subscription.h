// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

namespace tl {

// A handle that stops its subscription (a timer, an event handler) when destroyed.
class Subscription {
public:
    virtual ~Subscription() = default;
};

} // namespace tl
