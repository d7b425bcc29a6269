// SPDX-License-Identifier: GPL-3.0-or-later
// Sign-in limits: failures slow the address they come from, never an owner signing in from elsewhere.
#include <future>

#include "Address.h"
#include "Harness.h"
#include "Limits.h"
#include "Secrets.h"

namespace tl::service::test {
namespace {

// Signs in from many loopback addresses and checks which attempts are answered, refused or told to
// wait. The table test runs each case as a list of steps against one service, with the clock
// frozen and moved only by the steps, so every Retry-After value is exact. A second test sends
// logins at the same moment through burst() to tell the limit on simultaneous sign-ins from the
// limit on failures. The last one checks how the client address is derived from the peer and
// X-Forwarded-For, with no service involved.
constexpr const char *proxy = "127.0.0.9";
constexpr int ceiling = 12;

class SignInLimits : public ServiceTest {
protected:
    void configure(Options &options) override {
        // The first five failures from an address are answered 401; the attempt after them is the
        // first to be refused.
        options.failureLimit = 5;
        options.accountFailureLimit = ceiling;
        options.signInsAtOnce = 4;
        options.trustedProxies = {proxy};
        // Done before the service starts, so it sees no ticking clock at all.
        freeze();
    }

    Reply login(const std::string &from, const std::string &forwarded, const User &user, bool right) {
        std::map<std::string, std::string> headers;
        if (!forwarded.empty())
            headers.emplace("X-Forwarded-For", forwarded);
        return postFrom(from, "account/login",
                        object({{"email", user.email}, {"password", right ? user.password : "a wrong guess"}}),
                        headers);
    }

    // Password and code, both from the same client.
    Reply signInFrom(const std::string &from, const std::string &forwarded, const User &user) {
        // When the password step gives no ticket, its reply is returned as it is, so the caller
        // sees that status. The code is taken for the current time without freshCode(), which
        // would move the clock by 30 seconds and upset the waits.
        const Reply first = login(from, forwarded, user, true);
        const Json *ticket = first.body.find("challenge");
        if (first.status != 200 || !ticket)
            return first;
        std::map<std::string, std::string> headers;
        if (!forwarded.empty())
            headers.emplace("X-Forwarded-For", forwarded);
        return postFrom(from, "account/verify",
                        object({{"email", user.email},
                                {"ticket", ticket->string()},
                                {"code", totpCode(user.secret, now())},
                                {"remember", false}}),
                        headers);
    }
};

// One step of a case: `times` attempts from one client, each answered `status` (with Retry-After `wait` when
// refused), after moving the clock by `advance`. A right password is followed by the code: the whole
// sign-in must pass.
struct Step {
    const char *from;
    // Empty means that no X-Forwarded-For field is sent.
    const char *forwarded;
    bool right;
    int times;
    int status;
    const char *wait;
    // Applied once before the first attempt of the step, not between its repetitions.
    std::int64_t advance = 0;
};

TEST_F(SignInLimits, CaseTable) {
    struct Case {
        const char *name;
        std::vector<Step> steps;
    };
    // Five failures from one address cost a wait of 1 second, and each further failure doubles it:
    // 2, 4, 8, 16, 32, then 60 in place of 64. Refused attempts do not count, as the wait of 2
    // shows 1 a second later. In the ceiling case 3 addresses with 4 failures each make 12; from
    // then on the wait runs from the first failure, so 4 failures give 8 and a single one gives 1.
    // The untrusted peer reaches its five failures as 1 + 1 + 3 under three forwarded addresses.
    const Case cases[] = {
        {"failures from another address do not refuse the owner",
         {{"127.0.0.2", "", false, 5, 401, ""},
          {"127.0.0.2", "", false, 1, 429, "1"},
          {"127.0.0.2", "", true, 1, 429, "1"},
          {"127.0.0.1", "", true, 1, 200, ""}}},
        {"the delay doubles with each failure, up to a minute",
         {{"127.0.0.3", "", false, 5, 401, ""},
          {"127.0.0.3", "", false, 1, 429, "1"},
          {"127.0.0.3", "", false, 1, 401, "", 1},
          {"127.0.0.3", "", false, 1, 429, "2"},
          {"127.0.0.3", "", false, 1, 429, "1", 1},
          {"127.0.0.3", "", false, 1, 401, "", 1},
          {"127.0.0.3", "", false, 1, 429, "4"},
          {"127.0.0.3", "", false, 1, 401, "", 4},
          {"127.0.0.3", "", false, 1, 401, "", 8},
          {"127.0.0.3", "", false, 1, 401, "", 16},
          {"127.0.0.3", "", false, 1, 401, "", 32},
          {"127.0.0.3", "", false, 1, 429, "60"},
          {"127.0.0.3", "", false, 1, 401, "", 60},
          {"127.0.0.3", "", false, 1, 429, "60"},
          {"127.0.0.3", "", true, 1, 200, "", 60}}},
        {"past the account's ceiling every address that failed waits, a clean one does not",
         {{"127.0.0.10", "", false, 4, 401, ""},
          {"127.0.0.11", "", false, 4, 401, ""},
          {"127.0.0.12", "", false, 4, 401, ""},
          {"127.0.0.10", "", false, 1, 429, "8"},
          {"127.0.0.13", "", false, 1, 401, ""},
          {"127.0.0.13", "", true, 1, 429, "1"},
          {"127.0.0.1", "", true, 1, 200, ""}}},
        {"behind a trusted proxy the forwarded address counts",
         {{proxy, "192.0.2.1", false, 5, 401, ""},
          {proxy, "192.0.2.1", true, 1, 429, "1"},
          {proxy, "192.0.2.1, 127.0.0.9", true, 1, 429, "1"},
          {proxy, "192.0.2.2", true, 1, 200, ""}}},
        {"a forwarded address from an untrusted peer is not believed",
         {{"127.0.0.4", "198.51.100.1", false, 1, 401, ""},
          {"127.0.0.4", "198.51.100.2", false, 1, 401, ""},
          {"127.0.0.4", "198.51.100.3", false, 3, 401, ""},
          {"127.0.0.4", "198.51.100.9", true, 1, 429, "1"},
          {"127.0.0.5", "198.51.100.1", true, 1, 200, ""}}},
    };
    int n = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // A new account per case keeps account failures apart. Address failures are not reset
        // between cases, so a new case needs addresses that have not failed in another one.
        const User user = addUser("case" + std::to_string(++n) + "@example.com");
        int index = 0;
        for (const Step &step : c.steps) {
            SCOPED_TRACE("step " + std::to_string(index++));
            advance(step.advance);
            for (int i = 0; i < step.times; ++i) {
                // Only an expected success goes on to the code. A right password that must be
                // refused is already refused at the login step.
                const Reply reply = step.right && step.status == 200
                                        ? signInFrom(step.from, step.forwarded, user)
                                        : login(step.from, step.forwarded, user, step.right);
                EXPECT_EQ(reply.status, step.status) << reply.body.dump();
                // Also checks that answers other than 429 carry no Retry-After field.
                EXPECT_EQ(reply.retryAfter, step.wait);
                if (step.status == 200) {
                    EXPECT_NE(reply.body.find("token"), nullptr);
                } else if (step.status == 429) {
                    ASSERT_NE(reply.body.find("error"), nullptr);
                    // Both limits answer 429, so the message is what shows that failures were the
                    // reason.
                    EXPECT_EQ(reply.body.find("error")->string(), tooManyFailures);
                }
            }
        }
    }
}

// Logins of one account from one address, all sent at once on their own connections.
std::vector<Reply> burst(int port, const User &user, int count) {
    std::promise<void> go;
    // Every thread holds a copy of this future and waits on it with its client and body ready, so
    // the requests leave close together.
    const std::shared_future<void> start = go.get_future().share();
    std::vector<std::future<Reply>> answers;
    // The async policy is needed: a deferred task would run only inside get(), one after the
    // other.
    for (int i = 0; i < count; ++i)
        answers.push_back(std::async(std::launch::async, [=] {
            httplib::Client client("127.0.0.1", port);
            client.set_read_timeout(30, 0);
            const std::string body = object({{"email", user.email}, {"password", user.password}}).dump();
            start.wait();
            const auto result = client.Post("/v1/account/login", body, "application/json");
            Reply reply;
            // Without an answer the status stays 0, which the caller's check for 429 reports.
            if (result) {
                reply.status = result->status;
                reply.body = Json::parse(result->body);
            }
            return reply;
        }));
    // Must come before the first get(), which would otherwise wait for threads that are still held
    // back.
    go.set_value();
    std::vector<Reply> replies;
    for (auto &answer : answers)
        replies.push_back(answer.get());
    return replies;
}

TEST_F(SignInLimits, ConcurrentRightPasswordsAreNeverCountedAsFailures) {
    const User user = addUser("busy@example.com");
    // 16 logins against a limit of 4 at once.
    const std::vector<Reply> replies = burst(service_->port(), user, 16);
    int passed = 0;
    for (const Reply &reply : replies) {
        if (reply.status == 200) {
            ++passed;
            continue;
        }
        EXPECT_EQ(reply.status, 429);
        ASSERT_NE(reply.body.find("error"), nullptr);
        // A refusal must name the simultaneous limit. Were refusals counted as failures, more than
        // five of them would make the sign-in at the end wait.
        EXPECT_EQ(reply.body.find("error")->string(), tooManyAtOnce);
    }
    // A lower bound only: more can pass when earlier logins finish in time to free a place.
    EXPECT_GE(passed, options_.signInsAtOnce);
    // Nothing was counted against the address: it signs in at once, password and code.
    EXPECT_EQ(signInFrom("127.0.0.1", "", user).status, 200);
}

TEST(ClientAddress, ForwardedOnlyThroughTrustedProxies) {
    const std::vector<std::string> trusted = {"10.0.0.1", "10.0.0.2"};
    struct Case {
        const char *peer;
        const char *forwarded;
        const char *client;
    } cases[] = {
        {"192.0.2.5", "", "192.0.2.5"},
        {"192.0.2.5", "198.51.100.7", "192.0.2.5"},
        {"::ffff:192.0.2.5", "", "192.0.2.5"},
        {"10.0.0.1", "198.51.100.7", "198.51.100.7"},
        {"10.0.0.1", "203.0.113.1, 198.51.100.7", "198.51.100.7"},
        {"10.0.0.1", "203.0.113.1, 198.51.100.7, 10.0.0.2", "198.51.100.7"},
        {"10.0.0.1", "198.51.100.7,10.0.0.2", "198.51.100.7"},
        {"10.0.0.1", "not an address", "10.0.0.1"},
        {"10.0.0.1", "198.51.100.7, junk", "10.0.0.1"},
        {"10.0.0.1", "10.0.0.2", "10.0.0.2"},
        {"10.0.0.1", "2001:DB8::1", "2001:db8::1"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(clientAddress(c.peer, c.forwarded, trusted), c.client) << c.peer << " / " << c.forwarded;
    // An IPv6 client is counted by its first four groups, so changing the lower half of the
    // address does not start a new count. IPv4 addresses count in full.
    EXPECT_EQ(addressKey("2001:db8:1:2:3:4:5:6"), "2001:db8:1:2::/64");
    EXPECT_EQ(addressKey("192.0.2.5"), "192.0.2.5");
}

} // namespace
} // namespace tl::service::test
