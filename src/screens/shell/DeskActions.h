// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The window's actions, each with its key: what the menu holds and what the keys do, reaching the
// screen on display. Each is enabled only where it applies (the menu shows it greyed elsewhere, and its
// key does nothing there); "New" is "New item" inside a project and "New project" on project home.
//
// Copy credential answers Ctrl+C only in the item list and the editor of a credential, which hold the
// key themselves (a field with selected text keeps Ctrl+C for it); elsewhere Ctrl+C copies what it
// always copied.

#include "vault/Text.h"

#include <QAction>
#include <QList>
#include <QObject>

namespace tl::screens {

class Desk;

inline constexpr Text findText{QT_TRANSLATE_NOOP("Tessaloom", "Find")};
inline constexpr Text newItemMenuText{QT_TRANSLATE_NOOP("Tessaloom", "New item")};
inline constexpr Text newProjectText{QT_TRANSLATE_NOOP("Tessaloom", "New project")};
inline constexpr Text copyCredentialText{QT_TRANSLATE_NOOP("Tessaloom", "Copy credential")};
inline constexpr Text revealMenuText{QT_TRANSLATE_NOOP("Tessaloom", "Reveal")};
inline constexpr Text refreshMenuText{QT_TRANSLATE_NOOP("Tessaloom", "Refresh")};
inline constexpr Text signOutText{QT_TRANSLATE_NOOP("Tessaloom", "Sign out")};
inline constexpr Text shortcutsText{QT_TRANSLATE_NOOP("Tessaloom", "Keyboard shortcuts")};
inline constexpr Text aboutText{QT_TRANSLATE_NOOP("Tessaloom", "About Tessaloom")};
inline constexpr Text quitText{QT_TRANSLATE_NOOP("Tessaloom", "Quit")};

class DeskActions : public QObject {
    Q_OBJECT
public:
    explicit DeskActions(Desk &desk);

    QAction *find;
    QAction *newThing;
    QAction *save;
    QAction *copy;
    QAction *reveal;
    QAction *generate;
    QAction *refresh;
    QAction *lock;
    QAction *signOut;
    QAction *shortcuts;
    QAction *about;
    QAction *quit;

    // In the order of the menus.
    QList<QAction *> all() const;
    // Which actions apply to what shows now, and the words of "New"; run once per turn of the event
    // loop after any change that may alter them.
    void update();

private:
    QAction *make(const QString &text, std::optional<QKeyCombination> keys, void (DeskActions::*handler)());
    void schedule();
    void findNow();
    void makeNew();
    void saveNow();
    void copyNow();
    void revealNow();
    void generateNow();
    void refreshNow();
    void lockNow();
    void signOutNow();
    void showShortcuts();
    void showAbout();
    void quitNow();

    Desk &desk;
    bool pending = false;
};

} // namespace tl::screens
