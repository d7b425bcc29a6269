// SPDX-License-Identifier: GPL-3.0-or-later
// Session lifetime: the deadline from the service's answers, expiry, and owner authentication.

#include "model/Model.h"

#include <limits>

using namespace Qt::Literals::StringLiterals;

namespace tl {

namespace {

const QString accountPrefix = u"account/"_s;

} // namespace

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

QCoro::Task<void> Model::updateDeadline(Client forClient, QString action) {
    const std::shared_ptr<bool> living = alive;
    const Cancel cancel = sideTasks;
    const Instant sent = now();
    const quint64 question = ++deadlineQuestions;
    mLastDeadlineRequest = sent;
    bool expired = false;
    try {
        const QByteArray answer = co_await forClient.request(accountPrefix + action, {}, {}, {}, cancel);
        const Lifetime lifetime = Lifetime::decode(answer);
        if (*living && holds(forClient) && mLastDeadlineRequest == sent && deadlineQuestions == question)
            mDeadline = later(sent, lifetime.seconds);
    } catch (const Client::ExpiredSession &) {
        expired = true;
    } catch (...) {
        // A lifetime request never shows an error.
    }
    if (expired && *living && holds(forClient)) {
        mDeadline = distantPast;
        checkExpiry();
    }
}

void Model::checkExpiry() {
    if (!mClient || mSessionExpired)
        return;
    if (now() < mDeadline)
        return;
    if (mDirty)
        setSessionExpired(true);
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
