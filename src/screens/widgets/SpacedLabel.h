// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Plain text wrapped at word boundaries with its lines a few pixels further apart than the font's own
// line spacing (the space goes between lines, not after the last). A label to assistive technology.

#include <QLabel>

namespace tl::screens {

class SpacedLabel : public QLabel {
    Q_OBJECT
public:
    SpacedLabel(const QString &text, int spacing, QWidget *parent = nullptr);

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    // The lines of the text at this width: where each starts and how long it is.
    QList<std::pair<int, int>> lines(int width) const;

    int spacing;
};

} // namespace tl::screens
