// SPDX-License-Identifier: GPL-3.0-or-later
#include "screens/home/ProjectsPage.h"

#include "screens/home/ProjectHome.h"
#include "screens/home/ProjectList.h"
#include "screens/theme/Icons.h"
#include "screens/theme/Theme.h"
#include "screens/widgets/Bind.h"
#include "screens/widgets/Make.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

using namespace Qt::Literals::StringLiterals;

namespace tl::screens {

namespace {

// Builds the two faces of project home's first page and brings the welcome face to the front while
// the session has no projects. Text typed in the filter goes to ProjectHome, whose queryChanged
// makes the list face fetch the filtered projects again and hand them to the ProjectList. A change
// of the session's projects refreshes the same list and also drops the rows of projects that are
// gone. The buttons of both faces lead through ProjectHome::go() to its other pages.
constexpr int listSpacing = 22;
constexpr int listPadding = 26;
constexpr int actionSpacing = 12;
constexpr int filterWidth = 250;
constexpr int welcomeSpacing = 17;
constexpr int welcomeBottom = 42;
constexpr int welcomeTextWidth = 365;
constexpr int welcomeLineSpacing = 3;

// The filter field, and the action buttons after it in a row while the row fits the width; in a column
// below it otherwise.
class FilterBar : public QWidget {
public:
    FilterBar(QLineEdit *field, QWidget *actions, QWidget *parent) : QWidget(parent), field(field), actions(actions) {
        // No layout holds the two children: the bar becomes their parent and resizeEvent() places
        // them.
        field->setParent(this);
        actions->setParent(this);
        // Not fixed in height: that would hold it to the height of one row.
        QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
        policy.setHeightForWidth(true);
        setSizePolicy(policy);
    }

    // Both heightForWidth() and resizeEvent() ask this, so the height the bar claims matches the
    // arrangement it makes. With buttons 300 wide the row needs 250 + 12 + 300 = 562; at 561 the
    // buttons go below the field.
    bool inRow(int width) const { return filterWidth + actionSpacing + actions->sizeHint().width() <= width; }

    QSize sizeHint() const override { return {filterWidth + actionSpacing + actions->sizeHint().width(), rowHeight()}; }
    QSize minimumSizeHint() const override {
        // The wider of the two, not their sum, since they can stack: with the sum as its minimum
        // the bar could not become narrow enough to need the column.
        return {std::max(field->minimumSizeHint().width(), actions->minimumSizeHint().width()), rowHeight()};
    }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override {
        return inRow(width) ? rowHeight() : field->sizeHint().height() + actionSpacing + actions->sizeHint().height();
    }

protected:
    void resizeEvent(QResizeEvent *) override {
        const int fieldHeight = field->sizeHint().height();
        const QSize wanted = actions->sizeHint();
        if (inRow(width())) {
            const int height = rowHeight();
            field->setGeometry(0, (height - fieldHeight) / 2, filterWidth, fieldHeight);
            actions->setGeometry(width() - wanted.width(), (height - wanted.height()) / 2, wanted.width(),
                                 wanted.height());
        } else {
            field->setGeometry(0, 0, std::min(width(), filterWidth), fieldHeight);
            actions->setGeometry(0, fieldHeight + actionSpacing, std::min(width(), wanted.width()), wanted.height());
        }
    }

private:
    int rowHeight() const { return std::max(field->sizeHint().height(), actions->sizeHint().height()); }

    QLineEdit *field;
    QWidget *actions;
};

// A circle of the accent's tint with a folder in an accent gradient and a white lock on it.
class WelcomeArt : public QWidget {
public:
    static constexpr int side = 136;
    static constexpr int folderSize = 72;
    static constexpr int badgeDrop = 7;

    explicit WelcomeArt(QWidget *parent) : QWidget(parent) { setFixedSize(side, side); }

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(theme::withOpacity(theme::accent(), theme::choiceTint));
        painter.drawEllipse(rect());

        const qreal ratio = devicePixelRatioF();
        // The folder's shape, filled with the gradient.
        QPixmap folder = icons::pixmap(u"folder.fill", Qt::black, folderSize, ratio);
        {
            // The inner block ends this painter before the outer one draws the pixmap.
            QPainter fill(&folder);
            // SourceIn keeps the new colour only as far as the pixmap is already opaque, so the
            // black icon serves as a mask. The default mode would fill the whole square.
            fill.setCompositionMode(QPainter::CompositionMode_SourceIn);
            QLinearGradient gradient(0, 0, 0, folderSize);
            gradient.setColorAt(0, theme::accent().lighter(135));
            gradient.setColorAt(1, theme::accent());
            fill.fillRect(QRect(0, 0, folderSize, folderSize), gradient);
        }
        const QPoint folderAt((side - folderSize) / 2, (side - folderSize) / 2);
        painter.drawPixmap(folderAt, folder);

        // The lock's size follows the title font, and its place is worked out from that size: at
        // 20 it goes to x = 58 and y = 58 + 7 = 65.
        const int badge = QFontMetrics(theme::font(TextStyle::title2)).height();
        const QPixmap lock = icons::pixmap(u"lock.fill", Qt::white, badge, ratio);
        painter.drawPixmap(QPoint((side - badge) / 2, (side - badge) / 2 + badgeDrop), lock);
    }
};

} // namespace

// listFace() sets projects, so list() has its ProjectList once the constructor is done. Both faces
// live as long as the stack; switching only changes which one is in front.
ProjectsPage::ProjectsPage(ProjectHome &owner, Model &model, const AccountPage &account, QWidget *parent)
    : QStackedWidget(parent), home(owner), model(model) {
    QWidget *list = listFace(account);
    QWidget *welcome = welcomeFace();
    addWidget(list);
    addWidget(welcome);
    bind::follow(this, {&model.session(), &Session::projectsChanged}, [this, &model, list, welcome] {
        // Looks at all projects, not the filtered ones: a query that matches nothing stays on the
        // list face, where it can still be cleared.
        setCurrentWidget(model.session().projects().isEmpty() ? welcome : list);
    });
}

// Makes a new pair of buttons at each call, because a widget has one parent and each face needs
// its own pair.
QWidget *ProjectsPage::actionButtons(QWidget *parent) {
    auto *box = new QWidget(parent);
    auto *row = new QHBoxLayout(box);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(actionSpacing);
    auto *join = new QPushButton(joinWithKeyText, box);
    connect(join, &QPushButton::clicked, this, [this] { home.go(ProjectHome::Page::join()); });
    QPushButton *create = make::primaryButton(createProjectText, box);
    create->setIcon(icons::tinted(u"plus", Qt::white));
    // Its key is the window's New action, which reaches project home's list page alone.
    create->setToolTip(withKeys(createProjectText, newKeys));
    connect(create, &QPushButton::clicked, this, [this] { home.go(ProjectHome::Page::create()); });
    row->addWidget(join);
    row->addWidget(create);
    return box;
}

QWidget *ProjectsPage::listFace(const AccountPage &account) {
    auto *page = new QWidget(this);
    auto *column = new QVBoxLayout(page);
    column->setContentsMargins(listPadding, listPadding, listPadding, listPadding);
    column->setSpacing(listSpacing);

    QLineEdit *filter = make::field(findProjectText, page);
    filter->setClearButtonEnabled(true);
    bind::field(
        filter, {&home, &ProjectHome::queryChanged}, [this] { return home.query(); },
        [this](const QString &text) { home.setQuery(text); });
    column->addWidget(new FilterBar(filter, actionButtons(page), page));

    auto *none = new QLabel(noMatchingText, page);
    none->setContentsMargins(0, 8, 0, 8);
    theme::secondary(none);
    column->addWidget(none);
    // The three functions fill ProjectRow::Actions by position: open, people, browse. The last one
    // captures account by value, so it does not depend on the reference passed in here.
    projects = new ProjectList({
                                   [this](const Project &project) { model.showDetails(project); },
                                   [this](const Project &project) { home.showPeople(project); },
                                   [account](const Project &) { account.open(projectsFragment); },
                               },
                               page);
    column->addWidget(projects, 1);

    const auto showList = [this, none] {
        const QList<Project> shown = home.filtered();
        none->setVisible(shown.isEmpty());
        projects->setProjects(shown);
    };
    // keepOnly() gets the session's whole list rather than the filtered one, so rows hidden by the
    // query stay built for when it is cleared.
    connect(&model.session(), &Session::projectsChanged, projects,
            [this] { projects->keepOnly(model.session().projects()); });
    bind::follow(projects, {&model.session(), &Session::projectsChanged}, showList);
    connect(&home, &ProjectHome::queryChanged, projects, showList);
    return page;
}

QWidget *ProjectsPage::welcomeFace() {
    auto *page = new QWidget(this);
    page->setObjectName(u"welcomePage"_s);
    auto *column = new QVBoxLayout(page);
    // The bottom margin is 26 + 42 = 68 against 26 at the top, so the equal stretches centre the
    // content 21 above the middle of the page.
    column->setContentsMargins(listPadding, listPadding, listPadding, listPadding + welcomeBottom);
    column->setSpacing(welcomeSpacing);
    column->addStretch(1);

    auto *art = new WelcomeArt(page);
    column->addWidget(art, 0, Qt::AlignHCenter);
    auto *heading = new QLabel(firstProjectText, page);
    // 28 points where the body text is 13: the same ratio to this desktop's body font.
    QFont big = theme::font(TextStyle::body);
    // pointSizeF() is -1 for a font sized in pixels, so that case scales the pixel size instead. A
    // 13 pixel font becomes 28, a 10 point font about 21.5.
    if (big.pointSizeF() > 0)
        big.setPointSizeF(big.pointSizeF() * 28.0 / 13.0);
    else
        big.setPixelSize(qRound(big.pixelSize() * 28.0 / 13.0));
    big.setWeight(QFont::Bold);
    heading->setFont(big);
    column->addWidget(heading, 0, Qt::AlignHCenter);
    QLabel *words = make::spacedText(welcomeText, welcomeLineSpacing, Qt::AlignHCenter, page);
    words->setObjectName(u"welcomeText"_s);
    words->setMaximumWidth(welcomeTextWidth);
    theme::text(words, TextStyle::title3);
    theme::secondary(words);
    // Centred by stretches, not an alignment: an aligned label gets the height of one line, not the
    // height its wrapped text needs.
    auto *across = new QHBoxLayout;
    across->addStretch(1);
    // The large stretch gives the text nearly the whole width until its maximum stops it: of 600,
    // the text takes 365 and each side about 117.
    across->addWidget(words, 100);
    across->addStretch(1);
    column->addLayout(across);
    column->addSpacing(10);
    column->addWidget(actionButtons(page), 0, Qt::AlignHCenter);
    column->addStretch(1);
    return page;
}

} // namespace tl::screens
