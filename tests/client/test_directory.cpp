// SPDX-License-Identifier: GPL-3.0-or-later
// The project directory records and calls.

#include "Fixture.h"

using namespace Qt::Literals::StringLiterals;

namespace tl::test {
namespace {

// Stands for the project in each call below. The request bodies are compared with this same
// string, so a call that altered or dropped it would fail.
const QString tenant = u"ws-"_s + QString(32, u'3');

// Splices the two arguments in as raw JSON text, so a caller can also pass something that is no
// list, such as null. The person carries an unknown member, "more", and the folder label has outer
// spaces. A successful decode therefore also shows that unknown members are skipped and labels are
// not trimmed.
ProjectDirectory decode(const QByteArray &items, const QByteArray &limits = "[]") {
    return ProjectDirectory::fromJson(json::parseObject(
        R"({"people":[{"id":"p1","email":"a@x","contributor":true,"more":1}],"folders":[{"id":"f1","label":" Docs "}],"items":)" +
        items + R"(,"limits":)" + limits + "}"));
}

TEST(DirectoryRecord, ItemsWithoutFolderOrLabelDecodeAsNone) {
    // The first item leaves folder and label out and the second sets them to null. Both must come
    // out as empty optionals, not as empty strings. The revision 2.0 counts as the whole number 2,
    // unlike the 1.5 that the malformed cases below refuse.
    const ProjectDirectory directory = decode(R"([
        {"id":"i1","kind":"vault","updated":"2024-05-01T10:00:00Z","output":false,"revision":3},
        {"id":"i2","kind":"context","updated":"u","folder":null,"label":null,"output":true,"revision":2.0,"x":[]},
        {"id":"i3","kind":"context","updated":"u","folder":"f1","label":"Plan","output":false,"revision":1}])");
    EXPECT_EQ(directory.people, (QList<ProjectDirectory::Member>{{u"p1"_s, u"a@x"_s, true}}));
    EXPECT_EQ(directory.folders, (QList<ProjectDirectory::Folder>{{u"f1"_s, u" Docs "_s}}));
    ASSERT_EQ(directory.items.size(), 3);
    EXPECT_EQ(directory.items[0],
              (ProjectDirectory::Item{u"i1"_s, u"vault"_s, u"2024-05-01T10:00:00Z"_s, {}, {}, false, 3}));
    EXPECT_EQ(directory.items[1], (ProjectDirectory::Item{u"i2"_s, u"context"_s, u"u"_s, {}, {}, true, 2}));
    EXPECT_EQ(directory.items[2].folder, u"f1"_s);
    EXPECT_EQ(directory.items[2].label, u"Plan"_s);
}

TEST(DirectoryRecord, KeptTextsAreSharedWithTheKnownRevisionsAndAmongTheItems) {
    // The revisions the model knows: one of the directory's items, and another.
    const QList<Asset> known{{u"i2"_s, kindNote, QString(64, u'c'), 1}, {u"i9"_s, kindNote, QString(64, u'c'), 1}};
    // QString shares its buffer between copies, so equal constData() pointers prove that two
    // strings are one allocation, where == would only prove equal text. Here "i2" must take its id
    // from known[0], and both items must take their folder from the id of the decoded folder "f1".
    const ProjectDirectory directory = ProjectDirectory::fromJson(json::parseObject(R"({"people":[],
        "folders":[{"id":"f1","label":"Docs"}],"limits":[],"items":[
        {"id":"i1","kind":"context","updated":"u1","folder":"f1","output":false,"revision":1},
        {"id":"i2","kind":"context","updated":"u2","folder":"f1","output":false,"revision":1}]})"),
                                                                  known);
    ASSERT_EQ(directory.items.size(), 2);
    const ProjectDirectory::Item &first = directory.items[0], &second = directory.items[1];
    EXPECT_EQ(first.id, u"i1"_s);
    EXPECT_EQ(second.id, u"i2"_s);
    EXPECT_EQ(second.id.constData(), known[0].item.constData()) << "the known id itself";
    EXPECT_EQ(first.kind.constData(), second.kind.constData()) << "one copy of a kind";
    EXPECT_EQ(first.folder->constData(), directory.folders[0].id.constData()) << "the folder's own id";
    EXPECT_EQ(second.folder->constData(), directory.folders[0].id.constData());
    EXPECT_EQ(second.updated, u"u2"_s);
}

// The first list puts a complete item before one without a revision, so a decoder that kept the
// good items and dropped the bad one would be caught. The others cover a fraction, a number in
// quotes, a value beyond qint64, a null flag, a label of the wrong type and null in place of the
// list.
TEST(DirectoryRecord, OneMalformedMemberFailsTheWholeDirectory) {
    const QByteArray good = R"({"id":"i","kind":"vault","updated":"u","output":false,"revision":1})";
    const QByteArray items[] = {
        R"([)" + good + R"(,{"id":"i","kind":"vault","updated":"u","output":false}])",
        R"([{"id":"i","kind":"vault","updated":"u","output":false,"revision":1.5}])",
        R"([{"id":"i","kind":"vault","updated":"u","output":false,"revision":"1"}])",
        R"([{"id":"i","kind":"vault","updated":"u","output":false,"revision":1e30}])",
        R"([{"id":"i","kind":"vault","updated":"u","output":null,"revision":1}])",
        R"([{"id":"i","kind":"vault","updated":"u","output":false,"revision":1,"label":5}])",
        R"(null)",
    };
    for (const auto &list : items) {
        SCOPED_TRACE(list.toStdString());
        EXPECT_THROW(decode(list), DecodeError);
    }
    // The access limits are held to the same rule: a level must be a whole number, and the list
    // itself may be empty but not absent.
    EXPECT_THROW(decode("[]", R"([{"person":"p1","scope":"f1","level":0.5}])"), DecodeError);
    EXPECT_THROW(ProjectDirectory::fromJson(json::parseObject(R"({"people":[],"folders":[],"items":[]})")),
                 DecodeError);
}

TEST(DirectoryRecord, LevelIsTheFirstExactMatchOrInherit) {
    // For p1 and f1 two entries match and the earlier one wins, giving 0 and not 2. For p1 and i9
    // the entry of "P1" is passed over because identifiers are compared with case, giving 2.
    const ProjectDirectory directory = decode("[]", R"([
        {"person":"p1","scope":"f1","level":0},
        {"person":"p1","scope":"f1","level":2},
        {"person":"P1","scope":"i9","level":1},
        {"person":"p1","scope":"i9","level":2}])");
    // Some rows spell the missing match as -1 and the last one as AccessLevel::inherit, which ties
    // the constant to the number that also goes over the wire in the permission call below.
    const std::tuple<QString, QString, qint64> cases[] = {
        {u"p1"_s, u"f1"_s, 0},  {u"p1"_s, u"i9"_s, 2},  {u"P1"_s, u"i9"_s, 1},
        {u"P1"_s, u"f1"_s, -1}, {u"p1"_s, u"F1"_s, -1}, {u"p2"_s, u"f1"_s, AccessLevel::inherit},
    };
    for (const auto &[person, scope, level] : cases) {
        SCOPED_TRACE((person + u' ' + scope).toStdString());
        EXPECT_EQ(directory.level(person, scope), level);
    }
}

// Gives calls without a scripted answer of their own an empty 200, which is enough for the
// changes. Calls that read a record must script their answer first, since an empty body does not
// decode.
class DirectoryCalls : public ServiceTest {
protected:
    void SetUp() override {
        ServiceTest::SetUp();
        server.fallback([](const ReceivedRequest &) { return ScriptedAnswer::empty(200); });
    }
    // Returns the body of the latest request to the path and checks its token on the way. ASSERT_
    // macros need a function returning void, so a missing request is reported with ADD_FAILURE and
    // an empty object, which then fails the caller's comparison too.
    json::Object sent(const QString &path) {
        const auto request = server.last(path);
        if (!request) {
            ADD_FAILURE() << "nothing sent to " << path.toStdString();
            return {};
        }
        EXPECT_EQ(request->header("Authorization"), "Bearer tok");
        return bodyOf(*request);
    }
    const Client client{u"tok"_s};
};

// The bodies are compared as whole objects, so an added or missing member fails as well as a
// changed one. Outer spaces and empty strings must arrive as given: the client neither trims "
// b@x" nor drops the empty address.
TEST_F(DirectoryCalls, ChangesCarryTheTenantAndTheirMembersUnchanged) {
    await(client.inviteMany(tenant, {u"a@x"_s, u" b@x"_s}, true));
    EXPECT_EQ(sent(u"account/invite-many"_s),
              (json::Object{
                  {u"emails"_s, json::Array{u"a@x"_s, u" b@x"_s}}, {u"contributor"_s, true}, {u"tenant"_s, tenant}}));
    await(client.inviteMany(tenant, {u"a@x"_s, u""_s}, false));
    EXPECT_EQ(sent(u"account/invite-many"_s).array(u"emails"_s), (json::Array{u"a@x"_s, u""_s}));

    await(client.folder(tenant, u" New folder "_s));
    EXPECT_EQ(sent(u"account/folder"_s), (json::Object{{u"name"_s, u" New folder "_s}, {u"tenant"_s, tenant}}));

    // Empty name and scope are sent as empty strings and not left out, so the service sees the
    // difference between clearing a value and not mentioning it.
    await(client.organize(tenant, u"i1"_s, u""_s, u""_s, false));
    EXPECT_EQ(sent(u"account/organize"_s), (json::Object{{u"target"_s, u"i1"_s},
                                                         {u"name"_s, u""_s},
                                                         {u"scope"_s, u""_s},
                                                         {u"output"_s, false},
                                                         {u"tenant"_s, tenant}}));

    await(client.permission(tenant, u"f1"_s, u"p1"_s, AccessLevel::inherit));
    EXPECT_EQ(
        sent(u"account/permission"_s),
        (json::Object{{u"scope"_s, u"f1"_s}, {u"target"_s, u"p1"_s}, {u"level"_s, qint64(-1)}, {u"tenant"_s, tenant}}));
}

// The tenant argument takes precedence over a "tenant" among the fields: "ws-other" is replaced
// while "name" passes through. A caller therefore cannot address another project through the field
// list.
TEST_F(DirectoryCalls, UpdateReplacesAnyTenantItIsGiven) {
    await(client.update(tenant, u"folder"_s, {{u"tenant"_s, u"ws-other"_s}, {u"name"_s, u"x"_s}}));
    EXPECT_EQ(sent(u"account/folder"_s), (json::Object{{u"tenant"_s, tenant}, {u"name"_s, u"x"_s}}));
}

// 204 is a success in HTTP but still a failure here, because these changes count as done only on
// exactly 200. 401 and 403 have texts of their own, and other codes get the number in a general
// text.
TEST_F(DirectoryCalls, ChangesSucceedOnlyWith200) {
    const std::pair<int, QString> cases[] = {
        {204, u"Request failed (204)."_s},
        {422, u"Request failed (422)."_s},
        {403, u"Access denied. Check membership and device approval."_s},
        {401, u"Session expired. Sign in again."_s},
    };
    for (const auto &[status, text] : cases) {
        SCOPED_TRACE(status);
        server.answer(u"account/invite-many"_s, ScriptedAnswer::empty(status));
        EXPECT_EQ(failure(client.inviteMany(tenant, {u"a@x"_s}, false)), text);
    }
    // The text alone is not enough for 401: it must be thrown as its own type, so that a caller
    // can catch an expired session apart from other failures.
    server.answer(u"account/permission"_s, ScriptedAnswer::empty(401));
    EXPECT_THROW(await(client.permission(tenant, u""_s, u"p1"_s, 1)), Client::ExpiredSession);
}

TEST_F(DirectoryCalls, ReadsTheDirectoryAndTheStarterPrompt) {
    server.answer(u"account/directory"_s,
                  ScriptedAnswer::json(R"({"people":[],"folders":[],"items":[],"limits":[],"extra":{}})"));
    EXPECT_EQ(await(client.directory(tenant)), ProjectDirectory{});
    EXPECT_EQ(sent(u"account/directory"_s), (json::Object{{u"tenant"_s, tenant}}));

    server.answer(u"account/starter"_s, ScriptedAnswer::json(R"({"prompt":"Hello \u2026"})"));
    EXPECT_EQ(await(client.starter(QString())).prompt, u"Hello \u2026"_s);
    EXPECT_EQ(sent(u"account/starter"_s), (json::Object{{u"tenant"_s, u""_s}}));

    // The prompt is required: a missing member, a null and an empty body are all decoding errors,
    // and none of them turns into an empty prompt.
    for (const QByteArray &answer : {"{}"_ba, R"({"prompt":null})"_ba, ""_ba}) {
        SCOPED_TRACE(answer.toStdString());
        server.answer(u"account/starter"_s, ScriptedAnswer::json(answer));
        EXPECT_THROW(await(client.starter(tenant)), DecodeError);
    }
    server.answer(u"account/directory"_s, ScriptedAnswer::json("[]"));
    EXPECT_THROW(await(client.directory(tenant)), DecodeError);
}

} // namespace
} // namespace tl::test
