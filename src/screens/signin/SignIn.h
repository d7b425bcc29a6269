// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The sign-in screen: one card with two faces, the password step and the code step, chosen by whether
// the model holds a challenge. Every control follows a model property; both primary buttons run signIn.
// The whole card is disabled while an operation runs.

#include "model/Model.h"
#include "screens/shell/AccountPage.h"
#include "vault/Text.h"

#include <QWidget>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace tl::screens {

inline constexpr Text signInTitle{QT_TRANSLATE_NOOP("Tessaloom", "Sign in to Tessaloom")};
inline constexpr Text verifyTitle{QT_TRANSLATE_NOOP("Tessaloom", "Verify your sign-in")};
inline constexpr Text backToSignInText{QT_TRANSLATE_NOOP("Tessaloom", "Back to sign in")};

// "Remember this Mac for 1 day" / "… for 30 days", in this system's words.
QString rememberLabel(int days);

class SignIn : public QWidget {
    Q_OBJECT
public:
    SignIn(Model &model, AccountPage page, QWidget *parent = nullptr);

protected:
    void showEvent(QShowEvent *event) override;

private:
    QWidget *passwordFace();
    QWidget *codeFace();
    void start();
    void focusFace();

    Model &model;
    AccountPage page;
    QWidget *password = nullptr;
    QWidget *code = nullptr;
    QLineEdit *emailField = nullptr;
    QLineEdit *passwordField = nullptr;
    QLineEdit *codeField = nullptr;
};

} // namespace tl::screens
