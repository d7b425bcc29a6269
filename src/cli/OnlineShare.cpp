// SPDX-License-Identifier: GPL-3.0-or-later
// The sharing actions on one item, as the sharing panel starts them: --to picks the recipient among
// the members, --device and --from stand for the pasted text, --confirmed for the confirmation toggle
// and --consent for the cloud-storage toggle of a credential.

#include "Online.h"
#include "OnlineProject.h"

#include "work/Sharing.h"

#include <QCoro/QCoroTimer>

#include <chrono>

using namespace Qt::Literals::StringLiterals;

namespace tl::cli {

namespace {

const QString toOption = u"to"_s;
const QString deviceOption = u"device"_s;
const QString fromOption = u"from"_s;
const QString confirmedFlag = u"confirmed"_s;
const QString consentFlag = u"consent"_s;
const QString keepFlag = u"keep"_s;
const QString notAMemberText = u"%1 is not a member of this project."_s;
const QString yourselfText = u"%1 is you. Give a teammate’s e-mail address or person ID."_s;
const QString waitingCall = u"waiting"_s;

// How long a receive waits on the service for the sender, and so how long a send waits for a receive.
constexpr int relaySeconds = 18;
constexpr auto pollPause = std::chrono::milliseconds(500);

// The member's person id, by e-mail (in any letter case) or by id. Someone who is not a member is
// refused here, before the confirmation the action would ask for.
QString recipient(const Model &model, const QString &given) {
    const QString wanted = given.trimmed();
    for (const Person &person : people(model))
        if (person.id == wanted || person.email.compare(wanted, Qt::CaseInsensitive) == 0)
            return person.id;
    if (model.state() &&
        (model.state()->person == wanted || model.form().email().compare(wanted, Qt::CaseInsensitive) == 0))
        throw Problem(yourselfText.arg(wanted));
    throw Problem(notAMemberText.arg(wanted));
}

// Until the recipient's receive is waiting on the service, or the time a receive waits has passed.
QCoro::Task<void> awaitReceiver(Client client, Vault vault, Asset asset, QString peer, QString device, Cancel cancel) {
    const json::Object ask{{u"recipient"_s, peer}, {u"device"_s, device}};
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(relaySeconds);
    while (std::chrono::steady_clock::now() < end) {
        const json::Object waiting = co_await client.action(vault, waitingCall, asset, ask, cancel);
        cancel.check();
        if (waiting.contains(u"challenge"_s))
            co_return;
        co_await QCoro::sleepFor(pollPause);
        cancel.check();
    }
}

void share(OnlineSession &session, const Arguments &arguments, const Output &output, const QString &action) {
    openProject(session, findProject(session.model(), arguments.positional(0)), output,
                {false, arguments.flag(keepFlag)});
    Model &model = session.model();
    const Asset asset = findAsset(model, arguments.positional(1), arguments.revision());
    // A revision to receive has no local copy yet; the action itself says what is missing for the others.
    load(model, asset, false);
    if (const std::optional<QString> to = arguments.value(toOption))
        model.sharing().setPeer(recipient(model, *to));
    model.sharing().setPeerKey(arguments.value(deviceOption).value_or(arguments.value(fromOption).value_or(QString())));
    model.sharing().setConfirmed(arguments.flag(confirmedFlag));
    model.sharing().setConsent(arguments.flag(consentFlag));

    const bool waits = model.sharing().confirmed() && (action == actionReceive || action == actionSend);
    if (waits && errorIsTerminal())
        writeError(action == actionReceive
                       ? u"Waiting up to %1 seconds for the sender to send this item…"_s.arg(relaySeconds)
                       : u"Waiting up to %1 seconds for the recipient to start receiving…"_s.arg(relaySeconds));
    if (waits && action == actionSend) {
        const Client client = session.client();
        const Vault vault = *model.vault();
        const QString peer = model.sharing().peer();
        const QString device = model.sharing().peerKey().trimmed();
        session.perform([client, vault, asset, peer, device](Cancel cancel) {
            return awaitReceiver(client, vault, asset, peer, device, cancel);
        });
    }
    session.perform([&model, action](Cancel cancel) { return act(model, action, cancel); });
    const QString message = model.message().trimmed();
    output.report({{u"item"_s, asset.item}, {u"revision"_s, asset.revision}, {u"message"_s, model.message()}}, message);
}

CommandSpec command(const QString &name, const QString &action, const QString &summary, const QString &description,
                    QList<OptionSpec> options) {
    options.append(revisionOption());
    options.append(keepOption());
    CommandSpec spec{name,
                     Group::sharing,
                     summary,
                     description + u"\n\nThe project’s recovery key is read from standard input (a hidden prompt "
                                   u"in a terminal), unless your keyring holds it. On a credential, and for every "
                                   u"restore, owner authentication asks for your own password first."_s,
                     {projectArgument(), itemArgument()},
                     options};
    spec.runOnline = [action](OnlineSession &session, const Arguments &arguments, const Output &output) {
        share(session, arguments, output, action);
    };
    return spec;
}

} // namespace

QList<CommandSpec> sharingCommands() {
    const OptionSpec to{toOption, u"MEMBER"_s, u"The recipient: a member’s e-mail address or person ID."_s, true};
    const OptionSpec device{deviceOption, u"DEVICE-ID"_s,
                            u"The recipient’s device ID, as their device command shows it."_s, true};
    const OptionSpec confirmed{confirmedFlag, QString(),
                               u"You have checked the ID with the other person, by phone or in person."_s};
    return {
        command(u"allow"_s, actionGrant, u"Let a member’s device receive an item for 24 hours."_s,
                u"Signs a grant for the recipient’s device; they can then receive this revision from you while "
                u"you send it."_s,
                {to, device, confirmed}),
        command(u"send"_s, actionSend, u"Send an item to a member who is receiving it."_s,
                u"Waits up to 18 seconds for the recipient’s receive, then seals the revision to their device and "
                u"hands it to the relay. Needs an allowance (allow) for that device."_s,
                {to, device, confirmed}),
        command(u"revoke"_s, actionRevoke, u"Withdraw a member’s allowance for an item."_s,
                u"Ends the allowance that allow gave the member’s device for this item: it can no longer receive "
                u"the item from you. What it already received stays with them, so replace a shared password at its "
                u"provider."_s,
                {to}),
        command(u"receive"_s, actionReceive, u"Receive an item from the member who sends it."_s,
                u"Waits on the service up to 18 seconds for the sender’s send, checks the packet against the "
                u"sender’s signing key and stores it on this computer."_s,
                {{fromOption, u"SIGNING-KEY"_s, u"The sender’s signing key, as their device command shows it."_s, true},
                 {confirmedFlag, QString(),
                  u"You have checked the signing key with the sender, by phone or in person."_s}}),
        command(u"publish"_s, actionAnnounce, u"Announce a revision saved here that the project does not list yet."_s,
                u"Tells the project of a revision saved on this computer that the service does not list yet, as "
                u"save does once it has written the revision: after a save that was interrupted, or whose "
                u"announcement failed. Until then the next save of the item is refused. A revision that is not "
                u"newer than the one the project lists is refused."_s,
                {}),
        command(u"backup"_s, actionBackUp, u"Copy an item to the project’s encrypted backup."_s,
                u"Only where the project’s storage mode allows it."_s,
                {{consentFlag, QString(), u"Agree to keep an encrypted copy of a credential in the cloud."_s}}),
        command(u"restore"_s, actionRestore, u"Restore an item from the project’s encrypted backup."_s,
                u"Fetches the backup of the item’s revision (the newest, or --revision), checks that it opens with "
                u"this project’s key and stores it on this computer. Only where the project’s storage mode keeps "
                u"backups."_s,
                {}),
    };
}

} // namespace tl::cli
