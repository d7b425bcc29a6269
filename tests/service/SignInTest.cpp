// SPDX-License-Identifier: GPL-3.0-or-later
// Sign-in, remembered devices, resume, session lifetime and rate limiting.
#include <algorithm>
#include <future>
#include <regex>

#include "Api.h"
#include "Crypto.h"
#include "Secrets.h"

#include "Harness.h"

namespace tl::service::test {
namespace {

// Walks through sign-in request by request: a password earns a ticket, the ticket with a code
// earns a token, and a remembered device lets the password alone earn one. The fixture sets short
// lifetimes and a low failure limit, and the numbers expected in the tests follow from them. Time
// is moved with `advance` instead of waited for, so the order of requests and advances decides
// each result. The cookie patterns are used with `regex_match`, which must match the whole text,
// so the attributes and their order are fixed too.
const std::regex deviceCookie(
    "__Host-tess-device=[a-f0-9]{64}; Path=/; Secure; HttpOnly; SameSite=Strict; Max-Age=[0-9]+");
const std::regex sessionCookie(
    "__Host-tess-session=[a-f0-9]{184}; Path=/; Secure; HttpOnly; SameSite=Strict; Max-Age=[0-9]+");

class SignIn : public ServiceTest {
protected:
    // The tests read these values back in other units: 120 seconds idle is reported as `idle` 2
    // and `seconds` 120, and three days of remembering as `days` 3. Changing one here means
    // changing the expectations and the `advance` calls that step just past it.
    void configure(Options &options) override {
        options.sessionIdle = 120;
        options.challengeLifetime = 300;
        options.rememberLifetime = 3 * 24 * 3600;
        options.failureLimit = 3;
    }

    // Sends both cookies in one header. With `header` false the X-Tess-Resume header is left out,
    // which the service answers with 403 even when the cookies are good.
    Reply resume(const std::string &device, const std::string &session, bool header = true) {
        std::map<std::string, std::string> headers{
            {"Cookie", "__Host-tess-device=" + device + "; __Host-tess-session=" + session}};
        if (header)
            headers.emplace("X-Tess-Resume", "1");
        return post("account/resume", Json::object(), {}, headers);
    }
};

TEST_F(SignIn, PasswordStepAnswers) {
    const User ready = addUser("ready@example.com");
    const User pending = addUser("pending@example.com", false);
    // `challenge` and `qr` say whether that field must be present. An account whose authenticator
    // is not set up gets 200 with `qr` and no challenge, so it cannot go on to the code step.
    struct Case {
        const char *name;
        std::string email;
        std::string password;
        int status;
        bool challenge;
        bool qr;
    } cases[] = {
        {"good password", "ready@example.com", ready.password, 200, true, false},
        {"address in other case and spaces", "  Ready@Example.COM ", ready.password, 200, true, false},
        {"wrong password", "ready@example.com", "wrong password", 401, false, false},
        {"unknown address", "nobody@example.com", ready.password, 401, false, false},
        {"authenticator not set up", "pending@example.com", pending.password, 200, false, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const Reply reply = post("account/login", object({{"email", c.email}, {"password", c.password}}));
        EXPECT_EQ(reply.status, c.status);
        // `find` gives a null pointer for a field that is missing, so comparing with null tests
        // presence without reading the value.
        EXPECT_EQ(reply.body.find("challenge") != nullptr, c.challenge);
        EXPECT_EQ(reply.body.find("qr") != nullptr, c.qr);
        // A password alone yields no session here, because no request carries a device cookie.
        EXPECT_EQ(reply.body.find("token"), nullptr);
        if (c.status == 200) {
            ASSERT_NE(reply.body.find("days"), nullptr);
            EXPECT_EQ(reply.body.find("days")->integer(), 3);
        } else {
            EXPECT_TRUE(reply.body.find("error")->isString());
        }
        if (c.qr) { // presence only: the secret itself is never handed out over the API
            EXPECT_EQ(reply.body.find("qr")->string().find("secret="), std::string::npos);
        }
        EXPECT_TRUE(reply.cookies.empty());
    }
}

TEST_F(SignIn, CodeStepTable) {
    const User user = addUser("user@example.com");
    const User other = addUser("other@example.com");
    const std::string ticket = challenge(user);
    ASSERT_EQ(ticket.size(), 64u);
    const auto code = [&](const std::string &email, const std::string &t, const std::string &c) {
        return post("account/verify", object({{"email", email}, {"ticket", t}, {"code", c}, {"remember", false}}))
            .status;
    };
    // Changes only the first digit, wrapping 9 to 0, so 934567 becomes 034567. The result keeps
    // six digits and is sure to differ from the current code.
    std::string wrong = totpCode(user.secret, now());
    wrong[0] = char('0' + (wrong[0] - '0' + 1) % 10);
    EXPECT_EQ(code(user.email, ticket, wrong), 401) << "wrong code";
    // The status tells which part was refused: 403 for the ticket, 401 for the code. Fresh codes
    // are sent with the bad tickets, so the code cannot be the cause.
    EXPECT_EQ(code(user.email, std::string(64, 'a'), freshCode(user)), 403) << "unknown ticket";
    EXPECT_EQ(code(other.email, ticket, freshCode(other)), 403) << "ticket of another address";
    EXPECT_EQ(code(user.email, ticket, "12345"), 401) << "five digits";
    // Kept in a variable because the same code is sent twice more below.
    const std::string good = freshCode(user);
    EXPECT_EQ(code(user.email, ticket, good), 200);
    // The ticket is spent, and so is the code, even with a new ticket.
    EXPECT_EQ(code(user.email, ticket, good), 403);
    // A new ticket takes the spent one out of the picture, so this 401 is about the used code.
    EXPECT_EQ(code(user.email, challenge(user), good), 401);
}

TEST_F(SignIn, CodeWithinOneStepOfDrift) {
    const User user = addUser("drift@example.com");
    // The cases' password hashes take long on a loaded machine: the real clock must not cross a step meanwhile.
    freeze();
    advance(120);
    // Taken once after the freeze, so every case is measured from the same moment.
    const std::int64_t t = now();
    struct Case {
        // Offsets are multiples of the 30-second step, so they move by whole steps wherever `t`
        // lies within its own: -60 is two steps back and refused, -30 and 30 are neighbours and
        // accepted, 90 is three steps ahead and refused.
        std::int64_t offset;
        int status;
    } cases[] = {{-60, 401}, {-30, 200}, {0, 200}, {30, 200}, {90, 401}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.offset);
        // Later steps first would spend the earlier ones; each case starts from a new account.
        const User fresh = addUser("drift" + std::to_string(c.offset + 100) + "@example.com");
        const std::string ticket = challenge(fresh);
        const std::string code = totpCode(fresh.secret, t + c.offset);
        EXPECT_EQ(post("account/verify",
                       object({{"email", fresh.email}, {"ticket", ticket}, {"code", code}, {"remember", false}}))
                      .status,
                  c.status);
    }
}

TEST_F(SignIn, ChallengeExpires) {
    const User user = addUser("slow@example.com");
    const std::string ticket = challenge(user);
    // One second beyond the challenge lifetime of 300. The 403 below is the answer for a ticket; a
    // bad code would give 401.
    advance(301);
    const Reply reply = verify(user, ticket, false);
    EXPECT_EQ(reply.status, 403);
}

TEST_F(SignIn, GrantedSessionFieldsAndCookies) {
    for (const bool remember : {false, true}) {
        SCOPED_TRACE(remember);
        const User user = addUser(std::string(remember ? "keep" : "forget") + "@example.com");
        const Reply reply = verify(user, challenge(user), remember);
        ASSERT_EQ(reply.status, 200);
        EXPECT_EQ(reply.body.find("token")->string().size(), 64u);
        // In minutes: 120 seconds of idle time divided by 60.
        EXPECT_EQ(reply.body.find("idle")->integer(), 2);
        EXPECT_FALSE(reply.body.find("admin")->boolean());
        EXPECT_EQ(reply.body.find("remembered")->boolean(), remember);
        EXPECT_EQ(reply.body.find("days")->integer(), 3);
        // Without `remember` no cookie may be set at all, and the checks below would index an
        // empty list.
        if (!remember) {
            EXPECT_TRUE(reply.cookies.empty());
            continue;
        }
        // Stops the test before the two elements are read. The device cookie is expected first,
        // the session cookie second.
        ASSERT_EQ(reply.cookies.size(), 2u);
        EXPECT_TRUE(std::regex_match(reply.cookies[0], deviceCookie)) << reply.cookies[0];
        EXPECT_TRUE(std::regex_match(reply.cookies[1], sessionCookie)) << reply.cookies[1];
    }
    const User admin = addUser("admin@example.com", true, true);
    EXPECT_TRUE(verify(admin, challenge(admin), false).body.find("admin")->boolean());
}

TEST_F(SignIn, RememberedDeviceSkipsTheCode) {
    const User user = addUser("mac@example.com");
    const Reply first = verify(user, challenge(user), true);
    const std::string device = cookieValue(first.cookies, "__Host-tess-device");
    const std::string oldSession = cookieValue(first.cookies, "__Host-tess-session");
    // Sends the device cookie alone; the remembered session plays no part in a login.
    const auto login = [&](const std::string &password, const std::string &cookie) {
        return post("account/login", object({{"email", user.email}, {"password", password}}), {},
                    {{"Cookie", "__Host-tess-device=" + cookie}});
    };

    // The answer has the shape of a finished code step: a token and no challenge.
    const Reply again = login(user.password, device);
    ASSERT_EQ(again.status, 200);
    EXPECT_EQ(again.body.find("challenge"), nullptr);
    EXPECT_EQ(again.body.find("token")->string().size(), 64u);
    EXPECT_TRUE(again.body.find("remembered")->boolean());
    EXPECT_EQ(again.body.find("days")->integer(), 3);
    EXPECT_FALSE(again.body.find("admin")->boolean());
    EXPECT_TRUE(again.body.find("idle")->isInteger());
    // Only the session cookie is issued anew; the browser goes on using the device cookie it has.
    ASSERT_EQ(again.cookies.size(), 1u);
    EXPECT_TRUE(std::regex_match(again.cookies[0], sessionCookie));
    // The new remembered session replaces the old one.
    EXPECT_EQ(resume(device, oldSession).status, 401);
    EXPECT_EQ(resume(device, cookieValue(again.cookies, "__Host-tess-session")).status, 200);

    EXPECT_EQ(login("wrong password", device).status, 401) << "the password is still checked";
    const User other = addUser("other@example.com");
    // The other account's password is right, so the service falls back to the code step instead of
    // refusing the login.
    const Reply foreign = post("account/login", object({{"email", other.email}, {"password", other.password}}), {},
                               {{"Cookie", "__Host-tess-device=" + device}});
    EXPECT_NE(foreign.body.find("challenge"), nullptr) << "a device remembered for another account";
    // One second past the three days. The password is still right, so what comes back is a
    // challenge, not a 401.
    advance(3 * 24 * 3600 + 1);
    const Reply expired = login(user.password, device);
    EXPECT_NE(expired.body.find("challenge"), nullptr);
    EXPECT_EQ(expired.body.find("token"), nullptr);
}

TEST_F(SignIn, ResumeWithBothCookies) {
    const User user = addUser("resume@example.com");
    const Reply first = verify(user, challenge(user), true);
    const std::string device = cookieValue(first.cookies, "__Host-tess-device");
    const std::string session = cookieValue(first.cookies, "__Host-tess-session");

    // Both cookies are valid at this point, so the missing header alone causes the refusal.
    EXPECT_EQ(resume(device, session, false).status, 403) << "without X-Tess-Resume";
    // Here and in the next line one cookie is replaced by an unknown value of the same length
    // while the other stays valid, which shows that neither is enough by itself.
    EXPECT_EQ(resume(device, std::string(184, '0')).status, 401);
    EXPECT_EQ(resume(std::string(64, '0'), session).status, 401);
    // Also shows that the three refused attempts above left the remembered session usable.
    const Reply resumed = resume(device, session);
    ASSERT_EQ(resumed.status, 200);
    EXPECT_EQ(resumed.body.find("seconds")->integer(), 120);
    EXPECT_TRUE(resumed.body.find("remembered")->boolean());
    EXPECT_FALSE(resumed.body.find("admin")->boolean());
    const std::string token = resumed.body.find("token")->string();
    // Proves that the token from the resume works as a session and belongs to the same account.
    EXPECT_EQ(post("account/me", Json::object(), token).body.find("email")->string(), user.email);
    // Signing out of the resumed session ends the remembered session it rests on.
    EXPECT_EQ(post("account/logout", Json::object(), token).status, 200);
    EXPECT_EQ(resume(device, session).status, 401);
}

TEST_F(SignIn, SessionIdleLifetime) {
    const User user = signIn(addUser("idle@example.com"));
    // Created while the session is alive, so that the last check can use a real project path.
    const std::string project = createProject(user, "hybrid");
    // The exact second counts below hold only while the clock stands still between the `advance`
    // calls.
    freeze();
    EXPECT_EQ(post("account/activity", Json::object(), user.token).body.find("seconds")->integer(), 120);
    EXPECT_EQ(post("account/remaining", Json::object(), user.token).body.find("seconds")->integer(), 120);
    advance(100);
    // 120 - 100 leaves 20. Asking for the remaining time does not extend the session; the
    // `activity` call that follows sets it back to 120.
    EXPECT_EQ(post("account/remaining", Json::object(), user.token).body.find("seconds")->integer(), 20);
    EXPECT_EQ(post("account/activity", Json::object(), user.token).body.find("seconds")->integer(), 120);
    advance(100);
    // 200 seconds have passed since the freeze but only 100 since the last activity, so 20 are
    // left.
    EXPECT_EQ(post("account/me", Json::object(), user.token).status, 200) << "activity extended the session";
    // Makes it 121 seconds since the last activity. The `account/me` request just before does not
    // count as activity, or the session would still be alive.
    advance(21);
    for (const char *path : {"account/me", "account/remaining", "account/activity", "account/workspaces"})
        EXPECT_EQ(post(path, Json::object(), user.token).status, 401) << path;
    EXPECT_EQ(post("protected/" + project + "/status", Json::object(), user.token).status, 401);
}

TEST_F(SignIn, TokensThatAreNotSessions) {
    const User user = signIn(addUser("out@example.com"));
    EXPECT_EQ(post("account/logout", Json::object(), user.token).status, 200);
    // A token that was signed out, an empty one, an unknown one of the right length and one that
    // is not hexadecimal all get the same answer.
    for (const std::string &token : {user.token, std::string(), std::string(64, 'f'), std::string("not hex")})
        EXPECT_EQ(post("account/workspaces", Json::object(), token).status, 401) << token;
}

TEST_F(SignIn, TooManyFailuresForOneAddress) {
    // Keeps the failures close together in time, so none of them can age out before the checks.
    freeze();
    const User user = addUser("target@example.com");
    const User bystander = addUser("bystander@example.com");
    // Three failures reach `failureLimit`. They are still answered 401 themselves; the refusal
    // starts with the next request, even with the right password.
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(post("account/login", object({{"email", user.email}, {"password", "guess"}})).status, 401);
    EXPECT_EQ(post("account/login", object({{"email", user.email}, {"password", user.password}})).status, 429);
    // The address is compared without regard to case, so other spelling does not start a new
    // count.
    EXPECT_EQ(post("account/login", object({{"email", "TARGET@example.com"}, {"password", user.password}})).status,
              429);
    // Password failures close the code step as well. The limit comes before the ticket, since an
    // unknown ticket would otherwise give 403.
    EXPECT_EQ(
        post("account/verify",
             object({{"email", user.email}, {"ticket", std::string(64, 'a')}, {"code", "123456"}, {"remember", false}}))
            .status,
        429);
    // Another account signing in from the same machine is not held up by these failures.
    EXPECT_EQ(post("account/login", object({{"email", bystander.email}, {"password", bystander.password}})).status,
              200);
    advance(15 * 60 + 1);
    EXPECT_EQ(post("account/login", object({{"email", user.email}, {"password", user.password}})).status, 200);
}

// Logins for one address, all sent at once on their own connections; answers in the order of the passwords.
// A handful at a time: the server's listen queue is short, and more would test the kernel instead.
std::vector<int> burst(int port, const std::string &email, const std::vector<std::string> &passwords) {
    // Works as a starting gate: each thread prepares its client and body, then waits until
    // `set_value` opens the gate for all of them.
    std::promise<void> go;
    // Shared, because a plain future cannot be copied into several threads.
    const std::shared_future<void> start = go.get_future().share();
    std::vector<std::future<int>> answers;
    // `std::launch::async` gives each request a thread of its own; a deferred task would run only
    // inside `get`, one after another. The lambda copies what it uses, so no thread depends on the
    // loop variable.
    for (const std::string &password : passwords)
        answers.push_back(std::async(std::launch::async, [=] {
            httplib::Client client("127.0.0.1", port);
            // Generous, since several password checks run at the same time and may be slow.
            client.set_read_timeout(30, 0);
            const std::string body = object({{"email", email}, {"password", password}}).dump();
            start.wait();
            const auto result = client.Post("/v1/account/login", body, "application/json");
            // 0 marks a request that got no answer; it equals no status the tests expect, so a
            // lost connection shows up as a failure.
            return result ? result->status : 0;
        }));
    // Must come before the first `get`, which would otherwise wait for threads that are themselves
    // waiting.
    go.set_value();
    std::vector<int> statuses;
    // Collected in the order the requests were created, so `statuses[i]` belongs to `passwords[i]`
    // whichever finished first.
    for (auto &answer : answers)
        statuses.push_back(answer.get());
    return statuses;
}

// Checks under way are limited on their own; every completed failure counts.
TEST_F(SignIn, ParallelGuessesCountOnceSettled) {
    freeze();
    const User user = addUser("burst@example.com");
    const std::vector<int> statuses = burst(service_->port(), user.email, std::vector<std::string>(5, "guess"));
    // How many of the five are checked depends on timing, but at least as many as the limit of 3
    // must be. The sum below then demands that the others were refused with 429 and none was lost.
    EXPECT_GE(std::count(statuses.begin(), statuses.end(), 401), 3) << ::testing::PrintToString(statuses);
    EXPECT_EQ(std::count(statuses.begin(), statuses.end(), 401) + std::count(statuses.begin(), statuses.end(), 429), 5)
        << ::testing::PrintToString(statuses);
    // At least three failures have been counted by now, so the right password is refused too.
    EXPECT_EQ(post("account/login", object({{"email", user.email}, {"password", user.password}})).status, 429);
}

TEST_F(SignIn, RightPasswordAmongParallelGuessesBelowTheLimit) {
    freeze();
    const User user = addUser("mixed@example.com");
    // Three requests stay within the limit, so all of them are checked and none may be answered
    // 429.
    const std::vector<int> statuses = burst(service_->port(), user.email, {"guess one", user.password, "guess two"});
    EXPECT_EQ(statuses, (std::vector<int>{401, 200, 401}));
    // Both guesses count once they are settled.
    EXPECT_EQ(post("account/login", object({{"email", user.email}, {"password", "guess three"}})).status, 401);
    // The two guesses of the burst and "guess three" make three failures. The successful login
    // among them has not cleared the count.
    EXPECT_EQ(post("account/login", object({{"email", user.email}, {"password", user.password}})).status, 429);
}

// The client times the session from "idle": whole minutes it may count on, never more than the service keeps.
TEST_F(SignIn, IdleMinutesNeverOverstateTheSession) {
    // Minutes are rounded down, so 119 seconds give 1 and 120 give 2; 30 seconds give 1, not 0.
    struct Case {
        std::int64_t seconds;
        std::int64_t minutes;
    } cases[] = {{30, 1}, {60, 1}, {90, 1}, {119, 1}, {120, 2}, {15 * 60, 15}};
    int n = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.seconds);
        // Replaces the fixture's 120 seconds with the value of this case; the running number gives
        // each case an address of its own.
        restart([&](Options &o) { o.sessionIdle = c.seconds; });
        const User user = addUser("idle" + std::to_string(n++) + "@example.com");
        // Remembered, because the login and the resume below need its device cookie.
        const Reply verified = verify(user, challenge(user), true);
        ASSERT_EQ(verified.status, 200);
        EXPECT_EQ(verified.body.find("idle")->integer(), c.minutes) << "code step";
        const std::string device = cookieValue(verified.cookies, "__Host-tess-device");
        const Reply login = post("account/login", object({{"email", user.email}, {"password", user.password}}), {},
                                 {{"Cookie", "__Host-tess-device=" + device}});
        ASSERT_EQ(login.status, 200);
        EXPECT_EQ(login.body.find("idle")->integer(), c.minutes) << "remembered device";
        // Uses the session cookie of the login, which has replaced the one from the code step.
        const Reply resumed = resume(device, cookieValue(login.cookies, "__Host-tess-session"));
        ASSERT_EQ(resumed.status, 200);
        EXPECT_EQ(resumed.body.find("idle")->integer(), c.minutes) << "resume";
        // Unlike `idle`, this is the exact number of seconds.
        EXPECT_EQ(resumed.body.find("seconds")->integer(), c.seconds);
    }
}

// Whatever is wrong with the body, a caller without a session learns only that: 401 on every path that needs one.
TEST_F(SignIn, EveryPathChecksTheSessionBeforeTheBody) {
    const User owner = signIn(addUser("owner@example.com"));
    const std::string project = createProject(owner, "hybrid");
    const User expired = signIn(addUser("expired@example.com"));
    // One second past the idle limit. It ends the owner's session too, but only the token of
    // `expired` is used below.
    advance(121);
    const std::string item(32, 'a');
    const std::string issuer(64, 'b');
    // A well-formed body. The entries below change a copy of it, made by `Json(asset)`, so one
    // entry's values do not leak into the next.
    const Json asset = object({{"item", item}, {"kind", "context"}, {"issuer", issuer}, {"revision", 1}});
    // Bodies that a signed-in caller would have refused, each for what the handler used to check first.
    const std::map<std::string, std::vector<Json>> invalid = {
        {"account/create",
         {object({{"storage", "shared"}, {"project_label", "x"}}),
          object({{"storage", "hybrid"}, {"project_label", ""}})}},
        {"account/invite", {object({{"tenant", project}, {"email", "not an address"}})}},
        {"account/folder", {object({{"tenant", project}, {"name", "   "}})}},
        {"publish", {Json(asset).set("item", "ABC").set("signature", "")}},
        {"backup", {Json(asset).set("consent", false).set("payload", "not base64!").set("signature", "")}},
        {"send",
         {Json(asset)
              .set("recipient", item)
              .set("device", std::string(128, 'c'))
              .set("challenge", std::string(64, 'd'))
              .set("payload", toBase64(std::string(45000, 'p')))
              .set("signature", "")}},
        {"pull",
         {Json(asset).set("recipient", "nobody").set("device", "none").set("challenge", "x").set("signature", "")}},
    };
    // Taken from the service's own route tables, so a route added to one of them is covered
    // without touching this test. The three paths left out are the ones that serve callers who
    // have no session yet.
    std::vector<std::string> paths;
    for (const auto &family : {signInRoutes(), projectRoutes(), directoryRoutes()})
        for (const Route &route : family)
            if (std::string(route.path) != "account/login" && std::string(route.path) != "account/verify" &&
                std::string(route.path) != "account/resume")
                paths.push_back(route.path);
    // These routes are listed without their prefix and need a project in the path; the project
    // exists, so it cannot be the reason for a refusal.
    for (const Route &route : protectedRoutes())
        paths.push_back(std::string("protected/") + project + "/" + route.path);
    for (const std::string &path : paths) {
        // The last segment of the path: `protected/P/publish` gives `publish`, which is a key of
        // `invalid`. Account paths are matched by their full text instead, such as
        // `account/create`.
        const std::string name = path.substr(path.rfind('/') + 1);
        // Every path gets at least an empty body and one whose `tenant` has the wrong type.
        std::vector<Json> bodies{Json::object(), object({{"tenant", 7}})};
        for (const auto &[key, extra] : invalid)
            if (key == name || key == path)
                bodies.insert(bodies.end(), extra.begin(), extra.end());
        // A token that was never issued, one that has expired, and none. The failure message cuts
        // the body at 80 characters, as one payload is built from 45000 bytes.
        for (const std::string &token : {std::string(64, 'f'), expired.token, std::string()})
            for (const Json &body : bodies)
                EXPECT_EQ(post(path, body, token).status, 401) << path << " " << body.dump().substr(0, 80);
    }
}

TEST_F(SignIn, WrongCodesCountAsFailures) {
    freeze();
    const User user = addUser("codes@example.com");
    const std::string ticket = challenge(user);
    const Json wrong = object({{"email", user.email}, {"ticket", ticket}, {"code", "000000"}, {"remember", false}});
    // The same ticket is used each time: a wrong code does not spend it, or the second try would
    // give 403.
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(post("account/verify", wrong).status, 401);
    // The request is unchanged, so only the count of three failures turns 401 into 429.
    const Reply refused = post("account/verify", wrong);
    EXPECT_EQ(refused.status, 429);
    EXPECT_EQ(refused.retryAfter, "1");
    // A wait, not a lock: once it has passed, the right code signs in.
    EXPECT_EQ(verify(user, ticket, false).status, 200);
}

} // namespace
} // namespace tl::service::test
