#pragma once

#include "platform/Cancel.h"

#include <QString>

#include <QCoro/QCoroTask>

namespace tl {

enum class OwnerVerdict { approved, refused };

// Asks the machine's owner to authenticate (their own password), showing the reason.
class OwnerAuth {
public:
    virtual ~OwnerAuth() = default;
    // approved or refused (a plain "no" without an error); a cancelled prompt, a missing authority or
    // agent, and every other platform failure throw SystemError with a clear text.
    virtual QCoro::Task<OwnerVerdict> evaluate(QString reason, Cancel cancel) = 0;
};

} // namespace tl
