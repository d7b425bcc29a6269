// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/ClockSystem.h"

#include <QTimer>

namespace tl {

namespace {

class TimerSubscription : public Subscription {
public:
    TimerSubscription(std::chrono::milliseconds delay, std::function<void()> action) : timer(new QTimer) {
        timer->setSingleShot(true);
        timer->setTimerType(Qt::CoarseTimer);
        QObject::connect(timer, &QTimer::timeout, timer, std::move(action));
        timer->start(delay);
    }
    // The timer may be in the middle of its own timeout: it is stopped and cut off now, and goes
    // once control is back in the event loop.
    ~TimerSubscription() override {
        timer->stop();
        QObject::disconnect(timer, nullptr, nullptr, nullptr);
        timer->deleteLater();
    }

private:
    QTimer *timer;
};

} // namespace

Instant ClockSystem::now() const { return std::chrono::system_clock::now(); }

std::unique_ptr<Subscription> ClockSystem::after(std::chrono::milliseconds delay, std::function<void()> action) {
    return std::make_unique<TimerSubscription>(delay, std::move(action));
}

} // namespace tl
