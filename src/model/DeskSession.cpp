// SPDX-License-Identifier: GPL-3.0-or-later
#include "model/DeskSession.h"

namespace tl {

// Turns timer ticks, input events and the sleep notice into calls on the model: expiry checks,
// deadline questions, background refreshes and locking. The handlers capture this, so the handles
// that stop them are members. The input monitor's handle also marks the desk as appeared, making a
// second appear() do nothing until disappear().
DeskSession::DeskSession(Model &model, Refresh refresh) : model(model), refresh(std::move(refresh)) {}

// The subscriptions stop with their handles.
DeskSession::~DeskSession() = default;

void DeskSession::appear() {
    if (inputMonitor)
        return;
    if (!model.session().client())
        model.launch();
    SessionEvents &events = model.platform().sessionEvents();
    inputMonitor = events.monitorInput([this] { input(); });
    if (!timer)
        timer = events.every(timerPeriod, [this] { tick(); });
    if (!sleep)
        sleep = events.onWillSleep([this] { willSleep(); });
}

void DeskSession::disappear() {
    inputMonitor.reset();
    timer.reset();
    sleep.reset();
    model.signout(true);
}

void DeskSession::tick() {
    model.checkExpiry();
    const Instant now = model.now();
    // Compared as "last < now − gap": the distant past cannot be subtracted from.
    if (model.session().client() && !model.session().sessionExpired() && model.session().lastCheck() < now - checkGap) {
        // Set before the question goes out, so the next tick does not ask again. Asked at 0 s, a
        // tick at 60 s stays quiet and one at 70 s asks.
        model.session().setLastCheck(now);
        model.updateDeadline(*model.session().client(), Client::LifetimeQuestion::remaining);
    }
    if (!model.session().sessionExpired() && !model.busy() && model.vault() && !model.draft().dirty())
        model.runInBackground(refresh);
}

void DeskSession::input() {
    model.checkExpiry();
    const Instant now = model.now();
    if (!model.session().sessionExpired() && model.session().client() && mLastActivity <= now - activityGap) {
        mLastActivity = now;
        model.updateDeadline(*model.session().client(), Client::LifetimeQuestion::activity);
    }
}

void DeskSession::willSleep() { model.lock(); }

} // namespace tl
