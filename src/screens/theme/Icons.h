// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The symbols the screens name ("folder.fill", "sparkles", …), each mapped to an icon of the desktop's
// theme where one fits, with the project's own drawing (data/icons, compiled in) as the fallback, so a
// machine without an icon theme still shows every one.

#include <QColor>
#include <QIcon>
#include <QList>
#include <QPixmap>
#include <QString>
#include <QStringView>

namespace tl::screens::icons {

// The icon for a symbol: the theme's, else ours drawn in the palette's text colour. An unknown name
// gives a null icon.
QIcon icon(QStringView symbol);
// Always our own drawing, in color: for the symbols that a screen shows tinted (the accent, the
// secondary colour, white on a badge).
QIcon tinted(QStringView symbol, const QColor &color);
// tinted() as a pixmap of size × size logical pixels for this device pixel ratio.
QPixmap pixmap(QStringView symbol, const QColor &color, int size, qreal ratio = 1.0);

// Every symbol of the table, and the freedesktop theme name it prefers (empty: ours only).
QList<QString> symbols();
QString themeName(QStringView symbol);
// Whether the project's own drawing of symbol is compiled in and renders.
bool hasDrawing(QStringView symbol);

} // namespace tl::screens::icons
