// SPDX-License-Identifier: GPL-3.0-or-later
#include "screens/widgets/ElidedLabel.h"

namespace tl::screens {

ElidedLabel::ElidedLabel(Qt::TextElideMode mode, QWidget *parent) : QLabel(parent), mode(mode) {
    setTextFormat(Qt::PlainText);
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
}

void ElidedLabel::setFullText(const QString &text) {
    full = text;
    setToolTip(text);
    setAccessibleName(text);
    cut();
    updateGeometry();
}

QSize ElidedLabel::minimumSizeHint() const {
    return {fontMetrics().horizontalAdvance(u'…') * 4, QLabel::minimumSizeHint().height()};
}

QSize ElidedLabel::sizeHint() const {
    const QMargins m = contentsMargins();
    return {fontMetrics().horizontalAdvance(full) + m.left() + m.right() + 1, QLabel::sizeHint().height()};
}

void ElidedLabel::resizeEvent(QResizeEvent *event) {
    QLabel::resizeEvent(event);
    cut();
}

void ElidedLabel::cut() {
    const QString shown = fontMetrics().elidedText(full, mode, contentsRect().width());
    if (text() != shown)
        setText(shown);
}

} // namespace tl::screens
