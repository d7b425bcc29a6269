// SPDX-License-Identifier: GPL-3.0-or-later
// The account calls and their records, against a scripted server.

#include "Fixture.h"

using namespace Qt::Literals::StringLiterals;

namespace tl::test {
namespace {

// Two values of different length and letter, so that a device and a session put in each other's
// place would show.
const QString device64 = QString(64, u'd');
const QString session184 = QString(184, u'5');
const QString token = u"session-token"_s;

// An answer with a JSON body and one Set-Cookie header for each cookie, as cookies can't be joined
// into one header line.
ScriptedAnswer withCookies(QByteArray body, QList<QByteArray> cookies) {
    ScriptedAnswer answer = ScriptedAnswer::json(std::move(body));
    for (auto &cookie : cookies)
        answer.headers.append({"Set-Cookie"_ba, cookie});
    return answer;
}

// The attributes after the value are there on purpose: the tests expect the 64 characters alone,
// so reading must stop at the first semicolon.
QByteArray deviceCookie() { return "__Host-tess-device=" + device64.toLatin1() + "; Path=/; Secure"; }
QByteArray sessionCookie() { return "__Host-tess-session=" + session184.toLatin1() + "; Path=/; Secure"; }

struct ChallengeCase {
    const char *json;
    std::optional<Client::Challenge> expected; // nullopt: the answer does not decode
};

TEST(ChallengeRecord, EveryMemberIsOptionalButMustHaveItsType) {
    Client::Challenge both;
    both.token = u"t"_s;
    both.challenge = u"c"_s;
    Client::Challenge qr;
    qr.qr = u"otpauth"_s;
    Client::Challenge idle;
    idle.idle = 30;
    idle.days = 14;
    idle.admin = false;
    idle.remembered = true;
    // Null counts as left out and unknown members are ignored, but nothing is converted: "30" and
    // 1.5 are no idle time, and 1 is not true.
    const ChallengeCase cases[] = {
        {R"({"token":"t","challenge":"c"})", both},
        {R"({"qr":"otpauth","unknown":[1]})", qr},
        {R"({})", Client::Challenge{}},
        {R"({"idle":30,"days":14,"admin":false,"remembered":true,"qr":null})", idle},
        {R"({"idle":null})", Client::Challenge{}},
        {R"({"idle":"30"})", std::nullopt},
        {R"({"idle":1.5})", std::nullopt},
        {R"({"admin":"yes"})", std::nullopt},
        {R"({"token":7})", std::nullopt},
        {R"({"remembered":1})", std::nullopt},
    };
    for (const auto &row : cases) {
        SCOPED_TRACE(row.json);
        if (row.expected) {
            EXPECT_EQ(Client::Challenge::fromJson(json::parseObject(row.json)), *row.expected);
        } else {
            EXPECT_THROW(Client::Challenge::fromJson(json::parseObject(row.json)), DecodeError);
        }
    }
}

class Account : public ServiceTest {};

// A missing or null admin flag is not taken as false: without a clear answer the session is
// refused, even when a token is there. The refusal is made locally, with no request sent.
TEST_F(Account, MemberRefusesWithoutTokenOrAdminFlag) {
    for (const char *answer : {R"({"admin":false})", R"({"token":"t"})", R"({"token":"t","admin":null})"}) {
        SCOPED_TRACE(answer);
        const auto challenge = Client::Challenge::fromJson(json::parseObject(answer));
        EXPECT_EQ(failure(challenge.member()), u"Please sign in again."_s);
    }
    EXPECT_TRUE(server.requests().isEmpty());
}

TEST_F(Account, MemberGrantsTheSessionOfATeamAccount) {
    const auto challenge = Client::Challenge::fromJson(json::parseObject(R"({"token":"abc","admin":false})"));
    // Clients compare by value, so this shows that the granted client carries the token of the
    // answer.
    EXPECT_EQ(await(challenge.member()), Client{u"abc"_s});
    EXPECT_TRUE(server.requests().isEmpty());
}

// The session just opened is closed at the service before the refusal is shown. A logout that
// fails with 500 must not replace that message with its own.
TEST_F(Account, MemberLogsAnAdministratorOutBeforeRefusing) {
    const QString refusal = u"Use your team account here. Platform administrators sign in online."_s;
    for (int logoutStatus : {200, 500}) {
        SCOPED_TRACE(logoutStatus);
        // Clears the round before, so that the logout found below was sent in this one.
        server.forget();
        server.answer(u"account/logout"_s, ScriptedAnswer::json("{}", logoutStatus));
        const auto challenge = Client::Challenge::fromJson(json::parseObject(R"({"token":"adm","admin":true})"));
        EXPECT_EQ(failure(challenge.member()), refusal);
        const auto logout = server.last(u"account/logout"_s);
        ASSERT_TRUE(logout);
        EXPECT_EQ(logout->header("Authorization"), "Bearer adm");
        EXPECT_EQ(logout->body, "{}");
    }
}

TEST_F(Account, BeginPresentsTheRememberedDeviceAndKeepsTheNewSession) {
    server.answer(u"account/login"_s,
                  withCookies(R"({"token":"t","admin":false,"remembered":true})", {deviceCookie(), sessionCookie()}));
    // Filled with e where the answer's cookie has d, so the check below can tell which of the two
    // was kept.
    const SavedLogin saved{QString(64, u'e'), std::nullopt};
    const auto challenge = await(Client::begin(u"a@x"_s, u"pw"_s, saved));
    EXPECT_EQ(challenge.device, saved.device); // the remembered value, not the one the answer set
    EXPECT_EQ(challenge.resumeCookie, session184);
    const auto login = server.last(u"account/login"_s);
    ASSERT_TRUE(login);
    EXPECT_EQ(login->header("Cookie"), "__Host-tess-device=" + saved.device.toLatin1());
    // Nobody is signed in yet, so there is no token to send.
    EXPECT_FALSE(login->header("Authorization"));
    EXPECT_EQ(bodyOf(*login), (json::Object{{u"email"_s, u"a@x"_s}, {u"password"_s, u"pw"_s}}));
}

// An empty saved means a sign-in with no remembered device. The last two members are what the
// challenge must hold afterwards.
struct BeginCase {
    const char *name;
    QByteArray answer;
    QList<QByteArray> cookies;
    std::optional<SavedLogin> saved;
    std::optional<QString> device;
    std::optional<QString> resumeCookie;
};

// When the answer says remembered, device comes from the saved login and resumeCookie from the
// session cookie. The saved login here has a session too, yet without a cookie resumeCookie stays
// empty: the old session is not carried over. When the answer does not say remembered, cookies and
// saved login are ignored and the decoded "jd" and "jr" stay.
TEST_F(Account, BeginFillsCookieValuesOnlyForARememberedMac) {
    const SavedLogin saved{QString(64, u'e'), session184};
    const BeginCase cases[] = {
        {"remembered without cookies or saved login", R"({"remembered":true,"token":"t"})", {}, {}, {}, {}},
        {"remembered without cookies", R"({"remembered":true,"token":"t"})", {}, saved, saved.device, {}},
        {"not remembered keeps the decoded values",
         R"({"remembered":false,"device":"jd","resumeCookie":"jr"})",
         {sessionCookie()},
         saved,
         u"jd"_s,
         u"jr"_s},
        {"no remembered member", R"({"challenge":"c"})", {sessionCookie()}, {}, {}, {}},
    };
    for (const auto &row : cases) {
        SCOPED_TRACE(row.name);
        server.answer(u"account/login"_s, withCookies(row.answer, row.cookies));
        const auto challenge = await(Client::begin(u"a@x"_s, u"pw"_s, row.saved));
        EXPECT_EQ(challenge.device, row.device);
        EXPECT_EQ(challenge.resumeCookie, row.resumeCookie);
    }
}

// Here "device" and "resumeCookie" in the body count for nothing: without cookies both end up
// empty, though the answer says remembered. The token is still taken from the body.
TEST_F(Account, VerifyTakesCookieValuesOnlyFromSetCookie) {
    const QByteArray answer = R"({"token":"t","admin":false,"remembered":true,"device":"x","resumeCookie":"y"})";
    server.answer(u"account/verify"_s, ScriptedAnswer::json(answer));
    auto challenge = await(Client::verify(u"a@x"_s, u"ticket"_s, u"123456"_s, true));
    EXPECT_EQ(challenge.device, std::nullopt);
    EXPECT_EQ(challenge.resumeCookie, std::nullopt);
    EXPECT_EQ(challenge.token, u"t"_s);

    server.answer(u"account/verify"_s, withCookies(answer, {deviceCookie(), sessionCookie()}));
    // The last argument travels as "remember" in the request. It is false here while the answer
    // says remembered, and the cookie values are still taken.
    challenge = await(Client::verify(u"a@x"_s, u"ticket"_s, u"123456"_s, false));
    EXPECT_EQ(challenge.device, device64);
    EXPECT_EQ(challenge.resumeCookie, session184);

    // This is the second of the two calls, the one that sent remember as false.
    const auto verify = server.last(u"account/verify"_s);
    ASSERT_TRUE(verify);
    EXPECT_FALSE(verify->header("Cookie"));
    EXPECT_FALSE(verify->header("Authorization"));
    EXPECT_EQ(
        bodyOf(*verify),
        (json::Object{
            {u"email"_s, u"a@x"_s}, {u"ticket"_s, u"ticket"_s}, {u"code"_s, u"123456"_s}, {u"remember"_s, false}}));
}

// Storage modes are compared with case, so "Hybrid" is dropped like "quantum". Projects that are
// inactive or owned by others stay, and 3, 1, 2 shows that nothing is sorted.
TEST_F(Account, ListDropsUnknownStorageModesAndKeepsTheServiceOrder) {
    server.answer(u"account/workspaces"_s, ScriptedAnswer::json(R"([
        {"id":"ws-3","name":"C","storage":"cloud","owner":true,"active":true},
        {"id":"ws-9","name":"X","storage":"quantum","owner":false,"active":true},
        {"id":"ws-1","name":"A","storage":"legacy","owner":false,"active":false,"extra":1},
        {"id":"ws-2","name":"B","storage":"private","owner":false,"active":true},
        {"id":"ws-4","name":"D","storage":"Hybrid","owner":false,"active":true}])"));
    const auto list = await(Client{token}.list());
    QStringList ids;
    for (const auto &project : list)
        ids << project.id;
    EXPECT_EQ(ids, (QStringList{u"ws-3"_s, u"ws-1"_s, u"ws-2"_s}));
    // The members in order are id, name, storage, owner and active. The extra member in the answer
    // is ignored.
    EXPECT_EQ(list[1], (Project{u"ws-1"_s, u"A"_s, u"legacy"_s, false, false}));
}

// In the first answer the broken entry, which lacks "active", has a storage mode that would be
// dropped anyway. It still fails the list, so entries are decoded before they are filtered.
TEST_F(Account, ListFailsWholeOnOneMalformedEntry) {
    for (const QByteArray &answer : {R"([{"id":"ws-3","name":"C","storage":"cloud","owner":true,"active":true},
              {"id":"ws-9","name":"X","storage":"quantum","owner":false}])"_ba,
                                     R"([{"id":"ws-3","name":"C","storage":"cloud","owner":"yes","active":true}])"_ba,
                                     R"({"id":"ws-3"})"_ba, R"([1])"_ba, ""_ba}) {
        SCOPED_TRACE(answer.toStdString());
        server.answer(u"account/workspaces"_s, ScriptedAnswer::json(answer));
        EXPECT_THROW(await(Client{token}.list()), DecodeError);
    }
}

// Upper case sorts before lower case, A being 0x41 and a 0x61. The last two tell code points from
// UTF-16 units: U+1F600 is stored as D83D DE00, which by units would come before FFEE, but as a
// code point it is the larger and goes last.
TEST_F(Account, MembersComeOwnersFirstThenByCodePoints) {
    server.answer(u"account/members"_s, ScriptedAnswer::json(R"([
        {"email":"alice@x","owner":false},{"email":"bob@x","owner":true},{"email":"Alice@x","owner":false},
        {"email":"\ud83d\ude00@x","owner":false},{"email":"\uffee@x","owner":false}])"));
    const Project project{u"ws-7"_s, u"P"_s, u"hybrid"_s, true, true};
    const auto members = await(Client{token}.members(project));
    QStringList ids;
    for (const auto &member : members)
        ids << member.id();
    EXPECT_EQ(ids, (QStringList{u"owner:bob@x"_s, u"access:Alice@x"_s, u"access:alice@x"_s, u"access:\uffee@x"_s,
                                u"access:\U0001F600@x"_s}));
    const auto request = server.last(u"account/members"_s);
    ASSERT_TRUE(request);
    // Of the project only its id is sent, as "tenant".
    EXPECT_EQ(bodyOf(*request), (json::Object{{u"tenant"_s, u"ws-7"_s}}));
}

// The name goes under "name" for legacy and under "project_label" for the other two modes. The
// whole body is compared, so sending both members would fail.
TEST_F(Account, CreatePutsTheNameUnderTheMemberOfItsMode) {
    server.answer(u"account/create"_s, ScriptedAnswer::json(R"({"id":"ws-new"})"));
    const std::pair<QString, QString> cases[] = {
        {u"legacy"_s, u"name"_s}, {u"hybrid"_s, u"project_label"_s}, {u"cloud"_s, u"project_label"_s}};
    for (const auto &[mode, member] : cases) {
        SCOPED_TRACE(mode.toStdString());
        EXPECT_EQ(await(Client{token}.createProject(mode, u"Team"_s)), u"ws-new"_s);
        const auto request = server.last(u"account/create"_s);
        ASSERT_TRUE(request);
        EXPECT_EQ(bodyOf(*request), (json::Object{{u"storage"_s, mode}, {member, u"Team"_s}}));
    }
    // Success without an id is an error, because the caller would have no project to go on with.
    server.answer(u"account/create"_s, ScriptedAnswer::json("{}"));
    EXPECT_THROW(await(Client{token}.createProject(u"cloud"_s, u"Team"_s)), DecodeError);
    // Status 422 is turned into a text about the name, whatever the body says.
    server.answer(u"account/create"_s, ScriptedAnswer::json("{}", 422));
    EXPECT_EQ(failure(Client{token}.createProject(u"cloud"_s, u"Team"_s)),
              u"Check the project name. Use up to 80 bytes."_s);
}

// Unlike creating, joining may succeed without an id: the result is then empty and no error. The
// key is sent as "ticket".
TEST_F(Account, JoinYieldsTheProjectWhenTheServiceNamesIt) {
    server.answer(u"account/accept"_s, ScriptedAnswer::json("{}"));
    EXPECT_EQ(await(Client{token}.joinProject(u"key"_s)), std::nullopt);
    server.answer(u"account/accept"_s, ScriptedAnswer::json(R"({"id":"ws-5"})"));
    EXPECT_EQ(await(Client{token}.joinProject(u"key"_s)), u"ws-5"_s);
    const auto request = server.last(u"account/accept"_s);
    ASSERT_TRUE(request);
    EXPECT_EQ(bodyOf(*request), (json::Object{{u"ticket"_s, u"key"_s}}));
}

TEST_F(Account, InviteAndRemoveSendTenantAndEmail) {
    // The body is not JSON, so either call would fail if it tried to decode the answer.
    server.fallback([](const ReceivedRequest &) { return ScriptedAnswer::json("whatever, not read"); });
    const Project project{u"ws-7"_s, u"P"_s, u"hybrid"_s, true, true};
    await(Client{token}.invite(u"c@x"_s, project));
    // revoke is the call behind account/remove, and it sends the same two members as an
    // invitation.
    await(Client{token}.revoke(u"d@x"_s, project));
    const auto invite = server.last(u"account/invite"_s);
    const auto remove = server.last(u"account/remove"_s);
    ASSERT_TRUE(invite && remove);
    EXPECT_EQ(bodyOf(*invite), (json::Object{{u"tenant"_s, u"ws-7"_s}, {u"email"_s, u"c@x"_s}}));
    EXPECT_EQ(bodyOf(*remove), (json::Object{{u"tenant"_s, u"ws-7"_s}, {u"email"_s, u"d@x"_s}}));
}

// A legacy project shows the last six characters of its id after a middle dot, so two with the
// same name can be told apart. An id shorter than six, like ws1, is shown whole. Other modes show
// the plain name.
TEST(ProjectRecord, LabelsWebProjectsWithTheEndOfTheirId) {
    const std::pair<Project, QString> cases[] = {
        {{u"ws-0123456789abcdef"_s, u"Site"_s, u"legacy"_s, true, true}, u"Site \u00B7 abcdef"_s},
        {{u"ws1"_s, u"Site"_s, u"legacy"_s, true, true}, u"Site \u00B7 ws1"_s},
        {{u"ws-0123456789abcdef"_s, u"Team"_s, u"cloud"_s, true, true}, u"Team"_s},
    };
    for (const auto &[project, label] : cases) {
        EXPECT_EQ(project.label(), label);
        EXPECT_EQ(project.isWeb(), project.storage == u"legacy"_s);
    }
    const Project a{u"ws-1"_s, u"A"_s, u"cloud"_s, true, true};
    Project b = a;
    EXPECT_EQ(a, b);
    // Equal projects must have equal hashes, or a QHash or QSet would not find them again. The
    // reverse is not asked: the changed copy is only required to compare as different.
    EXPECT_EQ(qHash(a), qHash(b));
    b.active = false;
    EXPECT_NE(a, b);
}

// The encoded form is compared byte for byte: device first, no spaces, and session left out, not
// null, when there is none. Decoding is looser and takes either order and a null session.
TEST(SavedLoginRecord, EncodesCompactlyAndDecodesInAnyOrder) {
    EXPECT_EQ(SavedLogin({u"ab"_s, std::nullopt}).encoded(), R"({"device":"ab"})");
    EXPECT_EQ(SavedLogin({u"ab"_s, u"cd"_s}).encoded(), R"({"device":"ab","session":"cd"})");
    EXPECT_EQ(SavedLogin::decode(R"({"session":"cd","device":"ab"})"), (SavedLogin{u"ab"_s, u"cd"_s}));
    EXPECT_EQ(SavedLogin::decode(R"({"device":"ab","session":null})"), (SavedLogin{u"ab"_s, std::nullopt}));
    // The device is required and must be a string, the whole must be an object, and a member given
    // twice is refused instead of one of the two being picked.
    for (const char *bad : {R"({"session":"cd"})", R"({"device":1})", "[]", "", R"({"device":"a","device":"b"})"}) {
        SCOPED_TRACE(bad);
        EXPECT_THROW(SavedLogin::decode(bad), DecodeError);
    }
}

} // namespace
} // namespace tl::test
