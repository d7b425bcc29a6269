// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The theme's framed fields (line edits, plain text edits), check boxes, and the boxes and lines screens
// mark with a role: how each is painted, and the room it keeps inside its frame.

#include <QColor>
#include <QPalette>
#include <QRect>
#include <QSize>

class QPainter;
class QStyleOption;
class QWidget;

namespace tl::screens::style {

// Whether the style frames this line edit (not the one inside a combo box or spin box).
bool framesLineEdit(const QWidget *widget);
// A field's box; nothing for a read-only line edit, which shows a value as text.
void drawLineEdit(const QStyleOption *option, QPainter *painter, const QWidget *widget);
QRect lineEditContents(const QStyleOption *option, const QWidget *widget);
QSize lineEditSize(QSize contents);

// A plain text edit is framed unless it shows a value.
bool framesTextEdit(const QWidget *widget);
void drawTextEditFrame(const QStyleOption *option, QPainter *painter);
int textEditInset();

inline constexpr int indicatorSize = 18;
inline constexpr int checkSpacing = 8;
inline constexpr int checkLabelIndent = 1;
// A check box's square at the option's top left; ticked when the option is on, unless tick is false.
void drawCheckIndicator(const QStyleOption *option, QPainter *painter, bool tick = true);
QSize checkBoxSize(const QStyleOption *option, QSize contents);

// A box role's fill; false when the widget has none.
bool drawRoleBox(const QStyleOption *option, QPainter *painter, const QWidget *widget);
QColor dividerColour(const QPalette &palette);

} // namespace tl::screens::style
