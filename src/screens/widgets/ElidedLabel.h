// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Text cut to the room it is given: one line cut where the mode says ("owner@…ple.com" in the middle),
// or up to a number of lines wrapped at word boundaries, the last cut at its end with an ellipsis. The
// whole text is its tooltip and accessible name.

#include <QLabel>
#include <QString>

namespace tl::screens {

class ElidedLabel : public QLabel {
    Q_OBJECT
public:
    // lines above 1 wraps (and cuts at the end, whatever mode says).
    explicit ElidedLabel(Qt::TextElideMode mode, QWidget *parent = nullptr, int lines = 1);

    void setFullText(const QString &text);
    const QString &fullText() const { return full; }
    // The lines shown now.
    int shownLines() const;

    QSize minimumSizeHint() const override;
    QSize sizeHint() const override;
    bool hasHeightForWidth() const override { return lines > 1; }
    int heightForWidth(int width) const override;

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    // What fits in a width: the lines, the last one cut when the text goes on.
    QStringList fitted(int width) const;
    void cut();

    Qt::TextElideMode mode;
    int lines;
    QString full;
};

} // namespace tl::screens
