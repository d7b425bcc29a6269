// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The offline commands: a person's own data from the local store, without the application or the
// service. They read the recovery key from standard input and never create anything.

#include "Command.h"
#include "Terminal.h"

#include "vault/Text.h"
#include "vault/Vault.h"

#include <QList>

namespace tl::cli {

inline constexpr Text noLocalStore{
    QT_TRANSLATE_NOOP("Tessaloom", "No local store on this computer holds this key’s identity.")};
inline constexpr Text noSuchRevision{QT_TRANSLATE_NOOP("Tessaloom", "This revision isn’t in the local store.")};

// The application's stores folder: the per-user data directory joined with "Tessaloom/Stores".
QString defaultStores();

// The 64-hex recovery key, one line of standard input: trimmed, lower-cased, strictly parsed.
QByteArray readRecoveryKey();

// The vault of --project, --mode, --person (--stores) that this key already holds; raises
// Problem(noLocalStore) when there is none.
Vault openExisting(const Arguments &arguments);

QList<CommandSpec> offlineCommands();

} // namespace tl::cli
