// SPDX-License-Identifier: GPL-3.0-or-later
#include "screens/widgets/ValueText.h"
#include "screens/theme/StyleParts.h"
#include "screens/theme/Theme.h"

#include <QAbstractTextDocumentLayout>
#include <QEvent>
#include <QTextBlock>

using namespace Qt::Literals::StringLiterals;

namespace tl::screens {

// Shows a selectable, read-only value in a text edit that is as tall as its wrapped lines, up to
// maximumLines, and scrolls beyond that. A new value, a resize and a font change each lead to
// fit(), which counts the lines and fixes the height that sizeHint() then reports. The margins are
// set to zero because fit() allows only for the lines, the frame and four more pixels.
ValueText::ValueText(QWidget *parent, int maximumLines) : QPlainTextEdit(parent), maximumLines(maximumLines) {
    setReadOnly(true);
    setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    setLineWrapMode(QPlainTextEdit::WidgetWidth);
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    theme::setRole(this, style::Role::value);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    document()->setDocumentMargin(0);
    setContentsMargins(0, 0, 0, 0);
    setViewportMargins(0, 0, 0, 0);
}

void ValueText::setValue(const QString &text) {
    // Setting the same text again would lose the person's selection and scroll position.
    if (toPlainText() == text)
        return;
    setPlainText(text);
    fit();
}

// Until fit() has found a height, one line and the same four extra pixels are assumed.
QSize ValueText::sizeHint() const { return QSize(200, fitted > 0 ? fitted : fontMetrics().lineSpacing() + 4); }
QSize ValueText::minimumSizeHint() const { return QSize(60, sizeHint().height()); }

void ValueText::resizeEvent(QResizeEvent *event) {
    // The base class wraps the text to the new width first; counting before that would use the old
    // lines.
    QPlainTextEdit::resizeEvent(event);
    fit();
}

void ValueText::changeEvent(QEvent *event) {
    QPlainTextEdit::changeEvent(event);
    if (event->type() == QEvent::FontChange)
        fit();
}

void ValueText::fit() {
    // The wrapped lines of every block, at the width the text has now.
    int lines = 0;
    // A block that is not laid out yet counts as one line.
    for (QTextBlock block = document()->begin(); block.isValid(); block = block.next())
        lines += qMax(1, block.layout() ? block.layout()->lineCount() : 1);
    // Seven lines with a maximum of three show three: at a line spacing of 17 and no frame, the
    // height is 3 * 17 + 4 = 55.
    const int shown = qBound(1, lines, maximumLines);
    const int height = shown * fontMetrics().lineSpacing() + 2 * frameWidth() + 4;
    if (height != fitted) {
        // Stored before the height is set, because setFixedHeight() can cause a resize that calls
        // fit() again; that call then finds the same height and stops.
        fitted = height;
        setFixedHeight(height);
        updateGeometry();
    }
}

} // namespace tl::screens
