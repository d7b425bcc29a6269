// SPDX-License-Identifier: GPL-3.0-or-later
#include "model/Model.h"

#include <QDir>
#include <QHash>

using namespace Qt::Literals::StringLiterals;

namespace tl {

namespace {

const QString storesPath = u"Tessaloom/Stores"_s;

// How an operation ended: done, with the session expired, or failed with a text for the person.
struct Ending {
    bool expired = false;
    std::optional<QString> failure;
};

QCoro::Task<Ending> attempt(const Model::Operation &operation, const Cancel &cancel) {
    Ending ending;
    try {
        cancel.check();
        co_await operation(cancel);
    } catch (const Client::ExpiredSession &) {
        ending.expired = true;
    } catch (const Failure &error) {
        ending.failure = error.text();
    } catch (...) {
        ending.failure = unexpectedFailureText;
    }
    co_return ending;
}

} // namespace

Model::Model(Platform &platform, QObject *parent)
    : QObject(parent), host(platform), mCopier(platform.clipboard(), platform.clock()) {}

Model::~Model() {
    // Coroutines that resume from here on see the model gone and leave it alone.
    guard.end();
    if (mOperation)
        mOperation->cancel();
    if (mBackground)
        mBackground->cancel();
    sideTasks.cancel();
}

void Model::setMessage(const QString &value) {
    if (mMessage == value && !mFailed)
        return;
    mMessage = value;
    mFailed = false;
    Q_EMIT messageChanged();
}

void Model::fail(const QString &failure) {
    if (mMessage == failure && mFailed)
        return;
    mMessage = failure;
    mFailed = true;
    Q_EMIT messageChanged();
}

void Model::setChecked(const QString &value, bool failure) {
    if (mChecked == value && mCheckFailed == failure)
        return;
    mChecked = value;
    mCheckFailed = failure;
    Q_EMIT checkedChanged();
}
void Model::setSelected(const std::optional<Project> &value) {
    assign(this, mSelected, value, &Model::selectedChanged);
}
void Model::setDetailsVisible(bool value) { assign(this, mDetailsVisible, value, &Model::detailsVisibleChanged); }
void Model::setState(const std::optional<Status> &value) { assign(this, mState, value, &Model::stateChanged); }
void Model::shareStateItems(const QList<Asset> &revisions) {
    if (!mState || !mState->assets || revisions.isEmpty())
        return;
    QHash<QStringView, const QString *> ids;
    ids.reserve(revisions.size());
    for (const Asset &asset : revisions)
        ids.insert(asset.item, &asset.item);
    for (Asset &asset : *mState->assets)
        if (const QString *same = ids.value(asset.item))
            asset.item = *same;
}
void Model::setVault(const std::optional<Vault> &value) { assign(this, mVault, value, &Model::vaultChanged); }
void Model::setOpening(const Opening &value) { assign(this, mOpening, value, &Model::openingChanged); }
void Model::setLocal(const QList<Asset> &value) { assign(this, mLocal, value, &Model::localChanged); }
void Model::setBusy(bool value) { assign(this, mBusy, value, &Model::busyChanged); }

void Model::run(Operation operation) {
    if (mBusy)
        return;
    // The check in the background gives way to what the person asked for.
    if (mBackground) {
        mBackground->cancel();
        mBackground.reset();
    }
    const QUuid started = mGeneration;
    setBusy(true);
    setMessage(workingText);
    Cancel cancel;
    mOperation = cancel;
    // Eager and detached: the coroutine keeps its own frame alive until it ends.
    perform(std::move(operation), cancel, started);
}

QCoro::Task<void> Model::perform(Operation operation, Cancel cancel, QUuid started) {
    const Watch watch = guard.watch();
    const Ending ending = co_await attempt(operation, cancel);
    if (!watch || mGeneration != started)
        co_return;
    if (ending.expired)
        expire();
    else if (ending.failure)
        fail(*ending.failure);
    if (mGeneration == started)
        setBusy(false);
}

void Model::runInBackground(Operation operation) {
    if (mBusy || mBackground)
        return;
    Cancel cancel;
    mBackground = cancel;
    // Eager and detached, as run's.
    check(std::move(operation), cancel, mGeneration);
}

QCoro::Task<void> Model::check(Operation operation, Cancel cancel, QUuid started) {
    const Watch watch = guard.watch();
    const Ending ending = co_await attempt(operation, cancel);
    // Cancelled by the person's operation or by lock(): it leaves nothing behind.
    if (!watch || cancel.cancelled() || mGeneration != started)
        co_return;
    mBackground.reset();
    // Its failure goes to the caption beside Refresh: the status line keeps the person's last result.
    if (ending.expired)
        expire();
    else if (ending.failure)
        setChecked(*ending.failure, true);
}

void Model::expire() {
    signout(false);
    setMessage(sessionExpiredText);
}

void Model::clear() {
    mDraft.setFolder(nullptr);
    mDraft.setSelectedItem(std::nullopt);
    mDraft.setTitle(QString());
    mDraft.setBody(QString());
    mDraft.setKind(kindNote);
    mSharing.setPeerKey(QString());
    mSharing.setPeer(QString());
    mDraft.setReveal(false);
    mSharing.setConfirmed(false);
    mSharing.setConsent(false);
    mDraft.setDirty(false);
}

void Model::lock() {
    // The epoch ends before the task is cancelled: a task that resumes inside cancel() already sees
    // the new generation and writes neither message nor busy.
    mGeneration = QUuid::createUuid();
    if (mOperation)
        mOperation->cancel();
    if (mBackground) {
        mBackground->cancel();
        mBackground.reset();
    }
    setBusy(false);
    mCopier.clearNow();
    setChecked(QString());
    clear();
    setLocal({});
    setState(std::nullopt);
    setSelected(std::nullopt);
    setDetailsVisible(true);
    setVault(std::nullopt);
    setOpening(Opening());
    mForm.setChallenge(std::nullopt);
    mForm.setNeedsSetup(false);
    mForm.setPassword(QString());
    mForm.setCode(QString());
    if (mSession.sessionExpired()) {
        mSession.setClient(std::nullopt);
        mSession.setProjects({});
        mSession.setSessionExpired(false);
    }
    setMessage(lockedText);
    Q_EMIT generationChanged();
}

QString Model::keyID() const {
    // Project "p1" and person "u2" give "p1.u2", but "p1." while no status is loaded. A key must
    // therefore be stored and looked up with the same status present, or the accounts differ.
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
