// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The side of the sharing panel for a revision someone else issued: "Receive from the author", and how to
// get the sender's signing key.

#include <QWidget>

namespace tl::screens {

class ReceiveBlock : public QWidget {
    Q_OBJECT
public:
    explicit ReceiveBlock(QWidget *parent);
};

} // namespace tl::screens
