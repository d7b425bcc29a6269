// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The overview of the selected project: its name and the person's role, "Open project files", the
// storage box, and the owner's project controls or the member's line. The project desk keeps it built
// while the workspace shows, so its scroll position and the controls' state survive.

#include "client/Account.h"
#include "client/Client.h"
#include "model/Model.h"
#include "vault/Text.h"

#include <QScrollArea>

namespace tl::screens {

inline constexpr Text ownerManagesText{QT_TRANSLATE_NOOP("Tessaloom", "Your project owner manages people and access.")};

class Overview : public QScrollArea {
    Q_OBJECT
public:
    Overview(Model &model, const Client &client, const Project &project, QWidget *parent = nullptr);

    const Project &project() const { return shown; }

private:
    Project shown;
};

// Runs openProject on the selected project through run, as "Project files" and "Open project files" do.
void openSelected(Model &model);

} // namespace tl::screens
