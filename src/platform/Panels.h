// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>
#include <QStringList>

#include <QCoro/QCoroTask>

#include <optional>

namespace tl {

struct OpenPanelRequest {
    bool directories = false; // choose one directory, no files
    QStringList nameFilters;  // e.g. "Markdown or text (*.md *.txt)"
};

struct SavePanelRequest {
    QString suggestedName;
    QString message;
};

// Modal open and save panels. nullopt when the person cancels.
class Panels {
public:
    virtual ~Panels() = default;
    virtual QCoro::Task<std::optional<QString>> open(OpenPanelRequest request) = 0;
    virtual QCoro::Task<std::optional<QString>> save(SavePanelRequest request) = 0;
};

} // namespace tl
