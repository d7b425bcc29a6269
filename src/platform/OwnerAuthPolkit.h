#pragma once

// Owner authentication through polkit on the system bus: the action "com.tessaloom.authenticate"
// (auth_self, never kept) makes the desktop's authentication agent ask for the person's own password.

#include "platform/OwnerAuth.h"

#include <QDBusConnection>

namespace tl {

class OwnerAuthPolkit : public OwnerAuth {
public:
    // The system bus unless told otherwise (tests pass a private bus with a scripted authority).
    OwnerAuthPolkit();
    explicit OwnerAuthPolkit(QDBusConnection bus);

    QCoro::Task<OwnerVerdict> evaluate(QString reason, Cancel cancel) override;

    static inline const QString action = QStringLiteral("com.tessaloom.authenticate");

private:
    QDBusConnection bus;
    quint64 asked = 0;
};

} // namespace tl
