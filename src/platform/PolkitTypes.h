// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The D-Bus records of polkit's Authority interface, as Qt marshals them.

#include <QDBusArgument>
#include <QMap>
#include <QMetaType>
#include <QString>
#include <QVariantMap>

namespace tl::polkit {

inline constexpr const char *service = "org.freedesktop.PolicyKit1";
inline constexpr const char *path = "/org/freedesktop/PolicyKit1/Authority";
inline constexpr const char *interface = "org.freedesktop.PolicyKit1.Authority";
inline constexpr const char *checkMethod = "CheckAuthorization";
inline constexpr const char *cancelMethod = "CancelCheckAuthorization";
inline constexpr const char *cancelledError = "org.freedesktop.PolicyKit1.Error.Cancelled";
inline constexpr const char *failedError = "org.freedesktop.PolicyKit1.Error.Failed";
// The end of polkit's message for an action it has no policy file for: "Action … is not registered".
inline constexpr const char *notRegistered = "is not registered";
inline constexpr const char *dismissedDetail = "polkit.dismissed";
inline constexpr quint32 allowUserInteraction = 0x1;

// (sa{sv}): the kind "unix-process" with "pid" (u), "start-time" (t) and "uid" (i).
struct Subject {
    QString kind;
    QVariantMap details;
};

// (bba{ss})
struct Result {
    bool authorized = false;
    bool challenge = false;
    QMap<QString, QString> details;
};

using Details = QMap<QString, QString>;

void registerTypes();

// When this process started, in clock ticks since boot (proc(5)); polkit pairs it with the pid so that
// a reused pid cannot inherit an answer. 0 when it cannot be read (polkit then looks it up itself).
quint64 processStartTime();

} // namespace tl::polkit

Q_DECLARE_METATYPE(tl::polkit::Subject)
Q_DECLARE_METATYPE(tl::polkit::Result)

QDBusArgument &operator<<(QDBusArgument &argument, const tl::polkit::Subject &subject);
const QDBusArgument &operator>>(const QDBusArgument &argument, tl::polkit::Subject &subject);
QDBusArgument &operator<<(QDBusArgument &argument, const tl::polkit::Result &result);
const QDBusArgument &operator>>(const QDBusArgument &argument, tl::polkit::Result &result);
