// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/SessionEventsSystem.h"

#include "vault/Text.h"

#include <QCoreApplication>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusUnixFileDescriptor>
#include <QMouseEvent>
#include <QTimer>

#include <optional>

using namespace Qt::Literals::StringLiterals;

namespace tl {

namespace {

// Turns a Qt timer, the application's input events and logind's sleep signal into subscriptions
// that last as long as their handles. Each factory method near the end builds an object that holds
// its timer, event filter or D-Bus watcher as a member, so destroying the handle ends delivery.
// The sleep watcher moves through a cycle: take an inhibitor, run the handler when sleep is
// announced, release the inhibitor, and ask for another on waking.
const QString login1Service = u"org.freedesktop.login1"_s;
const QString login1Path = u"/org/freedesktop/login1"_s;
const QString login1Manager = u"org.freedesktop.login1.Manager"_s;
const QString prepareForSleepSignal = u"PrepareForSleep"_s;
const QString inhibitMethod = u"Inhibit"_s;
const QString inhibitWhat = u"sleep"_s;
const QString inhibitWho = u"Tessaloom"_s;
constexpr Text inhibitWhy{QT_TRANSLATE_NOOP("Tessaloom", "Close the open project before the computer sleeps")};
// A delay lock only postpones sleep for a limited time; it cannot forbid it.
const QString inhibitMode = u"delay"_s;

class TimerSubscription : public Subscription {
public:
    TimerSubscription(std::chrono::seconds period, std::function<void()> tick) {
        timer.setInterval(period);
        timer.setSingleShot(false);
        // The timer is both sender and context, so the connection ends with it and tick cannot run
        // after the subscription is gone.
        QObject::connect(&timer, &QTimer::timeout, &timer, std::move(tick));
        timer.start();
    }

private:
    QTimer timer;
};

// Presses count, while releases and pointer moves do not: a left click or a wheel turn gives true,
// a right click false. The cast relies on the event type having been matched first.
bool isActivity(const QEvent *event) {
    switch (event->type()) {
    case QEvent::KeyPress:
    case QEvent::Wheel: return true;
    case QEvent::MouseButtonPress: return static_cast<const QMouseEvent *>(event)->button() == Qt::LeftButton;
    default: return false;
    }
}

class InputFilter : public QObject {
public:
    explicit InputFilter(std::function<void()> handler) : handler(std::move(handler)) {}

protected:
    // Looks, never consumes: the event always goes on to its receiver unchanged.
    bool eventFilter(QObject *, QEvent *event) override {
        if (isActivity(event))
            handler();
        return false;
    }

private:
    std::function<void()> handler;
};

class InputSubscription : public Subscription {
public:
    explicit InputSubscription(std::function<void()> handler) : filter(std::move(handler)) {
        // Without an application object there is nothing to filter, and the subscription stays
        // silent.
        if (auto *application = QCoreApplication::instance())
            application->installEventFilter(&filter);
    }
    ~InputSubscription() override {
        // Asked for again, as the application may have been destroyed since the constructor ran.
        // The filter is a member, so it is still whole here.
        if (auto *application = QCoreApplication::instance())
            application->removeEventFilter(&filter);
    }

private:
    InputFilter filter;
};

} // namespace

// Listens to logind. Holds a delay inhibitor while awake, so that logind waits (up to its
// InhibitDelayMaxSec) for the handler before the machine sleeps; releases it once the handler ran and
// takes a new one after waking.
class SleepWatcher : public QObject {
    Q_OBJECT
public:
    SleepWatcher(QDBusConnection bus, std::function<void()> handler)
        : bus(std::move(bus)), handler(std::move(handler)) {
        // The parameter of the same name has been moved from, so the member must be named through
        // this.
        if (!this->bus.isConnected())
            return;
        // QDBusConnection finds the slot by its name and signature, which is why the class needs
        // Q_OBJECT and the slot must keep taking one bool.
        connected = this->bus.connect(login1Service, login1Path, login1Manager, prepareForSleepSignal, this,
                                      SLOT(prepareForSleep(bool)));
        // Without the signal nothing would release the inhibitor before sleep, so none is taken.
        if (connected)
            takeInhibitor();
    }
    ~SleepWatcher() override {
        if (connected)
            bus.disconnect(login1Service, login1Path, login1Manager, prepareForSleepSignal, this,
                           SLOT(prepareForSleep(bool)));
    }

private Q_SLOTS:
    // logind sends true before sleeping and false after waking.
    void prepareForSleep(bool sleeping) {
        if (!sleeping) {
            takeInhibitor();
            return;
        }
        // The order matters: releasing the inhibitor tells logind that sleep may proceed. The
        // handler must finish its work before it returns, since anything it leaves for the event
        // loop is no longer covered by the delay.
        handler();
        inhibitor.reset();
    }

private:
    void takeInhibitor() {
        QDBusMessage call = QDBusMessage::createMethodCall(login1Service, login1Path, login1Manager, inhibitMethod);
        call << inhibitWhat << inhibitWho << QString(inhibitWhy) << inhibitMode;
        // Answered asynchronously; a missing logind or a refused inhibitor only means no delay.
        auto *watcher = new QDBusPendingCallWatcher(bus.asyncCall(call), this);
        QObject::connect(watcher, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher *done) {
            QDBusPendingReply<QDBusUnixFileDescriptor> reply = *done;
            // On an error reply the member is left as it was, and the handler still runs when the
            // signal comes.
            if (!reply.isError() && reply.value().isValid())
                inhibitor = reply.value();
            // Deferred, because the watcher is still emitting the signal that led here.
            done->deleteLater();
        });
    }

    QDBusConnection bus;
    std::function<void()> handler;
    bool connected = false;
    std::optional<QDBusUnixFileDescriptor> inhibitor; // closes its descriptor when reset
};

namespace {
class SleepSubscription : public Subscription {
public:
    SleepSubscription(QDBusConnection bus, std::function<void()> handler)
        : watcher(std::move(bus), std::move(handler)) {}

private:
    SleepWatcher watcher;
};
} // namespace

SessionEventsSystem::SessionEventsSystem() : SessionEventsSystem(QDBusConnection::systemBus()) {}

SessionEventsSystem::SessionEventsSystem(QDBusConnection bus) : bus(std::move(bus)) {}

std::unique_ptr<Subscription> SessionEventsSystem::every(std::chrono::seconds period, std::function<void()> tick) {
    return std::make_unique<TimerSubscription>(period, std::move(tick));
}

std::unique_ptr<Subscription> SessionEventsSystem::monitorInput(std::function<void()> handler) {
    return std::make_unique<InputSubscription>(std::move(handler));
}

std::unique_ptr<Subscription> SessionEventsSystem::onWillSleep(std::function<void()> handler) {
    // The subscription gets its own copy of the connection handle, so it does not depend on this
    // object staying alive.
    return std::make_unique<SleepSubscription>(bus, std::move(handler));
}

} // namespace tl

#include "SessionEventsSystem.moc"
#include "vault/Text.h"
