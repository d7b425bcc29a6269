// SPDX-License-Identifier: GPL-3.0-or-later
#include "screens/widgets/SpacedLabel.h"

#include <QPainter>
#include <QTextLayout>

namespace tl::screens {

namespace {
// The width a label asks for before it is given one: wide enough for a short paragraph.
constexpr int preferredWidth = 360;
} // namespace

// QLabel keeps the text, font and alignment, while this class wraps, measures and paints the lines
// itself. lines() is the one place that breaks the text, so the height asked for and the lines
// painted agree.
SpacedLabel::SpacedLabel(const QString &text, int spacing, QWidget *parent) : QLabel(text, parent), spacing(spacing) {
    setTextFormat(Qt::PlainText);
    setWordWrap(true);
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

QList<std::pair<int, int>> SpacedLabel::lines(int width) const {
    QList<std::pair<int, int>> found;
    QTextLayout layout(text(), font(), this);
    QTextOption wrapping;
    wrapping.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(wrapping);
    layout.beginLayout();
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        // Margins wider than the label would make the width zero or negative, so at least one
        // pixel is used.
        line.setLineWidth(std::max(1, width));
        found.append({line.textStart(), line.textLength()});
    }
    layout.endLayout();
    return found;
}

int SpacedLabel::heightForWidth(int width) const {
    const QMargins m = contentsMargins();
    // Counts at least one line, so an empty label still has a line's height. Three lines with a
    // line spacing of 17, a spacing of 4 and no margins need 3 * 17 + 2 * 4 = 59 pixels.
    const int count = int(std::max<qsizetype>(1, lines(width - m.left() - m.right()).size()));
    return count * fontMetrics().lineSpacing() + (count - 1) * spacing + m.top() + m.bottom();
}

QSize SpacedLabel::sizeHint() const {
    const QMargins m = contentsMargins();
    // A text 120 pixels long asks for 121 and stays on one line; one of 500 asks for 360 and
    // wraps.
    const int width = std::min(preferredWidth, fontMetrics().horizontalAdvance(text()) + 1) + m.left() + m.right();
    return {width, heightForWidth(width)};
}

QSize SpacedLabel::minimumSizeHint() const {
    return {fontMetrics().averageCharWidth() * 8, fontMetrics().lineSpacing()};
}

void SpacedLabel::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    painter.setPen(palette().color(foregroundRole()));
    const QRect area = contentsRect();
    const QFontMetrics metrics = fontMetrics();
    int y = area.top();
    for (const auto &[start, length] : lines(area.width())) {
        // Drops the space left at the end of a wrapped line, which would push centred or
        // right-aligned words off their place.
        const QString words = text().mid(start, length).trimmed();
        const QRect line(area.left(), y, area.width(), metrics.lineSpacing());
        // Only the horizontal part of the alignment counts, as the lines start at the top of the
        // area. TextSingleLine keeps the painter from breaking a line that lines() has already
        // broken.
        painter.drawText(line, int(alignment() & Qt::AlignHorizontal_Mask) | Qt::AlignVCenter | Qt::TextSingleLine,
                         words);
        y += metrics.lineSpacing() + spacing;
    }
}

} // namespace tl::screens
