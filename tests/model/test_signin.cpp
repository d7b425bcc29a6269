// SPDX-License-Identifier: GPL-3.0-or-later
// Sign-in, resume and sign-out against scripted answers: the cases a real service would not produce.

#include "ModelFixture.h"

#include "vault/Encoding.h"

namespace tl::test {
namespace {

using namespace std::chrono_literals;

// Answers are queued on the fake network in the order in which the requests will take them, then
// an operation runs and the test compares form, session, message and the requests recorded. The
// record grows until a test clears it, so loops that count requests or look at the first one clear
// it in each round.
class SignInTest : public ModelFixture {
protected:
    // Runs whichever step the form calls for: with a challenge set it is the code step, so a test
    // can start there without a password step before it.
    void signIn() {
        runToEnd([this](Cancel cancel) { return model->signIn(cancel); });
    }
    void typed(const QString &password = u"correct horse"_s) {
        model->form().setEmail(u"ada@example.com"_s);
        model->form().setPassword(password);
    }
    QByteArray bodyOf(int index) const { return http->requests.at(index).body; }
};

TEST_F(SignInTest, CodeThatIsNotSixAsciiDigitsSendsNothing) {
    // Besides wrong lengths, a blank and a letter, the list has six Arabic-Indic and six
    // full-width digits, which QChar::isDigit would accept, and a trailing newline, which a
    // pattern ending in $ would let through.
    const QString codes[] = {u"12345"_s,        u"1234567"_s,  u"123 456"_s, u"١٢٣٤٥٦"_s,
                             u"１２３４５６"_s, u"123456\n"_s, u""_s,        u"12345a"_s};
    for (const QString &code : codes) {
        SCOPED_TRACE(code.toStdString());
        typed();
        model->form().setChallenge(u"ticket-1"_s);
        model->form().setCode(code);
        signIn();
        EXPECT_EQ(model->message(), u"Enter six digits."_s);
        // The record is not cleared between rounds, so this also covers the codes tried before.
        EXPECT_TRUE(http->requests.isEmpty());
        EXPECT_TRUE(model->form().password().isEmpty());
        EXPECT_TRUE(model->form().code().isEmpty());
        // The challenge outlives the refusal, so another code can be entered without repeating the
        // password step.
        EXPECT_EQ(model->form().challenge(), u"ticket-1"_s);
    }
}

// One answer to the password step and the state it must lead to. The challenge here is the one the
// form should hold afterwards, which is not always the one in the JSON.
struct LoginAnswer {
    const char *name;
    const char *json;
    bool signedIn;
    std::optional<QString> challenge;
    bool needsSetup;
    QString message;
};

TEST_F(SignInTest, PasswordStepFollowsTheAnswer) {
    // The rows fix the precedence: a token signs in even beside a challenge, and a QR code asks
    // for setup and leaves the challenge out of the form. Only a challenge on its own opens the
    // code step. An answer with none of them shows the same text as that step but stores no
    // challenge.
    const LoginAnswer answers[] = {
        {"token and challenge", R"({"token":"tok","admin":false,"challenge":"c1","days":30})", true, {}, false, u""_s},
        {"qr", R"({"qr":"otpauth://x","challenge":"c1"})", false, {}, true, scanQrText},
        {"challenge", R"({"challenge":"c1","days":14})", false, u"c1"_s, false, enterCodeText},
        {"none of the three", R"({"days":7})", false, {}, false, enterCodeText},
    };
    for (const LoginAnswer &a : answers) {
        SCOPED_TRACE(a.name);
        // Ends the session that an earlier row may have started. The record is cleared after it,
        // so that a logout does not stand before the login in the paths checked below.
        model->signout(false);
        http->requests.clear();
        typed();
        model->form().setRemember(true);
        respondJson(a.json);
        // The list of workspaces is requested only once a session exists. Queued for the other
        // rows, this answer would be left over for the next round's login.
        if (a.signedIn)
            respondJson(
                R"([{"id":"ws-00000000000000000000000000000001","name":"A","storage":"cloud","owner":true,"active":true}])");
        signIn();
        EXPECT_EQ(model->session().client().has_value(), a.signedIn);
        EXPECT_EQ(model->form().challenge(), a.challenge);
        EXPECT_EQ(model->form().needsSetup(), a.needsSetup);
        EXPECT_EQ(model->message(), a.message);
        // It was set before the step, so this shows that the password step drops the choice
        // whatever the answer; it counts only when made at the code step.
        EXPECT_FALSE(model->form().remember());
        EXPECT_TRUE(model->form().password().isEmpty());
        EXPECT_EQ(paths().first(), u"account/login"_s);
        EXPECT_EQ(model->session().projects().size(), a.signedIn ? 1 : 0);
    }
}

TEST_F(SignInTest, FailedPasswordStepKeepsTheEmailAndEmptiesThePassword) {
    // The sign-in screen's field keeps a copy of its own: the model wipes only what it alone holds.
    const QString field = u"correct horse"_s + QString::number(7);
    typed(field);
    http->respond(401);
    signIn();
    EXPECT_EQ(model->message(), u"Check your email and password."_s);
    EXPECT_EQ(model->form().email(), u"ada@example.com"_s);
    EXPECT_TRUE(model->form().password().isEmpty());
    // The text was put together at run time, so its characters lie in a buffer that copies of a
    // QString share. A wipe that overwrote such a shared buffer in place would have changed this
    // copy too.
    EXPECT_EQ(field, u"correct horse7"_s);
    EXPECT_FALSE(model->session().client());
}

TEST_F(SignInTest, IdleMinutesSetTheDeadline) {
    const Instant start = platform->time.now();
    struct Case {
        const char *json;
        std::chrono::seconds ahead;
    };
    // The idle time comes in minutes, 30 * 60 = 1800 s, and without it 15 minutes apply. The
    // second case follows on the first one's session at the same clock time, so it also shows that
    // a later deadline is replaced by an earlier one.
    const Case cases[] = {{R"({"token":"tok","admin":false,"idle":30})", 1800s},
                          {R"({"token":"tok","admin":false})", 900s}};
    for (const Case &c : cases) {
        // Answers the request for the list of workspaces, which enter makes after starting the
        // session.
        respondJson("[]");
        test::await(model->enter(Client::Challenge::fromJson(json::parseObject(c.json)), Cancel()));
        EXPECT_EQ(model->session().deadline(), start + c.ahead) << c.json;
    }
}

TEST_F(SignInTest, AdministratorIsLoggedOutAndRefused) {
    typed();
    respondJson(R"({"token":"admin-token","admin":true})");
    respondJson("{}");
    signIn();
    EXPECT_EQ(model->message(), u"Use your team account here. Platform administrators sign in online."_s);
    EXPECT_FALSE(model->session().client());
    EXPECT_FALSE(model->form().challenge());
    // No list is requested, since no session starts. The check is an ASSERT because the next line
    // reads the second request.
    ASSERT_EQ(paths(), (QStringList{u"account/login"_s, u"account/logout"_s}));
    // The token did not become the session's, so the logout has to carry it by itself.
    EXPECT_EQ(MemoryHttp::header(http->requests[1], "Authorization"), QByteArray("Bearer admin-token"));
}

// The administrator's token is logged out even when the sign-in is locked meanwhile: the logout is not
// the operation's to cancel.
TEST_F(SignInTest, LockDuringTheAdministratorsLogoutLetsItFinish) {
    typed();
    respondJson(R"({"token":"admin-token","admin":true})");
    // Keeps the answer to the second request open. The test and the waiting request hold one
    // reference each, so a count of 2 means the request is still waiting and 1 that it has
    // finished or been given up.
    auto logout = http->defer();
    model->run([this](Cancel cancel) { return model->signIn(cancel); });
    // Locking before the logout is out would cancel the login instead.
    ASSERT_TRUE(spinUntil([&] { return http->requests.size() == 2; }));
    model->lock();
    // Gives a cancellation time to reach the request, if it were going to.
    spinUntil([] { return false; }, 50ms);
    EXPECT_EQ(logout.use_count(), 2) << "the logout was abandoned";
    logout->answer(200, "{}");
    ASSERT_TRUE(spinUntil([&] { return logout.use_count() == 1; }));
    QCoreApplication::processEvents();
    EXPECT_EQ(paths(), (QStringList{u"account/login"_s, u"account/logout"_s}));
    EXPECT_FALSE(model->session().client());
    // The operation that finishes after the lock does not put its own refusal over the lock's
    // message.
    EXPECT_EQ(model->message(), lockedText);
}

TEST_F(SignInTest, AnswerWithoutAdminIsRefused) {
    typed();
    // A missing "admin" is not read as false: a token without it starts no session.
    respondJson(R"({"token":"tok"})");
    signIn();
    EXPECT_EQ(model->message(), u"Please sign in again."_s);
    EXPECT_FALSE(model->session().client());
}

TEST_F(SignInTest, RememberedWithoutCookiesForgetsTheSession) {
    // An older login, complete with its marker, is in the store, so the test can see what the
    // failed attempt to remember leaves of it.
    const SavedLogin old{deviceValue, sessionValue};
    ASSERT_TRUE(logins().save(old));
    logins().allowResume(old);
    model->form().setChallenge(u"c1"_s);
    model->form().setCode(u"123456"_s);
    model->form().setRemember(true);
    // The device and session values stand in the body, not in cookies, and so they are not taken
    // up.
    respondJson(R"({"token":"tok","admin":false,"remembered":true,"device":"x","resumeCookie":"y"})");
    respondJson("[]");
    signIn();
    EXPECT_TRUE(model->session().client());
    EXPECT_FALSE(model->session().persistent());
    EXPECT_EQ(model->message(), u"Couldn’t remember this computer. Sign in again next time."_s);
    EXPECT_FALSE(logins().hasMarker());
    // The older session is forgotten along with its marker, while the older device stays and is
    // not replaced by "x".
    EXPECT_EQ(logins().load(), (SavedLogin{deviceValue, std::nullopt}));
}

TEST_F(SignInTest, RememberedCodeStepStoresTheLoginAndTheMarker) {
    typed();
    model->form().setChallenge(u"c1"_s);
    model->form().setCode(u"654321"_s);
    model->form().setRemember(true);
    http->respond(withCookies(R"({"token":"tok","admin":false,"remembered":true})"));
    respondJson("[]");
    signIn();
    EXPECT_EQ(model->message(), QString());
    EXPECT_TRUE(model->session().persistent());
    const SavedLogin login{deviceValue, sessionValue};
    EXPECT_EQ(logins().load(), login);
    EXPECT_TRUE(logins().canResume(login));
    // The first request is already the code step, because the challenge was set by hand.
    const json::Object body = json::parseObject(bodyOf(0));
    EXPECT_EQ(body.string(u"code"_s), u"654321"_s);
    EXPECT_TRUE(body.boolean(u"remember"_s));
}

// A login that cannot be remembered in full (the key store refuses the item, or the preferences the
// marker) is not remembered at all: the session starts, rests on nothing, and is logged out at the end.
TEST_F(SignInTest, ALoginThatCannotBeRememberedStillSignsIn) {
    for (const char *failing : {"key store", "marker"}) {
        SCOPED_TRACE(failing);
        http->requests.clear();
        model->form().setChallenge(u"c1"_s);
        model->form().setCode(u"654321"_s);
        // Remembering takes two writes, the item in the key store and the marker in the
        // preferences. Each round lets one of them fail and expects the same result.
        if (std::string_view(failing) == "key store")
            platform->keys.failNextWrite = KeyStoreStatus::unavailable;
        else
            platform->prefs.failWrites = true;
        http->respond(withCookies(R"({"token":"tok","admin":false,"remembered":true})"));
        respondJson("[]");
        signIn();
        // Switched off right after the sign-in, so the checks and the sign-out below work with
        // preferences that accept writes.
        platform->prefs.failWrites = false;
        EXPECT_TRUE(model->session().client());
        EXPECT_FALSE(model->session().persistent());
        EXPECT_EQ(model->message(), notRememberedText);
        EXPECT_FALSE(logins().hasMarker());
        // Either no login at all or one without a session will do; a device may remain.
        EXPECT_FALSE(logins().load() && logins().load()->session) << "no session is kept to resume";

        respondJson("{}");
        model->signout(true);
        // The sign-out does not wait for its logout, so the event loop has to run before the paths
        // are read.
        QCoreApplication::processEvents();
        EXPECT_EQ(paths().last(), u"account/logout"_s) << "closing logs out a session nothing remembers";
    }
}

TEST_F(SignInTest, CodeStepFailures) {
    struct Case {
        int status;
        std::optional<QString> challenge;
        QString message;
    };
    // A 403 ends the challenge and sends the user back to the password step. A 401 rejects just
    // the code, so the challenge stays for another try.
    const Case cases[] = {{403, std::nullopt, u"Verification expired. Sign in again."_s},
                          {401, u"c1"_s, u"Enter a fresh authenticator code."_s}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.status);
        typed();
        model->form().setChallenge(u"c1"_s);
        model->form().setCode(u"123456"_s);
        http->respond(c.status);
        signIn();
        EXPECT_EQ(model->form().challenge(), c.challenge);
        EXPECT_EQ(model->message(), c.message);
        EXPECT_TRUE(model->form().code().isEmpty());
        EXPECT_TRUE(model->form().password().isEmpty());
    }
}

TEST_F(SignInTest, FailedListingKeepsTheSessionAndShowsTheFailure) {
    model->form().setChallenge(u"c1"_s);
    model->form().setCode(u"123456"_s);
    respondJson(R"({"token":"tok","admin":false})");
    // Meets the request for the list, which comes after the session has started; that is why the
    // session survives the failure.
    http->respond(503);
    signIn();
    EXPECT_EQ(model->session().client(), Client{u"tok"_s});
    EXPECT_FALSE(model->form().challenge());
    EXPECT_EQ(model->message(), u"Service unavailable. Check the backup connection."_s);
}

// A list that arrives for a session that is no longer the model's is dropped by the model itself: the
// fake answers, so no transport check stands in for the model's comparison of the session token.
// (After a lock the transport's own cancellation check would throw first.)
TEST_F(SignInTest, AListForASessionThatWasReplacedIsDiscarded) {
    // Holds one valid project, so that a list stored by mistake would show.
    const QByteArray list =
        R"([{"id":"ws-00000000000000000000000000000001","name":"A","storage":"cloud","owner":true,"active":true}])";
    for (const char *step : {"sign-in", "resume"}) {
        SCOPED_TRACE(step);
        http->requests.clear();
        // The round before leaves the client "another" behind, so each round starts without a
        // session.
        model->session().setClient(std::nullopt);
        model->session().setProjects({});
        Model::Operation operation;
        if (std::string_view(step) == "sign-in") {
            model->form().setChallenge(u"c1"_s);
            model->form().setCode(u"123456"_s);
            respondJson(R"({"token":"tok","admin":false})");
            operation = [this](Cancel cancel) { return model->signIn(cancel); };
        } else {
            respondJson(R"({"token":"tok","admin":false,"seconds":600})");
            respondJson(R"({"email":"ada@example.com"})");
            operation = [this](Cancel cancel) { return model->resume(SavedLogin{deviceValue, sessionValue}, cancel); };
        }
        // Queued last, so it is the list's answer that stays open.
        auto answer = http->defer();
        model->run(operation);
        // The list is the second request of a code step, after the verification, and the third of
        // a resume, after the resume itself and the profile.
        ASSERT_TRUE(spinUntil([&] { return http->requests.size() == (std::string_view(step) == "sign-in" ? 2 : 3); }));
        ASSERT_EQ(paths().last(), u"account/workspaces"_s);
        // The session changes without any cancellation, which leaves the comparison of tokens as
        // the one thing that can stop the list.
        model->session().setClient(Client{u"another"_s});
        answer->answer(200, list);
        ASSERT_TRUE(spinUntil([&] { return !model->busy(); }));
        EXPECT_TRUE(model->session().projects().isEmpty());
        // The outdated operation also leaves the newer session in place instead of signing it out.
        EXPECT_EQ(model->session().client(), Client{u"another"_s});
    }
}

TEST_F(SignInTest, LoadProjectsStoresOnlyForTheSameSession) {
    signedIn(u"token-1"_s);
    const QList<Project> list{{u"ws-00000000000000000000000000000001"_s, u"A"_s, storageCloud, true, true}};
    // Kept in a variable because a coroutine lambda reads its captures from the lambda object,
    // which must live until the coroutine has ended.
    auto fetch = [list](Cancel) -> QCoro::Task<QList<Project>> { co_return list; };
    test::await(model->loadProjects(Client{u"token-1"_s}, fetch, Cancel()));
    EXPECT_EQ(model->session().projects(), list);

    model->session().setProjects({});
    // The model holds token-1, so a list fetched for token-0 ends as a cancellation, not as a
    // failure to show. The projects were emptied first, so anything stored would be seen.
    EXPECT_THROW(test::await(model->loadProjects(Client{u"token-0"_s}, fetch, Cancel())), Cancelled);
    EXPECT_TRUE(model->session().projects().isEmpty());
}

class ResumeTest : public SignInTest {
protected:
    // A launch needs both parts: the saved login and the marker that allows this very login to be
    // resumed.
    void remembered() {
        const SavedLogin login{deviceValue, sessionValue};
        ASSERT_TRUE(logins().save(login));
        logins().allowResume(login);
    }
};

TEST_F(ResumeTest, LaunchResumesTheMarkedSession) {
    remembered();
    respondJson(R"({"token":"tok","admin":false,"seconds":600})");
    respondJson(R"({"email":"ada@example.com"})");
    respondJson("[]");
    const Instant start = platform->time.now();
    // The result says whether a resume was started, not whether it succeeded; the work goes on in
    // the event loop.
    ASSERT_TRUE(model->launch());
    ASSERT_TRUE(spinUntil([&] { return !model->busy(); }));
    EXPECT_EQ(model->session().client(), Client{u"tok"_s});
    EXPECT_EQ(model->form().email(), u"ada@example.com"_s);
    EXPECT_TRUE(model->session().persistent());
    // A resume gives its remaining lifetime in seconds, where a sign-in gives idle minutes.
    EXPECT_EQ(model->session().deadline(), start + 600s);
    EXPECT_EQ(model->message(), QString());
    EXPECT_EQ(paths(), (QStringList{u"account/resume"_s, u"account/me"_s, u"account/workspaces"_s}));
    const auto cookie = MemoryHttp::header(http->requests[0], "Cookie");
    ASSERT_TRUE(cookie);
    EXPECT_TRUE(cookie->contains(sessionValue.toUtf8()));
}

TEST_F(ResumeTest, LaunchWithoutAMatchingMarkerDoesNothing) {
    // Saved without allowResume, so there is no marker yet.
    ASSERT_TRUE(logins().save(SavedLogin{deviceValue, sessionValue}));
    EXPECT_FALSE(model->launch());
    // Now a marker exists, but it is the digest of another value, so it does not fit the saved
    // login.
    platform->prefs.values.insert(LoginStore::marker, digest(utf(u"other"_s)));
    EXPECT_FALSE(model->launch());
    EXPECT_TRUE(http->requests.isEmpty());
    EXPECT_FALSE(model->busy());
}

TEST_F(ResumeTest, FailedResumeAsksToSignIn) {
    remembered();
    // One answer is enough: after a refused resume neither the profile nor the list is requested.
    http->respond(401);
    ASSERT_TRUE(model->launch());
    ASSERT_TRUE(spinUntil([&] { return !model->busy(); }));
    EXPECT_FALSE(model->session().client());
    EXPECT_EQ(model->message(), u"Sign in to continue."_s);
}

// Signing in again would not help: the launch says which service it could not reach, and why.
TEST_F(ResumeTest, AnUnreachableServiceIsNamedInsteadOfAskingToSignIn) {
    // The reason is appended to the text for a refused connection and for a certificate, whereas
    // the text for a service without HTTPS is a sentence of its own.
    const struct {
        Unreachable::Kind kind;
        QString reason, text;
    } cases[] = {
        {Unreachable::Kind::connection, u"connection refused"_s,
         u"Cannot reach the service at "_s + Client::base().toString() + u": connection refused."_s},
        {Unreachable::Kind::notHttps, u"it does not speak HTTPS"_s,
         u"The service at "_s + Client::base().toString() + u" does not speak HTTPS."_s},
        {Unreachable::Kind::certificate, u"its certificate has expired"_s,
         u"Cannot connect securely to the service at "_s + Client::base().toString() +
             u": its certificate has expired."_s},
    };
    // Done once for all rounds: if a failure forgot the login, the next launch would return false
    // and stop the test.
    remembered();
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        http->unreachable(c.kind, c.reason);
        ASSERT_TRUE(model->launch());
        ASSERT_TRUE(spinUntil([&] { return !model->busy(); }));
        EXPECT_FALSE(model->session().client());
        EXPECT_EQ(model->message(), c.text);
    }
    EXPECT_TRUE(logins().load()) << "the remembered login is kept for when the service is back";
}

// A service that stops answering, at the resume itself or at the profile after it, ends in the transfer's
// own text (the time-out, an answer cut short), not in a request to sign in.
TEST_F(ResumeTest, AServiceThatStopsAnsweringIsNamedInsteadOfAskingToSignIn) {
    // In the second case the token has arrived but the profile has not. No session may exist then
    // either, because it starts only after the profile.
    const struct {
        const char *name;
        bool resumed; // the resume answered; the profile did not
        QString failure;
    } cases[] = {
        {"the resume times out", false, timedOutText},
        {"the profile times out", true, timedOutText},
        {"the resume's answer is cut short", false, u"Connection closed"_s},
    };
    remembered();
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        if (c.resumed)
            respondJson(R"({"token":"tok","admin":false,"seconds":600})");
        http->fail(c.failure);
        ASSERT_TRUE(model->launch());
        ASSERT_TRUE(spinUntil([&] { return !model->busy(); }));
        EXPECT_FALSE(model->session().client());
        // The transfer's text is shown word for word, with no address added as there is for an
        // unreachable service.
        EXPECT_EQ(model->message(), c.failure);
    }
    EXPECT_TRUE(logins().load()) << "the remembered login is kept for when the service answers again";
}

// The e-mail is stored as soon as the profile arrives, before the lifetime is read, so a resume
// answer without "seconds" leaves the address on the sign-in screen.
TEST_F(ResumeTest, TheEmailIsStoredBeforeTheLifetimeIsRead) {
    remembered();
    respondJson(R"({"token":"tok","admin":false})");
    respondJson(R"({"email":"ada@example.com"})");
    ASSERT_TRUE(model->launch());
    ASSERT_TRUE(spinUntil([&] { return !model->busy(); }));
    // A resume has no default lifetime: without "seconds" no session starts, whereas a sign-in
    // without "idle" falls back to 15 minutes.
    EXPECT_FALSE(model->session().client());
    EXPECT_EQ(model->form().email(), u"ada@example.com"_s);
    EXPECT_EQ(model->message(), u"Sign in to continue."_s);
}

TEST_F(ResumeTest, AnAdministratorsResumedTokenIsLoggedOutEvenWithoutSeconds) {
    remembered();
    // Neither "seconds" nor a profile is supplied, so the test passes only if the administrator
    // check comes before both are needed.
    respondJson(R"({"token":"tok","admin":true})");
    respondJson("{}");
    ASSERT_TRUE(model->launch());
    ASSERT_TRUE(spinUntil([&] { return !model->busy(); }));
    EXPECT_FALSE(model->session().client());
    EXPECT_EQ(model->message(), u"Sign in to continue."_s);
    EXPECT_EQ(paths(), (QStringList{u"account/resume"_s, u"account/logout"_s}));
}

TEST_F(ResumeTest, FailureAfterTheSessionStartedIsShown) {
    remembered();
    respondJson(R"({"token":"tok","admin":false,"seconds":600})");
    respondJson(R"({"email":"ada@example.com"})");
    // Falls on the third request, the list. By then the session has started, so it is kept and the
    // failure itself is shown, unlike a failure of the resume or the profile, which leaves no
    // session.
    http->respond(503);
    ASSERT_TRUE(model->launch());
    ASSERT_TRUE(spinUntil([&] { return !model->busy(); }));
    EXPECT_TRUE(model->session().client());
    EXPECT_EQ(model->message(), u"Service unavailable. Check the backup connection."_s);
}

TEST_F(SignInTest, SignOutSendsTheLogoutUnlessClosingOnARememberedSession) {
    struct Case {
        bool closing, persistent, logout;
    };
    // The four combinations of the two flags; closing on a persistent session is the one that
    // sends no logout.
    const Case cases[] = {{true, true, false}, {true, false, true}, {false, true, true}, {false, false, true}};
    for (const Case &c : cases) {
        SCOPED_TRACE(::testing::Message() << "closing " << c.closing << " persistent " << c.persistent);
        http->requests.clear();
        const SavedLogin login{deviceValue, sessionValue};
        // Stored again in each round, because a sign-out that is not a closing takes away the
        // right to resume.
        ASSERT_TRUE(logins().save(login));
        logins().allowResume(login);
        signedIn();
        model->session().setPersistent(c.persistent);
        // Queued only where a logout is expected, so that no answer is left over for a later
        // round.
        if (c.logout)
            respondJson("{}");
        model->signout(c.closing);
        EXPECT_FALSE(model->session().client());
        EXPECT_TRUE(model->form().email().isEmpty());
        // Signing out leaves this flag as it was, even though the client and the e-mail are
        // emptied.
        EXPECT_EQ(model->session().persistent(), c.persistent);
        // What is stored depends on closing alone: in the second case the session is not
        // persistent and is logged out, yet the stored login can still be resumed.
        EXPECT_EQ(logins().canResume(login), c.closing) << "closing leaves the remembered session";
        QCoreApplication::processEvents();
        EXPECT_EQ(paths(), c.logout ? QStringList{u"account/logout"_s} : QStringList{});
    }
}

} // namespace
} // namespace tl::test
