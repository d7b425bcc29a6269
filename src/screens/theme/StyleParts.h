// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// What the application's style draws with: the roles screens give widgets, the colours the theme derives
// from a palette, and the rounded box (a fill under a border) that fields, buttons and panels are made of.

#include <QBrush>
#include <QColor>
#include <QMargins>
#include <QPalette>
#include <QRect>

class QPainter;
class QWidget;

namespace tl::screens::style {

// The dynamic properties screens set, and their values.
inline constexpr char roleProperty[] = "tlRole";
inline constexpr char toneProperty[] = "tlTone";
inline constexpr char secondaryTone[] = "secondary";
inline constexpr char failureTone[] = "failure";

enum class Role {
    none,
    // Push buttons, and the menu tool button.
    primary,
    link,
    destructive,
    segment,
    menu,
    // Text edits and scroll areas drawn without frame or fill.
    value,
    plain,
    divider,
    // Boxes drawn as rounded fills.
    tint,
    status,
    card,
    outlined,
    sidebar,
    detail,
    tile,
    fill,
};

Role roleOf(const QWidget *widget);
QString nameOf(Role role);
bool isSecondary(const QWidget *widget);
bool isFailure(const QWidget *widget);

// The colours of the theme on one palette, from its active group whatever state the widget is in.
struct Colours {
    QColor accent;
    QColor accentText;
    QColor secondary;
    QColor text;
    QColor base;
    QColor window;
    QColor button;
    QColor buttonText;
    QColor fieldBorder;
    QColor failure;
    bool dark = false;
};
Colours colours(const QPalette &palette);

// A fill with a border inside the same rounded outline, and the room kept inside it.
struct Box {
    QBrush fill = Qt::NoBrush;
    int border = 0;
    QColor borderColour;
    int radius = 0;
    QMargins padding;
    QMargins inset() const { return padding + QMargins(border, border, border, border); }
};
void paint(QPainter *painter, const QRect &rect, const Box &box);

} // namespace tl::screens::style
