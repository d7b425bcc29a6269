// SPDX-License-Identifier: GPL-3.0-or-later
// The signed per-project calls, against a scripted server, with real vaults in temporary folders.

#include "Fixture.h"

#include "vault/Crypto.h"
#include "vault/Encoding.h"

#include <QTemporaryDir>

using namespace Qt::Literals::StringLiterals;

namespace tl::test {
namespace {

// A well-formed project identifier is "ws-" followed by 32 lower-case hexadecimal digits. The
// person identifiers below have the same 32 digits without a prefix.
const QString project = u"ws-"_s + QString(32, u'7');
const QString owner = QString(32, u'1');
const QString member = QString(32, u'2');
const QString token = u"tok"_s;
const QString storagePolicy = u"Storage policy does not allow this copy."_s;

// Runs the client against the scripted server with vaults that really seal, sign and store.
// Signatures and boxes are checked with the vault's own cryptography, so a test notices a wrong
// statement and not just a missing field.
class Protected : public ServiceTest {
protected:
    // Each vault in a store folder of its own.
    Vault vault(const QString &mode, const QString &person, char seed) {
        // The counter is raised before use, giving the store folders 1, 2 and so on under the
        // temporary folder. Two vaults in one test therefore never see each other's revisions. The
        // seed fills the 32-byte secret, so vaults for different people should get different
        // seeds.
        return Vault(project, mode, person, QByteArray(32, seed), folder.path() + u'/' + QString::number(++stores), {});
    }
    // A stored revision of this vault's own.
    static Asset stored(const Vault &vault, const QString &kind, const QString &item = QString(32, u'a'),
                        qint64 revision = 1) {
        // The issuer is the vault's own, which is what makes the revision publishable and
        // grantable by it. Tests that open a received copy compare it with the title and text used
        // here.
        const Asset asset{item, kind, vault.issuer(), revision};
        vault.save(asset, vault.seal(asset, Content{u"Title"_s, u"secret text"_s}));
        return asset;
    }
    // The issuer string doubles as the public key: 64 hexadecimal digits for 32 bytes. The
    // signature is 64 bytes, so 128 digits. The statement must match the signed one byte for byte,
    // including the '|' between its parts.
    static bool signedBy(const Vault &vault, const QString &statement, const json::Object &body) {
        return crypto::verify(parseHex(vault.issuer(), 32), utf(statement), parseHex(body.string(u"signature"_s), 64));
    }
    QString path(const QString &name) const { return u"protected/"_s + project + u'/' + name; }

    QTemporaryDir folder;
    int stores = 0;
    const Client client{token};
};

// The prefix decides which text appears: without "ws-" the verification text comes even if the 32
// digits are fine. With the prefix, 31 or 33 digits or upper-case ones give the key text. The
// final check shows that none of these identifiers reached the server.
TEST_F(Protected, StatusChecksTheProjectIdentifierBeforeAnyRequest) {
    const std::pair<QString, QString> cases[] = {
        {u"ws-"_s + QString(31, u'a'), checkKey}, {u"ws-"_s + QString(33, u'a'), checkKey},
        {u"ws-"_s + QString(32, u'A'), checkKey}, {u"xx-"_s + QString(32, u'a'), verificationFailed},
        {QString(32, u'a'), verificationFailed},
    };
    for (const auto &[id, text] : cases) {
        SCOPED_TRACE(id.toStdString());
        EXPECT_EQ(failure(client.status(id)), text);
    }
    EXPECT_TRUE(server.requests().isEmpty());
}

TEST_F(Protected, StatusDecodesTheProjectState) {
    const Vault own = vault(storageHybrid, owner, 1);
    // The answer holds one entry for each list it has, an unknown member "other" that must be
    // skipped, an empty "backups" and no "members" at all. The last two must stay distinguishable
    // after decoding.
    server.answer(path(u"status"_s), ScriptedAnswer::json(QByteArray(R"({"person":")") + owner.toLatin1() + R"(",
        "mode":"hybrid","owner":true,"storageConfigured":false,"other":1,
        "assets":[{"item":")" + QByteArray(32, 'a') + R"(","kind":"vault","issuer":")" +
                                                          own.issuer().toLatin1() + R"(","revision":2}],
        "grants":[{"item":"i","recipient":"r","device":"d","received":1,"active":true,"expires":"2030-01-01"}],
        "backups":[],"exposure":[{"item":"i","recipient":"r","device":"d","revision":3}]})"));
    const Status status = await(client.status(project));
    EXPECT_EQ(status.person, owner);
    EXPECT_EQ(status.mode, storageHybrid);
    EXPECT_TRUE(status.owner);
    EXPECT_FALSE(status.storageConfigured);
    ASSERT_TRUE(status.assets);
    EXPECT_EQ(*status.assets, (QList<Asset>{{QString(32, u'a'), kindCredential, own.issuer(), 2}}));
    EXPECT_EQ(*status.grants, (QList<Grant>{{u"i"_s, u"r"_s, u"d"_s, 1, true, u"2030-01-01"_s}}));
    // An empty list means the service reported none, while the nullopt on the next line means it
    // said nothing about the members.
    EXPECT_EQ(status.backups, QList<Backup>{});
    EXPECT_EQ(status.members, std::nullopt); // absent stays absent
    EXPECT_EQ(*status.exposure, (QList<Exposure>{{u"i"_s, u"r"_s, u"d"_s, 3}}));
    const auto request = server.last(path(u"status"_s));
    ASSERT_TRUE(request);
    // The project is named by the path alone, so the body is an empty object.
    EXPECT_EQ(request->body, "{}");
    EXPECT_EQ(request->header("Authorization"), "Bearer tok");
}

// The known list holds item a at revision 1 while the service announces revision 2. The id string
// must still be shared, so the lookup goes by item and not by the whole asset. As in the directory
// test, sharing shows in equal constData() pointers.
TEST_F(Protected, StatusItemIdsShareTheStringsOfTheLocalHistory) {
    const QString issuer(64, u'c');
    auto asset = [&](char item, int revision) {
        return QByteArray(R"({"item":")") + QByteArray(32, item) + R"(","kind":"vault","issuer":")" +
               issuer.toLatin1() + R"(","revision":)" + QByteArray::number(revision) + "}";
    };
    server.answer(path(u"status"_s), ScriptedAnswer::json(R"({"person":"p","mode":"hybrid","owner":true,
        "storageConfigured":false,"assets":[)" + asset('a', 2) +
                                                          "," + asset('b', 1) + "]}"));
    // The local history: another revision of a, and an item the status does not announce.
    const QList<Asset> known{{QString(32, u'a'), kindCredential, issuer, 1},
                             {QString(32, u'd'), kindCredential, issuer, 1}};
    const Status status = await(client.status(project, {}, known));
    ASSERT_TRUE(status.assets);
    ASSERT_EQ(status.assets->size(), 2);
    EXPECT_EQ(*status.assets, (QList<Asset>{{QString(32, u'a'), kindCredential, issuer, 2},
                                            {QString(32, u'b'), kindCredential, issuer, 1}}));
    EXPECT_EQ(status.assets->at(0).item.constData(), known.at(0).item.constData());
    // Not known locally: a copy of its own.
    EXPECT_NE(status.assets->at(1).item.constData(), known.at(0).item.constData());
    EXPECT_NE(status.assets->at(1).item.constData(), known.at(1).item.constData());
}

// An empty text in a row stands for a DecodeError whose wording is left open. The first three
// answers are not JSON objects and get a fixed text. The rest are objects that lack a required
// member, in the record or in a list entry, or have a fractional revision.
TEST_F(Protected, StatusRefusesAnswersThatAreNotItsRecord) {
    const std::pair<QByteArray, QString> cases[] = {
        {"[]", u"Invalid response"_s},
        {"", u"Invalid response"_s},
        {"null", u"Invalid response"_s},
        {R"({"person":"p","mode":"hybrid","owner":true})", {}},
        {R"({"person":"p","mode":"hybrid","owner":true,"storageConfigured":false,"grants":[{"item":"i"}]})", {}},
        {R"({"person":"p","mode":"hybrid","owner":true,"storageConfigured":false,"backups":[{"item":"i","saved":"s","revision":1.5}]})",
         {}},
    };
    for (const auto &[answer, text] : cases) {
        SCOPED_TRACE(answer.toStdString());
        server.answer(path(u"status"_s), ScriptedAnswer::json(answer));
        if (text.isEmpty())
            EXPECT_THROW(await(client.status(project)), DecodeError);
        else
            EXPECT_EQ(failure(client.status(project)), text);
    }
}

// The service's item list is outside input like any other: one malformed asset refuses the whole answer,
// which then cannot be taken for the project's state; dropping the asset would hide that the service
// misbehaves, and leave the rest of an answer trusted that is already known to be wrong.
TEST_F(Protected, StatusRefusesAMalformedAsset) {
    const QString item(32, u'a'), issuer(64, u'c');
    // Each row spoils one field of an otherwise valid asset. The last field names the JSON member
    // that the error text must mention.
    struct Case {
        const char *name;
        QString item, kind, issuer;
        qint64 revision;
        QString member;
    };
    const Case cases[] = {
        {"a 31-character item", QString(31, u'a'), kindCredential, issuer, 1, u"item"_s},
        {"an upper-case item", QString(32, u'A'), kindNote, issuer, 1, u"item"_s},
        {"an unknown kind", item, u"weird"_s, issuer, 1, u"kind"_s},
        {"an upper-case issuer", item, kindCredential, QString(64, u'C'), 1, u"issuer"_s},
        {"a short issuer", item, kindCredential, QString(62, u'c'), 1, u"issuer"_s},
        {"revision 0", item, kindNote, issuer, 0, u"revision"_s},
        {"a negative revision", item, kindNote, issuer, -3, u"revision"_s},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QByteArray good = R"({"item":")" + item.toLatin1() + R"(","kind":"context","issuer":")" +
                                issuer.toLatin1() + R"(","revision":1})";
        // The spoiled asset follows a good one, so accepting the list after its first entry would
        // be noticed. The text must name the member in curly quotes, “revision” for both 0 and -3,
        // which shows that the refusal came from the intended check.
        const QByteArray bad = R"({"item":")" + c.item.toLatin1() + R"(","kind":")" + c.kind.toLatin1() +
                               R"(","issuer":")" + c.issuer.toLatin1() + R"(","revision":)" +
                               QByteArray::number(c.revision) + "}";
        server.answer(path(u"status"_s), ScriptedAnswer::json(R"({"person":"p","mode":"hybrid","owner":true,
            "storageConfigured":false,"assets":[)" + good + "," +
                                                              bad + "]}"));
        const QString text = failure(client.status(project));
        EXPECT_TRUE(text.contains(u"“"_s + c.member + u"”"_s)) << text.toStdString();
    }
}

TEST_F(Protected, PublishSignsTheContextOfAStoredOwnRevision) {
    const Vault own = vault(storageHybrid, owner, 1);
    // Has the right issuer but was never saved, so there is no local revision to vouch for. The
    // call must fail before anything is sent.
    const Asset missing{QString(32, u'b'), kindNote, own.issuer(), 1};
    EXPECT_THROW(await(client.publish(own, missing)), Failure);
    EXPECT_TRUE(server.requests().isEmpty());

    const Asset asset = stored(own, kindNote);
    server.answer(path(u"publish"_s), ScriptedAnswer::json(R"({"ignored":true})"));
    await(client.publish(own, asset));
    const auto request = server.last(path(u"publish"_s));
    ASSERT_TRUE(request);
    const json::Object body = bodyOf(*request);
    // The signature is copied from the body because its value is checked separately below. What
    // remains of the comparison proves that the body has the asset's fields and nothing else.
    json::Object expected = asset.fields();
    expected.set(u"signature"_s, body.string(u"signature"_s));
    EXPECT_EQ(body, expected);
    EXPECT_TRUE(signedBy(own, u"publish|"_s + own.context(asset), body));

    // The content of a successful answer does not matter, as the "ignored" member above shows, but
    // it must be a JSON object. An array, a bare string and an empty body are refused although the
    // status is a success.
    for (const QByteArray &answer : {"[]"_ba, "\"ok\""_ba, ""_ba}) {
        server.answer(path(u"publish"_s), ScriptedAnswer::json(answer));
        EXPECT_EQ(failure(client.publish(own, asset)), u"Invalid response"_s);
    }
}

// The last argument of grant() selects revoking. The foreign asset comes from another issuer and
// is not stored in this vault: granting it is refused before any request, while revoking it goes
// through.
TEST_F(Protected, RevokingNeedsNoOwnRevisionButGrantingDoes) {
    const Vault own = vault(storageHybrid, owner, 1);
    const Vault other = vault(storageHybrid, member, 2);
    const Asset foreign{QString(32, u'c'), kindCredential, other.issuer(), 4};
    server.fallback([](const ReceivedRequest &) { return ScriptedAnswer::json("{}"); });

    EXPECT_EQ(failure(client.grant(own, foreign, member, other.device(), false)), verificationFailed);
    EXPECT_TRUE(server.requests().isEmpty());

    await(client.grant(own, foreign, member, other.device(), true));
    const auto revoke = server.last(path(u"revoke"_s));
    ASSERT_TRUE(revoke);
    const json::Object body = bodyOf(*revoke);
    EXPECT_EQ(body.string(u"recipient"_s), member);
    EXPECT_EQ(body.string(u"device"_s), other.device());
    // Revoking signs the same "grant|" statement as granting, and only the path tells the two
    // apart. It is signed with the caller's own key although the asset has another issuer.
    EXPECT_TRUE(signedBy(own, u"grant|"_s + own.scope(foreign, member, other.device()), body));

    const Asset mine = stored(own, kindCredential);
    await(client.grant(own, mine, member, other.device(), false));
    const auto grant = server.last(path(u"grant"_s));
    ASSERT_TRUE(grant);
    EXPECT_TRUE(signedBy(own, u"grant|"_s + own.scope(mine, member, other.device()), bodyOf(*grant)));

    // A recipient of 31 digits fails the format check locally. The count of one grant request is
    // the valid grant from above, so nothing was added.
    EXPECT_EQ(failure(client.grant(own, mine, QString(31, u'2'), other.device(), false)), checkKey);
    EXPECT_EQ(server.requests(path(u"grant"_s)).size(), 1);
}

struct PolicyCase {
    QString mode;
    QString kind;
    bool consent;
    bool allowed;
};

// Hybrid storage takes notes but no credentials, even with consent. Cloud storage takes notes
// freely and credentials only with consent. Private storage takes neither. Backup and restore obey
// the same table.
TEST_F(Protected, BackupFollowsTheStoragePolicyBeforeAnyRequest) {
    const PolicyCase cases[] = {
        {storageHybrid, kindNote, false, true},        {storageHybrid, kindCredential, true, false},
        {storageHybrid, kindCredential, false, false}, {storageCloud, kindCredential, false, false},
        {storageCloud, kindCredential, true, true},    {storageCloud, kindNote, false, true},
        {storagePrivate, kindNote, true, false},       {storagePrivate, kindCredential, true, false},
    };
    char seed = 10;
    for (const auto &row : cases) {
        SCOPED_TRACE((row.mode + u' ' + row.kind + (row.consent ? u" consent"_s : u""_s)).toStdString());
        const Vault own = vault(row.mode, owner, seed++);
        const Asset asset = stored(own, row.kind);
        const QByteArray box = own.local(asset);
        // Clears the requests of the previous row, so the count below belongs to this row alone:
        // one backup and one restore if allowed, otherwise none.
        server.forget();
        // Answers both paths with the same box, which suits a backup, where the service must echo
        // it, and a restore, where it is the copy to store. The box is captured by value because
        // the handler stays installed after this iteration's variable is gone.
        server.fallback(
            [box](const ReceivedRequest &) { return ScriptedAnswer::json("{\"payload\":\"" + base64(box) + "\"}"); });
        for (bool restore : {false, true}) {
            if (row.allowed) {
                EXPECT_NO_THROW(await(client.backup(own, asset, restore, row.consent)));
            } else {
                EXPECT_EQ(failure(client.backup(own, asset, restore, row.consent)), storagePolicy);
            }
        }
        EXPECT_EQ(server.requests().size(), row.allowed ? 2 : 0);
        if (row.allowed) {
            const json::Object backup = bodyOf(*server.last(u"protected/"_s + project + u"/backup"_s));
            EXPECT_EQ(backup.boolean(u"consent"_s), row.consent);
            EXPECT_EQ(backup.string(u"payload"_s), QString::fromLatin1(base64(box)));
            // The digest of the box is part of the signed statement, so the signature holds for
            // these exact bytes and not just for the revision.
            EXPECT_TRUE(signedBy(own, u"backup|"_s + own.context(asset) + u'|' + digest(box), backup));
            // A restore sends the asset's fields and the consent only. The whole-object comparison
            // would fail if a payload or signature were added.
            json::Object restoreBody = asset.fields();
            restoreBody.set(u"consent"_s, row.consent);
            EXPECT_EQ(bodyOf(*server.last(u"protected/"_s + project + u"/restore"_s)), restoreBody);
        }
    }
    const Vault own = vault(storageCloud, owner, 1);
    const Vault other = vault(storageCloud, member, 2);
    // By the table this note could go to cloud storage, but it was issued and stored by the other
    // vault. A vault backs up only its own revisions, and the refusal uses the same policy text.
    EXPECT_EQ(failure(client.backup(own, stored(other, kindNote), false, true)), storagePolicy);
}

TEST_F(Protected, BackupRequiresTheServiceToEchoTheBoxExactly) {
    const Vault own = vault(storageHybrid, owner, 1);
    const Asset asset = stored(own, kindNote);
    QByteArray changed = own.local(asset);
    // Flipping one bit keeps the length and the base64 encoding valid, so the answer gets past the
    // parsing checks and fails only when the box is opened.
    changed[20] = char(changed[20] ^ 1);
    const std::pair<QByteArray, QString> cases[] = {
        {"{\"payload\":\"" + base64(changed) + "\"}", notDecrypted},
        {"{}", u"Incomplete backup"_s},
        {R"({"payload":7})", u"Incomplete backup"_s},
        {R"({"payload":"not base64!"})", u"Incomplete backup"_s},
        {"[]", u"Invalid response"_s},
    };
    for (const auto &[answer, text] : cases) {
        SCOPED_TRACE(answer.toStdString());
        server.answer(path(u"backup"_s), ScriptedAnswer::json(answer));
        EXPECT_EQ(failure(client.backup(own, asset, false, false)), text);
    }
    // A different box of the same revision that decrypts is still not the copy that was sent.
    const QByteArray resealed = own.seal(asset, Content{u"Title"_s, u"secret text"_s});
    ASSERT_NE(resealed, own.local(asset));
    server.answer(path(u"backup"_s), ScriptedAnswer::json("{\"payload\":\"" + base64(resealed) + "\"}"));
    EXPECT_EQ(failure(client.backup(own, asset, false, false)), verificationFailed);
    EXPECT_EQ(own.history(), QList<Asset>{asset});
}

// The other box comes from the same vault with the same content and revision; only the item id
// differs. That it does not open shows that a box is bound to its asset. The history stays empty,
// so the check comes before the store is written.
TEST_F(Protected, RestoreStoresOnlyACopyThatOpensForTheAsset) {
    const Vault own = vault(storageHybrid, owner, 1);
    const Asset asset{QString(32, u'e'), kindNote, own.issuer(), 3};
    const QByteArray box = own.seal(asset, Content{u"Note"_s, u"body"_s});
    const Asset otherAsset{QString(32, u'f'), kindNote, own.issuer(), 3};
    const QByteArray otherBox = own.seal(otherAsset, Content{u"Note"_s, u"body"_s});

    server.answer(path(u"restore"_s), ScriptedAnswer::json("{\"payload\":\"" + base64(otherBox) + "\"}"));
    EXPECT_EQ(failure(client.backup(own, asset, true, false)), notDecrypted);
    EXPECT_TRUE(own.history().isEmpty());

    server.answer(path(u"restore"_s), ScriptedAnswer::json("{\"payload\":\"" + base64(box) + "\"}"));
    await(client.backup(own, asset, true, false));
    EXPECT_EQ(own.history(), QList<Asset>{asset});
    // The restored copy is kept byte for byte as received, not sealed anew, which would give
    // different bytes.
    EXPECT_EQ(own.local(asset), box);
}

class Relay : public Protected {
protected:
    // The base class is constructed first, so the temporary folder and the counter are ready when
    // vault() is called here. The members are built in the order of their declaration: the sender
    // gets store folder 1 and the receiver folder 2.
    Relay() : sender(vault(storageHybrid, owner, 1)), receiver(vault(storageHybrid, member, 2)) {}
    Vault sender;
    Vault receiver;
};

// The third argument is the issuer key that the user expects. The receiver's own key stands in for
// a wrong one, and the mismatch must stop the call before a challenge is sent.
TEST_F(Relay, PullRefusesAKeyOtherThanTheIssuer) {
    const Asset asset = stored(sender, kindCredential);
    EXPECT_EQ(failure(client.pull(receiver, asset, receiver.issuer())),
              u"Owner key does not match. Verify it outside Tessaloom."_s);
    EXPECT_TRUE(server.requests().isEmpty());
}

TEST_F(Relay, PullAcceptsThePacketThenAcknowledgesWithTheSameChallenge) {
    const Asset asset = stored(sender, kindCredential);
    const Vault from = sender;
    const Vault to = receiver;
    // The packet cannot be scripted in advance, because it has to be made for the challenge the
    // client picks at run time. The handler plays the sending side: it reads the challenge from
    // the request and seals for the receiver's device and person.
    server.handle(path(u"pull"_s), [from, to, asset](const ReceivedRequest &request) {
        const json::Object body = json::parseObject(request.body);
        const QByteArray packet = from.transfer(asset, to.device(), to.person(), body.string(u"challenge"_s));
        return ScriptedAnswer::json("{\"payload\":\"" + base64(packet) + "\"}");
    });
    server.answer(path(u"ack"_s), ScriptedAnswer::json("{}"));

    await(client.pull(receiver, asset, sender.issuer()));
    EXPECT_EQ(receiver.open(asset, receiver.local(asset)), (Content{u"Title"_s, u"secret text"_s}));

    const json::Object pull = bodyOf(*server.last(path(u"pull"_s)));
    const json::Object ack = bodyOf(*server.last(path(u"ack"_s)));
    const QString challenge = pull.string(u"challenge"_s);
    EXPECT_EQ(parseHex(challenge, 32).size(), 32);
    const QString scope = receiver.scope(asset, member, receiver.device());
    // The pull signature covers the scope and the challenge, the acknowledgement only the scope.
    // Mixing up the two statements would fail one of these checks.
    EXPECT_TRUE(signedBy(receiver, u"pull|"_s + scope + u'|' + challenge, pull));
    EXPECT_TRUE(signedBy(receiver, u"ack|"_s + scope, ack));
    // Replacing only the signature turns the pull body into the expected acknowledgement, so the
    // challenge, recipient and device must be repeated unchanged.
    json::Object expected = pull;
    expected.set(u"signature"_s, ack.string(u"signature"_s));
    EXPECT_EQ(ack, expected);
    EXPECT_EQ(pull.string(u"recipient"_s), member);
    EXPECT_EQ(pull.string(u"device"_s), receiver.device());

    // A fresh challenge for every pull.
    await(client.pull(receiver, asset, sender.issuer()));
    // The variable still holds the first pull's challenge, while last() gives the newest request.
    // The repeated pull also succeeds although the receiver already has this revision.
    EXPECT_NE(bodyOf(*server.last(path(u"pull"_s))).string(u"challenge"_s), challenge);
}

TEST_F(Relay, PullWithoutAPacketSendsNoAck) {
    const Asset asset = stored(sender, kindCredential);
    // A missing payload, one that is not base64 and a null are treated alike. The acknowledgement
    // must wait for an accepted packet, so none is sent and the receiver's history stays empty.
    for (const QByteArray &answer : {"{}"_ba, R"({"payload":"%%"})"_ba, R"({"payload":null})"_ba}) {
        SCOPED_TRACE(answer.toStdString());
        server.answer(path(u"pull"_s), ScriptedAnswer::json(answer));
        EXPECT_EQ(failure(client.pull(receiver, asset, sender.issuer())), u"Transfer interrupted"_s);
    }
    EXPECT_TRUE(server.requests(path(u"ack"_s)).isEmpty());
    EXPECT_TRUE(receiver.history().isEmpty());
}

TEST_F(Relay, SendAsksForTheWaitingChallengeThenPostsTheSignedPacket) {
    const Asset asset = stored(sender, kindCredential);
    // 64 hexadecimal digits, the same form as a challenge made by a pull.
    const QString challenge = QString(64, u'9');
    server.answer(path(u"waiting"_s), ScriptedAnswer::json("{\"challenge\":\"" + challenge.toLatin1() + "\"}"));
    server.answer(path(u"send"_s), ScriptedAnswer::json("{}"));
    await(client.send(sender, asset, member, receiver.device()));

    // The question to the service names the asset, the recipient and the device. The exact
    // comparison shows that it carries no signature, unlike the packet that follows.
    json::Object waitingBody = asset.fields();
    waitingBody.set(u"recipient"_s, member);
    waitingBody.set(u"device"_s, receiver.device());
    EXPECT_EQ(bodyOf(*server.last(path(u"waiting"_s))), waitingBody);

    const json::Object send = bodyOf(*server.last(path(u"send"_s)));
    const auto packet = unbase64(send.string(u"payload"_s).toLatin1());
    ASSERT_TRUE(packet);
    EXPECT_EQ(send.string(u"challenge"_s), challenge);
    // The statement binds the scope, the challenge from the service and the digest of the packet.
    // The digest is taken over the decoded bytes, not over the base64 text in the body.
    EXPECT_TRUE(signedBy(
        sender, u"send|"_s + sender.scope(asset, member, receiver.device()) + u'|' + challenge + u'|' + digest(*packet),
        send));
    // Feeds the posted packet straight into the receiving vault, which proves that it was sealed
    // for this device and challenge and not merely well signed.
    receiver.accept(asset, sender.issuer(), challenge, *packet);
    EXPECT_EQ(receiver.history(), QList<Asset>{asset});
}

TEST_F(Relay, SendWithoutAWaitingReceiverStopsAfterOneQuestion) {
    const Asset asset = stored(sender, kindCredential);
    for (const QByteArray &answer : {"{}"_ba, R"({"challenge":5})"_ba}) {
        SCOPED_TRACE(answer.toStdString());
        server.answer(path(u"waiting"_s), ScriptedAnswer::json(answer));
        EXPECT_EQ(failure(client.send(sender, asset, member, receiver.device())),
                  u"Ask your teammate to click Receive, then send again within 18 seconds."_s);
    }
    // Two questions for the two answers in the loop: each call asks once and gives up without
    // polling. A challenge of the wrong type counts as no waiting receiver, and no packet leaves
    // the sender.
    EXPECT_EQ(server.requests(path(u"waiting"_s)).size(), 2);
    EXPECT_TRUE(server.requests(path(u"send"_s)).isEmpty());
}

} // namespace
} // namespace tl::test
