// SPDX-License-Identifier: GPL-3.0-or-later
#include "screens/overview/OutputsSection.h"

#include "screens/overview/ItemGroup.h"
#include "screens/overview/ProjectControls.h"
#include "screens/widgets/LazyRows.h"
#include "screens/widgets/Make.h"

#include <QLabel>
#include <QVBoxLayout>

namespace tl::screens {

OutputsSection::OutputsSection(ProjectControls &owner, QWidget *parent) : QWidget(parent), panel(owner) {
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(ProjectControls::spacing);
    column->addWidget(make::heading(aiOutputsText, TextStyle::title2, this));
    outputs = itemRows(panel, this);
    column->addWidget(outputs);
    none = make::note(noOutputsText, this);
    column->addWidget(none);
}

void OutputsSection::setDirectory(const ProjectDirectory &directory) {
    QList<qsizetype> marked;
    for (qsizetype i = 0; i < directory.items.size(); ++i)
        if (directory.items[i].output)
            marked.append(i);
    showItemRows(outputs, directory, marked);
    none->setVisible(marked.isEmpty());
}

} // namespace tl::screens
