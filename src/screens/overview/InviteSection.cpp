// SPDX-License-Identifier: GPL-3.0-or-later
#include "screens/overview/InviteSection.h"

#include "screens/overview/AccessRules.h"
#include "screens/overview/ProjectControls.h"
#include "screens/theme/Theme.h"
#include "screens/widgets/Bind.h"
#include "screens/widgets/Make.h"
#include "screens/widgets/Picker.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

using namespace Qt::Literals::StringLiterals;

namespace tl::screens {

// Builds the invitation form on top of the panel's state: the address field and the role picker
// are bound to the panel's values, and sending reads them back from there. The section keeps no
// copy of its own. Its functions hold a reference to the panel, which therefore has to outlive it.
InviteSection::InviteSection(ProjectControls &panel, QWidget *parent) : Collapsible(invitePeopleText, parent) {
    QLineEdit *field = make::field(emailAddressesText, this);
    field->setMaximumWidth(ProjectControls::fieldWidth);
    bind::field(
        field, {&panel, &ProjectControls::emailsChanged}, [&panel] { return panel.emails(); },
        [&panel](const QString &text) { panel.setEmails(text); });
    body()->addWidget(field);

    auto *line = new QHBoxLayout;
    line->setSpacing(12);
    auto *caption = new QLabel(projectRoleText, this);
    auto *role = new Picker(this);
    role->setAccessibleName(projectRoleText);
    // The item data is the contributor flag itself, false for viewing and true for contributing,
    // so the binding below can match it against panel.contributor().
    role->addItem(canViewText, false);
    role->addItem(canContributeText, true);
    caption->setBuddy(role);
    bind::choice(
        role, {&panel, &ProjectControls::contributorChanged}, [&panel] { return QVariant(panel.contributor()); },
        [&panel](const QVariant &value) { panel.setContributor(value.toBool()); });
    line->addWidget(caption);
    line->addWidget(role);
    line->addStretch(1);
    body()->addLayout(line);

    QPushButton *send = make::primaryButton(sendInvitationsText, this);
    bind::enabled(send, {&panel, &ProjectControls::emailsChanged}, [&panel] { return !panel.emails().isEmpty(); });
    // Addresses and role are read at the moment of the click, and the address text is split into
    // its parts just then.
    connect(send, &QPushButton::clicked, this,
            [&panel] { panel.invite(invitationParts(panel.emails()), panel.contributor()); });
    // Return triggers the button's own click, so with an empty address field it sends nothing.
    connect(field, &QLineEdit::returnPressed, send, [send] {
        if (send->isEnabled())
            send->click();
    });
    body()->addLayout(make::leading(send));
}

} // namespace tl::screens
