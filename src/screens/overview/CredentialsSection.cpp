// SPDX-License-Identifier: GPL-3.0-or-later
#include "screens/overview/CredentialsSection.h"

#include "screens/overview/ItemGroup.h"
#include "screens/overview/ProjectControls.h"
#include "screens/widgets/LazyRows.h"
#include "screens/widgets/Make.h"

#include <QLabel>
#include <QVBoxLayout>

namespace tl::screens {

// Lists the directory's credentials as item groups below a heading and a privacy note, refilled on
// each setDirectory().
CredentialsSection::CredentialsSection(ProjectControls &owner, QWidget *parent) : QWidget(parent), panel(owner) {
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(ProjectControls::spacing);
    column->addWidget(make::heading(credentialsText, TextStyle::title2, this));
    column->addWidget(make::note(credentialsPrivateText, this));
    credentials = itemRows(panel, this);
    column->addWidget(credentials);
}

void CredentialsSection::setDirectory(const ProjectDirectory &directory) {
    QList<qsizetype> secrets;
    // Positions are collected rather than items, so they must be passed on with the same
    // directory. A credential filed in a folder is listed here too, as the folder is not looked
    // at.
    for (qsizetype i = 0; i < directory.items.size(); ++i)
        if (directory.items[i].kind == kindCredential)
            secrets.append(i);
    showItemRows(credentials, directory, secrets);
}

} // namespace tl::screens
