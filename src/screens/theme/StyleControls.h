// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The controls that the platform's style would draw in its own look among the theme's: pickers at a
// field's height and radius with a chevron, their open list highlighted in the accent; thin scroll bars
// without arrow buttons, in the palette's colours; the check of a checkable list row drawn as the theme's
// check box; a splitter's handle as a plain line.

#include <QRect>
#include <QSize>
#include <QStyle>

class QPainter;
class QStyleOption;
class QStyleOptionComplex;
class QWidget;

namespace tl::screens::style {

inline constexpr int scrollBarExtent = 10;
inline constexpr int scrollBarSliderMinimum = 28;
// Room to take hold of a splitter's handle; a line of one pixel is drawn in its middle.
inline constexpr int splitterWidth = 5;

void drawComboBox(const QStyleOptionComplex *option, QPainter *painter);
QRect comboBoxSubControl(QStyle::SubControl control, const QStyleOptionComplex *option);
QSize comboBoxSize(QSize contents);
// Gives a picker's open list the accent as its highlight.
void polishPicker(QWidget *widget);

void drawScrollBar(const QStyleOptionComplex *option, QPainter *painter);
QRect scrollBarSubControl(QStyle::SubControl control, const QStyleOptionComplex *option);

// The check of a checkable list row, centred in the rectangle the view gives it.
void drawItemCheck(const QStyleOption *option, QPainter *painter);

void drawSplitterHandle(const QStyleOption *option, QPainter *painter);

} // namespace tl::screens::style
