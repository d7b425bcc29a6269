// SPDX-License-Identifier: GPL-3.0-or-later
// polkit owner authentication: with no system bus, with a bus without polkit, and against a scripted
// Authority that checks what is asked and answers each way polkit can.

#include "FakeServices.h"
#include "Print.h"

#include "support/Await.h"
#include "support/PrivateBus.h"

#include "platform/OwnerAuthPolkit.h"

#include <gtest/gtest.h>

#include <unistd.h>

using namespace Qt::Literals::StringLiterals;
using tl::Cancel;
using tl::OwnerAuthPolkit;
using tl::OwnerVerdict;
using tl::SystemError;
using tl::test::FakeAuthority;
using tl::test::Running;

namespace {

// Tests how OwnerAuthPolkit turns polkit's answers into a verdict or an error. The first two tests
// run without a reachable authority, while the fixture puts a scripted FakeAuthority and the
// client on one private bus through separate connections. A test sets the authority's answer,
// calls evaluate() and then compares both the outcome and what the authority recorded. Refusal is
// a verdict, other negative answers are SystemErrors told apart by their text, and the caller's
// own cancellation is Cancelled. The helper here returns that text and fails the test if the error
// is of another type.
QString failureText(const tl::test::Outcome<OwnerVerdict> &outcome) {
    QString text;
    EXPECT_TRUE(tl::test::failsWith<SystemError>(outcome.error, &text));
    return text;
}

TEST(OwnerAuthPolkit, WithoutSystemBusFailsClearly) {
    OwnerAuthPolkit auth; // main() points the system bus at a socket that does not exist
    Running<OwnerVerdict> running(auth.evaluate(u"Save a credential revision"_s, Cancel()));
    ASSERT_TRUE(running.finish());
    EXPECT_EQ(failureText(running.outcome()), tl::ownerAuthUnavailableText);
}

TEST(OwnerAuthPolkit, WithoutPolkitOnTheBusFailsClearly) {
    // The bus works but nobody on it offers polkit's service, and the caller must see the same
    // text as with no bus at all.
    tl::test::PrivateBus bus;
    ASSERT_TRUE(bus.running());
    OwnerAuthPolkit auth(bus.connect(u"client"_s));
    Running<OwnerVerdict> running(auth.evaluate(u"Reveal this credential"_s, Cancel()));
    ASSERT_TRUE(running.finish());
    EXPECT_EQ(failureText(running.outcome()), tl::ownerAuthUnavailableText);
}

// Stands in for polkit's text agent: available or not, and starting or failing to.
class ScriptedAgent : public tl::FallbackAgent {
public:
    bool usable = true;
    bool fails = false;
    // Counted before the scripted failure is thrown, so a failed start counts as a start too.
    int starts = 0;
    bool available() const override { return usable; }
    // The co_return makes this a coroutine, so the exception is kept in the task and reaches
    // whoever awaits it, instead of leaving the call itself.
    QCoro::Task<void> start(Cancel) override {
        ++starts;
        if (fails)
            throw SystemError(tl::ownerAuthAgentFailedText);
        co_return;
    }
};

// The order of the members matters: the bus must exist before the two connections are made on it,
// and it is destroyed after the objects that use them.
class OwnerAuthPolkitScripted : public ::testing::Test {
protected:
    // A failed assertion in SetUp keeps the test body from running without a bus.
    void SetUp() override { ASSERT_TRUE(bus.running()); }
    tl::test::PrivateBus bus;
    FakeAuthority authority{bus.connect(u"authority"_s)};
    OwnerAuthPolkit auth{bus.connect(u"client"_s)};
};

TEST_F(OwnerAuthPolkitScripted, AsksForThisProcessWithInteraction) {
    Running<OwnerVerdict> running(auth.evaluate(u"Store this project key on your Mac"_s, Cancel()));
    ASSERT_TRUE(running.finish());
    EXPECT_FALSE(running.outcome().error);
    EXPECT_EQ(running.outcome().value, OwnerVerdict::approved);

    // The action is chosen from the reason text: this sentence about storing the project key has
    // to lead to the store-project-key action.
    EXPECT_EQ(authority.action, u"com.tessaloom.store-project-key"_s);
    EXPECT_EQ(authority.subject.kind, u"unix-process"_s);
    EXPECT_EQ(authority.subject.details.value(u"pid"_s).toUInt(), quint32(::getpid()));
    EXPECT_EQ(authority.subject.details.value(u"uid"_s).toInt(), qint32(::getuid()));
    // The start time goes with the pid because a pid can be reused; together they name one
    // process.
    EXPECT_GT(authority.subject.details.value(u"start-time"_s).toULongLong(), 0u);
    EXPECT_EQ(authority.flags, 1u);           // AllowUserInteraction
    EXPECT_TRUE(authority.details.isEmpty()); // polkit refuses details from unprivileged callers
    EXPECT_FALSE(authority.cancellationId.isEmpty());
}

TEST_F(OwnerAuthPolkitScripted, MapsEveryAnswer) {
    struct Case {
        FakeAuthority::Answer answer;
        QString errorName;
        // When this is empty, the case expects a failure and text is compared; otherwise text only
        // labels the trace.
        std::optional<OwnerVerdict> verdict; // or a SystemError with this text:
        QString text;
        QString errorMessage = u"Scripted failure"_s;
    };
    // The last two rows have the same error name and differ only in the message. "Scripted
    // failure" is passed on behind a general opening, while "is not registered" selects the text
    // for a missing installation.
    const Case cases[] = {
        {FakeAuthority::Answer::authorized, {}, OwnerVerdict::approved, {}},
        {FakeAuthority::Answer::refused, {}, OwnerVerdict::refused, {}},
        {FakeAuthority::Answer::dismissed, {}, std::nullopt, tl::ownerAuthCancelledText},
        {FakeAuthority::Answer::challenge, {}, std::nullopt, tl::ownerAuthNoAgentText},
        {FakeAuthority::Answer::error, u"org.freedesktop.PolicyKit1.Error.Cancelled"_s, std::nullopt,
         tl::ownerAuthCancelledText},
        {FakeAuthority::Answer::error, u"org.freedesktop.PolicyKit1.Error.Failed"_s, std::nullopt,
         u"Owner authentication failed: Scripted failure"_s},
        {FakeAuthority::Answer::error, u"org.freedesktop.PolicyKit1.Error.Failed"_s, std::nullopt,
         tl::ownerAuthNotInstalledText, u"Action com.tessaloom.send is not registered"_s},
    };
    for (const Case &expected : cases) {
        SCOPED_TRACE(expected.text.toStdString());
        // The authority is shared by all rows, so each row sets all three fields and inherits
        // nothing from the one before.
        authority.answer = expected.answer;
        authority.errorName = expected.errorName;
        authority.errorMessage = expected.errorMessage;
        Running<OwnerVerdict> running(auth.evaluate(u"Confirm Send for this protected item"_s, Cancel()));
        ASSERT_TRUE(running.finish());
        if (expected.verdict) {
            EXPECT_FALSE(running.outcome().error);
            EXPECT_EQ(running.outcome().value, expected.verdict);
        } else {
            EXPECT_EQ(failureText(running.outcome()), expected.text);
        }
    }
}

// No agent answered: the process's own agent is started once and the same question asked again.
TEST_F(OwnerAuthPolkitScripted, WithoutAnAgentTheFallbackAgentIsStartedOnce) {
    struct Case {
        const char *name;
        bool usable, fails;
        int challenges;
        int starts;   // of the agent, over two questions
        int checks;   // questions polkit was asked
        QString text; // of the first evaluation's failure; empty: approved
    };
    // The checks add up over both evaluations. In the first row the challenge is one, the repeat
    // after the agent starts is two and the second evaluation is three. Where the agent is
    // unusable or fails to start there is no repeat, which leaves one check for each evaluation,
    // two in all. In the last row the repeat is challenged as well, so the first evaluation fails
    // after two checks and the second makes the third.
    const Case cases[] = {
        {"the agent registers", true, false, 1, 1, 3, {}},
        {"no terminal to ask on", false, false, 1, 0, 2, tl::ownerAuthNoAgentText},
        {"the agent cannot start", true, true, 1, 1, 2, tl::ownerAuthAgentFailedText},
        {"still no agent after it started", true, false, 2, 1, 3, tl::ownerAuthNoAgentText},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        auto agent = std::make_unique<ScriptedAgent>();
        // Ownership moves into withAgent below; this plain pointer lets the test read the counter
        // and stays valid only as long as withAgent lives.
        ScriptedAgent *seen = agent.get();
        agent->usable = c.usable;
        agent->fails = c.fails;
        // Each case gets a fresh client, since having started the agent once is remembered per
        // object, and a connection name of its own.
        OwnerAuthPolkit withAgent(bus.connect(QString::fromLatin1(c.name)), std::move(agent));
        // The authority outlives the cases, so its count has to start again from zero for each.
        authority.checks = 0;
        authority.challengesFirst = c.challenges;
        Running<OwnerVerdict> first(withAgent.evaluate(u"Save a credential revision"_s, Cancel()));
        ASSERT_TRUE(first.finish());
        if (c.text.isEmpty()) {
            EXPECT_FALSE(first.outcome().error);
            EXPECT_EQ(first.outcome().value, OwnerVerdict::approved);
        } else {
            EXPECT_EQ(failureText(first.outcome()), c.text);
        }
        // A second question never starts another agent.
        Running<OwnerVerdict> second(withAgent.evaluate(u"Reveal this credential"_s, Cancel()));
        ASSERT_TRUE(second.finish());
        EXPECT_EQ(seen->starts, c.starts);
        EXPECT_EQ(authority.checks, c.checks);
    }
}

TEST_F(OwnerAuthPolkitScripted, CancelWithdrawsTheOpenPrompt) {
    authority.answer = FakeAuthority::Answer::hold;
    Cancel cancel;
    Running<OwnerVerdict> running(auth.evaluate(u"Save a credential revision"_s, cancel));
    // Waits until the question has reached the authority. Cancelling earlier would test a request
    // that was never sent, which is the next test's case.
    ASSERT_TRUE(tl::test::spinUntil([&] { return authority.checks == 1; }));
    EXPECT_FALSE(running.outcome().done);
    cancel.cancel();
    ASSERT_TRUE(running.finish());
    EXPECT_TRUE(tl::test::failsWith<tl::Cancelled>(running.outcome().error));
    // The withdrawal must carry the same id that was sent with the question, and be sent exactly
    // once.
    EXPECT_EQ(authority.cancelled, QStringList{authority.cancellationId});
}

TEST_F(OwnerAuthPolkitScripted, CancelledBeforehandAsksNothing) {
    Cancel cancel;
    cancel.cancel();
    Running<OwnerVerdict> running(auth.evaluate(u"Save a credential revision"_s, cancel));
    ASSERT_TRUE(running.finish());
    EXPECT_TRUE(tl::test::failsWith<tl::Cancelled>(running.outcome().error));
    // An already cancelled token has to be noticed before anything goes out on the bus.
    EXPECT_EQ(authority.checks, 0);
}

} // namespace
