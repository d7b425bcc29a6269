// SPDX-License-Identifier: GPL-3.0-or-later
// The signed per-project calls below "protected/" + project + "/".

#include "Client.h"

#include "platform/Worker.h"

#include "vault/Encoding.h"
#include "vault/Text.h"

using namespace Qt::Literals::StringLiterals;

namespace tl {

namespace {

// Carries out the per-project calls that publish, grant, back up and deliver revisions, and reads
// a project's status. Apart from status, each goes through action, which merges the asset's fields
// with the call's own members and posts them; signatures are made by the vault beforehand.
// Delivery takes two devices: pull posts a fresh challenge and expects a packet in the answer,
// while send asks for the waiting challenge and posts a packet made for it. pull then has the
// vault accept the packet before it acknowledges.
const QString projectPrefix = u"ws-"_s;
// Counted in bytes, two hex digits each: a project id is "ws-" and 32 digits.
constexpr qsizetype projectBytes = 16;
constexpr qsizetype challengeBytes = 32;
// A status of about a thousand items and more.
constexpr qsizetype largeStatusBytes = 256 * 1024;

// Several of these names serve twice, as the last path segment and as the first field of the
// signed text ("publish|..."), so changing one also changes what is signed.
const QString publishName = u"publish"_s;
const QString grantName = u"grant"_s;
const QString revokeName = u"revoke"_s;
const QString backupName = u"backup"_s;
const QString restoreName = u"restore"_s;
const QString pullName = u"pull"_s;
const QString ackName = u"ack"_s;
const QString waitingName = u"waiting"_s;
const QString sendName = u"send"_s;
const QString protectedPrefix = u"protected/"_s;
const QString statusSuffix = u"/status"_s;
const QString slash = u"/"_s;
const QString bar = u"|"_s;

constexpr Text invalidResponse{QT_TRANSLATE_NOOP("Tessaloom", "Invalid response")};
constexpr Text policyRefused{QT_TRANSLATE_NOOP("Tessaloom", "Storage policy does not allow this copy.")};
constexpr Text incompleteBackup{QT_TRANSLATE_NOOP("Tessaloom", "Incomplete backup")};
constexpr Text ownerKeyMismatch{
    QT_TRANSLATE_NOOP("Tessaloom", "Owner key does not match. Verify it outside Tessaloom.")};
constexpr Text transferInterrupted{QT_TRANSLATE_NOOP("Tessaloom", "Transfer interrupted")};
constexpr Text askToReceive{
    QT_TRANSLATE_NOOP("Tessaloom", "Ask your teammate to click Receive, then send again within 18 seconds.")};

const QString recipientMember = u"recipient"_s;
const QString deviceMember = u"device"_s;
const QString signatureMember = u"signature"_s;
const QString payloadMember = u"payload"_s;
const QString challengeMember = u"challenge"_s;
const QString consentMember = u"consent"_s;

// Gives the person a readable refusal in place of a DecodeError. Since action uses it too, a call
// that ignores its answer, such as publish, still fails when the answer is not a JSON object.
json::Object answerObject(const QByteArray &bytes) {
    try {
        return json::parseObject(bytes);
    } catch (const DecodeError &) {
        throw Problem(invalidResponse);
    }
}

// The Base64 bytes of a string member, or nullopt.
std::optional<QByteArray> payloadOf(const json::Object &answer) {
    // A missing member and one of another JSON type give the same nullopt, so callers have a
    // single case to refuse.
    const json::Value *payload = answer.find(payloadMember);
    if (!payload || !payload->isString())
        return std::nullopt;
    return unbase64(payload->toString().toUtf8());
}

// What may go to the cloud: never from a "private" project or for another device's revision; a
// credential only with consent in a "cloud" project.
bool backupAllowed(const Vault &vault, const Asset &asset, bool consent) {
    // The person's own note passes in every mode but private, with or without consent. Their own
    // credential passes only with consent in cloud mode, and any other kind falls through to
    // false.
    if (vault.mode() == storagePrivate || asset.issuer != vault.issuer())
        return false;
    if (asset.kind == kindNote)
        return true;
    return asset.kind == kindCredential && consent && vault.mode() == storageCloud;
}

QCoro::Task<json::Object> actionOf(Client client, Vault vault, QString name, Asset asset, json::Object extra,
                                   Cancel cancel) {
    json::Object body = asset.fields();
    // Set after the asset's fields, so a member of extra replaces an asset field of the same name.
    for (const auto &[member, value] : extra.members())
        body.set(member, value);
    const QString path = protectedPrefix + vault.project() + slash + name;
    const QByteArray answer = co_await client.request(path, body, std::nullopt, {}, cancel);
    co_return answerObject(answer);
}

QCoro::Task<Status> statusOf(Client client, QString project, Cancel cancel, QList<Asset> known) {
    require(project.startsWith(projectPrefix));
    // Called for its check alone; the bytes are dropped. It runs before the id becomes part of the
    // request path.
    parseHex(project.mid(projectPrefix.size()), projectBytes);
    const QByteArray answer =
        co_await client.request(protectedPrefix + project + statusSuffix, {}, std::nullopt, {}, cancel);
    // The status of a large project is megabytes of JSON: decoded on a worker thread, so the window keeps
    // turning meanwhile. Awaited from a named future: temporaries inside a co_await are not safe with this
    // compiler.
    const QFuture<Status> decoding = onWorker([answer, known] {
        // Named, unlike a temporary, so that it can be moved to the discarding job after the
        // status has been built from it.
        json::Object tree = answerObject(answer);
        Status status = Status::fromJson(tree, known);
        // The parse tree of a large status, freed in this thread's heap, would otherwise stay resident:
        // freed and given back once the status is on its way.
        if (answer.size() >= largeStatusBytes)
            discardOnWorker(std::move(tree));
        return status;
    });
    co_return co_await decoding;
}

QCoro::Task<void> publishOf(Client client, Vault vault, Asset asset, Cancel cancel) {
    // The result is not needed here, but a throw from this call ends the publication before
    // anything is signed or posted.
    vault.local(asset);
    require(asset.issuer == vault.issuer());
    json::Object extra{{signatureMember, vault.sign(publishName + bar + vault.context(asset))}};
    co_await client.action(vault, publishName, asset, extra, cancel);
}

QCoro::Task<void> grantOf(Client client, Vault vault, Asset asset, QString recipient, QString device, bool revoke,
                          Cancel cancel) {
    // Only granting demands that this vault issued the revision; revoking skips the check.
    if (!revoke)
        require(asset.issuer == vault.issuer());
    const QString scope = vault.scope(asset, recipient, device);
    json::Object extra{
        {recipientMember, recipient}, {deviceMember, device}, {signatureMember, vault.sign(grantName + bar + scope)}};
    co_await client.action(vault, revoke ? revokeName : grantName, asset, extra, cancel);
}

QCoro::Task<void> backupOf(Client client, Vault vault, Asset asset, bool restore, bool consent, Cancel cancel) {
    // Tested before the directions part, so restoring follows the same policy: without consent a
    // credential cannot be fetched back either.
    if (!backupAllowed(vault, asset, consent))
        throw Problem(policyRefused);
    json::Object extra{{consentMember, consent}};
    QByteArray box;
    if (!restore) {
        box = vault.local(asset);
        extra.set(payloadMember, QString::fromLatin1(base64(box)));
        // The digest ties the signature to these exact box bytes as well as to the revision:
        // "backup|context|digest".
        extra.set(signatureMember, vault.sign(backupName + bar + vault.context(asset) + bar + digest(box)));
    }
    const json::Object answer = co_await client.action(vault, restore ? restoreName : backupName, asset, extra, cancel);
    const std::optional<QByteArray> payload = payloadOf(answer);
    if (!payload)
        throw Problem(incompleteBackup);
    // Opened before anything is stored: if this throws, save is not reached. When copying to the
    // cloud, the echo must also equal the sent box byte for byte.
    vault.open(asset, *payload);
    if (restore)
        vault.save(asset, *payload);
    else
        require(*payload == box);
}

QCoro::Task<void> pullOf(Client client, Vault vault, Asset asset, QString verified, Cancel cancel) {
    require(verified == asset.issuer, ownerKeyMismatch);
    // Fresh for each pull, 32 random bytes written as 64 hex digits. accept gets the same value,
    // so the packet is judged against this request.
    const QString challenge = hex(random(challengeBytes));
    const QString scope = vault.scope(asset, vault.person(), vault.device());
    json::Object members{{recipientMember, vault.person()},
                         {deviceMember, vault.device()},
                         {challengeMember, challenge},
                         {signatureMember, vault.sign(pullName + bar + scope + bar + challenge)}};
    const json::Object answer = co_await client.action(vault, pullName, asset, members, cancel);
    const std::optional<QByteArray> packet = payloadOf(answer);
    if (!packet)
        throw Problem(transferInterrupted);
    // Must precede the acknowledgement: if accept throws, the service is not told that this device
    // received the revision.
    vault.accept(asset, verified, challenge, *packet);
    // Only the signature is replaced; recipient, device and challenge go out again as in the first
    // request.
    members.set(signatureMember, vault.sign(ackName + bar + scope));
    co_await client.action(vault, ackName, asset, members, cancel);
}

QCoro::Task<void> sendOf(Client client, Vault vault, Asset asset, QString recipient, QString device, Cancel cancel) {
    const QString scope = vault.scope(asset, recipient, device);
    // g++ 12 cannot keep an initializer list inside a co_await expression: build bodies beforehand.
    const json::Object ask{{recipientMember, recipient}, {deviceMember, device}};
    const json::Object waiting = co_await client.action(vault, waitingName, asset, ask, cancel);
    // No challenge in the answer means that no device is waiting, so the person is told to have
    // the teammate start receiving.
    const json::Value *challengeValue = waiting.find(challengeMember);
    if (!challengeValue || !challengeValue->isString())
        throw Problem(askToReceive);
    const QString challenge = challengeValue->toString();
    // Needs the challenge just fetched, so a packet cannot be prepared ahead or kept for a later
    // pull.
    const QByteArray packet = vault.transfer(asset, device, recipient, challenge);
    json::Object extra{{recipientMember, recipient},
                       {deviceMember, device},
                       {payloadMember, QString::fromLatin1(base64(packet))},
                       {challengeMember, challenge},
                       {signatureMember, vault.sign(sendName + bar + scope + bar + challenge + bar + digest(packet))}};
    co_await client.action(vault, sendName, asset, extra, cancel);
}

} // namespace

// vault and asset arrive by reference but are by-value parameters of the coroutine, so the
// caller's objects need not last until the task finishes.
QCoro::Task<json::Object> Client::action(const Vault &vault, QString name, const Asset &asset, json::Object extra,
                                         Cancel cancel) const {
    return actionOf(*this, vault, std::move(name), asset, std::move(extra), std::move(cancel));
}

QCoro::Task<Status> Client::status(QString project, Cancel cancel, QList<Asset> known) const {
    return statusOf(*this, std::move(project), std::move(cancel), std::move(known));
}

QCoro::Task<void> Client::publish(const Vault &vault, const Asset &asset, Cancel cancel) const {
    return publishOf(*this, vault, asset, std::move(cancel));
}

QCoro::Task<void> Client::grant(const Vault &vault, const Asset &asset, QString recipient, QString device, bool revoke,
                                Cancel cancel) const {
    return grantOf(*this, vault, asset, std::move(recipient), std::move(device), revoke, std::move(cancel));
}

// Two adjacent flags, easily exchanged: restore true with consent false fetches back a note but
// refuses a credential.
QCoro::Task<void> Client::backup(const Vault &vault, const Asset &asset, bool restore, bool consent,
                                 Cancel cancel) const {
    return backupOf(*this, vault, asset, restore, consent, std::move(cancel));
}

QCoro::Task<void> Client::pull(const Vault &vault, const Asset &asset, QString verified, Cancel cancel) const {
    return pullOf(*this, vault, asset, std::move(verified), std::move(cancel));
}

QCoro::Task<void> Client::send(const Vault &vault, const Asset &asset, QString recipient, QString device,
                               Cancel cancel) const {
    return sendOf(*this, vault, asset, std::move(recipient), std::move(device), std::move(cancel));
}

} // namespace tl
