// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The window's root: it owns the one Model for the window's life and the session handlers (timer,
// input, sleep, appearance), and shows, from the model's state alone, the sign-in screen while there
// is no session, project home while no project is selected and the session has not expired, and the
// project desk otherwise. Project home starts afresh for every generation of the model; a screen that
// gives way is deleted, so its own state goes with it.

#include "model/DeskSession.h"
#include "model/Model.h"
#include "platform/Platform.h"
#include "screens/shell/AccountPage.h"
#include "vault/Text.h"

#include <QPointer>
#include <QUuid>
#include <QWidget>

class QVBoxLayout;

namespace tl::screens {

class DeskActions;
// The window's title: the application, then the signed-in account; the open project before them.
inline constexpr Text windowTitleText{QT_TRANSLATE_NOOP("Tessaloom", "Tessaloom")};
// %1: the account's e-mail address.
inline constexpr Text accountTitleFormat{QT_TRANSLATE_NOOP("Tessaloom", "Tessaloom — %1")};
// %1: the project's name, %2: the account's e-mail address.
inline constexpr Text projectTitleFormat{QT_TRANSLATE_NOOP("Tessaloom", "%1 — Tessaloom — %2")};

class Desk : public QWidget {
    Q_OBJECT
public:
    enum class Screen { none, signIn, home, project };

    static constexpr int minimumWidth = 850;
    static constexpr int minimumHeight = 630;

    Desk(Platform &platform, AccountPage page, QWidget *parent = nullptr);
    ~Desk() override;

    Model &model() { return m; }
    DeskSession &session() { return handlers; }
    Screen screen() const { return shown; }
    // The screen on display.
    QWidget *current() const { return widget; }
    // The window's actions, which the menu bar holds (MenuBar.h).
    DeskActions &actions() const { return *windowActions; }
    // The title the desk gives its window: with two windows open (two people, or two computers' worth
    // of data) each says whose it is.
    QString title() const;

    // The desk's content goes away (the window closes or the application quits): the session
    // handlers stop and the session is signed out. Once; also when the desk is destroyed.
    void leave();

Q_SIGNALS:
    // A new screen was built (another kind, or project home for a new generation).
    void screenChanged();

protected:
    void showEvent(QShowEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    Screen wanted() const;
    void showScreen();
    // While an operation runs, the desk holds the keyboard instead of letting it fall on the next
    // enabled control (a sidebar row, Sign out); afterwards it goes back to the control that had it.
    void holdFocus();
    void showTitle();

    Model m;
    DeskSession handlers;
    AccountPage page;
    QVBoxLayout *layout;
    QPointer<QWidget> widget;
    DeskActions *windowActions;
    QPointer<QWidget> heldFocus;
    Screen shown = Screen::none;
    QUuid homeGeneration;
    bool appeared = false;
    bool left = false;
};

} // namespace tl::screens
