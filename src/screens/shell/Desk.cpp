// SPDX-License-Identifier: GPL-3.0-or-later
#include "screens/shell/Desk.h"

#include "screens/shell/DeskActions.h"
#include "screens/shell/ProjectDesk.h"
#include "screens/shell/ScreenFactory.h"
#include "screens/signin/SignIn.h"
#include "screens/theme/Theme.h"
#include "work/OpenProject.h"

#include <QApplication>
#include <QEvent>
#include <QTimer>
#include <QVBoxLayout>

using namespace Qt::Literals::StringLiterals;

namespace tl::screens {

Desk::Desk(Platform &platform, AccountPage page, QWidget *parent)
    : QWidget(parent), m(platform), handlers(m, [this](Cancel cancel) { return refresh(m, std::move(cancel)); }),
      page(std::move(page)), layout(new QVBoxLayout(this)) {
    setObjectName(u"desk"_s);
    setMinimumSize(minimumWidth, minimumHeight);
    layout->setContentsMargins(0, 0, 0, 0);
    theme::install(this);
    // Before any screen binds to busy: the keyboard is let go before a control it is on is disabled.
    connect(&m, &Model::busyChanged, this, &Desk::holdFocus);
    connect(&m.session(), &Session::clientChanged, this, &Desk::showScreen);
    connect(&m, &Model::selectedChanged, this, &Desk::showScreen);
    connect(&m.session(), &Session::sessionExpiredChanged, this, &Desk::showScreen);
    connect(&m, &Model::generationChanged, this, &Desk::showScreen);
    showScreen();
    connect(&m.session(), &Session::clientChanged, this, &Desk::showTitle);
    connect(&m, &Model::selectedChanged, this, &Desk::showTitle);
    connect(&m.form(), &SignInForm::emailChanged, this, &Desk::showTitle);
    showTitle();
    windowActions = new DeskActions(*this);
}

void Desk::holdFocus() {
    if (m.busy()) {
        QWidget *focused = QApplication::focusWidget();
        if (focused && isAncestorOf(focused)) {
            heldFocus = focused;
            // Held by the desk, which stays enabled: with no focus at all, the window's next activation
            // would give the keyboard to the first control of the chain (a sidebar row).
            setFocus(Qt::OtherFocusReason);
        }
        return;
    }
    if (!heldFocus)
        return;
    // After the screens have enabled their controls again and given the keyboard where they give it
    // after an operation (their own zero-delay steps, posted after this one's first): not where one
    // has, or where the control is gone.
    const auto restore = [this, back = QPointer<QWidget>(heldFocus)] {
        if (heldFocus == back)
            heldFocus = nullptr;
        QWidget *now = QApplication::focusWidget();
        if (back && back->isVisible() && back->isEnabled() && (!now || now == this || !isAncestorOf(now)))
            back->setFocus(Qt::OtherFocusReason);
    };
    QTimer::singleShot(0, this, [this, restore] { QTimer::singleShot(0, this, restore); });
}

QString Desk::title() const {
    if (!m.session().client())
        return windowTitleText;
    const QString account = m.form().email();
    if (m.selected())
        return projectTitleFormat.toString().arg(m.selected()->name, account);
    return accountTitleFormat.arg(account);
}

void Desk::showTitle() {
    const QString next = title();
    if (window()->windowTitle() != next)
        window()->setWindowTitle(next);
}

Desk::~Desk() {
    // No screen is built for the signed-out state that leaving brings.
    disconnect(&m, nullptr, this, nullptr);
    leave();
    // The screens go before the model they hold a reference to.
    delete widget;
}

Desk::Screen Desk::wanted() const {
    if (!m.session().client())
        return Screen::signIn;
    if (!m.selected() && !m.session().sessionExpired())
        return Screen::home;
    return Screen::project;
}

void Desk::showScreen() {
    const Screen next = wanted();
    if (next == shown && (next != Screen::home || homeGeneration == m.generation()))
        return;
    if (widget) {
        // Deleted later: the click that led here may still be on its way out of one of its buttons.
        layout->removeWidget(widget);
        widget->hide();
        widget->deleteLater();
    }
    switch (next) {
    case Screen::signIn: widget = new SignIn(m, page, this); break;
    case Screen::home:
        homeGeneration = m.generation();
        widget = makeProjectHome(m, *m.session().client(), page, this);
        break;
    case Screen::project:
    case Screen::none: widget = new ProjectDesk(m, page, this); break;
    }
    shown = next;
    layout->addWidget(widget);
    widget->show();
    Q_EMIT screenChanged();
}

void Desk::showEvent(QShowEvent *event) {
    QWidget::showEvent(event);
    if (appeared)
        return;
    appeared = true;
    handlers.appear();
}

void Desk::changeEvent(QEvent *event) {
    QWidget::changeEvent(event);
    if (event->type() == QEvent::ParentChange)
        showTitle();
    // A desktop that switches between light and dark gets the theme again for the new palette.
    if (event->type() == QEvent::ApplicationPaletteChange || event->type() == QEvent::ThemeChange)
        theme::install(this);
}

void Desk::leave() {
    if (!appeared || left)
        return;
    left = true;
    handlers.disappear();
}

} // namespace tl::screens
