// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// One access group of the project controls: the help text, then a picker per member for the project
// role (empty scope) or the member's limit on a folder or item, with the effective access below the
// picker of a folder or item. The pickers show the directory's values only: a choice is handed to the
// change action and the picker shows what the next read of the directory says.
//
// The rows are built the first time the group opens, so a long panel of closed groups stays cheap.

#include "client/Directory.h"
#include "screens/widgets/Collapsible.h"
#include "vault/Text.h"

#include <QString>

#include <functional>
#include <optional>

namespace tl::screens {

class KeyedRows;

inline constexpr Text projectRolesText{QT_TRANSLATE_NOOP("Tessaloom", "Project roles")};
inline constexpr Text manageAccessText{QT_TRANSLATE_NOOP("Tessaloom", "Manage access")};
inline constexpr Text accessHelpText{QT_TRANSLATE_NOOP(
    "Tessaloom",
    "Contributors can publish their own items. Viewers can receive approved copies. Access cannot exceed the "
    "project or folder limit. Removing access stops future transfers.")};

class AccessGroup : public Collapsible {
    Q_OBJECT
public:
    // Called with the member's id and the chosen level.
    using Change = std::function<void(const QString &member, qint64 level)>;

    AccessGroup(QString scope, Change change, QWidget *parent = nullptr);

    const QString &scope() const { return where; }
    // The directory to show, and the folder that holds an item (none for a folder, the project or an
    // unfiled item).
    void setDirectory(const ProjectDirectory &directory, const std::optional<QString> &parent = std::nullopt);

private:
    void build();
    void showRows();
    QWidget *row(const QString &member);

    QString where;
    Change change;
    ProjectDirectory shown;
    std::optional<QString> folder;
    KeyedRows *rows = nullptr;
};

} // namespace tl::screens
