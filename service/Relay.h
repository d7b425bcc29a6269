// SPDX-License-Identifier: GPL-3.0-or-later
// Pairs a recipient's waiting pull with the issuer's send, in memory.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>

namespace tl::service {

class Relay {
public:
    enum class Outcome { delivered, timedOut, superseded, closed };
    struct Result {
        Outcome outcome;
        std::string packet;
    };
    // How many pulls may wait at once: for one account, and in all.
    struct Limits {
        int perAccount = 1;
        int total = 1;
    };
    // A pull refused because as many wait already as may; `account` when it is the account's own share.
    struct Full : std::runtime_error {
        explicit Full(bool own) : std::runtime_error("Too many receives are waiting."), account(own) {}
        bool account;
    };
    struct Pending;

    // A registered pull. Waiting ends it; so does dropping it unwaited.
    class Waiter {
    public:
        Waiter(Waiter &&other) noexcept : relay_(other.relay_), pending_(std::move(other.pending_)) {}
        Waiter &operator=(Waiter &&) = delete;
        ~Waiter();
        // Blocks up to `seconds` for a packet handed over by deliver().
        Result wait(std::int64_t seconds);

    private:
        friend class Relay;
        Waiter(Relay &relay, std::shared_ptr<Pending> pending) : relay_(&relay), pending_(std::move(pending)) {}
        Relay *relay_;
        std::shared_ptr<Pending> pending_;
    };

    explicit Relay(Limits limits) : limits_(limits) {}

    // Registers the account's pull under its delivery key, replacing (and waking) an earlier pull for the
    // same key; throws Full when the account or the service has as many pulls waiting as it may.
    Waiter open(std::int64_t account, const std::string &key, const std::string &challenge);
    std::optional<std::string> challenge(const std::string &key);
    // Hands the packet to the pull waiting under the key, only when its challenge matches.
    bool deliver(const std::string &key, const std::string &challenge, const std::string &packet);
    // Ends the waits whose key starts with the prefix (a removed member, a revoked grant).
    void cancel(const std::string &prefix);
    // Wakes every waiter and refuses new pulls; called before the server stops.
    void close();

private:
    void leave(const std::shared_ptr<Pending> &pending); // needs mutex_

    const Limits limits_;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::map<std::string, std::shared_ptr<Pending>> pending_;
    std::map<std::int64_t, int> perAccount_; // registered pulls not yet ended, by account
    int total_ = 0;
    bool closed_ = false;
};

} // namespace tl::service
