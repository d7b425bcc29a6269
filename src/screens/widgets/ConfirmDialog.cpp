// SPDX-License-Identifier: GPL-3.0-or-later
#include "screens/widgets/ConfirmDialog.h"

#include "screens/theme/Theme.h"

#include <QPushButton>

namespace tl::screens {

ConfirmDialog::ConfirmDialog(const QString &title, const QString &message, const QString &action, Kind kind,
                             QWidget *parent)
    : MessageDialog(title, message, parent), cancel(addButton(tr("Cancel"))), act(addButton(action)) {
    if (kind == Kind::destructive)
        theme::destructive(act);
    else
        theme::primary(act);
    // Return cancels, as Escape does: a destructive action is chosen on purpose.
    cancel->setDefault(true);
    cancel->setFocus();
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(act, &QPushButton::clicked, this, &QDialog::accept);
    finish();
}

} // namespace tl::screens
