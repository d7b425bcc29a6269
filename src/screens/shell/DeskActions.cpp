// SPDX-License-Identifier: GPL-3.0-or-later
#include "screens/shell/DeskActions.h"

#include "platform/MachineTexts.h"
#include "screens/home/ProjectHome.h"
#include "screens/items/ItemEditor.h"
#include "screens/items/ItemList.h"
#include "screens/overview/ProjectControls.h"
#include "screens/shell/Desk.h"
#include "screens/shell/HelpDialogs.h"
#include "screens/shell/ProjectDesk.h"
#include "screens/widgets/Bind.h"
#include "screens/widgets/Keys.h"

#include <QLineEdit>

#include <optional>

using namespace Qt::Literals::StringLiterals;

namespace tl::screens {

namespace {

// The widget of type T that shows on the screen on display: root itself or one inside it.
template <typename T>
T *shown(QWidget *root) {
    if (!root)
        return nullptr;
    // Tested apart because findChildren() returns only descendants, never root itself.
    if (auto *self = qobject_cast<T *>(root); self && self->isVisible())
        return self;
    // Widgets that exist but sit on a hidden page are passed over, as isVisible() is false when an
    // ancestor is hidden.
    for (T *widget : root->findChildren<T *>())
        if (widget->isVisible())
            return widget;
    return nullptr;
}

// A button of the screen on display, by its accessible name: shown and enabled, or null.
QAbstractButton *button(QWidget *root, const QString &name) {
    if (!root)
        return nullptr;
    // The button's text counts only when it has no accessible name. A button with both is found by
    // the accessible name alone.
    for (QAbstractButton *found : root->findChildren<QAbstractButton *>())
        if (found->accessibleName().isEmpty() ? found->text() == name : found->accessibleName() == name)
            if (found->isVisible() && found->isEnabled())
                return found;
    return nullptr;
}

} // namespace

// Runs last in the desk's constructor, because update() at the end already reads the desk's
// current screen and model. The actions are children of this object, which is a child of the desk.
DeskActions::DeskActions(Desk &desk) : QObject(&desk), desk(desk) {
    find = make(findText, findKeys, &DeskActions::findNow);
    newThing = make(newItemMenuText, newKeys, &DeskActions::makeNew);
    save = make(saveChangesText, saveKeys, &DeskActions::saveNow);
    copy = make(copyCredentialText, copyKeys, &DeskActions::copyNow);
    // Shown in the menu; the list and the editor answer the key (see the header).
    copy->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    reveal = make(revealMenuText, revealKeys, &DeskActions::revealNow);
    generate = make(generatePasswordText, std::nullopt, &DeskActions::generateNow);
    refresh = make(refreshMenuText, refreshKeys, &DeskActions::refreshNow);
    lock = make(lockProjectText, lockKeys, &DeskActions::lockNow);
    signOut = make(signOutText, std::nullopt, &DeskActions::signOutNow);
    shortcuts = make(shortcutsText, shortcutsKeys, &DeskActions::showShortcuts);
    about = make(aboutText, std::nullopt, &DeskActions::showAbout);
    // On macOS, Qt moves actions with this role, and the quit role below, into the application
    // menu.
    about->setMenuRole(QAction::AboutRole);
    quit = make(quitText, quitKeys, &DeskActions::quitNow);
    quit->setMenuRole(QAction::QuitRole);
    // Adding the actions to the desk lets their shortcuts work in its window. Copy is left out:
    // with its widget-and-children context, the key would fire for the focus anywhere inside the
    // desk.
    for (QAction *action : all())
        if (action != copy)
            desk.addAction(action);

    Model &model = desk.model();
    const Changes changes{&desk,
                          &Desk::screenChanged,
                          &model,
                          &Model::busyChanged,
                          &Model::selectedChanged,
                          &Model::detailsVisibleChanged,
                          &Model::vaultChanged,
                          &Model::stateChanged,
                          &Model::generationChanged,
                          &model.draft(),
                          &Draft::kindChanged,
                          &Draft::dirtyChanged,
                          &Draft::bodyChanged,
                          &Draft::selectedItemChanged,
                          &Draft::revealChanged,
                          &model.session(),
                          &Session::clientChanged,
                          &Session::sessionExpiredChanged};
    // Goes through schedule(), not update(), as one step such as opening an item can emit several
    // of these signals.
    changes.connect(this, [this] { schedule(); });
    update();
}

QAction *DeskActions::make(const QString &text, std::optional<QKeyCombination> keys, void (DeskActions::*handler)()) {
    auto *action = new QAction(text, this);
    if (keys)
        action->setShortcut(QKeySequence(*keys));
    // The default for every action; the constructor narrows it afterwards for copy.
    action->setShortcutContext(Qt::WindowShortcut);
    connect(action, &QAction::triggered, this, handler);
    return action;
}

QList<QAction *> DeskActions::all() const {
    return {newThing, save, lock, signOut, quit, find, copy, reveal, generate, refresh, shortcuts, about};
}

// Merges a burst of changes into one update: the first call queues it, and later ones return until
// it has run.
void DeskActions::schedule() {
    if (pending)
        return;
    pending = true;
    // Queued, so that update() runs after the other slots of the same signal have brought the
    // screen's buttons up to date, since it reads the state of those buttons.
    QMetaObject::invokeMethod(
        this,
        [this] {
            // Cleared before the update, so that a change signalled while it runs queues another
            // instead of being lost.
            pending = false;
            update();
        },
        Qt::QueuedConnection);
}

// Works out every enabled state afresh from the screen on display and the model. Where the editor
// has a button for the action, that button's own state decides, so menu and screen agree without
// repeating the editor's conditions here.
void DeskActions::update() {
    QWidget *screen = desk.current();
    Model &model = desk.model();
    const bool dirty = model.draft().dirty();
    ItemList *list = shown<ItemList>(screen);
    ItemEditor *editor = shown<ItemEditor>(screen);
    ProjectHome *home = shown<ProjectHome>(screen);
    const bool atHomeList = home && home->page() == ProjectHome::Page::home();
    const bool credential = model.draft().kind() == kindCredential;

    find->setEnabled(list || atHomeList);
    newThing->setText(home ? newProjectText : newItemMenuText);
    // With the item list showing, only unsaved edits block a new item; on the home list, only a
    // running operation blocks a new project. On any other page of project home both halves are
    // false.
    newThing->setEnabled((list && !dirty) || (atHomeList && !model.busy()));
    save->setEnabled(editor && button(editor, saveChangesText));
    copy->setEnabled(editor && credential && button(editor, copyCredentialName));
    // The button is looked up by the name it bears now: the hide text while the value is revealed,
    // the reveal text otherwise. The wrong one would find no button and disable the action.
    reveal->setEnabled(editor && credential && button(editor, model.draft().reveal() ? hideText : revealText));
    generate->setEnabled(editor && button(editor, generatePasswordText));
    refresh->setEnabled(list || atHomeList || shown<ProjectControls>(screen));
    lock->setEnabled(model.vault().has_value() && !dirty);
    signOut->setEnabled(model.session().client().has_value() && !dirty);
}

// Tries the screens in the order update() knows them; with neither showing, nothing happens.
void DeskActions::findNow() {
    QWidget *screen = desk.current();
    if (ItemList *list = shown<ItemList>(screen))
        list->focusFind();
    else if (ProjectHome *home = shown<ProjectHome>(screen))
        home->focusFind();
}

void DeskActions::makeNew() {
    QWidget *screen = desk.current();
    Model &model = desk.model();
    if (shown<ItemList>(screen)) {
        // Checked again although update() disables the action for a dirty draft: that update is
        // queued, so the action can still be enabled for a moment after an edit.
        if (model.draft().dirty())
            return;
        model.clear();
        // The new item's title takes the keyboard.
        for (QLineEdit *field : screen->findChildren<QLineEdit *>())
            if (field->accessibleName() == localTitleText && field->isVisible()) {
                field->setFocus(Qt::ShortcutFocusReason);
                break;
            }
    } else if (ProjectHome *home = shown<ProjectHome>(screen)) {
        home->newProject();
    }
}

// Relies on the enabled state from update(), since a disabled action does not trigger by menu or
// key. The editor is looked up anew because the screen may have been replaced since.
void DeskActions::saveNow() {
    if (ItemEditor *editor = shown<ItemEditor>(desk.current()))
        editor->save();
}

void DeskActions::copyNow() {
    if (ItemEditor *editor = shown<ItemEditor>(desk.current()))
        editor->copyValue();
}

void DeskActions::revealNow() {
    if (ItemEditor *editor = shown<ItemEditor>(desk.current()))
        editor->reveal();
}

void DeskActions::generateNow() {
    if (ItemEditor *editor = shown<ItemEditor>(desk.current()))
        editor->generate();
}

void DeskActions::refreshNow() {
    QWidget *screen = desk.current();
    if (ItemList *list = shown<ItemList>(screen))
        list->refreshNow();
    else if (ProjectHome *home = shown<ProjectHome>(screen))
        home->refreshProjects();
    else if (ProjectControls *controls = shown<ProjectControls>(screen))
        controls->refresh();
}

void DeskActions::lockNow() {
    Model &model = desk.model();
    // Repeats the conditions of update(), which may lag behind the model, so that unsaved edits
    // keep the project open. Signing out does the same.
    if (model.vault() && !model.draft().dirty())
        model.lock();
}

void DeskActions::signOutNow() {
    Model &model = desk.model();
    if (model.session().client() && !model.draft().dirty())
        model.signout(false);
}

void DeskActions::showShortcuts() { openShortcuts(*this, &desk); }

void DeskActions::showAbout() { openAbout(&desk); }

// Closes the top-level window that holds the desk, so quitting takes the same path as closing it
// by hand.
void DeskActions::quitNow() { desk.window()->close(); }

} // namespace tl::screens
