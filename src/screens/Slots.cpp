#include "screens/Slots.h"

#include "screens/Placeholder.h"
#include "screens/ProjectHome.h"
#include "screens/ProjectWorkspace.h"

using namespace Qt::Literals::StringLiterals;

namespace tl::screens {

QWidget *makeProjectHome(Model &model, const Client &client, const AccountPage &page, QWidget *parent) {
    return new ProjectHome(model, client, page, parent);
}

// ---------------------------------------------------------------------------------------------------

QWidget *makeProjectControls(Model &, const Client &, const Workspace &, QWidget *parent) {
    return new Placeholder(u"Project controls"_s,
                           u"People and access, folders, items, AI outputs, passwords and recent activity."_s, parent);
}

// ---------------------------------------------------------------------------------------------------

QWidget *makeOpenProject(Model &, QWidget *parent) {
    return new Placeholder(u"Open project"_s,
                           u"Creating, saving or entering this project’s recovery key, then opening it."_s, parent);
}

// ---------------------------------------------------------------------------------------------------

QWidget *makeWorkspace(Model &model, QWidget *parent) { return new ProjectWorkspace(model, parent); }

// ---------------------------------------------------------------------------------------------------

QWidget *makeStarterPrompt(Model &, const Client &, const QList<Workspace> &, const QString &, QWidget *parent) {
    return new Placeholder(u"Starter Prompt for AI"_s,
                           u"An introduction to paste into an AI assistant, for a chosen project."_s, parent);
}

} // namespace tl::screens
