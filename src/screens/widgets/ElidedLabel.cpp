// SPDX-License-Identifier: GPL-3.0-or-later
#include "screens/widgets/ElidedLabel.h"

#include <QTextLayout>

using namespace Qt::Literals::StringLiterals;

namespace tl::screens {

// Shows as much of the stored text as the label has room for and recuts it whenever the text or
// the size changes. setFullText keeps the whole string and resizeEvent reacts to a new width; both
// go through cut, which asks fitted for the lines and hands them to QLabel joined by newlines. The
// size methods read the same state, so height and drawn text agree for a given width.
ElidedLabel::ElidedLabel(Qt::TextElideMode mode, QWidget *parent, int lines)
    : QLabel(parent), mode(mode), lines(std::max(1, lines)) {
    setTextFormat(Qt::PlainText);
    QSizePolicy policy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    policy.setHeightForWidth(this->lines > 1);
    setSizePolicy(policy);
}

void ElidedLabel::setFullText(const QString &text) {
    full = text;
    setToolTip(text);
    setAccessibleName(text);
    cut();
    // The hint depends on the whole text, so layouts must be told even when the cut text came out
    // the same.
    updateGeometry();
}

int ElidedLabel::shownLines() const { return text().isEmpty() ? 0 : int(text().count(u'\n')) + 1; }

QSize ElidedLabel::minimumSizeHint() const {
    const QMargins m = contentsMargins();
    const int height = fontMetrics().lineSpacing() * std::max<qsizetype>(1, shownLines()) + m.top() + m.bottom();
    return {fontMetrics().horizontalAdvance(u'…') * 4, lines > 1 ? height : QLabel::minimumSizeHint().height()};
}

QSize ElidedLabel::sizeHint() const {
    const QMargins m = contentsMargins();
    const int width = fontMetrics().horizontalAdvance(full) + m.left() + m.right() + 1;
    if (lines == 1)
        return {width, QLabel::sizeHint().height()};
    return {width, heightForWidth(width)};
}

int ElidedLabel::heightForWidth(int width) const {
    if (lines == 1)
        return QLabel::heightForWidth(width);
    const QMargins m = contentsMargins();
    // An empty result still counts as one line, so the label keeps a line's height.
    const qsizetype count = std::max<qsizetype>(1, fitted(width - m.left() - m.right()).size());
    return int(count) * fontMetrics().lineSpacing() + m.top() + m.bottom();
}

void ElidedLabel::resizeEvent(QResizeEvent *event) {
    QLabel::resizeEvent(event);
    cut();
}

QStringList ElidedLabel::fitted(int width) const {
    const QFontMetrics metrics = fontMetrics();
    if (lines == 1 || width <= 0)
        return {metrics.elidedText(full, mode, std::max(0, width))};
    // Laid out for this widget, as its text is drawn.
    QTextLayout layout(full, font(), this);
    QTextOption wrapping;
    wrapping.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(wrapping);
    QStringList shown;
    layout.beginLayout();
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(width);
        const QString words = full.mid(line.textStart(), line.textLength());
        // With lines at 3, this holds once two lines are stored, so the third takes all the
        // remaining text and ends the loop.
        if (shown.size() == lines - 1) {
            // The last line there is room for: the rest of the text, cut at its end when it goes on.
            shown.append(metrics.elidedText(full.mid(line.textStart()).simplified(), Qt::ElideRight, width));
            break;
        }
        shown.append(words.trimmed());
    }
    layout.endLayout();
    return shown;
}

void ElidedLabel::cut() {
    const QString shown = fitted(contentsRect().width()).join(u'\n');
    // Stops here when nothing changed, so a resize that leaves the cut alone does not set off
    // another layout round.
    if (text() == shown)
        return;
    const int before = shownLines();
    setText(shown);
    // Only another number of lines changes the wrapped height.
    if (lines > 1 && shownLines() != before)
        updateGeometry();
}

} // namespace tl::screens
