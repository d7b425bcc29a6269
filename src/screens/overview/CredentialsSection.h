// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// "Passwords & access keys" of the project controls: one group per credential, which stays private until
// its owner approves a device and sends a copy.

#include "client/Directory.h"

#include <QWidget>

namespace tl::screens {

class LazyRows;
class ProjectControls;

class CredentialsSection : public QWidget {
    Q_OBJECT
public:
    CredentialsSection(ProjectControls &panel, QWidget *parent);

    void setDirectory(const ProjectDirectory &directory);

private:
    ProjectControls &panel;
    LazyRows *credentials;
};

} // namespace tl::screens
