// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Shown on the desk while the session has expired over unsaved edits: the draft's title and content,
// still editable, with "Save locally and sign out" and "Discard draft and sign out".

#include "model/Model.h"
#include "vault/Text.h"

#include <QWidget>

namespace tl::screens {

inline constexpr Text draftExpiredText{
    QT_TRANSLATE_NOOP("Tessaloom", "Session expired. Finish your draft and save it locally before signing in again.")};
inline constexpr Text saveLocallyText{QT_TRANSLATE_NOOP("Tessaloom", "Save locally and sign out")};
inline constexpr Text discardDraftText{QT_TRANSLATE_NOOP("Tessaloom", "Discard draft and sign out")};

class DraftRescue : public QWidget {
    Q_OBJECT
public:
    explicit DraftRescue(Model &model, QWidget *parent = nullptr);
};

} // namespace tl::screens
