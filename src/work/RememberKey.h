// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// "Remember my personal key in Keychain": the open project's root key stored in the key store of this
// machine, after the owner of the machine has authenticated.

#include "model/Model.h"
#include "platform/Cancel.h"
#include "platform/Words.h"

#include <QString>

#include <QCoro/QCoroTask>

namespace tl {

inline const QString rememberKeyText = systemWords(u"Remember my personal key in Keychain");
inline const QString storeKeyReason = systemWords(u"Store this project key on your Mac");
inline const QString storedKeyText = systemWords(u"Stored on this Mac.");

// Authenticates the owner, then adds the vault's root key under the project's key account. A refusal
// or a key-store failure is raised with its text.
QCoro::Task<void> rememberKey(Model &model, Cancel cancel);

} // namespace tl
