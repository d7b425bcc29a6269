// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// "People & access" of the project controls: one row per person with their project role, "Only you have
// joined so far." while nobody else has, and the project roles.

#include "client/Directory.h"

#include <QWidget>

class QLabel;

namespace tl::screens {

class AccessGroup;
class KeyedRows;
class ProjectControls;

class PeopleSection : public QWidget {
    Q_OBJECT
public:
    PeopleSection(ProjectControls &panel, QWidget *parent);

    void setDirectory(const ProjectDirectory &directory);

private:
    KeyedRows *people;
    QLabel *nobody;
    AccessGroup *roles;
};

} // namespace tl::screens
