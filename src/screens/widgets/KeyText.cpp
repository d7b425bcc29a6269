// SPDX-License-Identifier: GPL-3.0-or-later
#include "screens/widgets/KeyText.h"

#include "screens/theme/Theme.h"

#include <QEvent>

#include <algorithm>

namespace tl::screens {

namespace {
// At least this many characters a line, however narrow the column.
constexpr int fewestPerLine = 8;
} // namespace

// Breaks a key into lines by counting characters, which works because the font is monospaced.
// lines does the arithmetic for any width; heightForWidth counts its result and lay joins it into
// the label's text, so the height asked for matches what is drawn. A new key, a resize or a font
// change each runs lay again.
KeyText::KeyText(QWidget *parent) : QLabel(parent) {
    setTextFormat(Qt::PlainText);
    setTextInteractionFlags(Qt::NoTextInteraction);
    setContextMenuPolicy(Qt::NoContextMenu);
    theme::text(this, TextStyle::monospaced);
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

void KeyText::setKey(const QString &key) {
    if (key == full)
        return;
    full = key;
    setAccessibleDescription(full);
    lay();
    updateGeometry();
}

QStringList KeyText::lines(int width) const {
    // An empty key has no lines, and leaving here also keeps count from being zero in the division
    // below.
    if (full.isEmpty())
        return {};
    // At least 1, since it is a divisor.
    const int advance = std::max(1, fontMetrics().horizontalAdvance(u'0'));
    const QMargins margins = contentsMargins();
    const int room = std::max(fewestPerLine, (width - margins.left() - margins.right()) / advance);
    // As few lines as fit, then all of one length: 64 characters in two lines of 32, not 50 and 14.
    const qsizetype count = (full.size() + room - 1) / room;
    // Rounded up, so only the last line can be shorter: 70 characters with room for 32 need 3
    // lines, of 24, 24 and 22.
    const qsizetype each = (full.size() + count - 1) / count;
    QStringList out;
    for (qsizetype at = 0; at < full.size(); at += each)
        out.append(full.mid(at, each));
    return out;
}

int KeyText::heightForWidth(int width) const {
    const QMargins margins = contentsMargins();
    return int(lines(width).size()) * fontMetrics().lineSpacing() + margins.top() + margins.bottom();
}

QSize KeyText::sizeHint() const {
    const QMargins margins = contentsMargins();
    const int width = fontMetrics().horizontalAdvance(full) + margins.left() + margins.right();
    return {width, heightForWidth(width)};
}

QSize KeyText::minimumSizeHint() const {
    const QMargins margins = contentsMargins();
    // The narrowest width at which the fewest characters a line still fit.
    const int width = fontMetrics().horizontalAdvance(u'0') * fewestPerLine + margins.left() + margins.right();
    return {width, heightForWidth(width)};
}

void KeyText::resizeEvent(QResizeEvent *event) {
    QLabel::resizeEvent(event);
    lay();
}

void KeyText::changeEvent(QEvent *event) {
    QLabel::changeEvent(event);
    // Another font changes the advance and line height, so both the breaks and the size hints are
    // out of date.
    if (event->type() == QEvent::FontChange) {
        lay();
        updateGeometry();
    }
}

void KeyText::lay() {
    const QString shown = lines(width()).join(u'\n');
    if (text() != shown)
        setText(shown);
}

} // namespace tl::screens
