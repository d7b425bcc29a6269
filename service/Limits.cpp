// SPDX-License-Identifier: GPL-3.0-or-later
#include "Limits.h"

#include <algorithm>

#include "Address.h"
#include "Crypto.h"

namespace tl::service {
namespace {

// Slows down repeated failures and caps simultaneous attempts, using two tables in the store.
// Completed failures are rows in attempt_failures, from which the waiting time is computed anew at
// each check; running attempts are rows in attempts_under_way. An Attempt checks both limits and
// inserts its row on construction, and settle() or the destructor removes that row. Rows that have
// aged out are ignored by the queries and deleted when new ones are added.
constexpr std::size_t attemptIdBytes = 16;
constexpr int maxDoublings = 30; // far beyond maxFailureDelay; keeps the shift defined

// The statement must take scope, subject, address and a time, in that order, and select a count,
// which yields a row even when nothing matches.
std::int64_t count(Call &call, const char *sql, const Tried &what, std::int64_t since) {
    auto row = query(call.db(), sql, what.scope, what.subject, what.address, since);
    row.executeStep();
    return row.getColumn(0).getInt64();
}

// The seconds the address must still wait, or 0.
std::int64_t waitFor(Call &call, const Tried &what) {
    const std::int64_t since = call.now() - call.options().failureWindow;
    auto pair = query(call.db(),
                      "SELECT COUNT(*), MAX(at) FROM attempt_failures WHERE scope = ? AND subject = ? AND address = ? "
                      "AND at > ?",
                      what.scope, what.subject, what.address, since);
    pair.executeStep();
    const std::int64_t failures = pair.getColumn(0).getInt64();
    // Comes before MAX(at) is read, which is NULL without rows. It also keeps an address with no
    // failures of its own from waiting because of others.
    if (failures == 0)
        return 0;
    const std::int64_t last = pair.getColumn(1).getInt64();
    pair.reset();
    auto all = query(call.db(), "SELECT COUNT(*) FROM attempt_failures WHERE scope = ? AND subject = ? AND at > ?",
                     what.scope, what.subject, since);
    all.executeStep();
    const bool ceiling = all.getColumn(0).getInt64() >= call.options().accountFailureLimit;
    // The number of failures at which waiting begins. Past the subject's ceiling the first failure
    // already counts.
    const std::int64_t free = ceiling ? 1 : call.options().failureLimit;
    if (failures < free)
        return 0;
    // With failureLimit 5, the fifth failure gives 1 second, the sixth 2, the seventh 4, and the
    // eleventh 64, cut to maxFailureDelay, 60.
    const auto doublings = static_cast<int>(std::min<std::int64_t>(failures - free, maxDoublings));
    const std::int64_t delay = std::min<std::int64_t>(std::int64_t{1} << doublings, maxFailureDelay);
    // The delay runs from the last failure: with a delay of 8, a failure at 1000 and the time now
    // 1003, 5 seconds remain.
    return std::max<std::int64_t>(0, last + delay - call.now());
}

} // namespace

Tried tried(const Call &call, const std::string &scope, const std::string &subject) {
    return {scope, subject, addressKey(call.client())};
}

void requireAllowed(Call &call, const Tried &what) {
    if (const std::int64_t wait = waitFor(call, what); wait > 0)
        throw ApiError(status::tooMany, tooManyFailures, wait);
}

void recordFailure(Call &call, const Tried &what) {
    // Clears expired rows of every scope and subject, using the same boundary as waitFor, so no
    // row that still counts is lost.
    execute(call.db(), "DELETE FROM attempt_failures WHERE at <= ?", call.now() - call.options().failureWindow);
    execute(call.db(), "INSERT INTO attempt_failures (scope, subject, address, at) VALUES (?, ?, ?, ?)", what.scope,
            what.subject, what.address, call.now());
}

void forgetFailures(Call &call, const Tried &what) {
    execute(call.db(), "DELETE FROM attempt_failures WHERE scope = ? AND subject = ? AND address = ?", what.scope,
            what.subject, what.address);
}

// Must run within a write step, so that counting and inserting are not separated by another
// attempt. Both refusals throw before the insert, which matters because the destructor does not
// run for an object whose constructor threw. The call is kept by reference and has to outlive the
// attempt.
Attempt::Attempt(Call &call, Tried what) : call_(call), what_(std::move(what)), id_(randomHex(attemptIdBytes)) {
    requireAllowed(call_, what_);
    const std::int64_t stale = call_.now() - attemptStaleAfter;
    execute(call_.db(), "DELETE FROM attempts_under_way WHERE started <= ?", stale);
    if (count(call_,
              "SELECT COUNT(*) FROM attempts_under_way WHERE scope = ? AND subject = ? AND address = ? AND "
              "started > ?",
              what_, stale) >= call_.options().signInsAtOnce)
        throw ApiError(status::tooMany, tooManyAtOnce, 1);
    execute(call_.db(), "INSERT INTO attempts_under_way (id, scope, subject, address, started) VALUES (?, ?, ?, ?, ?)",
            id_, what_.scope, what_.subject, what_.address, call_.now());
}

Attempt::~Attempt() {
    if (settled_)
        return;
    try {
        // An abandoned attempt is outside any write step, so it opens its own. Exceptions stop
        // here, since one leaving a destructor would end the process.
        call_.step(Access::write, [this] { release(); });
    } catch (const std::exception &) {
        // The row stops counting once stale.
    }
}

void Attempt::settle(bool succeeded) {
    release();
    // A right password alone clears nothing: the failures go only once the whole sign-in succeeds.
    if (!succeeded)
        recordFailure(call_, what_);
}

void Attempt::release() {
    // Set before the delete, so the destructor does not try again if the statement throws.
    settled_ = true;
    execute(call_.db(), "DELETE FROM attempts_under_way WHERE id = ?", id_);
}

} // namespace tl::service
