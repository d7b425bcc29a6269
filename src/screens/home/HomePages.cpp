// SPDX-License-Identifier: GPL-3.0-or-later
// Project home's pages for the project list (or the welcome page), a new project and joining one.

#include "platform/Words.h"
#include "screens/home/ProjectHome.h"
#include "screens/home/ProjectList.h"
#include "screens/shell/AccountPage.h"
#include "screens/theme/Icons.h"
#include "screens/theme/Theme.h"
#include "screens/widgets/Bind.h"
#include "screens/widgets/ChoiceCard.h"
#include "screens/widgets/ScrollColumn.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <QVBoxLayout>

using namespace Qt::Literals::StringLiterals;

namespace tl::screens {

namespace {

// Builds project home's pages and binds their widgets to state that ProjectHome and its model
// hold. The home page stacks a project list and a welcome page and shows one of them by whether
// the session has projects. Text typed on a page goes through a setter of ProjectHome, whose
// change signal then refreshes the field and what depends on it, such as the filtered list or a
// submit button's enabled state. The action buttons on both home faces lead to the create and join
// pages through go. Two small widgets serve these pages: one arranges the filter and buttons by
// width, the other paints the welcome picture.
constexpr int listSpacing = 22;
constexpr int listPadding = 26;
constexpr int actionSpacing = 12;
constexpr int filterWidth = 250;
constexpr int welcomeSpacing = 17;
constexpr int welcomeBottom = 42;
constexpr int welcomeTextWidth = 365;
constexpr int formPadding = 28;
constexpr int formWidth = 640;
constexpr int formSpacing = 18;
constexpr int joinWidth = 390;
constexpr int joinBottom = 55;

// The filter field, and the action buttons after it in a row while the row fits the width; in a column
// below it otherwise.
class FilterBar : public QWidget {
public:
    // Both widgets become children of the bar, because resizeEvent places them in the bar's own
    // coordinates. The bar then also owns and deletes them.
    FilterBar(QLineEdit *field, QWidget *actions, QWidget *parent) : QWidget(parent), field(field), actions(actions) {
        field->setParent(this);
        actions->setParent(this);
        // Not fixed in height: that would hold it to the height of one row.
        QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
        // Makes the surrounding layout ask heightForWidth, without which a narrow bar wouldn't get
        // the height for its second line.
        policy.setHeightForWidth(true);
        setSizePolicy(policy);
    }

    // The one test behind both the height and the placement, so that they can't disagree. With
    // buttons 300 wide a row needs 250 + 12 + 300 = 562: at 562 it is still a row, at 561 a
    // column.
    bool inRow(int width) const { return filterWidth + actionSpacing + actions->sizeHint().width() <= width; }

    QSize sizeHint() const override { return {filterWidth + actionSpacing + actions->sizeHint().width(), rowHeight()}; }
    // The width is that of the wider widget, not the sum of both. A sum would stop the bar from
    // shrinking to the widths where it turns into a column.
    QSize minimumSizeHint() const override {
        return {std::max(field->minimumSizeHint().width(), actions->minimumSizeHint().width()), rowHeight()};
    }
    bool hasHeightForWidth() const override { return true; }
    // With a field 30 high and buttons 32 high, a row takes 32 and a column 30 + 12 + 32 = 74.
    int heightForWidth(int width) const override {
        return inRow(width) ? rowHeight() : field->sizeHint().height() + actionSpacing + actions->sizeHint().height();
    }

protected:
    // There is no layout inside the bar, so each resize sets both geometries from the size hints.
    // In a row both are centred on the row's height: a field 24 high in a row of 32 starts at (32
    // - 24) / 2 = 4.
    void resizeEvent(QResizeEvent *) override {
        const int fieldHeight = field->sizeHint().height();
        const QSize wanted = actions->sizeHint();
        if (inRow(width())) {
            const int height = rowHeight();
            field->setGeometry(0, (height - fieldHeight) / 2, filterWidth, fieldHeight);
            // Flush with the right edge. As inRow has passed, at least actionSpacing remains
            // between the field and the buttons.
            actions->setGeometry(width() - wanted.width(), (height - wanted.height()) / 2, wanted.width(),
                                 wanted.height());
        } else {
            // In a column both start at the left edge, and either is narrowed to the bar's width
            // when the bar is smaller than it would like to be.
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

    // The size is fixed because paintEvent works out its positions from side, not from the
    // widget's current size.
    explicit WelcomeArt(QWidget *parent) : QWidget(parent) { setFixedSize(side, side); }

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(theme::withOpacity(theme::accent(), theme::choiceTint));
        painter.drawEllipse(rect());

        // Handed to the icons so that they are rendered for the screen's pixel density.
        const qreal ratio = devicePixelRatioF();
        // The folder's shape, filled with the gradient.
        QPixmap folder = icons::pixmap(u"folder.fill", Qt::black, folderSize, ratio);
        {
            // The inner block destroys this painter, which ends the painting on the pixmap before
            // the pixmap is drawn below.
            QPainter fill(&folder);
            // SourceIn keeps the gradient just where the pixmap is already opaque. The black icon
            // thus serves as a mask, and its own colour doesn't show in the result.
            fill.setCompositionMode(QPainter::CompositionMode_SourceIn);
            QLinearGradient gradient(0, 0, 0, folderSize);
            gradient.setColorAt(0, theme::accent().lighter(135));
            gradient.setColorAt(1, theme::accent());
            fill.fillRect(QRect(0, 0, folderSize, folderSize), gradient);
        }
        // Centred in the circle: (136 - 72) / 2 = 32 from the left and from the top.
        const QPoint folderAt((side - folderSize) / 2, (side - folderSize) / 2);
        painter.drawPixmap(folderAt, folder);

        // The lock takes its size from a font, so it follows the desktop's text size. It is
        // centred and then lowered by badgeDrop to sit on the folder's body: a lock of 22 starts
        // at x = (136 - 22) / 2 = 57 and y = 57 + 7 = 64.
        const int badge = QFontMetrics(theme::font(TextStyle::title2)).height();
        const QPixmap lock = icons::pixmap(u"lock.fill", Qt::white, badge, ratio);
        painter.drawPixmap(QPoint((side - badge) / 2, (side - badge) / 2 + badgeDrop), lock);
    }
};

// The placeholder disappears once something is typed, so the name is also set as the accessible
// name, which stays.
QLineEdit *makeField(const QString &name, QWidget *parent) {
    auto *field = new QLineEdit(parent);
    field->setPlaceholderText(name);
    field->setAccessibleName(name);
    return field;
}

// Plain text is set explicitly because a label otherwise guesses the format and could take text
// that comes from data, such as an email address, for markup.
QLabel *makeText(const QString &text, QWidget *parent) {
    auto *label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    return label;
}

} // namespace

// Makes a new pair of buttons on each call. A widget has just one parent, so the list page and the
// welcome page need a pair each.
QWidget *ProjectHome::actionButtons(QWidget *parent) {
    auto *box = new QWidget(parent);
    auto *row = new QHBoxLayout(box);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(actionSpacing);
    auto *join = new QPushButton(joinWithKeyText, box);
    connect(join, &QPushButton::clicked, this, [this] { go(Page::join()); });
    auto *create = new QPushButton(createProjectText, box);
    theme::primary(create);
    create->setIcon(icons::tinted(u"plus", Qt::white));
    // Active only while this button shows: on the list or on the welcome page.
    create->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_N));
    // The key is read back from the button, so the shortcut has to be set before this. NativeText
    // writes it the way the platform does.
    create->setToolTip(createProjectText + u" ("_s + create->shortcut().toString(QKeySequence::NativeText) + u')');
    connect(create, &QPushButton::clicked, this, [this] { go(Page::create()); });
    row->addWidget(join);
    row->addWidget(create);
    return box;
}

// Builds both faces once and then just switches between them, so the list page keeps its widgets
// while the welcome page shows.
QWidget *ProjectHome::homePage() {
    homeFaces = new QStackedWidget(this);
    listFace = listPage();
    welcomeFace = welcomePage();
    homeFaces->addWidget(listFace);
    homeFaces->addWidget(welcomeFace);
    // Goes by the session's whole list, not the filtered one. A filter that matches nothing
    // therefore stays on the list page, which has its own message for that.
    bind::follow(homeFaces, {&model.session(), &Session::projectsChanged}, [this] {
        homeFaces->setCurrentWidget(model.session().projects().isEmpty() ? welcomeFace : listFace);
    });
    return homeFaces;
}

QWidget *ProjectHome::listPage() {
    auto *page = new QWidget(this);
    auto *column = new QVBoxLayout(page);
    column->setContentsMargins(listPadding, listPadding, listPadding, listPadding);
    column->setSpacing(listSpacing);

    QLineEdit *filter = makeField(findProjectText, page);
    filter->setClearButtonEnabled(true);
    bind::field(
        filter, {this, &ProjectHome::queryChanged}, [this] { return typedQuery; },
        [this](const QString &text) { setQuery(text); });
    column->addWidget(new FilterBar(filter, actionButtons(page), page));

    auto *none = new QLabel(noMatchingText, page);
    none->setContentsMargins(0, 8, 0, 8);
    theme::secondary(none);
    column->addWidget(none);
    // The callbacks lead from a row back to this class: the first shows the project's details
    // through the model, the second opens its people. The third opens the same place for every
    // project, so it ignores its argument.
    projects = new ProjectList({
                                   [this](const Project &project) { model.showDetails(project); },
                                   [this](const Project &project) { showPeople(project); },
                                   [this](const Project &) { account.open(projectsFragment); },
                               },
                               page);
    column->addWidget(projects, 1);

    // Run for a new query as well as for a changed set of projects, so the message and the rows
    // come from the same filtered result.
    const auto showList = [this, none] {
        const QList<Project> shown = filtered();
        none->setVisible(shown.isEmpty());
        projects->setProjects(shown);
    };
    // Connected ahead of showList, because Qt calls slots in the order of their connection: the
    // list is first cut down to the session's projects and then filled with the filtered ones. It
    // gets the unfiltered projects, so one that is merely hidden by the query still counts as
    // present.
    connect(&model.session(), &Session::projectsChanged, projects,
            [this] { projects->keepOnly(model.session().projects()); });
    bind::follow(projects, {&model.session(), &Session::projectsChanged}, showList);
    // A new query leaves the session's projects as they are, so showList alone is enough here.
    connect(this, &ProjectHome::queryChanged, projects, showList);
    return page;
}

QWidget *ProjectHome::welcomePage() {
    auto *page = new QWidget(this);
    page->setObjectName(u"welcomePage"_s);
    auto *column = new QVBoxLayout(page);
    // The larger bottom margin lifts the content above the middle. The stretches at top and bottom
    // are equal, so the extra 42 moves it up by 42 / 2 = 21.
    column->setContentsMargins(listPadding, listPadding, listPadding, listPadding + welcomeBottom);
    column->setSpacing(welcomeSpacing);
    column->addStretch(1);

    auto *art = new WelcomeArt(page);
    column->addWidget(art, 0, Qt::AlignHCenter);
    auto *heading = new QLabel(firstProjectText, page);
    // 28 points where the body text is 13: the same ratio to this desktop's body font.
    QFont big = theme::font(TextStyle::body);
    // A font sized in pixels reports a point size of -1, so the ratio is applied to whichever unit
    // is in use. A body font of 10 points becomes 10 * 28 / 13, about 21.5.
    if (big.pointSizeF() > 0)
        big.setPointSizeF(big.pointSizeF() * 28.0 / 13.0);
    else
        big.setPixelSize(qRound(big.pixelSize() * 28.0 / 13.0));
    big.setWeight(QFont::Bold);
    heading->setFont(big);
    column->addWidget(heading, 0, Qt::AlignHCenter);
    auto *words = makeText(welcomeText, page);
    words->setAlignment(Qt::AlignHCenter);
    words->setMaximumWidth(welcomeTextWidth);
    theme::text(words, TextStyle::title3);
    theme::secondary(words);
    // Centred by stretches, not an alignment: an aligned label gets the height of one line, not the
    // height its wrapped text needs.
    auto *across = new QHBoxLayout;
    across->addStretch(1);
    // The factor of 100 against 1 on either side gives the words nearly the whole width until they
    // reach welcomeTextWidth. Beyond that the outer stretches share what is left equally.
    across->addWidget(words, 100);
    across->addStretch(1);
    column->addLayout(across);
    column->addSpacing(10);
    column->addWidget(actionButtons(page), 0, Qt::AlignHCenter);
    column->addStretch(1);
    return page;
}

// Returns the scroll area, while the widgets are children of form, the widget that holds the
// column. The typed name and the chosen storage live in ProjectHome, and createProject takes no
// arguments from the page.
QWidget *ProjectHome::createPage() {
    auto *scroll = new QScrollArea(this);
    scroll->setObjectName(u"createPage"_s);
    QVBoxLayout *column = scrollColumn(scroll, formWidth, formPadding, formSpacing);
    QWidget *form = column->parentWidget();

    auto *heading = new QLabel(u"New project"_s, form);
    theme::text(heading, TextStyle::largeTitle, QFont::Bold);
    column->addWidget(heading);
    QLineEdit *name = makeField(u"Project name"_s, form);
    bind::field(
        name, {this, &ProjectHome::nameChanged}, [this] { return typedName; },
        [this](const QString &text) { setName(text); });
    column->addWidget(name);
    auto *hint = makeText(
        u"Use a non-sensitive name visible to Tessaloom and your team. You can’t change the backup choice later."_s,
        form);
    theme::secondary(hint);
    column->addWidget(hint);

    for (const StorageChoice choice : offeredStorageChoices()) {
        auto *card = new ChoiceCard(symbol(choice), title(choice), explanation(choice), form);
        bind::checked(card, {this, &ProjectHome::modeChanged}, [this, choice] { return chosen == choice; });
        // Toggled, not clicked, so that assistive technology can choose a card too; a chosen card stays
        // chosen.
        connect(card, &ChoiceCard::toggled, this, [this, card, choice](bool on) {
            // Choosing card B while A is chosen calls setMode with B. A's own toggle then finds
            // that chosen is no longer A and leaves it off. This needs chosen to be updated before
            // A is unchecked; otherwise A would switch itself on again. Pressing A while it is
            // chosen finds the two equal, and A is checked again.
            if (on)
                setMode(choice);
            else if (chosen == choice)
                card->setChecked(true);
        });
        column->addWidget(card);
    }

    column->addWidget(
        makeText(systemWords(u"Next, save your recovery key so you can open this project on another Mac."), form));
    auto *create = new QPushButton(createProjectText, form);
    theme::primary(create);
    // Tests the trimmed name, so "   " doesn't enable the button but " a " does.
    bind::enabled(create, {this, &ProjectHome::nameChanged}, [this] { return !typedName.trimmed().isEmpty(); });
    connect(create, &QPushButton::clicked, this, &ProjectHome::createProject);
    column->addWidget(create, 0, Qt::AlignLeft);
    column->addStretch(1);
    return scroll;
}

// Puts a form of fixed width between stretches on all four sides, so it stays in the middle while
// the window changes size.
QWidget *ProjectHome::joinPage() {
    auto *page = new QWidget(this);
    page->setObjectName(u"joinPage"_s);
    auto *form = new QWidget(page);
    form->setFixedWidth(joinWidth);
    auto *column = new QVBoxLayout(form);
    // The bottom margin counts as part of the form's height, so the visible content sits about
    // half of it, some 27 pixels, above the middle.
    column->setContentsMargins(0, 0, 0, joinBottom);
    column->setSpacing(formSpacing);

    auto *image = new QLabel(form);
    // The picture is as high as a line of the title below it and so follows the desktop's text
    // size.
    const int size = QFontMetrics(theme::font(TextStyle::largeTitle)).height();
    image->setPixmap(icons::pixmap(u"envelope.open", theme::accentText(palette()), size, devicePixelRatioF()));
    column->addWidget(image);
    auto *title = new QLabel(u"Join a project"_s, form);
    theme::text(title, TextStyle::largeTitle, QFont::Bold);
    column->addWidget(title);
    auto *ask = makeText(QString(), form);
    // Created empty and filled by the binding, since the person's address can change after the
    // page is built.
    bind::text(ask, {&model.form(), &SignInForm::emailChanged},
               [this] { return u"Ask a teammate for an invitation key sent to "_s + model.form().email() + u'.'; });
    column->addWidget(ask);
    QLineEdit *key = makeField(u"Invitation key"_s, form);
    // The key is treated like a password: it is masked on the screen, and there is no context
    // menu. The hints ask input methods not to remember it, predict words from it or capitalise
    // it.
    key->setEchoMode(QLineEdit::Password);
    key->setContextMenuPolicy(Qt::NoContextMenu);
    key->setInputMethodHints(Qt::ImhSensitiveData | Qt::ImhNoPredictiveText | Qt::ImhNoAutoUppercase);
    bind::field(
        key, {this, &ProjectHome::invitationKeyChanged}, [this] { return typedInvitationKey; },
        [this](const QString &text) { setInvitationKey(text); });
    column->addWidget(key);
    auto *join = new QPushButton(u"Join project"_s, form);
    theme::primary(join);
    // Spaces alone don't count as a key.
    bind::enabled(join, {this, &ProjectHome::invitationKeyChanged},
                  [this] { return !typedInvitationKey.trimmed().isEmpty(); });
    connect(join, &QPushButton::clicked, this, &ProjectHome::joinProject);
    // Enter anywhere the page's default action applies acts like the button.
    theme::setDefaultAction(page, join);
    column->addWidget(join, 0, Qt::AlignLeft);

    auto *across = new QHBoxLayout;
    across->addStretch(1);
    across->addWidget(form);
    across->addStretch(1);
    auto *outer = new QVBoxLayout(page);
    outer->addStretch(1);
    outer->addLayout(across);
    outer->addStretch(1);
    return page;
}

} // namespace tl::screens
