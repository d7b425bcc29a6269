// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Project home's people page for a project the person owns: its members, the invitation of a teammate,
// and "Remove or revoke" on each member, which project home confirms before it removes anyone.

#include "client/Account.h"
#include "model/Model.h"

#include <QWidget>

class QVBoxLayout;

namespace tl::screens {

class ProjectHome;

class PeoplePage : public QWidget {
    Q_OBJECT
public:
    PeoplePage(ProjectHome &home, Model &model, QWidget *parent);

private:
    QWidget *memberRow(const ProjectMember &member, QWidget *parent);
    void showMembers();

    ProjectHome &home;
    QWidget *memberColumn;
    QVBoxLayout *memberRows;
};

} // namespace tl::screens
