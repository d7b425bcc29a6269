// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// One online command's process: the system platform with terminal panels, the one Model over it, and
// the model operations run to their end through Model::run, as the screens start them.

#include "Terminal.h"

#include "model/Model.h"
#include "platform/SettlingPlatform.h"

#include <QString>

#include <memory>

namespace tl::cli {

// The application's service, unless --service names another.
inline const QString defaultService = QStringLiteral(TL_SERVICE_BASE);

class OnlineSession {
public:
    // base: the service's versioned API address, checked as the application checks it.
    explicit OnlineSession(const QString &base);
    ~OnlineSession();
    OnlineSession(const OnlineSession &) = delete;
    OnlineSession &operator=(const OnlineSession &) = delete;

    Model &model() { return *mModel; }
    TerminalPanels &panels() { return *mPanels; }

    // Runs operation through Model::run and turns the event loop until the model is no longer busy.
    // A failure (the run's message) is raised as Problem with exactly that text; an expired session
    // has signed out by then and raises "Session expired. Sign in again.".
    void perform(const Model::Operation &operation);

    // Resumes the remembered login from the key store as the application does at launch;
    // Problem("Sign in to continue.") when there is none or it is no longer valid.
    void resume();

    // The signed-in client; Problem("Sign in to continue.") without one.
    Client client() const;

private:
    std::unique_ptr<SettlingPlatform> mPlatform;
    TerminalPanels *mPanels = nullptr; // owned by mPlatform
    std::unique_ptr<Model> mModel;
};

} // namespace tl::cli
