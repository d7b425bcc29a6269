// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Filling a credential's value with a generated password (vault/Password.h), as if it had been typed.

#include "model/Model.h"
#include "vault/Password.h"

#include <QString>

namespace tl {

// "Strength: N bits", N rounded down.
QString strengthText(const PasswordOptions &options);

// Replaces the draft's value with a new password for options and marks the draft as edited; the
// options' Problem passes through, changing nothing. The password goes nowhere else.
void fillPassword(Model &model, const PasswordOptions &options);

} // namespace tl
