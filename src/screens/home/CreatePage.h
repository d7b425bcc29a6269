// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Project home's "New project" page: the project's name, the storage choice as cards, and "Create
// project". What is typed and chosen lives in project home.

#include <QScrollArea>

namespace tl::screens {

class ProjectHome;

class CreatePage : public QScrollArea {
    Q_OBJECT
public:
    CreatePage(ProjectHome &home, QWidget *parent);
};

} // namespace tl::screens
