// SPDX-License-Identifier: GPL-3.0-or-later
#include "screens/home/PeoplePage.h"

#include "screens/home/ProjectHome.h"
#include "screens/theme/StyleParts.h"
#include "screens/theme/Theme.h"
#include "screens/widgets/Bind.h"
#include "screens/widgets/Make.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

using namespace Qt::Literals::StringLiterals;

namespace tl::screens {

namespace {
// Shows who belongs to the current project and lets the person invite or remove members. The texts
// at the top follow home's pageChanged, and the invitation field writes to home, which decides
// through canInvite whether it can be sent. The member rows are thrown away and built again
// whenever home emits membersChanged. Removing a member isn't done here: a row's button just
// passes the member to home.
constexpr int padding = 28;
constexpr int spacing = 18;
constexpr int memberSpacing = 10;

// The page in home may carry no project; the label is then empty.
QString projectLabel(const ProjectHome::Page &page) { return page.project ? page.project->label() : QString(); }
} // namespace

PeoplePage::PeoplePage(ProjectHome &owner, Model &model, QWidget *parent) : QWidget(parent), home(owner) {
    setObjectName(u"peoplePage"_s);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(padding, padding, padding, padding);
    column->setSpacing(spacing);

    column->addWidget(make::heading(tr("People & invitations"), TextStyle::largeTitle, this));
    auto *label = new QLabel(this);
    label->setObjectName(u"peopleProject"_s);
    label->setTextFormat(Qt::PlainText);
    label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    theme::text(label, TextStyle::headline);
    bind::text(label, {&home, &ProjectHome::pageChanged}, [this] { return projectLabel(home.page()); });
    column->addWidget(label);
    auto *reach = new QLabel(this);
    reach->setWordWrap(true);
    theme::secondary(reach);
    // Without a project the condition is false, so the second text shows until a web project is
    // there.
    bind::text(reach, {&home, &ProjectHome::pageChanged}, [this] {
        return home.page().project && home.page().project->isWeb()
                   ? tr("Everyone can read and edit this project.")
                   : tr("Members need separate permission to receive encrypted items.");
    });
    column->addWidget(reach);

    auto *inviteRow = new QHBoxLayout;
    inviteRow->setSpacing(12);
    QLineEdit *address = make::field(tr("Teammate’s email"), this);
    address->setInputMethodHints(Qt::ImhEmailCharactersOnly | Qt::ImhNoAutoUppercase);
    bind::field(
        address, {&home, &ProjectHome::emailChanged}, [this] { return home.email(); },
        [this](const QString &text) { home.setEmail(text); });
    QPushButton *send = make::primaryButton(tr("Send invitation"), this);
    bind::enabled(send, {&home, &ProjectHome::emailChanged}, [this] { return home.canInvite(); });
    connect(send, &QPushButton::clicked, &home, &ProjectHome::invite);
    // The address is the page's one field: Enter sends the invitation.
    connect(address, &QLineEdit::returnPressed, send, [send] {
        if (send->isEnabled())
            send->click();
    });
    inviteRow->addWidget(address, 1);
    inviteRow->addWidget(send);
    column->addLayout(inviteRow);
    auto *hint = new QLabel(ownAddressText, this);
    hint->setWordWrap(true);
    theme::secondary(hint);
    // Follows the model's address too: it is the person's own that the hint is about.
    bind::visible(hint, {&home, &ProjectHome::emailChanged}, [this] { return home.ownAddress(); });
    connect(&model.form(), &SignInForm::emailChanged, hint, [this, hint] { hint->setVisible(home.ownAddress()); });
    // The answer of canInvite is asked for again when the person's own address changes, not just
    // while the teammate's is being typed.
    connect(&model.form(), &SignInForm::emailChanged, send, [this, send] { send->setEnabled(home.canInvite()); });
    column->addWidget(hint);
    column->addWidget(theme::divider(Qt::Horizontal, this));

    auto *scroll = new QScrollArea(this);
    scroll->setObjectName(u"memberList"_s);
    // Lets the inner widget take the width of the view, so the rows stretch across it.
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    theme::setRole(scroll, style::Role::plain);
    memberColumn = new QWidget(scroll);
    memberRows = new QVBoxLayout(memberColumn);
    memberRows->setContentsMargins(0, 0, 0, 0);
    memberRows->setSpacing(memberSpacing);
    // Keeps the rows at the top. It must remain the last item, because showMembers leaves exactly
    // one item in place and inserts the rows before it.
    memberRows->addStretch(1);
    scroll->setWidget(memberColumn);
    column->addWidget(scroll, 1);
    // The constructor adds no rows, so the list is empty until the first membersChanged.
    connect(&home, &ProjectHome::membersChanged, this, &PeoplePage::showMembers);

    auto *refresh = new QPushButton(tr("Refresh members"), this);
    // Asks home for the people of the project already shown; with no project it does nothing.
    connect(refresh, &QPushButton::clicked, this, [this] {
        if (home.page().project)
            home.showPeople(*home.page().project);
    });
    column->addWidget(refresh, 0, Qt::AlignLeft);
}

QWidget *PeoplePage::memberRow(const ProjectMember &member, QWidget *parent) {
    auto *row = new QWidget(parent);
    row->setObjectName(u"memberRow"_s);
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(12);
    auto *address = new QLabel(member.email, row);
    address->setTextFormat(Qt::PlainText);
    address->setTextInteractionFlags(Qt::TextSelectableByMouse);
    // With its size hint ignored, a long address is cut off at the row's edge instead of pushing
    // the button out of view. The tooltip holds the full address, and the minimum width keeps some
    // of it visible.
    address->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    address->setMinimumWidth(80);
    address->setToolTip(member.email);
    layout->addWidget(address, 1);
    // The owner gets a label in place of the button, so this list offers no way to remove them.
    if (member.owner) {
        auto *owner = new QLabel(tr("Owner"), row);
        theme::secondary(owner);
        layout->addWidget(owner);
    } else {
        auto *remove = new QPushButton(tr("Remove or revoke"), row);
        // The visible text is the same in each row, so the accessible name adds the address to
        // tell the buttons apart.
        remove->setAccessibleName(tr("Remove or revoke %1").arg(member.email));
        // The member is captured by value, because the reference belongs to home's list, which can
        // change while the row still exists.
        connect(remove, &QPushButton::clicked, this, [this, member] { home.setRemoval(member); });
        layout->addWidget(remove);
    }
    return row;
}

void PeoplePage::showMembers() {
    // Stops at one item, the stretch. With three members there are four items, and three are taken
    // out.
    while (memberRows->count() > 1) {
        QLayoutItem *item = memberRows->takeAt(0);
        // Taking an item out of a layout hands it to the caller, and deleting it doesn't delete
        // its widget. The widget goes first, while the item can still name it.
        delete item->widget();
        delete item;
    }
    int at = 0;
    // Inserting at 0, 1, 2 and so on keeps home's order and leaves the stretch last. With no
    // members, the stretch alone remains.
    for (const ProjectMember &member : home.members())
        memberRows->insertWidget(at++, memberRow(member, memberColumn));
}

} // namespace tl::screens
