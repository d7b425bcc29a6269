// SPDX-License-Identifier: GPL-3.0-or-later
#include "screens/widgets/Spinner.h"

#include "screens/theme/Theme.h"

#include <QPainter>

using namespace Qt::Literals::StringLiterals;

namespace tl::screens {

namespace {
// Paints a faint ring with a brighter arc that a timer turns while the widget is shown. Each tick
// moves the angle on by step and asks for a repaint, so a full turn takes 360 / 30 = 12 ticks, or
// 600 ms.
constexpr int frameMs = 50;
constexpr int step = 30;
} // namespace

Spinner::Spinner(QWidget *parent, int size) : QWidget(parent), side(size) {
    setFixedSize(size, size);
    setAccessibleName(tr("In progress"));
    timer.setInterval(frameMs);
    connect(&timer, &QTimer::timeout, this, [this] {
        angle = (angle + step) % 360;
        update();
    });
}

void Spinner::showEvent(QShowEvent *event) {
    QWidget::showEvent(event);
    timer.start();
}

void Spinner::hideEvent(QHideEvent *event) {
    QWidget::hideEvent(event);
    timer.stop();
}

void Spinner::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // A side of 16 gives a pen of 2; below 12 the minimum of 1.5 applies.
    const qreal pen = std::max(1.5, side / 8.0);
    // The stroke is centred on the ring's outline, so without this inset its outer half would be
    // cut off.
    const QRectF ring = QRectF(rect()).adjusted(pen, pen, -pen, -pen);
    painter.setPen(QPen(theme::withOpacity(palette().color(QPalette::Text), 0.15), pen));
    painter.drawEllipse(ring);
    painter.setPen(QPen(theme::secondaryText(palette()), pen, Qt::SolidLine, Qt::RoundCap));
    // QPainter measures angles in sixteenths of a degree, counter-clockwise, so the minus sign
    // turns the arc clockwise.
    painter.drawArc(ring, -angle * 16, 100 * 16);
}

} // namespace tl::screens
