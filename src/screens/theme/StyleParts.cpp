// SPDX-License-Identifier: GPL-3.0-or-later
#include "screens/theme/StyleParts.h"

#include "screens/theme/Theme.h"

#include <QPainter>
#include <QPainterPath>
#include <QVariant>
#include <QWidget>

#include <array>
#include <utility>

using namespace Qt::Literals::StringLiterals;

namespace tl::screens::style {

namespace {

// Reads the marks that widgets carry as dynamic properties, derives the theme's colours from a
// palette and paints the box that controls are built from. The table links roles to their text in
// both directions, for roleOf when reading a mark and nameOf when writing one. No state is kept
// here, but colours asks for the contrast setting at every call, so a change shows at the next
// painting.
const std::array<std::pair<Role, QLatin1StringView>, 16> roleNames{{
    {Role::primary, "primary"_L1},
    {Role::link, "link"_L1},
    {Role::destructive, "destructive"_L1},
    {Role::segment, "segment"_L1},
    {Role::menu, "menu"_L1},
    {Role::value, "value"_L1},
    {Role::plain, "plain"_L1},
    {Role::divider, "divider"_L1},
    {Role::tint, "tint"_L1},
    {Role::status, "status"_L1},
    {Role::card, "card"_L1},
    {Role::outlined, "outlined"_L1},
    {Role::sidebar, "sidebar"_L1},
    {Role::detail, "detail"_L1},
    {Role::tile, "tile"_L1},
    {Role::fill, "fill"_L1},
}};

} // namespace

// A null widget, a missing property and an unknown name all read as none. A role left out of the
// table would do so too, without any error.
Role roleOf(const QWidget *widget) {
    if (!widget)
        return Role::none;
    const QVariant value = widget->property(roleProperty);
    if (!value.isValid())
        return Role::none;
    const QString name = value.toString();
    for (const auto &[role, text] : roleNames)
        if (name == text)
            return role;
    return Role::none;
}

QString nameOf(Role role) {
    for (const auto &[known, text] : roleNames)
        if (known == role)
            return text.toString();
    return {};
}

// Both tones are values of one property, so setting one replaces the other. Without the property
// the text is empty and both tests fail.
bool isSecondary(const QWidget *widget) {
    return widget && widget->property(toneProperty).toString() == QLatin1StringView(secondaryTone);
}

bool isFailure(const QWidget *widget) {
    return widget && widget->property(toneProperty).toString() == QLatin1StringView(failureTone);
}

Colours colours(const QPalette &palette) {
    QPalette active = palette;
    // color(role) answers for the palette's current group, so the group is switched before any
    // lookup, on a copy that the theme's functions are given too.
    active.setCurrentColorGroup(QPalette::Active);
    Colours c;
    c.accent = theme::accent();
    c.accentText = theme::accentText(active);
    c.secondary = theme::secondaryText(active);
    c.failure = theme::failureText(active);
    c.text = active.color(QPalette::Text);
    c.base = active.color(QPalette::Base);
    c.window = active.color(QPalette::Window);
    c.button = active.color(QPalette::Button);
    c.buttonText = active.color(QPalette::ButtonText);
    c.fieldBorder = theme::withOpacity(c.text, theme::increasedContrast() ? theme::fieldBorderOpacityIncreased
                                                                          : theme::fieldBorderOpacity);
    c.dark = theme::isDark(active);
    return c;
}

void paint(QPainter *painter, const QRect &rect, const Box &box) {
    const bool bordered = box.border > 0 && box.borderColour.alpha() > 0;
    if (box.fill.style() == Qt::NoBrush && !bordered)
        return;
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing, box.radius > 0);
    painter->setPen(Qt::NoPen);
    const QRectF outer(rect);
    QPainterPath outline;
    outline.addRoundedRect(outer, box.radius, box.radius);
    // The fill reaches halfway under the border, so a translucent border shows some of what is behind.
    const qreal half = box.border / 2.0;
    QPainterPath under;
    const qreal underRadius = qMax(0.0, box.radius - half);
    under.addRoundedRect(outer.adjusted(half, half, -half, -half), underRadius, underRadius);
    // With a radius of 8 and a border of 2 the three outlines have radii 8, 7 and 6, which keeps
    // the ring evenly thick. A border wider than the radius gives square inner corners.
    const qreal inner = qMax(0, box.radius - box.border);
    QPainterPath inside;
    inside.addRoundedRect(outer.adjusted(box.border, box.border, -box.border, -box.border), inner, inner);
    // The border is laid over the fill's edge, so the fill has to come first.
    if (box.fill.style() != Qt::NoBrush)
        painter->fillPath(under, box.fill);
    if (bordered)
        painter->fillPath(outline.subtracted(inside), box.borderColour);
    painter->restore();
}

} // namespace tl::screens::style
