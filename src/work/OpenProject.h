// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Opening the selected project: loading and checking its status, and building its vault from the
// recovery key or the key stored on this machine.

#include "client/Account.h"
#include "model/Model.h"
#include "platform/Cancel.h"
#include "platform/MachineTexts.h"
#include "vault/Text.h"
#include "vault/Vault.h"
#include "work/TimeOfDay.h"

#include <QFuture>
#include <QString>

#include <QCoro/QCoroTask>

namespace tl {

inline constexpr Text checkedAtText{QT_TRANSLATE_NOOP("Tessaloom", "Checked at ")};
// Followed by the folder's path.

// The key-store account of this project's recovery key: project id, ".", person id (each empty when
// absent).
QString keyID(const Model &model);

// Loads the selected project's status and checks it against the project and the open vault. The first
// load builds the opening flow; later ones reload the local history and say when they checked.
QCoro::Task<void> refresh(Model &model, Cancel cancel);

// vault.history() read on a worker thread, so that verifying a large store never holds up the window.
// The caller awaits it, then checks cancellation and the model before it stores the list. The revisions
// it verifies share their item ids with the project's announced assets.
QFuture<QList<Asset>> localHistory(const Vault &vault, const QList<Asset> &announced = {});
// The same, for a vault's first history, which reads and verifies every stored revision; a large one
// gives the memory it freed back to the system.
QFuture<QList<Asset>> firstHistory(const Vault &vault, const QList<Asset> &announced);

// Opens project when it is the selected one and can be opened here; unlocks at once with the key
// stored on this machine.
QCoro::Task<void> openProject(Model &model, Project project, Cancel cancel);

// Builds the vault from the opening flow's key (or the stored one) and loads the local history. It
// suspends only while the history is read; it checks cancellation after the typed key was accepted and
// after the history.
QCoro::Task<void> unlock(Model &model, Cancel cancel);

} // namespace tl
