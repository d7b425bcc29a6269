// SPDX-License-Identifier: GPL-3.0-or-later
#include "screens/home/ProjectList.h"

#include "screens/theme/Icons.h"
#include "screens/theme/StyleParts.h"
#include "screens/theme/Theme.h"
#include "screens/widgets/ElidedButton.h"
#include "screens/widgets/ElidedLabel.h"
#include "screens/widgets/Make.h"
#include "screens/widgets/StorageChoice.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollBar>
#include <QSet>
#include <QVBoxLayout>

using namespace Qt::Literals::StringLiterals;

namespace tl::screens {

namespace {

// Shows projects in a scrolling list that builds row widgets only near the part on screen. The
// column is given the height of the whole list, and place computes from the scroll position which
// rows are needed, builds them and sets each one's geometry by index. It runs on scrolling, on a
// resize and after setProjects. Built rows stay in a hash by project id, hidden when not listed,
// until keepOnly drops them or place finds their project changed.
constexpr int tileSize = 42;

// Every row draws one of two symbols: each is drawn once per colour, size and pixel ratio.
QPixmap tilePixmap(const QString &symbol, const QColor &color, int size, qreal ratio) {
    static QHash<QString, QPixmap> drawn;
    // A key reads like folder.fill|#ff336699|26|2, so a new theme colour, font size or pixel ratio
    // misses the cache and is drawn afresh.
    const QString key =
        symbol + u'|' + color.name(QColor::HexArgb) + u'|' + QString::number(size) + u'|' + QString::number(ratio);
    auto found = drawn.constFind(key);
    if (found == drawn.constEnd())
        found = drawn.insert(key, icons::pixmap(symbol, color, size, ratio));
    return *found;
}

QWidget *projectTile(const Project &project, QWidget *parent) {
    auto *tile = new QLabel(parent);
    tile->setFixedSize(tileSize, tileSize);
    tile->setAlignment(Qt::AlignCenter);
    theme::tile(tile);
    // The symbol at the size of a title-2 glyph, which fills more of its line than a drawing does.
    const int size = QFontMetrics(theme::font(TextStyle::title2)).height() + 4;
    tile->setPixmap(tilePixmap(project.isWeb() ? u"globe"_s : u"folder.fill"_s, theme::accentText(parent->palette()),
                               size, parent->devicePixelRatioF()));
    return tile;
}

} // namespace

QString ProjectRow::roleLine(const Project &project) {
    const std::optional<StorageChoice> choice = storageChoice(project.storage);
    // A storage value that storageChoice does not recognise is shown as it stands, so the line
    // still says something about it.
    return (project.owner ? tr("Owner") : tr("Member")) + u" · "_s + (choice ? title(*choice) : project.storage);
}

ProjectRow::ProjectRow(const Project &project, const Actions &actions, QWidget *parent)
    : QWidget(parent), shown(project) {
    setObjectName(u"projectRow"_s);
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(12);
    layout->addWidget(projectTile(project, this));

    // Only an active project that this application opens has a name to click.
    const bool opens = project.active && !project.isWeb();
    auto *words = new QVBoxLayout;
    words->setSpacing(5);
    if (opens) {
        auto *name = new ElidedButton(project.label(), this);
        theme::text(name, TextStyle::headline);
        // The action is copied into the handler because actions is a reference that need not
        // outlive the constructor. The row passes its own copy of the project.
        connect(name, &ElidedButton::clicked, this, [this, open = actions.open] { open(shown); });
        words->addWidget(name);
    } else {
        auto *name = new ElidedLabel(Qt::ElideRight, this);
        theme::text(name, TextStyle::headline);
        name->setContentsMargins(0, 0, 0, ElidedButton::focusRoom);
        // As tall as the button a name is where it opens: a taller label would centre its text lower.
        name->setFixedHeight(name->fontMetrics().height() + ElidedButton::focusRoom);
        name->setFullText(project.label());
        words->addWidget(name);
    }
    auto *role = new ElidedLabel(Qt::ElideRight, this);
    theme::secondary(role);
    role->setFullText(roleLine(project));
    words->addWidget(role);
    layout->addLayout(words, 1);

    // Depends on ownership alone, so an owner can reach the people of a paused or web project as
    // well.
    if (project.owner) {
        auto *people = new QPushButton(tr("People"), this);
        people->setAccessibleName(tr("People in ") + project.label());
        connect(people, &QPushButton::clicked, this, [this, show = actions.people] { show(shown); });
        layout->addWidget(people);
    }
    // Tested before the web case, so a paused web project shows "Sync paused" and has no browser
    // link.
    if (!project.active) {
        auto *paused = new QLabel(tr("Sync paused"), this);
        theme::secondary(paused);
        layout->addWidget(paused);
    } else if (project.isWeb()) {
        auto *web = new QPushButton(tr("Open in browser ↗"), this);
        theme::link(web);
        web->setAccessibleName(tr("Open in browser ↗"));
        // The visible text is the same on every web row, so the description names the project for
        // a screen reader.
        web->setAccessibleDescription(project.label());
        connect(web, &QPushButton::clicked, this, [this, browse = actions.browse] { browse(shown); });
        layout->addWidget(web);
    } else {
        QPushButton *open = make::primaryButton(tr("Open"), this);
        open->setAccessibleName(tr("Open ") + project.label());
        connect(open, &QPushButton::clicked, this, [this, open = actions.open] { open(shown); });
        layout->addWidget(open);
    }
}

// ---------------------------------------------------------------------------------------------------

ProjectList::ProjectList(ProjectRow::Actions actions, QWidget *parent)
    : QScrollArea(parent), actions(std::move(actions)), column(new QWidget(this)) {
    setObjectName(u"projectList"_s);
    setWidgetResizable(true);
    setFrameShape(QFrame::NoFrame);
    theme::setRole(this, style::Role::plain);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    column->setFixedHeight(0);
    setWidget(column);
    // Both are watched: the column's width sets the width of the rows, and the viewport's height
    // decides how many are needed.
    column->installEventFilter(this);
    viewport()->installEventFilter(this);
    connect(verticalScrollBar(), &QScrollBar::valueChanged, this, &ProjectList::place);
}

int ProjectList::rowHeight() const {
    // Zero means not measured yet. The probe is built once, and each later call returns the stored
    // height.
    if (height == 0) {
        // The tallest kind of row: an owner's, with "People" and "Open".
        // Built under the list, so that it is measured as the list's rows are.
        auto *probe = new ProjectRow(Project{u"ws-"_s, u"Probe"_s, storageHybrid, true, true}, {}, column);
        // A row is never lower than its tile: a hint of 38 would still give 42.
        height = std::max(tileSize, probe->sizeHint().height());
        delete probe;
    }
    return height;
}

void ProjectList::setProjects(const QList<Project> &projects) {
    // Rows of projects that left the list are not deleted here. place hides them, so a filter that
    // is typed and then cleared finds them ready.
    shown = projects;
    // Set even if no row is built, since the same rows may now come in another order.
    orderChanged = true;
    place();
}

void ProjectList::keepOnly(const QList<Project> &projects) {
    QHash<QString, Project> listed;
    for (const Project &project : projects)
        listed.insert(project.id, project);
    for (auto it = rows.begin(); it != rows.end();) {
        // value returns a default project for an unknown id, so contains is needed to tell a
        // missing project from an equal one. A row is kept only if its project is still listed and
        // unchanged.
        if (listed.value(it.key()) == (*it)->project() && listed.contains(it.key())) {
            ++it;
            continue;
        }
        delete *it;
        it = rows.erase(it);
        orderChanged = true;
    }
}

bool ProjectList::eventFilter(QObject *watched, QEvent *event) {
    // place may change the column's height and so lead back here; the nested run finds the height
    // already right and does not set it again.
    if ((watched == column || watched == viewport()) && event->type() == QEvent::Resize)
        place();
    // QScrollArea filters its widget's events for its own scroll bars, so they must still reach
    // it.
    return QScrollArea::eventFilter(watched, event);
}

// The row is only created and recorded here; place gives it a position and shows it.
ProjectRow *ProjectList::build(const Project &project) {
    auto *row = new ProjectRow(project, actions, column);
    rows.insert(project.id, row);
    orderChanged = true;
    return row;
}

void ProjectList::place() {
    const int rowSize = rowHeight();
    const int step = rowSize + spacing;
    // The last row has no gap after it: with rows of 50 and a spacing of 10, three projects take 3
    // * 60 - 10 = 170.
    const int total = shown.isEmpty() ? 0 : int(shown.size()) * step - spacing;
    if (column->height() != total)
        column->setFixedHeight(total);

    // Built: what is on screen, and a screen's height above and below it.
    const int top = verticalScrollBar()->value();
    // At least one step, so that a viewport with no height yet still gets its first rows.
    const int view = std::max(viewport()->height(), step);
    // With a step of 60, a view of 600 and a scroll position of 1200, this builds rows 10 to 40,
    // while about 20 to 30 are on screen. For an empty list last is -1 and the loop does not run.
    const int first = std::max(0, (top - view) / step);
    const int last = std::min(int(shown.size()) - 1, (top + 2 * view) / step);
    for (int index = first; index <= last; ++index) {
        const Project &project = shown[index];
        ProjectRow *row = rows.value(project.id);
        // A row writes its labels and buttons once, in its constructor, so a changed project needs
        // a new row.
        if (row && row->project() != project) {
            delete row;
            rows.remove(project.id);
            row = nullptr;
        }
        if (!row)
            build(project);
    }

    QSet<ProjectRow *> placed;
    QList<ProjectRow *> order;
    const int width = column->width();
    // Covers the whole list and not just the range above, because rows built at earlier scroll
    // positions are kept and may have moved. An outdated row outside the range is skipped, hidden
    // below, and rebuilt when it comes into range.
    for (int index = 0; index < shown.size(); ++index) {
        ProjectRow *row = rows.value(shown[index].id);
        if (!row || row->project() != shown[index])
            continue;
        const QRect where(0, index * step, width, rowSize);
        if (row->geometry() != where)
            row->setGeometry(where);
        // isHidden reports the row's own state. isVisible would also be false while the list
        // itself is not on show.
        if (row->isHidden())
            row->show();
        placed.insert(row);
        order.append(row);
    }
    for (ProjectRow *row : std::as_const(rows))
        if (!placed.contains(row) && !row->isHidden())
            row->hide();

    // The keyboard walks the rows in the order of the list, whatever order they were built in.
    if (orderChanged) {
        // Done only after a build, a removal or a new list, so plain scrolling over built rows
        // does not walk all their controls.
        orderChanged = false;
        QWidget *previous = nullptr;
        for (ProjectRow *row : std::as_const(order))
            for (QWidget *control : row->findChildren<QWidget *>())
                if (control->focusPolicy() & Qt::TabFocus) {
                    // The first control has nothing before it; each later one is linked to the
                    // control it follows, within a row and from one row to the next.
                    if (previous)
                        QWidget::setTabOrder(previous, control);
                    previous = control;
                }
    }
}

} // namespace tl::screens
