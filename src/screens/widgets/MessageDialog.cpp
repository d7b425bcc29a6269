// SPDX-License-Identifier: GPL-3.0-or-later
#include "screens/widgets/MessageDialog.h"

#include "screens/shell/Brand.h"
#include "screens/theme/Theme.h"
#include "screens/widgets/Make.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace tl::screens {

namespace {

// Lays out a window-modal message: the mark at the leading side, and beside it a column with the
// title, the message and a row of buttons. The constructor leaves that row without buttons,
// addButton() fills it, and finish() has to come last because it fixes the size from the hint of
// that moment. notice() runs this whole sequence for a single button.
constexpr int padding = 24;
constexpr int spacing = 12;
constexpr int textWidth = 300;

} // namespace

MessageDialog::MessageDialog(const QString &title, const QString &message, QWidget *parent) : QDialog(parent) {
    setWindowModality(Qt::WindowModal);
    setWindowTitle(title);
    setAccessibleName(title);
    setAccessibleDescription(message);

    auto *outer = new QHBoxLayout(this);
    outer->setContentsMargins(padding, padding, padding, padding);
    outer->setSpacing(padding - 6);
    auto *mark = new BrandMark(this);
    outer->addWidget(mark, 0, Qt::AlignTop);

    auto *column = new QVBoxLayout;
    column->setSpacing(spacing);
    heading = make::heading(title, TextStyle::headline, this);
    heading->setWordWrap(true);
    body = make::text(message, this);
    // One fixed width makes both labels wrap at the same place, so a long message makes the dialog
    // taller and not wider.
    for (QLabel *label : {heading, body})
        label->setFixedWidth(textWidth);
    column->addWidget(heading);
    column->addWidget(body);
    // Comes on top of the column's own spacing, so the buttons stand further from the message than
    // the message does from the title.
    column->addSpacing(spacing);

    buttonRow = new QHBoxLayout;
    buttonRow->setSpacing(spacing);
    // Added before any button, so the spare width stays on the leading side and the buttons end at
    // the trailing edge.
    buttonRow->addStretch(1);
    column->addLayout(buttonRow);
    outer->addLayout(column);
}

// The dialog is returned unopened and is not set to delete itself on closing: the caller opens it,
// and it otherwise lives as long as its parent.
MessageDialog *MessageDialog::notice(const QString &title, const QString &message, QWidget *parent) {
    auto *dialog = new MessageDialog(title, message, parent);
    QPushButton *ok = dialog->addButton(tr("OK"));
    theme::primary(ok);
    ok->setDefault(true);
    ok->setFocus();
    connect(ok, &QPushButton::clicked, dialog, &QDialog::accept);
    dialog->finish();
    return dialog;
}

QPushButton *MessageDialog::addButton(const QString &text) {
    auto *button = new QPushButton(text, this);
    // Only the button a dialog names as its default answers Return.
    button->setAutoDefault(false);
    buttonRow->addWidget(button);
    // Appended in the same order as in the layout, which is what lets buttons() report them from
    // leading to trailing.
    row.append(button);
    return button;
}

void MessageDialog::finish() { setFixedSize(sizeHint()); }

QString MessageDialog::title() const { return heading->text(); }

QString MessageDialog::message() const { return body->text(); }

} // namespace tl::screens
