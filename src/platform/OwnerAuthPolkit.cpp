#include "platform/OwnerAuthPolkit.h"

#include "platform/PolkitTypes.h"

#include <QCoro/QCoroDBusPendingCall>
#include <QDBusError>
#include <QDBusMessage>
#include <QDBusPendingCall>
#include <QFile>

#include <unistd.h>

using namespace Qt::Literals::StringLiterals;

namespace tl {

namespace {

// The prompt waits for a person: no D-Bus time-out (libdbus reads INT_MAX as "infinite").
constexpr int noTimeout = 0x7fffffff;
constexpr int statStartTimeField = 22; // counted from 1, as proc(5) does
const QString procSelfStat = u"/proc/self/stat"_s;
const QString cancellationPrefix = u"tessaloom-"_s;
const QString failedPrefix = u"Owner authentication failed: "_s;

// When this process started, in clock ticks since boot; polkit pairs it with the pid so that a reused
// pid cannot inherit the answer. 0 lets polkit look it up itself.
quint64 startTime() {
    QFile stat(procSelfStat);
    if (!stat.open(QIODevice::ReadOnly))
        return 0;
    const QByteArray text = stat.readAll();
    // The command name in parentheses may hold spaces; the fields after it start at field 3.
    const qsizetype close = text.lastIndexOf(')');
    if (close < 0)
        return 0;
    const QList<QByteArray> fields = text.mid(close + 1).simplified().split(' ');
    const qsizetype index = statStartTimeField - 3;
    if (fields.size() <= index)
        return 0;
    bool ok = false;
    const quint64 value = fields.at(index).toULongLong(&ok);
    return ok ? value : 0;
}

polkit::Subject thisProcess() {
    polkit::Subject subject;
    subject.kind = u"unix-process"_s;
    subject.details.insert(u"pid"_s, QVariant::fromValue(quint32(::getpid())));
    subject.details.insert(u"start-time"_s, QVariant::fromValue(startTime()));
    subject.details.insert(u"uid"_s, QVariant::fromValue(qint32(::getuid())));
    return subject;
}

bool meansNoAuthority(const QString &errorName) {
    static const QStringList names = {
        u"org.freedesktop.DBus.Error.ServiceUnknown"_s, u"org.freedesktop.DBus.Error.NameHasNoOwner"_s,
        u"org.freedesktop.DBus.Error.NoServer"_s,       u"org.freedesktop.DBus.Error.Disconnected"_s,
        u"org.freedesktop.DBus.Error.UnknownObject"_s,  u"org.freedesktop.DBus.Error.UnknownMethod"_s,
        u"org.freedesktop.DBus.Error.NoReply"_s,
    };
    return names.contains(errorName);
}

} // namespace

OwnerAuthPolkit::OwnerAuthPolkit() : OwnerAuthPolkit(QDBusConnection::systemBus()) {}

OwnerAuthPolkit::OwnerAuthPolkit(QDBusConnection bus) : bus(std::move(bus)) { polkit::registerTypes(); }

// The reason is not sent: polkit refuses details from unprivileged callers ("Only trusted callers …
// can use CheckAuthorization() and pass details"), so the agent shows the action's own message.
QCoro::Task<OwnerVerdict> OwnerAuthPolkit::evaluate(QString reason, Cancel cancel) {
    (void)reason;
    cancel.check();
    QDBusConnection connection = bus;
    if (!connection.isConnected())
        throw SystemError(ownerAuthUnavailableText);

    const QString cancellationId = cancellationPrefix + QString::number(::getpid()) + u'-' + QString::number(++asked);
    QDBusMessage call = QDBusMessage::createMethodCall(QString::fromLatin1(polkit::service), QString::fromLatin1(polkit::path),
                                                       QString::fromLatin1(polkit::interface),
                                                       QString::fromLatin1(polkit::checkMethod));
    call << QVariant::fromValue(thisProcess()) << action << QVariant::fromValue(polkit::Details())
         << polkit::allowUserInteraction << cancellationId;
    QDBusPendingCall pending = connection.asyncCall(call, noTimeout);

    // Withdrawing the question makes polkit dismiss the prompt and answer with its Cancelled error.
    CancelHook hook(cancel, [connection, cancellationId]() mutable {
        QDBusMessage withdraw = QDBusMessage::createMethodCall(
            QString::fromLatin1(polkit::service), QString::fromLatin1(polkit::path),
            QString::fromLatin1(polkit::interface), QString::fromLatin1(polkit::cancelMethod));
        withdraw << cancellationId;
        connection.send(withdraw);
    });

    const QDBusMessage reply = co_await pending;
    cancel.check();

    if (reply.type() == QDBusMessage::ErrorMessage) {
        const QString name = reply.errorName();
        if (name == QLatin1String(polkit::cancelledError))
            throw SystemError(ownerAuthCancelledText);
        if (meansNoAuthority(name))
            throw SystemError(ownerAuthUnavailableText);
        // polkit reads actions only from its own system folder; a copy run from where it was built has
        // none until the policy file is installed there.
        if (name == QLatin1String(polkit::failedError) && reply.errorMessage().contains(action) &&
            reply.errorMessage().contains(QLatin1String(polkit::notRegistered)))
            throw SystemError(ownerAuthNotInstalledText);
        throw SystemError(failedPrefix + reply.errorMessage());
    }
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty() ||
        reply.arguments().constFirst().userType() != qMetaTypeId<QDBusArgument>())
        throw SystemError(failedPrefix + u"unexpected answer."_s);

    const auto result = qdbus_cast<polkit::Result>(reply.arguments().constFirst());
    if (result.authorized)
        co_return OwnerVerdict::approved;
    if (result.details.contains(QString::fromLatin1(polkit::dismissedDetail)))
        throw SystemError(ownerAuthCancelledText);
    // Asked to interact, polkit still answers "challenge" only when no agent could show the prompt.
    if (result.challenge)
        throw SystemError(ownerAuthNoAgentText);
    co_return OwnerVerdict::refused;
}

} // namespace tl
