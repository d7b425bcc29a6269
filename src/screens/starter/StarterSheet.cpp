// SPDX-License-Identifier: GPL-3.0-or-later
#include "screens/starter/StarterSheet.h"

#include "screens/shell/ScreenFactory.h"

#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>

using namespace Qt::Literals::StringLiterals;

namespace tl::screens {

// Builds a fixed-size, window-modal dialog and fills it with the starter-prompt view above a
// right-aligned button that accepts it. The sheet deletes itself when closed, so it has to be
// created with new. Without a session client the constructor stops after the empty layout, and the
// sheet has no content.
StarterSheet::StarterSheet(Model &model, QWidget *parent) : QDialog(parent) {
    setObjectName(u"starterSheet"_s);
    setWindowTitle(tr("Starter Prompt for AI"));
    setAccessibleName(tr("Starter Prompt for AI"));
    setWindowModality(Qt::WindowModal);
    setAttribute(Qt::WA_DeleteOnClose);
    setFixedSize(sheetWidth, sheetHeight);

    auto *column = new QVBoxLayout(this);
    // Without a session there is nothing to show.
    if (!model.session().client())
        return;
    // With no selection, the view is handed an empty id.
    const QString selection = model.selected() ? model.selected()->id : QString();
    column->addWidget(makeStarterPrompt(model, *model.session().client(), model.session().projects(), selection, this),
                      1);
    auto *done = new QPushButton(tr("Done"), this);
    done->setDefault(true);
    connect(done, &QPushButton::clicked, this, &QDialog::accept);
    auto *row = new QHBoxLayout;
    row->addStretch(1);
    row->addWidget(done);
    column->addLayout(row);
}

} // namespace tl::screens
