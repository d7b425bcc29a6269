// The commands on an open project: opening it, its device details, the item list, reading, saving,
// importing and exporting items, and saving chosen project files.

#include "Command.h"
#include "Online.h"
#include "OnlineProject.h"
#include "platform/Words.h"

#include "work/FolderSelection.h"
#include "work/Items.h"
#include "work/Selection.h"

#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <cctype>
#include <memory>

using namespace Qt::Literals::StringLiterals;

namespace tl::cli {

namespace {

const QString onMacText = systemWords(u"On Mac");
const QString updateAvailableText = u"Update available"_s;
const QString noCredentialExport = u"Credentials have no unencrypted export. Use show after owner authentication."_s;
const QString noSuchBundleFile = u"This item’s bundle holds no file with this path."_s;
const QString notListedFile = u"This file isn’t listed in the folder: "_s;
const QString unreadableFile = u"This file can’t be read: "_s;
// A script that gives the key ahead of the content would otherwise save the key inside the item once the
// key store holds it.
const QString keyAheadOfContent =
    u"Standard input starts with a recovery key, but the key store’s key opened this project. Give the content alone, or use --file."_s;
constexpr qsizetype recoveryKeyCharacters = 64;
const QString credentialPrompt = u"Credential (end with Ctrl-D):"_s;
constexpr qsizetype shortIdentifier = 12;
constexpr qint64 contentFileLimit = Content::maximumBytes; // more can never be saved

const QString keepFlag = u"keep"_s;

OpenChoices choices(const Arguments &arguments) { return {false, arguments.flag(keepFlag)}; }

// Finds and opens the project named by the first argument; whether the recovery key came from standard
// input.
bool openFirst(OnlineSession &session, const Arguments &arguments, const Output &output) {
    return openProject(session, findProject(session.model(), arguments.positional(0)), output, choices(arguments));
}

// Whether the first line of text reads as a recovery key: 64 hexadecimal characters.
bool startsWithRecoveryKey(const QString &text) {
    const QString first = text.section(u'\n', 0, 0).trimmed();
    return first.size() == recoveryKeyCharacters &&
           std::all_of(first.begin(), first.end(), [](QChar c) { return std::isxdigit(c.unicode()) && c.unicode() < 0x80; });
}

QString absolute(const QString &path) { return QFileInfo(path).absoluteFilePath(); }

QString fileText(const QString &path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw Problem(unreadableFile + path);
    if (file.size() > contentFileLimit)
        throw Problem(contentRule);
    const QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError)
        throw Problem(unreadableFile + path);
    const std::optional<QString> text = decodeUtf8(bytes);
    if (!text)
        throw Problem(notUtf8);
    return *text;
}

json::Object saved(const Model &model) {
    const Asset &asset = *model.selectedItem();
    return {{u"item"_s, asset.item},
            {u"kind"_s, asset.kind},
            {u"revision"_s, asset.revision},
            {u"message"_s, model.message()}};
}

void open(OnlineSession &session, const Arguments &arguments, const Output &output) {
    const Workspace project = findProject(session.model(), arguments.positional(0));
    openProject(session, project, output, {arguments.flag(u"new-key"_s), arguments.flag(keepFlag)});
    output.record({{u"project"_s, project.id}, {u"message"_s, session.model().message()}});
}

void device(OnlineSession &session, const Arguments &arguments, const Output &output) {
    openFirst(session, arguments, output);
    const Vault &vault = *session.model().vault();
    output.record({{u"device"_s, vault.device()}, {u"signingKey"_s, vault.issuer()}});
}

void items(OnlineSession &session, const Arguments &arguments, const Output &output) {
    openFirst(session, arguments, output);
    const Model &model = session.model();
    const QSet<Asset> here(model.local().begin(), model.local().end());
    for (const Asset &asset : assets(model)) {
        const QString title = localTitle(model, asset).value_or(asset.item.left(shortIdentifier));
        output.record({{u"item"_s, asset.item},
                       {u"title"_s, title},
                       {u"kind"_s, asset.kind},
                       {u"revision"_s, asset.revision},
                       {u"state"_s, here.contains(asset) ? onMacText : updateAvailableText}});
    }
}

void show(OnlineSession &session, const Arguments &arguments, const Output &output) {
    openFirst(session, arguments, output);
    Model &model = session.model();
    const Asset asset = findAsset(model, arguments.positional(1), arguments.revision());
    load(model, asset, true);
    if (asset.kind == kindVault)
        session.perform([&model](Cancel cancel) { return revealCredential(model, cancel); });
    if (output.isJson()) {
        output.record({{u"item"_s, asset.item},
                       {u"kind"_s, asset.kind},
                       {u"revision"_s, asset.revision},
                       {u"title"_s, model.title()},
                       {u"text"_s, model.body()}});
        return;
    }
    print(model.title() + u'\n' + model.body() + (model.body().endsWith(u'\n') ? QString() : u"\n"_s));
}

void checkBase(const Arguments &arguments) {
    if (arguments.revision() && !arguments.value(u"item"_s))
        throw UsageError(u"--revision names the revision of --item that the edit starts from."_s);
}

// The draft's base: the item's newest revision, which an edit must start from.
void loadBase(Model &model, const Arguments &arguments) {
    const std::optional<QString> item = arguments.value(u"item"_s);
    if (!item) {
        model.clear();
        return;
    }
    const Asset newest = findAsset(model, *item, std::nullopt);
    if (const std::optional<qint64> base = arguments.revision(); base && *base != newest.revision)
        throw Problem(loadNewestText);
    load(model, newest, true);
}

void save(OnlineSession &session, const Arguments &arguments, const Output &output) {
    const std::optional<QString> title = arguments.value(u"title"_s);
    const std::optional<QString> kind = arguments.value(u"kind"_s);
    if (!title && !arguments.value(u"item"_s))
        throw UsageError(u"A new item needs --title."_s);
    if (kind && *kind != kindVault && *kind != kindContext)
        throw UsageError(u"The kind is vault or context."_s);
    checkBase(arguments);
    const bool keyFromInput = openFirst(session, arguments, output);
    Model &model = session.model();
    loadBase(model, arguments);
    const std::optional<QString> file = arguments.value(u"file"_s);
    const bool credential = kind ? *kind == kindVault : model.kind() == kindVault;
    const QString body = file ? fileText(*file) : readRemainingText(credential ? credentialPrompt : QString());
    if (!file && !keyFromInput && startsWithRecoveryKey(body))
        throw Problem(keyAheadOfContent);
    if (kind)
        model.setKind(*kind);
    if (title)
        editTitle(model, *title);
    editBody(model, body);
    session.perform([&model](Cancel cancel) { return tl::save(model, cancel); });
    output.record(saved(model));
}

void import(OnlineSession &session, const Arguments &arguments, const Output &output) {
    checkBase(arguments);
    openFirst(session, arguments, output);
    Model &model = session.model();
    loadBase(model, arguments);
    session.panels().openAnswers = {absolute(arguments.positional(1))};
    session.perform([&model](Cancel cancel) { return importFile(model, cancel); });
    session.perform([&model](Cancel cancel) { return tl::save(model, cancel); });
    output.record(saved(model));
}

void exportItem(OnlineSession &session, const Arguments &arguments, const Output &output) {
    openFirst(session, arguments, output);
    Model &model = session.model();
    const Asset asset = findAsset(model, arguments.positional(1), arguments.revision());
    if (asset.kind == kindVault)
        throw Problem(noCredentialExport);
    load(model, asset, true);
    session.panels().saveAnswers = {absolute(arguments.positional(2))};
    if (const std::optional<QString> inside = arguments.value(u"file"_s)) {
        const std::optional<QList<SharedFile>> files = SharedFile::decode(model.body());
        const auto found = files ? std::find_if(files->begin(), files->end(),
                                                [&](const SharedFile &shared) { return shared.path == *inside; })
                                 : QList<SharedFile>::const_iterator();
        if (!files || found == files->end())
            throw Problem(noSuchBundleFile);
        const SharedFile chosen = *found;
        session.perform([&model, chosen](Cancel cancel) { return exportBundleFile(model, chosen, cancel); });
    } else {
        session.perform([&model](Cancel cancel) { return exportContent(model, cancel); });
    }
    output.record({{u"path"_s, absolute(arguments.positional(2))}, {u"message"_s, model.message()}});
}

QSet<QString> chosenFiles(const FolderSelection &folder, const Arguments &arguments) {
    const QSet<QString> listed = folder.paths(QString());
    if (arguments.flag(u"all"_s))
        return listed;
    QSet<QString> chosen;
    for (const QString &path : arguments.list(u"select"_s)) {
        if (!listed.contains(path))
            throw Problem(notListedFile + path);
        chosen.insert(path);
    }
    return chosen;
}

void files(OnlineSession &session, const Arguments &arguments, const Output &output) {
    if (arguments.flag(u"all"_s) && arguments.hasList(u"select"_s))
        throw UsageError(u"Give --select PATH… or --all, not both."_s);
    openFirst(session, arguments, output);
    Model &model = session.model();
    session.panels().openAnswers = {absolute(arguments.positional(1))};
    session.perform([&model](Cancel cancel) { return chooseFolder(model, cancel); });
    if (!model.folder())
        throw Problem(model.message());
    if (!arguments.flag(u"all"_s) && !arguments.hasList(u"select"_s)) {
        for (const FileChoice &choice : model.folder()->files)
            output.record({{u"path"_s, choice.path}, {u"size"_s, qint64(choice.info.st_size)}});
        return;
    }
    model.setFolder(std::make_shared<FolderSelection>(model.folder()->with(chosenFiles(*model.folder(), arguments))));
    session.perform([&model](Cancel cancel) {
        return saveSelection(model, [&model](Cancel each) { return tl::save(model, each); }, cancel);
    });
    output.record({{u"message"_s, model.message()}});
}

} // namespace

QList<OnlineCommand> projectCommands() {
    const QStringList keep = {keepFlag};
    return {
        {u"open"_s, u"PROJECT [--new-key] [--keep]"_s, {1, {u"new-key"_s, keepFlag}, {}, {}}, true, open},
        {u"device"_s, u"PROJECT [--keep]"_s, {1, keep, {}, {}}, true, device},
        {u"items"_s, u"PROJECT [--keep]"_s, {1, keep, {}, {}}, true, items},
        {u"show"_s, u"PROJECT ITEM [--revision N] [--keep]"_s, {2, keep, {u"revision"_s}, {}}, true, show},
        {u"save"_s, u"PROJECT [--item ITEM [--revision N]] --title T [--kind vault|context] [--file FILE] [--keep]"_s,
         {1, keep, {u"item"_s, u"revision"_s, u"title"_s, u"kind"_s, u"file"_s}, {}}, true, save},
        {u"import"_s, u"PROJECT FILE [--item ITEM [--revision N]] [--keep]"_s,
         {2, keep, {u"item"_s, u"revision"_s}, {}}, true, import},
        {u"export"_s, u"PROJECT ITEM PATH [--revision N] [--file BUNDLED-PATH] [--keep]"_s,
         {3, keep, {u"revision"_s, u"file"_s}, {}}, true, exportItem},
        {u"files"_s, u"PROJECT FOLDER [--select PATH… | --all] [--keep]"_s,
         {2, {u"all"_s, keepFlag}, {}, {u"select"_s}}, true, files},
    };
}

} // namespace tl::cli
