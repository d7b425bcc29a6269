// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The workspace of an open project: the item list on the left; on the right, in a scroll area, the
// device details, "Choose an existing folder…", the file picker while a folder is listed, the item
// editor, the sharing panel while an item is selected, and the owner's rotation checklist.

#include "model/Model.h"
#include "vault/Text.h"

#include <QWidget>

class QSplitter;

namespace tl::screens {

class ItemList;

inline constexpr Text projectItemsName{QT_TRANSLATE_NOOP("Tessaloom", "Project workspace")};
inline constexpr Text chooseFolderText{QT_TRANSLATE_NOOP("Tessaloom", "Choose an existing folder…")};
inline constexpr Text rotationText{QT_TRANSLATE_NOOP("Tessaloom", "Rotation checklist · previous deliveries")};
inline constexpr Text rotationNoteText{QT_TRANSLATE_NOOP(
    "Tessaloom", "Revoking a grant stops future transfers. Replace shared passwords at their provider.")};
// One delivery: item, revision, recipient and device, each shortened.
inline constexpr Text exposureText{QT_TRANSLATE_NOOP("Tessaloom", "%1 · v%2 → %3 · device %4")};

// "0123456789 · v2 → abcdef0123 · device 9876543210" for one delivery.
QString exposureLine(const Exposure &exposure);

class ProjectItems : public QWidget {
    Q_OBJECT
public:
    static constexpr int listMinimumWidth = 145;
    // Wide enough for "On this computer", which is longer than the word of the platform the design began on.
    static constexpr int listIdealWidth = 210;

    ProjectItems(Model &model, QWidget *parent = nullptr);

    ItemList *items() const { return list; }

private:
    QWidget *rotation(QWidget *parent);

    Model &model;
    ItemList *list;
};

} // namespace tl::screens
