/*
 * Shows a window with a sign-in page and a project page over a Model that holds the state. Typing
 * and clicks go into the model, and its change signals come back to update the widgets, with
 * showState() choosing the page. The session gets a callback that refreshes the model; it is told
 * once when the window first appears and once when it closes.
 */
#include "app/DeskWindow.h"

#include "work/OpenProject.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace tl::app {

namespace {
// Positions in the page stack, which follow from the order of the addWidget calls in the
// constructor.
constexpr int signInIndex = 0;
constexpr int projectsIndex = 1;
constexpr int windowWidth = 520;
constexpr int windowHeight = 420;
} // namespace

// Builds both pages before connecting the model, because the handlers and showState() use the
// widgets that the page functions create.
DeskWindow::DeskWindow(Platform &platform, QWidget *parent)
    : QMainWindow(parent), model(platform),
      session(model, [this](Cancel cancel) { return refresh(model, std::move(cancel)); }) {
    setWindowTitle(QStringLiteral("Tessaloom"));
    resize(windowWidth, windowHeight);

    auto *central = new QWidget(this);
    auto *layout = new QVBoxLayout(central);
    pages = new QStackedWidget(central);
    pages->addWidget(signInPage());
    pages->addWidget(projectsPage());
    message = new QLabel(central);
    message->setWordWrap(true);
    layout->addWidget(pages);
    layout->addWidget(message);
    setCentralWidget(central);

    connect(&model, &Model::messageChanged, this, [this] { message->setText(model.message()); });
    connect(&model, &Model::clientChanged, this, &DeskWindow::showState);
    connect(&model, &Model::ticketChanged, this, &DeskWindow::showState);
    connect(&model, &Model::projectsChanged, this, &DeskWindow::showState);
    connect(&model, &Model::busyChanged, this, [this] { proceed->setEnabled(!model.busy()); });
    // Carries changes made by the model itself back into the field. setText does not emit
    // textEdited, so this does not call setPassword again in a loop.
    connect(&model, &Model::passwordChanged, this, [this] { password->setText(model.password()); });
    connect(&model, &Model::codeChanged, this, [this] { code->setText(model.code()); });
    // The signals report later changes only, so the first state is drawn by hand.
    showState();
}

DeskWindow::~DeskWindow() = default;

// Created without a parent; the page stack takes ownership when the constructor adds the page.
QWidget *DeskWindow::signInPage() {
    auto *page = new QWidget;
    auto *form = new QFormLayout(page);
    email = new QLineEdit(page);
    password = new QLineEdit(page);
    password->setEchoMode(QLineEdit::Password);
    code = new QLineEdit(page);
    code->setMaxLength(6);
    remember = new QCheckBox(QStringLiteral("Remember this Mac"), page);
    proceed = new QPushButton(QStringLiteral("Continue"), page);
    form->addRow(QStringLiteral("Email"), email);
    form->addRow(QStringLiteral("Password"), password);
    form->addRow(QStringLiteral("Code"), code);
    form->addRow(remember);
    form->addRow(proceed);

    connect(email, &QLineEdit::textEdited, this, [this](const QString &text) { model.setEmail(text); });
    connect(password, &QLineEdit::textEdited, this, [this](const QString &text) { model.setPassword(text); });
    connect(code, &QLineEdit::textEdited, this, [this](const QString &text) { model.setCode(text); });
    connect(remember, &QCheckBox::toggled, this, [this](bool on) { model.setRemember(on); });
    // One action for the button and for Enter in either field, used for both the password step and
    // the code step.
    auto start = [this] { model.run([this](Cancel cancel) { return model.signIn(std::move(cancel)); }); };
    connect(proceed, &QPushButton::clicked, this, start);
    connect(code, &QLineEdit::returnPressed, this, start);
    connect(password, &QLineEdit::returnPressed, this, start);
    return page;
}

QWidget *DeskWindow::projectsPage() {
    auto *page = new QWidget;
    auto *layout = new QVBoxLayout(page);
    projects = new QListWidget(page);
    auto *signOut = new QPushButton(QStringLiteral("Sign out"), page);
    layout->addWidget(new QLabel(QStringLiteral("Your projects"), page));
    layout->addWidget(projects);
    layout->addWidget(signOut);
    connect(signOut, &QPushButton::clicked, this, [this] { model.signout(false); });
    return page;
}

// Redraws from the model alone and not from what a signal carries, so several signals can share it
// and arrive in any order. A client means signed in. A ticket means the code step: the code and
// remember fields open and the password is locked.
void DeskWindow::showState() {
    const bool signedIn = model.client().has_value();
    pages->setCurrentIndex(signedIn ? projectsIndex : signInIndex);
    const bool codeStep = model.ticket().has_value();
    code->setEnabled(codeStep);
    remember->setEnabled(codeStep);
    password->setEnabled(!codeStep);
    proceed->setText(codeStep ? QStringLiteral("Verify and sign in") : QStringLiteral("Continue"));
    // Emptied first, or each call would add the projects again.
    projects->clear();
    for (const auto &project : model.projects())
        projects->addItem(project.label());
}

void DeskWindow::showEvent(QShowEvent *event) {
    QMainWindow::showEvent(event);
    // Qt sends a show event each time the window is shown again, but the session must be told only
    // the first time.
    if (appeared)
        return;
    appeared = true;
    session.appear();
}

void DeskWindow::closeEvent(QCloseEvent *event) {
    leave();
    QMainWindow::closeEvent(event);
}

// Ends the session at most once, and only if it was started; a window that was never shown or is
// closed twice does nothing here.
void DeskWindow::leave() {
    if (!appeared || left)
        return;
    left = true;
    session.disappear();
}

} // namespace tl::app
