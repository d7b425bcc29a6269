// SPDX-License-Identifier: GPL-3.0-or-later
#include "screens/widgets/ElidedButton.h"

#include "screens/theme/Theme.h"

#include <QPainter>

namespace tl::screens {

// Paints its text as one line that shrinks with an ellipsis. The size hints ask for the full text
// but allow squeezing, and add focusRoom to the height; paintEvent keeps the text out of that
// strip, picks the colour, and underlines what is left of the text on focus or hover.
ElidedButton::ElidedButton(const QString &text, QWidget *parent) : QAbstractButton(parent) {
    setText(text);
    setToolTip(text);
    setAccessibleName(text);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
    // Makes Qt repaint when the pointer enters or leaves, which the underline depends on.
    setAttribute(Qt::WA_Hover);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
}

QSize ElidedButton::sizeHint() const {
    const QFontMetrics metrics = fontMetrics();
    return {metrics.horizontalAdvance(text()) + 2, metrics.height() + focusRoom};
}

QSize ElidedButton::minimumSizeHint() const {
    const QFontMetrics metrics = fontMetrics();
    return {metrics.horizontalAdvance(u'…') * 4, metrics.height() + focusRoom};
}

void ElidedButton::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    const QFontMetrics metrics = fontMetrics();
    const QRect area = rect().adjusted(0, 0, 0, -focusRoom);
    QColor ink = palette().color(QPalette::Text);
    if (!isEnabled())
        ink = theme::secondaryText(palette());
    else if (isDown())
        ink = theme::withOpacity(ink, theme::primaryPressedOpacity);
    painter.setPen(ink);
    const QString shown = metrics.elidedText(text(), Qt::ElideRight, area.width());
    painter.drawText(area, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, shown);
    if (hasFocus() || underMouse()) {
        // Underlined while it has the keyboard or the pointer, as a link is.
        const int width = std::min(area.width(), metrics.horizontalAdvance(shown));
        // Centred text has its baseline at (height + ascent - descent) / 2, and the line runs two
        // pixels below it. With height 17, ascent 13 and descent 4 that is 13 + 2 = 15.
        const int y = area.top() + (area.height() + metrics.ascent() - metrics.descent()) / 2 + 2;
        painter.setPen(QPen(hasFocus() ? theme::accentText(palette()) : ink, 1));
        painter.drawLine(0, y, width, y);
    }
}

} // namespace tl::screens
