// SPDX-License-Identifier: GPL-3.0-or-later
#include "screens/shell/Sidebar.h"

#include "screens/shell/Brand.h"
#include "screens/theme/StyleParts.h"
#include "screens/theme/Theme.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

using namespace Qt::Literals::StringLiterals;

namespace tl::screens {

// Builds a fixed-width column whose layout already holds the brand row when the constructor
// returns, so rows that a screen adds through column() land beneath it.
Sidebar::Sidebar(QWidget *parent) : QWidget(parent), rows(new QVBoxLayout(this)) {
    setObjectName(u"sidebar"_s);
    // A QWidget subclass draws no style sheet background without this attribute.
    setAttribute(Qt::WA_StyledBackground);
    theme::setRole(this, style::Role::sidebar);
    setFixedWidth(theme::sidebarWidth);
    // No top margin: the brand row, with its own fixed height, starts at the top edge.
    rows->setContentsMargins(theme::sidebarPaddingX, 0, theme::sidebarPaddingX, 12);
    rows->setSpacing(5);

    auto *brand = new QWidget(this);
    brand->setFixedHeight(theme::brandRowHeight);
    auto *row = new QHBoxLayout(brand);
    row->setContentsMargins(9, 0, 0, 0);
    row->setSpacing(10);
    row->addWidget(new BrandMark(brand));
    auto *name = new QLabel(u"Tessaloom"_s, brand);
    theme::text(name, TextStyle::title2, QFont::Bold);
    row->addWidget(name, 1);
    rows->addWidget(brand);
}

} // namespace tl::screens
