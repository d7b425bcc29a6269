// SPDX-License-Identifier: GPL-3.0-or-later
// Sign-in, remembered Mac, resume, lifetime and sign-out end to end against the development service.

#ifdef TL_SERVICE_BINARY

#include "ModelFixture.h"
#include "support/DevService.h"

#include "model/DeskSession.h"
#include "platform/SettlingPlatform.h"

#include <algorithm>
#include <cmath>

namespace tl::test {
namespace {

using namespace std::chrono_literals;

const QByteArray password = "correct horse battery";
// Second-long lifetimes: the service's idle lifetime of a session.
constexpr auto idleSeconds = 3s;

// One service and its accounts serve the whole suite, while the directory, platform and model are
// made anew for each test. The tests sign in with accounts of their own, so a remembered device or
// a session left open by one test does not reach another.
class ServiceSession : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        DevService::Lifetimes lifetimes;
        lifetimes.sessionIdle = static_cast<int>(idleSeconds.count());
        service = new DevService(lifetimes);
        for (const char *name : {"ada", "bob", "cy", "dee", "eve", "fay", "gus", "hal"})
            service->addAccount(QString::fromLatin1(name) + u"@example.com"_s, QString::fromUtf8(password));
        service->addAccount(u"root@example.com"_s, QString::fromUtf8(password), true);
    }
    static void TearDownTestSuite() {
        delete service;
        service = nullptr;
    }

    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        platform = std::make_unique<MemoryPlatform>(dir.path());
        // Base and network are static in Client, so they are set before the model that will use
        // them is made.
        Client::setBase(QUrl(service->baseUrl()));
        Client::setNetwork(&platform->http());
        model = std::make_unique<Model>(*platform);
    }
    void TearDown() override {
        // The model goes first, then the event loop runs for 50 ms so that what it left pending
        // can finish while the network is still set. The network is cleared last, because the
        // platform that owns it is destroyed with the fixture.
        model.reset();
        spinUntil([] { return false; }, 50ms);
        Client::setNetwork(nullptr);
    }

    // The same call serves both sign-in steps: the model takes the code step when the form holds a
    // challenge and the password step otherwise.
    void step() {
        model->run([this](Cancel cancel) { return model->signIn(cancel); });
        ASSERT_TRUE(spinUntil([&] { return !model->busy(); }));
    }

    // Password step, then the code step with the account's current code.
    void signIn(const QString &email, bool remember) {
        model->form().setEmail(email);
        model->form().setPassword(QString::fromUtf8(password));
        step();
        ASSERT_EQ(model->message(), enterCodeText);
        ASSERT_TRUE(model->form().challenge());
        model->form().setCode(service->code(email));
        // Set after the password step, because that step switches "remember" off again.
        model->form().setRemember(remember);
        step();
        ASSERT_TRUE(model->session().client()) << model->message().toStdString();
    }

    // Whether the service still accepts the token, waiting a bounded time for a pending logout.
    static bool alive(const Client &client, bool waitForLogout) {
        // Without waitForLogout the first answer decides. With it, an accepted token is asked
        // about again after 50 ms until the service refuses it, and true after 5 s means that the
        // logout did not arrive. Failures other than an expired session pass through to the test.
        const auto end = std::chrono::steady_clock::now() + 5s;
        do {
            try {
                test::await(client.request(u"account/me"_s));
                if (!waitForLogout)
                    return true;
            } catch (const Client::ExpiredSession &) {
                return false;
            }
            spinUntil([] { return false; }, 50ms);
        } while (std::chrono::steady_clock::now() < end);
        return true;
    }

    static inline DevService *service = nullptr;
    // Members are destroyed in reverse order, so the model goes before the platform it refers to,
    // and the platform before its directory.
    QTemporaryDir dir;
    std::unique_ptr<MemoryPlatform> platform;
    std::unique_ptr<Model> model;
};

TEST_F(ServiceSession, PasswordThenCodeSignsIn) {
    const Instant start = platform->time.now(); // the test's clock stands still
    signIn(u"ada@example.com"_s, false);
    EXPECT_FALSE(model->form().challenge());
    EXPECT_EQ(model->message(), QString());
    EXPECT_FALSE(model->session().persistent());
    EXPECT_TRUE(model->form().password().isEmpty());
    EXPECT_TRUE(model->form().code().isEmpty());
    // The service gives its idle lifetime in whole minutes, at least one: 3 seconds are 1 minute.
    EXPECT_EQ(model->session().deadline(), start + 60s);
    EXPECT_TRUE(model->session().projects().isEmpty());
}

TEST_F(ServiceSession, RememberedMacSkipsTheCodeStepNextTime) {
    signIn(u"bob@example.com"_s, true);
    EXPECT_TRUE(model->session().persistent());
    EXPECT_EQ(model->message(), QString());
    const std::optional<SavedLogin> saved = model->logins().load();
    ASSERT_TRUE(saved && saved->session);
    EXPECT_TRUE(model->logins().canResume(*saved));

    model->signout(false);
    // Signing out forgets the session but keeps the device, and the device is what spares the next
    // sign-in its code step.
    EXPECT_EQ(model->logins().load(), (SavedLogin{saved->device, std::nullopt}));

    model->form().setEmail(u"bob@example.com"_s);
    model->form().setPassword(QString::fromUtf8(password));
    step();
    EXPECT_TRUE(model->session().client()) << model->message().toStdString();
    EXPECT_FALSE(model->form().challenge());
}

TEST_F(ServiceSession, LaunchResumesFromTheKeyStore) {
    signIn(u"cy@example.com"_s, true);
    {
        // This desk stands for a window that opens and closes over the signed-in model. The inner
        // scope ends it before the model it refers to is replaced; the new model starts with
        // nothing but what the platform has stored.
        DeskSession desk(*model, [](Cancel) -> QCoro::Task<void> { co_return; });
        desk.appear();
        desk.disappear();
    }
    model = std::make_unique<Model>(*platform);
    DeskSession desk(*model, [](Cancel) -> QCoro::Task<void> { co_return; });
    // Nothing is typed into the new model's form, so the e-mail checked below can only have come
    // from the resume.
    desk.appear();
    ASSERT_TRUE(spinUntil([&] { return !model->busy(); }));
    ASSERT_TRUE(model->session().client()) << model->message().toStdString();
    EXPECT_EQ(model->form().email(), u"cy@example.com"_s);
    EXPECT_TRUE(model->session().persistent());
    EXPECT_EQ(model->message(), QString());
}

TEST_F(ServiceSession, IdleSessionExpiresAndSignsOut) {
    signIn(u"dee@example.com"_s, false);
    // One second more than the idle lifetime, with no request in between that could extend it.
    spinUntil([] { return false; }, idleSeconds + 1s);
    // No sign-out is called here: the model ends the session itself when the question finds it
    // expired.
    test::await(model->updateDeadline(*model->session().client(), Client::LifetimeQuestion::remaining));
    EXPECT_FALSE(model->session().client());
    EXPECT_EQ(model->message(), sessionExpiredText);
}

TEST_F(ServiceSession, ActivityReportExtendsTheSession) {
    using Clock = std::chrono::steady_clock;
    const Instant start = platform->time.now(); // the test's clock stands still
    signIn(u"eve@example.com"_s, false);
    // A copy, since the model may drop its own client before the comparison at the end.
    const Client client = *model->session().client();
    spinUntil([] { return false; }, 1500ms);
    // The moment at which the service handles a request is unknown, but it lies between sending
    // and answer. The four time points therefore bound the time the service saw pass between the
    // two requests.
    const Clock::time_point reportSent = Clock::now();
    test::await(model->updateDeadline(client, Client::LifetimeQuestion::activity));
    const Clock::time_point reportAnswered = Clock::now();
    EXPECT_EQ(model->session().deadline(), start + idleSeconds) << "an activity report restarts the idle lifetime";
    // 3.2 s after the sign-in, past its first lifetime, the report keeps the session alive.
    spinUntil([] { return false; }, 1700ms);
    const Clock::time_point askSent = Clock::now();
    test::await(model->updateDeadline(client, Client::LifetimeQuestion::remaining));
    const Clock::time_point askAnswered = Clock::now();

    // The service counts whole seconds. Between the report and the question it saw at least the time
    // from the report's answer to the question, and at most the time from the report to the answer:
    // on a loaded machine more than the 1.7 s waited here.
    const auto seconds = [](Clock::duration d) { return std::chrono::duration<double>(d).count(); };
    const auto idle = static_cast<double>(idleSeconds.count());
    // On an idle machine the bounds are about 1.72 s and 1.70 s: rounded up to 2, at least 3 - 2 =
    // 1 second is left; rounded down to 1, at most 3 - 1 = 2. If the wait stretches to 3.1 s, the
    // lower bound is 3 - 4 = -1 and the session may rightly have expired.
    const auto fewestLeft = static_cast<qint64>(idle - std::ceil(seconds(askAnswered - reportSent)));
    const auto mostLeft = static_cast<qint64>(idle - std::floor(seconds(askSent - reportAnswered)));
    if (fewestLeft >= 1) {
        EXPECT_EQ(model->session().client(), client) << "signed out although the report left time";
    }
    if (model->session().client()) {
        const qint64 left =
            std::chrono::duration_cast<std::chrono::seconds>(model->session().deadline() - start).count();
        // A session that is still held has at least one second left, even where the computed lower
        // bound is zero or less.
        EXPECT_GE(left, std::max<qint64>(fewestLeft, 1));
        EXPECT_LE(left, mostLeft);
    }
}

TEST_F(ServiceSession, SignOutLogsOutUnlessClosingOnARememberedSession) {
    signIn(u"fay@example.com"_s, true);
    // Copied before the sign-out, which empties the model's client.
    const Client remembered = *model->session().client();
    model->signout(true);
    EXPECT_TRUE(alive(remembered, false));

    signIn(u"gus@example.com"_s, false);
    const Client plain = *model->session().client();
    model->signout(true);
    // The logout is still under way when signout returns, so this check keeps asking until the
    // token is refused.
    EXPECT_FALSE(alive(plain, true));
}

// As the application ends: the window's sign-out starts the logout, the model goes, the main loop has
// stopped; settling the platform is what gets the logout to the service.
TEST_F(ServiceSession, ClosingLogoutReachesTheServiceAfterTheModelIsGone) {
    SettlingPlatform settling(std::make_unique<MemoryPlatform>(dir.path()));
    Client::setNetwork(&settling.http());
    model = std::make_unique<Model>(settling);
    signIn(u"hal@example.com"_s, false);
    const Client plain = *model->session().client();
    model->signout(true);
    model.reset();
    // The event loop has not run since the sign-out, so the request cannot have finished yet.
    EXPECT_EQ(settling.inFlight(), 1) << "the logout is on its way";
    settling.settle();
    EXPECT_EQ(settling.inFlight(), 0);
    // One question is enough, as settle has already seen the logout through.
    EXPECT_FALSE(alive(plain, false));
    // The settling platform is local to this test, so Client goes back to the fixture's network
    // before that one is destroyed; TearDown still runs the event loop.
    Client::setNetwork(&platform->http());
}

TEST_F(ServiceSession, AdministratorIsRefusedAndItsTokenLoggedOut) {
    const QString email = u"root@example.com"_s;
    // Both steps go through Client directly, so the test holds the administrator's token itself
    // and can ask about it after the model has refused it.
    Client::Challenge first = test::await(Client::begin(email, QString::fromUtf8(password), std::nullopt));
    ASSERT_TRUE(first.challenge);
    const Client::Challenge granted = test::await(Client::verify(email, *first.challenge, service->code(email), false));
    ASSERT_TRUE(granted.token);
    ASSERT_EQ(granted.admin, true);

    model->run([this, granted](Cancel cancel) { return model->enter(granted, cancel); });
    ASSERT_TRUE(spinUntil([&] { return !model->busy(); }));
    EXPECT_EQ(model->message(), u"Use your team account here. Platform administrators sign in online."_s);
    EXPECT_FALSE(model->session().client());
    // Asked without waiting: the logout belongs to the operation and is complete once the model is
    // no longer busy.
    EXPECT_FALSE(alive(Client{*granted.token}, false));
}

} // namespace
} // namespace tl::test

#endif
