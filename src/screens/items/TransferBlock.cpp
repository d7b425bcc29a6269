// SPDX-License-Identifier: GPL-3.0-or-later
#include "screens/items/TransferBlock.h"

#include "screens/items/SharingPanel.h"
#include "screens/theme/Theme.h"
#include "screens/widgets/Bind.h"
#include "screens/widgets/Make.h"
#include "work/Sharing.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

using namespace Qt::Literals::StringLiterals;

namespace tl::screens {

// Offers the project's people as recipients and ties the picked one to the sharing form's peer.
// Entries show an email but carry the person's id, and it is the id that passes both ways between
// picker and form. The constructor adds no entries; showPeople fills the picker and has to be
// called again when the people may have changed.
TransferBlock::TransferBlock(Model &model, QWidget *parent) : QWidget(parent), model(model) {
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(10);
    QLabel *head = make::text(transferText, this);
    theme::text(head, TextStyle::headline);
    auto *pick = new QHBoxLayout;
    pick->setSpacing(8);
    QLabel *pickLabel = make::text(recipientText, this);
    pickLabel->setWordWrap(false);
    recipient = new QComboBox(this);
    recipient->setObjectName(u"recipient"_s);
    // On Linux a picker's accessible name is its current entry; the label names it through its buddy.
    recipient->setAccessibleDescription(recipientText);
    recipient->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    pickLabel->setBuddy(recipient);
    pick->addWidget(pickLabel);
    pick->addWidget(recipient, 1);
    column->addWidget(head);
    column->addLayout(pick);
    column->addWidget(make::note(askDeviceText, this));
    SharingForm &form = model.sharing();
    bind::choice(
        recipient, {&form, &SharingForm::peerChanged}, [&form] { return QVariant(form.peer()); },
        [&form](const QVariant &value) { form.setPeer(value.toString()); });
}

void TransferBlock::showPeople() {
    const QList<Person> others = people(model);
    // shownPeople starts out empty, so on the first call a project with nobody else would look
    // unchanged; the count test lets that call through to add the "Choose…" entry.
    if (others == shownPeople && recipient->count() > 0)
        return;
    shownPeople = others;
    recipient->clear();
    recipient->addItem(chooseText, QString());
    for (const Person &person : others)
        recipient->addItem(person.email, person.id);
    // Refilling loses the current entry, so it is found again by id. findData gives -1 for a peer
    // no longer offered, which leaves no entry chosen.
    recipient->setCurrentIndex(recipient->findData(model.sharing().peer()));
}

} // namespace tl::screens
