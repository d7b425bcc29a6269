// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/OwnerAuthPolkit.h"

#include "platform/PolkitTypes.h"
#include "vault/Text.h"

#include <QCoreApplication>
#include <QCoro/QCoroDBusPendingCall>
#include <QDBusError>
#include <QDBusMessage>
#include <QDBusPendingCall>

#include <unistd.h>

using namespace Qt::Literals::StringLiterals;

namespace tl {

namespace {

// The prompt waits for a person: no D-Bus time-out (libdbus reads INT_MAX as "infinite").
constexpr int noTimeout = 0x7fffffff;
const QString cancellationPrefix = u"tessaloom-"_s;
constexpr Text failedPrefix{QT_TRANSLATE_NOOP("Tessaloom", "Owner authentication failed: ")};

polkit::Subject thisProcess() {
    polkit::Subject subject;
    subject.kind = u"unix-process"_s;
    subject.details.insert(u"pid"_s, QVariant::fromValue(quint32(::getpid())));
    subject.details.insert(u"start-time"_s, QVariant::fromValue(polkit::processStartTime()));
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

struct ReasonAction {
    const char *reason; // as written; the reason may come translated
    QString action;
};

// The reasons the model and the work layer pass, each with its own action of the policy file.
const ReasonAction reasonActions[] = {
    {QT_TRANSLATE_NOOP("Tessaloom", "Save a credential revision"), u"com.tessaloom.save-credential"_s},
    {QT_TRANSLATE_NOOP("Tessaloom", "Reveal this credential"), u"com.tessaloom.reveal-credential"_s},
    {QT_TRANSLATE_NOOP("Tessaloom", "Use credentials in a command"), u"com.tessaloom.use-credentials"_s},
    // The words another system's build gives this reason.
    {"Store this project key on your Mac", u"com.tessaloom.store-project-key"_s},
    {QT_TRANSLATE_NOOP("Tessaloom", "Store this project key on your computer"), u"com.tessaloom.store-project-key"_s},
    {QT_TRANSLATE_NOOP("Tessaloom", "Confirm Announce for this protected item"), u"com.tessaloom.announce"_s},
    {QT_TRANSLATE_NOOP("Tessaloom", "Confirm Back up for this protected item"), u"com.tessaloom.back-up"_s},
    {QT_TRANSLATE_NOOP("Tessaloom", "Confirm Restore for this protected item"), u"com.tessaloom.restore"_s},
    {QT_TRANSLATE_NOOP("Tessaloom", "Confirm Grant 24h for this protected item"), u"com.tessaloom.grant"_s},
    {QT_TRANSLATE_NOOP("Tessaloom", "Confirm Send for this protected item"), u"com.tessaloom.send"_s},
    {QT_TRANSLATE_NOOP("Tessaloom", "Confirm Revoke for this protected item"), u"com.tessaloom.revoke"_s},
    {QT_TRANSLATE_NOOP("Tessaloom", "Confirm Receive for this protected item"), u"com.tessaloom.receive"_s},
    {QT_TRANSLATE_NOOP("Tessaloom", "Copy this credential"), u"com.tessaloom.copy-credential"_s},
};

} // namespace

OwnerAuthPolkit::OwnerAuthPolkit() : OwnerAuthPolkit(QDBusConnection::systemBus()) {}

OwnerAuthPolkit::OwnerAuthPolkit(QDBusConnection bus, std::unique_ptr<FallbackAgent> fallback)
    : bus(std::move(bus)), fallback(std::move(fallback)) {
    polkit::registerTypes();
}

OwnerAuthPolkit::~OwnerAuthPolkit() = default;

QString OwnerAuthPolkit::actionFor(const QString &reason) {
    for (const ReasonAction &row : reasonActions)
        if (reason == QString::fromUtf8(row.reason) || reason == QCoreApplication::translate("Tessaloom", row.reason))
            return row.action;
    return generalAction;
}

// The reason is not sent: polkit refuses details from unprivileged callers ("Only trusted callers …
// can use CheckAuthorization() and pass details"); the agent shows the message of the reason's action.
QCoro::Task<OwnerVerdict> OwnerAuthPolkit::evaluate(QString reason, Cancel cancel) {
    cancel.check();
    QDBusConnection connection = bus;
    if (!connection.isConnected())
        throw SystemError(ownerAuthUnavailableText);
    const QString action = actionFor(reason);

    for (;;) {
        const QString cancellationId =
            cancellationPrefix + QString::number(::getpid()) + u'-' + QString::number(++asked);
        QDBusMessage call = QDBusMessage::createMethodCall(
            QString::fromLatin1(polkit::service), QString::fromLatin1(polkit::path),
            QString::fromLatin1(polkit::interface), QString::fromLatin1(polkit::checkMethod));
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
            // polkit reads actions only from its own system folder; a copy run from where it was built
            // has none until the policy file is installed there.
            if (name == QLatin1String(polkit::failedError) && reply.errorMessage().contains(action) &&
                reply.errorMessage().contains(QLatin1String(polkit::notRegistered)))
                throw SystemError(ownerAuthNotInstalledText);
            throw SystemError(failedPrefix + reply.errorMessage());
        }
        if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty() ||
            reply.arguments().constFirst().userType() != qMetaTypeId<QDBusArgument>())
            throw SystemError(failedPrefix + QCoreApplication::translate("Tessaloom", "unexpected answer."));

        const auto result = qdbus_cast<polkit::Result>(reply.arguments().constFirst());
        if (result.authorized)
            co_return OwnerVerdict::approved;
        if (result.details.contains(QString::fromLatin1(polkit::dismissedDetail)))
            throw SystemError(ownerAuthCancelledText);
        // Asked to interact, polkit still answers "challenge" only when no agent could show the prompt:
        // then this process's own agent, once, and the same question again.
        if (result.challenge) {
            if (fallback && !fallbackStarted && fallback->available()) {
                fallbackStarted = true;
                co_await fallback->start(cancel);
                cancel.check();
                continue;
            }
            throw SystemError(ownerAuthNoAgentText);
        }
        co_return OwnerVerdict::refused;
    }
}

} // namespace tl
