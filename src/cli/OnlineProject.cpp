// SPDX-License-Identifier: GPL-3.0-or-later
// The commands on an open project: opening it, its device details, the item list, reading, saving,
// importing and exporting items, and saving chosen project files.

#include "OnlineProject.h"
#include "Command.h"
#include "Online.h"
#include "platform/Words.h"
#include "vault/SafetyCode.h"

#include "work/FolderSelection.h"
#include "work/Items.h"
#include "work/Selection.h"

#include <QFile>
#include <QFileInfo>
#include <QLocale>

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
const QString noItemsText = u"No items yet."_s;
const QString noFilesText = u"No files of this folder can be saved."_s;
const QString nothingToSaveText = u"This folder has no files that can be saved: nothing was saved."_s;

QString number(qint64 value) { return QLocale(QLocale::English, QLocale::UnitedStates).toString(value); }

// "1 link" or "3 links".
QString counted(int count, const QString &one, const QString &many) {
    return number(count) + u' ' + (count == 1 ? one : many);
}

// What the folder scan passed over, as one sentence; empty when it passed over nothing.
QString leftOutText(const FolderSelection::Skipped &skipped) {
    const QString limit = number(FolderSelection::fileBytes);
    const struct {
        int count;
        QString one, many;
    } reasons[] = {
        {skipped.large, u"file over "_s + limit + u" bytes"_s, u"files over "_s + limit + u" bytes"_s},
        {skipped.links, u"link"_s, u"links"_s},
        {skipped.hidden, u"hidden file or folder"_s, u"hidden files and folders"_s},
        {skipped.excluded, u"file or folder with a key, secret or build name"_s,
         u"files and folders with key, secret or build names"_s},
        {skipped.hardLinked, u"hard-linked file"_s, u"hard-linked files"_s},
        {skipped.special, u"special file (a device, socket or FIFO)"_s, u"special files (devices, sockets or FIFOs)"_s},
        {skipped.closedFolders, u"folder that could not be opened"_s, u"folders that could not be opened"_s},
        {skipped.unnamed, u"name that is not UTF-8 text"_s, u"names that are not UTF-8 text"_s},
    };
    QStringList parts;
    int total = 0;
    for (const auto &reason : reasons) {
        if (reason.count == 0)
            continue;
        parts.append(counted(reason.count, reason.one, reason.many));
        total += reason.count;
    }
    if (parts.isEmpty())
        return {};
    QString text = parts.takeLast();
    if (!parts.isEmpty())
        text = parts.join(u", "_s) + u" and "_s + text;
    return text + (total == 1 ? u" was left out."_s : u" were left out."_s);
}

OpenChoices choices(const Arguments &arguments) { return {false, arguments.flag(keepFlag)}; }

// Finds and opens the project named by the first argument; whether the recovery key came from standard
// input.
bool openFirst(OnlineSession &session, const Arguments &arguments, const Output &output) {
    return openProject(session, findProject(session.model(), arguments.positional(0)), output, choices(arguments));
}

// Whether the first line of text reads as a recovery key: 64 hexadecimal characters.
bool startsWithRecoveryKey(const QString &text) {
    const QString first = text.section(u'\n', 0, 0).trimmed();
    return first.size() == recoveryKeyCharacters && std::all_of(first.begin(), first.end(), [](QChar c) {
               return std::isxdigit(c.unicode()) && c.unicode() < 0x80;
           });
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

void reportSaved(const Model &model, const Output &output) {
    const Asset &asset = *model.draft().selectedItem();
    output.report({{u"item"_s, asset.item},
                   {u"kind"_s, asset.kind},
                   {u"revision"_s, asset.revision},
                   {u"message"_s, model.message()}},
                  model.message() + u"\nItem: "_s + asset.item + u"  Revision: "_s + QString::number(asset.revision) +
                      u"  Kind: "_s + asset.kind);
}

void open(OnlineSession &session, const Arguments &arguments, const Output &output) {
    const Project project = findProject(session.model(), arguments.positional(0));
    openProject(session, project, output, {arguments.flag(u"new-key"_s), arguments.flag(keepFlag)});
    output.report({{u"project"_s, project.id}, {u"message"_s, session.model().message()}}, session.model().message());
}

void device(OnlineSession &session, const Arguments &arguments, const Output &output) {
    const Project project = findProject(session.model(), arguments.positional(0));
    openProject(session, project, output, choices(arguments));
    const Model &model = session.model();
    const Vault &vault = *model.vault();
    const QString person = model.state()->person;
    const QString mode = model.state()->mode;
    output.report({{u"device"_s, vault.device()},
                   {u"deviceSafetyCode"_s, safetyCode(vault.device())},
                   {u"signingKey"_s, vault.issuer()},
                   {u"signingKeySafetyCode"_s, safetyCode(vault.issuer())},
                   {u"person"_s, person},
                   {u"project"_s, project.id},
                   {u"mode"_s, mode}},
                  u"Device ID: "_s + vault.device() + u"\n  "_s + safetyCodeLine(vault.device()) +
                      u"\nSigning key: "_s + vault.issuer() + u"\n  "_s + safetyCodeLine(vault.issuer()) +
                      u"\nPerson ID: "_s + person + u"\nProject: "_s + project.id + u"\nStorage: "_s + mode +
                      u"\nGive the device ID to a teammate who allows you an item, and the signing key to one who "
                      u"receives from you; read the safety codes to each other to check them. Offline, without the "
                      u"service: tessaloom-cli history --project "_s +
                      project.id + u" --mode "_s + mode + u" --person "_s + person);
}

void items(OnlineSession &session, const Arguments &arguments, const Output &output) {
    openFirst(session, arguments, output);
    const Model &model = session.model();
    QList<QStringList> rows;
    QList<json::Object> records;
    const QSet<Asset> here(model.local().begin(), model.local().end());
    for (const Asset &asset : assets(model)) {
        const QString title = localTitle(model, asset).value_or(asset.item.left(shortIdentifier));
        const QString state = here.contains(asset) ? onMacText : updateAvailableText;
        rows.append({asset.item, title, asset.kind, QString::number(asset.revision), state});
        records.append({{u"item"_s, asset.item},
                        {u"title"_s, title},
                        {u"kind"_s, asset.kind},
                        {u"revision"_s, asset.revision},
                        {u"state"_s, state}});
    }
    output.list({u"ITEM"_s, u"TITLE"_s, u"KIND"_s, u"REVISION"_s, u"STATE"_s}, rows, records, noItemsText);
}

void show(OnlineSession &session, const Arguments &arguments, const Output &output) {
    openFirst(session, arguments, output);
    Model &model = session.model();
    const Asset asset = findAsset(model, arguments.positional(1), arguments.revision());
    load(model, asset, true);
    if (asset.kind == kindCredential)
        session.perform([&model](Cancel cancel) { return revealCredential(model, cancel); });
    if (output.isJson()) {
        output.record({{u"item"_s, asset.item},
                       {u"kind"_s, asset.kind},
                       {u"revision"_s, asset.revision},
                       {u"title"_s, model.draft().title()},
                       {u"text"_s, model.draft().body()}});
        return;
    }
    print(model.draft().title() + u'\n' + model.draft().body() +
          (model.draft().body().endsWith(u'\n') ? QString() : u"\n"_s));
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
    if (kind && *kind != kindCredential && *kind != kindNote)
        throw UsageError(u"The kind is vault or context."_s);
    checkBase(arguments);
    const bool keyFromInput = openFirst(session, arguments, output);
    Model &model = session.model();
    loadBase(model, arguments);
    const std::optional<QString> file = arguments.value(u"file"_s);
    const bool credential = kind ? *kind == kindCredential : model.draft().kind() == kindCredential;
    const QString body = file ? fileText(*file) : readRemainingText(credential ? credentialPrompt : QString());
    if (!file && !keyFromInput && startsWithRecoveryKey(body))
        throw Problem(keyAheadOfContent);
    if (kind)
        model.draft().setKind(*kind);
    if (title)
        editTitle(model, *title);
    editBody(model, body);
    session.perform([&model](Cancel cancel) { return tl::save(model, cancel); });
    reportSaved(model, output);
}

void import(OnlineSession &session, const Arguments &arguments, const Output &output) {
    checkBase(arguments);
    openFirst(session, arguments, output);
    Model &model = session.model();
    loadBase(model, arguments);
    session.panels().openAnswers = {absolute(arguments.positional(1))};
    session.perform([&model](Cancel cancel) { return importFile(model, cancel); });
    session.perform([&model](Cancel cancel) { return tl::save(model, cancel); });
    reportSaved(model, output);
}

void exportItem(OnlineSession &session, const Arguments &arguments, const Output &output) {
    openFirst(session, arguments, output);
    Model &model = session.model();
    const Asset asset = findAsset(model, arguments.positional(1), arguments.revision());
    if (asset.kind == kindCredential)
        throw Problem(noCredentialExport);
    load(model, asset, true);
    session.panels().saveAnswers = {absolute(arguments.positional(2))};
    if (const std::optional<QString> inside = arguments.value(u"file"_s)) {
        const std::optional<QList<SharedFile>> files = SharedFile::decode(model.draft().body());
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
    const QString path = absolute(arguments.positional(2));
    output.report({{u"path"_s, path}, {u"message"_s, model.message()}}, model.message() + u"\nFile: "_s + path);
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
    if (!model.draft().folder())
        throw Problem(model.message());
    const QString leftOut = leftOutText(model.draft().folder()->skipped);
    if (!arguments.flag(u"all"_s) && !arguments.hasList(u"select"_s)) {
        QList<QStringList> rows;
        QList<json::Object> records;
        for (const FileChoice &choice : model.draft().folder()->files) {
            rows.append({choice.path, number(qint64(choice.info.st_size))});
            records.append({{u"path"_s, choice.path}, {u"size"_s, qint64(choice.info.st_size)}});
        }
        output.list({u"PATH"_s, u"BYTES"_s}, rows, records, noFilesText);
        if (!leftOut.isEmpty())
            writeError(leftOut);
        return;
    }
    const QSet<QString> chosen = chosenFiles(*model.draft().folder(), arguments);
    if (chosen.isEmpty())
        throw Problem(leftOut.isEmpty() ? nothingToSaveText : nothingToSaveText + u' ' + leftOut);
    if (!leftOut.isEmpty() && arguments.flag(u"all"_s))
        writeError(leftOut);
    model.draft().setFolder(std::make_shared<FolderSelection>(model.draft().folder()->with(chosen)));
    session.perform([&model](Cancel cancel) {
        return saveSelection(
            model, [&model](Cancel each) { return tl::save(model, each); }, cancel);
    });
    output.report({{u"message"_s, model.message()}}, model.message());
}

} // namespace

QList<CommandSpec> projectCommands() {
    const ArgumentSpec project = projectArgument();
    const ArgumentSpec item = itemArgument();
    const OptionSpec keep = keepOption();
    const OptionSpec revision = revisionOption();
    const QString keyNote =
        u"The project’s recovery key is read from standard input (a hidden prompt in a terminal), unless your "
        u"keyring holds it (see open --keep)."_s;

    CommandSpec openCommand{
        u"open"_s,
        Group::opening,
        u"Open a project with your recovery key, or make your first one."_s,
        u"Without --new-key, open reads your recovery key (twice on this computer’s first visit, to check it) "
        u"and opens the project with it; a key kept in your keyring is used without asking.\n\n"
        u"With --new-key, for your first visit to a project only, a new recovery key is made and printed once; "
        u"write it down, then type it back to show that you have it. It is the only way into your data in this "
        u"project: nobody else, the service included, can recover it. What --new-key reads from standard input is "
        u"only the new key typed back, never an existing one.\n\n"_s +
            keyNote,
        {project},
        {{u"new-key"_s, QString(), u"Make and print a new recovery key (first visit only)."_s}, keep}};
    openCommand.runOnline = open;
    CommandSpec deviceCommand{u"device"_s,
                              Group::opening,
                              u"Show your device ID and signing key with their safety codes, and your person ID."_s,
                              u"A teammate needs your device ID to allow you an item, and your signing key to receive "
                              u"one from you. Beside each is its safety code: twenty digits that you and your teammate "
                              u"read to each other, by phone or in person, to check that what arrived is yours. The "
                              u"person ID, project and storage mode are what the offline commands take.\n\n"_s +
                                  keyNote,
                              {project},
                              {keep}};
    deviceCommand.runOnline = device;
    CommandSpec itemsCommand{u"items"_s,
                             Group::items,
                             u"List a project’s items."_s,
                             u"The state says whether this computer holds the newest revision or an update is "
                             u"available (receive it or restore it). "_s +
                                 keyNote,
                             {project},
                             {keep}};
    itemsCommand.runOnline = items;
    CommandSpec showCommand{u"show"_s,
                            Group::items,
                            u"Print an item’s title and text."_s,
                            u"A credential is shown after owner authentication (your own password). "_s + keyNote,
                            {project, item},
                            {revision, keep}};
    showCommand.runOnline = show;
    CommandSpec saveCommand{
        u"save"_s,
        Group::items,
        u"Save an item, or its next revision."_s,
        u"The text is read from standard input to its end (for a credential on a hidden prompt in a terminal), "
        u"or from --file. A new item needs --title; --item saves the next revision of an existing one, which must "
        u"start from its newest revision. Saving a credential asks for owner authentication. "_s +
            keyNote +
            u" Once the keyring holds the key, standard input that starts with a recovery key is refused, so that "
            u"a script cannot seal the key into an item."_s,
        {project},
        {{u"item"_s, u"ITEM"_s, u"Save the next revision of this item (its id or title)."_s},
         {u"revision"_s, u"N"_s,
          u"The revision of --item that the edit starts from; refused unless it is the newest."_s},
         {u"title"_s, u"TITLE"_s, u"The item’s title (required for a new item)."_s},
         {u"kind"_s,
          u"KIND"_s,
          u"vault for a credential, context for a note or AI output (the default)."_s,
          false,
          false,
          Completion::choice,
          {kindCredential, kindNote}},
         {u"file"_s, u"FILE"_s, u"Read the text from this UTF-8 file, up to 40,000 bytes."_s, false, false,
          Completion::file},
         keep}};
    saveCommand.runOnline = save;
    CommandSpec importCommand{
        u"import"_s,
        Group::items,
        u"Save a Markdown or text file as an item."_s,
        u"Takes one regular UTF-8 file (.md, .txt or .text) under 39,000 bytes and saves it at once, as a new "
        u"item titled by its name, or as the next revision of --item. "_s +
            keyNote,
        {project, {u"FILE"_s, u"The file to import."_s, Completion::file}},
        {{u"item"_s, u"ITEM"_s, u"Save it as the next revision of this item."_s},
         {u"revision"_s, u"N"_s,
          u"The revision of --item that the edit starts from; refused unless it is the newest."_s},
         keep}};
    importCommand.runOnline = import;
    CommandSpec exportCommand{
        u"export"_s,
        Group::items,
        u"Write an item to a new file, unencrypted."_s,
        u"Never replaces an existing file; credentials have no unencrypted export. "_s + keyNote,
        {project, item, {u"PATH"_s, u"The new file to write."_s, Completion::file}},
        {revision,
         {u"file"_s, u"BUNDLED-PATH"_s, u"Export this file of a file item instead of its whole text."_s},
         keep}};
    exportCommand.runOnline = exportItem;
    CommandSpec filesCommand{
        u"files"_s,
        Group::items,
        u"List a folder’s files that can be saved, or save them."_s,
        u"Without --select or --all, lists the eligible files: regular, visible files up to 29,500 bytes, outside "
        u"key, secret, build and dependency folders, never through a link; what was left out is counted on "
        u"standard error. --select saves the files named (as listed), --all every listed file, each as an item "
        u"of its own. "_s +
            keyNote,
        {project, {u"FOLDER"_s, u"The project folder to look at."_s, Completion::folder}},
        {{u"select"_s, u"PATH"_s, u"Save these listed files (give several after it, or repeat it)."_s, false, true},
         {u"all"_s, QString(), u"Save every listed file."_s},
         keep}};
    filesCommand.trailingList = u"select"_s;
    filesCommand.runOnline = files;
    return {openCommand, deviceCommand, itemsCommand,  showCommand,
            saveCommand, importCommand, exportCommand, filesCommand};
}

} // namespace tl::cli
