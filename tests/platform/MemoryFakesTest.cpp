// SPDX-License-Identifier: GPL-3.0-or-later
// The in-memory adapters, as far as the tests of other areas rely on them.

#include "Print.h"

#include "support/Await.h"

#include "platform/KeyStoreMemory.h"
#include "platform/MemoryHttp.h"
#include "platform/OwnerAuthMemory.h"
#include "platform/PanelsMemory.h"
#include "platform/PreferencesSettings.h"
#include "platform/SessionEventsMemory.h"

#include <gtest/gtest.h>

using namespace Qt::Literals::StringLiterals;
using namespace tl;
using tl::test::Running;

namespace {

HttpRequest request(const char *path) {
    HttpRequest value;
    value.url = QUrl(u"http://127.0.0.1/v1/"_s + QString::fromLatin1(path));
    value.headers = {{"Authorization"_ba, "Bearer t"_ba}};
    return value;
}

TEST(MemoryHttp, AnswersInScriptOrderAndRecordsRequests) {
    MemoryHttp http;
    http.respond(200, "{}"_ba);
    // Two answers are scripted for three requests, so the third has to fail with the unscripted
    // text instead of waiting.
    http.fail(u"The network connection was lost."_s);
    Running<HttpResponse> first(http.post(request("account/me"), Cancel()));
    Running<HttpResponse> second(http.post(request("account/list"), Cancel()));
    Running<HttpResponse> third(http.post(request("account/more"), Cancel()));
    ASSERT_TRUE(first.finish() && second.finish() && third.finish());
    EXPECT_EQ(first.outcome().value->status, 200);
    EXPECT_EQ(first.outcome().value->body, "{}"_ba);
    QString text;
    EXPECT_TRUE(tl::test::failsWith<SystemError>(second.outcome().error, &text));
    EXPECT_EQ(text, u"The network connection was lost."_s);
    EXPECT_TRUE(tl::test::failsWith<SystemError>(third.outcome().error, &text));
    EXPECT_EQ(text, MemoryHttp::unscripted);
    ASSERT_EQ(http.requests.size(), 3);
    EXPECT_EQ(http.requests.at(1).url.path(), u"/v1/account/list"_s);
    // The lookup ignores case: the request carries "Authorization" and is asked for
    // "authorization". A header that is absent gives nullopt, not an empty value.
    EXPECT_EQ(MemoryHttp::header(http.requests.at(0), "authorization"_ba), "Bearer t"_ba);
    EXPECT_EQ(MemoryHttp::header(http.requests.at(0), "Cookie"_ba), std::nullopt);
}

TEST(MemoryHttp, DeferredAnswersArriveInTheOrderTheTestChooses) {
    MemoryHttp http;
    // Each deferred slot is tied to a request by the order of posting: earlier belongs to the
    // first request, later to the second, whichever is answered first.
    auto earlier = http.defer();
    auto later = http.defer();
    Running<HttpResponse> first(http.post(request("account/remaining"), Cancel()));
    Running<HttpResponse> second(http.post(request("account/remaining"), Cancel()));
    later->answer(200, R"({"seconds":60})"_ba);
    ASSERT_TRUE(second.finish());
    // Were answers handed out in order of arrival, the 60 seconds would have ended the first
    // request here.
    EXPECT_FALSE(first.outcome().done);
    earlier->answer(200, R"({"seconds":30})"_ba);
    ASSERT_TRUE(first.finish());
    EXPECT_EQ(first.outcome().value->body, R"({"seconds":30})"_ba);
}

TEST(MemoryHttp, AHangingRequestEndsOnlyByCancellation) {
    MemoryHttp http;
    http.hang();
    Cancel cancel;
    Running<HttpResponse> running(http.post(request("protected/ws-1/pull"), cancel));
    // One turn of the event loop gives the request a chance to end by itself before the test
    // claims that it hangs.
    QCoreApplication::processEvents();
    EXPECT_FALSE(running.outcome().done);
    cancel.cancel();
    ASSERT_TRUE(running.finish());
    EXPECT_TRUE(tl::test::failsWith<Cancelled>(running.outcome().error));
}

TEST(KeyStoreMemory, LockedStoreIsUnavailableAndUnchanged) {
    KeyStoreMemory store;
    ASSERT_EQ(store.add(u"s"_s, u"a"_s, "one"_ba, true), KeyStoreStatus::ok);
    store.locked = true;
    EXPECT_EQ(store.probe(u"s"_s, u"a"_s), KeyStoreStatus::unavailable);
    // A missing item must also report unavailable, not notFound: a locked store cannot tell
    // whether an item exists.
    EXPECT_EQ(store.probe(u"s"_s, u"missing"_s), KeyStoreStatus::unavailable);
    EXPECT_EQ(store.read(u"s"_s, u"a"_s).status, KeyStoreStatus::unavailable);
    EXPECT_EQ(store.add(u"s"_s, u"b"_s, "two"_ba, true), KeyStoreStatus::unavailable);
    EXPECT_EQ(store.update(u"s"_s, u"a"_s, "two"_ba), KeyStoreStatus::unavailable);
    EXPECT_EQ(store.remove(u"s"_s, u"a"_s), KeyStoreStatus::unavailable);
    store.locked = false;
    // After five refused calls and a refused probe of a missing item, the one item added before
    // locking must be the only one left, with its value and its deviceOnly mark unchanged.
    EXPECT_EQ(store.items.size(), 1);
    EXPECT_EQ(store.value(u"s"_s, u"a"_s), "one"_ba);
    EXPECT_TRUE(store.items.value({u"s"_s, u"a"_s}).deviceOnly);
    // The read refused under the lock handed out no secret and is not counted, and neither is
    // value(), which the tests use to look inside.
    EXPECT_EQ(store.secretReads, 0);
}

TEST(KeyStoreMemory, DuplicatesAndScriptedFailuresStoreNothing) {
    KeyStoreMemory store;
    ASSERT_EQ(store.add(u"s"_s, u"a"_s, "one"_ba, false), KeyStoreStatus::ok);
    EXPECT_EQ(store.add(u"s"_s, u"a"_s, "two"_ba, false), KeyStoreStatus::duplicate);
    // The scripted failure is used up by the next write, so the first update leaves "one" in place
    // and the same update then succeeds.
    store.failNextWrite = KeyStoreStatus::unavailable;
    EXPECT_EQ(store.update(u"s"_s, u"a"_s, "two"_ba), KeyStoreStatus::unavailable);
    EXPECT_EQ(store.value(u"s"_s, u"a"_s), "one"_ba);
    EXPECT_EQ(store.update(u"s"_s, u"a"_s, "two"_ba), KeyStoreStatus::ok); // one time only
    EXPECT_EQ(store.update(u"s"_s, u"none"_s, "x"_ba), KeyStoreStatus::notFound);
    EXPECT_EQ(store.read(u"s"_s, u"a"_s).data, "two"_ba);
    // Only the read() just above counts; the earlier value() call does not.
    EXPECT_EQ(store.secretReads, 1);
}

TEST(OwnerAuthMemory, PlaysItsScriptAndRecordsReasons) {
    OwnerAuthMemory auth;
    using Outcome = OwnerAuthMemory::Outcome;
    // Three outcomes for four questions: the fourth finds the script empty and takes the fallback,
    // which approves unless a test changes it.
    auth.outcomes = {Outcome::refuse, Outcome::cancel, Outcome::fail};
    auth.failureText = u"No agent."_s;
    Running<OwnerVerdict> refused(auth.evaluate(u"one"_s, Cancel()));
    Running<OwnerVerdict> cancelled(auth.evaluate(u"two"_s, Cancel()));
    Running<OwnerVerdict> failed(auth.evaluate(u"three"_s, Cancel()));
    Running<OwnerVerdict> approved(auth.evaluate(u"four"_s, Cancel()));
    ASSERT_TRUE(refused.finish() && cancelled.finish() && failed.finish() && approved.finish());
    // A refusal is an ordinary value. A prompt dismissed by the person arrives as a SystemError,
    // unlike the Cancelled error that follows from the caller's own Cancel.
    EXPECT_EQ(refused.outcome().value, OwnerVerdict::refused);
    QString text;
    EXPECT_TRUE(tl::test::failsWith<SystemError>(cancelled.outcome().error, &text));
    EXPECT_EQ(text, ownerAuthCancelledText);
    EXPECT_TRUE(tl::test::failsWith<SystemError>(failed.outcome().error, &text));
    EXPECT_EQ(text, u"No agent."_s);
    EXPECT_EQ(approved.outcome().value, OwnerVerdict::approved);
    EXPECT_EQ(auth.reasons, (QStringList{u"one"_s, u"two"_s, u"three"_s, u"four"_s}));
}

TEST(OwnerAuthMemory, AWaitingPromptEndsByCancellation) {
    OwnerAuthMemory auth;
    // With no scripted outcomes the fallback decides, so this prompt stays open until the caller
    // cancels.
    auth.fallback = OwnerAuthMemory::Outcome::wait;
    Cancel cancel;
    Running<OwnerVerdict> running(auth.evaluate(u"Save a credential revision"_s, cancel));
    QCoreApplication::processEvents();
    EXPECT_FALSE(running.outcome().done);
    cancel.cancel();
    ASSERT_TRUE(running.finish());
    EXPECT_TRUE(tl::test::failsWith<Cancelled>(running.outcome().error));
}

TEST(SessionEventsMemory, FiresLiveHandlersOnlyAndSurvivesUnsubscribingInAHandler) {
    SessionEventsMemory events;
    int ticks = 0, inputs = 0, sleeps = 0;
    auto timer = events.every(std::chrono::seconds(10), [&] { ++ticks; });
    // Declared before it is assigned, so that the handler can capture it and drop its own
    // subscription while it is being called.
    std::unique_ptr<Subscription> monitor;
    monitor = events.monitorInput([&] {
        ++inputs;
        monitor.reset();
    });
    auto sleep = events.onWillSleep([&] { ++sleeps; });
    EXPECT_EQ(events.lastPeriod, std::chrono::seconds(10));
    events.input();
    // The first input ended the monitor, so this one must find no handler: inputs stays at 1.
    events.input();
    events.tick();
    events.sleep();
    sleep.reset();
    events.sleep();
    EXPECT_EQ(inputs, 1);
    EXPECT_EQ(ticks, 1);
    EXPECT_EQ(sleeps, 1);
    // The timer's handle is still held, so it alone remains counted; the other two subscriptions
    // have been dropped.
    EXPECT_EQ(events.timers(), 1);
    EXPECT_EQ(events.inputMonitors(), 0);
    EXPECT_EQ(events.sleepWatchers(), 0);
}

TEST(PanelsMemory, AnswersFromItsQueueThenCancels) {
    PanelsMemory panels;
    // One answer for two requests. The second gets an empty optional as its value, which means a
    // cancelled panel and not a failed operation.
    panels.saveAnswers = {u"/tmp/context.md"_s};
    Running<std::optional<QString>> saved(panels.save({u"context.md"_s, u"A message."_s}));
    Running<std::optional<QString>> cancelled(panels.save({u"shared-file.bin"_s, {}}));
    ASSERT_TRUE(saved.finish() && cancelled.finish());
    EXPECT_EQ(*saved.outcome().value, std::optional<QString>(u"/tmp/context.md"_s));
    EXPECT_EQ(*cancelled.outcome().value, std::nullopt);
    ASSERT_EQ(panels.saveRequests.size(), 2);
    EXPECT_EQ(panels.saveRequests.at(0).message, u"A message."_s);
}

// main() points XDG_CONFIG_HOME at a temporary folder.
TEST(PreferencesSettings, KeepsStringsAcrossInstancesAndForgetsRemovedOnes) {
    const QString key = u"tessaloom.resume.digest"_s;
    const QString digest = u"9f86d081884c7d659a2feaa0c55ad015a3bf4f1b2b0b822cd15d6c15b0f00a08"_s;
    {
        // The inner scope destroys this instance before the next one is made, so the string has to
        // come back from the stored settings and not from this object.
        PreferencesSettings preferences;
        // Clears the key first, so the check for an absent string does not depend on earlier
        // content.
        preferences.remove(key);
        EXPECT_EQ(preferences.string(key), std::nullopt);
        preferences.setString(key, digest);
    }
    PreferencesSettings reopened;
    EXPECT_EQ(reopened.string(key), digest);
    reopened.remove(key);
    EXPECT_EQ(PreferencesSettings().string(key), std::nullopt);
}

} // namespace
