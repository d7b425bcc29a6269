// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Cancellation of one asynchronous task.
//
// Model::run gives every operation its own Cancel; lock() cancels it. Cancelling sets the flag and runs
// the registered abort hooks at once (an in-flight HTTP reply is aborted, which resumes its awaiting
// coroutine), so every "if the task has been cancelled" check after an await has one meaning:
// cancel.check() throws tl::Cancelled.

#include "vault/Problem.h"

#include <functional>
#include <map>
#include <memory>

namespace tl {

class Cancel {
public:
    Cancel() : state(std::make_shared<State>()) {}

    bool cancelled() const { return state->cancelled; }
    void check() const {
        if (state->cancelled)
            throw Cancelled();
    }

    // Idempotent. Hooks run once, in registration order, on the calling (main) thread.
    void cancel() const {
        if (state->cancelled)
            return;
        state->cancelled = true;
        auto hooks = std::move(state->hooks);
        state->hooks.clear();
        for (auto &[id, hook] : hooks)
            hook();
    }

    // Registers a hook that runs when the task is cancelled; runs it at once when it already is.
    // Returns a handle for remove().
    int onCancel(std::function<void()> hook) const {
        if (state->cancelled) {
            hook();
            return 0;
        }
        int id = ++state->next;
        state->hooks.emplace(id, std::move(hook));
        return id;
    }
    void remove(int id) const { state->hooks.erase(id); }

    bool operator==(const Cancel &other) const { return state == other.state; }

private:
    struct State {
        bool cancelled = false;
        int next = 0;
        std::map<int, std::function<void()>> hooks;
    };
    std::shared_ptr<State> state;
};

// Keeps an abort hook registered for the lifetime of one awaited call.
class CancelHook {
public:
    CancelHook(const Cancel &cancel, std::function<void()> hook)
        : cancel(cancel), id(cancel.onCancel(std::move(hook))) {}
    ~CancelHook() { cancel.remove(id); }
    CancelHook(const CancelHook &) = delete;
    CancelHook &operator=(const CancelHook &) = delete;

private:
    Cancel cancel;
    int id;
};

} // namespace tl
