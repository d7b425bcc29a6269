#include "OnlineSession.h"

#include "platform/ClipboardMemory.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QEventLoop>
#include <QUrl>

#include <chrono>

using namespace Qt::Literals::StringLiterals;

namespace tl::cli {

namespace {

constexpr int settleSliceMs = 20;

// The system's HTTP session, counting the requests in flight, so that the process waits for the
// fire-and-forget logout of a sign-out before it exits.
class TrackedHttp : public HttpSession {
public:
    explicit TrackedHttp(HttpSession &inner) : inner(inner) {}

    QCoro::Task<HttpResponse> post(HttpRequest request, Cancel cancel) override {
        const std::shared_ptr<int> counter = running;
        ++*counter;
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

// The system platform as it is, except for the counted HTTP session.
class CommandPlatform : public Platform {
public:
    explicit CommandPlatform(std::unique_ptr<Platform> system) : system(std::move(system)), tracked(this->system->http()) {}

    KeyStore &keyStore() override { return system->keyStore(); }
    Preferences &preferences() override { return system->preferences(); }
    OwnerAuth &ownerAuth() override { return system->ownerAuth(); }
    SessionEvents &sessionEvents() override { return system->sessionEvents(); }
    Panels &panels() override { return system->panels(); }
    Clipboard &clipboard() override { return system->clipboard(); }
    Clock &clock() override { return system->clock(); }
    HttpSession &http() override { return tracked; }
    QString applicationSupport() const override { return system->applicationSupport(); }

    // Turns the event loop until no request is in flight, at most for one request's limit.
    void settle() {
        QDeadlineTimer limit(std::chrono::seconds(HttpLimits::requestSeconds));
        while (tracked.inFlight() > 0 && !limit.hasExpired())
            QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, settleSliceMs);
    }

private:
    std::unique_ptr<Platform> system;
    TrackedHttp tracked;
};

// Turns the event loop until the running operation has ended.
void waitUntilIdle(Model &model) {
    if (!model.busy())
        return;
    QEventLoop loop;
    QObject::connect(&model, &Model::busyChanged, &loop, [&loop, &model] {
        if (!model.busy())
            loop.quit();
    });
    loop.exec();
}

QCoro::Task<void> finishing(Model::Operation operation, std::shared_ptr<bool> succeeded, Cancel cancel) {
    co_await operation(cancel);
    *succeeded = true;
}

} // namespace

OnlineSession::OnlineSession(const QString &base) {
    Client::setBase(QUrl(base, QUrl::StrictMode));
    auto panels = std::make_unique<TerminalPanels>();
    mPanels = panels.get();
    mPlatform = std::make_unique<CommandPlatform>(makeSystemPlatform(std::move(panels), std::make_unique<ClipboardMemory>()));
    Client::setNetwork(&mPlatform->http());
    mModel = std::make_unique<Model>(*mPlatform);
}

// As when the window's content goes away: a session that rests on a remembered login stays valid for
// the next command; any other is logged out, and that request is awaited before the process ends.
OnlineSession::~OnlineSession() {
    mModel->signout(true);
    static_cast<CommandPlatform &>(*mPlatform).settle();
    mModel.reset();
    Client::setNetwork(nullptr);
}

void OnlineSession::perform(const Model::Operation &operation) {
    Model &model = *mModel;
    auto succeeded = std::make_shared<bool>(false);
    const bool wasBusy = model.busy();
    model.run([operation, succeeded](Cancel cancel) { return finishing(operation, succeeded, cancel); });
    if (wasBusy)
        throw Problem(unexpectedFailureText);
    waitUntilIdle(model);
    if (!*succeeded)
        throw Problem(model.message().isEmpty() ? unexpectedFailureText : model.message());
}

void OnlineSession::resume() {
    Model &model = *mModel;
    if (!model.launch())
        throw Problem(signInToContinueText);
    waitUntilIdle(model);
    if (!model.client())
        throw Problem(signInToContinueText);
    // Signed in, but the project list failed: its text.
    if (!model.message().isEmpty())
        throw Problem(model.message());
}

Client OnlineSession::client() const {
    if (!mModel->client())
        throw Problem(signInToContinueText);
    return *mModel->client();
}

} // namespace tl::cli
