// SPDX-License-Identifier: GPL-3.0-or-later
#include "Items.h"

#include "work/OpenProject.h"

#include "vault/Encoding.h"
#include "vault/Files.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QStringDecoder>

#include <QCoro/QCoroFuture>

#include <algorithm>
#include <cerrno>
#include <limits>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace Qt::Literals::StringLiterals;

namespace tl {

Newest::Newest(const Model &model)
    : announced(model.state() ? model.state()->assets.value_or(QList<Asset>()) : QList<Asset>()), local(model.local()) {
    const qsizetype count = announced.size() + local.size();
    struct Newer {
        qsizetype at = -1;
        bool stored = false;
    };
    // Each item's highest revision so far. Once the local ones come, a newer one is stored, and so is
    // an announced one that a local one equals.
    QHash<QStringView, Newer> items;
    items.reserve(count);
    for (qsizetype i = 0; i < count; ++i) {
        const Asset &asset = at(i);
        Newer &newer = items[asset.item];
        const bool isLocal = i >= announced.size();
        if (newer.at < 0 || asset.revision > at(newer.at).revision)
            newer = Newer{i, isLocal};
        else if (isLocal && !newer.stored && asset == at(newer.at))
            newer.stored = true;
    }
    std::vector<std::pair<qsizetype, bool>> rows;
    rows.reserve(std::size_t(items.size()));
    for (const Newer &newer : std::as_const(items))
        rows.emplace_back(newer.at, newer.stored);
    std::sort(rows.begin(), rows.end(), [this](const auto &a, const auto &b) {
        const qint64 ra = at(a.first).revision, rb = at(b.first).revision;
        return ra != rb ? ra > rb : a.first < b.first;
    });
    order.reserve(rows.size());
    here.reserve(rows.size());
    for (const auto &[i, stored] : rows) {
        order.push_back(i);
        here.push_back(stored);
    }
}

QList<Asset> assets(const Model &model) {
    const Newest newest(model);
    QList<Asset> unique;
    unique.reserve(newest.size());
    for (qsizetype row = 0; row < newest.size(); ++row)
        unique.append(newest[row]);
    return unique;
}

bool mine(const Model &model) {
    if (!model.draft().selectedItem())
        return true;
    if (!model.vault())
        return false;
    return model.draft().selectedItem()->issuer == model.vault()->issuer();
}

void editTitle(Model &model, const QString &title) {
    model.draft().setTitle(title);
    model.draft().setDirty(true);
}

void editBody(Model &model, const QString &body) {
    model.draft().setBody(body);
    model.draft().setDirty(true);
}

void read(Model &model, Asset asset) {
    // By value: a caller may pass the model's own selected item, which clear() empties.
    if (!model.vault())
        return;
    const Vault vault = *model.vault();
    model.clear();
    model.draft().setSelectedItem(asset);
    model.draft().setKind(asset.kind);
    Content content;
    try {
        content = vault.stored(asset);
    } catch (const std::exception &) {
        model.setMessage(noLocalCopyText);
        return;
    }
    model.draft().setTitle(content.title);
    model.draft().setBody(content.text);
    model.setMessage(localRevisionText + QString::number(asset.revision));
}

namespace {

// The project lists this revision of the item or a later one.
bool announcedFrom(const QList<Asset> &announced, const Asset &asset) {
    return std::any_of(announced.begin(), announced.end(), [&](const Asset &listed) {
        return listed.item == asset.item && listed.revision >= asset.revision;
    });
}

} // namespace

QCoro::Task<void> save(Model &model, Cancel cancel) {
    if (!model.session().client() || !model.vault() || !model.state())
        co_return;
    const Client client = *model.session().client();
    const Vault vault = *model.vault();
    const Status state = *model.state();
    const std::optional<Asset> selected = model.draft().selectedItem();
    const QString kind = model.draft().kind();
    const Content content{model.draft().title(), model.draft().body()};

    require(mine(model) && (kind == kindNote || state.owner));
    if (kind == kindCredential) {
        co_await model.authenticate(saveCredentialReason, cancel);
        cancel.check();
    }

    const QString item = selected ? selected->item : hex(random(itemIdBytes));
    if (selected) {
        const QList<Asset> announced = state.assets.value_or(QList<Asset>());
        const bool here = model.local().contains(*selected);
        const bool listed = announced.contains(*selected);
        // What mends a revision that never reached the project is announcing it, not loading another.
        if (here && !listed && selected->kind == kind && !announcedFrom(announced, *selected))
            throw Problem(publishFirstText);
        require(here && listed && selected->kind == kind, loadNewestText);
        // The revision numbers are the service's and the store's: the largest one has no next.
        require(selected->revision < std::numeric_limits<qint64>::max());
    }
    const qint64 revision = selected ? selected->revision + 1 : 1;
    const Asset asset{item, kind, vault.issuer(), revision};
    const QByteArray box = vault.seal(asset, content);
    vault.save(asset, box);
    // The listing of a large store takes longer than a frame. Awaited from a named future: temporaries
    // inside a co_await are not safe with this compiler.
    const QFuture<QList<Asset>> reading = localHistory(vault);
    const QList<Asset> stored = co_await reading;
    cancel.check();
    // Locked or opened anew meanwhile: the revision is saved, and the next opening lists it.
    if (!model.vault() || model.vault()->folder() != vault.folder())
        throw Cancelled();
    model.setLocal(stored);
    model.draft().setSelectedItem(asset);
    // What was typed while the owner prompt was up is not in this revision: it stays a draft.
    model.draft().setDirty(model.draft().title() != content.title || model.draft().body() != content.text);
    model.sharing().setConsent(false);

    if (model.session().sessionExpired()) {
        model.signout(false);
        model.setMessage(savedLocallyText);
        co_return;
    }
    co_await client.publish(vault, asset, cancel);
    cancel.check();
    co_await refresh(model, cancel);
    cancel.check();
    model.setMessage(savedHereText);
}

namespace {

// Reads a chosen text file: regular, not a link, at most importBytes, strict UTF-8.
QString readTextFile(const QString &path) {
    const QByteArray name = files::encodedPath(path);
    struct stat listed {};
    if (::lstat(name.constData(), &listed) != 0)
        throw SystemError::fromErrno(errno, QCoreApplication::translate("Tessaloom", "Couldn’t inspect ") + path);
    if (!S_ISREG(listed.st_mode) || listed.st_size > importBytes)
        throw Problem(importRuleText);

    files::Descriptor fd(::open(name.constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    if (!fd.valid()) {
        if (errno == ELOOP)
            throw Problem(importRuleText);
        throw SystemError::fromErrno(errno, QCoreApplication::translate("Tessaloom", "Couldn’t open ") + path);
    }
    // The file opened must be the one inspected, and still small.
    struct stat opened {};
    if (::fstat(fd.get(), &opened) != 0)
        throw SystemError::fromErrno(errno, QCoreApplication::translate("Tessaloom", "Couldn’t inspect ") + path);
    if (!S_ISREG(opened.st_mode) || opened.st_dev != listed.st_dev || opened.st_ino != listed.st_ino ||
        opened.st_size > importBytes)
        throw Problem(importRuleText);

    QByteArray bytes(importBytes + 1, '\0');
    qsizetype filled = 0;
    for (;;) {
        ssize_t got = ::read(fd.get(), bytes.data() + filled, size_t(bytes.size() - filled));
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            throw SystemError::fromErrno(errno, QCoreApplication::translate("Tessaloom", "Couldn’t read ") + path);
        if (got == 0)
            break;
        filled += got;
        if (filled > importBytes)
            throw Problem(importRuleText);
    }
    bytes.truncate(filled);

    // Stateless: a sequence cut off at the end is an error, not state for a next chunk.
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = decoder(bytes);
    if (decoder.hasError())
        throw SystemError(QCoreApplication::translate(
                              "Tessaloom", "The file “%1” couldn’t be opened because it isn’t valid UTF-8 text.")
                              .arg(QFileInfo(path).fileName()));
    return text;
}

} // namespace

QCoro::Task<void> importFile(Model &model, Cancel cancel) {
    OpenPanelRequest request;
    request.nameFilters = QStringList{importFilter};
    const std::optional<QString> chosen = co_await model.platform().panels().open(std::move(request));
    cancel.check();
    if (!chosen)
        co_return;
    const QString text = readTextFile(*chosen);
    require(!text.contains(QChar(u'\0')));
    model.draft().setTitle(QFileInfo(*chosen).fileName());
    model.draft().setBody(text);
    model.draft().setDirty(true);
    model.setMessage(importReviewText);
}

QCoro::Task<void> exportContent(Model &model, Cancel cancel) {
    const QByteArray bytes = model.draft().body().toUtf8();
    SavePanelRequest request{contentExportName, contentExportWarning};
    const std::optional<QString> target = co_await model.platform().panels().save(std::move(request));
    cancel.check();
    if (!target || target->isEmpty()) {
        model.setMessage(exportCancelledText);
        co_return;
    }
    files::createOnly(*target, bytes, exportMode);
    model.setMessage(plaintextSavedText);
}

QCoro::Task<void> exportBundleFile(Model &model, SharedFile file, Cancel cancel) {
    SavePanelRequest request{bundleFileExportName, bundleFileExportWarning};
    const std::optional<QString> target = co_await model.platform().panels().save(std::move(request));
    cancel.check();
    if (!target || target->isEmpty())
        co_return;
    files::createOnly(*target, file.data, exportMode);
    model.setMessage(localCopySavedText);
}

QCoro::Task<void> revealCredential(Model &model, Cancel cancel) {
    if (model.draft().reveal()) {
        model.draft().setReveal(false);
        model.setMessage(keepCredentialsOutText);
        co_return;
    }
    co_await model.authenticate(revealReason, cancel);
    cancel.check();
    model.draft().setReveal(true);
    model.setMessage(keepCredentialsOutText);
}

} // namespace tl
