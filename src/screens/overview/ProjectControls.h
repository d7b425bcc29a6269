// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The owner's project controls on the overview: the people and their roles, invitations, the folders
// with their access and items, the unfiled items, the AI outputs, the passwords and access keys, and
// the recent activity, all read from the project directory, each section a class of its own. Every
// change is one typed directory call through the model's run, followed by a fresh read.
//
// The panel reads the directory by itself when it first shows and again whenever the number of
// announced revisions in the project status changes (while hidden, once it shows again); that read shows its failure in
// the panel's own error line. Every read renews generation, and only the read that started last, and only while the
// same project is still selected, may store what it got.

#include "client/Client.h"
#include "client/Directory.h"
#include "model/Model.h"
#include "platform/Cancel.h"
#include "platform/Guard.h"
#include "vault/Asset.h"
#include "vault/Text.h"
#include "work/Items.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QUuid>
#include <QWidget>

#include <QCoro/QCoroTask>

#include <functional>
#include <optional>
#include <vector>

namespace tl::screens {

class CredentialsSection;
class FilesSection;
class OutputsSection;
class PeopleSection;
class RecentSection;

inline constexpr Text peopleAccessText{QT_TRANSLATE_NOOP("Tessaloom", "People & access")};
inline constexpr Text onlyYouText{QT_TRANSLATE_NOOP("Tessaloom", "Only you have joined so far.")};
inline constexpr Text invitePeopleText{QT_TRANSLATE_NOOP("Tessaloom", "Invite people")};
inline constexpr Text emailAddressesText{QT_TRANSLATE_NOOP("Tessaloom", "Email addresses, separated by commas")};
inline constexpr Text projectRoleText{QT_TRANSLATE_NOOP("Tessaloom", "Project role")};
inline constexpr Text sendInvitationsText{QT_TRANSLATE_NOOP("Tessaloom", "Send invitations")};
inline constexpr Text filesFoldersText{QT_TRANSLATE_NOOP("Tessaloom", "Files & folders")};
inline constexpr Text visibleLabelsText{QT_TRANSLATE_NOOP(
    "Tessaloom", "Use non-sensitive labels. Folder names and display labels are visible to Tessaloom. File paths and "
                 "contents stay encrypted.")};
inline constexpr Text createProjectFolderText{QT_TRANSLATE_NOOP("Tessaloom", "Create a project folder")};
inline constexpr Text folderNameText{QT_TRANSLATE_NOOP("Tessaloom", "Folder name")};
inline constexpr Text createFolderText{QT_TRANSLATE_NOOP("Tessaloom", "Create folder")};
inline constexpr Text aiOutputsText{QT_TRANSLATE_NOOP("Tessaloom", "AI outputs")};
inline constexpr Text noOutputsText{
    QT_TRANSLATE_NOOP("Tessaloom", "Save a project note, then choose AI output in its details.")};
inline constexpr Text credentialsText{QT_TRANSLATE_NOOP("Tessaloom", "Passwords & access keys")};
inline constexpr Text credentialsPrivateText{
    QT_TRANSLATE_NOOP("Tessaloom", "Private until you approve a device and send a copy.")};
inline constexpr Text recentActivityText{QT_TRANSLATE_NOOP("Tessaloom", "Recent activity")};
inline constexpr Text loadingDetailsText{QT_TRANSLATE_NOOP("Tessaloom", "Loading project details…")};
inline constexpr Text refreshProjectText{QT_TRANSLATE_NOOP("Tessaloom", "Refresh project")};
inline constexpr Text invitationsQueuedText{QT_TRANSLATE_NOOP("Tessaloom", "Invitations queued.")};
inline constexpr Text projectUpdatedText{QT_TRANSLATE_NOOP("Tessaloom", "Project updated.")};

inline constexpr qsizetype recentItems = 15;
inline constexpr qsizetype updatedShown = 16;

// The addresses typed into the invitation field: the texts between commas, each as typed (spaces and
// empty parts kept).
QStringList invitationParts(const QString &emails);
// Whether a folder name holds more than spaces and tabs (line breaks count as content).
bool folderNameGiven(const QString &name);
// The number of revisions the project status announces; -1 without a status or its list.
qsizetype announcedAssets(const Model &model);
// The title of a revision stored here, as the local history verified it; nullopt when it is not among
// the revisions verified here. Never called for a credential.
std::optional<QString> storedTitle(const Vault &vault, const Asset &asset);

class ProjectControls : public QWidget {
    Q_OBJECT
public:
    // The layout its sections share.
    static constexpr int spacing = 14;
    static constexpr int rowSpacing = 8;
    static constexpr int fieldWidth = 460;
    static constexpr int rowWidth = 560;

    ProjectControls(Model &model, Client client, Project project, QWidget *parent = nullptr);
    ~ProjectControls() override;

    Model &model() const { return m; }
    const Project &project() const { return managed; }
    const std::optional<ProjectDirectory> &directory() const { return mDirectory; }
    const QString &error() const { return mError; }
    const QString &folderName() const { return mFolderName; }
    void setFolderName(const QString &name);
    const QString &emails() const { return mEmails; }
    void setEmails(const QString &emails);
    bool contributor() const { return mContributor; }
    void setContributor(bool on);
    const QUuid &generation() const { return mGeneration; }

    // Reads the directory. An answer overtaken by a later read, or that arrives when another project
    // (or none) is selected, changes nothing.
    QCoro::Task<void> reload(Cancel cancel);
    // The changes, each one typed call through run, followed by a fresh read of the directory.
    // Invites the people of emails (invitationParts), with the contributor role or to view.
    void invite(const QStringList &emails, bool contributor);
    void createFolder(const QString &name);
    // The item's display label, folder (empty: none) and AI output mark.
    void organize(const QString &item, const QString &label, const QString &folder, bool output);
    // The access level of person on scope: the project (empty), a folder or an item.
    void setLevel(const QString &scope, const QString &person, qint64 level);
    // "Refresh project": the read through run.
    void refresh();

    // How an item is named: its label, else the title of its revision stored here (never for a
    // credential), else "Item " and the last 8 characters of its id.
    QString title(const ProjectDirectory::Item &item) const;
    // The item's newest known revision while the vault is open; what "Open item" loads.
    std::optional<Asset> openable(const QString &item) const;
    // Loads the revision into the editor and shows it on the project workspace.
    void openItem(const Asset &asset);

Q_SIGNALS:
    void directoryChanged();
    void errorChanged();
    void folderNameChanged();
    void emailsChanged();
    void contributorChanged();

protected:
    void showEvent(QShowEvent *event) override;

private:
    // What a change leaves behind once it is made: the typed text it came from goes, and its message.
    enum class Change { invite, folder, other };
    using Send = std::function<QCoro::Task<void>(const Client &client, const QString &project, Cancel cancel)>;

    QWidget *readStatus();
    void change(Change kind, Send send);
    void setDirectory(ProjectDirectory directory);
    void setError(const QString &error);
    void followModel();
    void render();
    void startLoading();
    QCoro::Task<void> load(Cancel cancel);

    Model &m;
    Client client;
    Project managed;
    std::optional<ProjectDirectory> mDirectory;
    QString mFolderName;
    QString mEmails;
    bool mContributor = false;
    QString mError;
    QUuid mGeneration = QUuid::createUuid();

    // Watched by the running reads and changes after each await before they touch the panel.
    Guard guard;
    std::optional<Cancel> loading;
    bool started = false;
    // A change that came while the panel was hidden: shown once it shows again, so that the changes of
    // the open project cost the hidden panel nothing.
    bool renderLater = false;
    qsizetype loadingKey = -1;
    void followAnnounced();
    // The newest revision the model knows of an item: found in the model's newest revisions through
    // their rows sorted by item id, which are gathered when a title or "Open item" first needs them after
    // a change, not on every change (a large project has thousands).
    const Asset *known(const QString &item) const;
    mutable Newest newest;
    mutable std::vector<quint32> byItem;
    mutable bool knownStale = true;

    QWidget *details = nullptr;
    PeopleSection *people = nullptr;
    FilesSection *files = nullptr;
    OutputsSection *outputs = nullptr;
    CredentialsSection *credentials = nullptr;
    RecentSection *recent = nullptr;
};

} // namespace tl::screens
