// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// A confirmation in the application's own look (MessageDialog): two buttons of one height at the
// trailing edge, "Cancel" (the default: Return and Escape cancel) and the action, drawn as destructive when
// it destroys. Accepted means the action was chosen.

#include "screens/widgets/MessageDialog.h"

#include <QString>

class QPushButton;

namespace tl::screens {

class ConfirmDialog : public MessageDialog {
    Q_OBJECT
public:
    enum class Kind { normal, destructive };

    ConfirmDialog(const QString &title, const QString &message, const QString &action, Kind kind, QWidget *parent);

    QPushButton *cancelButton() const { return cancel; }
    QPushButton *actionButton() const { return act; }

private:
    QPushButton *cancel;
    QPushButton *act;
};

} // namespace tl::screens
