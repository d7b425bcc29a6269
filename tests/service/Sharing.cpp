// SPDX-License-Identifier: GPL-3.0-or-later
#include "Sharing.h"

#include "Crypto.h"

namespace tl::service::test {

// Builds the JSON bodies of protected project requests together with the text their signatures
// cover, and posts them as a given user. `prepare` has to run first, because the project, the mode
// and the member's identity are read from what it stores. Body and signed text are made from the
// same Revision, so the two agree unless a test alters a body afterwards. User and signing keys
// are separate arguments, which lets a test send one person's request under another's signature.
void Sharing::prepare(const std::string &mode) {
    mode_ = mode;
    t_ = team(mode);
    ownerKeys_ = randomKeys(t_.project, mode, t_.ownerPerson);
    memberKeys_ = randomKeys(t_.project, mode, t_.memberPerson);
}

Json Sharing::assetBody(const Revision &r) const {
    return object({{"item", r.item}, {"kind", r.kind}, {"issuer", r.issuer}, {"revision", r.revision}});
}

// Field order is part of the signed text: item I, kind context, revision 2 in a hybrid project P
// give `tl1|P|hybrid|I|context|2|ISSUER`. The mode appears only here, not in the JSON body, and
// the project reaches the service through the path.
std::string Sharing::context(const Revision &r) const {
    return "tl1|" + t_.project + "|" + mode_ + "|" + r.item + "|" + r.kind + "|" + std::to_string(r.revision) + "|" +
           r.issuer;
}

std::string Sharing::scope(const Revision &r, const std::string &recipient, const std::string &device) const {
    return context(r) + "|" + recipient + "|" + device;
}

// An empty item draws a new random one, so two calls without it describe different items; pass the
// first item again to make its next revision.
Revision Sharing::revision(const DeviceKeys &keys, const std::string &kind, std::int64_t number,
                           std::string item) const {
    return {item.empty() ? randomHex(16) : item, kind, keys.issuer, number};
}

Reply Sharing::call(const User &user, const std::string &name, const Json &body) {
    return post("protected/" + t_.project + "/" + name, body, user.token);
}

Reply Sharing::publish(const User &user, const DeviceKeys &signer, const Revision &r) {
    return call(user, "publish", assetBody(r).set("signature", signer.sign("publish|" + context(r))));
}

// Another `path` receives the same body, still signed with the `grant|` prefix.
Reply Sharing::grant(const User &user, const DeviceKeys &signer, const Revision &r, const std::string &recipient,
                     const std::string &device, const char *path) {
    Json body = assetBody(r);
    body.set("recipient", recipient)
        .set("device", device)
        .set("signature", signer.sign("grant|" + scope(r, recipient, device)));
    return call(user, path, body);
}

// The digest covers the raw bytes of `box`, while the body carries them as base64. Consent is sent
// but not signed.
Reply Sharing::backup(const User &user, const DeviceKeys &signer, const Revision &r, const std::string &box,
                      bool consent) {
    Json body = assetBody(r);
    body.set("consent", consent)
        .set("payload", toBase64(box))
        .set("signature", signer.sign("backup|" + context(r) + "|" + sha256(box)));
    return call(user, "backup", body);
}

Reply Sharing::restore(const User &user, const Revision &r, bool consent) {
    return call(user, "restore", assetBody(r).set("consent", consent));
}

// Recipient and device are the member's whoever signs, so passing other keys changes the signature
// alone.
Json Sharing::pullBody(const DeviceKeys &signer, const Revision &r, const std::string &challenge) const {
    Json body = assetBody(r);
    body.set("recipient", t_.memberPerson).set("device", memberKeys_.device).set("challenge", challenge);
    body.set("signature", signer.sign("pull|" + scope(r, t_.memberPerson, memberKeys_.device) + "|" + challenge));
    return body;
}

// The packet's digest follows the challenge in the signed text, which ties the signature to both.
Json Sharing::sendBody(const DeviceKeys &signer, const Revision &r, const std::string &challenge,
                       const std::string &packet) const {
    Json body = assetBody(r);
    body.set("recipient", t_.memberPerson)
        .set("device", memberKeys_.device)
        .set("payload", toBase64(packet))
        .set("challenge", challenge);
    body.set("signature", signer.sign("send|" + scope(r, t_.memberPerson, memberKeys_.device) + "|" + challenge + "|" +
                                      sha256(packet)));
    return body;
}

// The challenge travels in the body; the signed text ends with the device.
Json Sharing::ackBody(const DeviceKeys &signer, const Revision &r, const std::string &challenge) const {
    Json body = assetBody(r);
    body.set("recipient", t_.memberPerson).set("device", memberKeys_.device).set("challenge", challenge);
    body.set("signature", signer.sign("ack|" + scope(r, t_.memberPerson, memberKeys_.device)));
    return body;
}

} // namespace tl::service::test
