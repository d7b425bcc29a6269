// SPDX-License-Identifier: GPL-3.0-or-later
#include "screens/widgets/Picker.h"

#include <QKeyEvent>
#include <QWheelEvent>

namespace tl::screens {

Picker::Picker(QWidget *parent) : QComboBox(parent) {
    setFocusPolicy(Qt::StrongFocus);
    setSizeAdjustPolicy(QComboBox::AdjustToContents);
}

void Picker::wheelEvent(QWheelEvent *event) {
    // Passed on to the scrolling view around the picker.
    event->ignore();
}

void Picker::keyPressEvent(QKeyEvent *event) {
    switch (event->key()) {
    case Qt::Key_Up:
    case Qt::Key_Down:
    case Qt::Key_PageUp:
    case Qt::Key_PageDown:
    case Qt::Key_Home:
    case Qt::Key_End:
    case Qt::Key_Space:
        if (event->modifiers() == Qt::NoModifier || event->modifiers() == Qt::KeypadModifier) {
            showPopup();
            event->accept();
            return;
        }
        break;
    default:
        // Typing a letter to jump to a choice would change it just as the arrows do.
        if (!event->text().isEmpty() && event->text().at(0).isPrint()) {
            event->accept();
            return;
        }
        break;
    }
    QComboBox::keyPressEvent(event);
}

} // namespace tl::screens
