// SPDX-License-Identifier: GPL-3.0-or-later
#include "screens/shell/ProjectDesk.h"

#include "platform/Heap.h"
#include "screens/overview/Overview.h"
#include "screens/shell/Brand.h"
#include "screens/shell/DraftRescue.h"
#include "screens/shell/NavRow.h"
#include "screens/shell/ScreenFactory.h"
#include "screens/shell/Sidebar.h"
#include "screens/starter/StarterSheet.h"
#include "screens/theme/Icons.h"
#include "screens/theme/StyleParts.h"
#include "screens/theme/Theme.h"
#include "screens/widgets/Bind.h"
#include "screens/widgets/Deferred.h"
#include "screens/widgets/ElidedLabel.h"
#include "screens/widgets/Spinner.h"
#include "screens/widgets/StatusLabel.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QStackedLayout>
#include <QStackedWidget>
#include <QTimer>
#include <QVBoxLayout>

using namespace Qt::Literals::StringLiterals;

namespace tl::screens {

namespace {

// Lays out the project screen as sidebar, header, content and footer, each following the model's
// signals, and decides which screen the content shows. showContent picks between the draft rescue,
// the project's layers and an empty page; showLayers then picks, within the layers, between the
// overview and one front screen, either the opening screen or the items. While a project is being
// opened, prepareItems builds a hidden items screen as a spare, which showLayers brings to the
// front once vault and state are there. Widgets act on the model, and the screen changes only when
// the model signals back.
constexpr int detailPadding = 22;

// Shared by the sidebar, its divider and the header, so the three come and go together. An expired
// session hides them even with a project still selected.
bool projectShown(const Model &model) { return model.selected() && !model.session().sessionExpired(); }

// The sidebar's texts line up with the navigation rows' titles.
constexpr int sidePadding = 11;
// The selected project's name wraps onto at most this many lines.
constexpr int sidebarNameLines = 2;

} // namespace

ProjectDesk::ProjectDesk(Model &model, AccountPage page, QWidget *parent)
    : QWidget(parent), model(model), page(std::move(page)) {
    setObjectName(u"projectDesk"_s);
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    QWidget *side = sidebar();
    QWidget *line = theme::divider(Qt::Vertical, this);
    row->addWidget(side);
    row->addWidget(line);
    // The signals listed have to cover everything the condition reads. A value read but not listed
    // could change and leave the widget as it was.
    bind::visible(side, {&model, &Model::selectedChanged, &model.session(), &Session::sessionExpiredChanged},
                  [&model] { return projectShown(model); });
    bind::visible(line, {&model, &Model::selectedChanged, &model.session(), &Session::sessionExpiredChanged},
                  [&model] { return projectShown(model); });

    auto *detail = new QWidget(this);
    detail->setAttribute(Qt::WA_StyledBackground);
    theme::setRole(detail, style::Role::detail);
    auto *column = new QVBoxLayout(detail);
    column->setContentsMargins(detailPadding, detailPadding, detailPadding, detailPadding);
    column->setSpacing(14);
    column->addWidget(header());

    content = new QStackedWidget(detail);
    content->setObjectName(u"content"_s);
    // Built when a session first expires with a draft open.
    rescue = new Deferred([&model](QWidget *parent) { return new DraftRescue(model, parent); }, content);
    layers = new QWidget(content);
    layerStack = new QStackedLayout(layers);
    layerStack->setContentsMargins(0, 0, 0, 0);
    empty = new QWidget(content);
    // The first one added is shown at once: not the rescue pane, which would be built for nothing.
    content->addWidget(empty);
    content->addWidget(layers);
    content->addWidget(rescue);
    // Covers only the content. The sidebar and header lie outside it, so their rows and buttons
    // carry conditions of their own.
    bind::enabled(content, {&model, &Model::busyChanged}, [&model] { return !model.busy(); });
    column->addWidget(content, 1);
    column->addWidget(footer());
    row->addWidget(detail, 1);

    // Bound last, because showContent uses the stack and its pages, which must exist by then. The
    // list joins the signals for choosing a page with those for choosing a layer.
    bind::follow(this,
                 {&model.session(), &Session::sessionExpiredChanged, &Session::clientChanged, &model,
                  &Model::selectedChanged, &Model::detailsVisibleChanged, &Model::vaultChanged, &Model::stateChanged},
                 [this] { showContent(); });
    // In the constructor the parameter hides the member of the same name, hence this->model in a
    // lambda that captures this.
    connect(&model, &Model::busyChanged, this, [this] {
        // After the operation has started its work, not before.
        if (this->model.busy())
            QTimer::singleShot(0, this, &ProjectDesk::prepareItems);
    });
}

QWidget *ProjectDesk::sidebar() {
    auto *side = new Sidebar(this);
    QVBoxLayout *column = side->column();

    auto *projects = new NavRow(u"square.grid.2x2"_s, tr("Projects"), side);
    // Going back to the projects is the same call as the header's lock button, and both are
    // disabled while the draft is dirty.
    connect(projects, &NavRow::clicked, this, [this] { model.lock(); });
    bind::enabled(projects, {&model.draft(), &Draft::dirtyChanged}, [this] { return !model.draft().dirty(); });
    auto *starterRow = new NavRow(u"sparkles"_s, tr("Starter Prompt for AI"), side);
    connect(starterRow, &NavRow::clicked, this, &ProjectDesk::openStarter);
    column->addWidget(projects);
    column->addWidget(starterRow);

    auto *gap = new QVBoxLayout;
    gap->setContentsMargins(0, 10, 0, 10);
    gap->addWidget(theme::divider(Qt::Horizontal, side));
    column->addLayout(gap);

    auto *project = new ElidedLabel(Qt::ElideRight, side, sidebarNameLines);
    project->setObjectName(u"sidebarProject"_s);
    project->setContentsMargins(sidePadding, 0, sidePadding, 0);
    theme::text(project, TextStyle::headline);
    bind::follow(project, {&model, &Model::selectedChanged},
                 [this, project] { project->setFullText(model.selected() ? model.selected()->name : QString()); });
    column->addWidget(project);

    auto *overviewRow = new NavRow(u"rectangle.grid.2x2"_s, tr("Overview"), side);
    // This row and "Project files" read the same flag with opposite sense, so exactly one of them
    // is active.
    bind::follow(overviewRow, {&model, &Model::detailsVisibleChanged},
                 [this, overviewRow] { overviewRow->setActive(model.detailsVisible()); });
    // Unlike "Project files", this row is also disabled by a dirty draft, so a click here cannot
    // swap the items screen for the overview over unsaved edits.
    bind::enabled(overviewRow, {&model.draft(), &Draft::dirtyChanged, &model, &Model::busyChanged},
                  [this] { return !model.draft().dirty() && !model.busy(); });
    connect(overviewRow, &NavRow::clicked, this, [this] { model.setDetailsVisible(true); });
    auto *files = new NavRow(u"folder"_s, tr("Project files"), side);
    bind::follow(files, {&model, &Model::detailsVisibleChanged},
                 [this, files] { files->setActive(!model.detailsVisible()); });
    bind::enabled(files, {&model, &Model::busyChanged}, [this] { return !model.busy(); });
    connect(files, &NavRow::clicked, this, [this] { openSelected(model); });
    column->addWidget(overviewRow);
    column->addWidget(files);
    column->addStretch(1);

    column->addWidget(theme::divider(Qt::Horizontal, side));
    auto *build = new BuildLabel(side);
    build->setContentsMargins(sidePadding, 4, sidePadding, 0);
    column->addWidget(build);
    auto *email = new ElidedLabel(Qt::ElideMiddle, side);
    email->setObjectName(u"sidebarEmail"_s);
    email->setContentsMargins(sidePadding, 0, sidePadding, 0);
    bind::follow(email, {&model.form(), &SignInForm::emailChanged},
                 [this, email] { email->setFullText(model.form().email()); });
    column->addWidget(email);
    auto *signOut = new NavRow(u"rectangle.portrait.and.arrow.right"_s, tr("Sign out"), side);
    connect(signOut, &NavRow::clicked, this, [this] { model.signout(false); });
    bind::enabled(signOut, {&model.draft(), &Draft::dirtyChanged}, [this] { return !model.draft().dirty(); });
    column->addWidget(signOut);
    return side;
}

QWidget *ProjectDesk::header() {
    auto *box = new QWidget(this);
    box->setObjectName(u"deskHeader"_s);
    auto *column = new QVBoxLayout(box);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(14);
    auto *row = new QHBoxLayout;
    // One line, cut at its end; the whole name is its tooltip and accessible name.
    auto *title = new ElidedLabel(Qt::ElideRight, box);
    title->setObjectName(u"deskTitle"_s);
    title->setMinimumWidth(80);
    theme::text(title, TextStyle::title2, QFont::Bold);
    // The general heading stands in when no project is selected, so the name is read only from an
    // existing selection.
    bind::follow(title, {&model, &Model::detailsVisibleChanged, &Model::selectedChanged}, [this, title] {
        title->setFullText(model.detailsVisible() || !model.selected() ? projectOverviewText.toString()
                                                                       : model.selected()->name);
    });
    auto *lock = new QPushButton(lockProjectText, box);
    lock->setIcon(icons::icon(u"lock.fill"));
    connect(lock, &QPushButton::clicked, this, [this] { model.lock(); });
    // Without an open vault there is nothing to lock, and the button is hidden instead of greyed.
    bind::visible(lock, {&model, &Model::vaultChanged}, [this] { return model.vault().has_value(); });
    bind::enabled(lock, {&model.draft(), &Draft::dirtyChanged}, [this] { return !model.draft().dirty(); });
    row->addWidget(title, 1);
    row->addWidget(lock);
    column->addLayout(row);
    column->addWidget(theme::divider(Qt::Horizontal, box));
    bind::visible(box, {&model, &Model::selectedChanged, &model.session(), &Session::sessionExpiredChanged},
                  [this] { return projectShown(model); });
    return box;
}

QWidget *ProjectDesk::footer() {
    auto *box = new QWidget(this);
    box->setObjectName(u"deskFooter"_s);
    auto *column = new QVBoxLayout(box);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(10);
    column->addWidget(theme::divider(Qt::Horizontal, box));
    auto *row = new QHBoxLayout;
    row->setSpacing(8);
    auto *spinner = new Spinner(box, 14);
    auto *message = new StatusLabel(box);
    message->setObjectName(u"deskMessage"_s);
    theme::text(message, TextStyle::callout);
    bind::visible(spinner, {&model, &Model::busyChanged}, [this] { return model.busy(); });
    message->follow(model);
    row->addWidget(spinner, 0, Qt::AlignVCenter);
    row->addWidget(message, 1);
    column->addLayout(row);
    // Shown with an open vault, after expiry, or on the overview when there is a message. On the
    // opening screen none of these holds, so the footer stays hidden there together with its
    // spinner, even while the model is busy.
    bind::visible(box,
                  {&model, &Model::vaultChanged, &Model::detailsVisibleChanged, &Model::messageChanged,
                   &model.session(), &Session::sessionExpiredChanged},
                  [this] {
                      return model.vault() || model.session().sessionExpired() ||
                             (model.detailsVisible() && !model.message().isEmpty());
                  });
    return box;
}

void ProjectDesk::showContent() {
    // Expiry is tested first because a project can still be selected then, and the draft must win
    // over it. The next branch asks for both project and client because showLayers dereferences
    // both without checking.
    if (model.session().sessionExpired()) {
        content->setCurrentWidget(rescue);
    } else if (model.selected() && model.session().client()) {
        showLayers();
        content->setCurrentWidget(layers);
    } else {
        content->setCurrentWidget(empty);
        // With no project or client there is nothing the prepared screen could be used for.
        dropSpare();
    }
}

void ProjectDesk::showLayers() {
    // The overview belongs to one project: another project gets a fresh one.
    if (shownOverview && shownOverview->project().id != model.selected()->id) {
        layerStack->removeWidget(shownOverview);
        shownOverview->deleteLater();
    }
    if (!shownOverview) {
        shownOverview = new Overview(model, *model.session().client(), *model.selected(), layers);
        layerStack->insertWidget(0, shownOverview);
    }

    // A spare is built for one project and must not show up under another. The ids may also differ
    // when there is no spare; dropSpare then does nothing.
    if (spareProject != model.selected()->id)
        dropSpare();

    // With details visible no front is wanted. Otherwise the items need both vault and state: a
    // vault whose state has not arrived yet still gives the opening screen.
    Front wanted = Front::none;
    if (!model.detailsVisible())
        wanted = model.vault() && model.state() ? Front::items : Front::openProject;
    // The front is replaced only when its kind changes, so a signal that leaves the kind alone,
    // such as a new state while the items show, keeps the screen and what the user was doing in
    // it.
    if (wanted != frontKind && front) {
        layerStack->removeWidget(front);
        // deleteLater leaves the widget alive as a child of the layers until the event loop runs
        // again; hidden, it cannot show through in the meantime.
        front->hide();
        front->deleteLater();
        // Opening a project ends in megabytes freed on this thread (the opening screen, the status and
        // history handed over): given back once the screen is gone, posted after its deletion.
        if (wanted == Front::items)
            QMetaObject::invokeMethod(
                this, [] { giveBackFreedMemory(); }, Qt::QueuedConnection);
    }
    // The spare is already in the stack, so it is not added again. Clearing the pointer hands the
    // widget over; otherwise a later dropSpare would delete the screen on display.
    if (wanted == Front::items && wanted != frontKind && spare) {
        front = spare.data();
        spare = nullptr;
    } else if (wanted != frontKind && wanted != Front::none) {
        front = wanted == Front::items ? makeProjectItems(model, layers) : makeOpenProject(model, layers);
        layerStack->addWidget(front);
    }
    // Recorded for Front::none too, so that going from the overview back to the files counts as a
    // change and gets a front again.
    frontKind = wanted;

    // Hidden, not removed: the overview keeps its scroll position and state underneath.
    shownOverview->setEnabled(wanted == Front::none);
    // Chosen by the wanted kind and not by whether front is set, since an old front can still be
    // waiting for its deletion when none is wanted.
    layerStack->setCurrentWidget(wanted == Front::none ? static_cast<QWidget *>(shownOverview) : front.data());
}

void ProjectDesk::prepareItems() {
    // Runs a turn after busy was signalled, so everything is checked again: the operation may have
    // ended, or the project may be open already. A spare makes sense only behind the opening
    // screen, and one is enough.
    if (!model.busy() || frontKind != Front::openProject || spare || !model.selected() || model.vault())
        return;
    spare = makeProjectItems(model, layers);
    // Kept beside the spare so that showLayers can tell whether it still belongs to the selected
    // project.
    spareProject = model.selected()->id;
    layerStack->addWidget(spare); // not the current one: hidden
    // Styled and laid out now as well, so that showing it is only a paint.
    spare->ensurePolished();
    // A stacked layout sizes only its current page, so the hidden spare is given the size it will
    // have when shown, and its layout is worked out for that size.
    spare->resize(layers->size());
    if (QLayout *layout = spare->layout())
        layout->activate();
}

// Safe to call with no spare. The pointer is cleared at once, without waiting for the deferred
// deletion, so prepareItems can build another straight away.
void ProjectDesk::dropSpare() {
    if (!spare)
        return;
    layerStack->removeWidget(spare);
    spare->deleteLater();
    spare = nullptr;
}

void ProjectDesk::openStarter() {
    // One sheet at a time: while it is set, another click on the row opens nothing.
    if (sheet)
        return;
    sheet = new StarterSheet(model, this);
    sheet->open();
}

} // namespace tl::screens
