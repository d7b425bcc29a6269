// SPDX-License-Identifier: GPL-3.0-or-later
#include "screens/Slots.h"

#include "screens/OpenWorkspace.h"
#include "screens/ProjectControls.h"
#include "screens/ProjectWorkspace.h"
#include "screens/StarterPrompt.h"
#include "screens/WorkspaceHome.h"

using namespace Qt::Literals::StringLiterals;

namespace tl::screens {

// As in the other factories here, the parent owns the new widget; with a null parent the caller
// must delete it.
QWidget *makeProjectHome(Model &model, const Client &client, const AccountPage &page, QWidget *parent) {
    return new WorkspaceHome(model, client, page, WorkspaceHome::Page::home(), parent);
}

// ---------------------------------------------------------------------------------------------------

QWidget *makeProjectControls(Model &model, const Client &client, const Workspace &project, QWidget *parent) {
    // Passes the project straight on to the new widget, along with the model and client.
    return new ProjectControls(model, client, project, parent);
}

// ---------------------------------------------------------------------------------------------------

QWidget *makeOpenProject(Model &model, QWidget *parent) {
    // Clipboard and clock are borrowed from the model's platform, so that platform has to stay
    // alive while the widget uses them.
    return new OpenWorkspace(model, model.platform().clipboard(), model.platform().clock(), parent);
}

// ---------------------------------------------------------------------------------------------------

QWidget *makeWorkspace(Model &model, QWidget *parent) { return new ProjectWorkspace(model, parent); }

// ---------------------------------------------------------------------------------------------------

QWidget *makeStarterPrompt(Model &model, const Client &client, const QList<Workspace> &projects,
                           const QString &selection, QWidget *parent) {
    // The model serves only to reach the clipboard; projects and selection come from the caller,
    // not from the model.
    return new StarterPrompt(client, projects, selection, model.platform().clipboard(), parent);
}

} // namespace tl::screens
