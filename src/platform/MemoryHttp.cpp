// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/MemoryHttp.h"

#include "vault/Problem.h"

#include <QCoro/QCoroSignal>

namespace tl {

// The first outcome wins: after fail, a later answer(200, …) changes nothing. The response is
// stored before the wake so that post finds settled() true when it resumes.
void DeferredAnswer::answer(HttpResponse value) {
    if (settled())
        return;
    response = std::move(value);
    wake();
}

// Call only once the answer is settled or the task cancelled: a bare wake uses up the single
// signal, and post would go on waiting.
void DeferredAnswer::wake() {
    if (woken)
        return;
    woken = true;
    // Through the event loop: the awaiting coroutine never resumes inside the test's call.
    QMetaObject::invokeMethod(this, &DeferredAnswer::changed, Qt::QueuedConnection);
}

void DeferredAnswer::answer(int status, QByteArray body) {
    HttpResponse value;
    value.status = status;
    value.body = std::move(body);
    answer(std::move(value));
}

void DeferredAnswer::fail(QString description) {
    if (settled())
        return;
    failure = std::move(description);
    wake();
}

// Filled in before it is queued, so post finds it settled and skips the wait; no wake is needed.
void MemoryHttp::respond(HttpResponse response) {
    auto answer = std::make_shared<DeferredAnswer>();
    answer->response = std::move(response);
    script.push_back(std::move(answer));
}

void MemoryHttp::respond(int status, QByteArray body) {
    HttpResponse response;
    response.status = status;
    response.body = std::move(body);
    respond(std::move(response));
}

void MemoryHttp::fail(QString description) {
    auto answer = std::make_shared<DeferredAnswer>();
    answer->failure = std::move(description);
    script.push_back(std::move(answer));
}

void MemoryHttp::unreachable(Unreachable::Kind kind, QString reason) {
    auto answer = std::make_shared<DeferredAnswer>();
    answer->unreachable.emplace(kind, std::move(reason));
    script.push_back(std::move(answer));
}

// The test and the script share one object, so it can be settled before or after a post takes it.
std::shared_ptr<DeferredAnswer> MemoryHttp::defer() {
    auto answer = std::make_shared<DeferredAnswer>();
    script.push_back(answer);
    return answer;
}

void MemoryHttp::hang() { script.push_back(std::make_shared<DeferredAnswer>()); }

// A task already cancelled is neither recorded nor uses up an answer, while a request that finds
// the script empty is still recorded.
QCoro::Task<HttpResponse> MemoryHttp::post(HttpRequest request, Cancel cancel) {
    cancel.check();
    requests.append(request);
    if (script.empty())
        throw SystemError(unscripted);
    // Only locals from here on: the session may be gone when the answer comes.
    std::shared_ptr<DeferredAnswer> answer = std::move(script.front());
    // Popped before the first suspension, so overlapping posts get answers in the order they
    // started, even if the second settles first.
    script.pop_front();

    CancelHook hook(cancel, [weak = std::weak_ptr<DeferredAnswer>(answer)] {
        if (auto alive = weak.lock())
            alive->wake();
    });
    while (!answer->settled() && !cancel.cancelled())
        co_await qCoro(answer.get(), &DeferredAnswer::changed);
    // Cancellation wins over an answer that settled meanwhile. Past this check the loop has ended
    // by settling, so one of the three outcomes is set.
    cancel.check();
    if (answer->failure)
        throw SystemError(*answer->failure);
    if (answer->unreachable)
        throw *answer->unreachable;
    co_return *answer->response;
}

// A header present with an empty value gives an empty array, not nullopt.
std::optional<QByteArray> MemoryHttp::header(const HttpRequest &request, const QByteArray &name) {
    for (const auto &[key, value] : request.headers)
        if (key.compare(name, Qt::CaseInsensitive) == 0)
            return value;
    return std::nullopt;
}

} // namespace tl
