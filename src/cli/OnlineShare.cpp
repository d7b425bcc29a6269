// The sharing actions on one item, as the sharing panel starts them: --to picks the recipient among
// the members, --device and --from stand for the pasted text, --confirmed for the confirmation toggle
// and --consent for the cloud-storage toggle of a credential.

#include "Online.h"
#include "OnlineProject.h"

#include "work/Sharing.h"

using namespace Qt::Literals::StringLiterals;

namespace tl::cli {

namespace {

const QString toOption = u"to"_s;
const QString deviceOption = u"device"_s;
const QString fromOption = u"from"_s;
const QString confirmedFlag = u"confirmed"_s;
const QString consentFlag = u"consent"_s;
const QString keepFlag = u"keep"_s;

// The member's person id, by e-mail (in any letter case) or by id; the text itself when no member has
// it, which the action then refuses as the panel would refuse a recipient it does not list.
QString recipient(const Model &model, const QString &given) {
    const QString wanted = given.trimmed();
    for (const Person &person : people(model))
        if (person.id == wanted || person.email.compare(wanted, Qt::CaseInsensitive) == 0)
            return person.id;
    return wanted;
}

void share(OnlineSession &session, const Arguments &arguments, const Output &output, const QString &action) {
    openProject(session, findProject(session.model(), arguments.positional(0)), output,
                {false, arguments.flag(keepFlag)});
    Model &model = session.model();
    const Asset asset = findAsset(model, arguments.positional(1), arguments.revision());
    // A revision to receive has no local copy yet; the action itself says what is missing for the others.
    load(model, asset, false);
    if (const std::optional<QString> to = arguments.value(toOption))
        model.setPeer(recipient(model, *to));
    model.setPeerKey(arguments.value(deviceOption).value_or(arguments.value(fromOption).value_or(QString())));
    model.setConfirmed(arguments.flag(confirmedFlag));
    model.setConsent(arguments.flag(consentFlag));
    session.perform([&model, action](Cancel cancel) { return act(model, action, cancel); });
    output.record({{u"item"_s, asset.item}, {u"revision"_s, asset.revision}, {u"message"_s, model.message()}});
}

OnlineCommand command(const QString &name, const QString &action, const QString &usage, QStringList flags,
                      QStringList options) {
    flags.append(keepFlag);
    options.append(u"revision"_s);
    const QString shown = usage.isEmpty() ? QString() : usage + u' ';
    return {name, u"PROJECT ITEM "_s + shown + u"[--revision N] [--keep]"_s, {2, flags, options, {}}, true,
            [action](OnlineSession &session, const Arguments &arguments, const Output &output) {
                share(session, arguments, output, action);
            }};
}

} // namespace

QList<OnlineCommand> sharingCommands() {
    return {
        command(u"allow"_s, actionGrant, u"--to MEMBER --device DEVICE-ID --confirmed"_s, {confirmedFlag},
                {toOption, deviceOption}),
        command(u"send"_s, actionSend, u"--to MEMBER --device DEVICE-ID --confirmed"_s, {confirmedFlag},
                {toOption, deviceOption}),
        command(u"revoke"_s, actionRevoke, u"--to MEMBER"_s, {}, {toOption}),
        command(u"receive"_s, actionReceive, u"--from SIGNING-KEY --confirmed"_s, {confirmedFlag}, {fromOption}),
        command(u"publish"_s, actionAnnounce, QString(), {}, {}),
        command(u"backup"_s, actionBackUp, u"[--consent]"_s, {consentFlag}, {}),
        command(u"restore"_s, actionRestore, QString(), {}, {}),
    };
}

} // namespace tl::cli
