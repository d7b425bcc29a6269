// SPDX-License-Identifier: GPL-3.0-or-later
#include "screens/theme/StyleButtons.h"

#include "screens/theme/StyleParts.h"
#include "screens/theme/Theme.h"

#include <QPainter>
#include <QProxyStyle>
#include <QPushButton>
#include <QStyleOptionButton>
#include <QStyleOptionToolButton>

namespace tl::screens::style {

namespace {

// Quiet buttons: their border, and the fill under the pointer and while pressed.
constexpr double buttonBorderOpacity = 0.25;
constexpr double disabledBorderOpacity = 0.12;
// Percentages for QColor::darker(), where a higher number is darker: 104 takes a brightness of 208
// down to 200.
constexpr int hoverDarker = 104;
constexpr int pressedDarker = 112;
// The looks take this width out of the padding where the label must not move when focus arrives.
constexpr int focusBorder = 2;
// A quiet button is as tall as a primary one (its border and padding make the primary's padding), so that
// buttons side by side stand at one height.
constexpr QMargins buttonPadding(14, theme::primaryPaddingY - 1, 14, theme::primaryPaddingY - 1);
// Stays the same whether the segment is focused, selected or neither.
constexpr QMargins segmentPadding(12, 5, 12, 5);
// The primary button's focus ring over its fill.
constexpr double primaryFocusOpacity = 0.55;
constexpr QMargins primaryPadding(theme::primaryPaddingX, theme::primaryPaddingY, theme::primaryPaddingX,
                                  theme::primaryPaddingY);
// No side padding, so a link's text starts at the very edge of its widget.
constexpr QMargins linkPadding(0, 2, 0, 2);
// A selected segment.
constexpr double segmentBorderOpacity = 0.6;
constexpr double segmentDisabledBorderOpacity = 0.2;
// Written without an alpha byte, which is fine because QColor::fromRgb() ignores alpha and gives
// an opaque colour.
constexpr QRgb destructiveLight = 0xC62828;
constexpr QRgb destructiveDark = 0xFF6B60;
// Tool buttons: flat, tinted under the pointer.
constexpr int toolRadius = 6;
constexpr int toolPadding = 4;
constexpr double toolHoverOpacity = 0.08;
constexpr QMargins menuPadding(12, 5, 12, 5);
// The menu button's arrow, kept this far from the right edge.
constexpr int menuArrowRight = 6;
// Room around a tool button's contents that its own size hint leaves out.
constexpr QSize toolSlack(3, 3);

// What a button looks like in one state. Sizing, contents rectangle and painting all derive it
// through the same functions, which keeps the three in step. The left flag marks a label that is
// laid out here and not by the base style.
struct Look {
    Box box;
    QColor text;
    bool bold = false;
    bool underline = false;
    bool left = false;
};

bool has(const QStyleOption *option, QStyle::StateFlag flag) { return option->state & flag; }

// Serves the quiet, destructive and segment buttons, and any role that pushLook() does not single
// out. Later steps override earlier ones, so their order decides which state wins.
Look quietLook(const QStyleOption *option, const Colours &c, Role role) {
    const bool enabled = has(option, QStyle::State_Enabled);
    const bool focused = has(option, QStyle::State_HasFocus);
    Look look;
    look.box.radius = theme::controlRadius;
    look.box.border = focused ? focusBorder : 1;
    look.box.borderColour = focused ? c.accent : theme::withOpacity(c.text, buttonBorderOpacity);
    // Whatever the border gains, the padding loses: at the sides 1 + 14 unfocused and 2 + 13
    // focused both make 15, so the label does not shift with focus.
    look.box.padding =
        buttonPadding - QMargins(look.box.border - 1, look.box.border - 1, look.box.border - 1, look.box.border - 1);
    // Comes after the focus colour so that a disabled button never shows the accent.
    if (!enabled)
        look.box.borderColour = theme::withOpacity(c.text, disabledBorderOpacity);
    QColor fill = c.button;
    // Pressed is tested before hover, because a button held down usually has the pointer over it
    // as well.
    if (enabled && has(option, QStyle::State_Sunken))
        fill = fill.darker(pressedDarker);
    else if (enabled && has(option, QStyle::State_MouseOver))
        fill = fill.darker(hoverDarker);
    look.box.fill = fill;
    look.text = enabled ? c.buttonText : c.secondary;
    // A disabled destructive button keeps the secondary colour like any other.
    if (role == Role::destructive && enabled)
        look.text = QColor::fromRgb(c.dark ? destructiveDark : destructiveLight);
    if (role == Role::segment) {
        // The segment's own padding holds while focused; only the border grows.
        look.box.padding = segmentPadding;
        // Selection replaces the fill, border and text chosen above, so hover, press and focus
        // make no difference to a selected segment.
        if (has(option, QStyle::State_On)) {
            look.box.fill = theme::withOpacity(c.accent, theme::navActiveTint);
            look.box.border = 1;
            look.box.borderColour = enabled ? theme::withOpacity(c.accent, segmentBorderOpacity)
                                            : theme::withOpacity(c.text, segmentDisabledBorderOpacity);
            look.text = enabled ? c.accentText : c.secondary;
        }
    }
    return look;
}

// The look of the accent-filled button. Hover has no look of its own here; focus adds a ring, and
// press or disabling fades the whole.
Look primaryLook(const QStyleOption *option, const Colours &c) {
    const bool enabled = has(option, QStyle::State_Enabled);
    Look look;
    look.bold = true;
    look.box.radius = theme::controlRadius;
    look.box.padding = primaryPadding;
    if (has(option, QStyle::State_HasFocus)) {
        look.box.border = focusBorder;
        look.box.borderColour = theme::withOpacity(c.accentText, primaryFocusOpacity);
        // The ring's 2 pixels come out of the padding on each side, so neither the label nor the
        // size hint moves when focus arrives.
        look.box.padding -= QMargins(focusBorder, focusBorder, focusBorder, focusBorder);
    }
    // One opacity fades both fill and text. Disabled is tested first and so wins over pressed.
    double opacity = 1;
    if (!enabled)
        opacity = theme::primaryDisabledOpacity;
    else if (has(option, QStyle::State_Sunken))
        opacity = theme::primaryPressedOpacity;
    look.box.fill = theme::withOpacity(c.accent, opacity);
    look.text = theme::withOpacity(Qt::white, opacity);
    return look;
}

Look linkLook(const QStyleOption *option, const Colours &c) {
    const bool enabled = has(option, QStyle::State_Enabled);
    Look look;
    look.left = true;
    look.box.padding = linkPadding;
    look.text = enabled ? c.accentText : c.secondary;
    // With no border to show focus, the underline does it, as it does for hover.
    look.underline = enabled && (has(option, QStyle::State_MouseOver) || has(option, QStyle::State_HasFocus));
    return look;
}

Look pushLook(const QStyleOption *option, const QWidget *widget) {
    const Colours c = colours(option->palette);
    // Destructive and segment take the default branch, where quietLook() tells them apart by the
    // role passed on.
    switch (const Role role = roleOf(widget)) {
    case Role::primary: return primaryLook(option, c);
    case Role::link: return linkLook(option, c);
    default: return quietLook(option, c, role);
    }
}

Look toolLook(const QStyleOption *option, const QWidget *widget) {
    const Colours c = colours(option->palette);
    const bool enabled = has(option, QStyle::State_Enabled);
    Look look;
    // Set before the role is looked at, so menu buttons get the hover tint as well as flat ones.
    if (enabled && has(option, QStyle::State_MouseOver))
        look.box.fill = theme::withOpacity(c.text, toolHoverOpacity);
    if (roleOf(widget) == Role::menu) {
        // Framed like a quiet button; the frame stays as it is while focused.
        look.box.radius = theme::controlRadius;
        look.box.border = 1;
        look.box.borderColour = theme::withOpacity(c.text, enabled ? buttonBorderOpacity : disabledBorderOpacity);
        look.box.padding = menuPadding;
        look.text = enabled ? option->palette.color(QPalette::ButtonText) : c.secondary;
        return look;
    }
    look.box.radius = toolRadius;
    look.text = option->palette.color(QPalette::ButtonText);
    if (has(option, QStyle::State_HasFocus)) {
        look.box.border = 1;
        look.box.borderColour = c.accent;
    }
    // Border and padding together stay at 4: 0 + 4 without focus, 1 + 3 with it, so the icon keeps
    // its place.
    const int pad = toolPadding - look.box.border;
    look.box.padding = QMargins(pad, pad, pad, pad);
    return look;
}

// Takes the font by value, so the caller's font stays as it is.
QFont boldOf(QFont font) {
    font.setWeight(QFont::DemiBold);
    return font;
}

} // namespace

// Removes the same inset that drawPushButton() removes for its label and pushButtonSize() adds to
// the hint.
QRect pushButtonContents(const QStyleOption *option, const QWidget *widget) {
    return option->rect.marginsRemoved(pushLook(option, widget).box.inset());
}

void drawPushButton(const QProxyStyle &style, const QStyleOption *option, QPainter *painter, const QWidget *widget) {
    const auto *button = qstyleoption_cast<const QStyleOptionButton *>(option);
    // An option of another type has no text or icon to draw, so nothing is painted, not even the
    // box.
    if (!button)
        return;
    const Look look = pushLook(option, widget);
    paint(painter, option->rect, look.box);

    QStyleOptionButton label(*button);
    label.rect = option->rect.marginsRemoved(look.box.inset());
    // The label stays in place while pressed or checked.
    label.state &= ~(QStyle::State_Sunken | QStyle::State_On);
    // Only the current colour group is changed, since the label is drawn in that one.
    label.palette.setColor(label.palette.currentColorGroup(), QPalette::ButtonText, look.text);
    QFont font = painter->font();
    if (look.bold)
        font = boldOf(font);
    font.setUnderline(look.underline);
    // The option's metrics belong to the font it came with; they have to follow the bold or
    // underlined one, or the label would be laid out with the wrong widths.
    label.fontMetrics = QFontMetrics(font);
    painter->save();
    painter->setFont(font);
    // Links are laid out by hand, icon first and then text, so that they begin at the left edge.
    if (look.left) {
        int flags = Qt::AlignLeft | Qt::AlignVCenter | Qt::TextShowMnemonic;
        // The ampersand of a shortcut is never shown as a character; this also drops its underline
        // when the style does not want one.
        if (!style.styleHint(QStyle::SH_UnderlineShortcut, button, widget))
            flags |= Qt::TextHideMnemonic;
        QRect textRect = label.rect;
        if (!button->icon.isNull()) {
            constexpr int iconSpacing = 4;
            const QIcon::Mode mode = button->state & QStyle::State_Enabled ? QIcon::Normal : QIcon::Disabled;
            const QPixmap pixmap = button->icon.pixmap(button->iconSize, painter->device()->devicePixelRatio(), mode);
            // Positions are in logical pixels, so the pixmap's size is converted: 32 device pixels
            // at a ratio of 2 count as 16.
            const QSize shown = pixmap.deviceIndependentSize().toSize();
            const QPoint at(textRect.x(), textRect.y() + (textRect.height() - shown.height()) / 2);
            painter->drawPixmap(QRect(at, shown), pixmap);
            // After an icon 16 wide the text starts 20 further right. setLeft() keeps the right
            // edge, so the text area shrinks and does not slide out of the button.
            textRect.setLeft(textRect.left() + shown.width() + iconSpacing);
        }
        style.drawItemText(painter, textRect, flags, label.palette, button->state & QStyle::State_Enabled, button->text,
                           QPalette::ButtonText);
    } else {
        // Goes to the base style directly, with the rectangle, colour and metrics prepared above.
        style.baseStyle()->drawControl(QStyle::CE_PushButtonLabel, &label, painter, widget);
    }
    painter->restore();
}

QSize pushButtonSize(const QStyleOption *option, QSize contents, const QWidget *widget) {
    const auto *button = qstyleoption_cast<const QStyleOptionButton *>(option);
    const Look look = pushLook(option, widget);
    QSize size = contents;
    if (look.bold && button && widget) {
        // The contents were measured in the widget's font; the label is drawn in its bold.
        const QSize plain = QFontMetrics(widget->font()).size(Qt::TextShowMnemonic, button->text);
        const QSize bold = QFontMetrics(boldOf(widget->font())).size(Qt::TextShowMnemonic, button->text);
        // Adds only the difference between the two measurements: text 40 wide that grows to 43 in
        // bold adds 3. The height may grow but never shrinks.
        size += QSize(bold.width() - plain.width(), qMax(0, bold.height() - plain.height()));
    }
    // A button without an icon is as tall as one with: buttons side by side stand at one height.
    if (button && roleOf(widget) != Role::link)
        size.setHeight(qMax(size.height(), button->iconSize.height()));
    // A quiet button adds 15 on either side, so contents 60 wide ask for 90.
    return size.grownBy(look.box.inset());
}

void drawToolButton(const QProxyStyle &style, const QStyleOptionComplex *option, QPainter *painter,
                    const QWidget *widget) {
    const auto *tool = qstyleoption_cast<const QStyleOptionToolButton *>(option);
    if (!tool)
        return;
    const Look look = toolLook(option, widget);
    paint(painter, option->rect, look.box);
    QStyleOptionToolButton label(*tool);
    // The label gets what the inset leaves, matching the inset that toolButtonSize() adds.
    label.rect = option->rect.marginsRemoved(look.box.inset());
    label.state &= ~(QStyle::State_Sunken | QStyle::State_On);
    label.palette.setColor(label.palette.currentColorGroup(), QPalette::ButtonText, look.text);
    style.baseStyle()->drawControl(QStyle::CE_ToolButtonLabel, &label, painter, widget);
    const bool menu = tool->features & QStyleOptionToolButton::HasMenu;
    // The arrow is for buttons whose menu belongs to the whole button; one with a separate menu
    // part gets none here.
    if (menu && !(tool->features & QStyleOptionToolButton::MenuButtonPopup)) {
        const int size = style.pixelMetric(QStyle::PM_MenuButtonIndicator, tool, widget);
        QStyleOption arrow(*tool);
        const QRect &rect = option->rect;
        // QRect::right() is the last pixel inside, hence the + 1. For a button 100 wide and an
        // arrow of 8, x is 99 - 6 - 8 + 1 = 86, so the arrow covers 86 to 93 and leaves 6 pixels
        // free.
        arrow.rect = QRect(rect.right() - menuArrowRight - size + 1, rect.center().y() - size / 2, size, size);
        style.baseStyle()->drawPrimitive(QStyle::PE_IndicatorArrowDown, &arrow, painter, widget);
    }
}

// Contents of 20 × 20 become 23 × 23 with the slack, and a flat button's inset of 4 on each side
// makes that 31 × 31.
QSize toolButtonSize(const QStyleOption *option, QSize contents, const QWidget *widget) {
    return (contents + toolSlack).grownBy(toolLook(option, widget).box.inset());
}

} // namespace tl::screens::style
