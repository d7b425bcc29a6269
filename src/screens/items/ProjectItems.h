// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The workspace of an open project: the item list on the left; on the right, in a scroll area, the
// device details, "Choose an existing folder…", the file picker while a folder is listed, the item
// editor, the sharing panel while an item is selected, and the owner's rotation checklist.

#include "model/Model.h"

#include <QWidget>

class QSplitter;

namespace tl::screens {

class ItemList;

inline const QString projectItemsName = QStringLiteral("Project workspace");
inline const QString chooseFolderText = QStringLiteral("Choose an existing folder…");
inline const QString rotationText = QStringLiteral("Rotation checklist · previous deliveries");
inline const QString rotationNoteText =
    QStringLiteral("Revoking a grant stops future transfers. Replace shared passwords at their provider.");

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
