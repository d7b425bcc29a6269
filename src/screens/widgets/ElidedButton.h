// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// A plain button that is only its text: one line cut at the end to the width it gets, with the whole
// text as its tooltip and accessible name. A project's name in a list, say, that opens the project.

#include <QAbstractButton>
#include <QString>

namespace tl::screens {

class ElidedButton : public QAbstractButton {
    Q_OBJECT
public:
    // Room for the focus line under the text; a label that stands for the button where it is not one
    // keeps the same room, so that both sit at one height.
    static constexpr int focusRoom = 3;

    explicit ElidedButton(const QString &text, QWidget *parent = nullptr);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
};

} // namespace tl::screens
