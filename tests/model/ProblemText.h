// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The text of the Problem an action raises, for comparing with the texts people are shown.

#include "vault/Problem.h"

#include <QString>

#include <functional>

namespace tl::test {

// The text of the Problem that action throws, or "(no problem raised)" when it returns.
inline QString problemText(const std::function<void()> &action) {
    try {
        action();
    } catch (const Problem &problem) {
        return problem.text();
    }
    return QStringLiteral("(no problem raised)");
}

} // namespace tl::test
