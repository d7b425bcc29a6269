// SPDX-License-Identifier: GPL-3.0-or-later
// The clocks' one-shot timers: the memory clock runs them as it is moved, the system clock from the
// event loop; either way a dropped handle cancels, also from within the timer's own action.

#include "Print.h"

#include "support/Await.h"

#include "platform/ClockMemory.h"
#include "platform/ClockSystem.h"

#include <QCoreApplication>
#include <QThread>

#include <gtest/gtest.h>

#include <vector>

using namespace tl;
using namespace std::chrono_literals;

namespace {

TEST(ClockMemory, RunsTimersInTheOrderTheyFallDueAsItMoves) {
    const Instant start = Instant(std::chrono::hours(1000));
    ClockMemory clock(start);
    std::vector<std::pair<int, Instant>> ran;
    auto later = clock.after(60s, [&] { ran.emplace_back(60, clock.now()); });
    auto sooner = clock.after(20s, [&] { ran.emplace_back(20, clock.now()); });
    auto cancelled = clock.after(30s, [&] { ran.emplace_back(30, clock.now()); });
    std::unique_ptr<Subscription> chained;
    auto starter = clock.after(10s, [&] {
        // Started while the clock moves, and due before it stops: runs in the same move.
        chained = clock.after(15s, [&] { ran.emplace_back(25, clock.now()); });
    });
    cancelled.reset();
    EXPECT_EQ(clock.pending(), 3);

    clock.advance(59s);
    ASSERT_EQ(ran.size(), 2u);
    EXPECT_EQ(ran[0], std::make_pair(20, start + 20s)) << "each sees the clock at its own time";
    EXPECT_EQ(ran[1], std::make_pair(25, start + 25s));
    EXPECT_EQ(clock.now(), start + 59s);
    clock.advance(1s);
    ASSERT_EQ(ran.size(), 3u);
    EXPECT_EQ(ran[2].first, 60);
    clock.advance(1h);
    EXPECT_EQ(ran.size(), 3u) << "once only";
    EXPECT_EQ(clock.pending(), 0);
}

TEST(ClockMemory, AnActionMayDropItsOwnHandle) {
    ClockMemory clock;
    int runs = 0;
    std::unique_ptr<Subscription> timer;
    timer = clock.after(1s, [&] {
        ++runs;
        timer.reset();
    });
    clock.advance(2s);
    EXPECT_EQ(runs, 1);
    EXPECT_FALSE(timer);
}

TEST(ClockSystem, RunsOnceOnTheMainThreadUnlessItsHandleGoes) {
    ClockSystem clock;
    int runs = 0, dropped = 0;
    bool mainThread = false;
    std::unique_ptr<Subscription> timer;
    timer = clock.after(20ms, [&] {
        ++runs;
        mainThread = QThread::currentThread() == QCoreApplication::instance()->thread();
        timer.reset(); // from within its own timeout
    });
    auto gone = clock.after(20ms, [&] { ++dropped; });
    gone.reset();
    EXPECT_TRUE(tl::test::spinUntil([&] { return runs > 0; }, 5s));
    EXPECT_TRUE(mainThread);
    EXPECT_FALSE(tl::test::spinUntil([&] { return runs > 1 || dropped > 0; }, 200ms));
    EXPECT_EQ(runs, 1);
    EXPECT_EQ(dropped, 0);
}

} // namespace
