// SPDX-License-Identifier: GPL-3.0-or-later
// Project home's people page: the members of a project the person owns, the invitation of a teammate,
// and the removal of a member or an invitation after a confirmation.

#include "screens/home/ProjectHome.h"
#include "screens/theme/Theme.h"
#include "screens/widgets/Bind.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

using namespace Qt::Literals::StringLiterals;

namespace tl::screens {

namespace {
constexpr int padding = 28;
constexpr int spacing = 18;
constexpr int memberSpacing = 10;

QString projectLabel(const ProjectHome::Page &page) { return page.project ? page.project->label() : QString(); }
} // namespace

QWidget *ProjectHome::peoplePage() {
    auto *page = new QWidget(this);
    page->setObjectName(u"peoplePage"_s);
    auto *column = new QVBoxLayout(page);
    column->setContentsMargins(padding, padding, padding, padding);
    column->setSpacing(spacing);

    auto *title = new QLabel(u"People & invitations"_s, page);
    title->setTextFormat(Qt::PlainText);
    theme::text(title, TextStyle::largeTitle, QFont::Bold);
    column->addWidget(title);
    auto *label = new QLabel(page);
    label->setObjectName(u"peopleProject"_s);
    label->setTextFormat(Qt::PlainText);
    label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    theme::text(label, TextStyle::headline);
    bind::text(label, {this, &ProjectHome::pageChanged}, [this] { return projectLabel(current); });
    column->addWidget(label);
    auto *reach = new QLabel(page);
    reach->setWordWrap(true);
    theme::secondary(reach);
    bind::text(reach, {this, &ProjectHome::pageChanged}, [this] {
        return current.project && current.project->isWeb()
                   ? u"Everyone can read and edit this project."_s
                   : u"Members need separate permission to receive encrypted items."_s;
    });
    column->addWidget(reach);

    auto *inviteRow = new QHBoxLayout;
    inviteRow->setSpacing(12);
    auto *address = new QLineEdit(page);
    address->setPlaceholderText(u"Teammate’s email"_s);
    address->setAccessibleName(u"Teammate’s email"_s);
    address->setInputMethodHints(Qt::ImhEmailCharactersOnly | Qt::ImhNoAutoUppercase);
    bind::field(
        address, {this, &ProjectHome::emailChanged}, [this] { return typedEmail; },
        [this](const QString &text) { setEmail(text); });
    auto *send = new QPushButton(u"Send invitation"_s, page);
    theme::primary(send);
    bind::enabled(send, {this, &ProjectHome::emailChanged}, [this] { return canInvite(); });
    connect(send, &QPushButton::clicked, this, &ProjectHome::invite);
    inviteRow->addWidget(address, 1);
    inviteRow->addWidget(send);
    column->addLayout(inviteRow);
    auto *hint = new QLabel(ownAddressText, page);
    hint->setWordWrap(true);
    theme::secondary(hint);
    // Follows the model's address too: it is the person's own that the hint is about.
    bind::visible(hint, {this, &ProjectHome::emailChanged}, [this] { return ownAddress(); });
    connect(&model.form(), &SignInForm::emailChanged, hint, [this, hint] { hint->setVisible(ownAddress()); });
    connect(&model.form(), &SignInForm::emailChanged, send, [this, send] { send->setEnabled(canInvite()); });
    column->addWidget(hint);
    column->addWidget(theme::divider(Qt::Horizontal, page));

    auto *scroll = new QScrollArea(page);
    scroll->setObjectName(u"memberList"_s);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setProperty("tlRole", u"plain"_s);
    memberColumn = new QWidget(scroll);
    memberRows = new QVBoxLayout(memberColumn);
    memberRows->setContentsMargins(0, 0, 0, 0);
    memberRows->setSpacing(memberSpacing);
    memberRows->addStretch(1);
    scroll->setWidget(memberColumn);
    column->addWidget(scroll, 1);
    connect(this, &ProjectHome::membersChanged, this, &ProjectHome::showMembers);

    auto *refresh = new QPushButton(u"Refresh members"_s, page);
    connect(refresh, &QPushButton::clicked, this, [this] {
        if (current.project)
            showPeople(*current.project);
    });
    column->addWidget(refresh, 0, Qt::AlignLeft);
    return page;
}

QWidget *ProjectHome::memberRow(const ProjectMember &member, QWidget *parent) {
    auto *row = new QWidget(parent);
    row->setObjectName(u"memberRow"_s);
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(12);
    auto *address = new QLabel(member.email, row);
    address->setTextFormat(Qt::PlainText);
    address->setTextInteractionFlags(Qt::TextSelectableByMouse);
    address->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    address->setMinimumWidth(80);
    address->setToolTip(member.email);
    layout->addWidget(address, 1);
    if (member.owner) {
        auto *owner = new QLabel(u"Owner"_s, row);
        theme::secondary(owner);
        layout->addWidget(owner);
    } else {
        auto *remove = new QPushButton(u"Remove or revoke"_s, row);
        remove->setAccessibleName(u"Remove or revoke "_s + member.email);
        connect(remove, &QPushButton::clicked, this, [this, member] { setRemoval(member); });
        layout->addWidget(remove);
    }
    return row;
}

void ProjectHome::showMembers() {
    while (memberRows->count() > 1) {
        QLayoutItem *item = memberRows->takeAt(0);
        delete item->widget();
        delete item;
    }
    int at = 0;
    for (const ProjectMember &member : std::as_const(listedMembers))
        memberRows->insertWidget(at++, memberRow(member, memberColumn));
}

void ProjectHome::showRemoval() {
    if (!pendingRemoval) {
        // Dismissed from elsewhere (a change of page): the alert goes with it.
        if (alert) {
            QMessageBox *closing = alert;
            alert = nullptr;
            closing->reject();
        }
        return;
    }
    if (alert || !current.project)
        return;
    const ProjectMember member = *pendingRemoval;
    const Project project = *current.project;
    auto *box = new QMessageBox(this);
    box->setObjectName(u"removalAlert"_s);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setIcon(QMessageBox::Warning);
    box->setTextFormat(Qt::PlainText);
    const QString title = u"Remove access to "_s + project.label() + u'?';
    box->setWindowTitle(title);
    box->setText(title);
    box->setInformativeText(u"This removes "_s + member.email +
                            u" or cancels their invitation. They may still have copies of shared files."_s);
    // An address is the service's text, never markup.
    if (auto *informative = box->findChild<QLabel *>(u"qt_msgbox_informativelabel"_s))
        informative->setTextFormat(Qt::PlainText);
    QPushButton *cancel = box->addButton(QMessageBox::Cancel);
    cancel->setText(u"Cancel"_s);
    QPushButton *remove = box->addButton(u"Remove access"_s, QMessageBox::DestructiveRole);
    theme::destructive(remove);
    box->setDefaultButton(cancel);
    box->setEscapeButton(cancel);
    alert = box;
    connect(box, &QMessageBox::finished, this, [this, box, remove, member, project] {
        const bool confirmed = box->clickedButton() == remove;
        if (alert == box) {
            alert = nullptr;
            setRemoval(std::nullopt);
        } else {
            return; // closed because the removal was dismissed elsewhere
        }
        if (!confirmed)
            return;
        changeMembers(accessRemovedText, [client = client, email = member.email, project](Cancel cancel) {
            return client.revoke(email, project, std::move(cancel));
        });
    });
    box->open();
}

} // namespace tl::screens
