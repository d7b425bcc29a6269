// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// "Invite people" of the project controls: the e-mail addresses, the project role they get, and "Send
// invitations". What is typed lives in the panel, which empties it once the invitations are queued.

#include "screens/widgets/Collapsible.h"

namespace tl::screens {

class ProjectControls;

class InviteSection : public Collapsible {
    Q_OBJECT
public:
    InviteSection(ProjectControls &panel, QWidget *parent);
};

} // namespace tl::screens
