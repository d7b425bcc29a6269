// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Project home: the screen of a signed-in person with no project selected. It lists their projects
// with a filter, opens a project on the desk (showDetails), and holds the pages to create a project,
// to join one with an invitation key, the starter prompt for AI, and, for a project the person owns,
// its people and invitations.
//
// Its requests are account calls on the session it was given, each started through the model's run,
// so that progress and failures appear in the model's message and the whole screen is disabled while
// one runs. What the person types lives here, not in the model, and every change of page (go) clears
// it. The desk builds it afresh for every generation of the model.

#include "client/Account.h"
#include "client/Client.h"
#include "model/Find.h"
#include "model/Model.h"
#include "platform/Guard.h"
#include "screens/shell/AccountPage.h"
#include "screens/widgets/Keys.h"
#include "screens/widgets/StorageChoice.h"
#include "vault/Text.h"

#include <QHash>
#include <QList>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <QCoro/QCoroTask>

#include <functional>
#include <optional>

class QDialog;
class QStackedWidget;
class QVBoxLayout;

namespace tl::screens {

class ProjectList;
class ProjectsPage;
class StarterPrompt;

inline constexpr Text projectsUpdatedText{QT_TRANSLATE_NOOP("Tessaloom", "Projects updated.")};
inline constexpr Text projectAddedText{QT_TRANSLATE_NOOP("Tessaloom", "Project added.")};
inline constexpr Text projectAddedRefreshText{
    QT_TRANSLATE_NOOP("Tessaloom", "Project added. Refresh to see the updated list.")};
inline constexpr Text invitationQueuedText{QT_TRANSLATE_NOOP("Tessaloom", "Invitation queued.")};
inline constexpr Text accessRemovedText{QT_TRANSLATE_NOOP("Tessaloom", "Access removed.")};
// Follows a member change's own text when the change went through but the list did not come back.
inline constexpr Text checkMembersText{QT_TRANSLATE_NOOP("Tessaloom", " Refresh to check the member list.")};
inline constexpr Text ownAddressText{
    QT_TRANSLATE_NOOP("Tessaloom", "You already own this project. Enter a teammate’s email.")};
inline constexpr Text noMatchingText{QT_TRANSLATE_NOOP("Tessaloom", "No matching projects")};
inline constexpr Text firstProjectText{QT_TRANSLATE_NOOP("Tessaloom", "Your first project")};
inline constexpr Text welcomeText{QT_TRANSLATE_NOOP(
    "Tessaloom", "Share files and AI outputs with your team, or join a teammate with an invitation key.")};
inline constexpr Text joinWithKeyText{QT_TRANSLATE_NOOP("Tessaloom", "Join someone’s project with a key")};
inline constexpr Text createProjectText{QT_TRANSLATE_NOOP("Tessaloom", "Create project")};
inline constexpr Text findProjectText{QT_TRANSLATE_NOOP("Tessaloom", "Find a project")};
inline constexpr Text refreshProjectsText{QT_TRANSLATE_NOOP("Tessaloom", "Refresh projects")};

class ProjectHome : public QWidget {
    Q_OBJECT
public:
    // Which page shows; members carries the project whose people are shown.
    struct Page {
        enum class Kind { home, create, join, starter, members };
        Kind kind = Kind::home;
        std::optional<Project> project;

        static Page home() { return {}; }
        static Page create() { return {Kind::create, std::nullopt}; }
        static Page join() { return {Kind::join, std::nullopt}; }
        static Page starter() { return {Kind::starter, std::nullopt}; }
        static Page members(const Project &project) { return {Kind::members, project}; }
        bool operator==(const Page &) const = default;
    };
    // A creation or a join: yields the id of the project, when the service names one.
    using Submission = std::function<QCoro::Task<std::optional<QString>>(Cancel)>;
    // An invitation or a removal on the people page.
    using MemberAction = std::function<QCoro::Task<void>(Cancel)>;

    ProjectHome(Model &model, Client client, AccountPage account, Page initial = Page::home(),
                QWidget *parent = nullptr);
    ~ProjectHome() override;

    const Page &page() const { return current; }
    StorageChoice mode() const { return chosen; }
    const QString &name() const { return typedName; }
    const QString &invitationKey() const { return typedInvitationKey; }
    const QString &email() const { return typedEmail; }
    const QList<ProjectMember> &members() const { return listedMembers; }
    const std::optional<ProjectMember> &removal() const { return pendingRemoval; }
    const QString &query() const { return finder.query(); }
    void setMode(StorageChoice value);
    void setName(const QString &value);
    void setInvitationKey(const QString &value);
    void setEmail(const QString &value);
    void setQuery(const QString &value);
    void setRemoval(const std::optional<ProjectMember> &value);

    // The model's projects whose label contains the query (localized, ignoring case), in order.
    QList<Project> filtered() const;
    // Switches to page and clears every input, the member list, a pending removal and the message.
    void go(const Page &page);

    // Each through the model's run.
    void reload();
    void submit(Submission operation);
    void showPeople(const Project &project);
    void changeMembers(const QString &message, MemberAction action);
    // Stores the project's members, unless the page, the session or the task changed meanwhile.
    QCoro::Task<void> loadMembers(Project project, Cancel cancel);

    // The window's actions (Ctrl+N, Ctrl+R, Ctrl+F) on the page of the list, where "Create project",
    // "Refresh projects" and "Find a project" show; false elsewhere.
    bool newProject();
    bool refreshProjects();
    bool focusFind();

    // The pages' actions, each with what is typed now.
    void createProject();
    void joinProject();
    void invite();

    // Whether the invitation can be sent, and whether the typed address is the person's own.
    bool canInvite() const;
    bool ownAddress() const;

    // The starter prompt while its page shows; the open removal alert.
    StarterPrompt *starterPrompt() const;
    QDialog *removalAlert() const;
    ProjectList *projectList() const;

Q_SIGNALS:
    void pageChanged();
    void modeChanged();
    void nameChanged();
    void invitationKeyChanged();
    void emailChanged();
    void membersChanged();
    void removalChanged();
    void queryChanged();

private:
    QWidget *sidebar();
    QWidget *topBar();
    QWidget *statusBar();
    void showPage();
    void focusForm();
    void showRemoval();
    void setMembers(const QList<ProjectMember> &value);

    Model &model;
    Client client;
    AccountPage account;

    Page current;
    StorageChoice chosen = StorageChoice::hybrid;
    QString typedName;
    QString typedInvitationKey;
    QString typedEmail;
    QList<ProjectMember> listedMembers;
    std::optional<ProjectMember> pendingRemoval;

    QStackedWidget *pages = nullptr;
    ProjectsPage *home = nullptr;
    QWidget *creation = nullptr;
    QWidget *joining = nullptr;
    QWidget *people = nullptr;
    QPointer<StarterPrompt> starter;
    QPointer<QDialog> alert;
    // Watched by the requests after each await before they touch the screen.
    Guard guard;
    // The query, with the form of each label it was compared with, made once per label.
    Finder finder;
};

} // namespace tl::screens
