// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Finding and working the project controls' pieces inside one panel, as a person would: groups by
// their title, controls by their accessible name, pickers by the choice's text.

#include "ScreenFixture.h"

#include "screens/overview/AccessGroup.h"
#include "screens/overview/AccessRules.h"
#include "screens/overview/ItemGroup.h"
#include "screens/overview/Organise.h"
#include "screens/overview/ProjectControls.h"
#include "screens/widgets/Collapsible.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QList>
#include <QString>
#include <QTest>
#include <QToolButton>
#include <QWidget>

namespace tl::test {

// The visible widgets of type T below root whose accessible name is name. A picker is named by its
// label on this platform (assistive technology reads its current choice as its name), so its own
// accessible name counts too.
template <typename T = QWidget>
QList<T *> namedIn(QWidget *root, const QString &name) {
    pump();
    QList<T *> found;
    for (T *widget : root->findChildren<T *>())
        if (widget->isVisible() && (accessibleName(widget) == name || widget->accessibleName() == name))
            found.append(widget);
    return found;
}

// The one visible widget named name below root; null (and a test failure) when there is none.
template <typename T = QWidget>
T *oneIn(QWidget *root, const QString &name) {
    const QList<T *> found = namedIn<T>(root, name);
    if (found.isEmpty()) {
        ADD_FAILURE() << "no visible control named \"" << name.toStdString() << "\"";
        return nullptr;
    }
    return found.first();
}

// The visible groups below root with this title, in the order they stand.
inline QList<screens::Collapsible *> groupsIn(QWidget *root, const QString &title) {
    pump();
    QList<screens::Collapsible *> found;
    for (screens::Collapsible *group : root->findChildren<screens::Collapsible *>())
        if (group->isVisible() && group->title() == title)
            found.append(group);
    std::sort(found.begin(), found.end(),
              [root](QWidget *a, QWidget *b) { return a->mapTo(root, QPoint()).y() < b->mapTo(root, QPoint()).y(); });
    return found;
}

// Opens the first visible group below root titled title, by clicking its header; null when none.
inline screens::Collapsible *expand(QWidget *root, const QString &title) {
    const QList<screens::Collapsible *> found = groupsIn(root, title);
    if (found.isEmpty()) {
        ADD_FAILURE() << "no visible group titled \"" << title.toStdString() << "\"";
        return nullptr;
    }
    screens::Collapsible *group = found.first();
    if (!group->expanded())
        QTest::mouseClick(group->header(), Qt::LeftButton);
    pump();
    return group;
}

// Chooses the entry whose text is choice as a person does: opens the list with the keyboard, moves to
// the entry and takes it with Return.
inline void choose(QComboBox *picker, const QString &choice) {
    ASSERT_TRUE(picker);
    const int target = picker->findText(choice);
    ASSERT_GE(target, 0) << "no choice " << choice.toStdString();
    picker->setFocus(Qt::OtherFocusReason);
    QTest::keyClick(picker, Qt::Key_Down);
    QAbstractItemView *list = picker->view();
    ASSERT_TRUE(spin([list] { return list->isVisible(); }, std::chrono::seconds(5))) << "the list did not open";
    list->setCurrentIndex(picker->model()->index(target, picker->modelColumn()));
    QTest::keyClick(list, Qt::Key_Return);
    pump();
}

inline QStringList choicesOf(const QComboBox *picker) {
    QStringList texts;
    for (int i = 0; i < picker->count(); ++i)
        texts.append(picker->itemText(i));
    return texts;
}

// The texts of the visible labels below root that start with prefix, top to bottom.
QStringList textsStartingWith(QWidget *root, const QString &prefix);

// Types into a line edit below root, replacing what it held.
void typeIn(QWidget *root, const QString &name, const QString &text);
// Clicks the named button below root; false when it is not there or disabled.
bool clickIn(QWidget *root, const QString &name);

} // namespace tl::test

namespace tl::test {

// The "Effective access · …" line under the picker of email in an opened access group.
QString effectiveIn(QWidget *access, const QString &email);

} // namespace tl::test
