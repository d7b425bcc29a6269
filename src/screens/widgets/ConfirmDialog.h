// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// A confirmation in the application's own look, window-modal over the screen that asks: the
// application's mark, a bold title, a message, and two buttons of one height at the trailing edge,
// "Cancel" (the default: Return and Escape cancel) and the action, drawn as destructive when it destroys.
// Opened with open(); accepted means the action was chosen. Title and message are plain text, so a name
// that came from the service is never read as markup.

#include <QDialog>
#include <QString>

class QLabel;
class QPushButton;

namespace tl::screens {

class ConfirmDialog : public QDialog {
    Q_OBJECT
public:
    enum class Kind { normal, destructive };

    ConfirmDialog(const QString &title, const QString &message, const QString &action, Kind kind, QWidget *parent);

    QString title() const;
    QString message() const;
    QPushButton *cancelButton() const { return cancel; }
    QPushButton *actionButton() const { return act; }

private:
    QLabel *heading;
    QLabel *body;
    QPushButton *cancel;
    QPushButton *act;
};

} // namespace tl::screens
