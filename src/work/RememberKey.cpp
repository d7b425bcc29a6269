// SPDX-License-Identifier: GPL-3.0-or-later
#include "RememberKey.h"

#include "work/OpenProject.h"

namespace tl {

QCoro::Task<void> rememberKey(Model &model, Cancel cancel) {
    if (!model.vault() || !model.selected() || !model.state())
        co_return;
    const Vault vault = *model.vault();
    const QString account = keyID(model);
    co_await model.authenticate(storeKeyReason, cancel);
    cancel.check();
    // The project that was open when the person asked, and no other.
    if (!model.vault() || model.vault()->folder() != vault.folder() || keyID(model) != account)
        throw Cancelled();
    model.keys().store(account, vault.root());
    model.setMessage(storedKeyText);
}

} // namespace tl
