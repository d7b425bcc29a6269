// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/OwnerAuthMemory.h"

#include <QCoro/QCoroSignal>
#include <QObject>

namespace tl {

namespace {
// Wakes an awaiting coroutine from a cancel hook, through the event loop so that the coroutine never
// resumes (and destroys its waker) inside the hook.
class Waker : public QObject {
    Q_OBJECT
public:
    void wake() { Q_EMIT woken(); }
Q_SIGNALS:
    void woken();
};
} // namespace

QCoro::Task<OwnerVerdict> OwnerAuthMemory::evaluate(QString reason, Cancel cancel) {
    cancel.check();
    reasons.append(reason);
    if (duringPrompt)
        duringPrompt();
    const Outcome outcome = outcomes.isEmpty() ? fallback : outcomes.takeFirst();
    const QString failure = failureText;
    switch (outcome) {
    case Outcome::approve: co_return OwnerVerdict::approved;
    case Outcome::refuse: co_return OwnerVerdict::refused;
    case Outcome::cancel: throw SystemError(ownerAuthCancelledText);
    case Outcome::fail: throw SystemError(failure);
    case Outcome::wait: break;
    }
    Waker waker;
    CancelHook hook(cancel, [&waker] { QMetaObject::invokeMethod(&waker, &Waker::wake, Qt::QueuedConnection); });
    while (!cancel.cancelled())
        co_await qCoro(&waker, &Waker::woken);
    throw Cancelled();
}

} // namespace tl

#include "OwnerAuthMemory.moc"
