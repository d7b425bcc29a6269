// SPDX-License-Identifier: GPL-3.0-or-later
#include "screens/widgets/Deferred.h"

#include <QVBoxLayout>

namespace tl::screens {

// Holds the builder until the first setVisible(true), then runs it once and puts the panel into
// the layout before the base class shows it.
Deferred::Deferred(Build make, QWidget *parent) : QWidget(parent), build(std::move(make)) {
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
}

void Deferred::setVisible(bool visible) {
    if (visible && !built) {
        built = build(this);
        // Dropping the builder also releases what it captured.
        build = nullptr;
        layout()->addWidget(built);
    }
    QWidget::setVisible(visible);
}

} // namespace tl::screens
