// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// "AI outputs" of the project controls: one group per item marked as an AI output, or how to mark one.

#include "client/Directory.h"

#include <QWidget>

class QLabel;

namespace tl::screens {

class LazyRows;
class ProjectControls;

class OutputsSection : public QWidget {
    Q_OBJECT
public:
    OutputsSection(ProjectControls &panel, QWidget *parent);

    void setDirectory(const ProjectDirectory &directory);

private:
    ProjectControls &panel;
    LazyRows *outputs;
    QLabel *none;
};

} // namespace tl::screens
