// SPDX-License-Identifier: GPL-3.0-or-later
// Pairs a recipient's waiting pull with the issuer's send through the store: each waiting pull is a row
// under its delivery key, the send puts the packet in that row, and the pull's thread, woken through
// Signals, takes the packet and removes the row. Every instance on the same database sees the same rows,
// so a pull waiting on one instance is answered by a send that reaches another, and the limits on waiting
// pulls count every instance's.
#pragma once

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>

#include "Signals.h"
#include "Store.h"

namespace tl::service {

// One delivery: a revision of an item to a recipient's device.
struct DeliveryKey {
    std::string project;
    std::string recipient;
    std::string device;
    std::string item;
    std::int64_t revision = 0;
    // The name its waiters are woken by.
    std::string text() const;
};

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

    Relay(Store &store, Limits limits) : store_(store), limits_(limits) {}

    // Before open(), outside or inside the step: from here on the key's changes wake the subscription, so
    // that a send committed just after the pull's step is not missed.
    Signals::Subscription subscribe(const DeliveryKey &key) { return store_.signals().subscribe(key.text()); }
    // Within a write step: the pull's row, replacing (and waking) an earlier pull under the same key, until
    // `ends`; throws Full when the account or the service has as many pulls waiting as it may.
    void open(Link &db, std::int64_t now, std::int64_t ends, std::int64_t account, const DeliveryKey &key,
              const std::string &challenge);
    // After the step: blocks up to `seconds` for the packet a send puts in the pull's row, then removes it.
    Result wait(Signals::Subscription &subscription, const DeliveryKey &key, const std::string &challenge,
                std::int64_t seconds);

    // The challenge of the pull waiting under the key, if one waits for a packet.
    std::optional<std::string> challenge(Link &db, std::int64_t now, const DeliveryKey &key);
    // Puts the packet in the waiting pull's row, only when its challenge matches.
    bool deliver(Link &db, std::int64_t now, const DeliveryKey &key, const std::string &challenge,
                 const std::string &packet);
    // Ends the waits of a recipient in a project; with a device and an item, only those of that item's
    // revisions to that device (a revoked grant).
    void cancel(Link &db, const std::string &project, const std::string &recipient, const std::string &device = {},
                const std::string &item = {});
    // Wakes every waiter and refuses new pulls; called before the server stops.
    void close() { store_.signals().close(); }

private:
    enum class Seen { waiting, delivered, gone };
    Seen look(const DeliveryKey &key, const std::string &challenge);
    // Removes the pull's own row; the packet if one was delivered into it.
    std::optional<std::string> collect(const DeliveryKey &key, const std::string &challenge, bool &gone);

    Store &store_;
    const Limits limits_;
};

} // namespace tl::service
