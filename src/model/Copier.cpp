// SPDX-License-Identifier: GPL-3.0-or-later
#include "model/Copier.h"

#include "vault/Problem.h"

namespace tl {

Copier::Copier(Clipboard &clipboard, Clock &clock, QObject *parent)
    : QObject(parent), clipboard(clipboard), clock(clock) {}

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

void Copier::copySecret(const QString &text) {
    // A write that fails leaves the clipboard, and an earlier copy's clearing, as they were.
    clipboard.write(text, true);
    timer.reset();
    setCopied(clipboard.changeCount());
    timer = clock.after(keep, [this] { clearNow(); });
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

} // namespace tl
