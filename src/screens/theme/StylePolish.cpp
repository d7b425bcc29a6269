// SPDX-License-Identifier: GPL-3.0-or-later
#include "screens/theme/StylePolish.h"

#include "screens/theme/StyleFields.h"
#include "screens/theme/StyleParts.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QLabel>
#include <QList>
#include <QPlainTextEdit>
#include <QScrollArea>
#include <QVariant>

#include <initializer_list>
#include <optional>

namespace tl::screens::style {

namespace {

// Marks left on a polished widget: that its palette is ours, and how it filled its background before.
constexpr char paletteMark[] = "tlStylePalette";
constexpr char fillMark[] = "tlStyleAutoFill";

constexpr std::initializer_list<QPalette::ColorGroup> allGroups = {QPalette::Active, QPalette::Inactive,
                                                                   QPalette::Disabled};

// A field's placeholder: its text at half the opacity.
QColor placeholderOf(QColor text) {
    text.setAlpha((text.alpha() + 1) / 2);
    return text;
}

// Part of a button's face (the text of a choice card), which is disabled with the button.
bool insideButton(const QWidget *widget) {
    for (const QWidget *up = widget->parentWidget(); up; up = up->parentWidget())
        if (qobject_cast<const QAbstractButton *>(up))
            return true;
    return false;
}

// The text colours this widget's palette needs, as a palette with only those roles set.
std::optional<QPalette> textPalette(const QWidget *widget) {
    const Colours c = colours(widget->palette());
    QPalette palette;
    bool changed = false;
    const auto set = [&](QPalette::ColorGroup group, QPalette::ColorRole role, const QColor &colour) {
        palette.setColor(group, role, colour);
        changed = true;
    };
    if (qobject_cast<const QLabel *>(widget) || qobject_cast<const QCheckBox *>(widget)) {
        // Labels write in their foreground role, which is the button text inside a button; a check box
        // draws its square from the text colour, which stays.
        const bool label = qobject_cast<const QLabel *>(widget);
        const auto setText = [&](QPalette::ColorGroup group, const QColor &colour) {
            for (const QPalette::ColorRole role : {QPalette::WindowText, QPalette::ButtonText})
                set(group, role, colour);
            if (label)
                set(group, QPalette::Text, colour);
        };
        if (isSecondary(widget) || isFailure(widget))
            for (const QPalette::ColorGroup group : allGroups)
                setText(group, isFailure(widget) ? c.failure : c.secondary);
        else if (!label)
            setText(QPalette::Disabled, c.secondary);
        else if (!insideButton(widget))
            // A label is text to read, no control: a container disabled while an operation runs leaves
            // it as it is, and the busy state shows as the spinner beside it, not as grey text.
            for (const QPalette::ColorRole role : {QPalette::WindowText, QPalette::Text})
                set(QPalette::Disabled, role, widget->palette().color(QPalette::Active, role));
    } else if (framesLineEdit(widget) || qobject_cast<const QPlainTextEdit *>(widget)) {
        // A disabled line edit's text is secondary; a disabled text edit's stays readable.
        const QColor disabled = framesLineEdit(widget) ? c.secondary : c.text;
        set(QPalette::Disabled, QPalette::Text, disabled);
        for (const QPalette::ColorGroup group : allGroups)
            set(group, QPalette::PlaceholderText, placeholderOf(group == QPalette::Disabled ? disabled : c.text));
    }
    if (!changed)
        return std::nullopt;
    return palette;
}

void takePaletteBack(QWidget *widget) {
    if (!widget->property(paletteMark).toBool())
        return;
    widget->setProperty(paletteMark, QVariant());
    widget->setPalette(QPalette());
}

// The widgets whose own background a transparent role leaves out: the viewport of a plain or value
// scroll area or text edit, the content widget of a plain scroll area, and the viewport behind a
// framed text edit, whose frame draws the field's fill. A scroll area fills the content widget it is
// given, after that widget may have been polished, so the scroll area's own polish clears it too.
QList<QWidget *> unfilled(QWidget *widget) {
    QList<QWidget *> clear;
    if (auto *area = qobject_cast<QAbstractScrollArea *>(widget)) {
        const Role role = roleOf(area);
        if (role == Role::plain || role == Role::value || framesTextEdit(area))
            clear.append(area->viewport());
        auto *scroll = qobject_cast<QScrollArea *>(area);
        if (scroll && role == Role::plain && scroll->widget())
            clear.append(scroll->widget());
    }
    QWidget *viewport = widget->parentWidget();
    auto *scroll = viewport ? qobject_cast<QScrollArea *>(viewport->parentWidget()) : nullptr;
    if (scroll && scroll->viewport() == viewport && scroll->widget() == widget && roleOf(scroll) == Role::plain)
        clear.append(widget);
    return clear;
}

void restoreFill(QWidget *widget) {
    const QVariant before = widget->property(fillMark);
    if (!before.isValid())
        return;
    widget->setProperty(fillMark, QVariant());
    widget->setAutoFillBackground(before.toBool());
}

} // namespace

void polish(QWidget *widget) {
    if (qobject_cast<QAbstractButton *>(widget))
        widget->setAttribute(Qt::WA_Hover);
    takePaletteBack(widget);
    if (const std::optional<QPalette> palette = textPalette(widget)) {
        widget->setPalette(*palette);
        widget->setProperty(paletteMark, true);
    }
    for (QWidget *clear : unfilled(widget)) {
        if (!clear->property(fillMark).isValid())
            clear->setProperty(fillMark, clear->autoFillBackground());
        clear->setAutoFillBackground(false);
    }
}

void unpolish(QWidget *widget) {
    takePaletteBack(widget);
    for (QWidget *clear : unfilled(widget))
        restoreFill(clear);
}

} // namespace tl::screens::style
