// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// "Files & folders" of the project controls: what the service can read of them, "Create a project
// folder", one group per folder, and the items filed in none (credentials aside).

#include "client/Directory.h"

#include <QWidget>

namespace tl::screens {

class LazyRows;
class ProjectControls;

class FilesSection : public QWidget {
    Q_OBJECT
public:
    FilesSection(ProjectControls &panel, QWidget *parent);

    void setDirectory(const ProjectDirectory &directory);

private:
    QWidget *createFolder();

    ProjectControls &panel;
    LazyRows *folders;
    LazyRows *unfiled;
};

} // namespace tl::screens
