// SPDX-License-Identifier: GPL-3.0-or-later
#include "screens/theme/StyleFields.h"

#include "screens/theme/StyleParts.h"
#include "screens/theme/Theme.h"

#include <QAbstractSpinBox>
#include <QComboBox>
#include <QIcon>
#include <QLineEdit>
#include <QPainter>
#include <QPlainTextEdit>
#include <QStyleOption>

using namespace Qt::Literals::StringLiterals;

namespace tl::screens::style {

namespace {

// Paints line edits, plain text edits, check squares and role boxes, and works out the room they
// take. Each drawing function chooses a Box from the option's state or the widget's role and
// passes it to paint; line edits and text edits share the one from fieldBox. Sizes and insets
// count a one pixel border whatever the focus, and paint keeps borders inside the rectangle, so
// gaining focus moves no text.
constexpr int focusBorder = 2;
// The text's room inside a line edit's frame: the same whether the border is thin or thick.
constexpr QMargins fieldInset(theme::fieldPaddingX + 1, theme::fieldPaddingY + 1, theme::fieldPaddingX + 1,
                              theme::fieldPaddingY + 1);
// What is left of the minimum height inside the inset; lineEditSize adds the inset back, so a
// short text ends up at exactly fieldMinimumHeight.
constexpr int fieldContentsMinimumHeight = theme::fieldMinimumHeight - 2 * (theme::fieldPaddingY + 1);
constexpr int textEditPadding = 6;
constexpr int checkRadius = 4;
constexpr double checkDisabledBorderOpacity = 0.2;
constexpr double lineOpacity = 0.15;
const QString tickDrawing = u":/theme/check.svg"_s;

bool has(const QStyleOption *option, QStyle::StateFlag flag) { return option->state & flag; }

Box fieldBox(const QStyleOption *option) {
    const Colours c = colours(option->palette);
    Box box;
    box.fill = c.base;
    box.radius = theme::controlRadius;
    const bool focused = has(option, QStyle::State_HasFocus);
    box.border = focused ? focusBorder : 1;
    box.borderColour = focused ? c.accent : c.fieldBorder;
    return box;
}

} // namespace

// A null widget fails the first cast, so its parent is never asked for. Only the direct parent
// counts.
bool framesLineEdit(const QWidget *widget) {
    return qobject_cast<const QLineEdit *>(widget) && !qobject_cast<const QComboBox *>(widget->parentWidget()) &&
           !qobject_cast<const QAbstractSpinBox *>(widget->parentWidget());
}

void drawLineEdit(const QStyleOption *option, QPainter *painter, const QWidget *widget) {
    const auto *edit = qobject_cast<const QLineEdit *>(widget);
    if (edit && edit->isReadOnly())
        return;
    paint(painter, option->rect, fieldBox(option));
}

// A read-only edit loses the side insets but keeps those at top and bottom, so its text sits as
// high as that of an editable one.
QRect lineEditContents(const QStyleOption *option, const QWidget *widget) {
    const auto *edit = qobject_cast<const QLineEdit *>(widget);
    if (edit && edit->isReadOnly())
        // A value lines up with the text around it.
        return option->rect.marginsRemoved(QMargins(0, fieldInset.top(), 0, fieldInset.bottom()));
    return option->rect.marginsRemoved(fieldInset);
}

QSize lineEditSize(QSize contents) {
    return QSize(contents.width(), qMax(contents.height(), fieldContentsMinimumHeight)).grownBy(fieldInset);
}

bool framesTextEdit(const QWidget *widget) {
    return qobject_cast<const QPlainTextEdit *>(widget) && roleOf(widget) != Role::value;
}

void drawTextEditFrame(const QStyleOption *option, QPainter *painter) {
    paint(painter, option->rect, fieldBox(option));
}

// 6 pixels of padding and 1 of border; the 2 pixel focus border takes its extra pixel from the
// padding.
int textEditInset() { return textEditPadding + 1; }

// Later choices override earlier ones: hover or focus colours the border, checked takes over fill
// and border, and disabled comes last, so a disabled square shows no accent border under the
// pointer.
void drawCheckIndicator(const QStyleOption *option, QPainter *painter, bool tick) {
    const Colours c = colours(option->palette);
    const bool enabled = has(option, QStyle::State_Enabled);
    const bool checked = has(option, QStyle::State_On);
    Box box;
    box.radius = checkRadius;
    box.border = 1;
    box.fill = c.base;
    box.borderColour = c.fieldBorder;
    if (has(option, QStyle::State_MouseOver) || has(option, QStyle::State_HasFocus))
        box.borderColour = c.accent;
    if (checked)
        box.fill = box.borderColour = c.accent;
    if (!enabled)
        box.borderColour = theme::withOpacity(c.text, checkDisabledBorderOpacity);
    if (checked && !enabled) {
        box.fill = theme::withOpacity(c.accent, theme::primaryDisabledOpacity);
        // paint skips a border with no alpha, so the faded fill has no ring around it.
        box.borderColour = Qt::transparent;
    }
    const QRect square(option->rect.topLeft(), QSize(indicatorSize, indicatorSize));
    paint(painter, square, box);
    if (checked && tick) {
        const QIcon drawing(tickDrawing);
        const QRect inside = square.adjusted(1, 1, -1, -1);
        drawing.paint(painter, inside);
    }
}

// Without text or icon the size is that of the bare square. Otherwise contents of 60 by 14 give 60
// + 18 + 8 = 86 by 18.
QSize checkBoxSize(const QStyleOption *option, QSize contents) {
    const auto *button = qstyleoption_cast<const QStyleOptionButton *>(option);
    if (!button || (button->text.isEmpty() && button->icon.isNull()))
        return QSize(indicatorSize, indicatorSize);
    return QSize(contents.width() + indicatorSize + checkSpacing, qMax(contents.height(), indicatorSize));
}

// What a case leaves unset keeps the Box defaults, so status, sidebar and detail have square
// corners and only outlined has a border.
bool drawRoleBox(const QStyleOption *option, QPainter *painter, const QWidget *widget) {
    const Colours c = colours(option->palette);
    Box box;
    switch (roleOf(widget)) {
    case Role::tint:
        box.fill = theme::withOpacity(c.accent, theme::boxTint);
        box.radius = theme::boxRadius;
        break;
    case Role::status: box.fill = theme::withOpacity(c.accent, theme::statusTint); break;
    case Role::card:
        box.fill = c.base;
        box.radius = theme::cardRadius;
        break;
    case Role::outlined:
        box.fill = c.base;
        box.border = 1;
        box.borderColour = dividerColour(option->palette);
        box.radius = theme::boxRadius;
        break;
    case Role::sidebar: box.fill = c.window; break;
    case Role::detail: box.fill = c.base; break;
    case Role::tile:
        box.fill = theme::withOpacity(c.accent, theme::tileTint);
        box.radius = theme::controlRadius;
        break;
    case Role::fill:
        box.fill = theme::withOpacity(c.text, theme::fillOpacity);
        box.radius = theme::boxRadius;
        break;
    // Reached for none, the button roles, value, plain and divider. Nothing has been painted by
    // then, so the caller is free to draw something else.
    default: return false;
    }
    paint(painter, option->rect, box);
    return true;
}

// colours reads the active group, so the line looks the same on a disabled widget or in an
// inactive window.
QColor dividerColour(const QPalette &palette) { return theme::withOpacity(colours(palette).text, lineOpacity); }

} // namespace tl::screens::style
