// SPDX-License-Identifier: GPL-3.0-or-later
#include "screens/items/ReceiveBlock.h"

#include "screens/items/SharingPanel.h"
#include "screens/theme/Theme.h"
#include "screens/widgets/Make.h"

#include <QLabel>
#include <QVBoxLayout>

namespace tl::screens {

// Builds a fixed column, a headline above the request for the sender's signing key; it keeps no
// state and follows no signals, so SharingPanel only has to show or hide it.
ReceiveBlock::ReceiveBlock(QWidget *parent) : QWidget(parent) {
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(10);
    QLabel *head = make::text(receiveHeadText, this);
    theme::text(head, TextStyle::headline);
    column->addWidget(head);
    column->addWidget(make::text(askSigningText, this));
}

} // namespace tl::screens
