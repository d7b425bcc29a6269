// Finding and opening a project, and finding its items: the first steps of every project command.

#include "OnlineProject.h"

#include "Terminal.h"

#include "model/Opening.h"
#include "work/Items.h"
#include "work/OpenProject.h"

using namespace Qt::Literals::StringLiterals;

namespace tl::cli {

namespace {

const QString keyPrompt = u"Recovery key: "_s;
const QString repeatPrompt = u"Recovery key again: "_s;
const QString typeBackPrompt = u"Type the new recovery key again: "_s;

// As the open-project screen compares the two entries: surrounding white space and letter case aside.
QString normalisedKey(const QString &text) { return text.trimmed().toLower(); }

void typeKey(Opening &opening) {
    opening.entered = readSecretLine(keyPrompt);
    if (opening.needsConfirmation())
        opening.repeatEntry = readSecretLine(repeatPrompt);
}

// A new key is shown once and must be typed back before it is used, which stands for the screen's
// "copied or shown" and "I’ve saved my key in a safe place".
void createKey(Opening &opening, const Output &output) {
    opening.generate();
    output.record({{u"recoveryKey"_s, opening.generated}});
    std::fflush(stdout);
    if (normalisedKey(readSecretLine(typeBackPrompt)) != opening.generated)
        throw Problem(entriesDiffer);
    opening.accessed = true;
    opening.savedCopy = true;
}

} // namespace

Workspace findProject(const Model &model, const QString &given) {
    for (const Workspace &project : model.projects())
        if (project.id == given)
            return project;
    std::optional<Workspace> found;
    for (const Workspace &project : model.projects()) {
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

bool openProject(OnlineSession &session, const Workspace &project, const Output &output, OpenChoices choices) {
    Model &model = session.model();
    model.showDetails(project);
    session.perform([&model, project](Cancel cancel) { return openWorkspace(model, project, cancel); });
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
        createKey(opening, output);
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
        for (const Asset &asset : items) {
            if (localTitle(model, asset) != given)
                continue;
            if (newest)
                throw Problem(ambiguousItem);
            newest = asset;
        }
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
