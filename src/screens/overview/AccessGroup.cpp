// SPDX-License-Identifier: GPL-3.0-or-later
#include "screens/overview/AccessGroup.h"

#include "screens/overview/AccessRules.h"
#include "screens/theme/Theme.h"
#include "screens/widgets/ElidedLabel.h"
#include "screens/widgets/KeyedRows.h"
#include "screens/widgets/Picker.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

using namespace Qt::Literals::StringLiterals;

namespace tl::screens {

namespace {

// Shows one picker per member and turns a choice into a call of the change action. Opening the
// group for the first time runs build(), which creates the row container and fills it through
// showRows(). From then on setDirectory() refreshes the rows from the stored directory, while
// before that it just stores it. A choice never alters that stored directory: the handler set up
// in row() puts the picker back and passes the chosen level on.
constexpr int rowWidth = 560;

// One member's row: the picker labelled with the e-mail, and the effective access below it.
class MemberRow : public QWidget {
public:
    // The scope decides the row's shape: an empty one offers the two project roles and leaves
    // effective null, so code that fills the row must test that pointer.
    MemberRow(const QString &scope, QWidget *parent) : QWidget(parent) {
        // The picker stays near the name it belongs to, however wide the window.
        setMaximumWidth(rowWidth);
        auto *column = new QVBoxLayout(this);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(3);
        auto *line = new QHBoxLayout;
        line->setSpacing(12);
        email = new ElidedLabel(Qt::ElideMiddle, this);
        picker = new Picker(this);
        // The level travels as qint64 item data, which is what showRows() searches for and the
        // handler in row() reads back.
        for (const LevelChoice &choice : levelChoices(scope))
            picker->addItem(choice.label, QVariant::fromValue(choice.level));
        picker->setSizeAdjustPolicy(QComboBox::AdjustToContents);
        email->setBuddy(picker);
        line->addWidget(email, 1);
        line->addWidget(picker);
        column->addLayout(line);
        if (!scope.isEmpty()) {
            effective = new QLabel(this);
            effective->setTextFormat(Qt::PlainText);
            theme::text(effective, TextStyle::caption);
            theme::secondary(effective);
            column->addWidget(effective);
        }
    }

    ElidedLabel *email;
    Picker *picker;
    QLabel *effective = nullptr;
    QString member;
};

// Returns a pointer into directory.people, good until that list is changed or replaced, or null
// when the id is not in it.
const ProjectDirectory::Member *findMember(const ProjectDirectory &directory, const QString &id) {
    for (const ProjectDirectory::Member &member : directory.people)
        if (member.id == id)
            return &member;
    return nullptr;
}

} // namespace

// The base class is initialised before the members, so the title is chosen while scope still holds
// its text; the move into where comes after.
AccessGroup::AccessGroup(QString scope, Change change, QWidget *parent)
    : Collapsible(scope.isEmpty() ? projectRolesText : manageAccessText, parent), where(std::move(scope)),
      change(std::move(change)) {
    // A null rows means the content was not built yet, so closing and reopening the group does not
    // build it twice.
    connect(this, &Collapsible::expandedChanged, this, [this](bool open) {
        if (open && !rows)
            build();
    });
}

void AccessGroup::setDirectory(const ProjectDirectory &directory, const std::optional<QString> &parent) {
    shown = directory;
    folder = parent;
    if (rows)
        showRows();
}

void AccessGroup::build() {
    auto *help = new QLabel(accessHelpText, this);
    help->setWordWrap(true);
    theme::text(help, TextStyle::callout);
    body()->addWidget(help);
    rows = new KeyedRows(this, 12);
    body()->addWidget(rows);
    showRows();
}

void AccessGroup::showRows() {
    QStringList ids;
    ids.reserve(shown.people.size());
    for (const ProjectDirectory::Member &member : std::as_const(shown.people))
        ids.append(member.id);
    // The first function makes a row for an id, the second fills it. The index is valid for
    // shown.people because ids was collected in that order.
    rows->setRows(
        ids, [this](const QString &id) { return row(id); },
        [this](QWidget *widget, qsizetype index) {
            auto *line = static_cast<MemberRow *>(widget);
            const ProjectDirectory::Member &member = shown.people[index];
            line->member = member.id;
            if (line->email->fullText() != member.email)
                line->email->setFullText(member.email);
            line->picker->setAccessibleName(member.email);
            const qint64 level = shownLevel(shown, member, where);
            // A level the picker does not offer gives -1, which leaves the picker with no
            // selection.
            const int at = line->picker->findData(QVariant::fromValue(level));
            // Setting the index from code does not emit activated, so a refresh cannot reach the
            // change action.
            if (line->picker->currentIndex() != at)
                line->picker->setCurrentIndex(at);
            if (line->effective)
                line->effective->setText(effectiveAccessPrefix +
                                         effectiveLabel(effectiveLevel(shown, member, where, folder)));
        });
}

QWidget *AccessGroup::row(const QString &id) {
    auto *line = new MemberRow(where, rows);
    line->member = id;
    // The member is looked up by id at the time of the choice, because the directory may have been
    // replaced since the row was made.
    connect(line->picker, &QComboBox::activated, line, [this, line](int index) {
        const qint64 chosen = line->picker->itemData(index).toLongLong();
        const ProjectDirectory::Member *member = findMember(shown, line->member);
        // The picker keeps showing the directory's value; the change shows after the next read.
        const qint64 current = member ? shownLevel(shown, *member, where) : AccessLevel::inherit;
        // With "Can view" current and "Can contribute" chosen, the picker returns to "Can view"
        // and change receives the contribute level. Choosing the current level again, or a member
        // no longer in the directory, calls nothing.
        line->picker->setCurrentIndex(line->picker->findData(QVariant::fromValue(current)));
        if (member && chosen != current)
            change(member->id, chosen);
    });
    return line;
}

} // namespace tl::screens
