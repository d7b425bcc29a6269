// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/Cancel.h"
#include "vault/Text.h"

#include <QString>

#include <QCoro/QCoroTask>

namespace tl {

enum class OwnerVerdict { approved, refused };

// The texts of the platform failures that every owner-authentication adapter reports alike.
inline constexpr Text ownerAuthCancelledText{QT_TRANSLATE_NOOP("Tessaloom", "Authentication was cancelled.")};
inline constexpr Text ownerAuthUnavailableText{
    QT_TRANSLATE_NOOP("Tessaloom", "Owner authentication is not available: no authentication service is running.")};
inline constexpr Text ownerAuthNoAgentText{
    QT_TRANSLATE_NOOP("Tessaloom", "Owner authentication is not available: no authentication agent is running.")};
inline constexpr Text ownerAuthNotInstalledText{QT_TRANSLATE_NOOP(
    "Tessaloom",
    "Owner authentication is not set up on this computer: Tessaloom’s authentication action is not installed.")};

// Asks the machine's owner to authenticate (their own password), showing the reason.
class OwnerAuth {
public:
    virtual ~OwnerAuth() = default;
    // approved or refused (a plain "no" without an error); a cancelled prompt, a missing authority or
    // agent, and every other platform failure throw SystemError with a clear text. When cancel fires
    // meanwhile, the prompt is withdrawn and Cancelled is thrown.
    virtual QCoro::Task<OwnerVerdict> evaluate(QString reason, Cancel cancel) = 0;
};

} // namespace tl
