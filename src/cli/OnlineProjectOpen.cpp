// SPDX-License-Identifier: GPL-3.0-or-later
// Finding and opening a project, and finding its items: the first steps of every project command.

#include "OnlineProject.h"

#include "Terminal.h"

#include "model/Opening.h"
#include "vault/Text.h"
#include "work/Items.h"
#include "work/OpenProject.h"

#include <QCoreApplication>

using namespace Qt::Literals::StringLiterals;

namespace tl::cli {

namespace {

constexpr Text keyPrompt{QT_TRANSLATE_NOOP("Tessaloom", "Recovery key: ")};
constexpr Text repeatPrompt{QT_TRANSLATE_NOOP("Tessaloom", "Recovery key again: ")};
constexpr Text typeBackPrompt{QT_TRANSLATE_NOOP("Tessaloom", "Type the new recovery key again: ")};
constexpr Text newKeyNotFromInput{QT_TRANSLATE_NOOP(
    "Tessaloom",
    "--new-key makes a new recovery key and does not take one from standard input. To open the project with "
    "your recovery key, leave out --new-key.")};

// As the open-project screen compares the two entries: surrounding white space and letter case aside.
QString normalisedKey(const QString &text) { return text.trimmed().toLower(); }

void typeKey(Opening &opening) {
    opening.entered = readSecretLine(keyPrompt);
    if (opening.needsConfirmation())
        opening.repeatEntry = readSecretLine(repeatPrompt);
}

// A new key is shown once and must be typed back before it is used, which stands for the screen's
// "copied or shown" and "I’ve saved my key in a safe place".
void createKey(Opening &opening, const Project &project, const Output &output) {
    opening.generate();
    // A key piped in ahead was meant to open the project, not to confirm a key nobody has seen yet.
    if (recoveryKeyWaiting()) {
        opening.generated.fill(u'0');
        throw Problem(newKeyNotFromInput);
    }
    output.record({{u"recoveryKey"_s, opening.generated}});
    output.say(QCoreApplication::translate("Tessaloom", "Your new recovery key for ") + project.label() +
               QCoreApplication::translate("Tessaloom", " — write it down and keep it private:\n\n    ") +
               opening.generated + u"\n"_s);
    std::fflush(stdout);
    QString typed = readSecretLine(typeBackPrompt);
    QString normalised = normalisedKey(typed);
    typed.fill(u'0');
    const bool same = normalised == opening.generated;
    normalised.fill(u'0');
    if (!same)
        throw Problem(entriesDiffer);
    opening.accessed = true;
    opening.savedCopy = true;
}

} // namespace

ArgumentSpec projectArgument() {
    return {QCoreApplication::translate("Tessaloom", "PROJECT"),
            QCoreApplication::translate("Tessaloom",
                                        "The project’s id, or its name when no other project of yours has it.")};
}

ArgumentSpec itemArgument() {
    return {QCoreApplication::translate("Tessaloom", "ITEM"),
            QCoreApplication::translate("Tessaloom",
                                        "The item’s id, or its title when no other item of the project has it.")};
}

OptionSpec revisionOption() {
    return {u"revision"_s, u"N"_s,
            QCoreApplication::translate("Tessaloom", "That revision of the item instead of the newest.")};
}

OptionSpec keepOption() {
    return {u"keep"_s, QString(),
            QCoreApplication::translate(
                "Tessaloom",
                "Keep the recovery key you give in your keyring, so that later commands need not ask for it.")};
}

Project findProject(const Model &model, const QString &given) {
    for (const Project &project : model.session().projects())
        if (project.id == given)
            return project;
    std::optional<Project> found;
    for (const Project &project : model.session().projects()) {
        if (project.name != given && project.label() != given)
            continue;
        if (found)
            throw Problem(ambiguousProject);
        found = project;
    }
    if (!found)
        throw Problem(noSuchProject);
    return *found;
}

bool openProject(OnlineSession &session, const Project &project, const Output &output, OpenChoices choices) {
    Model &model = session.model();
    model.showDetails(project);
    session.perform([&model, project](Cancel cancel) { return tl::openProject(model, project, cancel); });
    if (model.vault()) {
        // Opened with the key this machine keeps: there is nothing to create.
        if (choices.newKey)
            throw Problem(useSavedKey);
        return false;
    }
    if (!model.state())
        throw Problem(notOpenedHere);

    Opening opening = model.opening();
    opening.remember = choices.keep;
    if (choices.newKey) {
        createKey(opening, project, output);
    } else {
        opening.recover();
        typeKey(opening);
    }
    model.setOpening(opening);
    session.perform([&model](Cancel cancel) { return unlock(model, cancel); });
    return !choices.newKey;
}

std::optional<QString> localTitle(const Model &model, const Asset &asset) {
    // As the local history verified it: nothing is read or decrypted again.
    return model.vault() ? model.vault()->title(asset) : std::nullopt;
}

Asset findAsset(const Model &model, const QString &given, std::optional<qint64> revision) {
    const QList<Asset> items = assets(model);
    std::optional<Asset> newest;
    for (const Asset &asset : items)
        if (asset.item == given)
            newest = asset;
    if (!newest) {
        QStringList same;
        for (const Asset &asset : items) {
            if (localTitle(model, asset) != given)
                continue;
            same.append(asset.item);
            newest = asset;
        }
        if (same.size() > 1)
            throw Problem(ambiguousItem.arg(same.join(u", "_s)));
    }
    if (!newest)
        throw Problem(noSuchItem);
    if (!revision || *revision == newest->revision)
        return *newest;
    // An earlier revision: from the local history, else as the service announced it.
    QList<Asset> known = model.local();
    if (model.state() && model.state()->assets)
        known += *model.state()->assets;
    for (const Asset &asset : std::as_const(known))
        if (asset.item == newest->item && asset.revision == *revision)
            return asset;
    throw Problem(noSuchItem);
}

void load(Model &model, const Asset &asset, bool requireLocal) {
    model.setMessage(QString());
    read(model, asset);
    if (requireLocal && model.message() == noLocalCopyText)
        throw Problem(noLocalCopyText);
}

} // namespace tl::cli
