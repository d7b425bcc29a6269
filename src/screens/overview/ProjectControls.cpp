// SPDX-License-Identifier: GPL-3.0-or-later
#include "screens/overview/ProjectControls.h"

#include "screens/overview/CredentialsSection.h"
#include "screens/overview/FilesSection.h"
#include "screens/overview/InviteSection.h"
#include "screens/overview/OutputsSection.h"
#include "screens/overview/PeopleSection.h"
#include "screens/overview/RecentSection.h"
#include "screens/theme/Icons.h"
#include "screens/theme/Theme.h"
#include "screens/widgets/Bind.h"
#include "screens/widgets/Make.h"
#include "screens/widgets/Spinner.h"
#include "work/Items.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QShowEvent>
#include <QVBoxLayout>

#include <algorithm>
#include <numeric>

using namespace Qt::Literals::StringLiterals;

namespace tl::screens {

QStringList invitationParts(const QString &emails) { return emails.split(u','); }

bool folderNameGiven(const QString &name) {
    // Spaces are every space separator (U+0020, no-break and the wide spaces), and the tab; line
    // breaks are not spaces here.
    for (const QChar c : name)
        if (c != u'\t' && c.category() != QChar::Separator_Space)
            return true;
    return false;
}

qsizetype announcedAssets(const Model &model) {
    if (!model.state() || !model.state()->assets)
        return -1;
    return model.state()->assets->size();
}

std::optional<QString> storedTitle(const Vault &vault, const Asset &asset) {
    // What the local history verified when it last read the store: no second read or decryption.
    return vault.title(asset);
}

ProjectControls::ProjectControls(Model &model, Client session, Project project, QWidget *parent)
    : QWidget(parent), m(model), client(std::move(session)), managed(std::move(project)) {
    setObjectName(u"projectControls"_s);
    setAccessibleName(tr("Project controls"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(spacing);

    QVBoxLayout *inside = nullptr;
    details = make::box(this, inside, spacing);
    // Built in the order they stand, which is the order the keyboard visits them.
    inside->addWidget(people = new PeopleSection(*this, details));
    inside->addWidget(new InviteSection(*this, details));
    inside->addWidget(theme::divider(Qt::Horizontal, details));
    inside->addWidget(files = new FilesSection(*this, details));
    inside->addWidget(theme::divider(Qt::Horizontal, details));
    inside->addWidget(outputs = new OutputsSection(*this, details));
    inside->addWidget(theme::divider(Qt::Horizontal, details));
    inside->addWidget(credentials = new CredentialsSection(*this, details));
    inside->addWidget(theme::divider(Qt::Horizontal, details));
    inside->addWidget(recent = new RecentSection(*this, details));
    column->addWidget(details);
    column->addWidget(readStatus());

    followModel();
    render();
}

ProjectControls::~ProjectControls() {
    // A read that resumes from here on sees the panel gone and leaves it alone.
    guard.end();
    if (loading)
        loading->cancel();
}

// The progress of the automatic read, its failure, and "Refresh project".
QWidget *ProjectControls::readStatus() {
    QVBoxLayout *column = nullptr;
    QWidget *box = make::box(this, column, 10);

    auto *progress = new QWidget(box);
    auto *line = new QHBoxLayout(progress);
    line->setContentsMargins(0, 0, 0, 0);
    line->setSpacing(8);
    auto *spinner = new Spinner(progress);
    // One name for the row: the desk's own indicator is the one that says an operation is running.
    spinner->setAccessibleName(loadingDetailsText);
    line->addWidget(spinner);
    line->addWidget(new QLabel(loadingDetailsText, progress));
    line->addStretch(1);
    progress->setAccessibleName(loadingDetailsText);
    bind::visible(progress, {this, &ProjectControls::directoryChanged, &ProjectControls::errorChanged},
                  [this] { return !mDirectory && mError.isEmpty(); });
    column->addWidget(progress);

    QLabel *failure = make::note(QString(), box);
    failure->setObjectName(u"controlsError"_s);
    failure->setTextInteractionFlags(Qt::TextSelectableByMouse);
    bind::text(failure, {this, &ProjectControls::errorChanged}, [this] { return mError; });
    bind::visible(failure, {this, &ProjectControls::errorChanged}, [this] { return !mError.isEmpty(); });
    column->addWidget(failure);

    auto *again = new QPushButton(refreshProjectText, box);
    again->setIcon(icons::icon(u"arrow.clockwise"));
    connect(again, &QPushButton::clicked, this, &ProjectControls::refresh);
    column->addLayout(make::leading(again));
    return box;
}

// ---------------------------------------------------------------------------------------------------
// State

void ProjectControls::setFolderName(const QString &name) {
    if (name == mFolderName)
        return;
    mFolderName = name;
    Q_EMIT folderNameChanged();
}

void ProjectControls::setEmails(const QString &emails) {
    if (emails == mEmails)
        return;
    mEmails = emails;
    Q_EMIT emailsChanged();
}

void ProjectControls::setContributor(bool on) {
    if (on == mContributor)
        return;
    mContributor = on;
    Q_EMIT contributorChanged();
}

void ProjectControls::setDirectory(ProjectDirectory directory) {
    if (mDirectory == directory)
        return;
    mDirectory = std::move(directory);
    render();
    Q_EMIT directoryChanged();
}

void ProjectControls::setError(const QString &error) {
    if (error == mError)
        return;
    mError = error;
    Q_EMIT errorChanged();
}

void ProjectControls::followModel() {
    // Titles and "Open item" follow the vault and the revisions known here.
    connect(&m, &Model::vaultChanged, this, [this] {
        knownStale = true;
        render();
    });
    connect(&m, &Model::localChanged, this, [this] {
        knownStale = true;
        render();
    });
    connect(&m, &Model::stateChanged, this, [this] {
        knownStale = true;
        render();
        followAnnounced();
    });
}

const Asset *ProjectControls::known(const QString &item) const {
    const auto itemOf = [this](quint32 row) -> const QString & { return newest[row].item; };
    if (knownStale) {
        newest = Newest(m);
        byItem.resize(std::size_t(newest.size()));
        std::iota(byItem.begin(), byItem.end(), quint32(0));
        std::sort(byItem.begin(), byItem.end(), [&](quint32 a, quint32 b) { return itemOf(a) < itemOf(b); });
        knownStale = false;
    }
    const auto at = std::lower_bound(byItem.cbegin(), byItem.cend(), item,
                                     [&](quint32 row, const QString &id) { return itemOf(row) < id; });
    if (at == byItem.cend() || itemOf(*at) != item)
        return nullptr;
    return &newest[*at];
}

// ---------------------------------------------------------------------------------------------------
// What the directory shows

void ProjectControls::render() {
    if (started && !isVisible()) {
        renderLater = true;
        return;
    }
    renderLater = false;
    details->setVisible(mDirectory.has_value());
    if (!mDirectory)
        return;
    people->setDirectory(*mDirectory);
    files->setDirectory(*mDirectory);
    outputs->setDirectory(*mDirectory);
    credentials->setDirectory(*mDirectory);
    recent->setDirectory(*mDirectory);
}

QString ProjectControls::title(const ProjectDirectory::Item &item) const {
    if (item.label)
        return *item.label;
    if (item.kind != kindCredential && m.vault()) {
        if (const Asset *asset = known(item.id)) {
            const std::optional<QString> stored = storedTitle(*m.vault(), *asset);
            if (stored && !stored->isEmpty())
                return *stored;
        }
    }
    return tr("Item ") + item.id.right(8);
}

std::optional<Asset> ProjectControls::openable(const QString &item) const {
    if (!m.vault())
        return std::nullopt;
    if (const Asset *asset = known(item))
        return *asset;
    return std::nullopt;
}

// ---------------------------------------------------------------------------------------------------
// Reads and changes

void ProjectControls::showEvent(QShowEvent *event) {
    QWidget::showEvent(event);
    if (renderLater)
        render();
    if (started) {
        followAnnounced();
        return;
    }
    started = true;
    loadingKey = announcedAssets(m);
    startLoading();
}

void ProjectControls::followAnnounced() {
    // The automatic read follows the number of announced revisions; a hidden panel reads once it shows
    // again, so that opening the project's files does not read the whole directory behind them.
    const qsizetype key = announcedAssets(m);
    if (!started || key == loadingKey || !isVisible())
        return;
    loadingKey = key;
    startLoading();
}

void ProjectControls::startLoading() {
    if (loading)
        loading->cancel();
    loading = Cancel();
    // Eager and detached: the coroutine keeps its own frame alive until it ends.
    load(*loading);
}

QCoro::Task<void> ProjectControls::load(Cancel cancel) {
    const Watch watch = guard.watch();
    std::optional<QString> failure;
    try {
        co_await reload(cancel);
    } catch (const Failure &error) {
        failure = error.text();
    } catch (...) {
        failure = unexpectedFailureText;
    }
    // A cancelled read shows nothing; a panel that has gone is not touched.
    if (failure && watch && !cancel.cancelled())
        setError(*failure);
}

QCoro::Task<void> ProjectControls::reload(Cancel cancel) {
    const Watch watch = guard.watch();
    const QUuid read = QUuid::createUuid();
    mGeneration = read;
    const Client session = client;
    const Project project = managed;
    // The item ids of the directory share the strings of the revisions the model knows.
    const QList<Asset> known = m.state() && m.state()->assets ? *m.state()->assets : m.local();
    ProjectDirectory next = co_await session.directory(project.id, cancel, known);
    watch.check();
    cancel.check();
    // Overtaken by a later read, or the person has moved on to another project: nothing changes.
    if (mGeneration != read)
        co_return;
    if (m.selected() != project)
        co_return;
    setDirectory(std::move(next));
    setError(QString());
}

void ProjectControls::invite(const QStringList &emails, bool contributor) {
    change(Change::invite, [emails, contributor](const Client &session, const QString &project, Cancel cancel) {
        return session.inviteMany(project, emails, contributor, std::move(cancel));
    });
}

void ProjectControls::createFolder(const QString &name) {
    change(Change::folder, [name](const Client &session, const QString &project, Cancel cancel) {
        return session.folder(project, name, std::move(cancel));
    });
}

void ProjectControls::organize(const QString &item, const QString &label, const QString &folder, bool output) {
    change(Change::other, [item, label, folder, output](const Client &session, const QString &project, Cancel cancel) {
        return session.organize(project, item, label, folder, output, std::move(cancel));
    });
}

void ProjectControls::setLevel(const QString &scope, const QString &person, qint64 level) {
    change(Change::other, [scope, person, level](const Client &session, const QString &project, Cancel cancel) {
        return session.permission(project, scope, person, level, std::move(cancel));
    });
}

void ProjectControls::change(Change kind, Send send) {
    m.run([this, watch = guard.watch(), session = client, project = managed.id, kind,
           send = std::move(send)](Cancel cancel) -> QCoro::Task<void> {
        co_await send(session, project, cancel);
        watch.check();
        // The typed text goes only once the change is made; after a failure it stays for another try.
        if (kind == Change::invite)
            setEmails(QString());
        else if (kind == Change::folder)
            setFolderName(QString());
        co_await reload(cancel);
        m.setMessage(kind == Change::invite ? invitationsQueuedText : projectUpdatedText);
    });
}

void ProjectControls::refresh() {
    m.run([this](Cancel cancel) -> QCoro::Task<void> {
        co_await reload(cancel);
        m.setMessage(projectUpdatedText);
    });
}

void ProjectControls::openItem(const Asset &asset) {
    m.run([&model = m, asset](Cancel) -> QCoro::Task<void> {
        read(model, asset);
        // The desk shows the project workspace with the item in the editor.
        model.setDetailsVisible(false);
        co_return;
    });
}

} // namespace tl::screens
