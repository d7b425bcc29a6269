// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/PanelsMemory.h"

namespace tl {

namespace {
// Takes answers in order. A scripted nullopt and an exhausted list look the same to the caller, so
// a test with too few answers sees a cancelled panel.
std::optional<QString> next(QList<std::optional<QString>> &answers) {
    if (answers.isEmpty())
        return std::nullopt;
    return answers.takeFirst();
}
} // namespace

QCoro::Task<std::optional<QString>> PanelsMemory::open(OpenPanelRequest request) {
    openRequests.append(request);
    co_return next(openAnswers);
}

QCoro::Task<std::optional<QString>> PanelsMemory::save(SavePanelRequest request) {
    saveRequests.append(request);
    co_return next(saveAnswers);
}

} // namespace tl
