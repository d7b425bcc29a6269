// SPDX-License-Identifier: GPL-3.0-or-later
#include "screens/shell/HelpDialogs.h"

#include "client/Client.h"
#include "screens/shell/DeskActions.h"
#include "screens/theme/Theme.h"
#include "screens/widgets/MessageDialog.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDialog>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QIcon>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

using namespace Qt::Literals::StringLiterals;

namespace tl::screens {

namespace {
// Builds the two help windows and shows them with open(), which returns at once, so the caller
// gets the dialog while it is still on screen. The shortcuts window takes its rows from the
// window's live actions and then adds three fixed rows for the item list and find field. The about
// window is a single notice put together from the texts in the header, the application version and
// the client's base address. Both delete themselves on close, so a pointer kept by the caller must
// not be used after that.
constexpr int shortcutsPadding = 20;
constexpr int columnGap = 28;
} // namespace

QDialog *openShortcuts(const DeskActions &actions, QWidget *parent) {
    auto *dialog = new QDialog(parent);
    dialog->setObjectName(u"keyboardShortcuts"_s);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setWindowTitle(shortcutsText);
    dialog->setWindowModality(Qt::WindowModal);
    auto *column = new QVBoxLayout(dialog);
    column->setContentsMargins(shortcutsPadding, shortcutsPadding, shortcutsPadding, shortcutsPadding);
    auto *heading = new QLabel(shortcutsText, dialog);
    theme::text(heading, TextStyle::title2, QFont::Bold);
    column->addWidget(heading);

    auto *grid = new QGridLayout;
    grid->setHorizontalSpacing(columnGap);
    grid->setVerticalSpacing(6);
    int row = 0;
    // The row counter is shared by all calls, so the fixed rows follow on from the actions: if
    // nine actions have keys they fill rows 0 to 8, and the first fixed row is 9.
    const auto add = [&](const QString &what, const QString &keys) {
        auto *name = new QLabel(what, dialog);
        auto *value = new QLabel(keys, dialog);
        // A label otherwise guesses from the characters whether its text is rich text; keys are
        // shown as they stand.
        value->setTextFormat(Qt::PlainText);
        theme::secondary(value);
        // A screen reader reads the row as one: the action, then its keys.
        name->setAccessibleDescription(keys);
        grid->addWidget(name, row, 0);
        grid->addWidget(value, row, 1);
        ++row;
    };
    // Actions without a key get no row, while disabled ones are still listed. Texts are read at
    // opening, so "New" appears with the words it has at that moment.
    for (const QAction *action : actions.all())
        if (!action->shortcut().isEmpty())
            add(action->text(), action->shortcut().toString(QKeySequence::NativeText));
    add(listKeysText, listKeysValue);
    add(openItemText, openItemKeys);
    add(clearFindText, clearFindKeys);
    column->addLayout(grid);

    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Close, dialog);
    // Close has the reject role in a button box, so it emits rejected and never accepted.
    QObject::connect(buttons, &QDialogButtonBox::rejected, dialog, &QDialog::reject);
    // A word, as the application's other buttons: the desktop's stock icon does not match them.
    buttons->button(QDialogButtonBox::Close)->setIcon(QIcon());
    column->addWidget(buttons);
    dialog->open();
    return dialog;
}

MessageDialog *openAbout(QWidget *parent) {
    // Blank lines set apart the summary, the licence with its terms, and the service.
    MessageDialog *box = MessageDialog::notice(aboutVersionFormat.arg(QCoreApplication::applicationVersion()),
                                               aboutSummaryText + u"\n\n"_s + licenceText + u'\n' + licenceTermsText +
                                                   u"\n\n"_s + serviceFormat.arg(Client::base().toString()),
                                               parent);
    box->setObjectName(u"about"_s);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setWindowTitle(aboutText);
    box->open();
    return box;
}

} // namespace tl::screens
