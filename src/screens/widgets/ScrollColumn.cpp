// SPDX-License-Identifier: GPL-3.0-or-later
#include "screens/widgets/ScrollColumn.h"
#include "screens/theme/StyleParts.h"
#include "screens/theme/Theme.h"

#include <QHBoxLayout>
#include <QScrollArea>
#include <QVBoxLayout>

using namespace Qt::Literals::StringLiterals;

namespace tl::screens {

// Nests two widgets in the scroll area: an outer one that the area resizes with its viewport, and
// a body inside it that is capped at width and carries the returned column.
QVBoxLayout *scrollColumn(QScrollArea *scroll, int width, int padding, int spacing) {
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    theme::setRole(scroll, style::Role::plain);
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);

    auto *content = new QWidget(scroll);
    auto *outer = new QHBoxLayout(content);
    outer->setContentsMargins(padding, padding, padding, padding);
    auto *body = new QWidget(content);
    body->setMaximumWidth(width);
    // The body grows first, and the spacer gets what is left once the maximum is reached: with
    // width 600, padding 20 and 1000 pixels, the body takes 600 and the spacer 360.
    outer->addWidget(body, 1);
    outer->addStretch(0);
    auto *column = new QVBoxLayout(body);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(spacing);
    // The area owns content from here on.
    scroll->setWidget(content);
    return column;
}

} // namespace tl::screens
