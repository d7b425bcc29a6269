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

// A store read started before the status came: the vault this machine's stored key opens for the person
// an earlier status of this session named, and its first history on its way. Nothing is kept from it
// unless the status that comes names the same person and the opening goes on with the stored key.
struct EarlyRead {
    QString person;
    Vault vault;
    QFuture<QList<Asset>> reading;
};

// Starts the early read where this session already knows the person and this machine holds the key and
// an identity it opens; nullopt otherwise, and on any failure, which the ordinary open then meets and
// reports itself. It creates nothing: no folder, no identity.
std::optional<EarlyRead> readEarly(Model &model) {
    if (!model.session().client() || !model.selected())
        return std::nullopt;
    const Project selected = *model.selected();
    const std::optional<QString> person = model.session().person(selected.id);
    if (!person)
        return std::nullopt;
    const QString account = selected.id + u'.' + *person;
    try {
        if (model.keys().availability(account) != Keys::Availability::stored)
            return std::nullopt;
        const crypto::Secret root(model.keys().load(account));
        std::optional<Vault> vault =
            Vault::existing(selected.id, selected.storage, *person, root.bytes(), model.stores());
        if (!vault)
            return std::nullopt;
        return EarlyRead{*person, *vault, firstHistory(*vault, {})};
    } catch (const Failure &) {
        return std::nullopt;
    }
}

// Whether the early read is for the vault unlock would build now: the stored key of the same project,
// mode and person.
bool fits(const std::optional<EarlyRead> &early, const Project &selected, const Status &state, bool fromDevice) {
    return early && fromDevice && early->person == state.person && early->vault.project() == selected.id &&
           early->vault.mode() == selected.storage;
}

QCoro::Task<void> unlockWith(Model &model, Cancel cancel, std::optional<EarlyRead> early);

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
    model.session().setPerson(selected.id, status.person);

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
    // The store is read while the service answers, where this session has seen the project before.
    std::optional<EarlyRead> early = readEarly(model);
    co_await refresh(model, cancel);
    cancel.check();
    if (model.opening().stage == Opening::Stage::device)
        co_await unlockWith(model, cancel, std::move(early));
}

QCoro::Task<void> unlock(Model &model, Cancel cancel) { co_await unlockWith(model, cancel, std::nullopt); }

namespace {

QCoro::Task<void> unlockWith(Model &model, Cancel cancel, std::optional<EarlyRead> early) {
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
    const bool earlyFits = fits(early, selected, state, fromDevice);
    if (fromDevice && !earlyFits)
        root = crypto::Secret(model.keys().load(account));

    // The early read opened an identity this key already holds: the vault built here would be that
    // very one, whatever the backups' issuers. Otherwise the first history of a new vault reads and
    // verifies every stored revision.
    const Vault vault = earlyFits ? early->vault
                                  : Vault(selected.id, selected.storage, state.person, root.bytes(), model.stores(),
                                          expectedIssuers(state));
    const QFuture<QList<Asset>> reading =
        earlyFits ? early->reading : firstHistory(vault, state.assets.value_or(QList<Asset>()));
    early.reset();
    const QList<Asset> stored = co_await reading;
    cancel.check();
    if (model.vault() || !model.selected() || model.selected()->id != selected.id || !model.state() ||
        model.state()->person != state.person)
        throw Cancelled();
    // Read before the status came, the revisions hold item ids of their own: the status takes theirs.
    if (earlyFits)
        model.shareStateItems(stored);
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

} // namespace

} // namespace tl
