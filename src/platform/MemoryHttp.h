// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// A scripted HTTP session for tests that need no server. Each post takes the next scripted answer in
// order: a response, a transfer failure, a deferred answer that the test settles later (to deliver
// answers out of order), or one that never comes until the task is cancelled. Every request is recorded.

#include "platform/Http.h"

#include <QList>
#include <QObject>

#include <deque>
#include <optional>

namespace tl {

// An answer that the test gives when it chooses.
class DeferredAnswer : public QObject {
    Q_OBJECT
public:
    void answer(HttpResponse response);
    void answer(int status, QByteArray body);
    void fail(QString description);

    bool settled() const { return response.has_value() || failure.has_value() || unreachable.has_value(); }
    // Wakes the awaiting post once: a second queued wake-up would reach QCoro's signal awaiter after
    // its coroutine has ended.
    void wake();
    std::optional<HttpResponse> response;
    std::optional<QString> failure;
    std::optional<Unreachable> unreachable;

Q_SIGNALS:
    void changed();

private:
    bool woken = false;
};

class MemoryHttp : public HttpSession {
public:
    QCoro::Task<HttpResponse> post(HttpRequest request, Cancel cancel) override;

    void respond(HttpResponse response);
    void respond(int status, QByteArray body = {});
    // The transfer fails with SystemError(description), as a cut-off answer does.
    void fail(QString description);
    // The service cannot be reached (Unreachable), as with a closed port or a TLS failure.
    void unreachable(Unreachable::Kind kind, QString reason);
    std::shared_ptr<DeferredAnswer> defer();
    void hang();

    QList<HttpRequest> requests;
    int pending() const { return int(script.size()); }

    // The value of the first header of that name (case-insensitive), or nullopt.
    static std::optional<QByteArray> header(const HttpRequest &request, const QByteArray &name);

    static inline const QString unscripted =
        QStringLiteral("No scripted answer for this request."); // untranslated: a test double's answer

private:
    std::deque<std::shared_ptr<DeferredAnswer>> script;
};

} // namespace tl
