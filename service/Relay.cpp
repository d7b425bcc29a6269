// SPDX-License-Identifier: GPL-3.0-or-later
#include "Relay.h"

#include <chrono>

namespace tl::service {

struct Relay::Pending {
    std::int64_t account = 0;
    std::string key;
    std::string challenge;
    std::optional<std::string> packet;
    bool superseded = false;
    bool counted = false; // holds a place in the limits until it ends
};

Relay::Waiter Relay::open(std::int64_t account, const std::string &key, const std::string &challenge) {
    auto pending = std::make_shared<Pending>();
    pending->account = account;
    pending->key = key;
    pending->challenge = challenge;
    std::lock_guard<std::mutex> guard(mutex_);
    if (closed_) {
        pending->superseded = true;
        return Waiter(*this, pending);
    }
    const auto found = pending_.find(key);
    // A pull that replaces one of the same account takes its place rather than a new one.
    const int replaced = found != pending_.end() && found->second->account == account ? 1 : 0;
    int &mine = perAccount_[account];
    if (mine - replaced >= limits_.perAccount || total_ - replaced >= limits_.total) {
        const bool own = mine - replaced >= limits_.perAccount;
        if (mine == 0)
            perAccount_.erase(account);
        throw Full(own);
    }
    ++mine;
    ++total_;
    pending->counted = true;
    if (found != pending_.end()) {
        found->second->superseded = true;
        found->second = pending;
    } else {
        pending_.emplace(key, pending);
    }
    changed_.notify_all();
    return Waiter(*this, pending);
}

void Relay::leave(const std::shared_ptr<Pending> &pending) {
    const auto found = pending_.find(pending->key);
    if (found != pending_.end() && found->second == pending)
        pending_.erase(found);
    if (!pending->counted)
        return;
    pending->counted = false;
    --total_;
    if (const auto mine = perAccount_.find(pending->account); mine != perAccount_.end() && --mine->second <= 0)
        perAccount_.erase(mine);
}

Relay::Waiter::~Waiter() {
    if (!pending_)
        return;
    std::lock_guard<std::mutex> guard(relay_->mutex_);
    relay_->leave(pending_);
}

Relay::Result Relay::Waiter::wait(std::int64_t seconds) {
    Relay &relay = *relay_;
    std::unique_lock<std::mutex> guard(relay.mutex_);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    relay.changed_.wait_until(guard, deadline,
                              [&] { return pending_->packet || pending_->superseded || relay.closed_; });
    relay.leave(pending_);
    if (pending_->packet)
        return {Outcome::delivered, *pending_->packet};
    if (relay.closed_)
        return {Outcome::closed, {}};
    if (pending_->superseded)
        return {Outcome::superseded, {}};
    return {Outcome::timedOut, {}};
}

std::optional<std::string> Relay::challenge(const std::string &key) {
    std::lock_guard<std::mutex> guard(mutex_);
    const auto found = pending_.find(key);
    if (found == pending_.end() || found->second->packet)
        return std::nullopt;
    return found->second->challenge;
}

bool Relay::deliver(const std::string &key, const std::string &challenge, const std::string &packet) {
    std::lock_guard<std::mutex> guard(mutex_);
    const auto found = pending_.find(key);
    if (found == pending_.end() || found->second->packet || found->second->challenge != challenge)
        return false;
    found->second->packet = packet;
    changed_.notify_all();
    return true;
}

void Relay::cancel(const std::string &prefix) {
    std::lock_guard<std::mutex> guard(mutex_);
    for (auto it = pending_.lower_bound(prefix);
         it != pending_.end() && it->first.compare(0, prefix.size(), prefix) == 0;) {
        it->second->superseded = true;
        it = pending_.erase(it);
    }
    changed_.notify_all();
}

void Relay::close() {
    std::lock_guard<std::mutex> guard(mutex_);
    closed_ = true;
    changed_.notify_all();
}

} // namespace tl::service
