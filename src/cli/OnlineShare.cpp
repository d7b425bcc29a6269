// SPDX-License-Identifier: GPL-3.0-or-later
// The sharing actions on one item, as the sharing panel starts them: --to picks the recipient among
// the members, --device and --from stand for the pasted text, --confirmed for the confirmation toggle
// and --consent for the cloud-storage toggle of a credential.

#include "Online.h"
#include "OnlineProject.h"

#include "vault/Text.h"
#include "work/PastedKey.h"
#include "work/Sharing.h"

#include <QCoreApplication>
#include <QCoro/QCoroTimer>

#include <chrono>

using namespace Qt::Literals::StringLiterals;

namespace tl::cli {

namespace {

// The same constant declares an option in sharingCommands() and reads it in share(), so a renamed
// option stays readable without a second edit.
const QString toOption = u"to"_s;
const QString deviceOption = u"device"_s;
const QString fromOption = u"from"_s;
const QString confirmedFlag = u"confirmed"_s;
const QString consentFlag = u"consent"_s;
const QString keepFlag = u"keep"_s;
constexpr Text notAMemberText{QT_TRANSLATE_NOOP("Tessaloom", "%1 is not a member of this project.")};
constexpr Text yourselfText{
    QT_TRANSLATE_NOOP("Tessaloom", "%1 is you. Give a teammate’s e-mail address or person ID.")};
const QString waitingCall = u"waiting"_s;

// How long a receive waits on the service for the sender, and so how long a send waits for a receive.
constexpr int relaySeconds = 18;
// Counted from one answer to the next question, so 18 seconds allow at most 36 questions, and
// fewer the longer the service takes to answer.
constexpr auto pollPause = std::chrono::milliseconds(500);

// The member's person id, by e-mail (in any letter case) or by id. Someone who is not a member is
// refused here, before the confirmation the action would ask for.
QString recipient(const Model &model, const QString &given) {
    // A pasted value may carry spaces or a line end. After trimming, an id has to match exactly,
    // while an e-mail address matches in any letter case.
    const QString wanted = given.trimmed();
    for (const Person &person : people(model))
        if (person.id == wanted || person.email.compare(wanted, Qt::CaseInsensitive) == 0)
            return person.id;
    // Reached only when nobody in people() matched. Your own id or address then gets a text that
    // says what to give instead, rather than the plain "not a member". Without a state there is no
    // own id to compare with, and the general refusal applies.
    if (model.state() &&
        (model.state()->person == wanted || model.form().email().compare(wanted, Qt::CaseInsensitive) == 0))
        throw Problem(yourselfText.arg(wanted));
    throw Problem(notAMemberText.arg(wanted));
}

// Until the recipient's receive is waiting on the service, or the time a receive waits has passed.
QCoro::Task<void> awaitReceiver(Client client, Vault vault, Asset asset, QString peer, QString device, Cancel cancel) {
    // Recipient and device stay the same for the whole wait, so the question is built once and
    // sent again in every round.
    const json::Object ask{{u"recipient"_s, peer}, {u"device"_s, device}};
    // The steady clock keeps the wait at its length when the system time is changed meanwhile. The
    // limit is tested only before a question is sent: one sent after 17.9 seconds is still
    // answered and looked at, so the wait can end a little after 18.
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(relaySeconds);
    while (std::chrono::steady_clock::now() < end) {
        const json::Object waiting = co_await client.action(vault, waitingCall, asset, ask, cancel);
        // Checked after each suspension, so that a cancellation that arrived during the request or
        // the pause is noticed before the answer is used or another question is sent.
        cancel.check();
        // Only the presence of the key counts here; its value is not read. Running out of time
        // also returns normally, so the caller cannot tell the two endings apart and leaves the
        // outcome to the action that follows.
        if (waiting.contains(u"challenge"_s))
            co_return;
        co_await QCoro::sleepFor(pollPause);
        cancel.check();
    }
}

// Runs one sharing action from start to end: check the pasted keys, open the project, load the
// item, fill in the model's sharing fields as the panel would, wait for a receiver if sending,
// then act and report. A Problem thrown at any step ends it there, so the report is written only
// after a success.
void share(OnlineSession &session, const Arguments &arguments, const Output &output, const QString &action) {
    // A pasted key that is not one is refused before the project is opened.
    if (const std::optional<QString> device = arguments.value(deviceOption))
        checkedDeviceId(*device);
    // Called for its refusal alone; the result is dropped, and the text as given goes into the
    // sharing fields further down.
    if (const std::optional<QString> from = arguments.value(fromOption))
        checkedSigningKey(*from);
    // Comes before findAsset() and recipient(), which both search what the model holds of the
    // opened project.
    openProject(session, findProject(session.model(), arguments.positional(0)), output,
                {false, arguments.flag(keepFlag)});
    Model &model = session.model();
    const Asset asset = findAsset(model, arguments.positional(1), arguments.revision());
    // A revision to receive has no local copy yet; the action itself says what is missing for the others.
    load(model, asset, false);
    // Without --to the peer is not touched; only allow, send and revoke declare the option.
    if (const std::optional<QString> to = arguments.value(toOption))
        model.sharing().setPeer(recipient(model, *to));
    // One field serves both options. allow and send declare --device and receive declares --from,
    // so the two do not compete; the other commands have neither and set an empty key.
    model.sharing().setPeerKey(arguments.value(deviceOption).value_or(arguments.value(fromOption).value_or(QString())));
    // A flag that was not given is set to false, not left as it was, so the action sees exactly
    // what this command line agreed to.
    model.sharing().setConfirmed(arguments.flag(confirmedFlag));
    model.sharing().setConsent(arguments.flag(consentFlag));

    // Without --confirmed there is no wait: the action is started at once and gives its own
    // answer, instead of after up to 18 idle seconds.
    const bool waits = model.sharing().confirmed() && (action == actionReceive || action == actionSend);
    // The notice is for someone watching. With standard error redirected to a file or a pipe it is
    // left out.
    if (waits && errorIsTerminal())
        writeError(
            action == actionReceive
                ? QCoreApplication::translate("Tessaloom", "Waiting up to %1 seconds for the sender to send this item…")
                      .arg(relaySeconds)
                : QCoreApplication::translate("Tessaloom",
                                              "Waiting up to %1 seconds for the recipient to start receiving…")
                      .arg(relaySeconds));
    // Only a send polls at this point, as an operation of its own ahead of the action. If it
    // fails, perform() throws and the send itself is not started.
    if (waits && action == actionSend) {
        const Client client = session.client();
        const Vault vault = *model.vault();
        const QString peer = model.sharing().peer();
        // The field holds the text as it was pasted, so surrounding spaces are removed before it
        // is sent to the service.
        const QString device = model.sharing().peerKey().trimmed();
        // Everything is passed by value because awaitReceiver() suspends: its parameters then live
        // in the coroutine and do not depend on the lambda, whose call has returned by then.
        session.perform([client, vault, asset, peer, device](Cancel cancel) {
            return awaitReceiver(client, vault, asset, peer, device, cancel);
        });
    }
    // Capturing the model by reference works because perform() turns the event loop until the
    // operation has ended, and the session that owns the model outlives the call.
    session.perform([&model, action](Cancel cancel) { return act(model, action, cancel); });
    const QString message = model.message().trimmed();
    output.report({{u"item"_s, asset.item}, {u"revision"_s, asset.revision}, {u"message"_s, model.message()}}, message);
}

// Builds the description of one sharing command. The options every one of them has, --revision and
// --keep, are appended to the caller's own, and the two positional arguments are the project (0)
// and the item (1), in the order share() reads them.
CommandSpec command(const QString &name, const QString &action, const QString &summary, const QString &description,
                    QList<OptionSpec> options) {
    options.append(revisionOption());
    options.append(keepOption());
    CommandSpec sharing{
        name,
        Group::sharing,
        summary,
        description + QCoreApplication::translate(
                          "Tessaloom", "\n\nThe project’s recovery key is read from standard input (a hidden prompt "
                                       "in a terminal), unless your keyring holds it. On a credential, and for every "
                                       "restore, owner authentication asks for your own password first."),
        {projectArgument(), itemArgument()},
        options};
    // The action is captured by value, since the function is stored in the description and called
    // after command() has returned.
    sharing.runOnline = [action](OnlineSession &session, const Arguments &arguments, const Output &output) {
        share(session, arguments, output, action);
    };
    return sharing;
}

} // namespace

// The word typed and the action started have separate names: allow starts actionGrant and publish
// starts actionAnnounce. Each entry's option list decides which sharing fields share() can fill
// for it.
QList<CommandSpec> sharingCommands() {
    const OptionSpec to{
        toOption, QCoreApplication::translate("Tessaloom", "MEMBER"),
        QCoreApplication::translate("Tessaloom", "The recipient: a member’s e-mail address or person ID."), true};
    const OptionSpec device{
        deviceOption, QCoreApplication::translate("Tessaloom", "DEVICE-ID"),
        QCoreApplication::translate("Tessaloom", "The recipient’s device ID, as their device command shows it."), true};
    // Used by allow and send, where a device ID is checked. receive declares the same flag with a
    // text of its own, because there it is the signing key that is checked; share() reads both
    // alike.
    const OptionSpec confirmed{
        confirmedFlag, QString(),
        QCoreApplication::translate("Tessaloom",
                                    "You have checked the ID with the other person, by phone or in person.")};
    // The 18 seconds in the texts of send and receive are written out, so a change of relaySeconds
    // has to be made in them too.
    return {
        command(u"allow"_s, actionGrant,
                QCoreApplication::translate("Tessaloom", "Let a member’s device receive an item for 24 hours."),
                QCoreApplication::translate(
                    "Tessaloom",
                    "Signs a grant for the recipient’s device; they can then receive this revision from you while "
                    "you send it."),
                {to, device, confirmed}),
        command(u"send"_s, actionSend,
                QCoreApplication::translate("Tessaloom", "Send an item to a member who is receiving it."),
                QCoreApplication::translate(
                    "Tessaloom",
                    "Waits up to 18 seconds for the recipient’s receive, then seals the revision to their device and "
                    "hands it to the relay. Needs an allowance (allow) for that device."),
                {to, device, confirmed}),
        command(u"revoke"_s, actionRevoke,
                QCoreApplication::translate("Tessaloom", "Withdraw a member’s allowance for an item."),
                QCoreApplication::translate(
                    "Tessaloom", "Ends the allowance that allow gave the member’s device for this item: it can no "
                                 "longer receive the item from you. What it already received stays with them, so "
                                 "replace a shared password at its provider."),
                {to}),
        command(
            u"receive"_s, actionReceive,
            QCoreApplication::translate("Tessaloom", "Receive an item from the member who sends it."),
            QCoreApplication::translate(
                "Tessaloom",
                "Waits on the service up to 18 seconds for the sender’s send, checks the packet against the "
                "sender’s signing key and stores it on this computer."),
            {{fromOption, QCoreApplication::translate("Tessaloom", "SIGNING-KEY"),
              QCoreApplication::translate("Tessaloom", "The sender’s signing key, as their device command shows it."),
              true},
             {confirmedFlag, QString(),
              QCoreApplication::translate(
                  "Tessaloom", "You have checked the signing key with the sender, by phone or in person.")}}),
        command(u"publish"_s, actionAnnounce,
                QCoreApplication::translate("Tessaloom",
                                            "Announce a revision saved here that the project does not list yet."),
                QCoreApplication::translate(
                    "Tessaloom", "Tells the project of a revision saved on this computer that the service does not "
                                 "list yet, as save does once it has written the revision: after a save that was "
                                 "interrupted, or whose announcement failed. Until then the next save of the item is "
                                 "refused. A revision that is not newer than the one the project lists is refused."),
                {}),
        command(u"backup"_s, actionBackUp,
                QCoreApplication::translate("Tessaloom", "Copy an item to the project’s encrypted backup."),
                QCoreApplication::translate("Tessaloom", "Only where the project’s storage mode allows it."),
                {{consentFlag, QString(),
                  QCoreApplication::translate("Tessaloom",
                                              "Agree to keep an encrypted copy of a credential in the cloud.")}}),
        command(u"restore"_s, actionRestore,
                QCoreApplication::translate("Tessaloom", "Restore an item from the project’s encrypted backup."),
                QCoreApplication::translate(
                    "Tessaloom", "Fetches the backup of the item’s revision (the newest, or --revision), checks that "
                                 "it opens with this project’s key and stores it on this computer. Only where the "
                                 "project’s storage mode keeps backups."),
                {}),
    };
}

} // namespace tl::cli
