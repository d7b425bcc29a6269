// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Owner authentication through polkit on the system bus. Each reason has its own action (save a
// credential, reveal or copy it, hand credentials to a command, store the project key, each sharing
// action, restore), each with its own message, so that the agent tells the person what they approve; all
// are auth_self and never kept, defined in one policy file (data/polkit). Where no agent answers, a
// fallback agent that the process starts for itself (polkit's text agent on the terminal) is asked to
// register, and the question is asked again.

#include "platform/OwnerAuth.h"
#include "vault/Text.h"

#include <QDBusConnection>

#include <memory>

namespace tl {

inline constexpr Text ownerAuthAgentFailedText{QT_TRANSLATE_NOOP(
    "Tessaloom", "Owner authentication is not available: polkit’s text agent could not start on this terminal.")};

// An authentication agent that this process can register for itself when no other answers.
class FallbackAgent {
public:
    virtual ~FallbackAgent() = default;
    // Whether it can ask here at all (a terminal, the program installed).
    virtual bool available() const = 0;
    // Registers it with polkit for this process, and resolves once polkit knows it; SystemError when it
    // cannot. Called at most once.
    virtual QCoro::Task<void> start(Cancel cancel) = 0;
};

class OwnerAuthPolkit : public OwnerAuth {
public:
    // The system bus unless told otherwise (tests pass a private bus with a scripted authority).
    OwnerAuthPolkit();
    explicit OwnerAuthPolkit(QDBusConnection bus, std::unique_ptr<FallbackAgent> fallback = nullptr);
    ~OwnerAuthPolkit() override;

    QCoro::Task<OwnerVerdict> evaluate(QString reason, Cancel cancel) override;

    // The action that asks for reason; the general one for a reason without its own.
    static QString actionFor(const QString &reason);
    static inline const QString generalAction = QStringLiteral("com.tessaloom.authenticate");

private:
    QDBusConnection bus;
    std::unique_ptr<FallbackAgent> fallback;
    bool fallbackStarted = false;
    quint64 asked = 0;
};

} // namespace tl
