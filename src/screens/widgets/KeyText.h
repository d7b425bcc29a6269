// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// A key shown in full, in the monospaced font: an unbroken string broken into lines of equal length
// that fit the width it is given, so it is never cut and never runs past its column. The text cannot
// be selected (under X11 a selection would land in the primary selection); the key is copied with its
// own button.

#include <QLabel>
#include <QString>

namespace tl::screens {

class KeyText : public QLabel {
    Q_OBJECT
public:
    explicit KeyText(QWidget *parent = nullptr);

    void setKey(const QString &key);
    const QString &key() const { return full; }
    // The lines the key is shown in at width.
    QStringList lines(int width) const;

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void resizeEvent(QResizeEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    void lay();

    QString full;
};

} // namespace tl::screens
