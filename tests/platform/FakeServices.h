// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Scripted polkit Authority and logind Manager on a private bus.

#include "platform/PolkitTypes.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVirtualObject>
#include <QStringList>

#include <optional>

namespace tl::test {

class FakeAuthority : public QDBusVirtualObject {
public:
    enum class Answer { authorized, refused, dismissed, challenge, error, hold };

    explicit FakeAuthority(QDBusConnection bus);
    ~FakeAuthority() override;

    QString introspect(const QString &) const override { return {}; }
    bool handleMessage(const QDBusMessage &message, const QDBusConnection &connection) override;

    Answer answer = Answer::authorized;
    // Answered "challenge" (no agent) this many times first, then answer.
    int challengesFirst = 0;
    QString errorName = QStringLiteral("org.freedesktop.PolicyKit1.Error.Failed");
    QString errorMessage = QStringLiteral("Scripted failure");

    int checks = 0;
    polkit::Subject subject;
    QString action;
    polkit::Details details;
    quint32 flags = 0;
    QString cancellationId;
    QStringList cancelled;

private:
    QDBusConnection bus;
    std::optional<QDBusMessage> held;
};

class FakeLogind : public QDBusVirtualObject {
public:
    explicit FakeLogind(QDBusConnection bus);
    ~FakeLogind() override;

    QString introspect(const QString &) const override { return {}; }
    bool handleMessage(const QDBusMessage &message, const QDBusConnection &connection) override;

    void prepareForSleep(bool sleeping);

    int inhibits = 0;
    QStringList inhibitArguments;
    int readEnd = -1; // of the pipe whose write end the last inhibitor holds

private:
    QDBusConnection bus;
};

} // namespace tl::test
