#pragma once

// Scripted owner authentication for tests. Each evaluation takes the next outcome (the fallback when
// none is queued) and records the reason it was asked with.

#include "platform/OwnerAuth.h"

#include <QList>
#include <QStringList>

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

    QList<Outcome> outcomes;
    Outcome fallback = Outcome::approve;
    QString failureText = ownerAuthUnavailableText;
    QStringList reasons;
};

} // namespace tl
