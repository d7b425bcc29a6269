// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The application's one window: it holds the desk, which owns the model.

#include "platform/Platform.h"
#include "screens/shell/AccountPage.h"
#include "screens/shell/Desk.h"

#include <QMainWindow>

namespace tl::app {

class MainWindow : public QMainWindow {
    Q_OBJECT
public:
    static constexpr int defaultWidth = 1050;
    static constexpr int defaultHeight = 765;

    MainWindow(Platform &platform, screens::AccountPage page, QWidget *parent = nullptr);

    screens::Desk &desk() const { return *content; }
    // The window's content goes away: the desk signs out (once).
    void leave() { content->leave(); }

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    screens::Desk *content;
};

} // namespace tl::app
