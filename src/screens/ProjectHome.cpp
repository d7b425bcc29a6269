/*
 * Shows the account's projects as a list, with a sidebar for the account and a status bar for the
 * running operation. The constructor builds the fixed parts once; only the rows are rebuilt, by
 * showProjects, when the model announces a changed list. A refresh goes the same way round: reload
 * asks the model to load the projects and never touches the rows itself. Opening a project
 * likewise only tells the model.
 */
#include "screens/ProjectHome.h"

#include "screens/Bind.h"
#include "screens/Brand.h"
#include "screens/ElidedLabel.h"
#include "screens/Icons.h"
#include "screens/NavRow.h"
#include "screens/Sidebar.h"
#include "screens/Spinner.h"
#include "screens/StorageChoice.h"
#include "screens/Theme.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QShortcut>
#include <QToolButton>
#include <QVBoxLayout>

using namespace Qt::Literals::StringLiterals;

namespace tl::screens {

namespace {

// Fixed side of the square icon tile, so that the names line up in one column whatever the icon.
constexpr int tileSize = 42;

// Role · storage, as a project row's second line.
QString roleLine(const Workspace &project) {
    // A storage value that storageChoice does not recognise gives no choice, and the raw value is
    // shown in place of a title: an owner's project with the unknown storage "abc" reads "Owner ·
    // abc".
    const std::optional<StorageChoice> choice = storageChoice(project.storage);
    return (project.owner ? u"Owner"_s : u"Member"_s) + u" · "_s + (choice ? title(*choice) : project.storage);
}

// Builds one row; the parent owns it, and its connections end with it because the row is their
// context object. The model is held by reference and must outlive the row.
QWidget *projectRow(Model &model, const AccountPage &page, const Workspace &project, QWidget *parent) {
    auto *row = new QWidget(parent);
    row->setObjectName(u"projectRow"_s);
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(12);

    auto *tile = new QLabel(row);
    tile->setFixedSize(tileSize, tileSize);
    tile->setAlignment(Qt::AlignCenter);
    theme::tinted(tile);
    tile->setPixmap(icons::pixmap(project.isWeb() ? u"globe" : u"folder.fill", theme::accentText(row->palette()), 22,
                                  row->devicePixelRatioF()));
    layout->addWidget(tile);

    auto *words = new QVBoxLayout;
    words->setSpacing(5);
    auto *name = new QLabel(project.label(), row);
    name->setTextFormat(Qt::PlainText);
    name->setToolTip(project.label());
    theme::text(name, TextStyle::headline);
    auto *role = new QLabel(roleLine(project), row);
    theme::secondary(role);
    words->addWidget(name);
    words->addWidget(role);
    layout->addLayout(words, 1);

    // Tested before the kind of project, so an inactive web project also shows only the note and
    // offers no button.
    if (!project.active) {
        auto *paused = new QLabel(u"Sync paused"_s, row);
        theme::secondary(paused);
        layout->addWidget(paused);
    } else if (project.isWeb()) {
        auto *web = new QPushButton(u"Open in browser ↗"_s, row);
        theme::link(web);
        web->setAccessibleName(u"Open in browser ↗"_s);
        QObject::connect(web, &QPushButton::clicked, row, [page] { page.open(workspacesFragment); });
        layout->addWidget(web);
    } else {
        auto *open = new QPushButton(u"Open"_s, row);
        theme::primary(open);
        // The visible text is the same in each such row; the label added here lets a screen reader
        // tell the buttons apart.
        open->setAccessibleName(u"Open "_s + project.label());
        // The project is copied into the handler. The reference passed in points into the model's
        // list, which a refresh may replace while the button still exists.
        QObject::connect(open, &QPushButton::clicked, row, [&model, project] { model.showDetails(project); });
        layout->addWidget(open);
    }
    return row;
}

} // namespace

// In the body, client and page still name the parameters, already moved from, so code added here
// must reach the members through this. Capturing model by reference is different: it refers to the
// caller's Model, not to the parameter, and stays valid after the constructor returns.
ProjectHome::ProjectHome(Model &model, Client client, AccountPage page, QWidget *parent)
    : QWidget(parent), model(model), client(std::move(client)), page(std::move(page)) {
    auto *outer = new QHBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);

    // The sidebar: the brand and the account with its sign-out.
    auto *sidebar = new Sidebar(this);
    QVBoxLayout *side = sidebar->column();
    // Marks the current place only; no click is connected to it.
    auto *projectsRow = new NavRow(u"square.grid.2x2"_s, u"Projects"_s, sidebar);
    projectsRow->setActive(true);
    side->addWidget(projectsRow);
    side->addStretch(1);
    side->addWidget(theme::divider(Qt::Horizontal, sidebar));
    auto *account = new QHBoxLayout;
    account->setContentsMargins(7, 15, 7, 15);
    auto *avatar = new QLabel(sidebar);
    avatar->setPixmap(icons::pixmap(u"person.crop.circle.fill", theme::secondaryText(palette()), 22,
                                    devicePixelRatioF()));
    // Eliding in the middle keeps both ends of a long address readable, the start of the name and
    // the domain.
    auto *email = new ElidedLabel(Qt::ElideMiddle, sidebar);
    bind::follow(email, {&model, &Model::emailChanged}, [email, &model] { email->setFullText(model.email()); });
    auto *signOut = new QToolButton(sidebar);
    signOut->setIcon(icons::icon(u"rectangle.portrait.and.arrow.right"));
    signOut->setAutoRaise(true);
    signOut->setAccessibleName(u"Sign out"_s);
    signOut->setToolTip(u"Sign out"_s);
    connect(signOut, &QToolButton::clicked, this, [&model] { model.signout(false); });
    account->addWidget(avatar);
    account->addWidget(email, 1);
    account->addWidget(signOut);
    side->addLayout(account);
    outer->addWidget(sidebar);
    outer->addWidget(theme::divider(Qt::Vertical, this));

    // The main column: the top bar with Refresh, the list, the status bar.
    auto *main = new QWidget(this);
    main->setAttribute(Qt::WA_StyledBackground);
    main->setProperty("tlRole", u"detail"_s);
    auto *column = new QVBoxLayout(main);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    auto *bar = new QWidget(main);
    bar->setFixedHeight(theme::brandRowHeight);
    auto *barRow = new QHBoxLayout(bar);
    barRow->setContentsMargins(28, 0, 28, 0);
    auto *title = new QLabel(u"Projects"_s, bar);
    theme::text(title, TextStyle::title2, QFont::Bold);
    auto *refresh = new QToolButton(bar);
    refresh->setIcon(icons::icon(u"arrow.clockwise"));
    refresh->setAutoRaise(true);
    refresh->setAccessibleName(u"Refresh projects"_s);
    refresh->setToolTip(u"Refresh projects"_s);
    connect(refresh, &QToolButton::clicked, this, &ProjectHome::reload);
    // Qt maps this modifier to the Command key on macOS. The default context is the whole window,
    // so the focus need not be on the list.
    auto *shortcut = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_R), this);
    connect(shortcut, &QShortcut::activated, this, &ProjectHome::reload);
    barRow->addWidget(title);
    barRow->addWidget(refresh);
    barRow->addStretch(1);
    column->addWidget(bar);
    column->addWidget(theme::divider(Qt::Horizontal, main));

    auto *scroll = new QScrollArea(main);
    // Lets the list follow the size of the viewport. Without this it would keep its own preferred
    // size, and neither the stretched names nor the trailing stretch would have spare room to
    // fill.
    scroll->setWidgetResizable(true);
    scroll->setProperty("tlRole", u"plain"_s);
    scroll->setFrameShape(QFrame::NoFrame);
    auto *list = new QWidget(scroll);
    rows = new QVBoxLayout(list);
    rows->setContentsMargins(26, 26, 26, 26);
    rows->setSpacing(12);
    scroll->setWidget(list);
    column->addWidget(scroll, 1);

    auto *status = new QWidget(main);
    status->setAttribute(Qt::WA_StyledBackground);
    status->setProperty("tlRole", u"status"_s);
    auto *statusRow = new QHBoxLayout(status);
    statusRow->setContentsMargins(14, 14, 14, 14);
    auto *spinner = new Spinner(status);
    auto *message = new QLabel(status);
    message->setTextInteractionFlags(Qt::TextSelectableByMouse);
    message->setWordWrap(true);
    message->setAccessibleName(u"Status"_s);
    statusRow->addWidget(spinner);
    statusRow->addWidget(message, 1);
    bind::visible(spinner, {&model, &Model::busyChanged}, [&model] { return model.busy(); });
    bind::text(message, {&model, &Model::messageChanged}, [&model] { return model.message(); });
    // Either reason is enough. After a refresh busy drops but the message stays, so the bar
    // remains with the text and without the spinner.
    bind::visible(status, {&model, &Model::busyChanged, &Model::messageChanged},
                  [&model] { return model.busy() || !model.message().isEmpty(); });
    column->addWidget(status);
    outer->addWidget(main, 1);

    // Disables the whole page during an operation, the sign-out and refresh buttons included, so
    // no second one can be started by a click here.
    bind::enabled(this, {&model, &Model::busyChanged}, [&model] { return !model.busy(); });
    // Must come after rows is created, since showProjects uses it unchecked.
    bind::follow(this, {&model, &Model::projectsChanged}, [this] { showProjects(); });
}

void ProjectHome::reload() {
    // Captures the model and a copy of the client, not this, so the running operation does not
    // depend on the page still existing.
    model.run([&model = model, client = client](Cancel cancel) -> QCoro::Task<void> {
        // The listing callback gets its own copy of the client and takes the token it is handed as
        // c. The message below is reached only when loading returns normally; an exception skips
        // it.
        co_await model.loadProjects(client, [client](Cancel c) { return client.list(std::move(c)); }, cancel);
        model.setMessage(projectsUpdatedText);
    });
}

void ProjectHome::showProjects() {
    // takeAt only detaches an entry, so the widget and its layout item are deleted separately, the
    // widget first because it is reached through the item. The stretch from the previous call has
    // no widget, and deleting null does nothing.
    while (QLayoutItem *item = rows->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    if (model.projects().isEmpty()) {
        auto *none = new QLabel(u"No projects yet."_s, rows->parentWidget());
        theme::secondary(none);
        rows->addWidget(none);
    }
    // With an empty list this adds nothing and the note above stands alone. The parent is the
    // widget inside the scroll area that carries this layout.
    for (const Workspace &project : model.projects())
        rows->addWidget(projectRow(model, page, project, rows->parentWidget()));
    // Takes up the space left over, so that few rows stay at the top at their natural height. The
    // loop above removes it again on the next call, so stretches do not pile up.
    rows->addStretch(1);
}

} // namespace tl::screens
