// SPDX-License-Identifier: GPL-3.0-or-later
// Session lifetime with an injected clock: deadlines, activity reports, expiry, sleep, the desk's
// handlers and owner authentication.

#include "ModelFixture.h"

#include "model/DeskSession.h"

namespace tl::test {
namespace {

using namespace std::chrono_literals;

// Drives a DeskSession over the model with a clock that moves only when a test moves it, so limits
// of 30 or 60 seconds are checked without waiting. Answers are queued in the http fake before the
// code that asks for them runs. Once appear() has attached the desk, platform->events plays the
// person's input, the timer and the computer's sleep; tests also call the desk's handlers
// directly. Much of the work runs as coroutines, so a test awaits it or spins the event loop
// before it looks at the result.
class LifetimeTest : public ModelFixture {
protected:
    void SetUp() override {
        // The fixture's set-up has to come first, because the next statement dereferences the
        // model to build the desk.
        ModelFixture::SetUp();
        desk = std::make_unique<DeskSession>(*model, [this](Cancel) -> QCoro::Task<void> {
            // This refresh sends no request and ends at once, so the counter shows how many
            // refreshes were started.
            ++refreshes;
            co_return;
        });
    }
    void TearDown() override {
        // The desk goes before the fixture's own teardown, so it is not left behind by the model
        // it was built on.
        desk.reset();
        ModelFixture::TearDown();
    }
    int sent(const QString &path) const { return int(paths().count(path)); }

    std::unique_ptr<DeskSession> desk;
    int refreshes = 0;
};

// Two questions overlap and are answered in reverse order. The later one, asked at t0 + 5 s, gives
// 5 + 100 = 105 s; the 500 s of the earlier one must then be dropped, although its answer arrives
// last.
TEST_F(LifetimeTest, OnlyTheLaterQuestionSetsTheDeadline) {
    signedIn();
    auto first = http->defer();
    auto second = http->defer();
    const Instant t0 = platform->time.now();
    // The returned task is deliberately not awaited: the answer is deferred, and both questions
    // have to be open at the same time.
    model->updateDeadline(*model->session().client(), Client::LifetimeQuestion::remaining);
    platform->time.advance(5s);
    model->updateDeadline(*model->session().client(), Client::LifetimeQuestion::remaining);
    EXPECT_EQ(model->session().lastDeadlineRequest(), t0 + 5s);

    second->answer(200, R"({"seconds":100})");
    // A use count of 1 means that only the test still holds the deferred answer. That is the sign
    // that the asking side has finished with it and the deadline can be read.
    ASSERT_TRUE(spinUntil([&] { return second.use_count() == 1; }));
    EXPECT_EQ(model->session().deadline(), t0 + 105s);
    first->answer(200, R"({"seconds":500})");
    ASSERT_TRUE(spinUntil([&] { return first.use_count() == 1; }));
    EXPECT_EQ(model->session().deadline(), t0 + 105s);
}

TEST_F(LifetimeTest, AnswerForAnotherSessionOrABadAnswerChangesNothing) {
    signedIn(u"token-1"_s);
    const Instant before = model->session().deadline();
    respondJson(R"({"seconds":100})");
    // The signed-in token is token-1, so this well-formed answer belongs to a different session
    // and its 100 seconds must not be applied.
    test::await(model->updateDeadline(Client{u"token-0"_s}, Client::LifetimeQuestion::remaining));
    EXPECT_EQ(model->session().deadline(), before);
    // The wrong shapes are a number given as text, an array in place of the object, and a
    // fraction. None of them may be rounded or converted into a deadline.
    const QByteArray bad[] = {R"({"seconds":"100"})", "[]", R"({"seconds":1.5})"};
    for (const QByteArray &answer : bad) {
        http->respond(200, answer);
        test::await(model->updateDeadline(*model->session().client(), Client::LifetimeQuestion::remaining));
        EXPECT_EQ(model->session().deadline(), before);
    }
    // A lost connection is treated like a bad answer: the old deadline stands and the person sees
    // no message about this background question.
    http->fail(u"Connection refused"_s);
    test::await(model->updateDeadline(*model->session().client(), Client::LifetimeQuestion::activity));
    EXPECT_EQ(model->session().deadline(), before);
    EXPECT_TRUE(model->message().isEmpty());
}

TEST_F(LifetimeTest, UnauthorizedAnswerEndsTheSessionAtOnce) {
    signedIn();
    http->respond(401);
    // The second queued answer is for the logout request that the 401 sets off.
    respondJson("{}");
    test::await(model->updateDeadline(*model->session().client(), Client::LifetimeQuestion::remaining));
    EXPECT_FALSE(model->session().client());
    EXPECT_EQ(model->message(), sessionExpiredText);
    QCoreApplication::processEvents();
    EXPECT_EQ(paths().last(), u"account/logout"_s);
}

// The limit is inclusive: input at 0 s is reported, input at 29 s is not, and input at 30 s is
// reported again.
TEST_F(LifetimeTest, ActivityReportsNeedThirtySeconds) {
    signedIn();
    // Without appear() the desk would not be listening, and platform->events.input() would not
    // reach it.
    desk->appear();
    for (int i = 0; i < 3; ++i)
        respondJson(R"({"seconds":900})");
    desk->input();
    EXPECT_EQ(sent(u"account/activity"_s), 1);
    platform->time.advance(29s);
    platform->events.input();
    EXPECT_EQ(sent(u"account/activity"_s), 1);
    platform->time.advance(1s);
    platform->events.input();
    EXPECT_EQ(sent(u"account/activity"_s), 2);
    EXPECT_EQ(desk->lastActivity(), platform->time.now());
}

// The limit is exclusive, unlike the one for activity: the first tick asks because the last check
// starts at distantPast, a tick 60 s later does not ask, and one at 61 s does.
TEST_F(LifetimeTest, RemainingQuestionsNeedMoreThanSixtySeconds) {
    signedIn();
    desk->appear();
    for (int i = 0; i < 3; ++i)
        respondJson(R"({"seconds":900})");
    platform->events.tick();
    EXPECT_EQ(sent(u"account/remaining"_s), 1);
    platform->time.advance(60s);
    platform->events.tick();
    EXPECT_EQ(sent(u"account/remaining"_s), 1);
    platform->time.advance(1s);
    platform->events.tick();
    EXPECT_EQ(sent(u"account/remaining"_s), 2);
    EXPECT_EQ(model->session().lastCheck(), platform->time.now());
}

TEST_F(LifetimeTest, ExpiryWithADraftKeepsTheSessionForTheLocalSave) {
    signedIn();
    // A check made just now keeps the tick from asking for the remaining time, so the test sees
    // the expiry alone.
    model->session().setLastCheck(platform->time.now());
    // The unsaved draft is what makes the difference here: expiry then only sets the flag and
    // keeps the client, where it would otherwise sign out.
    model->draft().setDirty(true);
    model->session().setDeadline(platform->time.now() - 1s);
    desk->tick();
    EXPECT_TRUE(model->session().sessionExpired());
    EXPECT_TRUE(model->session().client());
    EXPECT_TRUE(model->draft().dirty());
    EXPECT_EQ(model->message(), u"Session expired. Sign in again."_s);

    // Replacing the message shows that expiry is announced once. A second announcement would
    // overwrite this text.
    model->setMessage(u"typing"_s);
    // 120 s is beyond both the 30 s and the 60 s limit, so the empty request list comes from the
    // expired state and not from a question that was not yet due.
    platform->time.advance(120s);
    desk->tick();
    desk->input();
    EXPECT_TRUE(model->session().sessionExpired());
    EXPECT_TRUE(model->session().client());
    EXPECT_EQ(model->message(), u"typing"_s);
    EXPECT_TRUE(http->requests.isEmpty());
}

TEST_F(LifetimeTest, ExpiryWithoutADraftSignsOut) {
    signedIn();
    respondJson("{}");
    // A deadline equal to the present moment already counts as passed. The input therefore signs
    // out, and no activity report goes out before the logout.
    model->session().setDeadline(platform->time.now());
    desk->input();
    EXPECT_FALSE(model->session().client());
    EXPECT_FALSE(model->session().sessionExpired());
    EXPECT_EQ(model->message(), sessionExpiredText);
    EXPECT_EQ(paths(), QStringList{u"account/logout"_s});
}

// An expired session is not worth a logout request: sleep drops the client, the flag and even the
// dirty draft without touching the network.
TEST_F(LifetimeTest, SleepWhileExpiredSignsOutLocally) {
    signedIn();
    desk->appear();
    model->draft().setDirty(true);
    model->session().setSessionExpired(true);
    platform->events.sleep();
    EXPECT_FALSE(model->session().client());
    EXPECT_FALSE(model->session().sessionExpired());
    EXPECT_FALSE(model->draft().dirty());
    EXPECT_EQ(model->message(), u"Locked. Choose a project to reopen."_s);
    QCoreApplication::processEvents();
    EXPECT_TRUE(http->requests.isEmpty());
}

TEST_F(LifetimeTest, SleepDuringAnOperationEndsItAtOnce) {
    signedIn();
    desk->appear();
    http->hang();
    // The flag is shared with the coroutine, so it stays valid for whichever of the two lives
    // longer.
    auto ended = std::make_shared<bool>(false);
    model->run([ended](Cancel cancel) -> QCoro::Task<void> {
        try {
            co_await Client{u"token-1"_s}.status(u"ws-00000000000000000000000000000001"_s, cancel);
        } catch (...) {
            *ended = true;
            // This failure replaces the cancellation after the lock has already ended the
            // operation, so its text must not reach the message.
            throw Problem(u"Late failure."_s);
        }
    });
    // Sleep has to strike while the request is under way, so the test waits until it has been
    // sent.
    ASSERT_TRUE(spinUntil([&] { return http->requests.size() == 1; }));
    platform->events.sleep();
    // The model is free as soon as the sleep handler returns, before the coroutine has noticed its
    // cancellation. The session itself survives, since it had not expired.
    EXPECT_FALSE(model->busy());
    EXPECT_TRUE(model->session().client());
    ASSERT_TRUE(spinUntil([&] { return *ended; }));
    QCoreApplication::processEvents();
    EXPECT_FALSE(model->busy());
    EXPECT_EQ(model->message(), lockedText);
}

TEST_F(LifetimeTest, TickRefreshesOnlyAnOpenIdleProject) {
    const QString project = u"ws-00000000000000000000000000000001"_s;
    const QString person = QString(32, u'c');
    const Vault vault(project, storageCloud, person, QByteArray(32, '\x05'), model->stores(), {});
    signedIn();
    // With a recent check the tick sends no question of its own, and only the refresh remains to
    // be observed.
    model->session().setLastCheck(platform->time.now());
    desk->tick();
    EXPECT_EQ(refreshes, 0) << "no vault";
    model->setVault(vault);
    desk->tick();
    ASSERT_TRUE(spinUntil([&] { return !model->busy(); }));
    EXPECT_EQ(refreshes, 1);
    model->draft().setDirty(true);
    desk->tick();
    EXPECT_EQ(refreshes, 1) << "a draft is never overwritten by a refresh";
}

TEST_F(LifetimeTest, TheTicksRefreshLeavesTheWindowAsItIsAndYieldsToThePerson) {
    const QString project = u"ws-00000000000000000000000000000001"_s;
    const Vault vault(project, storageCloud, QString(32, u'c'), QByteArray(32, '\x05'), model->stores(), {});
    // Each refresh asks for the status and says how it ended.
    QStringList ends;
    // The desk from SetUp is replaced by one whose refresh really waits for the network. Each
    // branch records the ending and throws it on, so the model still sees the true outcome.
    desk = std::make_unique<DeskSession>(*model, [&ends, project](Cancel cancel) -> QCoro::Task<void> {
        try {
            co_await Client{u"token-1"_s}.status(project, cancel);
            ends.append(u"answered"_s);
        } catch (const Cancelled &) {
            ends.append(u"cancelled"_s);
            throw;
        } catch (...) {
            ends.append(u"failed"_s);
            throw;
        }
    });
    signedIn();
    model->session().setLastCheck(platform->time.now());
    model->setVault(vault);

    // While it waits for its answer, the window is not busy, says nothing new, and a second tick adds
    // no second refresh.
    http->hang();
    model->setMessage(u"Saved locally."_s);
    desk->tick();
    desk->tick();
    EXPECT_TRUE(model->checking());
    EXPECT_FALSE(model->busy());
    EXPECT_EQ(model->message(), u"Saved locally."_s);
    EXPECT_EQ(http->requests.size(), 1);

    // The person's operation cancels it and runs: the cancelled refresh leaves no message behind.
    bool ran = false;
    model->run([&ran](Cancel) -> QCoro::Task<void> {
        ran = true;
        co_return;
    });
    // The list and the busy state are awaited together, because the cancelled refresh and the
    // person's operation need not finish in the same turn of the event loop.
    ASSERT_TRUE(spinUntil([&] { return ends.size() == 1 && !model->busy(); }));
    EXPECT_TRUE(ran);
    EXPECT_EQ(ends, QStringList{u"cancelled"_s});
    EXPECT_FALSE(model->checking());
    EXPECT_EQ(model->message(), workingText) << "run's own line, not the cancelled refresh's";

    // A refresh that fails says so beside Refresh, still without making the window busy, and leaves the
    // status line to the person's last result.
    model->setMessage(u"Saved locally."_s);
    http->fail(u"Connection reset"_s);
    desk->tick();
    ASSERT_TRUE(spinUntil([&] { return ends.size() == 2 && !model->checking(); }));
    EXPECT_EQ(ends.last(), u"failed"_s);
    EXPECT_FALSE(model->busy());
    EXPECT_TRUE(model->checkFailed());
    EXPECT_FALSE(model->checked().isEmpty());
    EXPECT_EQ(model->message(), u"Saved locally."_s);

    // Locking cancels a waiting one; it comes back to nothing.
    http->hang();
    desk->tick();
    ASSERT_TRUE(model->checking());
    model->lock();
    EXPECT_FALSE(model->checking());
    ASSERT_TRUE(spinUntil([&] { return ends.size() == 3; }));
    QCoreApplication::processEvents();
    EXPECT_EQ(model->message(), lockedText);
}

TEST_F(LifetimeTest, AppearResumesOnceAndDisappearSignsOut) {
    const SavedLogin login{deviceValue, sessionValue};
    ASSERT_TRUE(logins().save(login));
    // Saving the login is followed by allowing its resumption. The three answers queued next
    // serve, in order, the resume call, the account details and the project list.
    logins().allowResume(login);
    respondJson(R"({"token":"tok","admin":false,"seconds":600})");
    respondJson(R"({"email":"ada@example.com"})");
    respondJson("[]");
    desk->appear();
    EXPECT_TRUE(desk->monitoring());
    EXPECT_EQ(platform->events.inputMonitors(), 1);
    EXPECT_EQ(platform->events.timers(), 1);
    EXPECT_EQ(platform->events.lastPeriod, 10s);
    EXPECT_EQ(platform->events.sleepWatchers(), 1);
    ASSERT_TRUE(spinUntil([&] { return !model->busy(); }));
    ASSERT_TRUE(model->session().client());
    // A second appear() must add neither a monitor nor another resume request.
    desk->appear();
    EXPECT_EQ(platform->events.inputMonitors(), 1);
    EXPECT_EQ(sent(u"account/resume"_s), 1);

    // Disappearing drops the client but sends no logout, because a logout would end the remembered
    // session that the next start wants to resume.
    desk->disappear();
    EXPECT_FALSE(desk->monitoring());
    EXPECT_EQ(platform->events.inputMonitors() + platform->events.timers() + platform->events.sleepWatchers(), 0);
    EXPECT_FALSE(model->session().client());
    QCoreApplication::processEvents();
    EXPECT_EQ(sent(u"account/logout"_s), 0) << "the remembered session stays valid";
    EXPECT_TRUE(logins().canResume(login));
}

TEST_F(LifetimeTest, AuthenticateThroughTheOwnerPrompt) {
    using Outcome = OwnerAuthMemory::Outcome;
    struct Case {
        Outcome outcome;
        QString failure; // empty: approved
    };
    const Case cases[] = {{Outcome::approve, {}},
                          {Outcome::refuse, u"Local authentication required."_s},
                          {Outcome::cancel, ownerAuthCancelledText}};
    // One outcome is queued per round. Approval lets the coroutine go on and leaves the working
    // text in place; refusal and cancellation throw out of authenticate, so done stays false and
    // their text is shown.
    for (const Case &c : cases) {
        platform->auth.outcomes = {c.outcome};
        bool done = false;
        runToEnd([&](Cancel cancel) -> QCoro::Task<void> {
            co_await model->authenticate(u"Reveal this credential"_s, cancel);
            done = true;
        });
        EXPECT_EQ(done, c.failure.isEmpty());
        EXPECT_EQ(model->message(), c.failure.isEmpty() ? workingText : c.failure);
    }
    EXPECT_EQ(platform->auth.reasons.size(), 3);
    EXPECT_EQ(platform->auth.reasons.first(), u"Reveal this credential"_s);
}

TEST_F(LifetimeTest, AuthenticateCancelledByLockDoesNothing) {
    // The prompt stays unanswered until it is cancelled, which lets lock() arrive while
    // authenticate is still waiting.
    platform->auth.outcomes = {OwnerAuthMemory::Outcome::wait};
    auto done = std::make_shared<bool>(false);
    auto ended = std::make_shared<bool>(false);
    model->run([this, done, ended](Cancel cancel) -> QCoro::Task<void> {
        try {
            co_await model->authenticate(u"Save a credential revision"_s, cancel);
            *done = true;
        } catch (...) {
            *ended = true;
            throw;
        }
    });
    model->lock();
    ASSERT_TRUE(spinUntil([&] { return *ended; }));
    EXPECT_FALSE(*done);
    EXPECT_EQ(model->message(), lockedText);
}

} // namespace
} // namespace tl::test
