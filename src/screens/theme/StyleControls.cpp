// SPDX-License-Identifier: GPL-3.0-or-later
#include "screens/theme/StyleControls.h"

#include "screens/theme/Icons.h"
#include "screens/theme/StyleFields.h"
#include "screens/theme/StyleParts.h"
#include "screens/theme/Theme.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QPainter>
#include <QStyleOption>

using namespace Qt::Literals::StringLiterals;

namespace tl::screens::style {

namespace {

// Draws and measures combo boxes, scroll bars, the checks of list rows and splitter handles from
// the style option handed in, keeping no state between calls. Combo boxes and scroll bars turn the
// option's palette into theme colours, fill in a Box and leave the painting to paint. Drawing and
// sub-controls share their geometry: the chevron is centred in the rectangle comboBoxSubControl
// reports, and sliderSpan places both the slider that is drawn and the page areas around it.
constexpr int pickerArrowWidth = 34;
constexpr int pickerArrowSize = 12;
constexpr int pickerFocusBorder = 2;
constexpr int scrollBarInset = 2;
constexpr double sliderOpacity = 0.3;
constexpr double sliderHoverOpacity = 0.45;
constexpr double sliderPressedOpacity = 0.55;
constexpr double sliderIncreasedOpacity = 0.65;
constexpr int mixedBarHeight = 2;
constexpr int mixedBarInset = 4;

bool has(const QStyleOption *option, QStyle::StateFlag flag) { return option->state & flag; }

// Along the bar: the length and start of the part (x for a horizontal bar, y for a vertical one).
struct Span {
    int start = 0;
    int length = 0;
};

QRect along(const QStyleOptionSlider &bar, Span span) {
    const QRect r = bar.rect;
    return bar.orientation == Qt::Horizontal ? QRect(r.x() + span.start, r.y(), span.length, r.height())
                                             : QRect(r.x(), r.y() + span.start, r.width(), span.length);
}

// A range of 0 to 2900 with a page step of 100 on a 300 pixel groove gives 300 * 100 / 3000 = 10,
// raised to the minimum of 28. That leaves 272 pixels of travel, so position 1450 puts the start
// at 136.
Span sliderSpan(const QStyleOptionSlider &bar) {
    const int groove = bar.orientation == Qt::Horizontal ? bar.rect.width() : bar.rect.height();
    // Widened before subtracting, as the distance between two ints can exceed an int. With nothing
    // to scroll the slider fills the groove.
    const qint64 range = qint64(bar.maximum) - bar.minimum;
    if (range <= 0)
        return {0, groove};
    const qint64 visible = qMax(bar.pageStep, 1);
    int length = int(qint64(groove) * visible / (range + visible));
    // On a groove shorter than the minimum the lower bound drops to the groove's length, so the
    // slider cannot outgrow it and the travel left is zero, not negative.
    length = qBound(qMin(scrollBarSliderMinimum, groove), length, groove);
    const int start =
        QStyle::sliderPositionFromValue(bar.minimum, bar.maximum, bar.sliderPosition, groove - length, bar.upsideDown);
    return {start, length};
}

} // namespace

void drawComboBox(const QStyleOptionComplex *option, QPainter *painter) {
    const Colours c = colours(option->palette);
    Box box;
    box.fill = c.base;
    box.radius = theme::controlRadius;
    const bool focused = has(option, QStyle::State_HasFocus);
    box.border = focused ? pickerFocusBorder : 1;
    box.borderColour = focused ? c.accent : c.fieldBorder;
    if (!has(option, QStyle::State_Enabled))
        box.borderColour = theme::withOpacity(c.fieldBorder, theme::primaryDisabledOpacity);
    paint(painter, option->rect, box);
    const QRect arrow = comboBoxSubControl(QStyle::SC_ComboBoxArrow, option);
    // center() rounds down for an even size, hence the + 1: counted from the left of the 34 pixel
    // wide arrow, the centre is pixel 16 and the mark covers 11 to 22, with 11 pixels free on both
    // sides.
    const QRect mark(arrow.center().x() - pickerArrowSize / 2 + 1, arrow.center().y() - pickerArrowSize / 2 + 1,
                     pickerArrowSize, pickerArrowSize);
    const QColor tint = has(option, QStyle::State_Enabled)
                            ? c.secondary
                            : theme::withOpacity(c.secondary, theme::primaryDisabledOpacity);
    painter->drawPixmap(mark,
                        icons::pixmap(u"chevron.down", tint, pickerArrowSize, painter->device()->devicePixelRatioF()));
}

QRect comboBoxSubControl(QStyle::SubControl control, const QStyleOptionComplex *option) {
    const QRect r = option->rect;
    switch (control) {
    // right() is the last pixel inside, so + 1 gives the full width: a picker 100 wide from x 0
    // has its arrow at 66 to 99, and the edit field ends at 65.
    case QStyle::SC_ComboBoxArrow: return QRect(r.right() - pickerArrowWidth + 1, r.y(), pickerArrowWidth, r.height());
    case QStyle::SC_ComboBoxEditField: return r.adjusted(theme::fieldPaddingX + 1, 1, -pickerArrowWidth, -1);
    default: return r;
    }
}

QSize comboBoxSize(QSize contents) {
    return QSize(contents.width() + 2 * (theme::fieldPaddingX + 1) + pickerArrowWidth,
                 qMax(theme::fieldMinimumHeight, contents.height() + 2 * (theme::fieldPaddingY + 1)));
}

void polishPicker(QWidget *widget) {
    auto *picker = qobject_cast<QComboBox *>(widget);
    if (!picker)
        return;
    QAbstractItemView *list = picker->view();
    QPalette palette = list->palette();
    // The list keeps its other colours, and its disabled group's highlight.
    for (const QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive}) {
        palette.setColor(group, QPalette::Highlight, theme::accent());
        palette.setColor(group, QPalette::HighlightedText, Qt::white);
    }
    list->setPalette(palette);
}

void drawScrollBar(const QStyleOptionComplex *option, QPainter *painter) {
    const auto *bar = qstyleoption_cast<const QStyleOptionSlider *>(option);
    if (!bar || bar->maximum <= bar->minimum)
        return;
    const Colours c = colours(option->palette);
    // Hovering takes the larger opacity, so under increased contrast the slider stays at 0.65 and
    // does not fade to 0.45.
    double opacity = theme::increasedContrast() ? sliderIncreasedOpacity : sliderOpacity;
    if (bar->activeSubControls & QStyle::SC_ScrollBarSlider)
        opacity = has(option, QStyle::State_Sunken) ? sliderPressedOpacity : qMax(opacity, sliderHoverOpacity);
    Box slider;
    slider.fill = theme::withOpacity(c.text, opacity);
    QRect r = along(*bar, sliderSpan(*bar));
    r = bar->orientation == Qt::Horizontal ? r.adjusted(0, scrollBarInset, 0, -scrollBarInset)
                                           : r.adjusted(scrollBarInset, 0, -scrollBarInset, 0);
    slider.radius = qMin(r.width(), r.height()) / 2;
    paint(painter, r, slider);
}

QRect scrollBarSubControl(QStyle::SubControl control, const QStyleOptionComplex *option) {
    const auto *bar = qstyleoption_cast<const QStyleOptionSlider *>(option);
    if (!bar)
        return option->rect;
    const int groove = bar->orientation == Qt::Horizontal ? bar->rect.width() : bar->rect.height();
    // The three parts meet without gap or overlap: with a slider of length 28 at 136 on a 300
    // pixel groove, the page areas cover 0 to 135 and 164 to 299.
    const Span slider = sliderSpan(*bar);
    switch (control) {
    case QStyle::SC_ScrollBarGroove: return bar->rect;
    case QStyle::SC_ScrollBarSlider: return along(*bar, slider);
    case QStyle::SC_ScrollBarSubPage: return along(*bar, {0, slider.start});
    case QStyle::SC_ScrollBarAddPage:
        return along(*bar, {slider.start + slider.length, groove - slider.start - slider.length});
    default: return {}; // no arrow buttons, no first and last buttons
    }
}

void drawItemCheck(const QStyleOption *option, QPainter *painter) {
    // drawCheckIndicator paints at the top left of its rectangle whatever the size, so it is given
    // a copy whose rectangle is the centred square.
    QStyleOption square = *option;
    const QRect r = option->rect;
    square.rect = QRect(r.x() + (r.width() - indicatorSize) / 2, r.y() + (r.height() - indicatorSize) / 2,
                        indicatorSize, indicatorSize);
    if (!has(option, QStyle::State_NoChange))
        return drawCheckIndicator(&square, painter);
    // Some of what it stands for is ticked: the filled square with a bar.
    square.state = (square.state & ~QStyle::State_Off) | QStyle::State_On;
    drawCheckIndicator(&square, painter, false);
    // The bar is 18 - 2 * 4 = 10 pixels long and covers rows 8 and 9 of the square's 0 to 17, its
    // exact middle.
    const QRect bar(square.rect.x() + mixedBarInset, square.rect.center().y(), indicatorSize - 2 * mixedBarInset,
                    mixedBarHeight);
    painter->fillRect(bar, Qt::white);
}

void drawSplitterHandle(const QStyleOption *option, QPainter *painter) {
    const QRect r = option->rect;
    const bool across = option->state & QStyle::State_Horizontal; // side by side: a vertical line
    // In a handle 5 pixels thick the centre is pixel 2, with two pixels on each side.
    const QRect line =
        across ? QRect(r.center().x(), r.y(), 1, r.height()) : QRect(r.x(), r.center().y(), r.width(), 1);
    painter->fillRect(line, dividerColour(option->palette));
}

} // namespace tl::screens::style
