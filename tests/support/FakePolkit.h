// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// A stand-in for polkit's authority on a private bus of its own, for processes under test: give them
// DBUS_SYSTEM_BUS_ADDRESS = address() and their real owner-authentication adapter asks this one. The
// authority runs as the helper process fake-polkit; its verdict can be changed between questions, and
// every question it was asked is recorded.

#include "PrivateBus.h"

#include <QJsonObject>
#include <QList>
#include <QProcess>
#include <QString>

namespace tl::test {

class FakePolkit {
public:
    // "approve", "refuse", "dismiss" (the person closed the prompt), "challenge" (no agent), "fail",
    // "agent" (no agent until one registers for the asking process, then approve).
    static inline const QString approve = QStringLiteral("approve");
    static inline const QString refuse = QStringLiteral("refuse");
    static inline const QString dismiss = QStringLiteral("dismiss");
    static inline const QString challenge = QStringLiteral("challenge");
    static inline const QString agent = QStringLiteral("agent");

    FakePolkit();
    ~FakePolkit();
    FakePolkit(const FakePolkit &) = delete;
    FakePolkit &operator=(const FakePolkit &) = delete;

    bool running() const { return ready; }
    const QString &address() const { return bus.address; }

    void setVerdict(const QString &verdict);
    // The questions asked so far, oldest first: "action", "flags", "details", "subject", "pid".
    QList<QJsonObject> questions() const;
    // The authentication agents registered so far: "subject", "pid", "path", "options".
    QList<QJsonObject> agents() const;

private:
    QString filePath(const QString &name) const;
    QList<QJsonObject> lines(const QString &name) const;
    PrivateBus bus; // its directory also holds the verdict and the questions
    QProcess authority;
    bool ready = false;
};

} // namespace tl::test
