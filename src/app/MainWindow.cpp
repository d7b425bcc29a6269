// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/MainWindow.h"

#include "screens/shell/MenuBar.h"

#include <QCloseEvent>

using namespace Qt::Literals::StringLiterals;

namespace tl::app {

// Wraps one Desk in a window: the desk is the central widget, its actions fill the menu bar, and
// closing the window calls its leave().
MainWindow::MainWindow(Platform &platform, screens::AccountPage page, QWidget *parent)
    : QMainWindow(parent), content(new screens::Desk(platform, std::move(page), this)) {
    setObjectName(u"project"_s);
    setCentralWidget(content);
    setMenuBar(screens::makeMenuBar(content->actions(), this));
    resize(defaultWidth, defaultHeight);
}

// main calls leave() again once the event loop has stopped, so this may be the first of two calls.
void MainWindow::closeEvent(QCloseEvent *event) {
    leave();
    QMainWindow::closeEvent(event);
}

} // namespace tl::app
