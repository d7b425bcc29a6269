// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// "Remember my personal key in Keychain": the open project's root key stored in the key store of this
// machine, after the owner of the machine has authenticated.

#include "model/Model.h"
#include "platform/Cancel.h"
#include "platform/MachineTexts.h"
#include "vault/Text.h"

#include <QString>

#include <QCoro/QCoroTask>

namespace tl {

// Authenticates the owner, then adds the vault's root key under the project's key account. A refusal
// or a key-store failure is raised with its text.
QCoro::Task<void> rememberKey(Model &model, Cancel cancel);

} // namespace tl
