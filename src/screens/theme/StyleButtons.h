// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The theme's push buttons (quiet, primary, link, destructive, segment) and tool buttons (flat, menu):
// how each looks in a state, how it is painted, and the size it asks for around its contents.

#include <QRect>
#include <QSize>

class QPainter;
class QProxyStyle;
class QStyleOption;
class QStyleOptionComplex;
class QWidget;

namespace tl::screens::style {

void drawPushButton(const QProxyStyle &style, const QStyleOption *option, QPainter *painter, const QWidget *widget);
QSize pushButtonSize(const QStyleOption *option, QSize contents, const QWidget *widget);
QRect pushButtonContents(const QStyleOption *option, const QWidget *widget);

void drawToolButton(const QProxyStyle &style, const QStyleOptionComplex *option, QPainter *painter,
                    const QWidget *widget);
QSize toolButtonSize(const QStyleOption *option, QSize contents, const QWidget *widget);

} // namespace tl::screens::style
