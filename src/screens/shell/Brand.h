// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The brand mark and the build label, shown at the top of the sign-in card and the sidebars.

#include <QLabel>
#include <QWidget>

namespace tl::screens {

// The 32 × 32 brand image "Relay"; the symbol "square.stack.3d.up.fill" in the accent when the image
// cannot be drawn. Decoration only: it has no accessible name.
class BrandMark : public QWidget {
    Q_OBJECT
public:
    explicit BrandMark(QWidget *parent = nullptr);
    QSize sizeHint() const override;
    // Whether the brand image itself (not the fallback) is drawn.
    bool drawsImage() const;

protected:
    void paintEvent(QPaintEvent *event) override;
};

// "Tessaloom " and the application's version, in the caption style and the secondary colour; empty and
// hidden when the application has no version.
class BuildLabel : public QLabel {
    Q_OBJECT
public:
    explicit BuildLabel(QWidget *parent = nullptr);
    static QString line();
};

} // namespace tl::screens
