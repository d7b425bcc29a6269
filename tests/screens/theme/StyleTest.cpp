// SPDX-License-Identifier: GPL-3.0-or-later
// The application's style draws the theme without a style sheet: each role in each state in its colours
// and at its size, on light and dark palettes, and what polishing set follows a change of palette.

#include "ScreenFixture.h"

#include "screens/theme/Style.h"
#include "screens/theme/Theme.h"

#include <QApplication>
#include <QCheckBox>
#include <QFrame>
#include <QLineEdit>
#include <QPushButton>
#include <QStyleOptionButton>
#include <QStyleOptionFrame>
#include <QVBoxLayout>

#include <functional>
#include <initializer_list>

using namespace Qt::Literals::StringLiterals;

namespace tl::test {
namespace {

namespace theme = screens::theme;

// Fixed colours keep the expected values independent of the desktop's own palette. setColor
// without a group sets the colour for active, inactive and disabled alike, so the rows for
// disabled widgets can read the same role as the enabled ones.
QPalette lightPalette() {
    QPalette light;
    light.setColor(QPalette::Window, QColor(0xef, 0xef, 0xef));
    light.setColor(QPalette::Base, Qt::white);
    light.setColor(QPalette::Text, Qt::black);
    light.setColor(QPalette::Button, QColor(0xef, 0xef, 0xef));
    return light;
}

// color at this opacity laid over what is behind it.
QColor over(const QColor &behind, const QColor &color, double opacity) {
    // Each channel is mixed on its own in the 0 to 1 range. Black at 0.15 over a window of 239
    // gives 239 * 0.85, about 203 in each channel, which is what the divider row expects on the
    // light palette.
    const auto mix = [opacity](double a, double b) { return b * opacity + a * (1 - opacity); };
    return QColor::fromRgbF(float(mix(behind.redF(), color.redF())), float(mix(behind.greenF(), color.greenF())),
                            float(mix(behind.blueF(), color.blueF())));
}

// Blending in the style and in over() may round differently, so each channel may be off by up to
// 3. The channels are compared separately, not as a sum, and alpha is left out.
bool near(const QColor &a, const QColor &b) {
    constexpr int tolerance = 3;
    return std::abs(a.red() - b.red()) <= tolerance && std::abs(a.green() - b.green()) <= tolerance &&
           std::abs(a.blue() - b.blue()) <= tolerance;
}

std::string name(const QColor &color) { return color.name().toStdString(); }

constexpr int hostWidth = 300;

// A themed window holding one widget, shown and active.
struct Host {
    // holder comes first in the tab order, so it takes the focus that activating the window hands
    // out. Without it the widget under test would get that focus and be drawn focused in rows that
    // want it plain. The root owns the layout and its child widgets, which go when the Host does.
    explicit Host(const QPalette &palette) {
        root.setPalette(palette);
        root.setMinimumWidth(hostWidth);
        layout = new QVBoxLayout(&root);
        layout->setContentsMargins(16, 16, 16, 16);
        holder = new QWidget(&root);
        holder->setFocusPolicy(Qt::StrongFocus);
        layout->addWidget(holder);
    }
    // The window is made active because a widget only has the focus within the active window. The
    // tests add their widgets first, then call this, and set focus or a pressed state afterwards.
    void show() {
        theme::install(&root);
        root.show();
        QApplication::setActiveWindow(&root);
        pump();
    }
    // The whole window is grabbed, not just the widget, so a translucent fill is seen blended with
    // the window colour behind it. Pumping first lets a state change made just before the call be
    // painted. The mapped point is used directly as an image pixel, which presumes a device pixel
    // ratio of 1.
    QColor pixel(QWidget *widget, QPoint at) {
        pump();
        const QImage image = root.grab().toImage();
        return image.pixelColor(widget->mapTo(&root, at));
    }
    QWidget root;
    QVBoxLayout *layout;
    QWidget *holder;
};

// Bits, so that a row can combine them: checked | disabled is 12. plain has no bit of its own and
// means that none of the others is set.
enum State { plain = 0, focused = 1, pressed = 2, disabled = 4, checked = 8 };

// A row makes a new widget each time it runs, and works out its colour from the palette it is
// given, so the same row serves both light and dark.
struct Drawn {
    const char *what;
    std::function<QWidget *(QWidget *)> make;
    int state;
    // Where to look halfway down: from the left edge, or (negative) from the right.
    int x;
    std::function<QColor(const QPalette &)> expected;
};

// Without a role function the button stays as it is, which is the quiet button of the tests below.
QPushButton *pushButton(QWidget *parent, void (*role)(QPushButton *) = nullptr) {
    auto *button = new QPushButton(u"Save changes"_s, parent);
    if (role)
        role(button);
    return button;
}

// setChecked has no effect on a button that is not checkable, hence setCheckable. The table's row
// supplies the checked state itself.
QWidget *segment(QWidget *parent) {
    auto *button = pushButton(parent);
    button->setCheckable(true);
    button->setProperty("tlRole", u"segment"_s);
    return button;
}

// A bare QWidget has no size hint, so the layout could leave it without any height to look at. At
// 60 by 40, looking at x 30 halfway down hits the centre.
QWidget *box(QWidget *parent, void (*role)(QWidget *)) {
    auto *widget = new QWidget(parent);
    widget->setFixedSize(60, 40);
    role(widget);
    return widget;
}

// Has the signature of Drawn::expected, so the link row can pass it as it is: at that spot a link
// must show nothing but the window behind it.
QColor window(const QPalette &p) { return p.color(QPalette::Window); }

TEST(Style, EachRoleIsDrawnInTheColoursOfItsState) {
    // For fields and push buttons, x 0 looks at the border and x 4 at the fill just inside it,
    // before the text. The link is looked at near its right edge instead, and a check box at 2,
    // within its square at the left.
    const std::vector<Drawn> table = {
        {"a field's border while focused", [](QWidget *p) { return new QLineEdit(p); }, focused, 0,
         [](const QPalette &) { return theme::accent(); }},
        {"a field's fill", [](QWidget *p) { return new QLineEdit(p); }, plain, 4,
         [](const QPalette &p) { return p.color(QPalette::Base); }},
        {"a disabled field's fill", [](QWidget *p) { return new QLineEdit(p); }, disabled, 4,
         [](const QPalette &p) { return p.color(QPalette::Base); }},
        {"the primary button", [](QWidget *p) -> QWidget * { return pushButton(p, theme::primary); }, plain, 4,
         [](const QPalette &) { return theme::accent(); }},
        {"a pressed primary button", [](QWidget *p) -> QWidget * { return pushButton(p, theme::primary); }, pressed, 4,
         [](const QPalette &p) { return over(window(p), theme::accent(), theme::primaryPressedOpacity); }},
        {"a disabled primary button", [](QWidget *p) -> QWidget * { return pushButton(p, theme::primary); }, disabled,
         4, [](const QPalette &p) { return over(window(p), theme::accent(), theme::primaryDisabledOpacity); }},
        {"a quiet button", [](QWidget *p) -> QWidget * { return pushButton(p); }, plain, 4,
         [](const QPalette &p) { return p.color(QPalette::Button); }},
        {"a quiet button's border while focused", [](QWidget *p) -> QWidget * { return pushButton(p); }, focused, 0,
         [](const QPalette &) { return theme::accent(); }},
        {"a link", [](QWidget *p) -> QWidget * { return pushButton(p, theme::link); }, plain, -2, window},
        {"the chosen segment", segment, checked, 4,
         [](const QPalette &p) { return over(window(p), theme::accent(), theme::navActiveTint); }},
        {"a checked check box", [](QWidget *p) -> QWidget * { return new QCheckBox(u"Remember"_s, p); }, checked, 2,
         [](const QPalette &) { return theme::accent(); }},
        {"a disabled checked check box", [](QWidget *p) -> QWidget * { return new QCheckBox(u"Remember"_s, p); },
         checked | disabled, 2,
         [](const QPalette &p) { return over(window(p), theme::accent(), theme::primaryDisabledOpacity); }},
        {"a tinted box", [](QWidget *p) { return box(p, theme::tinted); }, plain, 30,
         [](const QPalette &p) { return over(window(p), theme::accent(), theme::boxTint); }},
        {"a filled box", [](QWidget *p) { return box(p, theme::filled); }, plain, 30,
         [](const QPalette &p) { return over(window(p), p.color(QPalette::Text), theme::fillOpacity); }},
        {"a divider", [](QWidget *p) -> QWidget * { return theme::divider(Qt::Horizontal, p); }, plain, 4,
         [](const QPalette &p) { return over(window(p), p.color(QPalette::Text), 0.15); }},
    };
    for (const QPalette &palette : {lightPalette(), darkPalette()}) {
        for (const Drawn &row : table) {
            SCOPED_TRACE(std::string(row.what) + (theme::isDark(palette) ? " (dark)" : " (light)"));
            // A new window for each row and palette, so no focus, pressed state or earlier widget
            // carries over into the next row.
            Host host(palette);
            QWidget *widget = row.make(&host.root);
            host.layout->addWidget(widget);
            if (auto *button = qobject_cast<QAbstractButton *>(widget); button && (row.state & checked)) {
                button->setCheckable(true);
                button->setChecked(true);
            }
            widget->setEnabled(!(row.state & disabled));
            host.show();
            // Set after show(), when activation has already given the focus to holder, so this
            // takes it from there.
            if (row.state & focused)
                widget->setFocus(Qt::TabFocusReason);
            // setDown gives the pressed look without a mouse event and without emitting clicked,
            // and it lasts until the pixel is read.
            if (auto *button = qobject_cast<QAbstractButton *>(widget); button && (row.state & pressed))
                button->setDown(true);
            // In a widget 268 wide, an x of -2 becomes 266, while 4 stays 4.
            const int x = row.x >= 0 ? row.x : widget->width() + row.x;
            const QColor seen = host.pixel(widget, QPoint(x, widget->height() / 2));
            const QColor wanted = row.expected(palette);
            EXPECT_TRUE(near(seen, wanted)) << "seen " << name(seen) << ", wanted " << name(wanted);
        }
    }
}

// The sizes the theme's paddings give, whatever the platform style's own would be.
TEST(Style, ControlsKeepTheThemesSizes) {
    Host host(lightPalette());
    auto *field = new QLineEdit(&host.root);
    auto *primary = pushButton(&host.root, theme::primary);
    auto *quiet = pushButton(&host.root);
    auto *link = pushButton(&host.root, theme::link);
    auto *check = new QCheckBox(u"Remember"_s, &host.root);
    for (QWidget *widget : std::initializer_list<QWidget *>{field, primary, quiet, link, check})
        host.layout->addWidget(widget);
    host.show();
    // Push buttons are as tall as their text or an icon, whichever is taller, with or without one, so
    // that buttons side by side stand at one height.
    const int line = std::max(QFontMetrics(quiet->font()).height(), quiet->iconSize().height());
    // A quiet button's border and padding on each side: as tall as the primary one.
    constexpr QSize quietInset(15, theme::primaryPaddingY);
    // The primary button's width is expected from its text measured in demi-bold. Measured in a
    // lighter weight, the same text could come out narrower than the button needs.
    QFont bold = primary->font();
    bold.setWeight(QFont::DemiBold);
    // A width of -1 means the width is not checked, as for the field, whose size does not follow
    // from a label. The link has no side padding and only 4 px added to its text height, and its
    // icon size does not count.
    const struct {
        const char *what;
        QWidget *widget;
        int height;
        int width;
    } table[] = {
        {"a field", field, theme::fieldMinimumHeight, -1},
        {"the primary button", primary, line + 2 * theme::primaryPaddingY,
         QFontMetrics(bold).size(Qt::TextShowMnemonic, primary->text()).width() + 2 * theme::primaryPaddingX},
        {"a quiet button", quiet, line + 2 * quietInset.height(),
         QFontMetrics(quiet->font()).size(Qt::TextShowMnemonic, quiet->text()).width() + 2 * quietInset.width()},
        {"a link", link, QFontMetrics(link->font()).height() + 4,
         QFontMetrics(link->font()).size(Qt::TextShowMnemonic, link->text()).width()},
    };
    for (const auto &row : table) {
        SCOPED_TRACE(row.what);
        // The size hint is compared, not the actual size, because the layout stretches widgets to
        // the width of the window.
        EXPECT_EQ(row.widget->sizeHint().height(), row.height);
        if (row.width >= 0) {
            EXPECT_EQ(row.widget->sizeHint().width(), row.width);
        }
    }
    // A focused field is as tall as the others, and its text stays where it was.
    const auto textRect = [field] {
        QStyleOptionFrame option;
        // initFrom copies the field's current state, focus included, so each call asks the style
        // about the field as it is at that moment.
        option.initFrom(field);
        return field->style()->subElementRect(QStyle::SE_LineEditContents, &option, field);
    };
    // Measured while holder still has the focus, to compare with the focused field below.
    const QRect text = textRect();
    field->setFocus(Qt::TabFocusReason);
    pump();
    // Without this check, a field that never got the focus would pass the next two comparisons
    // without proving anything.
    EXPECT_TRUE(field->hasFocus());
    EXPECT_EQ(field->sizeHint().height(), theme::fieldMinimumHeight);
    EXPECT_EQ(textRect(), text);
    // The check box's label starts after its 16 px square, its border and the spacing.
    QStyleOptionButton option;
    // The option carries the widget's rectangle, from which the style works out the label's. The
    // 16 px square and 1 px of border on each side make 18, and 8 of spacing puts the label at 26.
    option.initFrom(check);
    EXPECT_EQ(check->style()->subElementRect(QStyle::SE_CheckBoxContents, &option, check).left() - check->rect().left(),
              18 + 8);
}

TEST(Style, ThemeIsTheApplicationsStyleInstalledOnce) {
    Host host(lightPalette());
    host.show();
    QStyle *style = QApplication::style();
    EXPECT_TRUE(dynamic_cast<screens::Style *>(style));
    QWidget other;
    theme::install(&other);
    // The same pointer, not just the same type: a second install on another window must keep the
    // style already in place, since QApplication deletes its old style when it is given a new one.
    EXPECT_EQ(QApplication::style(), style);
    // Children that never were installed on draw in the theme too.
    auto *late = new QLineEdit(&host.root);
    host.layout->addWidget(late);
    late->show();
    // The window is still active from show(), so the new field gets the focus at once and its left
    // edge should show the accent border.
    late->setFocus(Qt::TabFocusReason);
    EXPECT_TRUE(near(host.pixel(late, QPoint(0, late->height() / 2)), theme::accent()));
}

// What polishing set from the palette (secondary text, a disabled field's text) follows a new palette
// once the theme is installed again, as the desk does when the desktop turns dark.
TEST(Style, TextColoursFollowANewPalette) {
    Host host(lightPalette());
    auto *label = new QLabel(u"Backups on request"_s, &host.root);
    theme::secondary(label);
    auto *field = new QLineEdit(&host.root);
    field->setEnabled(false);
    auto *check = new QCheckBox(u"Remember"_s, &host.root);
    check->setEnabled(false);
    host.layout->addWidget(label);
    host.layout->addWidget(field);
    host.layout->addWidget(check);
    host.show();
    // Going back to light at the end shows that nothing set for the dark palette stays behind.
    for (const QPalette &palette : {lightPalette(), darkPalette(), lightPalette()}) {
        SCOPED_TRACE(theme::isDark(palette) ? "dark" : "light");
        // A colour set on a child's own palette is no longer inherited from its parent, so a new
        // palette on the window does not reach it by itself. That is why the theme is installed
        // again, after the palette is set and not before.
        host.root.setPalette(palette);
        theme::install(&host.root);
        const QColor quiet = theme::secondaryText(host.root.palette());
        // Each widget is checked in the group that its state uses: active for the enabled label,
        // disabled for the field and the check box. These colours are compared exactly, as no
        // painting or blending is involved.
        EXPECT_EQ(label->palette().color(QPalette::Active, QPalette::WindowText), quiet);
        EXPECT_EQ(field->palette().color(QPalette::Disabled, QPalette::Text), quiet);
        EXPECT_EQ(check->palette().color(QPalette::Disabled, QPalette::WindowText), quiet);
        // What the style did not set still comes from the window.
        EXPECT_EQ(field->palette().color(QPalette::Base), palette.color(QPalette::Base));
    }
}

// Adds nothing to the fixture; it gives the test a suite name of its own.
class StyledScreen : public ScreenTest {};

TEST_F(StyledScreen, NoScreenSetsAStyleSheet) {
    Window &person = window();
    signIn(person);
    createAndOpen(person, storageHybrid, u"Styled project"_s);
    // The walk through sign-in, a new project and its files is there to create the screens'
    // widgets. A failed step ends the test, because the scan below would then cover fewer of them.
    ASSERT_TRUE(person.click(u"Project files"_s));
    ASSERT_TRUE(person.settle());
    EXPECT_TRUE(qApp->styleSheet().isEmpty());
    EXPECT_TRUE(dynamic_cast<screens::Style *>(QApplication::style()));
    // allWidgets also lists hidden widgets and those without a parent. A widget given its own
    // style would return that one from style(), so the comparison catches it as well, and the
    // class name tells which widget failed.
    for (QWidget *widget : QApplication::allWidgets()) {
        EXPECT_TRUE(widget->styleSheet().isEmpty()) << widget->metaObject()->className();
        EXPECT_EQ(widget->style(), QApplication::style()) << widget->metaObject()->className();
    }
}

} // namespace
} // namespace tl::test
