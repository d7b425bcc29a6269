// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Project home's first page: the person's projects with a filter, "Join someone’s project with a key"
// and "Create project"; or, while they have none, the welcome page with the same two actions.

#include "model/Model.h"
#include "screens/shell/AccountPage.h"

#include <QStackedWidget>

namespace tl::screens {

class ProjectHome;
class ProjectList;

class ProjectsPage : public QStackedWidget {
    Q_OBJECT
public:
    ProjectsPage(ProjectHome &home, Model &model, const AccountPage &account, QWidget *parent);

    ProjectList *list() const { return projects; }

private:
    QWidget *listFace(const AccountPage &account);
    QWidget *welcomeFace();
    QWidget *actionButtons(QWidget *parent);

    ProjectHome &home;
    Model &model;
    ProjectList *projects = nullptr;
};

} // namespace tl::screens
