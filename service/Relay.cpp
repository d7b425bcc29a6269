#include "Relay.h"

#include <chrono>

namespace tl::service {

struct Relay::Pending {
    std::string key;
    std::string challenge;
    std::optional<std::string> packet;
    bool superseded = false;
};

std::shared_ptr<Relay::Pending> Relay::open(const std::string &key, const std::string &challenge)
{
    auto pending = std::make_shared<Pending>();
    pending->key = key;
    pending->challenge = challenge;
    std::lock_guard<std::mutex> guard(mutex_);
    if (closed_) {
        pending->superseded = true;
        return pending;
    }
    auto &slot = pending_[key];
    if (slot)
        slot->superseded = true;
    slot = pending;
    changed_.notify_all();
    return pending;
}

Relay::Result Relay::wait(const std::shared_ptr<Pending> &pending, std::int64_t seconds)
{
    std::unique_lock<std::mutex> guard(mutex_);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    changed_.wait_until(guard, deadline, [&] { return pending->packet || pending->superseded || closed_; });
    const auto found = pending_.find(pending->key);
    if (found != pending_.end() && found->second == pending)
        pending_.erase(found);
    if (pending->packet)
        return {Outcome::delivered, *pending->packet};
    if (closed_)
        return {Outcome::closed, {}};
    if (pending->superseded)
        return {Outcome::superseded, {}};
    return {Outcome::timedOut, {}};
}

std::optional<std::string> Relay::challenge(const std::string &key)
{
    std::lock_guard<std::mutex> guard(mutex_);
    const auto found = pending_.find(key);
    if (found == pending_.end() || found->second->packet)
        return std::nullopt;
    return found->second->challenge;
}

bool Relay::deliver(const std::string &key, const std::string &challenge, const std::string &packet)
{
    std::lock_guard<std::mutex> guard(mutex_);
    const auto found = pending_.find(key);
    if (found == pending_.end() || found->second->packet || found->second->challenge != challenge)
        return false;
    found->second->packet = packet;
    changed_.notify_all();
    return true;
}

void Relay::cancel(const std::string &prefix)
{
    std::lock_guard<std::mutex> guard(mutex_);
    for (auto it = pending_.lower_bound(prefix); it != pending_.end() && it->first.compare(0, prefix.size(), prefix) == 0;) {
        it->second->superseded = true;
        it = pending_.erase(it);
    }
    changed_.notify_all();
}

void Relay::close()
{
    std::lock_guard<std::mutex> guard(mutex_);
    closed_ = true;
    changed_.notify_all();
}

} // namespace tl::service
