// SPDX-License-Identifier: GPL-3.0-or-later
#include "FakeServices.h"

#include <QDBusUnixFileDescriptor>

#include <fcntl.h>
#include <unistd.h>

using namespace Qt::Literals::StringLiterals;

namespace tl::test {

// Plays the polkit Authority and the logind Manager on a given bus, so that tests can script
// replies and inspect requests. Each fake registers its object before claiming the service name,
// so a client that sees the name also finds the object, and its destructor gives up both. Incoming
// calls reach handleMessage, which records the arguments in public fields and replies by hand;
// returning false leaves a call unhandled.
FakeAuthority::FakeAuthority(QDBusConnection bus) : bus(bus) {
    polkit::registerTypes();
    bus.registerVirtualObject(QString::fromLatin1(polkit::path), this);
    bus.registerService(QString::fromLatin1(polkit::service));
}

FakeAuthority::~FakeAuthority() {
    bus.unregisterService(QString::fromLatin1(polkit::service));
    bus.unregisterObject(QString::fromLatin1(polkit::path));
}

bool FakeAuthority::handleMessage(const QDBusMessage &message, const QDBusConnection &connection) {
    if (message.member() == QLatin1String(polkit::cancelMethod)) {
        const QString id = message.arguments().value(0).toString();
        // Recorded even when no call is held, so a test can see every cancellation that was asked
        // for.
        cancelled.append(id);
        if (held && id == cancellationId) {
            // The held check fails first, then the cancel call gets its own empty reply.
            connection.send(held->createErrorReply(QString::fromLatin1(polkit::cancelledError), u"Cancelled"_s));
            held.reset();
        }
        connection.send(message.createReply());
        return true;
    }
    if (message.member() != QLatin1String(polkit::checkMethod) || message.arguments().size() != 5)
        return false;
    ++checks;
    const QList<QVariant> arguments = message.arguments();
    subject = qdbus_cast<polkit::Subject>(arguments.at(0));
    action = arguments.at(1).toString();
    details = qdbus_cast<polkit::Details>(arguments.at(2));
    flags = arguments.at(3).toUInt();
    cancellationId = arguments.at(4).toString();

    polkit::Result result;
    // With challengesFirst = 2 and answer = authorized, three checks get challenge, challenge,
    // authorized.
    const Answer now = challengesFirst > 0 ? Answer::challenge : answer;
    if (challengesFirst > 0)
        --challengesFirst;
    // Dismissed differs from refused only by an extra detail. Error and hold return from here, as
    // neither sends a Result; a held call stays unanswered until a cancel with its id arrives.
    switch (now) {
    case Answer::authorized: result.authorized = true; break;
    case Answer::refused: break;
    case Answer::dismissed: result.details.insert(QString::fromLatin1(polkit::dismissedDetail), u"true"_s); break;
    case Answer::challenge: result.challenge = true; break;
    case Answer::error: connection.send(message.createErrorReply(errorName, errorMessage)); return true;
    case Answer::hold: held = message; return true;
    }
    connection.send(message.createReply(QVariant::fromValue(result)));
    return true;
}

const QString login1Path = u"/org/freedesktop/login1"_s;
const QString login1Manager = u"org.freedesktop.login1.Manager"_s;

FakeLogind::FakeLogind(QDBusConnection bus) : bus(bus) {
    bus.registerVirtualObject(login1Path, this);
    bus.registerService(u"org.freedesktop.login1"_s);
}

// The read end is still -1 if no inhibitor was ever handed out.
FakeLogind::~FakeLogind() {
    bus.unregisterService(u"org.freedesktop.login1"_s);
    bus.unregisterObject(login1Path);
    if (readEnd >= 0)
        ::close(readEnd);
}

// Hands out a pipe's write end as the inhibitor lock and keeps the read end, through which a test
// can tell whether the client still holds it.
bool FakeLogind::handleMessage(const QDBusMessage &message, const QDBusConnection &connection) {
    if (message.member() != u"Inhibit"_s)
        return false;
    ++inhibits;
    // Only the latest call's arguments are kept, while inhibits counts them all.
    inhibitArguments.clear();
    for (const QVariant &argument : message.arguments())
        inhibitArguments.append(argument.toString());
    int ends[2];
    if (::pipe2(ends, O_CLOEXEC) != 0)
        return false;
    if (readEnd >= 0)
        ::close(readEnd);
    // Non-blocking, so reading while the client holds the lock fails at once with EAGAIN instead
    // of hanging; once every write end is closed, a read returns 0.
    readEnd = ends[0];
    ::fcntl(readEnd, F_SETFL, O_NONBLOCK);
    connection.send(message.createReply(QVariant::fromValue(QDBusUnixFileDescriptor(ends[1]))));
    ::close(ends[1]); // the descriptor above is a copy; only the client's copies remain
    return true;
}

// Emits the signal from the same path and interface a client subscribes to: true announces sleep,
// false the wake-up.
void FakeLogind::prepareForSleep(bool sleeping) {
    QDBusMessage signal = QDBusMessage::createSignal(login1Path, login1Manager, u"PrepareForSleep"_s);
    signal << sleeping;
    bus.send(signal);
}

} // namespace tl::test
