// SPDX-License-Identifier: GPL-3.0-or-later
// What gives a window away as unfinished, looked at in light and dark: pickers, scroll bars, the file
// picker's checks and the removal confirmation drawn by the theme; buttons of one row of one height and
// rows aligned; no splitter grip; busy drawn as busy and read-only values as text; long names cut with an
// ellipsis where they have a line limit; the window's title; the starter sheet at its size. Each state is
// kept as a picture (build/screenshots/Look.*).

#include "items/ItemsFixture.h"

#include "platform/MachineTexts.h"
#include "screens/home/ProjectHome.h"
#include "screens/home/ProjectList.h"
#include "screens/items/FilePicker.h"
#include "screens/shell/DeskActions.h"
#include "screens/shell/ProjectDesk.h"
#include "screens/starter/StarterPrompt.h"
#include "screens/starter/StarterSheet.h"
#include "screens/theme/StyleControls.h"
#include "screens/theme/StyleFields.h"
#include "screens/theme/StyleParts.h"
#include "screens/theme/Theme.h"
#include "screens/widgets/ConfirmDialog.h"
#include "screens/widgets/ElidedLabel.h"
#include "screens/widgets/Spinner.h"
#include "work/Items.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QHBoxLayout>
#include <QImage>
#include <QLabel>
#include <QListView>
#include <QMessageBox>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSet>
#include <QSplitter>
#include <QStyleOptionComboBox>
#include <QStyleOptionSlider>
#include <QStyleOptionViewItem>

#include <functional>

using namespace Qt::Literals::StringLiterals;

namespace tl::test {
namespace {

namespace theme = screens::theme;

// Brings windows into a given state, keeps pictures of them and checks sizes, palettes and drawn
// pixels for the theme's look. inBoth() runs a test's body under this light palette and then under
// the dark one; the body opens its own window and closes it at the end, so the second round builds
// everything anew in the other palette. The expect… helpers each check one kind of control, and
// expectNoDefaultControls() walks the widgets on show and hands them to the matching helper.
// Palette and contrast are settings of the whole application, so they are put back after use.
QPalette lightPalette() {
    QPalette light;
    light.setColor(QPalette::Window, QColor(0xef, 0xef, 0xef));
    light.setColor(QPalette::Base, Qt::white);
    light.setColor(QPalette::Text, Qt::black);
    light.setColor(QPalette::WindowText, Qt::black);
    light.setColor(QPalette::Button, QColor(0xef, 0xef, 0xef));
    light.setColor(QPalette::ButtonText, Qt::black);
    return light;
}

// The distinct colours of a picture.
int colours(const QImage &image) {
    QSet<QRgb> seen;
    // The format has no alpha, so pixels are counted by colour alone and not by how opaque they
    // were.
    const QImage flat = image.convertToFormat(QImage::Format_RGB32);
    for (int y = 0; y < flat.height(); ++y)
        for (int x = 0; x < flat.width(); ++x)
            seen.insert(flat.pixel(x, y));
    return int(seen.size());
}

// Every visible widget of type T below root, and in the windows that belong to it (sheets, dialogs).
template <typename T>
QList<T *> visibleOf(QWidget *root) {
    // Visible means not hidden, as Qt has it: a widget scrolled out of sight or covered by another
    // window is still listed.
    QList<T *> found;
    QList<QWidget *> tops{root};
    // A dialog is a top-level window of its own, so it is recognised by its parent lying below
    // root. A window without a parent, or with one elsewhere, is left out.
    for (QWidget *top : QApplication::topLevelWidgets())
        if (top != root && top->isVisible() && top->parentWidget() && root->isAncestorOf(top->parentWidget()))
            tops.append(top);
    for (QWidget *top : tops)
        for (T *widget : top->findChildren<T *>())
            if (widget->isVisibleTo(top) && top->isVisible())
                found.append(widget);
    // findChildren() does not return the widget it starts from, so root is added by hand when it
    // is a T itself.
    if (auto *self = qobject_cast<T *>(root))
        found.prepend(self);
    return found;
}

// Adds to the items fixture what the look tests share: the two palettes, a quick way to make a
// project, and the return to the palette from before the test.
class Look : public ItemsScreenTest {
protected:
    // The palette is the application's and not a window's, so without this the dark one would stay
    // on for the next test.
    void TearDown() override {
        ItemsScreenTest::TearDown();
        QApplication::setPalette(saved);
    }
    // Runs look once in a light and once in a dark palette, with the palette's name ("light", "dark").
    void inBoth(const std::function<void(const QString &)> &look) {
        // The palette is set before look runs, so windows made inside it are built and polished
        // under that palette from the start.
        for (const auto &[palette, name] :
             {std::pair{lightPalette(), u"light"_s}, std::pair{darkPalette(), u"dark"_s}}) {
            SCOPED_TRACE(name.toStdString());
            QApplication::setPalette(palette);
            look(name);
            // A fatal failure inside look leaves only look itself. Without this check the dark
            // round would start on top of a light one that broke off before closing its window.
            if (HasFatalFailure())
                return;
        }
    }
    // Makes a project through the client and lists the projects again, so that the session and the
    // screens know it. The entry returned is the listed one, found by its id because names need
    // not be unique.
    static Project add(Window &person, const QString &mode, const QString &name) {
        const Client &client = *person.m().session().client();
        const QString id = await(client.createProject(mode, name));
        person.m().session().setProjects(await(client.list()));
        for (const Project &project : person.m().session().projects())
            if (project.id == id)
                return project;
        ADD_FAILURE() << "the new project is not listed";
        // An empty project after a recorded failure: the function returns a value, so it cannot
        // end the test itself.
        return {};
    }
    // Null unless project home is the current screen. Callers use the result at once, so they must
    // not have opened a project before.
    static screens::ProjectHome *home(const Window &window) {
        return qobject_cast<screens::ProjectHome *>(window.root().current());
    }

    // Taken when the fixture is constructed, before the test's body can set a palette, so it holds
    // the one to go back to.
    QPalette saved = QApplication::palette();
};

// ------------------------------------------------------------------------------------------------
// Pickers, scroll bars, the file picker's checks, the removal confirmation

// A picker is a field: the field's height and radius, a chevron, its open list highlighted in the accent.
void expectThemedPicker(QComboBox *picker) {
    SCOPED_TRACE(picker->accessibleName().toStdString());
    EXPECT_EQ(picker->height(), theme::fieldMinimumHeight);
    // The list has a palette of its own, which can be read whether or not it is open; that lets
    // the walk over the screens check closed pickers too.
    const QPalette list = picker->view()->palette();
    EXPECT_EQ(list.color(QPalette::Active, QPalette::Highlight), theme::accent());
    EXPECT_EQ(list.color(QPalette::Active, QPalette::HighlightedText), QColor(Qt::white));
}

// A thin bar that follows the palette, without arrow buttons.
void expectThemedScrollBar(QScrollBar *bar) {
    // A scroll bar's own way of filling its style option is protected, so the option is put
    // together from the public getters. A value left out here would make the style measure and
    // draw another bar than the one on screen.
    QStyleOptionSlider option;
    option.initFrom(bar);
    option.orientation = bar->orientation();
    option.minimum = bar->minimum();
    option.maximum = bar->maximum();
    option.pageStep = bar->pageStep();
    option.sliderPosition = bar->sliderPosition();
    option.subControls = QStyle::SC_All;
    const QStyle *style = bar->style();
    // An empty rectangle means that the style gives the arrow no room, so there is nothing to see
    // and nothing to click.
    for (const QStyle::SubControl arrow : {QStyle::SC_ScrollBarAddLine, QStyle::SC_ScrollBarSubLine})
        EXPECT_TRUE(style->subControlRect(QStyle::CC_ScrollBar, &option, arrow, bar).isEmpty());
    EXPECT_LE(style->pixelMetric(QStyle::PM_ScrollBarExtent, &option, bar), screens::style::scrollBarExtent);
    // Its groove is what is behind it: the bar draws no grey of its own over a dark window.
    QImage picture(bar->size(), QImage::Format_ARGB32_Premultiplied);
    // Starting from full transparency, a pixel that the style leaves alone keeps alpha 0, which is
    // what the groove is tested for below.
    picture.fill(Qt::transparent);
    {
        QPainter painter(&picture);
        style->drawComplexControl(QStyle::CC_ScrollBar, &option, &painter, bar);
    }
    const QRect groove = style->subControlRect(QStyle::CC_ScrollBar, &option, QStyle::SC_ScrollBarAddPage, bar);
    // The groove is looked at beyond the slider. With the slider at the very end that part is
    // empty and has no centre pixel to read.
    if (!groove.isEmpty()) {
        EXPECT_EQ(qAlpha(picture.pixel(groove.center())), 0);
    }
}

// The check of a checkable list row is the theme's check box, pixel for pixel.
void expectThemedItemCheck(QAbstractItemView *view) {
    for (const Qt::CheckState state : {Qt::Unchecked, Qt::Checked}) {
        SCOPED_TRACE(int(state));
        // Both drawings get the same square of the theme's indicator size, so that neither is
        // scaled or shifted against the other.
        const int size = screens::style::indicatorSize;
        QStyleOptionViewItem item;
        item.initFrom(view);
        item.rect = QRect(0, 0, size, size);
        // Added to the flags taken from the view, so enabled, active and focus states are drawn as
        // the view has them.
        item.state |= state == Qt::Checked ? QStyle::State_On : QStyle::State_Off;
        QCheckBox box;
        // The box is made only for this comparison and is not shown; with the view's palette, a
        // difference in the pictures cannot come from the colours it was given.
        box.setPalette(view->palette());
        QStyleOptionButton check;
        check.initFrom(&box);
        check.rect = item.rect;
        // The flags are copied from the row and replace the box's own, since a box that is not
        // shown would differ in flags that have nothing to do with the check.
        check.state = item.state;
        // The second image begins as a shared copy of the first. fill() detaches it, so the two
        // drawings do not land in the same pixels.
        QImage asRow(size, size, QImage::Format_ARGB32_Premultiplied), asBox = asRow;
        asRow.fill(Qt::transparent);
        asBox.fill(Qt::transparent);
        {
            QPainter painter(&asRow);
            // The view's style draws the row's check and the box's style draws the box. The braces
            // end each painter before its image is compared.
            view->style()->drawPrimitive(QStyle::PE_IndicatorItemViewItemCheck, &item, &painter, view);
        }
        {
            QPainter painter(&asBox);
            box.style()->drawPrimitive(QStyle::PE_IndicatorCheckBox, &check, &painter, &box);
        }
        EXPECT_EQ(asRow, asBox);
    }
}

// Every control on show below root that the toolkit would draw in its own look, checked for the theme's.
void expectNoDefaultControls(QWidget *root, const QString &screen) {
    SCOPED_TRACE(screen.toStdString());
    // Lets pending layout and polish events run first, because heights and palettes are read from
    // the widgets as they stand.
    pump();
    // A widget is checked as the first kind it matches, apart from the message box test, which is
    // put to each one. Kinds without a helper pass through unchecked.
    for (QWidget *widget : visibleOf<QWidget>(root)) {
        EXPECT_FALSE(qobject_cast<QMessageBox *>(widget)) << "the toolkit's message box";
        if (auto *picker = qobject_cast<QComboBox *>(widget)) {
            expectThemedPicker(picker);
        } else if (auto *bar = qobject_cast<QScrollBar *>(widget); bar && bar->maximum() > bar->minimum()) {
            expectThemedScrollBar(bar);
        } else if (auto *box = qobject_cast<QCheckBox *>(widget)) {
            EXPECT_EQ(box->style()->pixelMetric(QStyle::PM_IndicatorWidth, nullptr, box), screens::style::indicatorSize)
                << box->text().toStdString();
        } else if (auto *view = qobject_cast<QAbstractItemView *>(widget)) {
            QAbstractItemModel *rows = view->model();
            // One checkable row is enough, since the check is drawn by the view's style and not by
            // the row, hence the break. A view without a model, or without a checkable row, is
            // passed over.
            for (int row = 0; rows && row < rows->rowCount(); ++row)
                if (rows->flags(rows->index(row, 0)) & Qt::ItemIsUserCheckable) {
                    expectThemedItemCheck(view);
                    break;
                }
        } else if (auto *handle = qobject_cast<QSplitterHandle *>(widget)) {
            // Two colours leave room for the handle's background and one dividing line; the dots
            // or shading of a grip would need more.
            EXPECT_LE(colours(handle->grab().toImage()), 2) << "a splitter's grip";
        }
    }
}

TEST_F(Look, PickersAreFieldsWithTheAccentInTheirOpenList) {
    inBoth([this](const QString &palette) {
        Window &person = window();
        signIn(person);
        createAndOpen(person, storageHybrid, u"Launch plan"_s);
        ASSERT_TRUE(person.click(u"Starter Prompt for AI"_s));
        // The sheet belongs to the desk, so a project has to be open; on project home the same
        // click opens a page instead.
        QWidget *sheet = person.root().findChild<screens::ProjectDesk *>()->starter();
        ASSERT_TRUE(sheet);
        auto *picker = sheet->findChild<QComboBox *>();
        ASSERT_TRUE(picker);
        shot(person, palette + u"-picker"_s, sheet);
        picker->showPopup();
        ASSERT_TRUE(spin([&] { return picker->view()->isVisible(); }));
        // Row 0 is the general introduction and row 1 the project made above. Moving to row 1
        // gives the picture a highlighted entry.
        picker->view()->setCurrentIndex(picker->model()->index(1, 0));
        pump();
        // The open list is a window of its own and would not be part of a picture of the sheet.
        shot(person, palette + u"-picker-open"_s, picker->view()->window());
        expectThemedPicker(picker);
        picker->hidePopup();
        close(person);
    });
}

TEST_F(Look, ScrollBarsAreThinWithoutArrowsAndFollowThePalette) {
    inBoth([this](const QString &palette) {
        Window &person = window();
        signIn(person);
        const Client &client = *person.m().session().client();
        // Twenty-four rows are meant to overflow the list; the assertion below confirms it, as a
        // bar that is not shown would prove nothing. The projects are listed once, after the last
        // is made.
        for (int number = 1; number <= 24; ++number)
            await(client.createProject(storageHybrid, u"Project %1"_s.arg(number)));
        person.m().session().setProjects(await(client.list()));
        pump();
        QScrollBar *bar = home(person)->projectList()->verticalScrollBar();
        ASSERT_TRUE(bar->isVisible());
        shot(person, palette + u"-long-list"_s);
        expectThemedScrollBar(bar);
        close(person);
    });
}

TEST_F(Look, TheFilePickersChecksAreTheThemesCheckBoxes) {
    inBoth([this](const QString &palette) {
        Window &person = atProjectItems();
        // Declared inside the round, so the files stay on disk while the picker works with them
        // and are removed when the round ends.
        QTemporaryDir folder;
        for (const QString &name : {u"README.md"_s, u"docs/guide.md"_s, u"src/main.c"_s}) {
            // Makes "docs" and "src" before their files are opened, since QFile does not create
            // folders. For "README.md" the path is the temporary folder, which is there already.
            QDir().mkpath(QFileInfo(folder.filePath(name)).path());
            QFile file(folder.filePath(name));
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            file.write("text\n");
        }
        // The answer must be laid ready before the click, because the click is what asks the panel
        // for a folder.
        person.platform().panel.openAnswers = {folder.path()};
        ASSERT_TRUE(person.click(screens::chooseFolderText));
        ASSERT_TRUE(person.settle());
        auto *picker = person.root().findChild<screens::FilePicker *>();
        ASSERT_TRUE(picker && picker->isVisible());
        shot(person, palette + u"-file-picker"_s, picker);
        // A folder ticked, as a person ticks it: its files are ticked with it.
        QListView *view = picker->view();
        const QModelIndex docs = picker->toggles()->index(picker->toggles()->row(u"Folder · docs"_s));
        // The row is found by its shown text. If that text changes, the test should end here and
        // not click on an empty rectangle.
        ASSERT_TRUE(docs.isValid());
        QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, view->visualRect(docs).center());
        pump();
        EXPECT_EQ(docs.data(Qt::CheckStateRole).toInt(), Qt::Checked);
        shot(person, palette + u"-file-picker-ticked"_s, picker);
        // Compares both states, ticked and not, whatever the rows on show happen to be.
        expectThemedItemCheck(view);
        close(person);
    });
}

TEST_F(Look, TheRemovalConfirmationIsTheApplicationsOwnDialog) {
    inBoth([this](const QString &palette) {
        Window &person = window();
        signIn(person);
        const Project project = add(person, storageHybrid, u"Team plan"_s);
        // Awaited before the list of people is opened, so that the invitation is already among the
        // entries it loads and there is someone to remove.
        await(person.m().session().client()->invite(u"mate@example.com"_s, project));
        ASSERT_TRUE(person.click(u"People in "_s + project.label()));
        ASSERT_TRUE(person.settle());
        ASSERT_TRUE(person.click(u"Remove or revoke mate@example.com"_s));
        QDialog *dialog = home(person)->removalAlert();
        ASSERT_TRUE(dialog && dialog->isVisible());
        shot(person, palette + u"-removal"_s, dialog);
        EXPECT_FALSE(qobject_cast<QMessageBox *>(dialog)) << "the toolkit's message box";
        // Window modal: the dialog holds up the window it belongs to and not the whole
        // application.
        EXPECT_EQ(dialog->windowModality(), Qt::WindowModal);
        auto *confirm = qobject_cast<screens::ConfirmDialog *>(dialog);
        ASSERT_TRUE(confirm);
        EXPECT_EQ(confirm->title(), u"Remove access to Team plan?"_s);
        EXPECT_EQ(confirm->message(), u"This removes mate@example.com or cancels their invitation. They may still "
                                      u"have copies of shared files."_s);
        QPushButton *cancel = confirm->cancelButton();
        QPushButton *remove = confirm->actionButton();
        EXPECT_EQ(cancel->text(), u"Cancel"_s);
        EXPECT_EQ(remove->text(), u"Remove access"_s);
        // The default button is the one Return presses, so the harmless choice has to hold it and
        // the destructive one must not.
        EXPECT_TRUE(cancel->isDefault()) << "Return cancels";
        EXPECT_FALSE(remove->isDefault());
        EXPECT_EQ(screens::style::roleOf(remove), screens::style::Role::destructive);
        EXPECT_EQ(cancel->height(), remove->height());
        QTest::keyClick(dialog, Qt::Key_Return);
        // Closing may take a few turns of the event loop, so the dialog's end is waited for before
        // the members are counted.
        EXPECT_TRUE(spin([&] { return !home(person)->removalAlert(); }));
        // The same two entries as before the dialog. Had Return reached "Remove access", the
        // invited address would be missing here.
        EXPECT_EQ(home(person)->members().size(), 2) << "Return removed no one";
        close(person);
    });
}

// ------------------------------------------------------------------------------------------------
// Rows, grips, busy and read-only

// The visible push buttons laid out side by side in one row have one height.
void expectOneHeightPerRow(QWidget *root) {
    for (QHBoxLayout *row : root->findChildren<QHBoxLayout *>()) {
        // Spacers and nested layouts give a null widget, which the cast passes on as null, so they
        // drop out of the row. Links are left out too, since they are drawn as text and need not
        // have a button's height.
        QList<QPushButton *> buttons;
        for (int index = 0; index < row->count(); ++index)
            if (auto *button = qobject_cast<QPushButton *>(row->itemAt(index)->widget()))
                if (button->isVisible() && screens::style::roleOf(button) != screens::style::Role::link)
                    buttons.append(button);
        // With no buttons in the row the loop does not run, so first() is not called on an empty
        // list.
        for (QPushButton *button : buttons)
            EXPECT_EQ(button->height(), buttons.first()->height())
                << button->text().toStdString() << " beside " << buttons.first()->text().toStdString();
    }
}

TEST_F(Look, ButtonsOfARowShareAHeightAndRowsAlignWhetherOrNotTheirNameOpens) {
    inBoth([this](const QString &palette) {
        Window &person = window();
        signIn(person);
        // Names that begin with one letter, so that where their ink begins tells where their text sits.
        const Project open = add(person, storageHybrid, u"Road trip"_s);
        const Project paused = add(person, storagePrivate, u"Rooftop archive"_s);
        // Pausing the project on the service makes its name one that does not open, which gives
        // the three rows different kinds of widget for the name.
        service->pause(paused.id);
        const Project web = add(person, storageLegacy, u"Recipes wiki"_s);
        // The pause came after the project was listed, so the session needs a fresh list before
        // the rows can show it.
        person.m().session().setProjects(await(person.m().session().client()->list()));
        pump();
        shot(person, palette + u"-rows"_s);
        expectOneHeightPerRow(&person.root());
        // The names' text sits at one height in their rows, a button or not: the first line of the
        // first letter's ink, as the row is drawn.
        QList<int> tops;
        for (const Project &project : {open, paused, web}) {
            QWidget *row = home(person)->projectList()->row(project.id);
            QWidget *name = person.find(project.label());
            ASSERT_TRUE(row && name);
            const QImage drawn = row->grab().toImage();
            const QPoint at = name->mapTo(row, QPoint(0, 0));
            // The top right corner of the name serves as the background, as no letter reaches it;
            // any other colour in the scan counts as ink.
            const QRgb background = drawn.pixel(at.x() + name->width() - 1, at.y());
            // The scan is as wide as an "R", the first letter of all three names. Wider, it would
            // meet other letters, whose ink may begin higher or lower.
            const int letter = name->fontMetrics().horizontalAdvance(u'R');
            int top = -1;
            // Goes down line by line and stops both loops at the first pixel of ink, so top is the
            // highest drawn line, counted from the top of the row. It stays -1 if nothing is
            // drawn.
            for (int y = at.y(); top < 0 && y < at.y() + name->height(); ++y)
                for (int x = at.x(); top < 0 && x < at.x() + letter; ++x)
                    if (drawn.pixel(x, y) != background)
                        top = y;
            tops.append(top);
        }
        // Without this, three names that drew nothing would all give -1 and pass as aligned.
        EXPECT_GE(tops[0], 0);
        EXPECT_EQ(tops[1], tops[0]) << "a name that does not open";
        EXPECT_EQ(tops[2], tops[0]) << "a web project's name";
        close(person);
    });
}

TEST_F(Look, TheOpenProjectHasNoSplitterGrip) {
    inBoth([this](const QString &palette) {
        Window &person = atProjectItems();
        shot(person, palette + u"-workspace"_s);
        auto *split = person.root().findChild<QSplitter *>();
        ASSERT_TRUE(split);
        // QSplitter keeps the handle at index 0 hidden, so the handles between the panes begin at
        // 1: three panes have handles 1 and 2.
        for (int index = 1; index < split->count(); ++index) {
            QSplitterHandle *handle = split->handle(index);
            // A line at most: the handle's background and the divider's colour.
            EXPECT_LE(colours(handle->grab().toImage()), 2);
        }
        expectOneHeightPerRow(&person.root());
        close(person);
    });
}

TEST_F(Look, BusyIsDrawnAsBusyAndReadOnlyValuesAsText) {
    inBoth([this](const QString &palette) {
        Window &person = window();
        signIn(person);
        createAndOpen(person, storageHybrid, u"Launch plan"_s);
        ASSERT_TRUE(person.click(u"Project files"_s));
        ASSERT_TRUE(person.settle());
        // While the status loads again, with none to show yet.
        person.m().setState(std::nullopt);
        // Set directly, with no request running, so the busy drawing holds still for the picture
        // and the checks until it is taken back below.
        person.m().setBusy(true);
        pump();
        shot(person, palette + u"-opening"_s);
        auto *title = person.find<QLabel>(u"Opening project…"_s);
        ASSERT_TRUE(title);
        // Either way will do: the title is not disabled, or its palette gives disabled text the
        // same colour as normal text, so that it does not look greyed out.
        EXPECT_TRUE(title->isEnabled() || title->palette().color(QPalette::Disabled, QPalette::WindowText) ==
                                              title->palette().color(QPalette::Active, QPalette::WindowText))
            << "drawn as disabled";
        bool spinning = false;
        // One visible spinner anywhere in the window is enough; which part of the screen carries
        // it is left open.
        for (screens::Spinner *spinner : visibleOf<screens::Spinner>(&person.root()))
            spinning = spinning || spinner->isVisible();
        EXPECT_TRUE(spinning);
        // Controls refuse clicks while busy, so this comes before "Try again", which loads the
        // status that was taken away above.
        person.m().setBusy(false);
        ASSERT_TRUE(person.click(u"Try again"_s));
        ASSERT_TRUE(person.settle());

        // A teammate's revision: its title is a value to read, in the text colour.
        unlockWithNewKey(person);
        Model &model = person.m();
        // Empties the draft first, so that nothing from unlocking is mixed into the revision put
        // together next.
        model.clear();
        // The received revision is built by hand, so no second account has to send one. The item
        // is set before kind, title and body, as the draft describes that item.
        model.draft().setSelectedItem(Asset{QString(32, u'a'), kindNote, QString(64, u'e'), 3});
        model.draft().setKind(kindNote);
        model.draft().setTitle(u"From a teammate"_s);
        model.draft().setBody(u"Meet at nine."_s);
        pump();
        shot(person, palette + u"-received"_s);
        auto *field = person.find<QLineEdit>(localTitleText);
        ASSERT_TRUE(field);
        EXPECT_EQ(field->text(), u"From a teammate"_s);
        EXPECT_TRUE(field->isReadOnly());
        // Picks the colour group the field is drawn in. For a disabled field this asks that its
        // text colour be the normal one; an enabled field has the normal colour anyway.
        const QPalette::ColorGroup group = field->isEnabled() ? QPalette::Active : QPalette::Disabled;
        EXPECT_EQ(field->palette().color(group, QPalette::Text),
                  field->palette().color(QPalette::Active, QPalette::Text));
        close(person);
    });
}

// ------------------------------------------------------------------------------------------------
// Long names, the window's title, the starter sheet

TEST_F(Look, LongNamesAreCutWithAnEllipsisAndHeardWhole) {
    // The same project is renamed in the model alone, from one line's worth of text to ten, and
    // both places that show its name are checked after each change. The labels are looked up once
    // and must survive the renaming.
    inBoth([this](const QString &palette) {
        Window &person = window();
        signIn(person);
        Project project = createAndOpen(person, storageHybrid, u"Short"_s);
        auto *sidebarName = person.root().findChild<screens::ElidedLabel *>(u"sidebarProject"_s);
        auto *headerTitle = person.root().findChild<screens::ElidedLabel *>(u"deskTitle"_s);
        ASSERT_TRUE(sidebarName && headerTitle);
        ASSERT_TRUE(person.click(u"Project files"_s));
        ASSERT_TRUE(person.settle());
        const QFontMetrics metrics(sidebarName->font());
        // The width inside the label's margins, the room the text really has to be broken in.
        const int line = sidebarName->contentsRect().width();
        // A name of this many lines' worth of the sidebar: as wide as that many lines, less what breaking
        // lines at words wastes.
        const auto nameOf = [&](int lines) {
            QString name;
            // Adds "Word1 Word2 …" until the name is wide enough. With a line of 200 pixels, two
            // lines' worth ends at 280, which fits in 2 × 200; three lines' worth ends at 420,
            // which is more than 400 and must be cut.
            for (int word = 1; metrics.horizontalAdvance(name) < lines * line * 7 / 10; ++word)
                name += (name.isEmpty() ? u""_s : u" "_s) + u"Word"_s + QString::number(word);
            return name;
        };
        const struct {
            int lines;
            bool sideCut; // the sidebar shows at most two lines
        } cases[] = {{1, false}, {2, false}, {3, true}, {10, true}};
        for (const auto &c : cases) {
            SCOPED_TRACE(c.lines);
            project.name = nameOf(c.lines);
            // Only the model's selected project changes and the service keeps the name "Short", so
            // no request is needed between the cases.
            person.m().setSelected(project);
            pump();
            shot(person, palette + u"-lines-"_s + QString::number(c.lines));
            EXPECT_EQ(sidebarName->fullText(), project.name);
            EXPECT_EQ(sidebarName->toolTip(), project.name);
            EXPECT_EQ(sidebarName->accessibleName(), project.name);
            EXPECT_LE(sidebarName->shownLines(), 2);
            EXPECT_EQ(sidebarName->text().endsWith(u"…"_s), c.sideCut) << sidebarName->text().toStdString();
            if (!c.sideCut) {
                // The label breaks its text with line feeds. Turned back into spaces they must
                // give the whole name, so no word was lost in wrapping.
                EXPECT_EQ(QString(sidebarName->text()).replace(u'\n', u' '), project.name);
            }
            // The header's title has one line.
            EXPECT_EQ(headerTitle->fullText(), project.name);
            EXPECT_EQ(headerTitle->toolTip(), project.name);
            EXPECT_EQ(headerTitle->accessibleName(), project.name);
            // The header has its own font and width, so whether it cuts the name is worked out
            // from those and cannot be taken from the table, which is about the sidebar.
            const bool headerCut =
                QFontMetrics(headerTitle->font()).horizontalAdvance(project.name) > headerTitle->contentsRect().width();
            EXPECT_EQ(headerTitle->text().endsWith(u"…"_s), headerCut);
            EXPECT_EQ(headerTitle->shownLines(), 1);
        }
        close(person);
    });
}

TEST_F(Look, TheWindowTitleNamesTheAccountAndTheProject) {
    Window &person = window();
    // The title belongs to the top-level window around the root widget, and the root itself need
    // not be that window.
    QWidget *frame = person.root().window();
    EXPECT_EQ(frame->windowTitle(), u"Tessaloom"_s);
    signIn(person);
    EXPECT_EQ(frame->windowTitle(), u"Tessaloom — "_s + person.email());
    createAndOpen(person, storageHybrid, u"Road trip"_s);
    EXPECT_EQ(frame->windowTitle(), u"Road trip — Tessaloom — "_s + person.email());
    // Locking takes the project out of the title and leaves the account; signing out below takes
    // that away as well.
    person.m().lock();
    pump();
    EXPECT_EQ(frame->windowTitle(), u"Tessaloom — "_s + person.email());
    person.m().signout(false);
    pump();
    EXPECT_EQ(frame->windowTitle(), u"Tessaloom"_s);
}

TEST_F(Look, TheStarterSheetShowsCopyPromptWithoutScrolling) {
    inBoth([this](const QString &palette) {
        Window &person = window();
        signIn(person);
        createAndOpen(person, storageHybrid, u"Launch plan"_s);
        ASSERT_TRUE(person.click(u"Starter Prompt for AI"_s));
        QWidget *sheet = person.root().findChild<screens::ProjectDesk *>()->starter();
        ASSERT_TRUE(sheet);
        ASSERT_TRUE(spin([&] { return person.shows(u"Copy prompt"_s); }));
        // The sheet has one size. The checks that follow depend on it, because a larger sheet
        // could show the button without the inner box having to scroll.
        EXPECT_EQ(sheet->size(), QSize(620, 530));
        auto *copy = person.find<QPushButton>(u"Copy prompt"_s);
        ASSERT_TRUE(copy);
        // Wholly inside the sheet and not cut by a scroll area's viewport, which has nothing to scroll.
        EXPECT_TRUE(spin([&] { return copy->visibleRegion().boundingRect() == copy->rect(); }));
        // Two scroll areas are nested here: this outer one holds the page and must have nothing to
        // scroll, while "promptScroll" inside it takes up the length of the prompt.
        auto *view = sheet->findChild<QScrollArea *>(u"starterPrompt"_s);
        ASSERT_TRUE(view);
        EXPECT_TRUE(spin([&] { return view->verticalScrollBar()->maximum() == 0; }))
            << view->verticalScrollBar()->maximum();
        // The button's rectangle is mapped into the sheet's coordinates first, since its own
        // position is relative to its parent.
        EXPECT_TRUE(sheet->rect().contains(QRect(copy->mapTo(sheet, QPoint(0, 0)), copy->size())));
        // The prompt is longer than the room left for it: it scrolls inside its box.
        auto *inside = sheet->findChild<QScrollArea *>(u"promptScroll"_s);
        ASSERT_TRUE(inside);
        EXPECT_GT(inside->verticalScrollBar()->maximum(), 0);
        shot(person, palette + u"-starter-sheet"_s, sheet);

        // The status line a copy shows comes into sight under the button, which stays in sight.
        copy->click();
        auto *status = sheet->findChild<QLabel *>(u"promptStatus"_s);
        ASSERT_TRUE(status);
        EXPECT_TRUE(spin([&] { return status->isVisible(); }));
        EXPECT_EQ(status->text(), screens::promptCopiedText);
        // A braced list needs one element type, hence the casts to QWidget. Each widget's visible
        // region must cover its whole rectangle, so one cut off by an edge fails.
        for (QWidget *shown : {static_cast<QWidget *>(copy), static_cast<QWidget *>(status)}) {
            EXPECT_TRUE(spin([&] { return shown->visibleRegion().boundingRect() == shown->rect(); }))
                << shown->objectName().toStdString();
        }
        // Asked again because the status line needs room of its own: the prompt's box has to give
        // it up, or the page would begin to scroll.
        EXPECT_TRUE(spin([&] { return view->verticalScrollBar()->maximum() == 0; }))
            << view->verticalScrollBar()->maximum();
        shot(person, palette + u"-starter-sheet-copied"_s, sheet);
        close(person);
    });
}

// Each screen, walked: no picker, scroll bar, check box, checkable list, message box or splitter grip in the
// toolkit's own look, in light and dark.
TEST_F(Look, NoScreenShowsAControlInTheToolkitsDefaultLook) {
    inBoth([this](const QString &palette) {
        Window &person = window();
        // Has to come before signIn(), since the sign-in screen is gone afterwards.
        expectNoDefaultControls(&person.root(), palette + u" sign-in"_s);
        signIn(person);
        expectNoDefaultControls(&person.root(), palette + u" welcome"_s);
        const Client &client = *person.m().session().client();
        // Enough projects to make the list scroll; a bar with nothing to scroll is skipped by the
        // walk and would go unchecked.
        for (int number = 1; number <= 20; ++number)
            await(client.createProject(storageHybrid, u"Project %1"_s.arg(number)));
        // add() lists all projects again, so the twenty made above reach the session together with
        // this one.
        const Project project = add(person, storageCloud, u"Team plan"_s);
        await(client.invite(u"mate@example.com"_s, project));
        pump();
        expectNoDefaultControls(&person.root(), palette + u" projects"_s);
        ASSERT_TRUE(person.click(u"Create project"_s));
        expectNoDefaultControls(&person.root(), palette + u" create"_s);
        ASSERT_TRUE(person.click(u"Projects"_s));
        ASSERT_TRUE(person.click(u"Join someone’s project with a key"_s));
        expectNoDefaultControls(&person.root(), palette + u" join"_s);
        ASSERT_TRUE(person.click(u"Projects"_s));
        ASSERT_TRUE(person.click(u"People in Team plan"_s));
        ASSERT_TRUE(person.settle());
        ASSERT_TRUE(person.click(u"Remove or revoke mate@example.com"_s));
        expectNoDefaultControls(&person.root(), palette + u" people and the removal"_s);
        // Closed without removing anyone. The dialog is window modal and would otherwise keep the
        // clicks that follow from reaching the window.
        home(person)->removalAlert()->reject();
        ASSERT_TRUE(person.click(u"Starter Prompt for AI"_s));
        ASSERT_TRUE(spin([&] { return person.shows(u"Copy prompt"_s); }));
        expectNoDefaultControls(&person.root(), palette + u" starter"_s);

        ASSERT_TRUE(person.click(u"Projects"_s));
        ASSERT_TRUE(person.click(u"Open Team plan"_s));
        ASSERT_TRUE(person.settle());
        expectNoDefaultControls(&person.root(), palette + u" overview"_s);
        ASSERT_TRUE(person.click(u"Starter Prompt for AI"_s));
        ASSERT_TRUE(spin([&] { return person.shows(u"Copy prompt"_s); }));
        expectNoDefaultControls(&person.root(), palette + u" starter sheet"_s);
        person.root().findChild<screens::ProjectDesk *>()->starter()->reject();
        ASSERT_TRUE(person.click(u"Project files"_s));
        ASSERT_TRUE(person.settle());
        expectNoDefaultControls(&person.root(), palette + u" set-up"_s);
        // Choosing a folder belongs to the unlocked workspace, so the key comes before the file
        // picker can be reached.
        unlockWithNewKey(person);
        QTemporaryDir folder;
        QFile file(folder.filePath(u"notes.md"_s));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("text\n");
        // Closing writes the buffered text to disk before the picker reads the folder.
        file.close();
        person.platform().panel.openAnswers = {folder.path()};
        ASSERT_TRUE(person.click(screens::chooseFolderText));
        ASSERT_TRUE(person.settle());
        expectNoDefaultControls(&person.root(), palette + u" workspace and file picker"_s);

        // An own credential: the sharing panel with its recipient picker.
        Model &model = person.m();
        // Drops the selected item and draft, so that the credential below is a new item.
        model.clear();
        model.draft().setKind(kindCredential);
        editTitle(model, u"Deploy key"_s);
        editBody(model, u"hunter2"_s);
        // Saved through run(), as a request of the model, so settle() can wait for it.
        model.run([&model](Cancel cancel) { return save(model, cancel); });
        ASSERT_TRUE(person.settle());
        // A selected item shows that the save went through; without one there is nothing to share
        // and no recipient picker to wait for.
        ASSERT_TRUE(model.draft().selectedItem());
        ASSERT_TRUE(spin([&] { return person.root().findChild<QComboBox *>(u"recipient"_s) != nullptr; }));
        expectNoDefaultControls(&person.root(), palette + u" sharing"_s);

        // The Help menu's windows.
        for (QAction *help : {person.root().actions().shortcuts, person.root().actions().about}) {
            help->trigger();
            pump();
            expectNoDefaultControls(&person.root(), palette + u" "_s + help->text());
            // Exactly one dialog may be open, so the picture is surely of the window this action
            // opened and not of one left over from an earlier step.
            QList<QDialog *> open;
            for (QDialog *dialog : person.root().findChildren<QDialog *>())
                if (dialog->isVisible())
                    open.append(dialog);
            ASSERT_EQ(open.size(), 1) << help->text().toStdString();
            // The picture's name comes from the menu text, in lower case and with hyphens for
            // spaces.
            shot(person, palette + u"-"_s + help->text().toLower().replace(u' ', u'-'), open.first());
            // Closed before the next action runs, or the count of open dialogs would be two in the
            // second round.
            open.first()->reject();
            pump();
        }
        close(person);
    });
}

// Increased contrast draws the theme's controls stronger: a picker's border and a scroll bar's slider
// take more of the text colour.
TEST_F(Look, IncreasedContrastDrawsPickersAndScrollBarsStronger) {
    // A fixed light palette with black text, so that taking more of the text colour means getting
    // darker. A bare host with two controls is enough, as no account or service plays a part.
    QApplication::setPalette(lightPalette());
    QWidget host;
    auto *layout = new QHBoxLayout(&host);
    auto *picker = new QComboBox(&host);
    picker->addItem(u"General introduction"_s);
    picker->setFocusPolicy(Qt::NoFocus); // a focused picker's border is the accent
    auto *bar = new QScrollBar(Qt::Vertical, &host);
    // With a range of 100 and a page of 20, Qt's usual proportion gives the slider 20/120 of the
    // bar, about 33 of its 200 pixels, starting at the top since the value is 0.
    bar->setRange(0, 100);
    bar->setPageStep(20);
    bar->setFixedHeight(200);
    layout->addWidget(picker);
    layout->addWidget(bar);
    theme::install(&host);
    host.show();
    pump();
    // The darkness of the picker's left border and of the slider's middle, as drawn.
    const auto drawn = [&] {
        const QImage pickerImage = picker->grab().toImage();
        const QImage barImage = bar->grab().toImage();
        // qGray() runs from 0 for black to 255 for white. The border is read at the left edge,
        // halfway down, and the slider a tenth down the bar, at 20 of 200 pixels, where it lies
        // while the value is 0.
        return std::pair{qGray(pickerImage.pixel(0, picker->height() / 2)),
                         qGray(barImage.pixel(bar->width() / 2, bar->height() / 10))};
    };
    // Taken before the switch is turned on; the same two pixels are read again afterwards, so
    // position and size cancel out and the contrast is what differs.
    const auto normal = drawn();
    shotOf(&host, u"normal-contrast"_s);
    theme::setIncreasedContrast(true);
    host.update();
    pump();
    const auto increased = drawn();
    shotOf(&host, u"increased-contrast"_s);
    // The switch belongs to the theme and not to this host, so it is turned off again for the
    // tests that follow.
    theme::setIncreasedContrast(false);
    // Lower is darker, so less than before means a stronger line; an equal value would mean that
    // the switch had no effect on the drawing.
    EXPECT_LT(increased.first, normal.first) << "the picker's border";
    EXPECT_LT(increased.second, normal.second) << "the scroll bar's slider";
}

} // namespace
} // namespace tl::test
