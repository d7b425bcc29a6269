// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Scripted open and save panels for tests: each request takes the next answer from its queue (an empty
// queue answers as a cancelled panel) and is recorded.

#include "platform/Panels.h"

#include <QList>

namespace tl {

class PanelsMemory : public Panels {
public:
    QCoro::Task<std::optional<QString>> open(OpenPanelRequest request) override;
    QCoro::Task<std::optional<QString>> save(SavePanelRequest request) override;

    QList<std::optional<QString>> openAnswers; // nullopt: the person cancels
    QList<std::optional<QString>> saveAnswers;
    QList<OpenPanelRequest> openRequests;
    QList<SavePanelRequest> saveRequests;
};

} // namespace tl
