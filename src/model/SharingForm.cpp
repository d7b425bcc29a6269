// SPDX-License-Identifier: GPL-3.0-or-later
#include "model/SharingForm.h"

#include "vault/Wipe.h"

namespace tl {

SharingForm::~SharingForm() { wipe(mPeerKey); }

} // namespace tl
