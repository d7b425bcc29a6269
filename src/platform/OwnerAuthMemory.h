// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Scripted owner authentication for tests. Each evaluation takes the next outcome (the fallback when
// none is queued) and records the reason it was asked with.

#include "platform/OwnerAuth.h"

#include <QList>
#include <QStringList>

#include <functional>

namespace tl {

class OwnerAuthMemory : public OwnerAuth {
public:
    enum class Outcome {
        approve,
        refuse,
        cancel, // the person dismisses the prompt: SystemError(ownerAuthCancelledText)
        fail,   // the platform fails: SystemError(failureText)
        wait,   // the prompt stays open until the task is cancelled, then Cancelled
    };

    QCoro::Task<OwnerVerdict> evaluate(QString reason, Cancel cancel) override;

    // Runs while the prompt is up, before its outcome: what the person does in the window meanwhile.
    std::function<void()> duringPrompt;
    QList<Outcome> outcomes;
    Outcome fallback = Outcome::approve;
    QString failureText = ownerAuthUnavailableText;
    QStringList reasons;
};

} // namespace tl
