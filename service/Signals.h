// SPDX-License-Identifier: GPL-3.0-or-later
// The relay pulls waiting in this process, by their delivery key. A transaction that changes a pull's row
// names its key (Connection::notify); once it commits, the waiters under that key wake and read the row
// again. With SQLite the names come from this process; with PostgreSQL from every instance, through the
// database's notifications. A wake says only "look again": the row is the truth.
#pragma once

#include <chrono>
#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <string>

namespace tl::service {

class Signals {
public:
    enum class Woken { named, deadline, closed };

    class Subscription {
    public:
        Subscription(Subscription &&other) noexcept : signals_(other.signals_), entry_(std::move(other.entry_)) {}
        Subscription &operator=(Subscription &&) = delete;
        ~Subscription();
        // Blocks until the key is named (since the last wait), the deadline passes or the signals close.
        Woken wait(std::chrono::steady_clock::time_point deadline);

    private:
        friend class Signals;
        struct Entry;
        Subscription(Signals &signals, std::shared_ptr<Entry> entry) : signals_(&signals), entry_(std::move(entry)) {}
        Signals *signals_;
        std::shared_ptr<Entry> entry_;
    };

    // From here on, naming the key wakes the subscription.
    Subscription subscribe(const std::string &key);
    void wake(const std::string &key);
    // Every subscription looks again (the notifications may have missed some).
    void wakeAll();
    // Wakes every subscription for good; called before the service stops.
    void close();
    bool closed();

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    std::multimap<std::string, std::shared_ptr<Subscription::Entry>> waiting_;
    bool closed_ = false;
};

} // namespace tl::service
