// SPDX-License-Identifier: GPL-3.0-or-later
// The system session events: the input filter, the repeating timer, and logind's will-sleep signal
// with its delay inhibitor.

#include "FakeServices.h"

#include "support/Await.h"
#include "support/PrivateBus.h"

#include "platform/SessionEventsSystem.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QThread>
#include <QWheelEvent>

#include <gtest/gtest.h>

#include <cerrno>
#include <unistd.h>

using namespace Qt::Literals::StringLiterals;
using tl::SessionEventsSystem;

namespace {

// Tests SessionEventsSystem against real Qt events, a real timer and a scripted logind on a
// private bus. Each subscription lives as long as its handle, so the tests drop the handle to see
// that callbacks stop. Input events are sent directly to a Receiver, which records them and shows
// that the monitor only watches. The sleep test follows the inhibitor through a file descriptor:
// it is held while awake, released after the handler has run and taken again on waking.
class Receiver : public QObject {
public:
    QList<QEvent::Type> received;

protected:
    bool event(QEvent *event) override {
        received.append(event->type());
        return true;
    }
};

TEST(SessionEventsSystem, InputMonitorSeesActivityAndPassesEverythingOn) {
    // No connection of this name was opened, so the object is disconnected and the test needs no
    // bus.
    SessionEventsSystem events{QDBusConnection(u"none"_s)};
    Receiver receiver;
    int seen = 0;
    auto monitor = events.monitorInput([&] { ++seen; });

    const QPointF at(5, 5);
    QKeyEvent key(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier, u"a"_s);
    QKeyEvent keyUp(QEvent::KeyRelease, Qt::Key_A, Qt::NoModifier, u"a"_s);
    QMouseEvent left(QEvent::MouseButtonPress, at, at, Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QMouseEvent right(QEvent::MouseButtonPress, at, at, Qt::RightButton, Qt::RightButton, Qt::NoModifier);
    QMouseEvent release(QEvent::MouseButtonRelease, at, at, Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
    QWheelEvent wheel(at, at, QPoint(), QPoint(0, 120), Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    struct Case {
        QEvent *event;
        bool activity;
    };
    // A key press, a left press and a wheel turn count as activity; key release, right press and
    // button release do not.
    const Case cases[] = {{&key, true},    {&keyUp, false},   {&left, true},
                          {&right, false}, {&release, false}, {&wheel, true}};
    for (const Case &c : cases) {
        const int before = seen;
        // sendEvent delivers before it returns, so the counter can be compared at once without
        // running the event loop.
        QCoreApplication::sendEvent(&receiver, c.event);
        EXPECT_EQ(seen - before, c.activity ? 1 : 0) << "event type " << int(c.event->type());
        ASSERT_FALSE(receiver.received.isEmpty());
        EXPECT_EQ(receiver.received.constLast(), c.event->type()); // never swallowed
    }
    EXPECT_EQ(receiver.received.size(), int(std::size(cases)));

    monitor.reset();
    QCoreApplication::sendEvent(&receiver, &key);
    // Still the three activities from the table: the key sent after the reset reaches the receiver
    // but no longer the monitor.
    EXPECT_EQ(seen, 3);
    EXPECT_EQ(receiver.received.size(), int(std::size(cases)) + 1);
}

TEST(SessionEventsSystem, TimerRepeatsOnTheMainThreadUntilItsHandleGoes) {
    SessionEventsSystem events{QDBusConnection(u"none"_s)};
    int ticks = 0;
    bool mainThread = true;
    auto timer = events.every(std::chrono::seconds(1), [&] {
        ++ticks;
        // Once false it stays false, so a single tick on another thread is enough to fail the
        // test.
        mainThread = mainThread && QThread::currentThread() == QCoreApplication::instance()->thread();
    });
    EXPECT_TRUE(tl::test::spinUntil([&] { return ticks >= 2; }, std::chrono::seconds(5)));
    EXPECT_TRUE(mainThread);

    timer.reset();
    const int stopped = ticks;
    // The wait is longer than the period of one second, so a timer that was still running would
    // tick within it.
    EXPECT_FALSE(tl::test::spinUntil([&] { return ticks > stopped; }, std::chrono::milliseconds(1500)))
        << "the timer ticked after its handle was dropped";
}

TEST(SessionEventsSystem, WithoutSystemBusNothingArrivesAndNothingFails) {
    SessionEventsSystem events; // main() points the system bus at a socket that does not exist
    int sleeps = 0;
    auto watcher = events.onWillSleep([&] { ++sleeps; });
    // The caller gets a handle even without a bus, so it can hold and drop it in the same way as
    // usual.
    ASSERT_NE(watcher, nullptr);
    QCoreApplication::processEvents();
    watcher.reset();
    EXPECT_EQ(sleeps, 0);
}

// Tells whether the inhibitor has been let go. While a write end is open and nothing was written,
// read() returns an error on a non-blocking descriptor, which counts as not released; a blocking
// one would wait here.
bool released(int readEnd) {
    char byte;
    return ::read(readEnd, &byte, 1) == 0; // end of file: no write end is left open
}

TEST(SessionEventsSystem, SleepRunsTheHandlerThenLetsTheMachineSleep) {
    tl::test::PrivateBus bus;
    ASSERT_TRUE(bus.running());
    tl::test::FakeLogind logind(bus.connect(u"logind"_s));
    SessionEventsSystem events(bus.connect(u"client"_s));
    int sleeps = 0;
    auto watcher = events.onWillSleep([&] { ++sleeps; });

    // The inhibitor is requested over the bus, so the test must run the event loop until logind
    // has seen the call.
    ASSERT_TRUE(tl::test::spinUntil([&] { return logind.inhibits == 1; }));
    // In logind's Inhibit call the first argument says what is held back and the fourth how.
    // "delay" only postpones sleep, whereas "block" would forbid it.
    EXPECT_EQ(logind.inhibitArguments.value(0), u"sleep"_s);
    EXPECT_EQ(logind.inhibitArguments.value(3), u"delay"_s);
    EXPECT_FALSE(released(logind.readEnd));

    logind.prepareForSleep(true);
    // Both conditions are needed: the handler must have run, and the descriptor must be closed, or
    // logind would wait out its delay.
    ASSERT_TRUE(tl::test::spinUntil([&] { return sleeps == 1 && released(logind.readEnd); }));

    // Awake again: a new inhibitor for the next sleep; the wake-up itself is no sleep.
    logind.prepareForSleep(false);
    ASSERT_TRUE(tl::test::spinUntil([&] { return logind.inhibits == 2; }));
    EXPECT_EQ(sleeps, 1);
}

} // namespace
