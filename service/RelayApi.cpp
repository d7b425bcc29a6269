// SPDX-License-Identifier: GPL-3.0-or-later
// The relay exchange: the recipient's pull waits for the issuer's send; ack records the delivery.
#include "Crypto.h"
#include "Protected.h"
#include "Workers.h"

namespace tl::service {
namespace {

// A waiting pull's row outlives its wait by this much, so that its own step removes it.
constexpr std::int64_t pullSlack = 5;

// The tuple that names one delivery. Grant rows, signed statements and relay keys are all built
// from it, so each handler reads it once and passes it on whole.
struct Delivery {
    AssetFields asset;
    std::string recipient;
    std::string device;
};

Delivery readDeliveryCall(const Call &call) {
    const AssetFields asset = readAsset(call);
    const auto [recipient, device] = readDelivery(call);
    return {asset, recipient, device};
}

std::string readChallenge(const Call &call) {
    const std::string &challenge = call.text("challenge");
    if (!isHex(challenge, challengeBytes))
        throw ApiError(status::unprocessable, "A challenge is 64 lower-case hex characters.");
    return challenge;
}

// The delivery must rest on an unexpired, unrevoked grant to a person who may still view the item; answers
// when the grant expires.
std::int64_t requireActiveGrant(Call &call, const Caller &who, const Delivery &d) {
    auto row =
        query(call.db(),
              "SELECT expires, revoked FROM grants WHERE project = ? AND item = ? AND revision = ? AND recipient = ? "
              "AND device = ?",
              who.project.id, d.asset.item, d.asset.revision, d.recipient, d.device);
    if (!row.executeStep() || row.getColumn(1).getInt() != 0 || row.getColumn(0).getInt64() <= call.now())
        throw ApiError(status::forbidden, "No active grant for this revision and device.");
    const std::int64_t expires = row.getColumn(0).getInt64();
    row.reset();
    const auto person = findPerson(call, who.project, d.recipient);
    if (!person || effectiveLevel(call, who.project, *person, d.asset.item) < level::view)
        throw ApiError(status::forbidden, "The recipient no longer has access to this item.");
    return expires;
}

// How far a delivery's challenge went: every challenge a pull brought is kept until its grant expires, and
// a pull, send or ack that comes again with it is refused, so that none of them can be replayed.
enum class Stage { pulled = 0, sent = 1, acknowledged = 2 };

std::optional<Stage> stageOf(Call &call, const Caller &who, const Delivery &d, const std::string &challenge) {
    auto row = query(call.db(),
                     "SELECT stage FROM relay_challenges WHERE project = ? AND item = ? AND revision = ? AND "
                     "recipient = ? AND device = ? AND challenge = ? AND expires > ?",
                     who.project.id, d.asset.item, d.asset.revision, d.recipient, d.device, challenge, call.now());
    if (!row.executeStep())
        return std::nullopt;
    return static_cast<Stage>(row.getColumn(0).getInt());
}

void setStage(Call &call, const Caller &who, const Delivery &d, const std::string &challenge, Stage stage) {
    execute(call.db(),
            "UPDATE relay_challenges SET stage = ? WHERE project = ? AND item = ? AND revision = ? AND "
            "recipient = ? AND device = ? AND challenge = ?",
            static_cast<int>(stage), who.project.id, d.asset.item, d.asset.revision, d.recipient, d.device, challenge);
}

[[noreturn]] void usedChallenge() { throw ApiError(status::conflict, "This challenge was used already."); }

void requireOwnDelivery(const Caller &who, const Delivery &d) {
    if (d.recipient != who.member.person)
        throw ApiError(status::forbidden, "Only the recipient can receive this delivery.");
}

// The announced revision's person; 409 unless the revision was announced with this kind and issuer.
std::string requireAnnounced(Call &call, const Caller &who, const Delivery &d) {
    auto row =
        query(call.db(), "SELECT kind, issuer, person FROM revisions WHERE project = ? AND item = ? AND revision = ?",
              who.project.id, d.asset.item, d.asset.revision);
    if (!row.executeStep() || row.getColumn(0).getString() != d.asset.kind ||
        row.getColumn(1).getString() != d.asset.issuer)
        throw ApiError(status::conflict, "This revision has not been announced.");
    return row.getColumn(2).getString();
}

void requireIssuer(Call &call, const Caller &who, const Delivery &d) {
    if (requireAnnounced(call, who, d) != who.member.person)
        throw ApiError(status::forbidden, "Only the issuer of a revision can send it.");
}

Json pull(Call &call) {
    std::optional<Signals::Subscription> subscription;
    DeliveryKey key;
    std::string challenge;
    call.step(Access::write, [&] {
        const Caller who = caller(call);
        const Delivery d = readDeliveryCall(call);
        challenge = readChallenge(call);
        requireActive(who);
        requireOwnDelivery(who, d);
        const std::string signer = d.device.substr(0, signingHalfChars);
        requireSignature(call, signer, "pull|" + scope(who.project, d.asset, d.recipient, d.device) + "|" + challenge);
        // The delivery key leaves out kind and issuer: a pull naming others must not take the real one's place.
        requireAnnounced(call, who, d);
        const std::int64_t grantExpires = requireActiveGrant(call, who, d);
        // A pull that comes again answers at once, whether its delivery was made or is still waiting.
        if (stageOf(call, who, d, challenge))
            usedChallenge();
        rememberKey(call, who, signer);
        key = deliveryKey(who.project, d.recipient, d.device, d.asset);
        // Before the row is there, so that a send right after this step commits is heard.
        if (!subscription)
            subscription.emplace(call.backend.relay.subscribe(key));
        // Registered within the step: a revoke or a removal, which are write steps too, either comes before
        // and is seen above, or comes after and ends this wait.
        try {
            call.backend.relay.open(call.db(), call.now(), call.now() + call.options().relayWait + pullSlack,
                                    who.session.account.id, key, challenge);
        } catch (const Relay::Full &full) {
            if (full.account)
                throw ApiError(status::tooMany, "Too many receives are waiting for this account.");
            throw ApiError(status::unavailable, "Too many receives are waiting; try again shortly.");
        }
        execute(call.db(), "DELETE FROM relay_challenges WHERE expires <= ?", call.now());
        execute(call.db(),
                "INSERT INTO relay_challenges (project, item, revision, recipient, device, challenge, stage, expires) "
                "VALUES (?, ?, ?, ?, ?, ?, ?, ?)",
                who.project.id, d.asset.item, d.asset.revision, d.recipient, d.device, challenge,
                static_cast<int>(Stage::pulled), grantExpires);
    });
    // The wait is in no step, so sends and every other request go on meanwhile, and another thread takes
    // this one's place among the workers.
    const Workers::Waiting aside;
    const Relay::Result result = call.backend.relay.wait(*subscription, key, challenge, call.options().relayWait);
    switch (result.outcome) {
    case Relay::Outcome::delivered: return Json::object().set("payload", toBase64(result.packet));
    case Relay::Outcome::timedOut: throw ApiError(status::timeout, "No sender was available in time.");
    case Relay::Outcome::superseded: throw ApiError(status::conflict, "This receive was replaced or withdrawn.");
    case Relay::Outcome::closed: break;
    }
    throw ApiError(status::unavailable, "The service is stopping.");
}

Json waiting(Call &call) {
    const Caller who = caller(call);
    const Delivery d = readDeliveryCall(call);
    requireIssuer(call, who, d);
    const auto challenge =
        call.backend.relay.challenge(call.db(), call.now(), deliveryKey(who.project, d.recipient, d.device, d.asset));
    return challenge ? Json::object().set("challenge", *challenge) : Json::object();
}

Json send(Call &call) {
    const Caller who = caller(call);
    const Delivery d = readDeliveryCall(call);
    const std::string challenge = readChallenge(call);
    const auto packet = fromBase64(call.text("payload"));
    if (!packet)
        throw ApiError(status::badRequest, "The member \"payload\" must be Base64.");
    if (packet->size() > maxPacketBytes)
        throw ApiError(status::tooLarge, "A relay packet holds at most 44000 bytes.");
    if (packet->size() < minPacketBytes)
        throw ApiError(status::unprocessable, "A relay packet holds at least 124 bytes.");
    requireActive(who);
    requireSignature(call, d.asset.issuer,
                     "send|" + scope(who.project, d.asset, d.recipient, d.device) + "|" + challenge + "|" +
                         sha256Hex(*packet));
    requireIssuer(call, who, d);
    requireActiveGrant(call, who, d);
    const auto stage = stageOf(call, who, d, challenge);
    if (stage && *stage != Stage::pulled)
        usedChallenge();
    if (!call.backend.relay.deliver(call.db(), call.now(), deliveryKey(who.project, d.recipient, d.device, d.asset),
                                    challenge, *packet))
        throw ApiError(status::conflict, "No receive is waiting with this challenge.");
    setStage(call, who, d, challenge, Stage::sent);
    execute(call.db(),
            "UPDATE grants SET delivered = ? WHERE project = ? AND item = ? AND revision = ? AND recipient = ? AND "
            "device = ?",
            challenge, who.project.id, d.asset.item, d.asset.revision, d.recipient, d.device);
    return Json::object();
}

Json ack(Call &call) {
    const Caller who = caller(call);
    const Delivery d = readDeliveryCall(call);
    const std::string challenge = readChallenge(call);
    requireOwnDelivery(who, d);
    const std::string signer = d.device.substr(0, signingHalfChars);
    requireSignature(call, signer, "ack|" + scope(who.project, d.asset, d.recipient, d.device));
    if (stageOf(call, who, d, challenge) == Stage::acknowledged)
        usedChallenge();
    // Only a delivery that actually went through this challenge can be acknowledged.
    auto row = query(
        call.db(),
        "SELECT delivered FROM grants WHERE project = ? AND item = ? AND revision = ? AND recipient = ? AND device = ?",
        who.project.id, d.asset.item, d.asset.revision, d.recipient, d.device);
    if (!row.executeStep() || row.getColumn(0).isNull() || row.getColumn(0).getString() != challenge)
        throw ApiError(status::conflict, "Nothing was delivered with this challenge.");
    row.reset();
    execute(call.db(),
            "UPDATE grants SET received = ? WHERE project = ? AND item = ? AND revision = ? AND recipient = ? AND "
            "device = ? AND received < ?",
            d.asset.revision, who.project.id, d.asset.item, d.asset.revision, d.recipient, d.device, d.asset.revision);
    execute(call.db(),
            "INSERT INTO exposures (project, item, recipient, device, revision, at) VALUES (?, ?, ?, ?, ?, ?) "
            "ON CONFLICT DO NOTHING",
            who.project.id, d.asset.item, d.recipient, d.device, d.asset.revision, call.now());
    setStage(call, who, d, challenge, Stage::acknowledged);
    rememberKey(call, who, signer);
    return Json::object();
}

} // namespace

std::vector<Route> relayRoutes() {
    return {{"pull", pull, Access::steps},
            {"waiting", waiting, Access::read},
            {"send", send, Access::write},
            {"ack", ack, Access::write}};
}

} // namespace tl::service
