#pragma once

// The main window's desk: it owns the one Model for the window's life and the session handlers, and
// shows the sign-in step while there is no session, then the person's projects.

#include "model/DeskSession.h"
#include "model/Model.h"

#include <QMainWindow>

#include <memory>

class QCheckBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QStackedWidget;

namespace tl::app {

class DeskWindow : public QMainWindow {
    Q_OBJECT
public:
    explicit DeskWindow(Platform &platform, QWidget *parent = nullptr);
    ~DeskWindow() override;

    // The desk's content goes away (the window closes or the application quits): once.
    void leave();

protected:
    void showEvent(QShowEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

private:
    QWidget *signInPage();
    QWidget *projectsPage();
    void showState();

    Model model;
    DeskSession session;
    bool appeared = false;
    bool left = false;

    QStackedWidget *pages = nullptr;
    QLineEdit *email = nullptr;
    QLineEdit *password = nullptr;
    QLineEdit *code = nullptr;
    QCheckBox *remember = nullptr;
    QPushButton *proceed = nullptr;
    QListWidget *projects = nullptr;
    QLabel *message = nullptr;
};

} // namespace tl::app
