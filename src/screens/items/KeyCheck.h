// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The last block of the sharing panel, on both sides: the one key pasted (the recipient's device ID, or
// the sender's signing key) with its safety code once it is one, the acknowledgement of the current
// grant, the confirmation that the details were checked with the teammate, and the actions that follow:
// "Allow access for 24 hours", "Send" and "Remove access" for the issuer, "Receive" for anyone else.
//
// A confirmation always refers to the details shown: another recipient empties the pasted key, and any
// change of either takes the confirmation back.

#include "model/Model.h"

#include <QWidget>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace tl::screens {

class SafetyLabel;

class KeyCheck : public QWidget {
    Q_OBJECT
public:
    KeyCheck(Model &model, QWidget *parent);

    // The issuer's side (own) or the receiving side.
    void showSide(bool own);

private:
    Model &model;
    QLineEdit *pasted;
    SafetyLabel *pastedCode;
    QLabel *acknowledged;
    QCheckBox *checked;
    QWidget *sendRow;
    QPushButton *receiveButton;
};

} // namespace tl::screens
