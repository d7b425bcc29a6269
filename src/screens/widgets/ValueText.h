// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Text that a person reads and copies but does not edit: a key, an identifier, a received revision.
// Selectable with the mouse and the keyboard, wrapped anywhere (a 128-character key has no spaces to
// wrap at), as tall as its lines up to a limit, beyond which it scrolls.

#include <QPlainTextEdit>
#include <QString>

namespace tl::screens {

class ValueText : public QPlainTextEdit {
    Q_OBJECT
public:
    // maximumLines: the height it grows to before it scrolls.
    explicit ValueText(QWidget *parent = nullptr, int maximumLines = 8);

    void setValue(const QString &text);
    QString value() const { return toPlainText(); }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void resizeEvent(QResizeEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    void fit();

    int maximumLines;
    int fitted = -1;
};

} // namespace tl::screens
