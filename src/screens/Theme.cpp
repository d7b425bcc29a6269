/*
 * Turns a palette into the colours, fonts and style sheet of the screens. install() adjusts the
 * root widget's palette and gives it the sheet that styleSheet() builds. The helpers that mark a
 * widget set the tlRole or tlTone property, and the sheet's selectors match on those values, so a
 * name changed in one place must change in the other. The contrast flag is shared state that is
 * read while colours are computed.
 */
#include "screens/Theme.h"

#include <QApplication>
#include <QFontDatabase>
#include <QFrame>
#include <QPushButton>
#include <QShortcut>
#include <QStyle>

using namespace Qt::Literals::StringLiterals;

namespace tl::screens::theme {

namespace {

// Read by secondaryText() and styleSheet(). Setting it repaints nothing by itself: a sheet already
// installed keeps its colours until install() runs again.
bool contrast = false;

// Each style's size relative to the platform's body font, and its weight.
struct Style {
    // A factor on the application font's size, in points or pixels, whichever that font uses.
    double scale;
    QFont::Weight weight;
    bool monospaced;
};

Style styleOf(TextStyle style) {
    switch (style) {
    case TextStyle::largeTitle:
        return {1.75, QFont::Normal, false};
    case TextStyle::title:
        return {1.5, QFont::Normal, false};
    case TextStyle::title2:
        return {1.3, QFont::Normal, false};
    case TextStyle::title3:
        return {1.15, QFont::Normal, false};
    case TextStyle::headline:
        return {1.0, QFont::DemiBold, false};
    case TextStyle::body:
        return {1.0, QFont::Normal, false};
    case TextStyle::callout:
        return {0.93, QFont::Normal, false};
    case TextStyle::caption:
        return {0.85, QFont::Normal, false};
    case TextStyle::monospaced:
        return {1.0, QFont::Normal, true};
    case TextStyle::monospacedCaption:
        return {0.85, QFont::Normal, true};
    }
    // Reached only by a value outside the cases above, which then looks like body text.
    return {1.0, QFont::Normal, false};
}

// Writes all four channels as integers from 0 to 255, alpha included: opaque 0x9D9BFF becomes
// rgba(157, 155, 255, 255).
QString css(const QColor &color) {
    return u"rgba(%1, %2, %3, %4)"_s.arg(color.red()).arg(color.green()).arg(color.blue()).arg(color.alpha());
}

void role(QWidget *widget, const char *value) {
    widget->setProperty("tlRole", QString::fromLatin1(value));
    // A changed property does not make Qt evaluate the sheet's property selectors again. Taking
    // the style off and putting it back does; without it a widget that was already polished would
    // keep its old look.
    widget->style()->unpolish(widget);
    widget->style()->polish(widget);
}

} // namespace

void setIncreasedContrast(bool on) { contrast = on; }
bool increasedContrast() { return contrast; }

QColor accent() { return QColor::fromRgb(accentRgb); }

// Judged by the background of text fields, not by a system setting: a black Base has lightness 0
// and counts as dark, a white one has 1 and does not.
bool isDark(const QPalette &palette) { return palette.color(QPalette::Base).lightnessF() < 0.5; }

// The lighter tint is for text on dark backgrounds; fills use accent() on both kinds of palette.
QColor accentText(const QPalette &palette) { return isDark(palette) ? QColor::fromRgb(0x9D9BFF) : accent(); }

QColor withOpacity(QColor color, double opacity) {
    // Multiplies the alpha the colour already has instead of replacing it: a colour at 0.5 given
    // opacity 0.5 ends at 0.25.
    color.setAlphaF(float(color.alphaF() * opacity));
    return color;
}

QColor secondaryText(const QPalette &palette) {
    // The text colour blended towards the background: readable on light and dark palettes alike.
    const QColor text = palette.color(QPalette::Text);
    const QColor base = palette.color(QPalette::Base);
    // The share of the text colour that is kept. Black text on white gives a grey of 0.38 per
    // channel, and with increased contrast a darker one of 0.2.
    const double keep = contrast ? 0.8 : 0.62;
    return QColor::fromRgbF(float(text.redF() * keep + base.redF() * (1 - keep)),
                            float(text.greenF() * keep + base.greenF() * (1 - keep)),
                            float(text.blueF() * keep + base.blueF() * (1 - keep)));
}

QFont font(TextStyle style) {
    const Style s = styleOf(style);
    // The fixed font supplies only the typeface; its size is overwritten below from the
    // application font, so monospaced text scales with the text around it.
    QFont result = s.monospaced ? QFontDatabase::systemFont(QFontDatabase::FixedFont) : QApplication::font();
    const QFont base = QApplication::font();
    // A font whose size was set in pixels reports a point size of -1, so the scale is then applied
    // to the pixel size. An 11-point font gives a title of 16.5 points.
    if (base.pointSizeF() > 0)
        result.setPointSizeF(base.pointSizeF() * s.scale);
    else
        result.setPixelSize(qRound(base.pixelSize() * s.scale));
    result.setWeight(s.weight);
    return result;
}

void text(QWidget *widget, TextStyle style, std::optional<QFont::Weight> weight) {
    QFont f = font(style);
    // A weight from the caller wins over the one belonging to the style.
    if (weight)
        f.setWeight(*weight);
    widget->setFont(f);
}

void secondary(QWidget *widget) {
    // A property apart from tlRole, so a widget can have a tone and a role at once. The sheet has
    // rules for this tone on labels and check boxes only.
    widget->setProperty("tlTone", u"secondary"_s);
    widget->style()->unpolish(widget);
    widget->style()->polish(widget);
}

void primary(QPushButton *button) {
    // role() comes from the sheet's selectors; the pointer cursor has to be set in code because
    // the sheet does not carry it.
    role(button, "primary");
    button->setCursor(Qt::PointingHandCursor);
}

void link(QPushButton *button) {
    role(button, "link");
    button->setFlat(true);
    button->setCursor(Qt::PointingHandCursor);
}

void destructive(QPushButton *button) { role(button, "destructive"); }

void tile(QWidget *box) {
    // A widget class that does not paint a style sheet background by itself shows none without
    // this attribute. filled() and tinted() need it for the same reason.
    box->setAttribute(Qt::WA_StyledBackground);
    role(box, "tile");
}

void filled(QWidget *box) {
    box->setAttribute(Qt::WA_StyledBackground);
    role(box, "fill");
}

void tinted(QWidget *box) {
    box->setAttribute(Qt::WA_StyledBackground);
    role(box, "tint");
}

QFrame *divider(Qt::Orientation orientation, QWidget *parent) {
    auto *line = new QFrame(parent);
    line->setFrameShape(orientation == Qt::Horizontal ? QFrame::HLine : QFrame::VLine);
    line->setFrameShadow(QFrame::Plain);
    // Set without the repolish that role() does: the new frame is polished when it is first shown
    // and finds its role then.
    line->setProperty("tlRole", u"divider"_s);
    return line;
}

void setDefaultAction(QWidget *scope, QPushButton *button) {
    button->setDefault(true);
    // Return and the keypad's Enter are different keys to Qt, so each gets a shortcut. The scope
    // owns both. Call this once per scope, because two shortcuts for one key in the same scope are
    // ambiguous and Qt then does not emit activated.
    for (const int key : {int(Qt::Key_Return), int(Qt::Key_Enter)}) {
        auto *shortcut = new QShortcut(QKeySequence(key), scope);
        // The keys work while the focus is on the scope or on a widget inside it, not in the rest
        // of the window.
        shortcut->setContext(Qt::WidgetWithChildrenShortcut);
        // The button is the connection's context object, so the connection ends when the button is
        // deleted and the captured pointer is not used after that.
        QObject::connect(shortcut, &QShortcut::activated, button, [button] {
            // A hidden or disabled button must not be triggered from the keyboard.
            if (button->isVisible() && button->isEnabled())
                button->click();
        });
    }
}

// Each block numbers its placeholders from %1, and each arg() call fills the lowest number still
// left. The arguments therefore follow the numbers, not the places in the text: in the last block
// %5 appears before %4 but takes the fifth argument. A new placeholder needs its argument at the
// matching position.
QString styleSheet(const QPalette &palette) {
    const QColor ink = accent();
    const QColor inkText = accentText(palette);
    const QColor quiet = secondaryText(palette);
    const QColor text = palette.color(QPalette::Text);
    const QColor border = withOpacity(text, contrast ? fieldBorderOpacityIncreased : fieldBorderOpacity);
    const QColor white(Qt::white);
    // In a style sheet min-height covers the contents only, so the field rule subtracts the
    // vertical padding twice and 2 for the two borders: a height of 30 with padding 6 would leave
    // 16. Where a focus border grows by 1 or 2 pixels, the padding shrinks by as much, so a widget
    // keeps its size. Keep such pairs in step.
    QString sheet;
    // Framed text fields: 1 px border, 2 px in the accent while focused; the padding gives way to the
    // thicker line so the text never moves.
    sheet += uR"(
QLineEdit {
  background: palette(base); color: palette(text);
  border: 1px solid %1; border-radius: %2px;
  padding: %3px %4px; min-height: %5px;
  selection-background-color: %6; selection-color: white;
}
QLineEdit:focus { border: 2px solid %6; padding: %7px %8px; }
QLineEdit:disabled { color: %9; }
QPlainTextEdit {
  background: palette(base); color: palette(text);
  border: 1px solid %1; border-radius: %2px; padding: 6px;
  selection-background-color: %6; selection-color: white;
}
QPlainTextEdit:focus { border: 2px solid %6; padding: 5px; }
QPlainTextEdit[tlRole="value"], QPlainTextEdit[tlRole="value"]:focus {
  background: transparent; border: none; padding: 0px;
}
)"_s.arg(css(border))
                 .arg(controlRadius)
                 .arg(fieldPaddingY)
                 .arg(fieldPaddingX)
                 .arg(fieldMinimumHeight - 2 * fieldPaddingY - 2)
                 .arg(css(ink))
                 .arg(fieldPaddingY - 1)
                 .arg(fieldPaddingX - 1)
                 .arg(css(quiet));
    // Every other push button: a quiet framed button in the palette's button colour. Focus shows as
    // the accent border alone, without the style's own focus rectangle inside it.
    sheet += uR"(
QPushButton {
  background: palette(button); color: palette(button-text);
  border: 1px solid %1; border-radius: %2px; padding: 7px 14px; outline: none;
}
QPushButton:hover { background: %3; }
QPushButton:pressed { background: %4; }
QPushButton:focus { border: 2px solid %5; padding: 6px 13px; }
QPushButton:disabled { color: %6; border-color: %7; }
QToolButton { border: none; border-radius: 6px; padding: 4px; background: transparent; }
QToolButton:hover { background: %8; }
QToolButton:focus { border: 1px solid %5; padding: 3px; }
)"_s.arg(css(withOpacity(text, 0.25)))
                 .arg(controlRadius)
                 .arg(css(palette.color(QPalette::Button).darker(104)))
                 .arg(css(palette.color(QPalette::Button).darker(112)))
                 .arg(css(ink))
                 .arg(css(quiet))
                 .arg(css(withOpacity(text, 0.12)))
                 .arg(css(withOpacity(text, 0.08)));
    // Check boxes drawn by the sheet, so the box shows on a dark palette too: a framed square like the
    // fields, filled with the accent and a white tick while checked.
    sheet += uR"(
QCheckBox { spacing: 8px; }
QCheckBox::indicator {
  width: 16px; height: 16px; border: 1px solid %1; border-radius: 4px; background: palette(base);
}
QCheckBox::indicator:hover, QCheckBox::indicator:focus { border-color: %2; }
QCheckBox::indicator:checked { background: %2; border-color: %2; image: url(:/theme/check.svg); }
QCheckBox::indicator:disabled { border-color: %3; }
QCheckBox::indicator:checked:disabled { background: %4; border-color: transparent; }
QCheckBox:disabled { color: %5; }
)"_s.arg(css(border))
                 .arg(css(ink))
                 .arg(css(withOpacity(text, 0.2)))
                 .arg(css(withOpacity(ink, primaryDisabledOpacity)))
                 .arg(css(quiet));
    // The filled accent button, with its pressed and disabled opacities.
    sheet += uR"(
QPushButton[tlRole="primary"] {
  background: %1; color: white; border: none; border-radius: %2px;
  padding: %3px %4px; font-weight: 600; outline: none;
}
QPushButton[tlRole="primary"]:focus { border: 2px solid %5; padding: %6px %7px; }
QPushButton[tlRole="primary"]:pressed { background: %8; color: %9; }
QPushButton[tlRole="primary"]:disabled { background: %10; color: %11; }
)"_s.arg(css(ink))
                 .arg(controlRadius)
                 .arg(primaryPaddingY)
                 .arg(primaryPaddingX)
                 .arg(css(withOpacity(inkText, 0.55)))
                 .arg(primaryPaddingY - 2)
                 .arg(primaryPaddingX - 2)
                 .arg(css(withOpacity(ink, primaryPressedOpacity)))
                 .arg(css(withOpacity(white, primaryPressedOpacity)))
                 .arg(css(withOpacity(ink, primaryDisabledOpacity)))
                 .arg(css(withOpacity(white, primaryDisabledOpacity)));
    // Links, destructive buttons, secondary text, tinted boxes, cards, dividers and the two columns.
    sheet += uR"(
QPushButton[tlRole="link"] {
  border: none; background: transparent; color: %1; padding: 2px 0px; text-align: left;
}
QPushButton[tlRole="link"]:hover, QPushButton[tlRole="link"]:focus { text-decoration: underline; }
QPushButton[tlRole="link"]:disabled { color: %2; }
QPushButton[tlRole="destructive"] { color: %3; }
QPushButton[tlRole="destructive"]:disabled { color: %2; }
QLabel[tlTone="secondary"], QCheckBox[tlTone="secondary"] { color: %2; }
QWidget[tlRole="tint"] { background: %4; border-radius: %5px; }
QWidget[tlRole="status"] { background: %6; }
QWidget[tlRole="card"] { background: palette(base); border-radius: %7px; }
QWidget[tlRole="outlined"] { background: palette(base); border: 1px solid %8; border-radius: %5px; }
QWidget[tlRole="sidebar"] { background: palette(window); }
QWidget[tlRole="detail"] { background: palette(base); }
QFrame[tlRole="divider"] { color: %8; }
QScrollArea[tlRole="plain"] { background: transparent; border: none; }
QScrollArea[tlRole="plain"] > QWidget > QWidget { background: transparent; }
QWidget[tlRole="tile"] { background: %9; border-radius: %10px; }
QWidget[tlRole="fill"] { background: %11; border-radius: %5px; }
)"_s.arg(css(inkText))
                 .arg(css(quiet))
                 .arg(css(isDark(palette) ? QColor::fromRgb(0xFF6B60) : QColor::fromRgb(0xC62828)))
                 .arg(css(withOpacity(ink, boxTint)))
                 .arg(boxRadius)
                 .arg(css(withOpacity(ink, statusTint)))
                 .arg(cardRadius)
                 .arg(css(withOpacity(text, 0.15)))
                 .arg(css(withOpacity(ink, tileTint)))
                 .arg(controlRadius)
                 .arg(css(withOpacity(text, fillOpacity)));
    // The segments of a segmented picker, the selected one in the accent; menu buttons framed like buttons.
    sheet += uR"(
QPushButton[tlRole="segment"] { padding: 5px 12px; }
QPushButton[tlRole="segment"]:checked { background: %1; color: %2; border: 1px solid %3; }
QPushButton[tlRole="segment"]:checked:disabled { background: %1; color: %5; border: 1px solid %4; }
QToolButton[tlRole="menu"] { border: 1px solid %6; border-radius: %7px; padding: 5px 12px; }
QToolButton[tlRole="menu"]:disabled { color: %5; border-color: %8; }
QToolButton[tlRole="menu"]::menu-indicator { subcontrol-position: right center; right: 4px; }
)"_s.arg(css(withOpacity(ink, navActiveTint)))
                 .arg(css(inkText))
                 .arg(css(withOpacity(ink, 0.6)))
                 .arg(css(withOpacity(text, 0.2)))
                 .arg(css(quiet))
                 .arg(css(withOpacity(text, 0.25)))
                 .arg(controlRadius)
                 .arg(css(withOpacity(text, 0.12)));
    // Most colours are now fixed numbers in the text; just the palette() entries still refer to
    // the widget's palette.
    return sheet;
}

void install(QWidget *root) {
    // Starts from the root's current palette and changes only the roles below. Text and Base, from
    // which the derived colours are computed, stay as they are, so running this again does not
    // shift the colours further.
    QPalette palette = root->palette();
    palette.setColor(QPalette::Highlight, accent());
    palette.setColor(QPalette::HighlightedText, Qt::white);
    palette.setColor(QPalette::Link, accentText(palette));
    palette.setColor(QPalette::PlaceholderText, secondaryText(palette));
    root->setPalette(palette);
    // Built from the adjusted palette. After a change of palette or contrast, call install() again
    // to refresh the computed colours.
    root->setStyleSheet(styleSheet(palette));
}

} // namespace tl::screens::theme
