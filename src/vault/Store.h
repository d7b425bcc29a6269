// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Saving into the local sealed store, with the step that moves a damaged copy aside passed in, so that
// what another writer does between the judgement of a copy and its move can be reproduced. Internal to
// tl_vault and its tests.

#include "Files.h"
#include "Vault.h"

#include <functional>

namespace tl::store {

// files::moveAside or a stand-in for it.
using MoveAside = std::function<files::Aside(const QString &target, const QString &aside, files::FileId judged)>;

// Vault::save, moving damaged copies aside through `moveAside`.
void save(const Vault &vault, const Asset &asset, const QByteArray &box, const MoveAside &moveAside);

} // namespace tl::store
