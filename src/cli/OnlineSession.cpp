// SPDX-License-Identifier: GPL-3.0-or-later
#include "OnlineSession.h"

#include "platform/ClipboardMemory.h"
#include "platform/ClipboardSystem.h"
#include "platform/SettlingPlatform.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QGuiApplication>
#include <QUrl>

using namespace Qt::Literals::StringLiterals;

namespace tl::cli {

namespace {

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

// The desktop's clipboard where the command reaches the desktop (show --copy); nothing to copy to
// otherwise.
std::unique_ptr<Clipboard> clipboard() {
    if (qobject_cast<QGuiApplication *>(QCoreApplication::instance()))
        return std::make_unique<ClipboardSystem>();
    return std::make_unique<ClipboardMemory>();
}

} // namespace

OnlineSession::OnlineSession(const QString &base) {
    Client::setBase(QUrl(base, QUrl::StrictMode));
    auto panels = std::make_unique<TerminalPanels>();
    mPanels = panels.get();
    mPlatform =
        std::make_unique<SettlingPlatform>(makeSystemPlatform(std::move(panels), clipboard(), SystemChoices{true}));
    Client::setNetwork(&mPlatform->http());
    mModel = std::make_unique<Model>(*mPlatform);
}

// As when the window's content goes away: a session that rests on a remembered login stays valid for
// the next command; any other is logged out, and that request is awaited before the process ends.
OnlineSession::~OnlineSession() {
    mModel->signout(true);
    mPlatform->settle();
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
    // The model's reason: "Sign in to continue.", or that the service cannot be reached.
    if (!model.session().client())
        throw Problem(model.message().isEmpty() ? signInToContinueText : model.message());
    // Signed in, but the project list failed: its text.
    if (!model.message().isEmpty())
        throw Problem(model.message());
}

Client OnlineSession::client() const {
    if (!mModel->session().client())
        throw Problem(signInToContinueText);
    return *mModel->session().client();
}

} // namespace tl::cli
