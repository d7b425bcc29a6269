// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// A picker whose choice changes only when the person picks one from its open list. A plain combo box
// changes its choice under the mouse wheel and with the arrow keys while closed: in a long scrolling
// panel whose pickers send a change at once (access levels), scrolling past one or stepping through
// its choices would send a change for every step. Here the wheel scrolls the page, and the arrow keys
// and Space open the list.

#include <QComboBox>

namespace tl::screens {

class Picker : public QComboBox {
    Q_OBJECT
public:
    explicit Picker(QWidget *parent = nullptr);

protected:
    void wheelEvent(QWheelEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
};

} // namespace tl::screens
