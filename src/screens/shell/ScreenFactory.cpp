// SPDX-License-Identifier: GPL-3.0-or-later
#include "screens/shell/ScreenFactory.h"

#include "screens/home/ProjectHome.h"
#include "screens/items/ProjectItems.h"
#include "screens/opening/OpenProject.h"
#include "screens/overview/ProjectControls.h"
#include "screens/starter/StarterPrompt.h"

using namespace Qt::Literals::StringLiterals;

namespace tl::screens {

// Turns the model, client, page and project data held by the caller into concrete screens,
// returned as plain QWidget pointers, so a caller needs none of the screen headers included here.
// Nothing is cached: each call allocates a new screen and passes the caller's parent on to its
// constructor.
QWidget *makeProjectHome(Model &model, const Client &client, const AccountPage &page, QWidget *parent) {
    return new ProjectHome(model, client, page, ProjectHome::Page::home(), parent);
}

// ---------------------------------------------------------------------------------------------------

QWidget *makeProjectControls(Model &model, const Client &client, const Project &project, QWidget *parent) {
    return new ProjectControls(model, client, project, parent);
}

// ---------------------------------------------------------------------------------------------------

QWidget *makeOpenProject(Model &model, QWidget *parent) {
    // Clipboard and clock both come from the model's platform, so the screen makes neither itself.
    return new OpenProject(model, model.platform().clipboard(), model.platform().clock(), parent);
}

// ---------------------------------------------------------------------------------------------------

QWidget *makeProjectItems(Model &model, QWidget *parent) { return new ProjectItems(model, parent); }

// ---------------------------------------------------------------------------------------------------

QWidget *makeStarterPrompt(Model &model, const Client &client, const QList<Project> &projects, const QString &selection,
                           QWidget *parent) {
    // The client, the list and the selection are copied into by-value parameters, while the
    // clipboard is kept by reference and must outlive the screen.
    return new StarterPrompt(client, projects, selection, model.platform().clipboard(), parent);
}

} // namespace tl::screens
