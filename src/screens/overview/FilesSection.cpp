// SPDX-License-Identifier: GPL-3.0-or-later
#include "screens/overview/FilesSection.h"

#include "screens/overview/ItemGroup.h"
#include "screens/overview/ProjectControls.h"
#include "screens/widgets/Bind.h"
#include "screens/widgets/Collapsible.h"
#include "screens/widgets/LazyRows.h"
#include "screens/widgets/Make.h"

#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace tl::screens {

// Stacks the folder form, the folder groups and the unfiled items in one column. The typed folder
// name is kept in the panel, and the form reads it from there and writes it back. setDirectory()
// feeds both row lists from one directory: the folders by their ids, the loose items by their
// positions in the item list.
FilesSection::FilesSection(ProjectControls &owner, QWidget *parent) : QWidget(parent), panel(owner) {
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(ProjectControls::spacing);
    column->addWidget(make::heading(filesFoldersText, TextStyle::title2, this));
    column->addWidget(make::note(visibleLabelsText, this));
    column->addWidget(createFolder());
    // The first function creates a folder row, the second reports whether a given row is opened.
    folders = new LazyRows([this](QWidget *parent) { return new FolderGroup(panel, parent); },
                           [](const QWidget *row) { return static_cast<const FolderGroup *>(row)->opened(); }, this,
                           ProjectControls::rowSpacing);
    column->addWidget(folders);
    unfiled = itemRows(panel, this);
    column->addWidget(unfiled);
}

QWidget *FilesSection::createFolder() {
    auto *group = new Collapsible(createProjectFolderText, this);
    QLineEdit *field = make::field(folderNameText, group);
    field->setMaximumWidth(ProjectControls::fieldWidth);
    bind::field(
        field, {&panel, &ProjectControls::folderNameChanged}, [this] { return panel.folderName(); },
        [this](const QString &text) { panel.setFolderName(text); });
    group->body()->addWidget(field);
    QPushButton *create = make::primaryButton(createFolderText, group);
    // The button's state is worked out again whenever the panel's folder name changes, whether by
    // typing or from elsewhere.
    bind::enabled(create, {&panel, &ProjectControls::folderNameChanged},
                  [this] { return folderNameGiven(panel.folderName()); });
    connect(create, &QPushButton::clicked, this, [this] { panel.createFolder(panel.folderName()); });
    // Return goes through the button, so it obeys the same name check as a click and does nothing
    // while the button is disabled.
    connect(field, &QLineEdit::returnPressed, create, [create] {
        if (create->isEnabled())
            create->click();
    });
    group->body()->addLayout(make::leading(create));
    return group;
}

void FilesSection::setDirectory(const ProjectDirectory &directory) {
    QStringList folderIds;
    for (const ProjectDirectory::Folder &folder : directory.folders)
        folderIds.append(folder.id);
    // The directory is captured by value because rows may be filled after this call has returned,
    // when the caller's reference could be gone.
    folders->setRows(folderIds, [directory](QWidget *row, qsizetype index) {
        static_cast<FolderGroup *>(row)->setFolder(directory, directory.folders[index]);
    });

    QList<qsizetype> loose;
    for (qsizetype i = 0; i < directory.items.size(); ++i) {
        const ProjectDirectory::Item &item = directory.items[i];
        // An item must pass all three tests: filed in no folder, not marked as output, and not a
        // credential. Filed items appear in their folder's group instead.
        if (!item.folder && !item.output && item.kind != kindCredential)
            loose.append(i);
    }
    showItemRows(unfiled, directory, loose);
}

} // namespace tl::screens
