// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "vault/Text.h"

#include <QString>

#include <exception>
#include <string>

namespace tl {

// Every failure that reaches Model::run derives from Failure; text() is the one line a person sees.
// Texts never carry secrets: no key, token, password or plaintext is ever put into one.
class Failure : public std::exception {
public:
    virtual QString text() const = 0;
    const char *what() const noexcept override;

private:
    mutable std::string utf8;
};

// The application's own user-facing error, shown unchanged.
class Problem : public Failure {
public:
    explicit Problem(QString text) : message(std::move(text)) {}
    QString text() const override { return message; }

private:
    QString message;
};

// A failure of a platform service (file system, cryptography library, key store, network), with the
// platform's own description.
class SystemError : public Failure {
public:
    explicit SystemError(QString description) : description(std::move(description)) {}
    static SystemError fromErrno(int error, const QString &what);
    QString text() const override { return description; }

private:
    QString description;
};

// A JSON text that does not match the record it should hold.
class DecodeError : public Failure {
public:
    explicit DecodeError(QString detail) : detail(std::move(detail)) {}
    QString text() const override;

private:
    QString detail;
};

// The running task was cancelled (by lock(), a sign-out, or a superseded load).
class Cancelled : public Failure {
public:
    QString text() const override;
};

inline constexpr Text verificationFailed{
    QT_TRANSLATE_NOOP("Tessaloom", "Verification failed. Local data was not replaced.")};

inline void require(bool condition, const QString &text = verificationFailed) {
    if (!condition)
        throw Problem(text);
}

} // namespace tl
