// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// polkit's text authentication agent (pkttyagent, from Debian's polkitd) registered for this process
// alone, as a fallback: it asks for the person's own password on the controlling terminal, as sudo
// does, where no graphical agent answers (an SSH session, a text console).

#include "platform/OwnerAuthPolkit.h"

#include <QProcess>
#include <QProcessEnvironment>
#include <QString>

#include <memory>

namespace tl {

class PolkitTextAgent : public FallbackAgent {
public:
    static inline const QString defaultProgram = QStringLiteral("pkttyagent");

    // The program is looked up on PATH; the environment is the process's own unless given (it names
    // the system bus through DBUS_SYSTEM_BUS_ADDRESS).
    explicit PolkitTextAgent(QString program = defaultProgram,
                             QProcessEnvironment environment = QProcessEnvironment::systemEnvironment());
    ~PolkitTextAgent() override;

    bool available() const override;
    QCoro::Task<void> start(Cancel cancel) override;

private:
    QString program;
    QProcessEnvironment environment;
    std::unique_ptr<QProcess> agent;
};

} // namespace tl
