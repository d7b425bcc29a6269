// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The one way a coroutine learns that the object that started it has gone. A coroutine may outlive its
// object (a screen closes, the model goes while a request is in flight): before its first await it takes
// a Watch from the object's Guard, and after each await it asks the watch before touching the object.
//
//     QCoro::Task<void> Panel::load(Cancel cancel) {
//         const Watch watch = guard.watch();
//         const Answer answer = co_await client.read(cancel);
//         watch.check(); // throws Cancelled once the panel has gone
//         show(answer);
//     }
//
// The object ends its guard first thing in its destructor, before it cancels anything: a coroutine that
// resumes inside that cancellation already sees the object gone. The guard also ends when it is
// destroyed itself.

#include "platform/Cancel.h"

#include <memory>

namespace tl {

class Watch {
public:
    // Whether the guarded object is still there.
    explicit operator bool() const { return *alive; }
    // Throws Cancelled when the guarded object has gone.
    void check() const {
        if (!*alive)
            throw Cancelled();
    }

private:
    friend class Guard;
    explicit Watch(std::shared_ptr<const bool> alive) : alive(std::move(alive)) {}
    std::shared_ptr<const bool> alive;
};

class Guard {
public:
    Guard() = default;
    ~Guard() { end(); }
    Guard(const Guard &) = delete;
    Guard &operator=(const Guard &) = delete;

    Watch watch() const { return Watch(alive); }
    // From here on every watch says the object has gone. Idempotent.
    void end() { *alive = false; }

private:
    std::shared_ptr<bool> alive = std::make_shared<bool>(true);
};

} // namespace tl
