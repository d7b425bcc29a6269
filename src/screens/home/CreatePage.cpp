// SPDX-License-Identifier: GPL-3.0-or-later
#include "screens/home/CreatePage.h"

#include "platform/MachineTexts.h"
#include "screens/home/ProjectHome.h"
#include "screens/theme/Theme.h"
#include "screens/widgets/Bind.h"
#include "screens/widgets/ChoiceCard.h"
#include "screens/widgets/Make.h"
#include "screens/widgets/ScrollColumn.h"
#include "screens/widgets/StorageChoice.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

using namespace Qt::Literals::StringLiterals;

namespace tl::screens {

namespace {
// Builds the page for a new project as one scrolling column: a name field, a card for each offered
// storage choice and the button that creates the project. The page keeps no values itself: field
// and cards read from project home and write back through its setters, and home's nameChanged and
// modeChanged signals refresh them. The bindings hold a reference to home, so home must stay alive
// as long as they can run.
constexpr int formPadding = 28;
constexpr int formWidth = 640;
constexpr int formSpacing = 18;
} // namespace

CreatePage::CreatePage(ProjectHome &home, QWidget *parent) : QScrollArea(parent) {
    setObjectName(u"createPage"_s);
    QVBoxLayout *column = scrollColumn(this, formWidth, formPadding, formSpacing);
    QWidget *form = column->parentWidget();

    column->addWidget(make::heading(tr("New project"), TextStyle::largeTitle, form));
    QLineEdit *name = make::field(tr("Project name"), form);
    bind::field(
        name, {&home, &ProjectHome::nameChanged}, [&home] { return home.name(); },
        [&home](const QString &text) { home.setName(text); });
    column->addWidget(name);
    column->addWidget(make::note(
        tr("Use a non-sensitive name visible to Tessaloom and your team. You can’t change the backup choice later."),
        form));

    for (const StorageChoice choice : offeredStorageChoices()) {
        auto *card = new ChoiceCard(symbol(choice), title(choice), explanation(choice), form);
        // No button group ties the cards together. Each compares home's mode with its own choice,
        // so a change of mode is what clears the card chosen before.
        bind::checked(card, {&home, &ProjectHome::modeChanged}, [&home, choice] { return home.mode() == choice; });
        // Toggled, not clicked, so that assistive technology can choose a card too; a chosen card stays
        // chosen.
        connect(card, &ChoiceCard::toggled, this, [&home, card, choice](bool on) {
            // A card that goes off while home still holds its choice was pressed a second time, so
            // it goes back on. If another choice has taken its place, the mode differs and the
            // card stays off.
            if (on)
                home.setMode(choice);
            else if (home.mode() == choice)
                card->setChecked(true);
        });
        column->addWidget(card);
    }

    column->addWidget(make::text(anotherComputerText, form));
    QPushButton *create = make::primaryButton(createProjectText, form);
    // A name of nothing but spaces trims to empty and leaves the button disabled. The trimming is
    // just for this test; home keeps the text as typed.
    bind::enabled(create, {&home, &ProjectHome::nameChanged}, [&home] { return !home.name().trimmed().isEmpty(); });
    connect(create, &QPushButton::clicked, &home, &ProjectHome::createProject);
    // The name is the page's one field: Enter creates the project.
    theme::setDefaultAction(this, create);
    column->addWidget(create, 0, Qt::AlignLeft);
    column->addStretch(1);
}

} // namespace tl::screens
