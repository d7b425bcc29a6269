// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// One line of text cut to the width it is given ("owner@…ple.com" when cut in the middle), with the
// whole text as its tooltip and accessible name.

#include <QLabel>
#include <QString>

namespace tl::screens {

class ElidedLabel : public QLabel {
    Q_OBJECT
public:
    explicit ElidedLabel(Qt::TextElideMode mode, QWidget *parent = nullptr);

    void setFullText(const QString &text);
    const QString &fullText() const { return full; }
    QSize minimumSizeHint() const override;
    QSize sizeHint() const override;

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void cut();

    Qt::TextElideMode mode;
    QString full;
};

} // namespace tl::screens
