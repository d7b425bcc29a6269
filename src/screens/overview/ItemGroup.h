// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The groups of the project controls that hold items: one item with its id, "Open item", its access
// and its details form; and one folder with its access and the items filed in it. Their content is
// built the first time the group opens; until then a group is one header line. They stand in lazy rows
// (LazyRows.h): only the groups in or near view exist, so a project with many folders and items shows
// at once, and a group that was opened stays with its item, and its form with what was typed in it.

#include "client/Directory.h"
#include "screens/overview/Organise.h"
#include "screens/widgets/Collapsible.h"
#include "vault/Text.h"

#include <QPointer>
#include <QString>

class QLabel;
class QPushButton;

namespace tl::screens {

class AccessGroup;
class LazyRows;
class ProjectControls;

inline constexpr Text openItemText{QT_TRANSLATE_NOOP("Tessaloom", "Open item")};
inline constexpr Text emptyFolderText{
    QT_TRANSLATE_NOOP("Tessaloom", "Choose a folder on an item below to move it here.")};

// Lazy rows of item groups.
LazyRows *itemRows(ProjectControls &panel, QWidget *parent);
// One item group in rows for each item of directory at indexes, in that order.
void showItemRows(LazyRows *rows, const ProjectDirectory &directory, const QList<qsizetype> &indexes);

class ItemGroup : public Collapsible {
    Q_OBJECT
public:
    ItemGroup(ProjectControls &panel, QWidget *parent = nullptr);

    // Shows item of directory; the title follows what the panel knows of the item now.
    void setItem(const ProjectDirectory &directory, const ProjectDirectory::Item &item);
    const ProjectDirectory::Item &item() const { return shownItem; }
    // The details form, once the group has been opened.
    Organise *organise() const { return form; }
    // Whether the group has been opened: its content is built, and its rows keep it.
    bool opened() const { return id != nullptr; }

private:
    void build();
    void showContent();

    ProjectControls &panel;
    ProjectDirectory directory;
    ProjectDirectory::Item shownItem;
    QLabel *id = nullptr;
    QPushButton *open = nullptr;
    AccessGroup *access = nullptr;
    QPointer<Organise> form;
};

class FolderGroup : public Collapsible {
    Q_OBJECT
public:
    FolderGroup(ProjectControls &panel, QWidget *parent = nullptr);

    void setFolder(const ProjectDirectory &directory, const ProjectDirectory::Folder &folder);
    const ProjectDirectory::Folder &folder() const { return shownFolder; }
    bool opened() const { return access != nullptr; }

private:
    void build();
    void showContent();

    ProjectControls &panel;
    ProjectDirectory directory;
    ProjectDirectory::Folder shownFolder;
    AccessGroup *access = nullptr;
    LazyRows *items = nullptr;
    QLabel *empty = nullptr;
};

} // namespace tl::screens
