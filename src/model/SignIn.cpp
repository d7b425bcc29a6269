// SPDX-License-Identifier: GPL-3.0-or-later
// Sign-in in two steps, the conversion of a granted challenge into the signed-in state, the session
// resume at launch, the project list and sign-out.

#include "model/Model.h"

#include <algorithm>
#include <limits>

using namespace Qt::Literals::StringLiterals;

namespace tl {

namespace {

constexpr qsizetype codeLength = 6;

// "^[0-9]{6}$" over ASCII digits only: no other script's digits, no trailing line break.
bool sixDigits(const QString &code) {
    return code.size() == codeLength &&
           std::all_of(code.begin(), code.end(), [](QChar c) { return c >= u'0' && c <= u'9'; });
}

// The offered days of "remember this Mac" as the property holds them: a negative offer is no offer.
int clampedDays(std::optional<qint64> days) {
    return int(std::clamp<qint64>(days.value_or(0), 0, std::numeric_limits<int>::max()));
}

} // namespace

bool Model::holds(const Client &forClient) const {
    return mSession.client() && mSession.client()->token == forClient.token;
}

QCoro::Task<void> Model::signIn(Cancel cancel) {
    std::exception_ptr failure;
    try {
        if (mForm.challenge())
            co_await codeStep(cancel);
        else
            co_await passwordStep(cancel);
    } catch (...) {
        failure = std::current_exception();
    }
    // A cancelled step found them emptied by lock() already, and the model may be gone.
    if (!cancel.cancelled()) {
        mForm.setPassword(QString());
        mForm.setCode(QString());
    }
    if (failure)
        std::rethrow_exception(failure);
}

QCoro::Task<void> Model::passwordStep(Cancel cancel) {
    const Client::Challenge challenge =
        co_await Client::begin(mForm.email(), mForm.password(), logins().load(), cancel);
    cancel.check();
    mForm.setRemember(false);
    mForm.setDays(clampedDays(challenge.days));
    if (challenge.token) {
        co_await enter(challenge, cancel);
        co_return;
    }
    mForm.setNeedsSetup(challenge.qr.has_value());
    if (!mForm.needsSetup())
        mForm.setChallenge(challenge.challenge);
    setMessage(mForm.needsSetup() ? scanQrText : enterCodeText);
}

QCoro::Task<void> Model::codeStep(Cancel cancel) {
    require(sixDigits(mForm.code()), sixDigitsText);
    try {
        const Client::Challenge challenge =
            co_await Client::verify(mForm.email(), *mForm.challenge(), mForm.code(), mForm.remember(), cancel);
        cancel.check();
        co_await enter(challenge, cancel);
    } catch (const Client::ExpiredChallenge &) {
        cancel.check();
        mForm.setChallenge(std::nullopt);
        throw Problem(verificationExpired);
    }
}

QCoro::Task<void> Model::enter(Client::Challenge challenge, Cancel cancel) {
    mForm.setChallenge(std::nullopt);
    const Client client = co_await challenge.member(cancel);
    cancel.check();
    mSession.setDeadline(later(now(), challenge.idle.value_or(defaultIdleMinutes), secondsPerMinute));

    const LoginStore store = logins();
    const bool remembered = challenge.remembered.value_or(false);
    mSession.setPersistent(false);
    if (remembered && challenge.device && challenge.resumeCookie) {
        const SavedLogin login{*challenge.device, *challenge.resumeCookie};
        // Without its marker the login would never be resumed: a failed marker is a failed save.
        mSession.setPersistent(store.save(login) && store.allowResume(login));
    }
    if (!mSession.persistent())
        store.forgetSession();

    mSession.setClient(client);
    co_await listProjects(client, cancel);
    setMessage(remembered && !mSession.persistent() ? notRememberedText : QString());
}

QCoro::Task<void> Model::resume(SavedLogin saved, Cancel cancel) {
    const Client::Resumed resumed = co_await Client::resume(std::move(saved), cancel);
    cancel.check();
    // member() first: an administrator's token is logged out even when the rest of the answer is bad.
    const Client client = co_await resumed.challenge.member(cancel);
    cancel.check();
    const QString email = co_await client.email(cancel);
    cancel.check();
    mForm.setEmail(email);
    mSession.setDeadline(later(now(), resumed.seconds()));
    mSession.setPersistent(true);
    mSession.setClient(client);
    co_await listProjects(client, cancel);
    setMessage(QString());
}

bool Model::launch() {
    if (mSession.client())
        return false;
    const LoginStore store = logins();
    if (!store.hasMarker())
        return false;
    const std::optional<SavedLogin> saved = store.load();
    if (!saved || !store.canResume(*saved))
        return false;
    run([this, login = *saved](Cancel cancel) { return launchResume(login, cancel); });
    return true;
}

QCoro::Task<void> Model::launchResume(SavedLogin saved, Cancel cancel) {
    try {
        co_await resume(std::move(saved), cancel);
    } catch (const Cancelled &) {
        throw;
    } catch (...) {
        if (cancel.cancelled())
            throw Cancelled();
        if (mSession.client())
            throw;
        // A service that cannot be reached says so, with its address, and one that stopped answering
        // (a time-out, an answer cut short) says that: signing in would not help.
        try {
            throw;
        } catch (const Client::Unreachable &unreachable) {
            setMessage(unreachable.text());
        } catch (const SystemError &transfer) {
            setMessage(transfer.text());
        } catch (...) {
            setMessage(signInToContinueText);
        }
    }
}

QCoro::Task<void> Model::loadProjects(Client forClient, Fetch fetch, Cancel cancel) {
    const QList<Project> list = co_await fetch(cancel);
    if (cancel.cancelled() || !holds(forClient))
        throw Cancelled();
    mSession.setProjects(list);
}

QCoro::Task<void> Model::listProjects(Client forClient, Cancel cancel) {
    const QList<Project> list = co_await forClient.list(cancel);
    if (cancel.cancelled() || !holds(forClient))
        throw Cancelled();
    mSession.setProjects(list);
}

void Model::signout(bool closing) {
    if (!closing)
        logins().forgetSession();
    const std::optional<Client> old = mSession.client();
    lock();
    mSession.setClient(std::nullopt);
    mSession.setSessionExpired(false);
    mSession.setProjects({});
    mForm.setEmail(QString());
    if (!old)
        return;
    // A remembered session stays valid on the service for the next launch.
    if (closing && mSession.persistent())
        return;
    logout(*old);
}

QCoro::Task<void> Model::logout(Client old) {
    // Fire and forget: touches nothing of the model, so it may outlive it and still reach the service
    // when the window closes.
    try {
        co_await old.logout(Cancel());
    } catch (...) {
    }
}

} // namespace tl
