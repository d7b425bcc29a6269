// SPDX-License-Identifier: GPL-3.0-or-later
#include "OpenProject.h"

#include "platform/Heap.h"
#include "platform/Worker.h"
#include "vault/Crypto.h"
#include "vault/Files.h"

#include <QDateTime>
#include <QFileInfo>
#include <QSet>

using namespace Qt::Literals::StringLiterals;

namespace tl {

QString keyID(const Model &model) {
    const QString project = model.selected() ? model.selected()->id : QString();
    const QString person = model.state() ? model.state()->person : QString();
    return project + u'.' + person;
}

namespace {

// A first history that verified this many revisions has freed megabytes of file bytes, records and
// plaintexts in its worker's heap.
constexpr qsizetype largeStoreRevisions = 1000;

QTime now(const Model &model) {
    const auto since = std::chrono::duration_cast<std::chrono::milliseconds>(model.now().time_since_epoch());
    return QDateTime::fromMSecsSinceEpoch(since.count()).time();
}

// The signing keys under which this person's backed-up revisions were made.
QSet<QString> expectedIssuers(const Status &status) {
    QSet<QString> backed;
    for (const Backup &backup : status.backups.value_or(QList<Backup>()))
        backed.insert(backup.item);
    QSet<QString> issuers;
    for (const Asset &asset : status.assets.value_or(QList<Asset>()))
        if (backed.contains(asset.item))
            issuers.insert(asset.issuer);
    return issuers;
}

// Whether this person has an identity for the project on this machine. Only whether the file is there
// matters, so any failure to look (no permission, a file where the folder should be) is the folder's.
bool identityExists(const QString &identity) {
    try {
        return files::exists(identity);
    } catch (const SystemError &) {
        throw Problem(unreadableFolderText + QFileInfo(identity).path());
    }
}

} // namespace

QCoro::Task<void> refresh(Model &model, Cancel cancel) {
    if (!model.session().client() || !model.selected())
        co_return;
    const Client client = *model.session().client();
    const Project selected = *model.selected();

    // With the project open, the status's item ids share the local history's strings. Named: temporaries
    // inside a co_await are not safe with this compiler.
    const QList<Asset> known = model.vault() ? model.local() : QList<Asset>();
    const Status status = co_await client.status(selected.id, cancel, known);
    cancel.check();
    require(status.mode == selected.storage && status.owner == selected.owner &&
            (!model.vault() || model.vault()->person() == status.person));
    // Another project or session now: this status is not for it.
    if (!model.selected() || model.selected()->id != selected.id || !model.session().client() ||
        model.session().client()->token != client.token)
        throw Cancelled();

    if (model.state()) {
        if (model.vault()) {
            const Vault vault = *model.vault();
            // Awaited from a named future: temporaries inside a co_await are not safe with this compiler.
            const QFuture<QList<Asset>> reading = localHistory(vault, status.assets.value_or(QList<Asset>()));
            const QList<Asset> stored = co_await reading;
            cancel.check();
            // Locked or opened anew meanwhile: neither this status nor this history is for it.
            if (!model.vault() || model.vault()->folder() != vault.folder() || !model.selected() ||
                model.selected()->id != selected.id)
                throw Cancelled();
            model.setState(status);
            model.setLocal(stored);
        } else {
            model.setState(status);
        }
        const QString checked = checkedAtText + timeOfDay(now(model));
        model.setChecked(checked);
        // The automatic check leaves the status line to what the person did last.
        if (!model.checking())
            model.setMessage(checked);
        co_return;
    }

    const QString identity = Vault::identityFile(selected.id, selected.storage, status.person, model.stores());
    const bool local = identityExists(identity);
    const Keys::Availability saved = model.keys().availability(selected.id + u'.' + status.person);
    const bool backed = status.backups && !status.backups->isEmpty();
    model.setOpening(Opening(local, backed, saved));
    model.setState(status);
    model.setMessage(QString());
}

QFuture<QList<Asset>> localHistory(const Vault &vault, const QList<Asset> &announced) {
    return onWorker([vault, announced] { return vault.history(announced); });
}

QFuture<QList<Asset>> firstHistory(const Vault &vault, const QList<Asset> &announced) {
    return onWorker([vault, announced] {
        QList<Asset> stored = vault.history(announced);
        // What the walk read and freed would otherwise stay resident in this worker's heap.
        if (stored.size() >= largeStoreRevisions)
            giveBackFreedMemory();
        return stored;
    });
}

QCoro::Task<void> openProject(Model &model, Project project, Cancel cancel) {
    if (project.isWeb() || !project.active || !model.selected() || *model.selected() != project)
        co_return;
    model.setDetailsVisible(false);
    if (model.vault() || model.state())
        co_return;
    co_await refresh(model, cancel);
    cancel.check();
    if (model.opening().stage == Opening::Stage::device)
        co_await unlock(model, cancel);
}

QCoro::Task<void> unlock(Model &model, Cancel cancel) {
    if (!model.selected() || !model.state() || model.vault())
        co_return;
    const Project selected = *model.selected();
    const Status state = *model.state();
    const Opening opening = model.opening();
    const bool fromDevice = opening.stage == Opening::Stage::device;

    crypto::Secret root;
    if (!fromDevice)
        root = crypto::Secret(opening.material());
    cancel.check();
    const QString account = keyID(model);
    if (fromDevice)
        root = crypto::Secret(model.keys().load(account));

    const Vault vault(selected.id, selected.storage, state.person, root.bytes(), model.stores(),
                      expectedIssuers(state));
    // The first history of a vault reads and verifies every stored revision.
    const QFuture<QList<Asset>> reading = firstHistory(vault, state.assets.value_or(QList<Asset>()));
    const QList<Asset> stored = co_await reading;
    cancel.check();
    if (model.vault() || !model.selected() || model.selected()->id != selected.id || !model.state() ||
        model.state()->person != state.person)
        throw Cancelled();
    model.setLocal(stored);

    QString text = openLocksText;
    if (opening.remember && !fromDevice && opening.saved() == Keys::Availability::missing) {
        try {
            model.keys().store(account, root.bytes());
            text = openKeySavedText;
        } catch (const Failure &) {
            text = openKeyNotSavedText;
        }
    }
    model.setVault(vault);
    // Drops the generated and typed key text.
    model.setOpening(Opening());
    model.setMessage(text);
}

} // namespace tl
