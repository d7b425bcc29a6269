// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/SettlingPlatform.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QEventLoop>

#include <chrono>

namespace tl {

namespace {
// Wraps a platform's HTTP session to count the requests in flight, so that a caller can wait for
// them. http() hands out the wrapper, whose post raises a shared counter and lowers it when the
// request's coroutine ends. settle() processes events until the counter is zero or the time limit
// has passed.
constexpr int settleSliceMs = 20;
} // namespace

class SettlingPlatform::Counted : public HttpSession {
public:
    explicit Counted(HttpSession &inner) : inner(inner) {}

    QCoro::Task<HttpResponse> post(HttpRequest request, Cancel cancel) override {
        // Shared: the count outlives this session if a request ends after it.
        const std::shared_ptr<int> counter = running;
        ++*counter;
        // Lowers the count in a destructor, so that a request that throws is counted off like one
        // that returns.
        struct Done {
            std::shared_ptr<int> counter;
            ~Done() { --*counter; }
        } done{counter};
        co_return co_await inner.post(std::move(request), std::move(cancel));
    }

    int inFlight() const { return *running; }

private:
    HttpSession &inner;
    std::shared_ptr<int> running = std::make_shared<int>(0);
};

SettlingPlatform::SettlingPlatform(std::unique_ptr<Platform> system)
    : system(std::move(system)), counted(std::make_unique<Counted>(this->system->http())) {}

SettlingPlatform::~SettlingPlatform() = default;

HttpSession &SettlingPlatform::http() { return *counted; }

int SettlingPlatform::inFlight() const { return counted->inFlight(); }

void SettlingPlatform::settle() {
    // One deadline covers all the requests together, not each in turn.
    QDeadlineTimer limit{std::chrono::seconds(HttpLimits::requestSeconds)};
    while (counted->inFlight() > 0 && !limit.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, settleSliceMs);
}

} // namespace tl
