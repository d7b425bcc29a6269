// SPDX-License-Identifier: GPL-3.0-or-later
#include "ControlsHelpers.h"

#include "screens/widgets/ElidedLabel.h"

#include <QAbstractButton>
#include <QLabel>
#include <QLineEdit>

namespace tl::test {

// Finds labels and works controls through the widget tree, with simulated key and mouse events.
// Labels are matched by their full text, even when elided, and sorted by their height within root.
// effectiveIn runs that label search on the picker's parent widget, so the line must stand below
// the same parent, and cuts the prefix off the topmost match.
QStringList textsStartingWith(QWidget *root, const QString &prefix) {
    pump();
    QList<QLabel *> labels;
    for (QLabel *label : root->findChildren<QLabel *>()) {
        const auto *elided = qobject_cast<screens::ElidedLabel *>(label);
        const QString text = elided ? elided->fullText() : label->text();
        if (label->isVisible() && text.startsWith(prefix))
            labels.append(label);
    }
    std::sort(labels.begin(), labels.end(),
              [root](QWidget *a, QWidget *b) { return a->mapTo(root, QPoint()).y() < b->mapTo(root, QPoint()).y(); });
    QStringList texts;
    for (QLabel *label : labels) {
        const auto *elided = qobject_cast<screens::ElidedLabel *>(label);
        texts.append(elided ? elided->fullText() : label->text());
    }
    return texts;
}

void typeIn(QWidget *root, const QString &name, const QString &text) {
    auto *field = oneIn<QLineEdit>(root, name);
    if (!field)
        return;
    field->setFocus(Qt::OtherFocusReason);
    // Clearing by selection and Backspace means an empty text still leaves the field empty.
    field->selectAll();
    QTest::keyClick(field, Qt::Key_Backspace);
    QTest::keyClicks(field, text);
}

bool clickIn(QWidget *root, const QString &name) {
    auto *button = oneIn<QAbstractButton>(root, name);
    // A missing button has already recorded a failure in oneIn; a disabled one gives false and
    // nothing else.
    if (!button || !button->isEnabled())
        return false;
    QTest::mouseClick(button, Qt::LeftButton);
    return true;
}

} // namespace tl::test

namespace tl::test {

QString effectiveIn(QWidget *access, const QString &email) {
    auto *picker = oneIn<QComboBox>(access, email);
    if (!picker)
        return {};
    const QStringList lines = textsStartingWith(picker->parentWidget(), screens::effectiveAccessPrefix);
    return lines.isEmpty() ? QString() : lines.first().mid(QString(screens::effectiveAccessPrefix).size());
}

} // namespace tl::test
