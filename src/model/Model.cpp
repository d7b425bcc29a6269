// SPDX-License-Identifier: GPL-3.0-or-later
#include "model/Model.h"

#include "vault/Wipe.h"

#include <QDir>

#include <concepts>

using namespace Qt::Literals::StringLiterals;

namespace tl {

namespace {

const QString storesPath = u"Tessaloom/Stores"_s;

} // namespace

template <typename T>
void Model::change(T &member, const T &value, void (Model::*signal)()) {
    // Values without equality (the vault) always notify.
    if constexpr (std::equality_comparable<T>) {
        if (member == value)
            return;
    }
    member = value;
    Q_EMIT(this->*signal)();
}

Model::Model(Platform &platform, QObject *parent) : QObject(parent), host(platform) {}

Model::~Model() {
    // Coroutines that resume from here on see the flag and leave the model alone.
    *alive = false;
    if (mOperation)
        mOperation->cancel();
    sideTasks.cancel();
    wipe(mPassword);
    wipe(mCode);
    wipe(mPeerKey);
}

void Model::setEmail(const QString &value) { change(mEmail, value, &Model::emailChanged); }
void Model::setChallenge(const std::optional<QString> &value) { change(mChallenge, value, &Model::challengeChanged); }
void Model::setRemember(bool value) { change(mRemember, value, &Model::rememberChanged); }
void Model::setDays(int value) { change(mDays, value, &Model::daysChanged); }
void Model::setNeedsSetup(bool value) { change(mNeedsSetup, value, &Model::needsSetupChanged); }
// The typed password and code, and the pasted key, are wiped when replaced: the model may be their last
// holder (the terminal client hands them over; a widget keeps a copy of its own).
void Model::changeSecret(QString &member, const QString &value, void (Model::*signal)()) {
    if (member == value)
        return;
    replaceWiping(member, value);
    Q_EMIT(this->*signal)();
}

void Model::setPassword(const QString &value) { changeSecret(mPassword, value, &Model::passwordChanged); }
void Model::setCode(const QString &value) { changeSecret(mCode, value, &Model::codeChanged); }
void Model::setMessage(const QString &value) { change(mMessage, value, &Model::messageChanged); }
void Model::setProjects(const QList<Project> &value) { change(mProjects, value, &Model::projectsChanged); }
void Model::setSelected(const std::optional<Project> &value) { change(mSelected, value, &Model::selectedChanged); }
void Model::setDetailsVisible(bool value) { change(mDetailsVisible, value, &Model::detailsVisibleChanged); }
void Model::setState(const std::optional<Status> &value) { change(mState, value, &Model::stateChanged); }
void Model::setClient(const std::optional<Client> &value) { change(mClient, value, &Model::clientChanged); }
void Model::setSessionExpired(bool value) { change(mSessionExpired, value, &Model::sessionExpiredChanged); }
void Model::setVault(const std::optional<Vault> &value) { change(mVault, value, &Model::vaultChanged); }
void Model::setOpening(const Opening &value) { change(mOpening, value, &Model::openingChanged); }
void Model::setTitle(const QString &value) { change(mTitle, value, &Model::titleChanged); }
void Model::setBody(const QString &value) { change(mBody, value, &Model::bodyChanged); }
void Model::setKind(const QString &value) { change(mKind, value, &Model::kindChanged); }
void Model::setFolder(const std::shared_ptr<FolderSelection> &value) { change(mFolder, value, &Model::folderChanged); }
void Model::setPeerKey(const QString &value) { changeSecret(mPeerKey, value, &Model::peerKeyChanged); }
void Model::setPeer(const QString &value) { change(mPeer, value, &Model::peerChanged); }
void Model::setSelectedItem(const std::optional<Asset> &value) {
    change(mSelectedItem, value, &Model::selectedItemChanged);
}
void Model::setLocal(const QList<Asset> &value) { change(mLocal, value, &Model::localChanged); }
void Model::setReveal(bool value) { change(mReveal, value, &Model::revealChanged); }
void Model::setConfirmed(bool value) { change(mConfirmed, value, &Model::confirmedChanged); }
void Model::setBusy(bool value) { change(mBusy, value, &Model::busyChanged); }
void Model::setConsent(bool value) { change(mConsent, value, &Model::consentChanged); }
void Model::setDirty(bool value) { change(mDirty, value, &Model::dirtyChanged); }

void Model::run(Operation operation) {
    if (mBusy)
        return;
    const QUuid started = mGeneration;
    setBusy(true);
    setMessage(workingText);
    Cancel cancel;
    mOperation = cancel;
    // Eager and detached: the coroutine keeps its own frame alive until it ends.
    perform(std::move(operation), cancel, started);
}

QCoro::Task<void> Model::perform(Operation operation, Cancel cancel, QUuid started) {
    const std::shared_ptr<bool> living = alive;
    bool expired = false;
    std::optional<QString> failure;
    try {
        cancel.check();
        co_await operation(cancel);
    } catch (const Client::ExpiredSession &) {
        expired = true;
    } catch (const Failure &error) {
        failure = error.text();
    } catch (...) {
        failure = unexpectedFailureText;
    }
    if (!*living || mGeneration != started)
        co_return;
    if (expired) {
        signout(false);
        setMessage(sessionExpiredText);
    } else if (failure) {
        setMessage(*failure);
    }
    if (mGeneration == started)
        setBusy(false);
}

void Model::clear() {
    setFolder(nullptr);
    setSelectedItem(std::nullopt);
    setTitle(QString());
    setBody(QString());
    setKind(kindNote);
    setPeerKey(QString());
    setPeer(QString());
    setReveal(false);
    setConfirmed(false);
    setConsent(false);
    setDirty(false);
}

void Model::lock() {
    // The epoch ends before the task is cancelled: a task that resumes inside cancel() already sees
    // the new generation and writes neither message nor busy.
    mGeneration = QUuid::createUuid();
    if (mOperation)
        mOperation->cancel();
    setBusy(false);
    clear();
    setLocal({});
    setState(std::nullopt);
    setSelected(std::nullopt);
    setDetailsVisible(true);
    setVault(std::nullopt);
    setOpening(Opening());
    setChallenge(std::nullopt);
    setNeedsSetup(false);
    setPassword(QString());
    setCode(QString());
    if (mSessionExpired) {
        setClient(std::nullopt);
        setProjects({});
        setSessionExpired(false);
    }
    setMessage(lockedText);
    Q_EMIT generationChanged();
}

QString Model::keyID() const {
    return (mSelected ? mSelected->id : QString()) + u'.' + (mState ? mState->person : QString());
}

QString Model::stores() const { return QDir(host.applicationSupport()).filePath(storesPath); }

void Model::showDetails(const Project &project) {
    if (mSelected || project.isWeb())
        return;
    setMessage(QString());
    setDetailsVisible(true);
    setSelected(project);
}

} // namespace tl
