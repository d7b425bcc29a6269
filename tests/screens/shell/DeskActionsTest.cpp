// SPDX-License-Identifier: GPL-3.0-or-later
// The window's actions: every menu entry with its keys, each key doing its action where it applies,
// the Help windows, and the keyboard let go while an operation runs and given back afterwards.

#include "items/ItemsFixture.h"

#include "client/Client.h"
#include "screens/items/ItemEditor.h"
#include "screens/shell/DeskActions.h"
#include "screens/shell/HelpDialogs.h"
#include "screens/shell/MenuBar.h"
#include "screens/shell/ProjectDesk.h"
#include "screens/widgets/Keys.h"
#include "screens/widgets/MessageDialog.h"
#include "vault/Password.h"
#include "work/Copy.h"
#include "work/OpenProject.h"

#include <QApplication>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>
#include <QPushButton>

using namespace Qt::Literals::StringLiterals;

namespace tl::test {
namespace {

using namespace screens;

class DeskKeys : public ItemsScreenTest {
protected:
    static void activate(Window &window) {
        window.root().activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&window.root()));
    }
    // Presses keys on the widget that has the keyboard, as a person would: after the window has caught
    // up with what came before.
    static void press(Window &window, QKeyCombination keys) {
        pump();
        QWidget *target = QApplication::focusWidget() ? QApplication::focusWidget() : &window.root();
        QTest::keyClick(target, keys.key(), keys.keyboardModifiers());
        pump();
    }
};

TEST_F(DeskKeys, EveryMenuEntryHasItsKeysAndDoesItsAction) {
    Window &owner = atProjectItems();
    saveItem(owner, kindCredential, u"Router admin"_s, u"hunter2-router"_s);
    activate(owner);
    DeskActions &actions = owner.root().actions();
    pump();

    // The menus a person finds, each entry with its keys.
    std::unique_ptr<QMenuBar> bar(makeMenuBar(actions, nullptr));
    const QList<QMenu *> menus = bar->findChildren<QMenu *>();
    QStringList titles;
    for (const QAction *menu : bar->actions())
        titles.append(menu->text());
    EXPECT_EQ(titles, (QStringList{fileMenuText, editMenuText, viewMenuText, helpMenuText}));
    QMap<QString, QString> entries;
    for (QMenu *menu : menus)
        for (const QAction *entry : menu->actions())
            if (!entry->isSeparator())
                entries.insert(entry->text(), entry->shortcut().toString(QKeySequence::PortableText));
    const QMap<QString, QString> expected{
        {QString(newItemMenuText), u"Ctrl+N"_s},    {QString(saveChangesText), u"Ctrl+S"_s},
        {QString(lockProjectText), u"Ctrl+L"_s},    {QString(signOutText), QString()},
        {QString(quitText), u"Ctrl+Q"_s},           {QString(findText), u"Ctrl+F"_s},
        {QString(copyCredentialText), u"Ctrl+C"_s}, {QString(revealMenuText), u"Ctrl+Shift+R"_s},
        {QString(generatePasswordText), QString()}, {QString(refreshMenuText), u"Ctrl+R"_s},
        {QString(shortcutsText), u"Ctrl+?"_s},      {QString(aboutText), QString()},
    };
    EXPECT_EQ(entries, expected);
    QMenu *edit = menus.value(1);
    ASSERT_TRUE(edit);
    edit->popup(owner.root().mapToGlobal(QPoint(40, 40)));
    pump();
    shotOf(edit, u"edit-menu"_s);
    edit->hide();

    // Each key where it applies.
    press(owner, findKeys);
    EXPECT_EQ(QApplication::focusWidget(), owner.find<QLineEdit>(findItemText));
    owner.platform().auth.reasons.clear();
    press(owner, revealKeys);
    ASSERT_TRUE(owner.settle());
    EXPECT_EQ(owner.platform().auth.reasons, QStringList{revealReason});
    EXPECT_TRUE(owner.m().draft().reveal());
    press(owner, revealKeys);
    ASSERT_TRUE(owner.settle());
    EXPECT_FALSE(owner.m().draft().reveal());
    press(owner, refreshKeys);
    ASSERT_TRUE(owner.settle());
    EXPECT_TRUE(owner.m().message().startsWith(checkedAtText));
    // From the menu, as a click on its entry, once the menu has caught up with the refresh's end.
    ASSERT_TRUE(spin([&] { return actions.copy->isEnabled(); }));
    actions.copy->trigger();
    ASSERT_TRUE(owner.settle());
    EXPECT_EQ(owner.platform().board.contents, u"hunter2-router"_s);
    EXPECT_EQ(owner.m().message(), copiedCredentialText);

    press(owner, newKeys);
    EXPECT_FALSE(owner.m().draft().selectedItem());
    EXPECT_TRUE(spin([&] { return QApplication::focusWidget() == owner.find<QLineEdit>(localTitleText); }));
    ASSERT_TRUE(owner.click(passwordOptionText));
    owner.type(localTitleText, u"Mail"_s);
    ASSERT_TRUE(spin([&] { return actions.generate->isEnabled(); }));
    actions.generate->trigger();
    EXPECT_EQ(owner.m().draft().body().size(), passwordDefaultLength);
    press(owner, saveKeys);
    ASSERT_TRUE(owner.settle());
    EXPECT_EQ(owner.m().message(), savedHereText);

    // Help: the shortcuts, and what this is.
    press(owner, shortcutsKeys);
    auto *shortcuts = owner.root().findChild<QDialog *>(u"keyboardShortcuts"_s);
    ASSERT_TRUE(shortcuts && shortcuts->isVisible());
    QStringList listed;
    for (QLabel *label : shortcuts->findChildren<QLabel *>())
        listed.append(label->text());
    for (const QString &name : {QString(findText), QString(copyCredentialText), QString(lockProjectText)})
        EXPECT_TRUE(listed.contains(name)) << name.toStdString();
    EXPECT_TRUE(listed.contains(keysText(revealKeys)));
    shotOf(shortcuts, u"shortcuts"_s);
    shortcuts->reject();
    pump();
    actions.about->trigger();
    auto *about = owner.root().findChild<MessageDialog *>(u"about"_s);
    ASSERT_TRUE(about && about->isVisible());
    EXPECT_EQ(about->windowTitle(), QString(aboutText));
    EXPECT_EQ(about->title(), aboutVersionFormat.arg(QCoreApplication::applicationVersion()));
    EXPECT_TRUE(about->message().contains(u"GPL-3.0-or-later"_s));
    EXPECT_TRUE(about->message().contains(licenceTermsText));
    EXPECT_TRUE(about->message().contains(Client::base().toString()));
    // The application's own dialog, closed with its one button, the default.
    ASSERT_EQ(about->buttons().size(), 1);
    EXPECT_TRUE(about->buttons().first()->isDefault());
    shotOf(about, u"about"_s);
    const QPointer<MessageDialog> shown = about;
    QTest::keyClick(about, Qt::Key_Return);
    EXPECT_TRUE(spin([&] { return !shown || !shown->isVisible(); })) << "Return closes it";
    pump();
    activate(owner);

    // Lock, then on project home "New" makes a project; Sign out; Quit closes the window.
    press(owner, lockKeys);
    EXPECT_FALSE(owner.m().vault());
    ASSERT_TRUE(spin([&] { return owner.root().screen() == Desk::Screen::home; }));
    EXPECT_TRUE(spin([&] { return actions.newThing->text() == newProjectText; }));
    EXPECT_FALSE(actions.copy->isEnabled());
    EXPECT_FALSE(actions.lock->isEnabled());
    actions.signOut->trigger();
    EXPECT_FALSE(owner.m().session().client());
    EXPECT_TRUE(spin([&] { return !actions.signOut->isEnabled(); }));
    press(owner, quitKeys);
    EXPECT_TRUE(spin([&] { return !owner.root().isVisible(); }));
}

TEST_F(DeskKeys, TheKeyboardComesBackAfterAnOperation) {
    Window &owner = atProjectItems();
    saveItem(owner, kindCredential, u"Router admin"_s, u"hunter2-router"_s);
    activate(owner);
    auto *copy = owner.find<QPushButton>(copyCredentialName);
    ASSERT_TRUE(copy);
    copy->setFocus(Qt::TabFocusReason);
    QWidget *whileAsked = copy;
    QWidget *afterPrompt = copy;
    owner.platform().auth.duringPrompt = [&] {
        whileAsked = QApplication::focusWidget();
        // The authentication dialog takes the window's activation and gives it back when it goes.
        QWidget prompt;
        prompt.show();
        prompt.activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(&prompt));
        prompt.hide();
        owner.root().activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(&owner.root()));
        afterPrompt = QApplication::focusWidget();
    };
    QTest::keyClick(copy, Qt::Key_Space);
    ASSERT_TRUE(owner.settle());
    EXPECT_EQ(owner.m().message(), copiedCredentialText);
    // Held by the desk while the operation disabled the workspace, through the prompt's coming and
    // going too: never on a control, such as a sidebar row or Sign out.
    for (QWidget *held : {whileAsked, afterPrompt})
        EXPECT_EQ(held, &owner.root()) << (held ? accessibleName(held).toStdString() : std::string("nothing"));
    EXPECT_TRUE(spin([&] { return QApplication::focusWidget() == copy; }));
}

} // namespace
} // namespace tl::test
