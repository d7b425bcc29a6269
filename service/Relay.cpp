// SPDX-License-Identifier: GPL-3.0-or-later
#include "Relay.h"

#include <chrono>
#include <vector>

namespace tl::service {
namespace {

// Keeps each waiting pull as a row of pulls, where a NULL packet means that nothing has arrived
// yet. open writes the row, deliver fills it, and wait sleeps until the key is notified, then
// checks the row with look and removes it with collect. The challenge tells a pull's own row from
// that of a later pull under the same key. Methods given a Link work in the caller's step, while
// look and collect open their own. keyed binds the five key parts first, so its SQL must name them
// in that order, with other values after them.
template <typename... Args>
Query keyed(Link &db, const char *sql, const DeliveryKey &key, const Args &...rest) {
    return query(db, sql, key.project, key.recipient, key.device, key.item, key.revision, rest...);
}

} // namespace

// Subscribing and notifying both use this text, so a change here reaches both sides. Revision 3
// gives "project|recipient|device|item|3".
std::string DeliveryKey::text() const {
    return project + "|" + recipient + "|" + device + "|" + item + "|" + std::to_string(revision);
}

void Relay::open(Link &db, std::int64_t now, std::int64_t ends, std::int64_t account, const DeliveryKey &key,
                 const std::string &challenge) {
    // Rows of waits that ended without removing them (their instance stopped) hold no place.
    execute(db, "DELETE FROM pulls WHERE ends <= ?", now);
    // A pull that replaces one under the same key (always the same account's) takes its place.
    auto mine = query(db,
                      "SELECT COUNT(*) FROM pulls WHERE account = ? AND NOT (project = ? AND recipient = ? AND "
                      "device = ? AND item = ? AND revision = ?)",
                      account, key.project, key.recipient, key.device, key.item, key.revision);
    mine.executeStep();
    const std::int64_t own = mine.getColumn(0).getInt64();
    mine.reset();
    // The pull being opened is not in the count. With perAccount 2, one other waiting pull lets it
    // in and two refuse it; a repeat under the same key does not count against itself.
    if (own >= limits_.perAccount)
        throw Full(true);
    auto all = keyed(db,
                     "SELECT COUNT(*) FROM pulls WHERE NOT (project = ? AND recipient = ? AND device = ? AND "
                     "item = ? AND revision = ?)",
                     key);
    all.executeStep();
    const std::int64_t total = all.getColumn(0).getInt64();
    all.reset();
    if (total >= limits_.total)
        throw Full(false);
    // Overwriting the challenge is what makes the earlier pull find its row gone. Setting packet
    // to NULL drops a packet that pull had not collected, since it answered the old challenge.
    execute(db,
            "INSERT INTO pulls (project, recipient, device, item, revision, account, challenge, ends, packet) "
            "VALUES (?, ?, ?, ?, ?, ?, ?, ?, NULL) "
            "ON CONFLICT (project, recipient, device, item, revision) DO UPDATE SET account = excluded.account, "
            "challenge = excluded.challenge, ends = excluded.ends, packet = NULL",
            key.project, key.recipient, key.device, key.item, key.revision, account, challenge, ends);
    // An earlier pull under the key learns that it was replaced.
    db.connection().notify(key.text());
}

// Reads without removing anything, so wait can call it on each wake.
Relay::Seen Relay::look(const DeliveryKey &key, const std::string &challenge) {
    Seen seen = Seen::gone;
    store_.transact(Access::read, [&](Link &db) {
        auto row = keyed(db,
                         "SELECT challenge, packet IS NOT NULL FROM pulls WHERE project = ? AND recipient = ? AND "
                         "device = ? AND item = ? AND revision = ?",
                         key);
        // Set again here, so that a repeated run of the step does not keep an earlier result.
        seen = Seen::gone;
        // A row with another challenge belongs to a pull that replaced this one, so it counts as
        // gone just like a missing row.
        if (row.executeStep() && row.getColumn(0).getString() == challenge)
            seen = row.getColumn(1).getInt() != 0 ? Seen::delivered : Seen::waiting;
    });
    return seen;
}

// Reads and deletes in one write step, so no packet can arrive between the two and be lost. An
// empty result with gone false means that the row was there but still waiting.
std::optional<std::string> Relay::collect(const DeliveryKey &key, const std::string &challenge, bool &gone) {
    std::optional<std::string> packet;
    store_.transact(Access::write, [&](Link &db) {
        packet.reset();
        gone = true;
        auto row = keyed(db,
                         "SELECT packet FROM pulls WHERE project = ? AND recipient = ? AND device = ? AND item = ? "
                         "AND revision = ? AND challenge = ?",
                         key, challenge);
        if (!row.executeStep())
            return;
        gone = false;
        if (!row.getColumn(0).isNull())
            packet = row.getColumn(0).getString();
        row.reset();
        // The challenge is matched here too, so that a replacing pull's row is left alone.
        execute(db,
                "DELETE FROM pulls WHERE project = ? AND recipient = ? AND device = ? AND item = ? AND revision = ? "
                "AND challenge = ?",
                key.project, key.recipient, key.device, key.item, key.revision, challenge);
    });
    return packet;
}

Relay::Result Relay::wait(Signals::Subscription &subscription, const DeliveryKey &key, const std::string &challenge,
                          std::int64_t seconds) {
    // Fixed once, before the loop, so that wakes do not prolong the wait: with 30 seconds, a wake
    // after 10 leaves 20. The steady clock ignores changes to the system time.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    for (;;) {
        const Signals::Woken woken = subscription.wait(deadline);
        if (woken == Signals::Woken::named) {
            const Seen seen = look(key, challenge);
            // A wake is only a hint. open notifies the key as well, so a pull that subscribed
            // beforehand can be woken by its own row.
            if (seen == Seen::waiting)
                continue;
            if (seen == Seen::gone)
                return {Outcome::superseded, {}};
        }
        // Delivered, timed out or stopping: the row goes either way, and a packet that arrived meanwhile is
        // still handed over.
        bool gone = false;
        std::optional<std::string> packet;
        try {
            packet = collect(key, challenge, gone);
        } catch (const std::exception &) {
            // While stopping, a store error still ends in the closed outcome; at other times it
            // goes to the caller.
            if (woken != Signals::Woken::closed)
                throw;
        }
        if (packet)
            return {Outcome::delivered, std::move(*packet)};
        if (woken == Signals::Woken::closed)
            return {Outcome::closed, {}};
        // look saw the packet, but the row was replaced or cancelled before collect got to it.
        if (woken == Signals::Woken::named && gone)
            return {Outcome::superseded, {}};
        return {Outcome::timedOut, {}};
    }
}

// Gives nothing when no row exists, when a packet is already in it, or when its time is up; a row
// whose ends equals now counts as over.
std::optional<std::string> Relay::challenge(Link &db, std::int64_t now, const DeliveryKey &key) {
    auto row = keyed(db,
                     "SELECT challenge FROM pulls WHERE project = ? AND recipient = ? AND device = ? AND item = ? AND "
                     "revision = ? AND packet IS NULL AND ends > ?",
                     key, now);
    if (!row.executeStep())
        return std::nullopt;
    return row.getColumn(0).getString();
}

// The conditions sit in the UPDATE itself, so check and write are one act: a second send finds the
// packet no longer NULL, changes no row and gets false.
bool Relay::deliver(Link &db, std::int64_t now, const DeliveryKey &key, const std::string &challenge,
                    const std::string &packet) {
    auto update =
        query(db, "UPDATE pulls SET packet = ? WHERE project = ? AND recipient = ? AND device = ? AND item = ? "
                  "AND revision = ? AND challenge = ? AND packet IS NULL AND ends > ?");
    // Bound with its length, so that zero bytes inside the packet do not cut it short.
    update.bind(1, packet.data(), static_cast<int>(packet.size()));
    // The packet has place 1, the four texts 2 to 5, the revision 6, the challenge 7 and the time
    // 8.
    int index = 2;
    for (const std::string *value : {&key.project, &key.recipient, &key.device, &key.item})
        update.bind(index++, *value);
    update.bind(index++, key.revision);
    update.bind(index++, challenge);
    update.bind(index, now);
    if (update.exec() != 1)
        return false;
    db.connection().notify(key.text());
    return true;
}

void Relay::cancel(Link &db, const std::string &project, const std::string &recipient, const std::string &device,
                   const std::string &item) {
    // The device decides alone: if it is given, the item must match as well; if it is empty, the
    // item is ignored and all of the recipient's pulls in the project end.
    const bool one = !device.empty();
    // The keys are gathered first, so that the SELECT is finished before rows of the same table
    // are deleted.
    std::vector<DeliveryKey> ended;
    {
        auto rows = one ? query(db,
                                "SELECT device, item, revision FROM pulls WHERE project = ? AND recipient = ? AND "
                                "device = ? AND item = ?",
                                project, recipient, device, item)
                        : query(db, "SELECT device, item, revision FROM pulls WHERE project = ? AND recipient = ?",
                                project, recipient);
        while (rows.executeStep())
            ended.push_back({project, recipient, rows.getColumn(0).getString(), rows.getColumn(1).getString(),
                             rows.getColumn(2).getInt64()});
    }
    // Each row goes by its full key, because each waiter listens to its own name. Once woken, it
    // finds the row gone and reports superseded.
    for (const DeliveryKey &key : ended) {
        keyed(db, "DELETE FROM pulls WHERE project = ? AND recipient = ? AND device = ? AND item = ? AND revision = ?",
              key)
            .exec();
        db.connection().notify(key.text());
    }
}

} // namespace tl::service
