// SPDX-License-Identifier: GPL-3.0-or-later
#include "Harness.h"

#include <regex>

#include <arpa/inet.h>
#include <httplib.h>

#include "Admin.h"
#include "Api.h"
#include "Secrets.h"

namespace tl::service::test {
namespace {

// Runs the service inside the test process and talks to it over loopback HTTP. SetUp() creates the
// store, fills options_, lets the fixture's configure() change them, and only then starts the
// service and connects http_. The helpers build on each other: team() signs in two users, creates
// a project and joins them through the same endpoints a client would use, while accounts and
// invitation keys go straight to the store through where(). The service reads its time from now(),
// so advance() affects a running service at once.
constexpr std::int64_t codeStep = 30;
constexpr time_t readTimeoutSeconds = 30; // above every relay wait the tests use
constexpr const char *testPassword = "correct horse battery";

// The request headers, with the bearer token when there is one.
httplib::Headers authorization(const std::string &token) {
    httplib::Headers headers;
    // Without a token no Authorization field is sent, so calls before sign-in can use the same
    // helpers.
    if (!token.empty())
        headers.emplace("Authorization", "Bearer " + token);
    return headers;
}

// The status, the JSON body (a failure when it is not JSON) and the Set-Cookie fields of an answer.
Reply toReply(const httplib::Response &response) {
    Reply reply;
    reply.status = response.status;
    // A body that is not JSON fails the test but does not stop it; the status and fields are still
    // returned.
    try {
        reply.body = Json::parse(response.body);
    } catch (const JsonError &) {
        ADD_FAILURE() << "Answer is not JSON: " << response.body;
    }
    // Each Set-Cookie field is an entry of its own here, so several cookies in one answer are all
    // kept.
    for (const auto &[name, value] : response.headers)
        if (name == "Set-Cookie")
            reply.cookies.push_back(value);
        else if (name == "Retry-After")
            reply.retryAfter = value;
    return reply;
}

} // namespace

Json object(std::initializer_list<std::pair<const char *, Json>> members) {
    Json out = Json::object();
    for (const auto &[name, value] : members)
        out.set(name, value);
    return out;
}

std::string cookieValue(const std::vector<std::string> &cookies, const std::string &name) {
    // The equals sign is part of the match, so looking for "sid" does not find "sid2=x". In
    // "sid=abc; Path=/" the semicolon is at 7, and 7 - 3 - 1 gives the three characters "abc".
    // Without a semicolon the count becomes huge and substr stops at the end of the field. An
    // empty result means no such cookie, or one with an empty value.
    for (const std::string &cookie : cookies)
        if (cookie.rfind(name + "=", 0) == 0)
            return cookie.substr(name.size() + 1, cookie.find(';') - name.size() - 1);
    return {};
}

void ServiceTest::SetUp() {
    TL_REQUIRE_STORE();
    ASSERT_TRUE(dir_.isValid());
    store_ = std::make_unique<TestStore>();
    options_.data = data();
    options_.database = store_->uri();
    // The clock refers to this fixture, so the service must be gone before the fixture is.
    options_.clock = [this] { return now(); };
    // Comes after the defaults, so a fixture can override them, and before the service is built
    // from the options.
    configure(options_);
    service_ = std::make_unique<Service>(options_);
    const int port = service_->start();
    http_ = std::make_unique<httplib::Client>("127.0.0.1", port);
    http_->set_read_timeout(readTimeoutSeconds, 0);
}

void ServiceTest::TearDown() {
    // Client, service, store: each is released before what it depends on.
    http_.reset();
    service_.reset();
    store_.reset();
}

void ServiceTest::restart(const std::function<void(Options &)> &change) {
    // The old service is destroyed before the new one is built on the same data and store. Changes
    // add up in options_ over several restarts, and the clock keeps its offset. The client is made
    // anew because the port may differ.
    http_.reset();
    service_.reset();
    change(options_);
    service_ = std::make_unique<Service>(options_);
    const int port = service_->start();
    http_ = std::make_unique<httplib::Client>("127.0.0.1", port);
    http_->set_read_timeout(readTimeoutSeconds, 0);
}

Reply ServiceTest::postRaw(const std::string &path, const std::string &body, const std::string &token) {
    const auto result = http_->Post(("/v1/" + path).c_str(), authorization(token), body, "application/json");
    // Unlike post(), a missing answer is not a failure here: the caller gets status 0 and judges
    // it.
    if (!result)
        return {};
    return toReply(*result);
}

Reply ServiceTest::post(const std::string &path, const Json &body, const std::string &token,
                        const std::map<std::string, std::string> &extra) {
    httplib::Headers headers = authorization(token);
    for (const auto &[name, value] : extra)
        headers.emplace(name, value);
    const auto result = http_->Post(("/v1/" + path).c_str(), headers, body.dump(), "application/json");
    if (!result) {
        ADD_FAILURE() << "No answer from " << path;
        return {};
    }
    return toReply(*result);
}

Reply ServiceTest::postFrom(const std::string &address, const std::string &path, const Json &body,
                            const std::map<std::string, std::string> &extra) {
    httplib::Client client("127.0.0.1", service_->port());
    client.set_read_timeout(readTimeoutSeconds, 0);
    // Runs on the new socket before it connects, which is when the source address can still be
    // chosen. The port stays zero, so the system picks a free one.
    client.set_socket_options([address](socket_t socket) {
        sockaddr_in from{};
        from.sin_family = AF_INET;
        inet_pton(AF_INET, address.c_str(), &from.sin_addr);
        if (::bind(socket, reinterpret_cast<const sockaddr *>(&from), sizeof from) != 0)
            ADD_FAILURE() << "Cannot connect from " << address;
    });
    httplib::Headers headers(extra.begin(), extra.end());
    const auto result = client.Post(("/v1/" + path).c_str(), headers, body.dump(), "application/json");
    if (!result) {
        ADD_FAILURE() << "No answer from " << path << " to " << address;
        return {};
    }
    return toReply(*result);
}

User ServiceTest::addUser(const std::string &email, bool authenticator, bool admin) {
    // Writes the account directly to the store, not through a request. The user has no token until
    // signIn().
    const Authenticator created = addAccount(where(), email, testPassword, admin, authenticator);
    return {email, testPassword, created.secret, {}};
}

std::string ServiceTest::freshCode(const User &user) {
    // This moves the clock for the whole service, so each verify() or signIn() costs 30 seconds of
    // test time; team() therefore moves it by 60. Tests that count waits must allow for that.
    advance(codeStep);
    return totpCode(user.secret, now());
}

std::string ServiceTest::challenge(const User &user) {
    const Reply reply = post("account/login", object({{"email", user.email}, {"password", user.password}}));
    EXPECT_EQ(reply.status, 200);
    const Json *ticket = reply.body.find("challenge");
    return ticket && ticket->isString() ? ticket->string() : std::string();
}

Reply ServiceTest::verify(const User &user, const std::string &ticket, bool remember) {
    return post("account/verify",
                object({{"email", user.email}, {"ticket", ticket}, {"code", freshCode(user)}, {"remember", remember}}));
}

// Works on a copy: the caller must keep the returned user, as only that one carries the token.
User ServiceTest::signIn(User user) {
    const Reply reply = verify(user, challenge(user), false);
    EXPECT_EQ(reply.status, 200);
    const Json *token = reply.body.find("token");
    user.token = token && token->isString() ? token->string() : std::string();
    return user;
}

std::string ServiceTest::createProject(const User &owner, const std::string &mode, const std::string &name) {
    Json body = object({{"storage", mode}});
    // The field that carries the name depends on the storage mode.
    body.set(mode == "legacy" ? "name" : "project_label", name);
    const Reply reply = post("account/create", body, owner.token);
    EXPECT_EQ(reply.status, 200);
    const Json *id = reply.body.find("id");
    return id && id->isString() ? id->string() : std::string();
}

std::string ServiceTest::keyFor(const std::string &email) {
    std::string key;
    // There is no early exit: with several pending invitations for one address the last one listed
    // wins. Empty when there is none.
    for (const Letter &letter : pendingInvitations(where(), now()))
        if (letter.email == normalEmail(email))
            key = letter.key;
    return key;
}

std::string ServiceTest::join(const User &owner, const User &member, const std::string &project) {
    EXPECT_EQ(post("account/invite", object({{"tenant", project}, {"email", member.email}}), owner.token).status, 200);
    // The key must be fetched between the two requests, while the invitation is still pending.
    const std::string key = keyFor(member.email);
    EXPECT_FALSE(key.empty());
    EXPECT_EQ(post("account/accept", object({{"ticket", key}}), member.token).status, 200);
    return key;
}

Json ServiceTest::status(const User &user, const std::string &project) {
    const Reply reply = post("protected/" + project + "/status", Json::object(), user.token);
    EXPECT_EQ(reply.status, 200);
    return reply.body;
}

Team ServiceTest::team(const std::string &mode) {
    Team t;
    t.owner = signIn(addUser("owner@example.com"));
    t.member = signIn(addUser("member@example.com"));
    t.project = createProject(t.owner, mode);
    join(t.owner, t.member, t.project);
    // Asked only after join(), when both users belong to the project.
    t.ownerPerson = status(t.owner, t.project).find("person")->string();
    t.memberPerson = status(t.member, t.project).find("person")->string();
    return t;
}

} // namespace tl::service::test
