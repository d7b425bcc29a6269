// SPDX-License-Identifier: GPL-3.0-or-later
#include "model/SignInForm.h"

#include "vault/Wipe.h"

namespace tl {

SignInForm::~SignInForm() {
    wipe(mPassword);
    wipe(mCode);
}

} // namespace tl
