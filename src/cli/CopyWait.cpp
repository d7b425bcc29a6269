// SPDX-License-Identifier: GPL-3.0-or-later
#include "CopyWait.h"

#include "vault/Problem.h"
#include "work/Copy.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QGuiApplication>
#include <QSocketNotifier>
#include <QTimer>

#include <chrono>
#include <cstdio>
#include <optional>

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

using namespace Qt::Literals::StringLiterals;

namespace tl::cli {

namespace {

// How often the wait looks whether the clipboard still holds the copy.
constexpr std::chrono::milliseconds lookEvery{200};

bool wantsDesktop(const Invocation &invocation) {
    return invocation.command && invocation.command->online && invocation.command->name == u"show"_s &&
           invocation.arguments.flag(copyFlag);
}

int signalPipe[2] = {-1, -1};

void onSignal(int) {
    const char byte = 1;
    [[maybe_unused]] const ssize_t written = ::write(signalPipe[1], &byte, 1);
}

// Ctrl+C, a hang-up and a termination signal, caught while it lives: onSignal runs instead of the end
// of the process.
class Interrupts {
public:
    static constexpr int caught[] = {SIGINT, SIGTERM, SIGHUP};

    Interrupts() {
        if (::pipe2(signalPipe, O_CLOEXEC | O_NONBLOCK) != 0)
            throw SystemError::fromErrno(errno, QCoreApplication::translate("Tessaloom", "A pipe for signals"));
        notifier = std::make_unique<QSocketNotifier>(signalPipe[0], QSocketNotifier::Read);
        struct sigaction action {};
        action.sa_handler = onSignal;
        sigemptyset(&action.sa_mask);
        for (std::size_t i = 0; i < std::size(caught); ++i)
            ::sigaction(caught[i], &action, &previous[i]);
    }
    ~Interrupts() {
        for (std::size_t i = 0; i < std::size(caught); ++i)
            ::sigaction(caught[i], &previous[i], nullptr);
        notifier.reset();
        ::close(signalPipe[0]);
        ::close(signalPipe[1]);
        signalPipe[0] = signalPipe[1] = -1;
    }
    Interrupts(const Interrupts &) = delete;
    Interrupts &operator=(const Interrupts &) = delete;

    QSocketNotifier &arrived() { return *notifier; }

private:
    struct sigaction previous[std::size(caught)]{};
    std::unique_ptr<QSocketNotifier> notifier;
};

} // namespace

std::unique_ptr<QCoreApplication> makeApplication(const Invocation &invocation, int &argc, char **argv) {
    if (!wantsDesktop(invocation))
        return std::make_unique<QCoreApplication>(argc, argv);
    if (qEnvironmentVariableIsEmpty("DISPLAY") && qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY"))
        throw Problem(noDesktopText);
    // A display that does not answer falls to the offscreen platform, refused below, rather than
    // ending the process. X11 wherever it is there: a window-less client can own its clipboard there (and
    // through XWayland), where Wayland gives the clipboard only to a focused window.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", qEnvironmentVariableIsEmpty("DISPLAY") ? "wayland;offscreen" : "xcb;offscreen");
    auto application = std::make_unique<QGuiApplication>(argc, argv);
    const QString platform = QGuiApplication::platformName();
    if (platform == u"offscreen"_s || platform == u"minimal"_s)
        throw Problem(noDesktopText);
    return application;
}

void copyAndWait(OnlineSession &session, const Asset &asset, const Output &output) {
    Model &model = session.model();
    Clipboard &clipboard = model.platform().clipboard();
    const bool credential = asset.kind == kindCredential;
    Copier &copier = model.copier();
    session.perform([&model](Cancel cancel) { return copyValue(model, cancel); });
    const int copied = clipboard.changeCount();
    output.report({{u"item"_s, asset.item}, {u"revision"_s, asset.revision}, {u"message"_s, model.message()}},
                  model.message() + u'\n' + (credential ? waitingToClearText : keptForText));
    // Seen now, not when the wait is over.
    std::fflush(stdout);

    Interrupts interrupts;
    QEventLoop loop;
    std::optional<QString> ending; // the first reason to stop
    const auto end = [&](const QString &text) {
        if (!ending)
            ending = text;
        loop.quit();
    };
    QObject::connect(&interrupts.arrived(), &QSocketNotifier::activated, &loop, [&] {
        copier.clearNow();
        end(QString());
    });
    QObject::connect(&copier, &Copier::cleared, &loop, [&] { end(clearedText); });
    // No longer pending without a clear: something else was put on the clipboard.
    QObject::connect(&copier, &Copier::pendingChanged, &loop, [&] {
        if (!copier.pending())
            end(replacedText);
    });
    QTimer look;
    QObject::connect(&look, &QTimer::timeout, &loop, [&] {
        if (clipboard.changeCount() != copied) {
            copier.clearNow(); // finds another content there and forgets the copy
            end(replacedText);
        }
    });
    look.start(lookEvery);
    // A note is held for as long as a credential, then left where it is.
    QTimer held;
    held.setSingleShot(true);
    QObject::connect(&held, &QTimer::timeout, &loop, [&] { end(QString()); });
    if (!credential)
        held.start(copyLifetime);
    loop.exec();
    output.say(ending.value_or(QString()));
}

} // namespace tl::cli
