// SPDX-License-Identifier: GPL-3.0-or-later
#include "screens/overview/PeopleSection.h"

#include "screens/overview/AccessGroup.h"
#include "screens/overview/AccessRules.h"
#include "screens/overview/ProjectControls.h"
#include "screens/theme/Theme.h"
#include "screens/widgets/ElidedLabel.h"
#include "screens/widgets/KeyedRows.h"
#include "screens/widgets/Make.h"

#include <QCoreApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

using namespace Qt::Literals::StringLiterals;

namespace tl::screens {

namespace {

// One person of the project: the e-mail, then the project role in the secondary colour.
class PersonRow : public QWidget {
public:
    explicit PersonRow(QWidget *parent) : QWidget(parent) {
        setMaximumWidth(ProjectControls::rowWidth);
        auto *line = new QHBoxLayout(this);
        line->setContentsMargins(0, 0, 0, 0);
        line->setSpacing(12);
        email = new ElidedLabel(Qt::ElideMiddle, this);
        role = new QLabel(this);
        theme::secondary(role);
        line->addWidget(email, 1);
        line->addWidget(role);
    }
    void setMember(const ProjectDirectory::Member &member) {
        if (email->fullText() != member.email)
            email->setFullText(member.email);
        role->setText(member.contributor ? canContributeText : canViewText);
    }

private:
    ElidedLabel *email;
    QLabel *role;
};

} // namespace

PeopleSection::PeopleSection(ProjectControls &panel, QWidget *parent) : QWidget(parent) {
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(ProjectControls::spacing);
    column->addWidget(make::heading(peopleAccessText, TextStyle::title2, this));
    people = new KeyedRows(this, ProjectControls::rowSpacing);
    column->addWidget(people);
    nobody = make::note(onlyYouText, this);
    column->addWidget(nobody);
    roles = new AccessGroup(
        QString(), [&panel](const QString &member, qint64 level) { panel.setLevel(QString(), member, level); }, this);
    column->addWidget(roles);
}

void PeopleSection::setDirectory(const ProjectDirectory &directory) {
    QStringList ids;
    for (const ProjectDirectory::Member &member : directory.people)
        ids.append(member.id);
    people->setRows(
        ids, [this](const QString &) { return new PersonRow(people); },
        [&directory](QWidget *row, qsizetype index) {
            static_cast<PersonRow *>(row)->setMember(directory.people[index]);
        });
    nobody->setVisible(directory.people.isEmpty());
    roles->setDirectory(directory);
}

} // namespace tl::screens
