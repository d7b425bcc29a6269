/*
 * Draws a sidebar row by hand and reports sizes that fit the drawing. The size hints and
 * paintEvent() share the same paddings, icon width and spacing, so a change to the layout has to
 * be made in all of them.
 */
#include "screens/NavRow.h"

#include "screens/Icons.h"
#include "screens/Theme.h"

#include <QPainter>
#include <QPainterPath>
#include <QStyle>
#include <QStyleOptionFocusRect>

namespace tl::screens {

namespace {
constexpr int spacing = 10;
} // namespace

NavRow::NavRow(const QString &symbol, const QString &title, QWidget *parent)
    : QAbstractButton(parent), symbol(symbol) {
    setText(title);
    setAccessibleName(title);
    setCheckable(true);
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

QSize NavRow::sizeHint() const {
    // Measured in the active row's weight, so that checking the row does not make its title
    // outgrow the hint.
    QFont bold = font();
    bold.setWeight(QFont::DemiBold);
    const QFontMetrics metrics(bold);
    const int height = std::max(theme::navIconWidth, metrics.height()) + 2 * theme::navPadding;
    return {2 * theme::navPadding + theme::navIconWidth + spacing + metrics.horizontalAdvance(text()), height};
}

QSize NavRow::minimumSizeHint() const {
    // Leaves the title out: a narrow row stays usable because paintEvent() elides the text.
    return {2 * theme::navPadding + theme::navIconWidth + spacing, sizeHint().height()};
}

void NavRow::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const bool active = isChecked();
    const QPalette &pal = palette();
    QColor ink = active ? theme::accentText(pal) : pal.color(QPalette::Text);
    // Comes last so that a disabled row looks disabled even while it is checked.
    if (!isEnabled())
        ink = theme::withOpacity(theme::secondaryText(pal), 0.7);

    QPainterPath shape;
    // Half a pixel in, so the focus line centred on this path falls mostly inside the widget.
    shape.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), theme::controlRadius, theme::controlRadius);
    if (active)
        painter.fillPath(shape, theme::withOpacity(theme::accent(), theme::navActiveTint));
    else if (isDown() || (underMouse() && isEnabled()))
        painter.fillPath(shape, theme::withOpacity(pal.color(QPalette::Text), 0.06));
    if (hasFocus()) {
        painter.setPen(QPen(theme::withOpacity(theme::accent(), 0.6), 1.5));
        painter.drawPath(shape);
    }

    const int iconSize = 18;
    const QRect iconFrame(theme::navPadding, (height() - iconSize) / 2, theme::navIconWidth, iconSize);
    const QPixmap image = icons::pixmap(symbol, ink, iconSize, devicePixelRatioF());
    // Centres the icon in its frame: in a 20-wide frame the 18-wide image starts 1 pixel in.
    painter.drawPixmap(iconFrame.x() + (theme::navIconWidth - iconSize) / 2, iconFrame.y(), image);

    QFont title = font();
    title.setWeight(active ? QFont::DemiBold : QFont::Normal);
    painter.setFont(title);
    painter.setPen(ink);
    const QRect textRect = rect().adjusted(theme::navPadding + theme::navIconWidth + spacing, 0, -theme::navPadding, 0);
    painter.drawText(textRect, Qt::AlignVCenter | Qt::AlignLeft,
                     QFontMetrics(title).elidedText(text(), Qt::ElideRight, textRect.width()));
}

} // namespace tl::screens
