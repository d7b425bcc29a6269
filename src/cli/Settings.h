// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The terminal client's own settings, beside the application's: which service the remembered login
// was made with. Never a secret.

#include <QString>

#include <optional>

namespace tl::cli {

std::optional<QString> rememberedService();
// False when the settings could not be written.
bool rememberService(const QString &address);

} // namespace tl::cli
