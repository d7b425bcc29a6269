// SPDX-License-Identifier: GPL-3.0-or-later
#include "Copy.h"

#include "vault/Asset.h"
#include "vault/Problem.h"
#include "vault/Wipe.h"

#include <QPointer>

namespace tl {

Copier::Copier(Clipboard &clipboard, Clock &clock, QObject *parent)
    : QObject(parent), clipboard(clipboard), clock(clock) {}

Copier::Copier(Model &model, QObject *parent) : Copier(model.platform().clipboard(), model.platform().clock(), parent) {
    connect(&model, &Model::generationChanged, this, &Copier::clearNow);
}

Copier::~Copier() {
    // The window or the command goes: a copy left behind would outlive its clearing.
    if (copied && *copied == clipboard.changeCount()) {
        try {
            clipboard.clear();
        } catch (const Failure &) {
            // Nothing to clear where there is no clipboard.
        }
    }
}

void Copier::copySecret(const QString &text, std::chrono::milliseconds lifetime) {
    // A write that fails leaves the clipboard, and an earlier copy's clearing, as they were.
    clipboard.write(text, true);
    timer.reset();
    setCopied(clipboard.changeCount());
    timer = clock.after(lifetime, [this] { clearNow(); });
}

void Copier::copyPlain(const QString &text) {
    clipboard.write(text, false);
    timer.reset();
    setCopied(std::nullopt);
}

void Copier::clearNow() {
    if (!copied)
        return;
    if (*copied == clipboard.changeCount()) {
        try {
            clipboard.clear();
            Q_EMIT cleared();
        } catch (const Failure &) {
            // Nothing to clear where there is no clipboard.
        }
    }
    // Destroying the timer from within its own action is allowed.
    timer.reset();
    setCopied(std::nullopt);
}

void Copier::setCopied(std::optional<int> count) {
    if (copied == count)
        return;
    copied = count;
    Q_EMIT pendingChanged();
}

QCoro::Task<void> copyValue(Model &model, Copier &copier, Cancel cancel) {
    // Taken before the prompt: what the person approved is what goes to the clipboard.
    const SecretText value(model.draft().body());
    require(!value.text().isEmpty(), nothingToCopyText);
    if (model.draft().kind() != kindCredential) {
        copier.copyPlain(value.text());
        model.setMessage(copiedItemText);
        co_return;
    }
    const QPointer<Copier> living(&copier);
    co_await model.authenticate(copyReason, cancel);
    cancel.check();
    if (!living)
        throw Cancelled();
    copier.copySecret(value.text());
    model.setMessage(copiedCredentialText);
}

} // namespace tl
