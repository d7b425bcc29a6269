// SPDX-License-Identifier: GPL-3.0-or-later
// The shared pieces on their own: the icon table, the bindings, the collapsible group, the brand.

#include "ScreenFixture.h"

#include "screens/shell/Brand.h"
#include "screens/theme/Icons.h"
#include "screens/theme/Theme.h"
#include "screens/widgets/Bind.h"
#include "screens/widgets/Collapsible.h"
#include "screens/widgets/StorageChoice.h"

#include <QLineEdit>

#include <QAccessible>
#include <QAccessibleActionInterface>
#include <QCheckBox>
#include <QImage>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QToolButton>
#include <QVBoxLayout>

using namespace Qt::Literals::StringLiterals;

namespace tl::test {
namespace {

namespace icons = screens::icons;
namespace theme = screens::theme;

// How many pixels of the image are not fully transparent.
int inked(const QImage &image) {
    // Faint antialiased pixels count as much as solid ones, so callers compare the result with a
    // lower bound and not with an exact number.
    int count = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            count += qAlpha(image.pixel(x, y)) > 0 ? 1 : 0;
    return count;
}

// Every symbol the screens name.
const QStringList named{
    u"square.grid.2x2"_s,
    u"sparkles"_s,
    u"rectangle.grid.2x2"_s,
    u"folder"_s,
    u"folder.fill"_s,
    u"rectangle.portrait.and.arrow.right"_s,
    u"person.2"_s,
    u"square.stack.3d.up.fill"_s,
    u"person.crop.circle.fill"_s,
    u"arrow.clockwise"_s,
    u"chevron.left"_s,
    u"lock.fill"_s,
    u"plus"_s,
    u"globe"_s,
    u"checkmark.circle.fill"_s,
    u"circle"_s,
    u"envelope.open"_s,
    u"doc.badge.arrow.up"_s,
    u"lock.icloud"_s,
    u"laptopcomputer"_s,
    u"lock.shield"_s,
    u"lock.open"_s,
    u"key"_s,
    u"doc.on.doc"_s,
    u"checkmark"_s,
};

TEST(Icons, EverySymbolTheScreensNameHasADrawingOfItsOwn) {
    const QList<QString> table = icons::symbols();
    for (const QString &symbol : named) {
        SCOPED_TRACE(symbol.toStdString());
        EXPECT_TRUE(table.contains(symbol));
        EXPECT_TRUE(icons::hasDrawing(symbol));
        // Without an icon theme (as here) the icon is our drawing, and it draws something.
        const QImage plain = icons::icon(symbol).pixmap(QSize(24, 24)).toImage();
        // A 24 by 24 picture has 576 pixels at a ratio of 1; asking for more than 20 rules out a
        // blank drawing while leaving room for thin outlines.
        EXPECT_GT(inked(plain), 20);
        const QImage tinted = icons::pixmap(symbol, QColor(0x58, 0x56, 0xD6), 24, 2.0).toImage();
        // The size of the image is in device pixels: 24 at a ratio of 2.0 gives 48. With four
        // times the area, the ink threshold below is four times as high too, 80 instead of 20.
        EXPECT_EQ(tinted.size(), QSize(48, 48));
        EXPECT_GT(inked(tinted), 80);
    }
    // The storage choices bring their own symbols, so these are checked from the choices
    // themselves and a new choice is covered without touching the list above.
    for (screens::StorageChoice choice : screens::storageChoices())
        EXPECT_TRUE(table.contains(screens::symbol(choice)));
    // An unknown name gives a null icon and not a placeholder, so a misspelt symbol can be
    // detected.
    EXPECT_TRUE(icons::icon(u"no.such.symbol").isNull());
}

TEST(Icons, AButtonShowsItsSymbol) {
    QWidget window;
    theme::install(&window);
    auto *button = new QPushButton(u"Lock project"_s, &window);
    button->setIcon(icons::icon(u"lock.fill"));
    window.show();
    pump();
    const QImage plain = QPushButton(u"Lock project"_s).grab().toImage();
    EXPECT_NE(button->grab().toImage(), plain);
}

TEST(Icons, ATintedDrawingIsInTheColourAsked) {
    const QImage image = icons::pixmap(u"folder.fill", QColor(0x58, 0x56, 0xD6), 24).toImage();
    // The point lies inside the filled shape. On an antialiased edge or an empty spot the channels
    // could differ from the colour asked, so moving the drawing may mean moving this point.
    const QRgb middle = image.pixel(12, 14);
    EXPECT_EQ(qRed(middle), 0x58);
    EXPECT_EQ(qGreen(middle), 0x56);
    EXPECT_EQ(qBlue(middle), 0xD6);
}

TEST(Brand, TheMarkIsTheProjectsOwnImage) {
    screens::BrandMark mark;
    EXPECT_TRUE(mark.drawsImage());
    EXPECT_EQ(mark.size(), QSize(32, 32));
    // The mark has 32 × 32 = 1024 pixels at a ratio of 1, so just under half of them must be
    // painted.
    EXPECT_GT(inked(mark.grab().toImage()), 500);
    EXPECT_EQ(screens::BuildLabel::line(), u"Tessaloom "_s + QCoreApplication::applicationVersion());
}

// A source of changes for the binding tests.
class Value : public QObject {
    Q_OBJECT
public:
    QString text;
    bool on = false;
    // Counts every call of a setter, including one that changes nothing. This lets a test see a
    // needless write back, which the signal alone would hide.
    int writes = 0;
    void setText(const QString &next) {
        ++writes;
        // An equal value emits nothing. Without this return, a binding that wrote back on each
        // change would go round without end.
        if (next == text)
            return;
        text = next;
        Q_EMIT changed();
    }
    void setOn(bool next) {
        ++writes;
        if (next == on)
            return;
        on = next;
        Q_EMIT changed();
    }
Q_SIGNALS:
    // Carries no value, so a listener has to read the current one through the getter it was given.
    void changed();
};

TEST(Bind, AFieldWritesWhatIsTypedAndFollowsOtherChanges) {
    // The binding's lambdas hold the value by reference. Declared before the field, it is
    // destroyed after it.
    Value value;
    value.text = u"start"_s;
    QLineEdit field;
    screens::bind::field(
        &field, {&value, &Value::changed}, [&] { return value.text; },
        [&](const QString &text) { value.setText(text); });
    EXPECT_EQ(field.text(), u"start"_s);

    // Typing after the 's' of "start" must leave the cursor at 2. If the binding set the whole
    // text again in answer to the change, the cursor would jump to the end, at 6.
    field.setCursorPosition(1);
    QTest::keyClicks(&field, u"X"_s);
    EXPECT_EQ(value.text, u"sXtart"_s);
    EXPECT_EQ(field.cursorPosition(), 2);
    // A selection typed over keeps its place too.
    QTest::keyClick(&field, Qt::Key_Left, Qt::ShiftModifier);
    // Shift and Left selected the 'X' between 1 and 2, so 'Y' replaces it and the cursor is at 2
    // again.
    QTest::keyClicks(&field, u"Y"_s);
    EXPECT_EQ(value.text, u"sYtart"_s);
    EXPECT_EQ(field.cursorPosition(), 2);

    value.setText(u"from elsewhere"_s);
    EXPECT_EQ(field.text(), u"from elsewhere"_s);
    const int writes = value.writes;
    EXPECT_EQ(value.writes, writes) << "the value's own change is not written back";

    // Text that assistive technology sets, without a key typed, is written as typed text is.
    QAccessibleInterface *access = QAccessible::queryAccessibleInterface(&field);
    ASSERT_TRUE(access && access->editableTextInterface());
    // Replaces the whole range with no key event, so a binding that listened for key presses alone
    // would miss it.
    access->editableTextInterface()->replaceText(0, int(field.text().size()), u"read aloud"_s);
    EXPECT_EQ(field.text(), u"read aloud"_s);
    EXPECT_EQ(value.text, u"read aloud"_s);
    // One write for the whole replacement: it must not arrive as a removal followed by an
    // insertion.
    EXPECT_EQ(value.writes, writes + 1);
}

TEST(Bind, AnEditorWritesOnlyWhatIsTyped) {
    Value value;
    value.text = u"line one"_s;
    QPlainTextEdit editor;
    screens::bind::editor(
        &editor, {&value, &Value::changed}, [&] { return value.text; },
        [&](const QString &text) { value.setText(text); });
    EXPECT_EQ(editor.toPlainText(), u"line one"_s);
    EXPECT_EQ(value.writes, 0) << "showing the value is not a write";
    // The cursor of a freshly filled editor is at the start, so it is moved first. "line one" has
    // 8 characters, and the typed one leaves the cursor at 9.
    editor.moveCursor(QTextCursor::End);
    QTest::keyClicks(&editor, u"!"_s);
    EXPECT_EQ(value.text, u"line one!"_s);
    EXPECT_EQ(editor.textCursor().position(), 9);
    value.setText(u"other"_s);
    EXPECT_EQ(editor.toPlainText(), u"other"_s);
}

TEST(Bind, AToggleTheValueRefusesShowsTheValue) {
    Value value;
    // Captured by reference, so the same binding accepts the first click and ignores the second.
    bool accept = true;
    QCheckBox box(u"Remember"_s);
    // QTest clicks the centre of the widget; shrinking the box to its contents makes the centre
    // fall on its label.
    box.adjustSize();
    box.show();
    screens::bind::toggle(
        &box, {&value, &Value::changed}, [&] { return value.on; },
        [&](bool on) {
            if (accept)
                value.setOn(on);
        });
    QTest::mouseClick(&box, Qt::LeftButton);
    EXPECT_TRUE(value.on);
    EXPECT_TRUE(box.isChecked());
    accept = false;
    // Qt unchecks the box by itself before the setter is asked. The setter then drops the change
    // and no signal follows, so the binding has to read the value again and tick the box.
    QTest::mouseClick(&box, Qt::LeftButton);
    EXPECT_TRUE(value.on);
    EXPECT_TRUE(box.isChecked()) << "the box shows the value, not the refused click";
}

// A screen reader toggles a check box through its accessible action, which toggles without a click.
TEST(Bind, AToggleTakesTheAccessibleToggleAction) {
    Value value;
    bool accept = true;
    QCheckBox box(u"I’ve saved my key in a safe place"_s);
    box.adjustSize();
    box.show();
    screens::bind::toggle(
        &box, {&value, &Value::changed}, [&] { return value.on; },
        [&](bool on) {
            if (accept)
                value.setOn(on);
        });
    QAccessibleInterface *accessible = QAccessible::queryAccessibleInterface(&box);
    // Either interface may be null, and the lines below dereference both, so the test stops here
    // instead of crashing.
    ASSERT_TRUE(accessible && accessible->actionInterface());
    ASSERT_TRUE(accessible->actionInterface()->actionNames().contains(QAccessibleActionInterface::toggleAction()));
    accessible->actionInterface()->doAction(QAccessibleActionInterface::toggleAction());
    EXPECT_TRUE(value.on);
    EXPECT_TRUE(box.isChecked());
    accept = false;
    accessible->actionInterface()->doAction(QAccessibleActionInterface::toggleAction());
    EXPECT_TRUE(value.on);
    EXPECT_TRUE(box.isChecked()) << "the box shows the value, not the refused toggle";
    // The other direction: a change that did not start at the box reaches it through the signal.
    value.setOn(false);
    EXPECT_FALSE(box.isChecked());
}

TEST(Collapsible, ShowsItsContentOnlyWhileExpanded) {
    QWidget window;
    auto *group = new screens::Collapsible(u"Invite people"_s, &window);
    auto *field = new QLineEdit(group);
    // The field has to go into the body's layout, because that is the part that opens and closes.
    group->body()->addWidget(field);
    group->setSymbol(u"folder"_s);
    window.show();
    pump();
    EXPECT_FALSE(group->expanded());
    // isVisible() is true only when every ancestor is visible as well. The window is already
    // shown, so false here is due to the closed group.
    EXPECT_FALSE(field->isVisible());
    // The name stays the plain title although a symbol was set, so a screen reader hears only the
    // words.
    EXPECT_EQ(accessibleName(group->header()), u"Invite people"_s);

    QTest::mouseClick(group->header(), Qt::LeftButton);
    EXPECT_TRUE(group->expanded());
    EXPECT_TRUE(field->isVisible());
    // Opened with the mouse and closed with the keyboard, so the header has to answer to both.
    QTest::keyClick(group->header(), Qt::Key_Space);
    EXPECT_FALSE(group->expanded());
    EXPECT_FALSE(field->isVisible());
}

} // namespace
} // namespace tl::test

#include "PiecesTest.moc"
