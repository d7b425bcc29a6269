// SPDX-License-Identifier: GPL-3.0-or-later
#include "screens/theme/Style.h"

#include "screens/theme/StyleButtons.h"
#include "screens/theme/StyleControls.h"
#include "screens/theme/StyleFields.h"
#include "screens/theme/StyleParts.h"
#include "screens/theme/StylePolish.h"

#include <QAbstractItemView>
#include <QCheckBox>
#include <QComboBox>
#include <QFrame>
#include <QPushButton>
#include <QStyleOption>
#include <QToolButton>

namespace tl::screens {

using style::Role;
using style::roleOf;

namespace {

// Lays the theme over the platform's style: the drawing and measuring overrides test the element
// and, where it matters, the widget's type or role, hand a match to the style:: functions and pass
// the rest to QProxyStyle. The class has no fields of its own; a look follows from the widget, the
// style option and its palette. Qt sizes a control, divides it into parts and paints it in
// separate calls, so a condition changed in one override has to change in its counterparts too, or
// contents and frame no longer line up.
bool isPushButton(const QWidget *widget) { return qobject_cast<const QPushButton *>(widget); }
bool isCheckBox(const QWidget *widget) { return qobject_cast<const QCheckBox *>(widget); }
// Both roles go without a frame: drawControl() paints none for them and subElementRect() reserves
// no room for one.
bool isPlain(const QWidget *widget) { return roleOf(widget) == Role::plain || roleOf(widget) == Role::value; }
// Like the casts above, this is false for a null widget, which matters because several overrides
// can be called without one.
bool isItemView(const QWidget *widget) { return qobject_cast<const QAbstractItemView *>(widget); }

} // namespace

Style::Style() = default;

// The base goes first so that the theme's settings land on top of what it sets.
void Style::polish(QWidget *widget) {
    QProxyStyle::polish(widget);
    style::polish(widget);
    style::polishPicker(widget);
}

// The reverse of polish(): the theme's changes come off before the base style undoes its own.
void Style::unpolish(QWidget *widget) {
    style::unpolish(widget);
    QProxyStyle::unpolish(widget);
}

void Style::drawPrimitive(PrimitiveElement element, const QStyleOption *option, QPainter *painter,
                          const QWidget *widget) const {
    // A case that returns has finished the drawing, while one that breaks leaves the element to
    // the base style below.
    switch (element) {
    case PE_PanelLineEdit:
        if (style::framesLineEdit(widget))
            return style::drawLineEdit(option, painter, widget);
        break;
    case PE_IndicatorCheckBox:
        if (isCheckBox(widget))
            return style::drawCheckIndicator(option, painter);
        break;
    // Needs no widget test: the element itself stands for the check of a list row.
    case PE_IndicatorItemViewItemCheck: return style::drawItemCheck(option, painter);
    case PE_PanelScrollAreaCorner: return; // what is behind shows, as it does under the bars
    case PE_Widget:
        // The result says whether a box was drawn; if not, the base style still gets its turn.
        if (style::drawRoleBox(option, painter, widget))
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
    // The type test leaves the platform's look to a widget that draws itself as a button without
    // being a QPushButton.
    if (element == CE_PushButton && isPushButton(widget))
        return style::drawPushButton(*this, option, painter, widget);
    if (element == CE_CheckBoxLabel && isCheckBox(widget)) {
        // The text starts a pixel into the label's rectangle.
        QStyleOptionButton label;
        // The option is const, so the label works on a copy of it.
        if (const auto *button = qstyleoption_cast<const QStyleOptionButton *>(option))
            label = *button;
        // Only the left edge moves, so the text loses that much width and its right edge stays
        // where it was.
        label.rect.adjust(style::checkLabelIndent, 0, 0, 0);
        return QProxyStyle::drawControl(element, &label, painter, widget);
    }
    if (element == CE_Splitter)
        return style::drawSplitterHandle(option, painter);
    // Themed text edits, frameless roles and dividers are handled here; any other frame falls
    // through to the base style.
    if (element == CE_ShapedFrame) {
        if (style::framesTextEdit(widget))
            return style::drawTextEditFrame(option, painter);
        if (isPlain(widget))
            return;
        if (roleOf(widget) == Role::divider) {
            QStyleOptionFrame line;
            if (const auto *frame = qstyleoption_cast<const QStyleOptionFrame *>(option))
                line = *frame;
            // The base style still draws the line. The colour is changed in a copy, so the
            // caller's option keeps its palette.
            line.palette.setColor(QPalette::WindowText, style::dividerColour(option->palette));
            return QProxyStyle::drawControl(element, &line, painter, widget);
        }
    }
    QProxyStyle::drawControl(element, option, painter, widget);
}

void Style::drawComplexControl(ComplexControl control, const QStyleOptionComplex *option, QPainter *painter,
                               const QWidget *widget) const {
    if (control == CC_ToolButton && qobject_cast<const QToolButton *>(widget))
        return style::drawToolButton(*this, option, painter, widget);
    // Pickers and scroll bars are chosen by control alone, here and in subControlRect(), so the
    // painted parts and the parts that answer the mouse come from the same theme.
    if (control == CC_ComboBox)
        return style::drawComboBox(option, painter);
    if (control == CC_ScrollBar)
        return style::drawScrollBar(option, painter);
    QProxyStyle::drawComplexControl(control, option, painter, widget);
}

QRect Style::subElementRect(SubElement element, const QStyleOption *option, const QWidget *widget) const {
    switch (element) {
    case SE_LineEditContents:
        // The same test as for PE_PanelLineEdit, so a field gets the theme's text area exactly
        // when it gets the theme's frame.
        if (style::framesLineEdit(widget))
            return style::lineEditContents(option, widget);
        break;
    case SE_PushButtonContents:
        if (isPushButton(widget))
            return style::pushButtonContents(option, widget);
        break;
    case SE_ShapedFrameContents:
    case SE_FrameContents:
        if (style::framesTextEdit(widget)) {
            // Leaves room for the frame on all four sides: an inset of 2 would turn 200 × 100 into
            // 196 × 96.
            const int inset = style::textEditInset();
            return option->rect.adjusted(inset, inset, -inset, -inset);
        }
        if (isPlain(widget))
            return option->rect;
        break;
    case SE_CheckBoxIndicator:
        // Centres the square vertically at the left edge. In a row 24 high, an indicator of 16
        // would start 4 pixels down.
        if (isCheckBox(widget))
            return QRect(option->rect.x(), option->rect.y() + (option->rect.height() - style::indicatorSize) / 2,
                         style::indicatorSize, style::indicatorSize);
        break;
    case SE_CheckBoxContents:
        // The label's area starts after the indicator and the gap, the same two values that
        // pixelMetric() reports.
        if (isCheckBox(widget))
            return option->rect.adjusted(style::indicatorSize + style::checkSpacing, 0, 0, 0);
        break;
    default: break;
    }
    return QProxyStyle::subElementRect(element, option, widget);
}

QRect Style::subControlRect(ComplexControl control, const QStyleOptionComplex *option, SubControl part,
                            const QWidget *widget) const {
    if (control == CC_ComboBox)
        return style::comboBoxSubControl(part, option);
    if (control == CC_ScrollBar)
        return style::scrollBarSubControl(part, option);
    return QProxyStyle::subControlRect(control, option, part, widget);
}

int Style::pixelMetric(PixelMetric metric, const QStyleOption *option, const QWidget *widget) const {
    // These three hold for every widget, or for none, so they are answered before the type tests.
    switch (metric) {
    case PM_ScrollBarExtent: return style::scrollBarExtent;
    case PM_ScrollBarSliderMin: return style::scrollBarSliderMinimum;
    case PM_SplitterWidth: return style::splitterWidth;
    default: break;
    }
    // Gives the checks of list rows the same square size as those of check boxes.
    if (isItemView(widget) && (metric == PM_IndicatorWidth || metric == PM_IndicatorHeight))
        return style::indicatorSize;
    // Has to agree with the check box rectangles in subElementRect(), because code that lays out
    // by metrics would otherwise place the label differently.
    if (isCheckBox(widget)) {
        if (metric == PM_IndicatorWidth || metric == PM_IndicatorHeight)
            return style::indicatorSize;
        if (metric == PM_CheckBoxLabelSpacing)
            return style::checkSpacing;
    }
    return QProxyStyle::pixelMetric(metric, option, widget);
}

QSize Style::sizeFromContents(ContentsType type, const QStyleOption *option, const QSize &contents,
                              const QWidget *widget) const {
    switch (type) {
    case CT_LineEdit:
        if (style::framesLineEdit(widget))
            return style::lineEditSize(contents);
        break;
    case CT_PushButton:
        // The size is the contents plus the padding that SE_PushButtonContents takes off again.
        if (isPushButton(widget))
            return style::pushButtonSize(option, contents, widget);
        break;
    case CT_CheckBox:
        if (isCheckBox(widget))
            return style::checkBoxSize(option, contents);
        break;
    case CT_ToolButton:
        if (qobject_cast<const QToolButton *>(widget))
            return style::toolButtonSize(option, contents, widget);
        break;
    // No type test, as in drawComplexControl(), so whatever is painted as a picker is also sized
    // as one.
    case CT_ComboBox: return style::comboBoxSize(contents);
    default: break;
    }
    return QProxyStyle::sizeFromContents(type, option, contents, widget);
}

} // namespace tl::screens
