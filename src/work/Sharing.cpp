// SPDX-License-Identifier: GPL-3.0-or-later
#include "Sharing.h"

#include "work/Items.h"
#include "work/OpenProject.h"
#include "work/PastedKey.h"

#include "vault/Wipe.h"

using namespace Qt::Literals::StringLiterals;

namespace tl {

namespace {

// Each action with its name and the reason of its owner authentication, one sentence each (the
// reasons are also the keys of the platform's authentication actions).
struct Named {
    const QString &action;
    Text name;
    Text reason;
};

const Named named[] = {
    {actionAnnounce, Text(QT_TRANSLATE_NOOP("Tessaloom", "Announce")),
     Text(QT_TRANSLATE_NOOP("Tessaloom", "Confirm Announce for this protected item"))},
    {actionBackUp, Text(QT_TRANSLATE_NOOP("Tessaloom", "Back up")),
     Text(QT_TRANSLATE_NOOP("Tessaloom", "Confirm Back up for this protected item"))},
    {actionRestore, Text(QT_TRANSLATE_NOOP("Tessaloom", "Restore")),
     Text(QT_TRANSLATE_NOOP("Tessaloom", "Confirm Restore for this protected item"))},
    {actionGrant, Text(QT_TRANSLATE_NOOP("Tessaloom", "Grant 24h")),
     Text(QT_TRANSLATE_NOOP("Tessaloom", "Confirm Grant 24h for this protected item"))},
    {actionSend, Text(QT_TRANSLATE_NOOP("Tessaloom", "Send")),
     Text(QT_TRANSLATE_NOOP("Tessaloom", "Confirm Send for this protected item"))},
    {actionRevoke, Text(QT_TRANSLATE_NOOP("Tessaloom", "Revoke")),
     Text(QT_TRANSLATE_NOOP("Tessaloom", "Confirm Revoke for this protected item"))},
    {actionReceive, Text(QT_TRANSLATE_NOOP("Tessaloom", "Receive")),
     Text(QT_TRANSLATE_NOOP("Tessaloom", "Confirm Receive for this protected item"))},
};

// %1: an action that is none of the above.
constexpr Text otherReasonFormat{QT_TRANSLATE_NOOP("Tessaloom", "Confirm %1 for this protected item")};

} // namespace

QString actionName(const QString &action) {
    for (const Named &row : named)
        if (row.action == action)
            return row.name;
    return action;
}

QString confirmReason(const QString &action) {
    for (const Named &row : named)
        if (row.action == action)
            return row.reason;
    return otherReasonFormat.arg(action);
}

QList<Person> people(const Model &model) {
    QList<Person> others;
    if (!model.state())
        return others;
    for (const Person &person : model.state()->members.value_or(QList<Person>()))
        if (person.id != model.state()->person)
            others.append(person);
    return others;
}

std::optional<Grant> currentGrant(const Model &model) {
    if (!model.state() || !model.draft().selectedItem())
        return std::nullopt;
    for (const Grant &grant : model.state()->grants.value_or(QList<Grant>()))
        if (grant.item == model.draft().selectedItem()->item && grant.recipient == model.sharing().peer())
            return grant;
    return std::nullopt;
}

namespace {

bool listedMember(const Model &model, const QString &id) {
    const QList<Person> others = people(model);
    return std::any_of(others.begin(), others.end(), [&](const Person &person) { return person.id == id; });
}

} // namespace

QCoro::Task<void> act(Model &model, QString action, Cancel cancel) {
    if (!model.vault() || !model.draft().selectedItem() || !model.session().client())
        co_return;
    require(!model.draft().dirty(), saveOrDiscardText);
    const Vault vault = *model.vault();
    const Asset asset = *model.draft().selectedItem();
    const Client client = *model.session().client();
    // What the action needs from the person comes before the owner is asked and before any request; a
    // pasted key that is not one is refused as such. (Checked again after the prompt, which an edit may
    // have overtaken.)
    const SharingForm &form = model.sharing();
    QString checkedKey;
    if (action == actionGrant || action == actionSend) {
        require(form.confirmed() && listedMember(model, form.peer()), confirmRecipientText);
        checkedKey = checkedDeviceId(form.peerKey());
    } else if (action == actionReceive) {
        require(form.confirmed(), verifySenderText);
        checkedKey = checkedSigningKey(form.peerKey());
    }
    const SecretText pasted(std::move(checkedKey));

    if (asset.kind == kindCredential || action == actionRestore) {
        co_await model.authenticate(confirmReason(action), cancel);
        cancel.check();
        // The editor stays open during the prompt; an edit made there must not be replaced below.
        require(!model.draft().dirty(), saveOrDiscardText);
    }
    // The pasted device ID or signing key, as checked above; public keys, wiped all the same like every
    // pasted key.
    const QString &key = pasted.text();
    const QString peer = model.sharing().peer();

    if (action == actionAnnounce) {
        co_await client.publish(vault, asset, cancel);
    } else if (action == actionBackUp || action == actionRestore) {
        co_await client.backup(vault, asset, action == actionRestore, model.sharing().consent(), cancel);
        cancel.check();
        model.sharing().setConsent(false);
    } else if (action == actionGrant || action == actionSend) {
        require(model.sharing().confirmed() && listedMember(model, peer), confirmRecipientText);
        if (action == actionGrant)
            co_await client.grant(vault, asset, peer, key, false, cancel);
        else
            co_await client.send(vault, asset, peer, key, cancel);
    } else if (action == actionRevoke) {
        const std::optional<Grant> grant = currentGrant(model);
        require(grant.has_value(), noActiveGrantText);
        co_await client.grant(vault, asset, peer, grant->device, true, cancel);
    } else if (action == actionReceive) {
        require(model.sharing().confirmed(), verifySenderText);
        co_await client.pull(vault, asset, key, cancel);
    } else {
        throw Problem(unknownOperationText);
    }
    cancel.check();

    co_await refresh(model, cancel);
    cancel.check();
    // An edit made during the request is kept; the stored revision can be loaded after it is dealt with.
    if ((action == actionReceive || action == actionRestore) && !model.draft().dirty())
        read(model, asset);

    QString note;
    if (action == actionRevoke)
        note = rotateNote;
    else if (action == actionSend)
        note = acknowledgementNote;
    model.setMessage(completedFormat.toString().arg(actionName(action), note));
}

} // namespace tl
