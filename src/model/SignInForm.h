// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The sign-in form: the e-mail, password and authenticator code typed, the challenge of the code step
// while one is open, whether the authenticator still needs setting up, and whether to remember this
// computer, for how many days the service offers. The password and the code are wiped when replaced and
// when the form goes: the form may be their last holder (the terminal client hands them over; a widget
// keeps a copy of its own).

#include "model/Property.h"

#include <QObject>
#include <QString>
#include <optional>

namespace tl {

class SignInForm : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString email READ email WRITE setEmail NOTIFY emailChanged)
    Q_PROPERTY(bool remember READ remember WRITE setRemember NOTIFY rememberChanged)
    Q_PROPERTY(int days READ days WRITE setDays NOTIFY daysChanged)
    Q_PROPERTY(bool needsSetup READ needsSetup WRITE setNeedsSetup NOTIFY needsSetupChanged)
    Q_PROPERTY(QString password READ password WRITE setPassword NOTIFY passwordChanged)
    Q_PROPERTY(QString code READ code WRITE setCode NOTIFY codeChanged)

public:
    SignInForm() = default;
    ~SignInForm() override;

    const QString &email() const { return mEmail; }
    void setEmail(const QString &value) { assign(this, mEmail, value, &SignInForm::emailChanged); }
    const std::optional<QString> &challenge() const { return mChallenge; }
    void setChallenge(const std::optional<QString> &value) {
        assign(this, mChallenge, value, &SignInForm::challengeChanged);
    }
    bool remember() const { return mRemember; }
    void setRemember(bool value) { assign(this, mRemember, value, &SignInForm::rememberChanged); }
    int days() const { return mDays; }
    void setDays(int value) { assign(this, mDays, value, &SignInForm::daysChanged); }
    bool needsSetup() const { return mNeedsSetup; }
    void setNeedsSetup(bool value) { assign(this, mNeedsSetup, value, &SignInForm::needsSetupChanged); }
    const QString &password() const { return mPassword; }
    void setPassword(const QString &value) { assignSecret(this, mPassword, value, &SignInForm::passwordChanged); }
    const QString &code() const { return mCode; }
    void setCode(const QString &value) { assignSecret(this, mCode, value, &SignInForm::codeChanged); }

Q_SIGNALS:
    void emailChanged();
    void challengeChanged();
    void rememberChanged();
    void daysChanged();
    void needsSetupChanged();
    void passwordChanged();
    void codeChanged();

private:
    QString mEmail;
    std::optional<QString> mChallenge;
    bool mRemember = false;
    int mDays = 0;
    bool mNeedsSetup = false;
    QString mPassword;
    QString mCode;
};

} // namespace tl
