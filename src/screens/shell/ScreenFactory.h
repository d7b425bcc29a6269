// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The screens that the desk shows but that are units of their own, each built here, in one place. Each
// function builds its screen for the desk and hands it over; the desk decides when a screen is built
// and when it goes (see Desk and ProjectDesk), so a screen's own state lives exactly as long as the
// desk keeps it.

#include "client/Account.h"
#include "client/Client.h"
#include "model/Model.h"
#include "screens/shell/AccountPage.h"

#include <QList>
#include <QString>
#include <QWidget>

namespace tl::screens {

// Project home: built afresh for every generation of the model while signed in without a project.
QWidget *makeProjectHome(Model &model, const Client &client, const AccountPage &page, QWidget *parent);

// The owner's project controls on the overview of project; built again for another project.
QWidget *makeProjectControls(Model &model, const Client &client, const Project &project, QWidget *parent);

// The open-project screen: shown while the overview is hidden and the vault or the status is missing.
QWidget *makeOpenProject(Model &model, QWidget *parent);

// The project workspace: shown while the overview is hidden and the vault and the status are there.
QWidget *makeProjectItems(Model &model, QWidget *parent);

// The starter prompt, with the project whose id is selection chosen first (empty: the general one).
QWidget *makeStarterPrompt(Model &model, const Client &client, const QList<Project> &projects, const QString &selection,
                           QWidget *parent);

} // namespace tl::screens
