// SPDX-License-Identifier: GPL-3.0-or-later
#include "Copy.h"

#include "vault/Asset.h"
#include "vault/Problem.h"
#include "vault/Wipe.h"

namespace tl {

// Hands a value to the model's copier and sets the status message only once the copy has returned,
// so a copy that throws never announces success.
QCoro::Task<void> copyValue(Model &model, Cancel cancel) {
    // Taken before the prompt: what the person approved is what goes to the clipboard.
    const SecretText value(model.draft().body());
    require(!value.text().isEmpty(), nothingToCopyText);
    if (model.draft().kind() != kindCredential) {
        model.copier().copyPlain(value.text());
        model.setMessage(copiedItemText);
        co_return;
    }
    co_await model.authenticate(copyReason, cancel);
    // The await can suspend for a while; a cancel made meanwhile has to take effect before the
    // clipboard is written.
    cancel.check();
    Copier &copier = model.copier();
    copier.copySecret(value.text());
    // The cast drops fractions: a lifetime of 1500 ms would be announced as 1 second.
    const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(copier.lifetime());
    model.setMessage(seconds == copyLifetime ? QString(copiedCredentialText) : copiedForFormat.arg(seconds.count()));
}

void copyPublic(Model &model, const QString &value, const QString &copied) {
    try {
        model.copier().copyPlain(value);
    } catch (const Failure &failure) {
        model.fail(failure.text());
        return;
    }
    model.setMessage(copied);
}

} // namespace tl
