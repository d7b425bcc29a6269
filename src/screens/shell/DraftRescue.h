// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Shown on the desk while the session has expired over unsaved edits: the draft's title and content,
// still editable, with "Save locally and sign out" and "Discard draft and sign out".

#include "model/Model.h"

#include <QWidget>

namespace tl::screens {

inline const QString draftExpiredText =
    QStringLiteral("Session expired. Finish your draft and save it locally before signing in again.");
inline const QString saveLocallyText = QStringLiteral("Save locally and sign out");
inline const QString discardDraftText = QStringLiteral("Discard draft and sign out");

class DraftRescue : public QWidget {
    Q_OBJECT
public:
    explicit DraftRescue(Model &model, QWidget *parent = nullptr);
};

} // namespace tl::screens
