// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// "Recent activity" of the project controls: the first recentItems items of the directory, each as its
// title, revision and the minute it was updated.

#include "client/Directory.h"
#include "screens/widgets/Collapsible.h"

#include <QList>

namespace tl::screens {

class ElidedLabel;
class ProjectControls;

class RecentSection : public Collapsible {
    Q_OBJECT
public:
    RecentSection(ProjectControls &panel, QWidget *parent);

    void setDirectory(const ProjectDirectory &directory);

private:
    ProjectControls &panel;
    QList<ElidedLabel *> lines;
};

} // namespace tl::screens
