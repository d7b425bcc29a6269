// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// A message in the application's own look, window-modal over the screen it concerns: the application's
// mark, a bold title, a message, and a row of buttons of one height at the trailing edge. Title and message
// are plain text, so a name that came from the service is never read as markup. notice() says something and
// closes with "OK" (Return and Escape); ConfirmDialog asks. Opened with open().

#include <QDialog>
#include <QList>
#include <QString>

class QHBoxLayout;
class QLabel;
class QPushButton;

namespace tl::screens {

class MessageDialog : public QDialog {
    Q_OBJECT
public:
    // A message with one button, "OK", the default.
    static MessageDialog *notice(const QString &title, const QString &message, QWidget *parent);

    QString title() const;
    QString message() const;
    // From the leading to the trailing edge.
    const QList<QPushButton *> &buttons() const { return row; }

protected:
    MessageDialog(const QString &title, const QString &message, QWidget *parent);
    // A button at the trailing edge, after those added before it.
    QPushButton *addButton(const QString &text);
    // After the last button: the dialog as large as it needs, and no larger.
    void finish();

private:
    QLabel *heading;
    QLabel *body;
    QHBoxLayout *buttonRow;
    QList<QPushButton *> row;
};

} // namespace tl::screens
