// SPDX-License-Identifier: GPL-3.0-or-later
#include "screens/shell/MenuBar.h"

#include "screens/shell/DeskActions.h"

#include <QMenu>
#include <QMenuBar>

using namespace Qt::Literals::StringLiterals;

namespace tl::screens {

// Puts the actions that DeskActions already holds into four menus, in the order they are read.
// Words, key and enabled state stay with each shared action, so a change made there shows in the
// menu with no code here. Adding an action does not hand over its ownership: deleting the bar
// leaves the actions alive.
QMenuBar *makeMenuBar(const DeskActions &actions, QWidget *parent) {
    auto *bar = new QMenuBar(parent);
    bar->setObjectName(u"menuBar"_s);
    QMenu *file = bar->addMenu(fileMenuText);
    file->addAction(actions.newThing);
    file->addAction(actions.save);
    file->addSeparator();
    file->addAction(actions.lock);
    file->addAction(actions.signOut);
    file->addSeparator();
    file->addAction(actions.quit);
    QMenu *edit = bar->addMenu(editMenuText);
    edit->addAction(actions.find);
    edit->addSeparator();
    edit->addAction(actions.copy);
    edit->addAction(actions.reveal);
    edit->addAction(actions.generate);
    QMenu *view = bar->addMenu(viewMenuText);
    view->addAction(actions.refresh);
    QMenu *help = bar->addMenu(helpMenuText);
    help->addAction(actions.shortcuts);
    help->addAction(actions.about);
    return bar;
}

} // namespace tl::screens
