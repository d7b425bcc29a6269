// SPDX-License-Identifier: GPL-3.0-or-later
#include "screens/overview/RecentSection.h"

#include "screens/overview/ProjectControls.h"
#include "screens/widgets/ElidedLabel.h"

#include <QVBoxLayout>

#include <algorithm>

using namespace Qt::Literals::StringLiterals;

namespace tl::screens {

// Lists the directory's first items as one elided line each. Labels are added as the list grows
// and reused afterwards, so each new directory rewrites their texts instead of rebuilding the
// section.
RecentSection::RecentSection(ProjectControls &owner, QWidget *parent)
    : Collapsible(recentActivityText, parent), panel(owner) {
    body()->setSpacing(6);
}

void RecentSection::setDirectory(const ProjectDirectory &directory) {
    const qsizetype shown = std::min(recentItems, directory.items.size());
    while (lines.size() < shown) {
        auto *line = new ElidedLabel(Qt::ElideMiddle, this);
        body()->addWidget(line);
        lines.append(line);
    }
    // Runs over the labels, not the items: after a read with 15 items, one with 4 hides labels 4
    // to 14 and keeps them for later.
    for (qsizetype i = 0; i < lines.size(); ++i) {
        ElidedLabel *line = lines[i];
        line->setVisible(i < shown);
        if (i >= shown)
            continue;
        const ProjectDirectory::Item &item = directory.items[i];
        const QString text =
            panel.title(item) + u" · v"_s + QString::number(item.revision) + u" · "_s + item.updated.left(updatedShown);
        // An unchanged line is left alone.
        if (line->fullText() != text)
            line->setFullText(text);
    }
}

} // namespace tl::screens
