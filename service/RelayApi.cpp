// SPDX-License-Identifier: GPL-3.0-or-later
// The relay exchange: the recipient's pull waits for the issuer's send; ack records the delivery.
#include "Crypto.h"
#include "Protected.h"
#include "Workers.h"

namespace tl::service {
namespace {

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

// The delivery must rest on an unexpired, unrevoked grant to a person who may still view the item.
void requireActiveGrant(Call &call, const Caller &who, const Delivery &d) {
    auto row =
        query(call.db(),
              "SELECT expires, revoked FROM grants WHERE project = ? AND item = ? AND revision = ? AND recipient = ? "
              "AND device = ?",
              who.project.id, d.asset.item, d.asset.revision, d.recipient, d.device);
    if (!row.executeStep() || row.getColumn(1).getInt() != 0 || row.getColumn(0).getInt64() <= call.now())
        throw ApiError(status::forbidden, "No active grant for this revision and device.");
    row.reset();
    const auto person = findPerson(call, who.project, d.recipient);
    if (!person || effectiveLevel(call, who.project, *person, d.asset.item) < level::view)
        throw ApiError(status::forbidden, "The recipient no longer has access to this item.");
}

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
    std::optional<Relay::Waiter> waiter;
    call.step(Access::write, [&] {
        const Caller who = caller(call);
        const Delivery d = readDeliveryCall(call);
        const std::string challenge = readChallenge(call);
        requireActive(who);
        requireOwnDelivery(who, d);
        const std::string signer = d.device.substr(0, signingHalfChars);
        requireSignature(call, signer, "pull|" + scope(who.project, d.asset, d.recipient, d.device) + "|" + challenge);
        // The delivery key leaves out kind and issuer: a pull naming others must not take the real one's place.
        requireAnnounced(call, who, d);
        requireActiveGrant(call, who, d);
        rememberKey(call, who, signer);
        // Registered within the step: a revoke or a removal, which are write steps too, either comes before
        // and is seen above, or comes after and ends this wait.
        try {
            waiter.emplace(call.backend.relay.open(
                who.session.account.id, deliveryKey(who.project, d.recipient, d.device, d.asset), challenge));
        } catch (const Relay::Full &full) {
            if (full.account)
                throw ApiError(status::tooMany, "Too many receives are waiting for this account.");
            throw ApiError(status::unavailable, "Too many receives are waiting; try again shortly.");
        }
    });
    // The wait is in no step, so sends and every other request go on meanwhile, and another thread takes
    // this one's place among the workers.
    const Workers::Waiting aside;
    const Relay::Result result = waiter->wait(call.options().relayWait);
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
    const auto challenge = call.backend.relay.challenge(deliveryKey(who.project, d.recipient, d.device, d.asset));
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
    if (!call.backend.relay.deliver(deliveryKey(who.project, d.recipient, d.device, d.asset), challenge, *packet))
        throw ApiError(status::conflict, "No receive is waiting with this challenge.");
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
    // Only a delivery that actually went through this challenge can be acknowledged.
    auto row = query(
        call.db(),
        "SELECT delivered FROM grants WHERE project = ? AND item = ? AND revision = ? AND recipient = ? AND device = ?",
        who.project.id, d.asset.item, d.asset.revision, d.recipient, d.device);
    if (!row.executeStep() || row.getColumn(0).isNull() || row.getColumn(0).getString() != challenge)
        throw ApiError(status::conflict, "Nothing was delivered with this challenge.");
    row.reset();
    execute(call.db(),
            "UPDATE grants SET received = MAX(received, ?) WHERE project = ? AND item = ? AND revision = ? AND "
            "recipient = ? "
            "AND device = ?",
            d.asset.revision, who.project.id, d.asset.item, d.asset.revision, d.recipient, d.device);
    execute(
        call.db(),
        "INSERT OR IGNORE INTO exposures (project, item, recipient, device, revision, at) VALUES (?, ?, ?, ?, ?, ?)",
        who.project.id, d.asset.item, d.recipient, d.device, d.asset.revision, call.now());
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
