// SPDX-License-Identifier: GPL-3.0-or-later
#include "screens/overview/ItemGroup.h"

#include "screens/overview/AccessGroup.h"
#include "screens/overview/Organise.h"
#include "screens/overview/ProjectControls.h"
#include "screens/theme/Theme.h"
#include "screens/widgets/Bind.h"
#include "screens/widgets/LazyRows.h"
#include "screens/widgets/Make.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

using namespace Qt::Literals::StringLiterals;

namespace tl::screens {

namespace {

// Shows an item or a folder as a collapsible group whose content is built on first opening.
// setItem() and setFolder() store the directory and update the title at once, but touch the
// content just when it exists; build() ends by filling it from what was stored. Actions go to the
// panel, which has to outlive the groups. itemRows() and showItemRows() make and fill the item
// lists, and a folder group uses them for its own items.
AccessGroup *accessFor(ProjectControls &panel, const QString &scope, QWidget *parent) {
    return new AccessGroup(
        scope, [&panel, scope](const QString &member, qint64 level) { panel.setLevel(scope, member, level); }, parent);
}

} // namespace

// ---------------------------------------------------------------------------------------------------
// One item

ItemGroup::ItemGroup(ProjectControls &owner, QWidget *parent) : Collapsible(QString(), parent), panel(owner) {
    setObjectName(u"itemGroup"_s);
    // The id label doubles as the mark that the content exists: null until build() has run.
    connect(this, &Collapsible::expandedChanged, this, [this](bool open) {
        if (open && !id)
            build();
    });
}

void ItemGroup::setItem(const ProjectDirectory &shown, const ProjectDirectory::Item &item) {
    directory = shown;
    shownItem = item;
    // A title "Plan" at revision 3 reads "Plan · v3".
    setTitle(panel.title(item) + u" · v"_s + QString::number(item.revision));
    if (id)
        showContent();
}

void ItemGroup::build() {
    id = new QLabel(this);
    id->setTextFormat(Qt::PlainText);
    id->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    theme::text(id, TextStyle::monospacedCaption);
    theme::secondary(id);
    body()->addWidget(id);

    open = new QPushButton(openItemText, this);
    // Another item cannot be opened while the draft has unsaved changes; the button follows the
    // draft's dirty state.
    bind::enabled(open, {&panel.model().draft(), &Draft::dirtyChanged},
                  [this] { return !panel.model().draft().dirty(); });
    // Asks the panel again on the click and uses the item stored by then, since a later read may
    // have replaced the one the group was built with.
    connect(open, &QPushButton::clicked, this, [this] {
        if (const std::optional<Asset> asset = panel.openable(shownItem.id))
            panel.openItem(*asset);
    });
    body()->addLayout(make::leading(open));

    access = accessFor(panel, shownItem.id, this);
    body()->addWidget(access);
    // Has to come last, because showContent() uses the label, the button and the access group
    // without testing them.
    showContent();
}

void ItemGroup::showContent() {
    id->setText(shownItem.id);
    id->setAccessibleName(shownItem.id);
    open->setVisible(panel.openable(shownItem.id).has_value());
    // The item's folder goes along so that a limit on it lowers the effective access shown.
    access->setDirectory(directory, shownItem.folder);

    // A read that changes the item's folder, label or mark starts its form afresh; any other read
    // leaves what the person typed in place.
    if (form && form->identity() != Organise::identity(shownItem)) {
        // deleteLater() leaves the old form alive until control returns to the event loop, so it
        // is taken out of the layout and hidden first. Clearing the pointer makes the next step
        // create a new form.
        body()->removeWidget(form);
        form->hide();
        form->deleteLater();
        form = nullptr;
    }
    if (!form) {
        form = new Organise(
            shownItem, directory.folders,
            [this](const QString &item, const QString &label, const QString &folder, bool output) {
                panel.organize(item, label, folder, output);
            },
            this);
        body()->addWidget(form);
    } else {
        // The kept form still needs the current folders, as they may have changed although the
        // item did not.
        form->setFolders(directory.folders);
    }
}

// ---------------------------------------------------------------------------------------------------
// One folder

FolderGroup::FolderGroup(ProjectControls &owner, QWidget *parent) : Collapsible(QString(), parent), panel(owner) {
    setObjectName(u"folderGroup"_s);
    setSymbol(u"folder"_s);
    // Here the access group serves as the mark that the content was built.
    connect(this, &Collapsible::expandedChanged, this, [this](bool open) {
        if (open && !access)
            build();
    });
}

void FolderGroup::setFolder(const ProjectDirectory &shown, const ProjectDirectory::Folder &folder) {
    directory = shown;
    shownFolder = folder;
    setTitle(folder.label);
    if (access)
        showContent();
}

void FolderGroup::build() {
    access = accessFor(panel, shownFolder.id, this);
    body()->addWidget(access);
    items = itemRows(panel, this);
    body()->addWidget(items);
    empty = make::note(emptyFolderText, this);
    body()->addWidget(empty);
    showContent();
}

void FolderGroup::showContent() {
    // No parent folder is passed, so the effective access comes from the project role and the
    // limit on this folder.
    access->setDirectory(directory);
    QList<qsizetype> inside;
    // An item without a folder compares unequal to any id, so it is never counted as inside.
    for (qsizetype i = 0; i < directory.items.size(); ++i)
        if (directory.items[i].folder == shownFolder.id)
            inside.append(i);
    showItemRows(items, directory, inside);
    empty->setVisible(inside.isEmpty());
}

LazyRows *itemRows(ProjectControls &panel, QWidget *parent) {
    return new LazyRows([&panel](QWidget *under) { return new ItemGroup(panel, under); },
                        [](const QWidget *row) { return static_cast<const ItemGroup *>(row)->opened(); }, parent,
                        ProjectControls::rowSpacing);
}

void showItemRows(LazyRows *rows, const ProjectDirectory &directory, const QList<qsizetype> &indexes) {
    QStringList ids;
    ids.reserve(indexes.size());
    for (const qsizetype index : indexes)
        ids.append(directory.items[index].id);
    // Kept for the rows that come into view later: the directory's lists are shared, not copied.
    rows->setRows(ids, [directory, indexes](QWidget *row, qsizetype at) {
        static_cast<ItemGroup *>(row)->setItem(directory, directory.items[indexes[at]]);
    });
}

} // namespace tl::screens
