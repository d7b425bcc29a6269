// SPDX-License-Identifier: GPL-3.0-or-later
// Reading a project's sharing state, announcing revisions, grants and encrypted backups.
#include "Protected.h"

#include "Crypto.h"
#include "Log.h"

namespace tl::service {
namespace {

// Keeps the record of which item revisions a project has announced, to which devices they are
// granted, and which encrypted copies are stored. Publishing comes first: it moves the item to its
// new revision and adds a row to revisions, and granting or backing up then requires that row to
// exist and to belong to the caller's person. A grant is open until it expires or is revoked, and
// revoking also cancels the waiting relay pull. Publishing, granting and backing up check a
// signature over a statement that starts with the operation's name. The status call reads the same
// tables back, cut down to what the caller may see.
constexpr const char *credentialKind = "vault";

// One row of revisions, copied out so that it outlives the query. The issuer is the key that
// signed the announcement, the person is the member who made it; the two are checked separately.
struct Announced {
    std::string kind;
    std::string issuer;
    std::string person;
};

// Looks up by item and revision alone and gives nothing when there is no such row. Comparing kind
// and issuer is left to the caller.
std::optional<Announced> announced(Call &call, const Project &project, const AssetFields &asset) {
    auto row =
        query(call.db(), "SELECT kind, issuer, person FROM revisions WHERE project = ? AND item = ? AND revision = ?",
              project.id, asset.item, asset.revision);
    if (!row.executeStep())
        return std::nullopt;
    return Announced{row.getColumn(0).getString(), row.getColumn(1).getString(), row.getColumn(2).getString()};
}

// The announced revision named by the asset fields, issued by the caller.
void requireOwnRevision(Call &call, const Caller &who, const AssetFields &asset) {
    const auto revision = announced(call, who.project, asset);
    // A wrong kind or issuer gets the same answer as a revision that was never announced. Only
    // when these match is the person compared, which gives the different answer below.
    if (!revision || revision->kind != asset.kind || revision->issuer != asset.issuer)
        throw ApiError(status::conflict, "This revision has not been announced.");
    if (revision->person != who.member.person)
        throw ApiError(status::forbidden, "Only the issuer of a revision can do this.");
}

// Backups: never in private mode, credentials only in cloud mode with consent, and only where storage is set up.
void requireStoragePolicy(Call &call, const Caller &who, const AssetFields &asset, bool consent) {
    const std::string &mode = who.project.storage;
    if (mode == "private")
        throw ApiError(status::forbidden, "This project keeps no cloud copies.");
    // Consent counts for credentials only: other kinds pass without it in each mode but private. A
    // credential in cloud mode without consent is refused, and so is one with consent in another
    // mode.
    if (asset.kind == credentialKind && !(mode == "cloud" && consent))
        throw ApiError(status::forbidden, "Credentials are copied to the cloud only in cloud mode and with consent.");
    if (!call.options().storageConfigured)
        throw ApiError(status::unavailable, "Cloud storage is not set up on this service.");
}

// Reads its columns by position, so a select handed to it must begin with item, kind, issuer and
// revision in this order. Further columns, such as person and folder in the status query, may
// follow.
Json assetJson(Query &row) {
    return Json::object()
        .set("item", row.getColumn(0).getString())
        .set("kind", row.getColumn(1).getString())
        .set("issuer", row.getColumn(2).getString())
        .set("revision", row.getColumn(3).getInt64());
}

Json statusCall(Call &call) {
    const Caller who = caller(call);
    const std::string &id = who.project.id;
    // Six independent reads, answered together where the database is across a socket.
    auto limitRows =
        query(call.db(), "SELECT scope, level FROM limits WHERE project = ? AND person = ?", id, who.member.person);
    // Reads the whole project; what the caller may not see is dropped row by row in the loop
    // below, because the level depends on the item, its folder and the person's limits.
    auto items = query(
        call.db(), "SELECT id, kind, issuer, revision, person, folder FROM items WHERE project = ? ORDER BY seq", id);
    // Covers only the grants this person gave, the latest given or renewed first.
    auto grantRows = query(
        call.db(),
        "SELECT item, recipient, device, received, revoked, expires FROM grants WHERE project = ? AND grantor = ? "
        "ORDER BY seq DESC",
        id, who.member.person);
    auto backupRows = query(
        call.db(),
        "SELECT item, saved, revision FROM backups WHERE project = ? AND person = ? ORDER BY saved DESC, revision DESC",
        id, who.member.person);
    auto memberRows = query(call.db(),
                            "SELECT m.person, a.email, m.account FROM members m JOIN accounts a ON a.id = m.account "
                            "WHERE m.project = ? ORDER BY m.seq",
                            id);
    // The owner sees every delivery in the project, others the deliveries of their own items.
    auto exposureRows = query(call.db(),
                              "SELECT e.item, e.recipient, e.device, e.revision FROM exposures e "
                              "JOIN items i ON i.project = e.project AND i.id = e.item "
                              "WHERE e.project = ? AND (? = 1 OR i.person = ?) ORDER BY e.at, e.item",
                              id, who.member.owner ? 1 : 0, who.member.person);
    // The queries are all built before this point and stepped only after it. A new read for the
    // status belongs in this list too, or it will not be sent with the others.
    runTogether(call.db(), {&limitRows, &items, &grantRows, &backupRows, &memberRows, &exposureRows});

    // A person sees the items they may at least view, and always their own. Their limits are read once,
    // so that the status is one pass over the items whatever their number.
    Limits limits;
    // The limits must be read to the end before the items loop, since levelWithin judges each item
    // against the full set.
    while (limitRows.executeStep())
        limits.emplace(limitRows.getColumn(0).getString(), limitRows.getColumn(1).getInt());
    Json assets = Json::array();
    while (items.executeStep()) {
        const std::string item = items.getColumn(0).getString();
        const bool own = items.getColumn(4).getString() == who.member.person;
        // Own items and the project's owner skip the level check, so a limit cannot hide an item
        // from either of them.
        if (!own && !who.member.owner) {
            // A null folder stays an empty optional, which keeps "in no folder" apart from a
            // folder whose name is an empty text.
            std::optional<std::string> folder;
            if (!items.getColumn(5).isNull())
                folder = items.getColumn(5).getString();
            if (levelWithin(who.member, item, folder, limits) < level::view)
                continue;
        }
        assets.push(assetJson(items));
    }
    Json grants = Json::array();
    while (grantRows.executeStep()) {
        // Expired and revoked grants are still listed, but as not active. The expiry moment itself
        // no longer counts: at time 1000 a grant that expires at 1000 is inactive, one that
        // expires at 1001 is active.
        const std::int64_t expires = grantRows.getColumn(5).getInt64();
        grants.push(Json::object()
                        .set("item", grantRows.getColumn(0).getString())
                        .set("recipient", grantRows.getColumn(1).getString())
                        .set("device", grantRows.getColumn(2).getString())
                        .set("received", grantRows.getColumn(3).getInt64())
                        .set("active", grantRows.getColumn(4).getInt() == 0 && expires > call.now())
                        .set("expires", formatTime(expires)));
    }
    Json backups = Json::array();
    while (backupRows.executeStep())
        backups.push(Json::object()
                         .set("item", backupRows.getColumn(0).getString())
                         .set("saved", formatTime(backupRows.getColumn(1).getInt64()))
                         .set("revision", backupRows.getColumn(2).getInt64()));
    Json members = Json::array();
    // The id given out is the person within this project, not the account; the account number
    // serves only to tell the owner.
    while (memberRows.executeStep())
        members.push(Json::object()
                         .set("id", memberRows.getColumn(0).getString())
                         .set("email", memberRows.getColumn(1).getString())
                         .set("owner", memberRows.getColumn(2).getInt64() == who.project.owner));
    Json exposure = Json::array();
    // The flag bound as 1 for the owner makes the query's person condition true for every row. The
    // join with items means that a delivery shows only while its item has a row.
    while (exposureRows.executeStep())
        exposure.push(Json::object()
                          .set("item", exposureRows.getColumn(0).getString())
                          .set("recipient", exposureRows.getColumn(1).getString())
                          .set("device", exposureRows.getColumn(2).getString())
                          .set("revision", exposureRows.getColumn(3).getInt64()));
    Json answer = Json::object();
    answer.set("person", who.member.person);
    answer.set("mode", who.project.storage);
    answer.set("owner", who.member.owner);
    answer.set("storageConfigured", call.options().storageConfigured);
    answer.set("assets", assets)
        .set("grants", grants)
        .set("backups", backups)
        .set("members", members)
        .set("exposure", exposure);
    return answer;
}

Json publish(Call &call) {
    const Caller who = caller(call);
    const AssetFields asset = readAsset(call);
    requireActive(who);
    // This shows that the sender holds the issuer's key. What the signed-in person may do is a
    // separate matter, decided by the two checks that follow.
    requireSignature(call, asset.issuer, "publish|" + context(who.project, asset));
    if (asset.kind == credentialKind && !who.member.owner)
        throw ApiError(status::forbidden, "Only the project's owner announces credentials.");
    if (effectiveLevel(call, who.project, who.member, asset.item) < level::contribute)
        throw ApiError(status::forbidden, "Announcing needs the Can contribute level.");
    auto current = query(call.db(), "SELECT kind, issuer, revision FROM items WHERE project = ? AND id = ?",
                         who.project.id, asset.item);
    const bool known = current.executeStep();
    // Kind and issuer are fixed by an item's first announcement, and revisions only rise. With 5
    // current, 4 and 5 are refused while 6 and 9 are both accepted, so gaps are allowed.
    if (known && (current.getColumn(0).getString() != asset.kind || current.getColumn(1).getString() != asset.issuer ||
                  current.getColumn(2).getInt64() >= asset.revision))
        throw ApiError(
            status::conflict,
            "A revision must be newer than the item's current one, from the same issuer and of the same kind.");
    current.reset();
    // The update leaves person and seq alone, so the item stays with whoever first announced it
    // and keeps its place in the list. A new item gets the next seq within its own project,
    // starting at 1.
    if (known)
        execute(call.db(), "UPDATE items SET revision = ?, updated = ? WHERE project = ? AND id = ?", asset.revision,
                call.now(), who.project.id, asset.item);
    else
        execute(call.db(),
                "INSERT INTO items (project, id, kind, issuer, person, revision, updated, seq) VALUES (?, ?, ?, ?, ?, "
                "?, ?, (SELECT COALESCE(MAX(seq), 0) + 1 FROM items WHERE project = ?))",
                who.project.id, asset.item, asset.kind, asset.issuer, who.member.person, asset.revision, call.now(),
                who.project.id);
    // The items row holds only the current revision, while this table keeps one row for each. That
    // is why an older announced revision can still be granted or backed up.
    execute(
        call.db(),
        "INSERT INTO revisions (project, item, revision, kind, issuer, person, announced) VALUES (?, ?, ?, ?, ?, ?, ?)",
        who.project.id, asset.item, asset.revision, asset.kind, asset.issuer, who.member.person, call.now());
    rememberKey(call, who, asset.issuer);
    return Json::object().set("revision", asset.revision);
}

Json grant(Call &call) {
    const Caller who = caller(call);
    const AssetFields asset = readAsset(call);
    const auto [recipient, device] = readDelivery(call);
    requireActive(who);
    requireSignature(call, asset.issuer, "grant|" + scope(who.project, asset, recipient, device));
    requireOwnRevision(call, who, asset);
    // The level checked here is the recipient's, not the caller's. Someone who is not in the
    // project is refused with the same answer as a member whose level is too low.
    const auto person = findPerson(call, who.project, recipient);
    if (!person || effectiveLevel(call, who.project, *person, asset.item) < level::view)
        throw ApiError(status::forbidden, "The recipient needs at least the Can view level on this item.");
    // The lifetime starts afresh with each call. With a lifetime of 600, a grant made at 1000 ends
    // at 1600; sent again at 1500 it ends at 2100.
    const std::int64_t expires = call.now() + call.options().grantLifetime;
    // The signed statement of a grant carries no time: the same body sent again after a revoke makes the
    // grant active again. Every such re-activation is logged and kept, so the owner can see it.
    auto earlier = query(call.db(),
                         "SELECT revoked FROM grants WHERE project = ? AND item = ? AND revision = ? AND recipient = ? "
                         "AND device = ?",
                         who.project.id, asset.item, asset.revision, recipient, device);
    // This must be read before the insert below, which sets revoked back to 0. A first grant has
    // no row and a renewed live grant has 0, so neither counts as re-activated.
    const bool reactivated = earlier.executeStep() && earlier.getColumn(0).getInt() != 0;
    earlier.reset();
    // One delivery of one revision has a single row. Repeating the grant renews that row: created
    // stays as it was, the caller becomes the grantor, and the new seq moves it to the top of the
    // status list.
    execute(call.db(),
            "INSERT INTO grants (project, item, revision, recipient, device, grantor, created, expires, seq) "
            "VALUES (?, ?, ?, ?, ?, ?, ?, ?, (SELECT COALESCE(MAX(seq), 0) + 1 FROM grants WHERE project = ?)) "
            "ON CONFLICT (project, item, revision, recipient, device) DO UPDATE SET "
            "expires = excluded.expires, revoked = 0, grantor = excluded.grantor, seq = excluded.seq",
            who.project.id, asset.item, asset.revision, recipient, device, who.member.person, call.now(), expires,
            who.project.id);
    // The delivery's used challenges stay refused as long as the grant lasts.
    execute(call.db(),
            "UPDATE relay_challenges SET expires = ? WHERE project = ? AND item = ? AND revision = ? AND "
            "recipient = ? AND device = ?",
            expires, who.project.id, asset.item, asset.revision, recipient, device);
    if (reactivated) {
        // The time goes into a column of its own, because the row's revoked mark has just been
        // cleared and no longer shows that there was a withdrawal.
        execute(call.db(),
                "UPDATE grants SET reactivated = ? WHERE project = ? AND item = ? AND revision = ? AND recipient = ? "
                "AND device = ?",
                call.now(), who.project.id, asset.item, asset.revision, recipient, device);
        logEvent(call.options().logFormat, "revoked grant re-activated",
                 {{"project", cutId(who.project.id)},
                  {"item", cutId(asset.item)},
                  {"revision", std::to_string(asset.revision)},
                  {"recipient", cutId(recipient)},
                  {"device", cutId(device)},
                  {"grantor", cutId(who.member.person)},
                  {"client", call.client()}});
    }
    return Json::object().set("expires", formatTime(expires));
}

Json revoke(Call &call) {
    const Caller who = caller(call);
    const AssetFields asset = readAsset(call);
    const auto [recipient, device] = readDelivery(call);
    // Any key this person has used in the project may withdraw their grants.
    const std::string statement = "grant|" + scope(who.project, asset, recipient, device);
    auto keys = query(call.db(), "SELECT key FROM person_keys WHERE project = ? AND person = ?", who.project.id,
                      who.member.person);
    bool signedByPerson = false;
    // requireSignature reports a mismatch by throwing, so a miss is caught and the next key is
    // tried until one fits. Only ApiError is caught; other failures still end the call. A person
    // without keys never enters the body and is refused below.
    while (!signedByPerson && keys.executeStep()) {
        try {
            requireSignature(call, keys.getColumn(0).getString(), statement);
            signedByPerson = true;
        } catch (const ApiError &) {
        }
    }
    keys.reset();
    if (!signedByPerson)
        throw ApiError(status::forbidden, "The signature does not verify.");
    // The revision is not part of the condition, so the item's grants to this device are withdrawn
    // for all revisions at once. With live grants for revisions 3 and 4 the answer is 2; the same
    // call again finds none and answers 0 without an error.
    const int revoked =
        execute(call.db(),
                "UPDATE grants SET revoked = 1 WHERE project = ? AND item = ? AND recipient = ? AND device = ? "
                "AND grantor = ? AND revoked = 0",
                who.project.id, asset.item, recipient, device, who.member.person);
    // Only a grant this call withdrew may end a waiting pull; a revoke by anyone else leaves it waiting.
    if (revoked > 0)
        call.backend.relay.cancel(call.db(), who.project.id, recipient, device, asset.item);
    return Json::object().set("revoked", revoked);
}

Json backup(Call &call) {
    const Caller who = caller(call);
    const AssetFields asset = readAsset(call);
    const bool consent = call.flag("consent");
    const auto box = fromBase64(call.text("payload"));
    if (!box || box->empty())
        throw ApiError(status::badRequest, "The member \"payload\" must be Base64.");
    requireActive(who);
    // The hash is taken over the decoded bytes, so the signature covers the content of the copy
    // and not just the revision it belongs to. This is why the payload is decoded before the
    // signature is checked.
    requireSignature(call, asset.issuer, "backup|" + context(who.project, asset) + "|" + sha256Hex(*box));
    requireStoragePolicy(call, who, asset, consent);
    requireOwnRevision(call, who, asset);
    auto existing = query(call.db(), "SELECT box FROM backups WHERE project = ? AND item = ? AND revision = ?",
                          who.project.id, asset.item, asset.revision);
    // This makes a repeated upload harmless: a client that missed the first answer can send the
    // same bytes again and gets the same answer.
    if (existing.executeStep()) {
        // A copy is never replaced; the same bytes again are simply confirmed.
        if (existing.getColumn(0).getString() != *box)
            throw ApiError(status::conflict, "A different copy of this revision is already stored.");
        return Json::object().set("payload", toBase64(*box));
    }
    existing.reset();
    // The call fills the first six placeholders; box and saved, the seventh and eighth, are bound
    // by hand below. The box is passed with its length because encrypted bytes may contain zeros.
    auto insert = query(call.db(),
                        "INSERT INTO backups (project, item, revision, kind, issuer, person, box, saved) VALUES (?, ?, "
                        "?, ?, ?, ?, ?, ?)",
                        who.project.id, asset.item, asset.revision, asset.kind, asset.issuer, who.member.person);
    insert.bind(7, box->data(), static_cast<int>(box->size()));
    insert.bind(8, call.now());
    insert.exec();
    return Json::object().set("payload", toBase64(*box));
}

Json restore(Call &call) {
    const Caller who = caller(call);
    const AssetFields asset = readAsset(call);
    const bool consent = call.flag("consent");
    // The policy is applied on reading too, so a project in private mode gives out no copies, even
    // ones stored earlier.
    requireStoragePolicy(call, who, asset, consent);
    // The policy above judged the kind named in the request, so the select matches the kind as
    // well: a credential asked for under another kind is not found. Matching the person limits
    // each copy to the member who stored it.
    auto row =
        query(call.db(),
              "SELECT box FROM backups WHERE project = ? AND item = ? AND revision = ? AND kind = ? AND issuer = ? "
              "AND person = ?",
              who.project.id, asset.item, asset.revision, asset.kind, asset.issuer, who.member.person);
    if (!row.executeStep())
        throw ApiError(status::notFound, "No backup of this revision.");
    return Json::object().set("payload", toBase64(row.getColumn(0).getString()));
}

} // namespace

std::vector<Route> protectedRoutes() {
    std::vector<Route> routes = {{"status", statusCall, Access::read}, {"publish", publish, Access::write},
                                 {"grant", grant, Access::write},      {"revoke", revoke, Access::write},
                                 {"backup", backup, Access::write},    {"restore", restore, Access::read}};
    // The relay's calls are built elsewhere but join the same list, so whoever registers these
    // routes gets both sets from one call.
    const std::vector<Route> relay = relayRoutes();
    routes.insert(routes.end(), relay.begin(), relay.end());
    return routes;
}

} // namespace tl::service
