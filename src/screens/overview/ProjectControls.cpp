// SPDX-License-Identifier: GPL-3.0-or-later
#include "screens/overview/ProjectControls.h"

#include "screens/overview/AccessGroup.h"
#include "screens/overview/ItemGroup.h"
#include "screens/theme/Icons.h"
#include "screens/theme/Theme.h"
#include "screens/widgets/Bind.h"
#include "screens/widgets/Collapsible.h"
#include "screens/widgets/ElidedLabel.h"
#include "screens/widgets/KeyedRows.h"
#include "screens/widgets/Picker.h"
#include "screens/widgets/Spinner.h"
#include "work/Items.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QShowEvent>
#include <QVBoxLayout>

using namespace Qt::Literals::StringLiterals;

namespace tl::screens {

namespace {

const QString directoryPath = u"account/directory"_s;
const QString tenantMember = u"tenant"_s;
constexpr int panelSpacing = 14;
constexpr int fieldWidth = 460;
constexpr int rowWidth = 560;

QLabel *heading(const QString &text, QWidget *parent) {
    auto *label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    theme::text(label, TextStyle::title2, QFont::Bold);
    return label;
}

QLabel *quiet(const QString &text, QWidget *parent) {
    auto *label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    theme::secondary(label);
    return label;
}

QWidget *section(QWidget *parent, QVBoxLayout *&column) {
    auto *box = new QWidget(parent);
    column = new QVBoxLayout(box);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(panelSpacing);
    return box;
}

// One person of the project: the e-mail, then the project role in the secondary colour.
class PersonRow : public QWidget {
public:
    explicit PersonRow(QWidget *parent) : QWidget(parent) {
        setMaximumWidth(rowWidth);
        auto *line = new QHBoxLayout(this);
        line->setContentsMargins(0, 0, 0, 0);
        line->setSpacing(12);
        email = new ElidedLabel(Qt::ElideMiddle, this);
        role = new QLabel(this);
        theme::secondary(role);
        line->addWidget(email, 1);
        line->addWidget(role);
    }
    void setMember(const ProjectDirectory::Member &member) {
        if (email->fullText() != member.email)
            email->setFullText(member.email);
        role->setText(member.contributor ? u"Can contribute"_s : u"Can view"_s);
    }

private:
    ElidedLabel *email;
    QLabel *role;
};

} // namespace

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
    setAccessibleName(u"Project controls"_s);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(panelSpacing);

    QVBoxLayout *inside = nullptr;
    details = section(this, inside);
    inside->addWidget(buildPeople(details));
    inside->addWidget(buildInvite(details));
    inside->addWidget(theme::divider(Qt::Horizontal, details));
    inside->addWidget(buildFiles(details));
    inside->addWidget(theme::divider(Qt::Horizontal, details));
    inside->addWidget(buildOutputs(details));
    inside->addWidget(theme::divider(Qt::Horizontal, details));
    inside->addWidget(buildCredentials(details));
    inside->addWidget(theme::divider(Qt::Horizontal, details));
    inside->addWidget(buildRecent(details));
    column->addWidget(details);
    column->addWidget(buildFooter());

    followModel();
    render();
}

ProjectControls::~ProjectControls() {
    // A read that resumes from here on sees the flag and leaves the panel alone.
    *alive = false;
    if (loading)
        loading->cancel();
}

// ---------------------------------------------------------------------------------------------------
// Layout

QWidget *ProjectControls::buildPeople(QWidget *parent) {
    QVBoxLayout *column = nullptr;
    QWidget *box = section(parent, column);
    column->addWidget(heading(peopleAccessText, box));
    people = new KeyedRows(box, 8);
    column->addWidget(people);
    nobody = quiet(onlyYouText, box);
    column->addWidget(nobody);
    roles = new AccessGroup(
        QString(),
        [this](const QString &member, qint64 level) {
            update(permissionPath, json::Object{{u"scope"_s, QString()}, {u"target"_s, member}, {u"level"_s, level}});
        },
        box);
    column->addWidget(roles);
    return box;
}

QWidget *ProjectControls::buildInvite(QWidget *parent) {
    auto *group = new Collapsible(invitePeopleText, parent);
    auto *field = new QLineEdit(group);
    field->setPlaceholderText(emailAddressesText);
    field->setAccessibleName(emailAddressesText);
    field->setMaximumWidth(fieldWidth);
    bind::field(
        field, {this, &ProjectControls::emailsChanged}, [this] { return mEmails; },
        [this](const QString &text) { setEmails(text); });
    group->body()->addWidget(field);

    auto *line = new QHBoxLayout;
    line->setSpacing(12);
    auto *caption = new QLabel(projectRoleText, group);
    auto *role = new Picker(group);
    role->setAccessibleName(projectRoleText);
    role->addItem(u"Can view"_s, false);
    role->addItem(u"Can contribute"_s, true);
    caption->setBuddy(role);
    bind::choice(
        role, {this, &ProjectControls::contributorChanged}, [this] { return QVariant(mContributor); },
        [this](const QVariant &value) { setContributor(value.toBool()); });
    line->addWidget(caption);
    line->addWidget(role);
    line->addStretch(1);
    group->body()->addLayout(line);

    auto *send = new QPushButton(sendInvitationsText, group);
    theme::primary(send);
    bind::enabled(send, {this, &ProjectControls::emailsChanged}, [this] { return !mEmails.isEmpty(); });
    connect(send, &QPushButton::clicked, this, [this] {
        json::Array list;
        for (const QString &part : invitationParts(mEmails))
            list.emplace_back(part);
        update(invitePath, json::Object{{u"emails"_s, std::move(list)}, {u"contributor"_s, mContributor}});
    });
    connect(field, &QLineEdit::returnPressed, send, [send] {
        if (send->isEnabled())
            send->click();
    });
    auto *actions = new QHBoxLayout;
    actions->addWidget(send);
    actions->addStretch(1);
    group->body()->addLayout(actions);
    return group;
}

QWidget *ProjectControls::buildFiles(QWidget *parent) {
    QVBoxLayout *column = nullptr;
    QWidget *box = section(parent, column);
    column->addWidget(heading(filesFoldersText, box));
    column->addWidget(quiet(visibleLabelsText, box));
    column->addWidget(buildCreateFolder(box));
    folders = new KeyedRows(box, 8);
    column->addWidget(folders);
    unfiled = new KeyedRows(box, 8);
    column->addWidget(unfiled);
    return box;
}

QWidget *ProjectControls::buildCreateFolder(QWidget *parent) {
    auto *group = new Collapsible(createProjectFolderText, parent);
    auto *field = new QLineEdit(group);
    field->setPlaceholderText(folderNameText);
    field->setAccessibleName(folderNameText);
    field->setMaximumWidth(fieldWidth);
    bind::field(
        field, {this, &ProjectControls::folderNameChanged}, [this] { return mFolderName; },
        [this](const QString &text) { setFolderName(text); });
    group->body()->addWidget(field);
    auto *create = new QPushButton(createFolderText, group);
    theme::primary(create);
    bind::enabled(create, {this, &ProjectControls::folderNameChanged}, [this] { return folderNameGiven(mFolderName); });
    connect(create, &QPushButton::clicked, this, [this] {
        update(folderPath, json::Object{{u"name"_s, mFolderName}});
    });
    connect(field, &QLineEdit::returnPressed, create, [create] {
        if (create->isEnabled())
            create->click();
    });
    auto *actions = new QHBoxLayout;
    actions->addWidget(create);
    actions->addStretch(1);
    group->body()->addLayout(actions);
    return group;
}

QWidget *ProjectControls::buildOutputs(QWidget *parent) {
    QVBoxLayout *column = nullptr;
    QWidget *box = section(parent, column);
    column->addWidget(heading(aiOutputsText, box));
    outputs = new KeyedRows(box, 8);
    column->addWidget(outputs);
    noOutputs = quiet(noOutputsText, box);
    column->addWidget(noOutputs);
    return box;
}

QWidget *ProjectControls::buildCredentials(QWidget *parent) {
    QVBoxLayout *column = nullptr;
    QWidget *box = section(parent, column);
    column->addWidget(heading(credentialsText, box));
    column->addWidget(quiet(credentialsPrivateText, box));
    credentials = new KeyedRows(box, 8);
    column->addWidget(credentials);
    return box;
}

QWidget *ProjectControls::buildRecent(QWidget *parent) {
    recent = new Collapsible(recentActivityText, parent);
    recent->body()->setSpacing(6);
    return recent;
}

QWidget *ProjectControls::buildFooter() {
    QVBoxLayout *column = nullptr;
    QWidget *box = section(this, column);
    column->setSpacing(10);

    auto *progress = new QWidget(box);
    auto *line = new QHBoxLayout(progress);
    line->setContentsMargins(0, 0, 0, 0);
    line->setSpacing(8);
    auto *spinner = new Spinner(progress);
    // One name for the row: the desk's own indicator is the one that says an operation is running.
    spinner->setAccessibleName(loadingDetailsText);
    line->addWidget(spinner);
    auto *words = new QLabel(loadingDetailsText, progress);
    line->addWidget(words);
    line->addStretch(1);
    progress->setAccessibleName(loadingDetailsText);
    bind::visible(progress, {this, &ProjectControls::directoryChanged, &ProjectControls::errorChanged},
                  [this] { return !mDirectory && mError.isEmpty(); });
    column->addWidget(progress);

    auto *failure = quiet(QString(), box);
    failure->setObjectName(u"controlsError"_s);
    failure->setTextInteractionFlags(Qt::TextSelectableByMouse);
    bind::text(failure, {this, &ProjectControls::errorChanged}, [this] { return mError; });
    bind::visible(failure, {this, &ProjectControls::errorChanged}, [this] { return !mError.isEmpty(); });
    column->addWidget(failure);

    auto *again = new QPushButton(refreshProjectText, box);
    again->setIcon(icons::icon(u"arrow.clockwise"));
    connect(again, &QPushButton::clicked, this, &ProjectControls::refresh);
    auto *actions = new QHBoxLayout;
    actions->addWidget(again);
    actions->addStretch(1);
    column->addLayout(actions);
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
        // The automatic read follows the number of announced revisions.
        const qsizetype key = announcedAssets(m);
        if (started && key != loadingKey) {
            loadingKey = key;
            startLoading();
        }
    });
}

const QHash<QString, Asset> &ProjectControls::known() const {
    if (knownStale) {
        knownAssets.clear();
        for (const Asset &asset : assets(m))
            knownAssets.insert(asset.item, asset);
        knownStale = false;
    }
    return knownAssets;
}

// ---------------------------------------------------------------------------------------------------
// What the directory shows

void ProjectControls::render() {
    details->setVisible(mDirectory.has_value());
    if (!mDirectory)
        return;
    const ProjectDirectory &directory = *mDirectory;

    QStringList ids;
    for (const ProjectDirectory::Member &member : directory.people)
        ids.append(member.id);
    people->setRows(
        ids, [this](const QString &) { return new PersonRow(people); },
        [&directory](QWidget *row, qsizetype index) {
            static_cast<PersonRow *>(row)->setMember(directory.people[index]);
        });
    nobody->setVisible(directory.people.isEmpty());
    roles->setDirectory(directory);

    QStringList folderIds;
    for (const ProjectDirectory::Folder &folder : directory.folders)
        folderIds.append(folder.id);
    folders->setRows(
        folderIds, [this](const QString &) { return new FolderGroup(*this, folders); },
        [&directory](QWidget *row, qsizetype index) {
            static_cast<FolderGroup *>(row)->setFolder(directory, directory.folders[index]);
        });

    QList<qsizetype> loose, marked, secrets;
    for (qsizetype i = 0; i < directory.items.size(); ++i) {
        const ProjectDirectory::Item &item = directory.items[i];
        if (!item.folder && !item.output && item.kind != kindCredential)
            loose.append(i);
        if (item.output)
            marked.append(i);
        if (item.kind == kindCredential)
            secrets.append(i);
    }
    showItems(unfiled, loose);
    showItems(outputs, marked);
    noOutputs->setVisible(marked.isEmpty());
    showItems(credentials, secrets);

    const qsizetype lines = std::min(recentItems, directory.items.size());
    while (recentLines.size() < lines) {
        auto *line = new ElidedLabel(Qt::ElideMiddle, recent);
        recent->body()->addWidget(line);
        recentLines.append(line);
    }
    for (qsizetype i = 0; i < recentLines.size(); ++i) {
        ElidedLabel *line = recentLines[i];
        line->setVisible(i < lines);
        if (i >= lines)
            continue;
        const ProjectDirectory::Item &item = directory.items[i];
        const QString text =
            title(item) + u" · v"_s + QString::number(item.revision) + u" · "_s + item.updated.left(updatedShown);
        if (line->fullText() != text)
            line->setFullText(text);
    }
}

void ProjectControls::showItems(KeyedRows *rows, const QList<qsizetype> &indexes) {
    const ProjectDirectory &directory = *mDirectory;
    QStringList ids;
    ids.reserve(indexes.size());
    for (const qsizetype index : indexes)
        ids.append(directory.items[index].id);
    rows->setRows(
        ids, [this, rows](const QString &) { return new ItemGroup(*this, rows); },
        [&](QWidget *row, qsizetype at) {
            static_cast<ItemGroup *>(row)->setItem(directory, directory.items[indexes[at]]);
        });
}

QString ProjectControls::title(const ProjectDirectory::Item &item) const {
    if (item.label)
        return *item.label;
    if (item.kind != kindCredential && m.vault()) {
        const auto at = known().constFind(item.id);
        if (at != known().cend()) {
            const std::optional<QString> stored = storedTitle(*m.vault(), *at);
            if (stored && !stored->isEmpty())
                return *stored;
        }
    }
    return u"Item "_s + item.id.right(8);
}

std::optional<Asset> ProjectControls::openable(const QString &item) const {
    if (!m.vault())
        return std::nullopt;
    const auto at = known().constFind(item);
    if (at == known().cend())
        return std::nullopt;
    return *at;
}

// ---------------------------------------------------------------------------------------------------
// Reads and changes

void ProjectControls::showEvent(QShowEvent *event) {
    QWidget::showEvent(event);
    if (started)
        return;
    started = true;
    loadingKey = announcedAssets(m);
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
    const std::shared_ptr<bool> living = alive;
    std::optional<QString> failure;
    try {
        co_await reload(cancel);
    } catch (const Failure &error) {
        failure = error.text();
    } catch (...) {
        failure = unexpectedFailureText;
    }
    // A cancelled read shows nothing; a panel that has gone is not touched.
    if (failure && *living && !cancel.cancelled())
        setError(*failure);
}

QCoro::Task<void> ProjectControls::reload(Cancel cancel) {
    const std::shared_ptr<bool> living = alive;
    const QUuid read = QUuid::createUuid();
    mGeneration = read;
    const Client session = client;
    const Project project = managed;
    const json::Object body{{tenantMember, project.id}};
    const QByteArray answer = co_await session.request(directoryPath, body, std::nullopt, Client::Capture(), cancel);
    if (!*living)
        throw Cancelled();
    cancel.check();
    // Overtaken by a later read, or the person has moved on to another project: nothing changes.
    if (mGeneration != read)
        co_return;
    if (m.selected() != project)
        co_return;
    ProjectDirectory next = ProjectDirectory::fromJson(json::parseObject(answer));
    setDirectory(std::move(next));
    setError(QString());
}

void ProjectControls::update(const QString &path, json::Object body) {
    m.run([this, living = alive, session = client, tenant = managed.id, path,
           body = std::move(body)](Cancel cancel) -> QCoro::Task<void> {
        co_await session.update(tenant, path, body, cancel);
        if (!*living)
            throw Cancelled();
        // The typed text goes only once the change is made; after a failure it stays for another try.
        if (path == invitePath)
            setEmails(QString());
        else if (path == folderPath)
            setFolderName(QString());
        co_await reload(cancel);
        m.setMessage(path == invitePath ? invitationsQueuedText : projectUpdatedText);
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
        // The desk shows the workspace with the item in the editor.
        model.setDetailsVisible(false);
        co_return;
    });
}

} // namespace tl::screens
