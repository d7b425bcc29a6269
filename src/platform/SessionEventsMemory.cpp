// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/SessionEventsMemory.h"

#include <vector>

namespace tl {

namespace {
// Stores handlers of three kinds in one registry and runs those of a kind when tick, input or
// sleep is called. Subscribing returns a handle whose destructor erases the entry again. The
// events object owns the registry and the handles refer to it weakly, so a handle may outlive the
// events object.
class MemorySubscription : public Subscription {
public:
    MemorySubscription(std::weak_ptr<SessionEventsMemory::Registry> registry, int id)
        : registry(std::move(registry)), id(id) {}
    ~MemorySubscription() override {
        if (auto alive = registry.lock())
            alive->handlers.erase(id);
    }

private:
    std::weak_ptr<SessionEventsMemory::Registry> registry;
    int id;
};
} // namespace

SessionEventsMemory::SessionEventsMemory() : registry(std::make_shared<Registry>()) {}

std::unique_ptr<Subscription> SessionEventsMemory::every(std::chrono::seconds period, std::function<void()> tick) {
    // Only recorded: no time passes here, and the handler waits for tick().
    lastPeriod = period;
    return subscribe(Kind::timer, std::move(tick));
}

std::unique_ptr<Subscription> SessionEventsMemory::monitorInput(std::function<void()> handler) {
    return subscribe(Kind::input, std::move(handler));
}

std::unique_ptr<Subscription> SessionEventsMemory::onWillSleep(std::function<void()> handler) {
    return subscribe(Kind::sleep, std::move(handler));
}

void SessionEventsMemory::tick() { fire(Kind::timer); }
void SessionEventsMemory::input() { fire(Kind::input); }
void SessionEventsMemory::sleep() { fire(Kind::sleep); }

int SessionEventsMemory::timers() const { return count(Kind::timer); }
int SessionEventsMemory::inputMonitors() const { return count(Kind::input); }
int SessionEventsMemory::sleepWatchers() const { return count(Kind::sleep); }

std::unique_ptr<Subscription> SessionEventsMemory::subscribe(Kind kind, std::function<void()> handler) {
    // Ids start at 1 and are not reused after an unsubscribe; as the map sorts by id, iteration
    // follows subscription order.
    const int id = ++registry->next;
    registry->handlers.emplace(id, std::make_pair(kind, std::move(handler)));
    return std::make_unique<MemorySubscription>(registry, id);
}

// A handler may unsubscribe itself or others while it runs: each one is looked up again before it runs.
void SessionEventsMemory::fire(Kind kind) {
    // The ids are gathered first because a handler may change the map while it runs. With timers 1
    // and 2, if 1 drops 2, the lookup of 2 fails and it is skipped; a timer added by 1 waits for
    // the next round.
    std::vector<int> ids;
    for (const auto &[id, entry] : registry->handlers)
        if (entry.first == kind)
            ids.push_back(id);
    for (int id : ids) {
        auto found = registry->handlers.find(id);
        if (found == registry->handlers.end())
            continue;
        auto handler = found->second.second; // a copy: the subscription may go while it runs
        handler();
    }
}

int SessionEventsMemory::count(Kind kind) const {
    int n = 0;
    for (const auto &[id, entry] : registry->handlers)
        n += entry.first == kind ? 1 : 0;
    return n;
}

} // namespace tl
