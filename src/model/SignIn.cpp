// SPDX-License-Identifier: GPL-3.0-or-later
// Sign-in in two steps, the conversion of a granted challenge into the signed-in state, the session
// resume at launch, the project list and sign-out.

#include "model/Model.h"

#include <algorithm>
#include <limits>

using namespace Qt::Literals::StringLiterals;

namespace tl {

namespace {

const QString resumePath = u"account/resume"_s;
const QString profilePath = u"account/me"_s;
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

Model::Lifetime Model::Lifetime::decode(QByteArrayView json) {
    return Lifetime{json::parseObject(json).integer(u"seconds"_s)};
}

Model::Profile Model::Profile::decode(QByteArrayView json) {
    return Profile{json::parseObject(json).string(u"email"_s)};
}

bool Model::holds(const Client &forClient) const { return mClient && mClient->token == forClient.token; }

QCoro::Task<void> Model::signIn(Cancel cancel) {
    std::exception_ptr failure;
    try {
        if (mChallenge)
            co_await codeStep(cancel);
        else
            co_await passwordStep(cancel);
    } catch (...) {
        failure = std::current_exception();
    }
    // A cancelled step found them emptied by lock() already, and the model may be gone.
    if (!cancel.cancelled()) {
        setPassword(QString());
        setCode(QString());
    }
    if (failure)
        std::rethrow_exception(failure);
}

QCoro::Task<void> Model::passwordStep(Cancel cancel) {
    const Client::Challenge challenge = co_await Client::begin(mEmail, mPassword, logins().load(), cancel);
    cancel.check();
    setRemember(false);
    setDays(clampedDays(challenge.days));
    if (challenge.token) {
        co_await enter(challenge, cancel);
        co_return;
    }
    setNeedsSetup(challenge.qr.has_value());
    if (!mNeedsSetup)
        setChallenge(challenge.challenge);
    setMessage(mNeedsSetup ? scanQrText : enterCodeText);
}

QCoro::Task<void> Model::codeStep(Cancel cancel) {
    require(sixDigits(mCode), sixDigitsText);
    try {
        const Client::Challenge challenge = co_await Client::verify(mEmail, *mChallenge, mCode, mRemember, cancel);
        cancel.check();
        co_await enter(challenge, cancel);
    } catch (const Client::ExpiredChallenge &) {
        cancel.check();
        setChallenge(std::nullopt);
        throw Problem(verificationExpired);
    }
}

QCoro::Task<void> Model::enter(Client::Challenge challenge, Cancel cancel) {
    setChallenge(std::nullopt);
    const Client client = co_await challenge.member(cancel);
    cancel.check();
    setDeadline(later(now(), challenge.idle.value_or(defaultIdleMinutes), secondsPerMinute));

    const LoginStore store = logins();
    const bool remembered = challenge.remembered.value_or(false);
    mPersistent = false;
    if (remembered && challenge.device && challenge.resumeCookie) {
        const SavedLogin login{*challenge.device, *challenge.resumeCookie};
        // Without its marker the login would never be resumed: a failed marker is a failed save.
        mPersistent = store.save(login) && store.allowResume(login);
    }
    if (!mPersistent)
        store.forgetSession();

    setClient(client);
    co_await listProjects(client, cancel);
    setMessage(remembered && !mPersistent ? notRememberedText : QString());
}

QCoro::Task<void> Model::resume(SavedLogin saved, Cancel cancel) {
    const QByteArray answer = co_await Client().request(resumePath, {}, saved, {}, cancel);
    cancel.check();
    const Client::Challenge challenge = Client::Challenge::fromJson(json::parseObject(answer));
    // member() first: an administrator's token is logged out even when the rest of the answer is bad.
    const Client client = co_await challenge.member(cancel);
    cancel.check();
    const QByteArray me = co_await client.request(profilePath, {}, {}, {}, cancel);
    cancel.check();
    setEmail(Profile::decode(me).email);
    const Lifetime lifetime = Lifetime::decode(answer);
    setDeadline(later(now(), lifetime.seconds));
    mPersistent = true;
    setClient(client);
    co_await listProjects(client, cancel);
    setMessage(QString());
}

bool Model::launch() {
    if (mClient)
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
        if (mClient)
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
    setProjects(list);
}

QCoro::Task<void> Model::listProjects(Client forClient, Cancel cancel) {
    const QList<Project> list = co_await forClient.list(cancel);
    if (cancel.cancelled() || !holds(forClient))
        throw Cancelled();
    setProjects(list);
}

void Model::signout(bool closing) {
    if (!closing)
        logins().forgetSession();
    const std::optional<Client> old = mClient;
    lock();
    setClient(std::nullopt);
    setSessionExpired(false);
    setProjects({});
    setEmail(QString());
    if (!old)
        return;
    // A remembered session stays valid on the service for the next launch.
    if (closing && mPersistent)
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
