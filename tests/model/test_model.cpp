// SPDX-License-Identifier: GPL-3.0-or-later
// The model's properties, the single-operation runner and the resets.

#include "ModelFixture.h"

#include <stdexcept>

namespace tl::test {
namespace {

using ModelTest = ModelFixture;

// Pins down the model's starting values, the rules of its operation runner and the reach of each
// reset. The run function takes one operation at a time and reports through the message, while
// runInBackground gives way to it and reports through a separate caption. Locking cancels what is
// running, frees the model at once and changes the generation, so an operation that ends late can
// no longer write anything. The resets widen in steps: clear empties the editor, lock also closes
// the project and the sign-in step, and an expired session loses its client as well. The three
// projects here differ in storage, which decides whether showDetails accepts them.
const Project cloudProject{u"ws-00000000000000000000000000000001"_s, u"Atlas"_s, storageCloud, true, true};
const Project otherProject{u"ws-00000000000000000000000000000002"_s, u"Beacon"_s, storageHybrid, false, true};
const Project webProject{u"ws-00000000000000000000000000000003"_s, u"Old"_s, storageLegacy, true, true};

// Building a model must have no side effects: no key, preference, request, timer or monitor may
// exist before something is asked of it.
TEST_F(ModelTest, FreshModelHoldsTheInitialValuesAndTouchesNothing) {
    const Model &m = *model;
    EXPECT_EQ(m.form().email(), QString());
    EXPECT_FALSE(m.form().challenge());
    EXPECT_FALSE(m.form().remember());
    EXPECT_EQ(m.form().days(), 0);
    EXPECT_FALSE(m.session().persistent());
    EXPECT_FALSE(m.form().needsSetup());
    EXPECT_TRUE(m.form().password().isEmpty());
    EXPECT_TRUE(m.form().code().isEmpty());
    EXPECT_TRUE(m.message().isEmpty());
    EXPECT_TRUE(m.session().projects().isEmpty());
    EXPECT_FALSE(m.selected());
    EXPECT_TRUE(m.detailsVisible());
    EXPECT_FALSE(m.state());
    EXPECT_FALSE(m.session().client());
    EXPECT_FALSE(m.session().sessionExpired());
    EXPECT_FALSE(m.vault());
    // With no local copy, no backup and no stored key, the opening begins at its start stage.
    EXPECT_EQ(m.opening(), Opening(false, false, Keys::Availability::unavailable));
    EXPECT_EQ(m.opening().stage, Opening::Stage::start);
    EXPECT_TRUE(m.draft().title().isEmpty());
    EXPECT_TRUE(m.draft().body().isEmpty());
    EXPECT_EQ(m.draft().kind(), u"context"_s);
    EXPECT_FALSE(m.draft().folder());
    EXPECT_TRUE(m.sharing().peerKey().isEmpty());
    EXPECT_TRUE(m.sharing().peer().isEmpty());
    EXPECT_FALSE(m.draft().selectedItem());
    EXPECT_TRUE(m.local().isEmpty());
    EXPECT_FALSE(m.draft().reveal());
    EXPECT_FALSE(m.sharing().confirmed());
    EXPECT_FALSE(m.busy());
    EXPECT_FALSE(m.sharing().consent());
    EXPECT_FALSE(m.draft().dirty());
    EXPECT_FALSE(m.operation());
    EXPECT_FALSE(m.generation().isNull());
    // The extremes keep a fresh session out of every time rule: a deadline in the far future
    // cannot have passed, and a last check in the far past makes the first question due
    // immediately.
    EXPECT_EQ(m.session().deadline(), distantFuture);
    EXPECT_EQ(m.session().lastDeadlineRequest(), distantPast);
    EXPECT_EQ(m.session().lastCheck(), distantPast);

    // Each model draws its own generation, so work begun under one cannot be taken for work of the
    // other.
    EXPECT_NE(Model(*platform).generation(), m.generation());
    EXPECT_TRUE(platform->keys.items.isEmpty());
    EXPECT_TRUE(platform->prefs.values.isEmpty());
    EXPECT_TRUE(http->requests.isEmpty());
    EXPECT_EQ(platform->events.timers() + platform->events.inputMonitors() + platform->events.sleepWatchers(), 0);
}

// Three calls give two signals: the repeated "one" changes nothing and stays silent.
TEST_F(ModelTest, SettersNotifyOnlyOnChange) {
    int changes = 0;
    QObject::connect(model.get(), &Model::messageChanged, [&] { ++changes; });
    model->setMessage(u"one"_s);
    model->setMessage(u"one"_s);
    model->setMessage(u"two"_s);
    EXPECT_EQ(changes, 2);
}

TEST_F(ModelTest, RunWhileBusyStartsNothingAndKeepsTheMessage) {
    // The request never gets its answer, so the first operation keeps the model busy for the rest
    // of the test.
    http->hang();
    model->run([](Cancel cancel) -> QCoro::Task<void> {
        co_await Client{u"t"_s}.request(u"account/me"_s, {}, {}, {}, cancel);
    });
    ASSERT_TRUE(model->busy());
    EXPECT_EQ(model->message(), u"Working…"_s);
    // The ellipsis is a single character of three UTF-8 bytes, so seven letters and the ellipsis
    // make 10.
    EXPECT_EQ(model->message().toUtf8().size(), 10);
    // This copy identifies the running operation. Comparing it later shows that the refused run
    // did not replace it.
    const Cancel first = *model->operation();

    bool started = false;
    // A refused run must not put the working text over what is shown, so the message is first set
    // to something recognisable.
    model->setMessage(u"typed"_s);
    model->run([&](Cancel) -> QCoro::Task<void> {
        started = true;
        co_return;
    });
    EXPECT_FALSE(started);
    EXPECT_EQ(model->message(), u"typed"_s);
    EXPECT_EQ(*model->operation(), first);
}

TEST_F(ModelTest, AFailureIsMarkedAsOneUntilTheNextMessage) {
    model->run([](Cancel) -> QCoro::Task<void> {
        throw Problem(u"It broke."_s);
        // The unreachable co_return is what makes this lambda a coroutine. Without it the
        // exception would leave the plain call directly instead of travelling through the task.
        co_return;
    });
    ASSERT_TRUE(spinUntil([&] { return !model->busy(); }));
    EXPECT_EQ(model->message(), u"It broke."_s);
    EXPECT_TRUE(model->failed());
    // The same words as an ordinary message are announced as a change.
    int changes = 0;
    // The text stays the same and only the failure mark goes, yet the signal has to fire once,
    // because a view that shows failures differently must redraw.
    QObject::connect(model.get(), &Model::messageChanged, [&] { ++changes; });
    model->setMessage(u"It broke."_s);
    EXPECT_FALSE(model->failed());
    EXPECT_EQ(changes, 1);
    model->run([](Cancel) -> QCoro::Task<void> { co_return; });
    EXPECT_FALSE(model->failed());
}

TEST_F(ModelTest, TheAutomaticCheckDisablesNothingAndGivesWayToThePerson) {
    // A marked failure is put up first, so the test can see that starting a check clears neither
    // the text nor the mark.
    model->fail(u"Saving failed."_s);
    http->hang();
    auto cancelled = std::make_shared<bool>(false);
    model->runInBackground([cancelled](Cancel cancel) -> QCoro::Task<void> {
        try {
            co_await Client{u"t"_s}.request(u"account/me"_s, {}, {}, {}, cancel);
        } catch (const Cancelled &) {
            *cancelled = true;
            throw;
        }
    });
    EXPECT_TRUE(model->checking());
    EXPECT_FALSE(model->busy());
    EXPECT_EQ(model->message(), u"Saving failed."_s);
    EXPECT_TRUE(model->failed());
    // Another check waits for this one; the person's operation does not.
    bool again = false;
    model->runInBackground([&](Cancel) -> QCoro::Task<void> {
        again = true;
        co_return;
    });
    EXPECT_FALSE(again);
    bool personal = false;
    model->run([&](Cancel) -> QCoro::Task<void> {
        personal = true;
        co_return;
    });
    // The person's operation runs at once, without a turn of the event loop. The cancelled check
    // is still unwinding at this point, which is why the next line has to wait for it.
    EXPECT_TRUE(personal);
    ASSERT_TRUE(spinUntil([&] { return *cancelled; }));
    QCoreApplication::processEvents();
    EXPECT_FALSE(model->checking());
    EXPECT_FALSE(model->busy());
    EXPECT_EQ(model->message(), u"Working…"_s) << "the overtaken check writes nothing";
    EXPECT_TRUE(model->checked().isEmpty());

    // A failed check goes to the caption, not the status line.
    model->setMessage(u"Saved."_s);
    model->runInBackground([](Cancel) -> QCoro::Task<void> {
        throw Problem(u"Cannot reach the service."_s);
        co_return;
    });
    ASSERT_TRUE(spinUntil([&] { return !model->checking(); }));
    EXPECT_EQ(model->message(), u"Saved."_s);
    EXPECT_EQ(model->checked(), u"Cannot reach the service."_s);
    EXPECT_TRUE(model->checkFailed());
    // The caption belongs to the open project's checks, so locking empties it together with the
    // rest.
    model->lock();
    EXPECT_TRUE(model->checked().isEmpty());
}

// The ways in which an operation can end after it was cancelled: by returning normally, by
// throwing a Problem of its own, or through cancel.check().
enum class Late { success, problem, cancelled };

class LockDuringRequest : public ModelFixture, public ::testing::WithParamInterface<Late> {};

// Whatever the late ending is, the lock's message, the idle state and the single busy signal must
// stand.
TEST_P(LockDuringRequest, EndsTheEpochAtOnceAndIgnoresTheLateOutcome) {
    http->hang();
    // The outer pointer keeps the slot alive for the coroutine; the inner optional stays empty
    // unless the request was really cancelled.
    auto seen = std::make_shared<std::optional<QString>>();
    auto ended = std::make_shared<bool>(false);
    const Late late = GetParam();
    model->run([seen, ended, late](Cancel cancel) -> QCoro::Task<void> {
        bool aborted = false;
        try {
            co_await Client{u"t"_s}.request(u"account/workspaces"_s, {}, {}, {}, cancel);
        } catch (const Cancelled &error) {
            aborted = true;
            *seen = error.text();
        }
        *ended = true;
        // Without a cancellation the coroutine stops here, and the empty seen value makes the test
        // fail instead of passing by accident.
        if (!aborted)
            co_return;
        if (late == Late::problem)
            throw Problem(u"Late failure."_s);
        if (late == Late::cancelled)
            cancel.check();
    });
    ASSERT_TRUE(spinUntil([&] { return http->requests.size() == 1; }));
    const QUuid before = model->generation();
    int busyChanges = 0;
    // The connection is made after the operation has started, so the count covers only the change
    // back to idle. A late ending that reported idle again would make it 2.
    QObject::connect(model.get(), &Model::busyChanged, [&] { ++busyChanges; });

    model->lock();
    EXPECT_FALSE(model->busy());
    EXPECT_EQ(model->message(), u"Locked. Choose a project to reopen."_s);
    EXPECT_NE(model->generation(), before);
    // The cancelled operation stays in place after the lock, so its state can still be asked for.
    ASSERT_TRUE(model->operation());
    EXPECT_TRUE(model->operation()->cancelled());

    ASSERT_TRUE(spinUntil([&] { return *ended; }));
    QCoreApplication::processEvents();
    EXPECT_TRUE(seen->has_value()) << "the request was not aborted";
    EXPECT_EQ(model->message(), u"Locked. Choose a project to reopen."_s);
    EXPECT_FALSE(model->busy());
    EXPECT_EQ(busyChanges, 1);
}

INSTANTIATE_TEST_SUITE_P(Outcomes, LockDuringRequest, ::testing::Values(Late::success, Late::problem, Late::cancelled));

// A 401 in the middle of an operation ends everything tied to the session, including the right to
// resume it, even though the login was remembered.
TEST_F(ModelTest, ExpiredSessionSignsOutWithoutKeepingTheRememberedSession) {
    signedIn();
    model->session().setPersistent(true);
    model->session().setProjects({cloudProject});
    const SavedLogin login{deviceValue, sessionValue};
    ASSERT_TRUE(logins().save(login));
    logins().allowResume(login);
    http->respond(401);       // the operation's call
    http->respond(200, "{}"); // the logout

    runToEnd([](Cancel cancel) -> QCoro::Task<void> { co_await Client{u"token-1"_s}.list(cancel); });

    EXPECT_EQ(model->message(), u"Session expired. Sign in again."_s);
    EXPECT_FALSE(model->busy());
    EXPECT_FALSE(model->session().client());
    EXPECT_TRUE(model->session().projects().isEmpty());
    EXPECT_TRUE(model->form().email().isEmpty());
    EXPECT_FALSE(logins().hasMarker());
    // The device value survives and only the session value is removed, so the saved login is
    // shortened and not deleted.
    EXPECT_EQ(logins().load(), (SavedLogin{deviceValue, std::nullopt}));
    // The logout is sent apart from the operation, so it may still be on its way when runToEnd
    // returns.
    ASSERT_TRUE(spinUntil([&] { return http->requests.size() == 2; }));
    EXPECT_EQ(paths().last(), u"account/logout"_s);
}

// Pairs a function that throws with the exact text the person must then see.
struct FailureCase {
    const char *name;
    std::function<void()> raise;
    QString shown;
};

// Problem and SystemError carry text meant for display and are shown unchanged. The text of a
// foreign exception may hold secrets, so a fixed sentence takes its place.
TEST_F(ModelTest, FailuresBecomeTheirTextExactly) {
    const QList<FailureCase> cases = {
        {"problem", [] { throw Problem(u"Check the key or identifier."_s); }, u"Check the key or identifier."_s},
        {"problem with typographic marks", [] { throw Problem(u"Couldn’t open project…"_s); },
         u"Couldn’t open project…"_s},
        {"platform error", [] { throw SystemError(u"No space left on device"_s); }, u"No space left on device"_s},
        {"other exception", [] { throw std::runtime_error("secret-token-123"); }, unexpectedFailureText},
    };
    for (const FailureCase &c : cases) {
        SCOPED_TRACE(c.name);
        runToEnd([&](Cancel) -> QCoro::Task<void> {
            // The exception has to be raised inside the coroutine, since run turns only failures
            // of the operation into messages.
            c.raise();
            co_return;
        });
        EXPECT_EQ(model->message(), c.shown);
        EXPECT_FALSE(model->message().contains(u"secret-token"_s));
    }
}

// The runner writes nothing on success. An operation that wants to say more than the working text
// has to set the message itself.
TEST_F(ModelTest, SuccessLeavesWorkingUnlessTheOperationWritesItsOwnText) {
    runToEnd([](Cancel) -> QCoro::Task<void> { co_return; });
    EXPECT_EQ(model->message(), u"Working…"_s);
    runToEnd([this](Cancel) -> QCoro::Task<void> {
        model->setMessage(u"Done."_s);
        co_return;
    });
    EXPECT_EQ(model->message(), u"Done."_s);
}

TEST_F(ModelTest, ShowDetails) {
    // A project with legacy storage cannot be selected, so the call leaves the selection empty.
    model->showDetails(webProject);
    EXPECT_FALSE(model->selected());

    model->setMessage(u"old"_s);
    // Hidden details and an old message are prepared so that the effect of a successful selection,
    // visible details and an empty message, can be told from doing nothing.
    model->setDetailsVisible(false);
    model->showDetails(cloudProject);
    EXPECT_EQ(model->selected(), cloudProject);
    EXPECT_TRUE(model->message().isEmpty());
    EXPECT_TRUE(model->detailsVisible());

    // While a project is selected nothing changes, not even the message.
    model->setMessage(u"kept"_s);
    model->setDetailsVisible(false);
    model->showDetails(otherProject);
    EXPECT_EQ(model->selected(), cloudProject);
    EXPECT_EQ(model->message(), u"kept"_s);
    EXPECT_FALSE(model->detailsVisible());
}

// Gives the form, session, editor, sharing and opening values that differ from the initial ones,
// so a reset that forgets a field shows up in the tests below.
void fillEveryLayer(Model &m) {
    m.form().setEmail(u"ada@example.com"_s);
    m.form().setChallenge(u"ticket"_s);
    m.form().setRemember(true);
    m.form().setDays(30);
    m.form().setNeedsSetup(true);
    m.form().setPassword(u"pw"_s);
    m.form().setCode(u"123456"_s);
    m.session().setClient(Client{u"token-1"_s});
    m.session().setProjects({cloudProject});
    m.setSelected(cloudProject);
    m.setDetailsVisible(false);
    m.setState(Status{});
    m.draft().setTitle(u"title"_s);
    m.draft().setBody(u"body"_s);
    m.draft().setKind(kindCredential);
    m.sharing().setPeerKey(u"key"_s);
    m.sharing().setPeer(u"peer"_s);
    m.draft().setSelectedItem(Asset{QString(32, u'a'), kindCredential, QString(64, u'b'), 1});
    m.setLocal({Asset{QString(32, u'a'), kindCredential, QString(64, u'b'), 1}});
    m.draft().setReveal(true);
    m.sharing().setConfirmed(true);
    m.sharing().setConsent(true);
    m.draft().setDirty(true);
    // A local copy without a stored key starts at the recover stage. With the typed text added,
    // this record cannot equal the default one that lock must restore.
    Opening opening(true, false, Keys::Availability::missing);
    opening.entered = u"typed"_s;
    m.setOpening(opening);
}

// Shared by the tests of clear and lock, because both promise the same empty editor. The kind goes
// back to kindNote, not to an empty text.
void expectEditorReset(const Model &m) {
    EXPECT_FALSE(m.draft().folder());
    EXPECT_FALSE(m.draft().selectedItem());
    EXPECT_TRUE(m.draft().title().isEmpty());
    EXPECT_TRUE(m.draft().body().isEmpty());
    EXPECT_EQ(m.draft().kind(), kindNote);
    EXPECT_TRUE(m.sharing().peerKey().isEmpty());
    EXPECT_TRUE(m.sharing().peer().isEmpty());
    EXPECT_FALSE(m.draft().reveal());
    EXPECT_FALSE(m.sharing().confirmed());
    EXPECT_FALSE(m.sharing().consent());
    EXPECT_FALSE(m.draft().dirty());
}

// The project, its local items, the pending sign-in ticket and the session lie outside the editor
// and must survive.
TEST_F(ModelTest, ClearResetsTheEditorOnly) {
    fillEveryLayer(*model);
    model->clear();
    expectEditorReset(*model);
    EXPECT_EQ(model->selected(), cloudProject);
    EXPECT_EQ(model->local().size(), 1);
    EXPECT_EQ(model->form().challenge(), u"ticket"_s);
    EXPECT_TRUE(model->session().client());
}

// What the next sign-in can reuse is kept: the email, the remember choice and its days. The
// password, the code, the ticket and the set-up step belong to an unfinished attempt and are
// dropped.
TEST_F(ModelTest, LockResetsProjectAndSignInStepButKeepsALiveSession) {
    fillEveryLayer(*model);
    model->lock();
    expectEditorReset(*model);
    EXPECT_TRUE(model->local().isEmpty());
    EXPECT_FALSE(model->state());
    EXPECT_FALSE(model->selected());
    EXPECT_TRUE(model->detailsVisible());
    EXPECT_FALSE(model->vault());
    EXPECT_EQ(model->opening(), Opening());
    EXPECT_FALSE(model->form().challenge());
    EXPECT_FALSE(model->form().needsSetup());
    EXPECT_TRUE(model->form().password().isEmpty());
    EXPECT_TRUE(model->form().code().isEmpty());
    EXPECT_EQ(model->session().client(), Client{u"token-1"_s});
    EXPECT_EQ(model->session().projects().size(), 1);
    EXPECT_EQ(model->form().email(), u"ada@example.com"_s);
    EXPECT_TRUE(model->form().remember());
    EXPECT_EQ(model->form().days(), 30);
    EXPECT_EQ(model->message(), lockedText);
}

TEST_F(ModelTest, LockWhileExpiredEndsTheSessionLocally) {
    fillEveryLayer(*model);
    // The expired flag is the only difference from the test above, and it makes lock drop the
    // client and the projects too, without a logout request.
    model->session().setSessionExpired(true);
    model->lock();
    EXPECT_FALSE(model->session().client());
    EXPECT_TRUE(model->session().projects().isEmpty());
    EXPECT_FALSE(model->session().sessionExpired());
    EXPECT_EQ(model->message(), lockedText);
    QCoreApplication::processEvents();
    EXPECT_TRUE(http->requests.isEmpty());
}

// A missing part leaves its side empty and the dot stays: first ".", then the project followed by
// ".", and finally project, dot and person.
TEST_F(ModelTest, KeyIdJoinsProjectAndPerson) {
    EXPECT_EQ(model->keyID(), u"."_s);
    model->setSelected(cloudProject);
    EXPECT_EQ(model->keyID(), cloudProject.id + u"."_s);
    Status status;
    status.person = QString(32, u'c');
    model->setState(status);
    EXPECT_EQ(model->keyID(), cloudProject.id + u"."_s + status.person);
}

// Asking for the path must not create the folder; the test looks for it only after the call.
TEST_F(ModelTest, StoresLiesBelowApplicationSupportAndIsNotCreated) {
    EXPECT_EQ(model->stores(), dir.path() + u"/Tessaloom/Stores"_s);
    EXPECT_FALSE(QFileInfo::exists(model->stores()));
}

TEST_F(ModelTest, DestroyingTheModelDuringAnOperationLeavesTheCoroutineHarmless) {
    http->hang();
    auto ended = std::make_shared<bool>(false);
    model->run([ended](Cancel cancel) -> QCoro::Task<void> {
        // The destructor runs however the coroutine's frame is left, by an exception or by
        // destruction. The mark holds its own copy of the pointer and so does not rely on the
        // lambda's capture.
        struct Mark {
            std::shared_ptr<bool> flag;
            ~Mark() { *flag = true; }
        } mark{ended};
        co_await Client{u"t"_s}.request(u"account/me"_s, {}, {}, {}, cancel);
    });
    ASSERT_TRUE(spinUntil([&] { return http->requests.size() == 1; }));
    // The model goes while the request is still open. The coroutine must then unwind without it,
    // which the next line waits for.
    model.reset();
    EXPECT_TRUE(spinUntil([&] { return *ended; }));
}

} // namespace
} // namespace tl::test
