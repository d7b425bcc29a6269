// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// A check box whose text breaks onto further lines where its column is narrower than the text, as a
// label's does, instead of holding the column as wide as its whole sentence. Screen readers and
// searches by name get the text unbroken.

#include <QCheckBox>
#include <QString>

namespace tl::screens {

class WrappingCheckBox : public QCheckBox {
    Q_OBJECT
public:
    explicit WrappingCheckBox(const QString &text, QWidget *parent = nullptr);

    const QString &fullText() const { return full; }

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void resizeEvent(QResizeEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    // The text broken into the lines that fit width (the whole control's).
    QString broken(int width) const;
    // What the box and its spacing take from the width.
    int textOffset() const;
    QSize sizeFor(const QString &text) const;
    void lay();

    QString full;
};

} // namespace tl::screens
