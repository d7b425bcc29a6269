// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Open and save panels as Qt file dialogs, awaited without a nested event loop.

#include "platform/Panels.h"

namespace tl {

class PanelsDialog : public Panels {
public:
    QCoro::Task<std::optional<QString>> open(OpenPanelRequest request) override;
    // Shows the message above the file name. The dialog only chooses a name; the caller writes the
    // file create-only, so even a confirmed "replace" never replaces anything.
    QCoro::Task<std::optional<QString>> save(SavePanelRequest request) override;
};

} // namespace tl
