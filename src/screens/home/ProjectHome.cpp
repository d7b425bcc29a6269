// SPDX-License-Identifier: GPL-3.0-or-later
#include "screens/home/ProjectHome.h"

#include "screens/widgets/ConfirmDialog.h"

#include "screens/home/CreatePage.h"
#include "screens/home/JoinPage.h"
#include "screens/home/PeoplePage.h"
#include "screens/home/ProjectList.h"
#include "screens/home/ProjectsPage.h"
#include "screens/shell/NavRow.h"
#include "screens/shell/Sidebar.h"
#include "screens/starter/StarterPrompt.h"
#include "screens/theme/Icons.h"
#include "screens/theme/StyleParts.h"
#include "screens/theme/Theme.h"
#include "screens/widgets/Bind.h"
#include "screens/widgets/ElidedLabel.h"
#include "screens/widgets/Spinner.h"
#include "screens/widgets/StatusLabel.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPushButton>
#include <QStackedWidget>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

using namespace Qt::Literals::StringLiterals;

namespace tl::screens {

namespace {

// Builds the project home screen and runs its account requests. Clicks and typed text reach the
// setters or go, which store the new value and signal the change; bindings and connections turn
// those signals into the page on show, the focused field or the removal alert. Requests run as
// coroutines through model.run, and submit, changeMembers and loadMembers call still after an
// await before they write to the screen. A change made on the service is followed by a fresh list,
// and a failure of that second step is reported apart from the change itself.
constexpr int barPaddingX = 28;
constexpr int statusPadding = 14;

// The returned fetch owns a copy of the client, so it does not depend on the caller's client
// staying alive until the list is asked for.
Model::Fetch listing(const Client &client) {
    return [client](Cancel cancel) { return client.list(std::move(cancel)); };
}

// After an await: the task was not cancelled and the screen that started it is still there.
void still(const Cancel &cancel, const Watch &screen) {
    cancel.check();
    screen.check();
}

} // namespace

ProjectHome::ProjectHome(Model &model, Client client, AccountPage account, Page initial, QWidget *parent)
    : QWidget(parent), model(model), client(std::move(client)), account(std::move(account)),
      current(std::move(initial)) {
    setObjectName(u"projectHome"_s);
    auto *outer = new QHBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    outer->addWidget(sidebar());
    outer->addWidget(theme::divider(Qt::Vertical, this));

    auto *main = new QWidget(this);
    main->setAttribute(Qt::WA_StyledBackground);
    theme::setRole(main, style::Role::detail);
    auto *column = new QVBoxLayout(main);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(topBar());
    column->addWidget(theme::divider(Qt::Horizontal, main));
    pages = new QStackedWidget(main);
    pages->setObjectName(u"homePages"_s);
    // The parameter account was moved from in the initializer list, so the member is passed here.
    home = new ProjectsPage(*this, model, this->account, pages);
    creation = new CreatePage(*this, pages);
    joining = new JoinPage(*this, model, pages);
    people = new PeoplePage(*this, model, pages);
    // The element type is spelled out because the four pointers are not declared with one type,
    // and a bare braced list could not settle on one.
    for (QWidget *page : std::initializer_list<QWidget *>{home, creation, joining, people})
        pages->addWidget(page);
    column->addWidget(pages, 1);
    column->addWidget(statusBar());
    outer->addWidget(main, 1);

    bind::enabled(this, {&model, &Model::busyChanged}, [&model] { return !model.busy(); });
    // Bound only after the four pages are in the stack, since showPage picks among them.
    bind::follow(this, {this, &ProjectHome::pageChanged}, [this] { showPage(); });
    connect(this, &ProjectHome::removalChanged, this, &ProjectHome::showRemoval);
    connect(&model, &Model::busyChanged, this, [this] {
        // The zero timer lets the other slots of busyChanged run first. The screen is enabled
        // again by then, and a disabled field could not take the focus.
        if (!this->model.busy())
            QTimer::singleShot(0, this, &ProjectHome::focusForm);
    });
}

ProjectHome::~ProjectHome() {
    // Comes before the deletes and the members, so that a request resuming later meets an ended
    // guard in still and not a half-destroyed screen.
    guard.end();
    // A loading starter prompt stops its request, and an open alert goes, before the rest of the screen.
    delete starter;
    // Both pointers are QPointers and read null once their widget is gone, so neither delete can
    // reach a widget that has already deleted itself.
    delete alert;
}

StarterPrompt *ProjectHome::starterPrompt() const { return starter; }
ProjectList *ProjectHome::projectList() const { return home->list(); }
QDialog *ProjectHome::removalAlert() const { return alert; }

// ---------------------------------------------------------------------------------------------------
// The inputs.

void ProjectHome::setMode(StorageChoice value) {
    // An equal value returns without a signal, so a listener hears real changes only. The setters
    // below keep the same rule, which lets go reset every input without a signal for those already
    // empty.
    if (chosen == value)
        return;
    chosen = value;
    Q_EMIT modeChanged();
}

void ProjectHome::setName(const QString &value) {
    if (typedName == value)
        return;
    typedName = value;
    Q_EMIT nameChanged();
}

void ProjectHome::setInvitationKey(const QString &value) {
    if (typedInvitationKey == value)
        return;
    typedInvitationKey = value;
    Q_EMIT invitationKeyChanged();
}

void ProjectHome::setEmail(const QString &value) {
    if (typedEmail == value)
        return;
    typedEmail = value;
    Q_EMIT emailChanged();
}

void ProjectHome::setQuery(const QString &value) {
    if (finder.query() == value)
        return;
    finder.setQuery(value);
    Q_EMIT queryChanged();
}

void ProjectHome::setMembers(const QList<ProjectMember> &value) {
    if (listedMembers == value)
        return;
    listedMembers = value;
    Q_EMIT membersChanged();
}

// A member asks for the confirmation and nullopt withdraws it: removalChanged runs showRemoval,
// which opens or closes the alert to match.
void ProjectHome::setRemoval(const std::optional<ProjectMember> &value) {
    if (pendingRemoval == value)
        return;
    pendingRemoval = value;
    Q_EMIT removalChanged();
}

QList<Project> ProjectHome::filtered() const {
    // With nothing to filter by, the session's list is returned as it is and no label is compared.
    if (finder.findsAll())
        return model.session().projects();
    QList<Project> kept;
    for (const Project &project : model.session().projects())
        if (finder.finds(project.label()))
            kept.append(project);
    return kept;
}

// The page is stored and signalled first, and only if it differs, but the clearing below runs on
// every call. Going home while home is already on show therefore still empties the filter, the
// message and any pending removal.
void ProjectHome::go(const Page &page) {
    if (current != page) {
        current = page;
        Q_EMIT pageChanged();
    }
    setName(QString());
    setInvitationKey(QString());
    setEmail(QString());
    setQuery(QString());
    setMembers({});
    setRemoval(std::nullopt);
    setMode(StorageChoice::hybrid);
    model.setMessage(QString());
}

bool ProjectHome::ownAddress() const {
    const QString typed = typedEmail.trimmed();
    // Spaces around either address and differences of case do not count. An empty field is
    // nobody's address, so it gives false even when the form's own address is empty too.
    return !typed.isEmpty() && typed.toLower() == model.form().email().trimmed().toLower();
}

bool ProjectHome::canInvite() const {
    const QString typed = typedEmail.trimmed();
    // An empty field has no @ and fails here. The comparison with the person's own address is the
    // one ownAddress makes, so the two cannot both be true.
    return typed.contains(u'@') && typed.toLower() != model.form().email().trimmed().toLower();
}

// ---------------------------------------------------------------------------------------------------
// The requests, each through run.

void ProjectHome::reload() {
    // Captures the model and a copy of the client but not this, so the request needs no watch on
    // the screen: it writes to the model alone.
    model.run([&model = model, client = client](Cancel cancel) -> QCoro::Task<void> {
        co_await model.loadProjects(client, listing(client), cancel);
        model.setMessage(projectsUpdatedText);
    });
}

bool ProjectHome::newProject() {
    // Also refused while a request runs, since go would wipe the message that reports on it.
    if (current != Page::home() || model.busy())
        return false;
    go(Page::create());
    return true;
}

bool ProjectHome::refreshProjects() {
    if (current != Page::home())
        return false;
    reload();
    return true;
}

bool ProjectHome::focusFind() {
    // Looks the field up by its accessible name, so a field that is renamed must keep using
    // findProjectText. The stack hides the pages that are not on show, so the visibility test
    // gives false on those.
    for (QLineEdit *field : findChildren<QLineEdit *>())
        if (field->accessibleName() == findProjectText && field->isVisible()) {
            field->setFocus(Qt::ShortcutFocusReason);
            // With the old query selected, the next key typed replaces it.
            field->selectAll();
            return true;
        }
    return false;
}

void ProjectHome::submit(Submission operation) {
    // The shared path of creating and joining: run the operation, return to the list, load it
    // again, then open the new project. The watch is taken now, while the screen surely exists.
    model.run([this, watch = guard.watch(), &model = model, client = client,
               operation = std::move(operation)](Cancel cancel) -> QCoro::Task<void> {
        const std::optional<QString> id = co_await operation(cancel);
        still(cancel, watch);
        // Leaves the form before the list is loaded. The project exists by now, so if the load
        // fails the person is not left on a filled form that would submit it a second time.
        go(Page::home());
        try {
            co_await model.loadProjects(client, listing(client), cancel);
        } catch (const Client::ExpiredSession &) {
            // An expired session passes through unchanged, so that whoever handles that type still
            // recognises it.
            throw;
        } catch (...) {
            if (cancel.cancelled())
                throw;
            // The operation succeeded and only the list failed, so the text says that the project
            // was added instead of reporting a plain failure. A cancelled task is rethrown above
            // and gets no such text.
            throw Problem(projectAddedRefreshText);
        }
        model.setMessage(projectAddedText);
        if (!id)
            co_return;
        // Looks for the id in the list just loaded. Without an id, without a match, or for a web
        // project, the person stays on the list with the message.
        for (const Project &project : model.session().projects())
            if (project.id == *id && !project.isWeb()) {
                model.showDetails(project);
                break;
            }
    });
}

void ProjectHome::createProject() {
    // Read now, when the request starts.
    const QString mode = rawValue(chosen);
    const QString name = typedName.trimmed();
    submit([client = client, mode, name](Cancel cancel) -> QCoro::Task<std::optional<QString>> {
        co_return co_await client.createProject(mode, name, std::move(cancel));
    });
}

void ProjectHome::joinProject() {
    // Trimmed, so that spaces or a line break pasted along with the key are not sent.
    const QString key = typedInvitationKey.trimmed();
    submit([client = client, key](Cancel cancel) { return client.joinProject(key, std::move(cancel)); });
}

// Both parameters are taken by value because a coroutine outlives the call: a reference could
// dangle once the first await suspends it.
QCoro::Task<void> ProjectHome::loadMembers(Project project, Cancel cancel) {
    // The watch, the client and the model are taken into locals before the await, since this may
    // be gone when the coroutine resumes. Members are used again only after still has passed.
    const Watch watch = guard.watch();
    const Client session = client;
    Model &shared = model;
    const QList<ProjectMember> listed = co_await session.members(project, cancel);
    still(cancel, watch);
    // The answer belongs to the session that asked. After a sign-out, or a sign-in with another
    // token, it is dropped.
    if (!shared.session().client() || shared.session().client()->token != session.token)
        throw Cancelled();
    // Dropped as well when the person has moved to another page or to another project's people, so
    // that one project's members never appear under another.
    if (page() != Page::members(project))
        throw Cancelled();
    setMembers(listed);
}

void ProjectHome::showPeople(const Project &project) {
    // The page must change before the request starts, because loadMembers discards an answer whose
    // page is not the current one.
    go(Page::members(project));
    model.run([this, watch = guard.watch(), &model = model, project](Cancel cancel) -> QCoro::Task<void> {
        // Checked before the first await too, since loadMembers is called on this screen and the
        // task may start later than the click.
        still(cancel, watch);
        co_await loadMembers(project, cancel);
        model.setMessage(QString());
    });
}

// The shared path of inviting and revoking. The project is copied here, so the request keeps its
// target even if the page changes while it runs.
void ProjectHome::changeMembers(const QString &message, MemberAction action) {
    if (current.kind != Page::Kind::members || !current.project)
        return;
    const Project project = *current.project;
    model.run([this, watch = guard.watch(), &model = model, project, message,
               action = std::move(action)](Cancel cancel) -> QCoro::Task<void> {
        co_await action(cancel);
        still(cancel, watch);
        setEmail(QString());
        // The old list is out of date once the action has gone through. Emptied now, it cannot
        // stay on show if the reload below fails.
        setMembers({});
        try {
            co_await loadMembers(project, cancel);
        } catch (const Client::ExpiredSession &) {
            throw;
        } catch (...) {
            if (cancel.cancelled())
                throw;
            // The second text starts with a space, so a removal whose reload failed reads "Access
            // removed. Refresh to check the member list."
            throw Problem(message + checkMembersText);
        }
        model.setMessage(message);
    });
}

void ProjectHome::invite() {
    // Of the pages, only members carries a project. Testing canInvite again here covers callers
    // other than an enabled button.
    if (!current.project || !canInvite())
        return;
    const Project project = *current.project;
    const QString address = typedEmail.trimmed();
    changeMembers(invitationQueuedText, [client = client, address, project](Cancel cancel) {
        return client.invite(address, project, std::move(cancel));
    });
}

// ---------------------------------------------------------------------------------------------------
// The frame: sidebar, top bar, status bar, and the page on show.

QWidget *ProjectHome::sidebar() {
    auto *side = new Sidebar(this);
    QVBoxLayout *column = side->column();
    auto *projectsRow = new NavRow(u"square.grid.2x2"_s, tr("Projects"), side);
    auto *starterRow = new NavRow(u"sparkles"_s, tr("Starter Prompt for AI"), side);
    connect(projectsRow, &NavRow::clicked, this, [this] { go(Page::home()); });
    connect(starterRow, &NavRow::clicked, this, [this] { go(Page::starter()); });
    // Each row lights up for its own page alone, so on the create, join and members pages neither
    // is active.
    bind::follow(projectsRow, {this, &ProjectHome::pageChanged}, [this, projectsRow, starterRow] {
        projectsRow->setActive(current == Page::home());
        starterRow->setActive(current == Page::starter());
    });
    column->addWidget(projectsRow);
    column->addWidget(starterRow);
    column->addStretch(1);
    column->addSpacing(8);
    column->addWidget(theme::divider(Qt::Horizontal, side));

    // This local layout hides the member account for the rest of the method.
    auto *account = new QHBoxLayout;
    account->setContentsMargins(7, 15, 7, 15);
    account->setSpacing(8);
    auto *avatar = new QLabel(side);
    const int size = QFontMetrics(theme::font(TextStyle::title)).height();
    avatar->setPixmap(
        icons::pixmap(u"person.crop.circle.fill", theme::secondaryText(palette()), size, devicePixelRatioF()));
    // Elided in the middle, so that both the start of the address and its domain stay readable in
    // a narrow sidebar.
    auto *address = new ElidedLabel(Qt::ElideMiddle, side);
    address->setObjectName(u"sidebarEmail"_s);
    bind::follow(address, {&model.form(), &SignInForm::emailChanged},
                 [this, address] { address->setFullText(model.form().email()); });
    auto *signOut = new QToolButton(side);
    signOut->setIcon(icons::icon(u"rectangle.portrait.and.arrow.right"));
    signOut->setAccessibleName(tr("Sign out"));
    signOut->setToolTip(tr("Sign out"));
    connect(signOut, &QToolButton::clicked, this, [this] { model.signout(false); });
    account->addWidget(avatar);
    account->addWidget(address, 1);
    account->addWidget(signOut);
    column->addLayout(account);
    return side;
}

QWidget *ProjectHome::topBar() {
    auto *bar = new QWidget(this);
    bar->setFixedHeight(theme::brandRowHeight);
    auto *row = new QHBoxLayout(bar);
    row->setContentsMargins(barPaddingX, 0, barPaddingX, 0);
    row->setSpacing(8);

    auto *back = new QPushButton(tr("Projects"), bar);
    theme::link(back);
    back->setIcon(icons::tinted(u"chevron.left", theme::accentText(palette())));
    connect(back, &QPushButton::clicked, this, [this] { go(Page::home()); });

    auto *title = new QLabel(tr("Projects"), bar);
    theme::text(title, TextStyle::title2, QFont::Bold);
    auto *refresh = new QToolButton(bar);
    refresh->setIcon(icons::icon(u"arrow.clockwise"));
    refresh->setAccessibleName(refreshProjectsText);
    // Its key is the window's Refresh action, which reaches this button's page alone.
    refresh->setToolTip(withKeys(refreshProjectsText, refreshKeys));
    connect(refresh, &QToolButton::clicked, this, &ProjectHome::reload);

    // One test drives all three widgets: the title and Refresh show on the list, and the link back
    // shows on every other page.
    const auto atHome = [this] { return current == Page::home(); };
    bind::visible(back, {this, &ProjectHome::pageChanged}, [atHome] { return !atHome(); });
    bind::visible(title, {this, &ProjectHome::pageChanged}, atHome);
    bind::visible(refresh, {this, &ProjectHome::pageChanged}, atHome);
    row->addWidget(back);
    row->addWidget(title);
    row->addWidget(refresh);
    row->addStretch(1);
    return bar;
}

QWidget *ProjectHome::statusBar() {
    auto *status = new QWidget(this);
    status->setObjectName(u"homeStatus"_s);
    status->setAttribute(Qt::WA_StyledBackground);
    theme::setRole(status, style::Role::status);
    auto *row = new QHBoxLayout(status);
    row->setContentsMargins(statusPadding, statusPadding, statusPadding, statusPadding);
    row->setSpacing(8);
    auto *spinner = new Spinner(status);
    auto *message = new StatusLabel(status);
    message->setObjectName(u"homeMessage"_s);
    row->addWidget(spinner, 0, Qt::AlignVCenter);
    row->addWidget(message, 1);
    bind::visible(spinner, {&model, &Model::busyChanged}, [this] { return model.busy(); });
    message->follow(model);
    // Depends on two signals, because the bar must stay while either a request runs or a message
    // is left to read, and goes when neither holds.
    bind::visible(status, {&model, &Model::busyChanged, &Model::messageChanged},
                  [this] { return model.busy() || !model.message().isEmpty(); });
    return status;
}

void ProjectHome::showPage() {
    // The starter prompt lives as long as its page: leaving it ends it, coming back starts afresh.
    if (current.kind != Page::Kind::starter && starter) {
        pages->removeWidget(starter);
        starter->hide();
        starter->deleteLater();
        // deleteLater keeps the widget alive until the event loop runs, and the QPointer would
        // stay set until then. Cleared by hand, a quick return to the page builds a new prompt and
        // does not reuse the dying one.
        starter = nullptr;
    }
    switch (current.kind) {
    case Page::Kind::home: pages->setCurrentWidget(home); break;
    case Page::Kind::create: pages->setCurrentWidget(creation); break;
    case Page::Kind::join: pages->setCurrentWidget(joining); break;
    case Page::Kind::members: pages->setCurrentWidget(people); break;
    case Page::Kind::starter:
        if (!starter) {
            starter =
                new StarterPrompt(client, model.session().projects(), QString(), model.platform().clipboard(), pages);
            pages->addWidget(starter);
        }
        pages->setCurrentWidget(starter);
        break;
    }
    // Deferred, so that the page change and its other listeners are finished before a field is
    // looked for.
    QTimer::singleShot(0, this, &ProjectHome::focusForm);
}

void ProjectHome::focusForm() {
    // A form takes the keyboard in its first field, so the person can type at once; and again when a
    // request ends, since the screen gave the keyboard up while it was disabled.
    if (model.busy() ||
        (current.kind != Page::Kind::create && current.kind != Page::Kind::join && current.kind != Page::Kind::members))
        return;
    QWidget *page = pages->currentWidget();
    // A line edit of this page that already has the keyboard keeps it; otherwise the end of a
    // request would pull the person from the field they chose to the first one.
    if (QWidget *focused = window()->focusWidget(); qobject_cast<QLineEdit *>(focused) && page->isAncestorOf(focused))
        return;
    if (auto *field = page->findChild<QLineEdit *>(); field && field->isVisible())
        field->setFocus(Qt::OtherFocusReason);
}

void ProjectHome::showRemoval() {
    if (!pendingRemoval) {
        // Dismissed from elsewhere (a change of page): the alert goes with it.
        if (alert) {
            QDialog *closing = alert;
            // Cleared before reject, which emits finished at once: the handler below compares
            // alert with its box, and the mismatch tells it that nobody decided anything.
            alert = nullptr;
            closing->reject();
        }
        return;
    }
    // One alert at a time, and none without a project to remove the member from.
    if (alert || !current.project)
        return;
    // Copies, because the handler clears pendingRemoval before it starts the request and the page
    // may have changed by then.
    const ProjectMember member = *pendingRemoval;
    const Project project = *current.project;
    auto *box =
        new ConfirmDialog(tr("Remove access to %1?").arg(project.label()),
                          tr("This removes %1 or cancels their invitation. They may still have copies of shared files.")
                              .arg(member.email),
                          tr("Remove access"), ConfirmDialog::Kind::destructive, this);
    box->setObjectName(u"removalAlert"_s);
    box->setAttribute(Qt::WA_DeleteOnClose);
    alert = box;
    connect(box, &QDialog::finished, this, [this, box, member, project](int result) {
        const bool confirmed = result == QDialog::Accepted;
        if (alert == box) {
            // Cleared before setRemoval, whose signal runs showRemoval: finding no alert there, it
            // does not try to close this dialog again.
            alert = nullptr;
            setRemoval(std::nullopt);
        } else {
            return; // closed because the removal was dismissed elsewhere
        }
        if (!confirmed)
            return;
        // Reached only after Accepted. changeMembers checks for itself that the members page is
        // still on show.
        changeMembers(accessRemovedText, [client = client, email = member.email, project](Cancel cancel) {
            return client.revoke(email, project, std::move(cancel));
        });
    });
    // open returns at once, so the outcome arrives through the finished handler and not here.
    box->open();
}

} // namespace tl::screens
