// SPDX-License-Identifier: GPL-3.0-or-later
#include "screens/widgets/WrappingCheckBox.h"

#include <QEvent>
#include <QStyle>
#include <QStyleOptionButton>
#include <QTextLayout>

#include <algorithm>

namespace tl::screens {

// Keeps the whole sentence in full and shows a copy of it with newlines at the current width. Each
// resize, font change or style change runs lay(), which breaks full afresh, so a wider control
// joins its lines again. Layouts ask heightForWidth(), which measures the same breaking without
// touching the shown text.
WrappingCheckBox::WrappingCheckBox(const QString &text, QWidget *parent) : QCheckBox(text, parent), full(text) {
    setAccessibleName(full);
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

int WrappingCheckBox::textOffset() const {
    QStyleOptionButton option;
    initStyleOption(&option);
    // The rectangle starts at 0, so the left edge of the contents is the width taken by the box
    // and its spacing.
    option.rect = QRect(0, 0, 1000, 100);
    return style()->subElementRect(QStyle::SE_CheckBoxContents, &option, this).left();
}

QString WrappingCheckBox::broken(int width) const {
    const int room = std::max(1, width - textOffset());
    QTextLayout layout(full, font());
    QTextOption option;
    option.setWrapMode(QTextOption::WordWrap);
    layout.setTextOption(option);
    QStringList lines;
    layout.beginLayout();
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(room);
        // A wrapped line's range includes the space it broke at; trimming drops it.
        lines.append(full.mid(line.textStart(), line.textLength()).trimmed());
    }
    layout.endLayout();
    return lines.join(u'\n');
}

QSize WrappingCheckBox::sizeFor(const QString &text) const {
    QStyleOptionButton option;
    initStyleOption(&option);
    // With flags of 0 the newlines count, so three lines measure three lines high.
    const QSize contents = fontMetrics().size(0, text);
    return style()->sizeFromContents(QStyle::CT_CheckBox, &option, contents, this);
}

int WrappingCheckBox::heightForWidth(int width) const { return sizeFor(broken(width)).height(); }

QSize WrappingCheckBox::sizeHint() const { return sizeFor(full); }

QSize WrappingCheckBox::minimumSizeHint() const {
    // As narrow as its longest word.
    int widest = 0;
    for (const QString &word : full.split(u' ', Qt::SkipEmptyParts))
        widest = std::max(widest, fontMetrics().horizontalAdvance(word));
    const int width = textOffset() + widest;
    return QSize(width, heightForWidth(width));
}

void WrappingCheckBox::resizeEvent(QResizeEvent *event) {
    QCheckBox::resizeEvent(event);
    lay();
}

void WrappingCheckBox::changeEvent(QEvent *event) {
    QCheckBox::changeEvent(event);
    if (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange) {
        lay();
        updateGeometry();
    }
}

void WrappingCheckBox::lay() {
    const QString text = broken(width());
    // setText() asks for a new layout, which may resize the control again; skipping equal text
    // ends that round.
    if (text != QCheckBox::text())
        setText(text);
}

} // namespace tl::screens
