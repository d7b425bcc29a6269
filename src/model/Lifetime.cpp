// SPDX-License-Identifier: GPL-3.0-or-later
// Session lifetime: the deadline from the service's answers, expiry, and owner authentication.

#include "model/Model.h"

#include <limits>

using namespace Qt::Literals::StringLiterals;

namespace tl {

// Turns the service's answers about session lifetime into a deadline and acts once it passes.
// updateDeadline() stores the deadline in the session through later(), and checkExpiry() compares
// it with the clock; an answer that the session has expired takes the same path. Owner
// authentication stands apart and touches no session state.
Instant later(Instant from, qint64 amount, qint64 unit) {
    using Rep = Instant::rep;
    constexpr __int128 perSecond = Instant::period::den / Instant::period::num;
    const __int128 ticks = __int128(from.time_since_epoch().count()) + __int128(amount) * unit * perSecond;
    if (ticks >= std::numeric_limits<Rep>::max())
        return distantFuture;
    if (ticks <= std::numeric_limits<Rep>::min())
        return distantPast;
    return Instant(Instant::duration(Rep(ticks)));
}

QCoro::Task<void> Model::updateDeadline(Client forClient, Client::LifetimeQuestion question) {
    const Watch watch = guard.watch();
    const Cancel cancel = sideTasks;
    const Instant sent = now();
    const quint64 asked = ++deadlineQuestions;
    mSession.setLastDeadlineRequest(sent);
    bool expired = false;
    try {
        const qint64 seconds = co_await forClient.lifetime(question, cancel);
        // watch comes first because the other tests read the model. Counting from the moment of
        // sending keeps a slow reply from lengthening the deadline: sent at 10:00:00, 60 seconds,
        // answered at 10:00:05, gives 10:01:00.
        if (watch && holds(forClient) && mSession.lastDeadlineRequest() == sent && deadlineQuestions == asked)
            mSession.setDeadline(later(sent, seconds));
    } catch (const Client::ExpiredSession &) {
        expired = true;
    } catch (...) {
        // A lifetime request never shows an error.
    }
    if (expired && watch && holds(forClient)) {
        // The distant past makes the comparison in checkExpiry() succeed whatever deadline was
        // stored before.
        mSession.setDeadline(distantPast);
        checkExpiry();
    }
}

void Model::checkExpiry() {
    if (!mSession.client() || mSession.sessionExpired())
        return;
    if (now() < mSession.deadline())
        return;
    // Unsaved edits stay in the editor: only the flag is set, and lock() drops the client later.
    if (mDraft.dirty())
        mSession.setSessionExpired(true);
    else
        signout(false);
    setMessage(sessionExpiredText);
}

QCoro::Task<void> authenticate(OwnerAuth &auth, QString reason, Cancel cancel) {
    const OwnerVerdict verdict = co_await auth.evaluate(std::move(reason), cancel);
    if (verdict == OwnerVerdict::refused)
        throw Problem(localAuthenticationText);
    cancel.check();
}

QCoro::Task<void> Model::authenticate(QString reason, Cancel cancel) {
    return tl::authenticate(host.ownerAuth(), std::move(reason), std::move(cancel));
}

} // namespace tl
