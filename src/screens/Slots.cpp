#include "screens/Slots.h"

#include "screens/Placeholder.h"
#include "screens/ProjectControls.h"
#include "screens/ProjectHome.h"

using namespace Qt::Literals::StringLiterals;

namespace tl::screens {

QWidget *makeProjectHome(Model &model, const Client &client, const AccountPage &page, QWidget *parent) {
    return new ProjectHome(model, client, page, parent);
}

// ---------------------------------------------------------------------------------------------------

QWidget *makeProjectControls(Model &model, const Client &client, const Workspace &project, QWidget *parent) {
    return new ProjectControls(model, client, project, parent);
}

// ---------------------------------------------------------------------------------------------------

QWidget *makeOpenProject(Model &, QWidget *parent) {
    return new Placeholder(u"Open project"_s,
                           u"Creating, saving or entering this project’s recovery key, then opening it."_s, parent);
}

// ---------------------------------------------------------------------------------------------------

QWidget *makeWorkspace(Model &, QWidget *parent) {
    return new Placeholder(u"Project workspace"_s,
                           u"The project’s items, the item editor, device details and sharing."_s, parent);
}

// ---------------------------------------------------------------------------------------------------

QWidget *makeStarterPrompt(Model &, const Client &, const QList<Workspace> &, const QString &, QWidget *parent) {
    return new Placeholder(u"Starter Prompt for AI"_s,
                           u"An introduction to paste into an AI assistant, for a chosen project."_s, parent);
}

} // namespace tl::screens
