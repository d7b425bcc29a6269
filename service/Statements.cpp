// SPDX-License-Identifier: GPL-3.0-or-later
// The caller, the asset fields and the signed statements of the protected calls.
#include <algorithm>

#include "Crypto.h"
#include "Protected.h"

namespace tl::service {
namespace {

// Checks who makes a protected call and what it names, and builds the texts that signatures cover.
// caller() settles session, project and membership; readAsset() and readDelivery() turn the call's
// fields into checked values. context() and scope() join such values into a statement that
// requireSignature() can verify. A failed check leaves as an ApiError, so later code can rely on
// the values.
constexpr const char *kinds[] = {"vault", "context"};

} // namespace

Caller caller(Call &call) {
    // Filled left to right, session before project; the member follows because its lookup needs
    // both.
    Caller who{call.session(), findProject(call, call.project), {}};
    who.member = requireMember(call, who.project, who.session.account);
    if (who.project.storage == "legacy")
        throw ApiError(status::forbidden, "This project is used on the website only.");
    return who;
}

// Kept apart from caller(), which lets members of a paused project through.
void requireActive(const Caller &who) {
    if (!who.project.active)
        throw ApiError(status::forbidden, "This project is paused.");
}

AssetFields readAsset(const Call &call) {
    AssetFields asset{call.text("item"), call.text("kind"), call.text("issuer"), call.integer("revision")};
    if (!isHex(asset.item, idBytes) || !isHex(asset.issuer, issuerBytes))
        throw ApiError(status::unprocessable, "Check the item and issuer identifiers.");
    if (std::find(std::begin(kinds), std::end(kinds), asset.kind) == std::end(kinds) || asset.revision < 1)
        throw ApiError(status::unprocessable, "Check the kind and revision.");
    return asset;
}

std::pair<std::string, std::string> readDelivery(const Call &call) {
    const std::string &recipient = call.text("recipient");
    const std::string &device = call.text("device");
    if (!isHex(recipient, idBytes) || !isHex(device, deviceIdentityBytes))
        throw ApiError(status::unprocessable, "Check the recipient and device identifiers.");
    return {recipient, device};
}

// Order and separators are part of what is signed, so signer and service must build the same
// bytes. Revision 3 of a vault item in a hybrid project gives
// tag|project|hybrid|item|vault|3|issuer; scope() appends |recipient|device.
std::string context(const Project &project, const AssetFields &asset) {
    return std::string(contextTag) + "|" + project.id + "|" + project.storage + "|" + asset.item + "|" + asset.kind +
           "|" + std::to_string(asset.revision) + "|" + asset.issuer;
}

std::string scope(const Project &project, const AssetFields &asset, const std::string &recipient,
                  const std::string &device) {
    return context(project, asset) + "|" + recipient + "|" + device;
}

void requireSignature(const Call &call, const std::string &key, const std::string &statement) {
    const Json *signature = call.body.find("signature");
    // A missing, non-string or wrong signature gets the same answer; the order of the tests keeps
    // a null from being dereferenced.
    if (!signature || !signature->isString() || !verifyEd25519(key, statement, signature->string()))
        throw ApiError(status::forbidden, "The signature does not verify.");
}

void rememberKey(Call &call, const Caller &who, const std::string &key) {
    // A row that conflicts with a stored one is left as it is, without an error.
    execute(call.db(), "INSERT INTO person_keys (project, person, key) VALUES (?, ?, ?) ON CONFLICT DO NOTHING",
            who.project.id, who.member.person, key);
}

// Kind and issuer are not part of the key. Recipient and device are both strings, so swapping them
// would still compile.
DeliveryKey deliveryKey(const Project &project, const std::string &recipient, const std::string &device,
                        const AssetFields &asset) {
    return {project.id, recipient, device, asset.item, asset.revision};
}

} // namespace tl::service
