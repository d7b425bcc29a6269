// SPDX-License-Identifier: GPL-3.0-or-later
#include "Signals.h"

namespace tl::service {

struct Signals::Subscription::Entry {
    std::string key;
    bool named = false;
};

Signals::Subscription Signals::subscribe(const std::string &key) {
    auto entry = std::make_shared<Subscription::Entry>();
    entry->key = key;
    std::lock_guard<std::mutex> guard(mutex_);
    waiting_.emplace(key, entry);
    return Subscription(*this, entry);
}

Signals::Subscription::~Subscription() {
    if (!entry_)
        return;
    std::lock_guard<std::mutex> guard(signals_->mutex_);
    const auto [first, last] = signals_->waiting_.equal_range(entry_->key);
    for (auto it = first; it != last; ++it)
        if (it->second == entry_) {
            signals_->waiting_.erase(it);
            break;
        }
}

Signals::Woken Signals::Subscription::wait(std::chrono::steady_clock::time_point deadline) {
    Signals &signals = *signals_;
    std::unique_lock<std::mutex> guard(signals.mutex_);
    signals.changed_.wait_until(guard, deadline, [&] { return entry_->named || signals.closed_; });
    if (signals.closed_)
        return Woken::closed;
    if (entry_->named) {
        entry_->named = false;
        return Woken::named;
    }
    return Woken::deadline;
}

void Signals::wake(const std::string &key) {
    std::lock_guard<std::mutex> guard(mutex_);
    const auto [first, last] = waiting_.equal_range(key);
    if (first == last)
        return;
    for (auto it = first; it != last; ++it)
        it->second->named = true;
    changed_.notify_all();
}

void Signals::wakeAll() {
    std::lock_guard<std::mutex> guard(mutex_);
    for (auto &[key, entry] : waiting_)
        entry->named = true;
    changed_.notify_all();
}

void Signals::close() {
    std::lock_guard<std::mutex> guard(mutex_);
    closed_ = true;
    changed_.notify_all();
}

bool Signals::closed() {
    std::lock_guard<std::mutex> guard(mutex_);
    return closed_;
}

} // namespace tl::service
