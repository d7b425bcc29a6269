// SPDX-License-Identifier: GPL-3.0-or-later
#include "screens/Style.h"

#include "screens/StyleButtons.h"
#include "screens/StyleFields.h"
#include "screens/StyleParts.h"
#include "screens/StylePolish.h"

#include <QCheckBox>
#include <QFrame>
#include <QPushButton>
#include <QStyleOption>
#include <QToolButton>

namespace tl::screens {

using look::Role;
using look::roleOf;

namespace {

// A style may be asked to draw without a widget. qobject_cast gives null for null, so these tests
// then answer false and the base style takes over.
bool isPushButton(const QWidget *widget) { return qobject_cast<const QPushButton *>(widget); }
bool isCheckBox(const QWidget *widget) { return qobject_cast<const QCheckBox *>(widget); }
// Both roles go without a frame: drawControl() paints none and subElementRect() reserves no room
// for one.
bool isPlain(const QWidget *widget) { return roleOf(widget) == Role::plain || roleOf(widget) == Role::value; }

} // namespace

Style::Style() = default;

// The base style goes first, so what look::polish() sets is not overwritten by it. unpolish()
// undoes the two in reverse order.
void Style::polish(QWidget *widget) {
    QProxyStyle::polish(widget);
    look::polish(widget);
}

void Style::unpolish(QWidget *widget) {
    look::unpolish(widget);
    QProxyStyle::unpolish(widget);
}

void Style::drawPrimitive(PrimitiveElement element, const QStyleOption *option, QPainter *painter,
                          const QWidget *widget) const {
    // Each case returns only when it has handled the widget. A break leads to the base style
    // below, so widgets this style does not claim keep their usual look.
    switch (element) {
    case PE_PanelLineEdit:
        if (look::framesLineEdit(widget))
            return look::drawLineEdit(option, painter);
        break;
    case PE_IndicatorCheckBox:
        if (isCheckBox(widget))
            return look::drawCheckIndicator(option, painter);
        break;
    case PE_Widget:
        // The result tells whether the widget's role had a box to draw; false leaves the element
        // to the base style.
        if (look::drawRoleBox(option, painter, widget))
            return;
        break;
    case PE_FrameFocusRect:
        // Buttons show focus in their border.
        if (isPushButton(widget) || qobject_cast<const QToolButton *>(widget))
            return;
        break;
    default: break;
    }
    QProxyStyle::drawPrimitive(element, option, painter, widget);
}

void Style::drawControl(ControlElement element, const QStyleOption *option, QPainter *painter,
                        const QWidget *widget) const {
    if (element == CE_PushButton && isPushButton(widget))
        return look::drawPushButton(*this, option, painter, widget);
    if (element == CE_CheckBoxLabel && isCheckBox(widget)) {
        // The text starts a pixel into the label's rectangle.
        QStyleOptionButton label;
        // The option is const and shared with the caller, so the shift is made on a copy. If the
        // cast fails, the copy keeps its default values.
        if (const auto *button = qstyleoption_cast<const QStyleOptionButton *>(option))
            label = *button;
        // Moves only the left edge: an indent of 1 turns a label 100 wide at x 24 into one 99 wide
        // at x 25.
        label.rect.adjust(look::checkLabelIndent, 0, 0, 0);
        return QProxyStyle::drawControl(element, &label, painter, widget);
    }
    if (element == CE_ShapedFrame) {
        if (look::framesTextEdit(widget))
            return look::drawTextEditFrame(option, painter);
        // Returning without drawing is what removes the frame.
        if (isPlain(widget))
            return;
        // The base style still draws the line; only its WindowText colour is replaced, again on a
        // copy of the option.
        if (roleOf(widget) == Role::divider) {
            QStyleOptionFrame line;
            if (const auto *frame = qstyleoption_cast<const QStyleOptionFrame *>(option))
                line = *frame;
            line.palette.setColor(QPalette::WindowText, look::dividerColour(option->palette));
            return QProxyStyle::drawControl(element, &line, painter, widget);
        }
    }
    QProxyStyle::drawControl(element, option, painter, widget);
}

void Style::drawComplexControl(ComplexControl control, const QStyleOptionComplex *option, QPainter *painter,
                               const QWidget *widget) const {
    // The widget test matters because another widget may draw a tool button control of its own,
    // and that one stays with the base style.
    if (control == CC_ToolButton && qobject_cast<const QToolButton *>(widget))
        return look::drawToolButton(*this, option, painter, widget);
    QProxyStyle::drawComplexControl(control, option, painter, widget);
}

QRect Style::subElementRect(SubElement element, const QStyleOption *option, const QWidget *widget) const {
    switch (element) {
    case SE_LineEditContents:
        if (look::framesLineEdit(widget))
            return look::lineEditContents(option);
        break;
    case SE_PushButtonContents:
        if (isPushButton(widget))
            return look::pushButtonContents(option, widget);
        break;
    case SE_ShapedFrameContents:
    case SE_FrameContents:
        if (look::framesTextEdit(widget)) {
            // The inset is taken off all four sides, which keeps the text clear of the frame that
            // drawControl() paints for the same widgets.
            const int inset = look::textEditInset();
            return option->rect.adjusted(inset, inset, -inset, -inset);
        }
        // No frame is painted for these, so the contents fill the whole rectangle.
        if (isPlain(widget))
            return option->rect;
        break;
    case SE_CheckBoxIndicator:
        // Centred vertically at the left edge: an indicator of 16 in a row 30 high would start 7
        // below the top.
        if (isCheckBox(widget))
            return QRect(option->rect.x(), option->rect.y() + (option->rect.height() - look::indicatorSize) / 2,
                         look::indicatorSize, look::indicatorSize);
        break;
    case SE_CheckBoxContents:
        // The contents start after the indicator and its gap, from the same constants that
        // pixelMetric() reports. Change them together, or the label and the box drift apart.
        if (isCheckBox(widget))
            return option->rect.adjusted(look::indicatorSize + look::checkSpacing, 0, 0, 0);
        break;
    default: break;
    }
    return QProxyStyle::subElementRect(element, option, widget);
}

int Style::pixelMetric(PixelMetric metric, const QStyleOption *option, const QWidget *widget) const {
    // Qt's own layout code asks for these metrics, so they must agree with the rectangles given by
    // subElementRect().
    if (isCheckBox(widget)) {
        if (metric == PM_IndicatorWidth || metric == PM_IndicatorHeight)
            return look::indicatorSize;
        if (metric == PM_CheckBoxLabelSpacing)
            return look::checkSpacing;
    }
    return QProxyStyle::pixelMetric(metric, option, widget);
}

QSize Style::sizeFromContents(ContentsType type, const QStyleOption *option, const QSize &contents,
                              const QWidget *widget) const {
    // These sizes have to leave room for what the matching look functions draw and for the
    // contents rectangles above; otherwise text gets clipped.
    switch (type) {
    case CT_LineEdit:
        if (look::framesLineEdit(widget))
            return look::lineEditSize(contents);
        break;
    case CT_PushButton:
        if (isPushButton(widget))
            return look::pushButtonSize(option, contents, widget);
        break;
    case CT_CheckBox:
        if (isCheckBox(widget))
            return look::checkBoxSize(option, contents);
        break;
    case CT_ToolButton:
        if (qobject_cast<const QToolButton *>(widget))
            return look::toolButtonSize(option, contents, widget);
        break;
    default: break;
    }
    return QProxyStyle::sizeFromContents(type, option, contents, widget);
}

} // namespace tl::screens
