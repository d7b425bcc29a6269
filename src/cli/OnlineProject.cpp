// SPDX-License-Identifier: GPL-3.0-or-later
// The commands on an open project: opening it, its device details, the item list, reading, saving,
// importing and exporting items, and saving chosen project files.

#include "OnlineProject.h"
#include "Command.h"
#include "CopyWait.h"
#include "Online.h"
#include "platform/MachineTexts.h"
#include "vault/SafetyCode.h"

#include "model/Find.h"

#include "vault/Text.h"
#include "work/FolderSelection.h"
#include "work/Items.h"
#include "work/Selection.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QLocale>

#include <algorithm>
#include <cctype>
#include <memory>

using namespace Qt::Literals::StringLiterals;

namespace tl::cli {

namespace {

constexpr Text updateAvailableText{QT_TRANSLATE_NOOP("Tessaloom", "Update available")};
constexpr Text noCredentialExport{
    QT_TRANSLATE_NOOP("Tessaloom", "Credentials have no unencrypted export. Use show after owner authentication.")};
constexpr Text noSuchBundleFile{QT_TRANSLATE_NOOP("Tessaloom", "This item’s bundle holds no file with this path.")};
constexpr Text notListedFile{QT_TRANSLATE_NOOP("Tessaloom", "This file isn’t listed in the folder: ")};
constexpr Text unreadableFile{QT_TRANSLATE_NOOP("Tessaloom", "This file can’t be read: ")};
// A script that gives the key ahead of the content would otherwise save the key inside the item once the
// key store holds it.
constexpr Text keyAheadOfContent{
    QT_TRANSLATE_NOOP("Tessaloom", "Standard input starts with a recovery key, but the key store’s key opened this "
                                   "project. Give the content alone, or use --file.")};
constexpr qsizetype recoveryKeyCharacters = 64;
constexpr Text credentialPrompt{QT_TRANSLATE_NOOP("Tessaloom", "Credential (end with Ctrl-D):")};
constexpr qsizetype shortIdentifier = 12;
constexpr qint64 contentFileLimit = Content::maximumBytes; // more can never be saved

const QString keepFlag = u"keep"_s;
constexpr Text noItemsText{QT_TRANSLATE_NOOP("Tessaloom", "No items yet.")};
const QString findOption = u"find"_s;
constexpr Text noFilesText{QT_TRANSLATE_NOOP("Tessaloom", "No files of this folder can be saved.")};
constexpr Text nothingToSaveText{
    QT_TRANSLATE_NOOP("Tessaloom", "This folder has no files that can be saved: nothing was saved.")};

// Groups digits the US English way whatever the computer's own locale is: 29500 becomes "29,500".
QString number(qint64 value) { return QLocale(QLocale::English, QLocale::UnitedStates).toString(value); }

// "1 link" or "3 links".
QString counted(int count, const QString &one, const QString &many) {
    return number(count) + u' ' + (count == 1 ? one : many);
}

// What the folder scan passed over, as one sentence; empty when it passed over nothing.
QString leftOutText(const FolderSelection::Skipped &skipped) {
    // The limit is taken from FolderSelection, so the sentence names the same number as the
    // constant there.
    const QString limit = number(FolderSelection::fileBytes);
    // One entry for each kind of skipped thing, with its wording for one and for several. The
    // order of the table is the order in the sentence, and a new counter in Skipped stays
    // unmentioned until it gets an entry here.
    const struct {
        int count;
        QString one, many;
    } reasons[] = {
        {skipped.large, QCoreApplication::translate("Tessaloom", "file over ") + limit + u" bytes"_s,
         QCoreApplication::translate("Tessaloom", "files over ") + limit + u" bytes"_s},
        {skipped.links, u"link"_s, u"links"_s},
        {skipped.hidden, QCoreApplication::translate("Tessaloom", "hidden file or folder"),
         QCoreApplication::translate("Tessaloom", "hidden files and folders")},
        {skipped.excluded, QCoreApplication::translate("Tessaloom", "file or folder with a key, secret or build name"),
         QCoreApplication::translate("Tessaloom", "files and folders with key, secret or build names")},
        {skipped.hardLinked, QCoreApplication::translate("Tessaloom", "hard-linked file"),
         QCoreApplication::translate("Tessaloom", "hard-linked files")},
        {skipped.special, QCoreApplication::translate("Tessaloom", "special file (a device, socket or FIFO)"),
         QCoreApplication::translate("Tessaloom", "special files (devices, sockets or FIFOs)")},
        {skipped.closedFolders, QCoreApplication::translate("Tessaloom", "folder that could not be opened"),
         QCoreApplication::translate("Tessaloom", "folders that could not be opened")},
        {skipped.unnamed, QCoreApplication::translate("Tessaloom", "name that is not UTF-8 text"),
         QCoreApplication::translate("Tessaloom", "names that are not UTF-8 text")},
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
    // The last part is taken off and joined with "and", the others with commas. Three parts a, b
    // and c give "a, b and c"; a single part stays as it is.
    QString text = parts.takeLast();
    if (!parts.isEmpty())
        text = parts.join(u", "_s) + u" and "_s + text;
    // The verb follows the total and not the number of parts. One link alone gives "1 link was
    // left out.", while one link and one hard-linked file make a total of 2 and give "1 link and 1
    // hard-linked file were left out."
    return text + (total == 1 ? QCoreApplication::translate("Tessaloom", " was left out.")
                              : QCoreApplication::translate("Tessaloom", " were left out."));
}

// The first choice is whether to make a new recovery key. It is false here, so only the open
// command, which fills in its own choices, can ask for one.
OpenChoices choices(const Arguments &arguments) { return {false, arguments.flag(keepFlag)}; }

// Finds and opens the project named by the first argument; whether the recovery key came from standard
// input.
bool openFirst(OnlineSession &session, const Arguments &arguments, const Output &output) {
    return openProject(session, findProject(session.model(), arguments.positional(0)), output, choices(arguments));
}

// Whether the first line of text reads as a recovery key: 64 hexadecimal characters.
bool startsWithRecoveryKey(const QString &text) {
    // Only the first line counts, without surrounding spaces, and capital letters pass too. A
    // first line of 64 hexadecimal characters gives true whatever follows it; 63 or 65 characters
    // give false. save uses this to notice a key sent along with the content.
    const QString first = text.section(u'\n', 0, 0).trimmed();
    return first.size() == recoveryKeyCharacters && std::all_of(first.begin(), first.end(), [](QChar c) {
               return std::isxdigit(c.unicode()) && c.unicode() < 0x80;
           });
}

// A relative path is taken from the folder the command was started in: notes.md in /work becomes
// /work/notes.md. The paths handed to the session's panels go through here.
QString absolute(const QString &path) { return QFileInfo(path).absoluteFilePath(); }

QString fileText(const QString &path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw Problem(unreadableFile + path);
    // The size is compared before reading, so a file that could not be saved anyway is not loaded
    // into memory.
    if (file.size() > contentFileLimit)
        throw Problem(contentRule);
    const QByteArray bytes = file.readAll();
    // readAll has no failure value of its own: after a read error it returns what it got, perhaps
    // nothing. Without this test a partly read file would pass for the whole content.
    if (file.error() != QFileDevice::NoError)
        throw Problem(unreadableFile + path);
    // Bytes that are not UTF-8 are refused instead of being replaced, so the saved text is the
    // file's own.
    const std::optional<QString> text = decodeUtf8(bytes);
    if (!text)
        throw Problem(notUtf8);
    return *text;
}

void reportSaved(const Model &model, const Output &output) {
    // Needs a selected item in the draft, which is dereferenced without a test. Call it only after
    // a save has finished.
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
    // Unlike the other commands, open passes --new-key on, as the first of the two choices; the
    // second is --keep.
    openProject(session, project, output, {arguments.flag(u"new-key"_s), arguments.flag(keepFlag)});
    output.report({{u"project"_s, project.id}, {u"message"_s, session.model().message()}}, session.model().message());
}

void device(OnlineSession &session, const Arguments &arguments, const Output &output) {
    const Project project = findProject(session.model(), arguments.positional(0));
    openProject(session, project, output, choices(arguments));
    const Model &model = session.model();
    // The vault and the state are dereferenced directly, which relies on openProject having set
    // both by the time it returns.
    const Vault &vault = *model.vault();
    const QString person = model.state()->person;
    const QString mode = model.state()->mode;
    // Device ID and signing key each come with the safety code worked out from that same value, so
    // the two can be compared by reading them aloud. The closing text is a ready offline command
    // with this project, mode and person filled in.
    output.report({{u"device"_s, vault.device()},
                   {u"deviceSafetyCode"_s, safetyCode(vault.device())},
                   {u"signingKey"_s, vault.issuer()},
                   {u"signingKeySafetyCode"_s, safetyCode(vault.issuer())},
                   {u"person"_s, person},
                   {u"project"_s, project.id},
                   {u"mode"_s, mode}},
                  QCoreApplication::translate("Tessaloom", "Device ID: ") + vault.device() + u"\n  "_s +
                      safetyCodeLine(vault.device()) + QCoreApplication::translate("Tessaloom", "\nSigning key: ") +
                      vault.issuer() + u"\n  "_s + safetyCodeLine(vault.issuer()) +
                      QCoreApplication::translate("Tessaloom", "\nPerson ID: ") + person + u"\nProject: "_s +
                      project.id + u"\nStorage: "_s + mode +
                      QCoreApplication::translate(
                          "Tessaloom",
                          "\nGive the device ID to a teammate who allows you an item, and the signing key to one who "
                          "receives from you; read the safety codes to each other to check them. Offline, without the "
                          "service: tessaloom-cli history --project ") +
                      project.id + u" --mode "_s + mode + u" --person "_s + person);
}

void items(OnlineSession &session, const Arguments &arguments, const Output &output) {
    openFirst(session, arguments, output);
    const Model &model = session.model();
    QList<QStringList> rows;
    QList<json::Object> records;
    // A set, so that the test for each listed item below does not search the whole local list
    // again.
    const QSet<Asset> here(model.local().begin(), model.local().end());
    const Finder finder(arguments.value(findOption).value_or(QString()));
    for (const Asset &asset : assets(model)) {
        // An item whose title is not known on this computer is shown by the first 12 characters of
        // its id. The --find filter works on this shown title, so such an item can be found by the
        // start of its id but not by its real title.
        const QString title = localTitle(model, asset).value_or(asset.item.left(shortIdentifier));
        if (!finder.finds(title))
            continue;
        // An item counts as being on this computer only when the listed asset itself is among the
        // local ones. Anything else is shown as an available update.
        const QString state = here.contains(asset) ? onThisComputerText : updateAvailableText;
        rows.append({asset.item, title, asset.kind, QString::number(asset.revision), state});
        records.append({{u"item"_s, asset.item},
                        {u"title"_s, title},
                        {u"kind"_s, asset.kind},
                        {u"revision"_s, asset.revision},
                        {u"state"_s, state}});
    }
    // When the list is empty, the message depends on the filter: without one the project has no
    // items, with one none of them matched.
    output.list({QCoreApplication::translate("Tessaloom", "ITEM"), QCoreApplication::translate("Tessaloom", "TITLE"),
                 QCoreApplication::translate("Tessaloom", "KIND"), QCoreApplication::translate("Tessaloom", "REVISION"),
                 QCoreApplication::translate("Tessaloom", "STATE")},
                rows, records, finder.findsAll() ? noItemsText : noMatchingItemsText);
}

void show(OnlineSession &session, const Arguments &arguments, const Output &output) {
    openFirst(session, arguments, output);
    Model &model = session.model();
    // The item is looked up only after the project is open. Without --revision the lookup gets an
    // empty optional and findAsset picks the revision.
    const Asset asset = findAsset(model, arguments.positional(1), arguments.revision());
    load(model, asset, true);
    // Copying returns before the part that reveals and prints, so copyAndWait has to deal with a
    // credential itself and nothing of the text reaches the output from here.
    if (arguments.flag(copyFlag)) {
        copyAndWait(session, asset, output);
        return;
    }
    // This comes before both forms of output, so that asking for JSON does not get round the owner
    // authentication of a credential.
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
    // A newline is added only where the text lacks one: "abc" and "abc\n" print alike. An empty
    // text prints as a blank line under the title.
    print(model.draft().title() + u'\n' + model.draft().body() +
          (model.draft().body().endsWith(u'\n') ? QString() : u"\n"_s));
}

// save and import call this before they open the project, so a wrong combination is refused before
// a recovery key is asked for.
void checkBase(const Arguments &arguments) {
    if (arguments.revision() && !arguments.value(u"item"_s))
        throw UsageError(QCoreApplication::translate(
            "Tessaloom", "--revision names the revision of --item that the edit starts from."));
}

// The draft's base: the item's newest revision, which an edit must start from.
void loadBase(Model &model, const Arguments &arguments) {
    const std::optional<QString> item = arguments.value(u"item"_s);
    if (!item) {
        // Without --item the draft is emptied, so the following save makes a new item and does not
        // continue one that was loaded earlier.
        model.clear();
        return;
    }
    const Asset newest = findAsset(model, *item, std::nullopt);
    // --revision is a statement about what the person edited, not a choice of what to load. With
    // revision 4 the newest, --revision 3 is refused with loadNewestText and --revision 4 goes on.
    // Without the option the newest revision is taken whatever its number, so a change made in
    // between is not noticed here.
    if (const std::optional<qint64> base = arguments.revision(); base && *base != newest.revision)
        throw Problem(loadNewestText);
    load(model, newest, true);
}

// Options are checked first, then the project is opened, the base loaded, the content read, and
// the draft edited and saved. Opening must come before reading: when the key comes from standard
// input it is the first line, and readRemainingText takes everything after it. Reading the content
// first would swallow the key.
void save(OnlineSession &session, const Arguments &arguments, const Output &output) {
    const std::optional<QString> title = arguments.value(u"title"_s);
    const std::optional<QString> kind = arguments.value(u"kind"_s);
    if (!title && !arguments.value(u"item"_s))
        throw UsageError(QCoreApplication::translate("Tessaloom", "A new item needs --title."));
    if (kind && *kind != kindCredential && *kind != kindNote)
        throw UsageError(QCoreApplication::translate("Tessaloom", "The kind is vault or context."));
    checkBase(arguments);
    const bool keyFromInput = openFirst(session, arguments, output);
    Model &model = session.model();
    loadBase(model, arguments);
    const std::optional<QString> file = arguments.value(u"file"_s);
    // The kind decides whether the content is asked for on the credential prompt. A given --kind
    // wins; otherwise the draft's kind counts, which is that of the loaded item or of an emptied
    // draft.
    const bool credential = kind ? *kind == kindCredential : model.draft().kind() == kindCredential;
    const QString body = file ? fileText(*file) : readRemainingText(credential ? credentialPrompt : QString());
    // Suppose a script sends the key and then the content. While the key is read from standard
    // input, body holds the content alone. Once the keyring opens the project, the same input
    // leaves the key as the first line of body, and saving is refused. A file is exempt, and so is
    // input from which the key was already taken.
    if (!file && !keyFromInput && startsWithRecoveryKey(body))
        throw Problem(keyAheadOfContent);
    // Kind and title are touched only when given, so a next revision keeps those of the loaded
    // item. The body is replaced in full either way.
    if (kind)
        model.draft().setKind(*kind);
    if (title)
        editTitle(model, *title);
    editBody(model, body);
    // tl::save is the model's own operation, not this command of the same name.
    session.perform([&model](Cancel cancel) { return tl::save(model, cancel); });
    reportSaved(model, output);
}

void import(OnlineSession &session, const Arguments &arguments, const Output &output) {
    checkBase(arguments);
    openFirst(session, arguments, output);
    Model &model = session.model();
    loadBase(model, arguments);
    // importFile gets its path from an open panel, as in the application. The answer is laid ready
    // here and must be in place before the operation runs.
    session.panels().openAnswers = {absolute(arguments.positional(1))};
    // Importing fills the draft that loadBase prepared, and the second operation saves it. That is
    // why --item gives a next revision and its absence a new item.
    session.perform([&model](Cancel cancel) { return importFile(model, cancel); });
    session.perform([&model](Cancel cancel) { return tl::save(model, cancel); });
    reportSaved(model, output);
}

void exportItem(OnlineSession &session, const Arguments &arguments, const Output &output) {
    openFirst(session, arguments, output);
    Model &model = session.model();
    const Asset asset = findAsset(model, arguments.positional(1), arguments.revision());
    // Decided from the kind alone, before the item is loaded or a path is handed over, so no file
    // is written for a credential.
    if (asset.kind == kindCredential)
        throw Problem(noCredentialExport);
    load(model, asset, true);
    // The destination is the prepared answer of the save panel, for the whole text and for a
    // single file of a bundle alike.
    session.panels().saveAnswers = {absolute(arguments.positional(2))};
    if (const std::optional<QString> inside = arguments.value(u"file"_s)) {
        // decode gives nothing when the item's text is not a bundle. That case and a bundle
        // without the requested path end in the same Problem. The path has to equal the stored one
        // exactly.
        const std::optional<QList<SharedFile>> files = SharedFile::decode(model.draft().body());
        const auto found = files ? std::find_if(files->begin(), files->end(),
                                                [&](const SharedFile &shared) { return shared.path == *inside; })
                                 : QList<SharedFile>::const_iterator();
        if (!files || found == files->end())
            throw Problem(noSuchBundleFile);
        // Copied out of the list, because the coroutine should own the file and not depend on an
        // iterator into files.
        const SharedFile chosen = *found;
        session.perform([&model, chosen](Cancel cancel) { return exportBundleFile(model, chosen, cancel); });
    } else {
        session.perform([&model](Cancel cancel) { return exportContent(model, cancel); });
    }
    const QString path = absolute(arguments.positional(2));
    output.report({{u"path"_s, path}, {u"message"_s, model.message()}}, model.message() + u"\nFile: "_s + path);
}

// The result is a part of the listed paths. The first --select path that is not listed raises, so
// one mistyped name stops the command before anything is saved. Paths are compared as they were
// typed, and a path given twice is kept once.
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

// Works in two ways after the same folder scan. Without --select and --all it prints the eligible
// files and saves nothing; with either it narrows the folder in the draft to the chosen files and
// saves them. What the scan passed over is worked out once and used by both.
void files(OnlineSession &session, const Arguments &arguments, const Output &output) {
    if (arguments.flag(u"all"_s) && arguments.hasList(u"select"_s))
        throw UsageError(QCoreApplication::translate("Tessaloom", "Give --select PATH… or --all, not both."));
    openFirst(session, arguments, output);
    Model &model = session.model();
    session.panels().openAnswers = {absolute(arguments.positional(1))};
    session.perform([&model](Cancel cancel) { return chooseFolder(model, cancel); });
    // No folder in the draft means that choosing it did not succeed, and the model's message holds
    // the reason.
    if (!model.draft().folder())
        throw Problem(model.message());
    // Taken before setFolder below puts another selection in the draft.
    const QString leftOut = leftOutText(model.draft().folder()->skipped);
    if (!arguments.flag(u"all"_s) && !arguments.hasList(u"select"_s)) {
        QList<QStringList> rows;
        QList<json::Object> records;
        for (const FileChoice &choice : model.draft().folder()->files) {
            rows.append({choice.path, number(qint64(choice.info.st_size))});
            records.append({{u"path"_s, choice.path}, {u"size"_s, qint64(choice.info.st_size)}});
        }
        output.list(
            {QCoreApplication::translate("Tessaloom", "PATH"), QCoreApplication::translate("Tessaloom", "BYTES")}, rows,
            records, noFilesText);
        // Goes to standard error so that the list on standard output, JSON included, stays free of
        // it.
        if (!leftOut.isEmpty())
            writeError(leftOut);
        return;
    }
    const QSet<QString> chosen = chosenFiles(*model.draft().folder(), arguments);
    // Here --all found nothing eligible, or --select came without a path. The reasons for leaving
    // files out are added if there are some, since they may explain the empty result.
    if (chosen.isEmpty())
        throw Problem(leftOut.isEmpty() ? nothingToSaveText : nothingToSaveText + u' ' + leftOut);
    // Only --all promises the whole folder, so only then is the person told what it does not
    // include. With --select the files were named one by one.
    if (!leftOut.isEmpty() && arguments.flag(u"all"_s))
        writeError(leftOut);
    // with() gives a selection for the chosen paths, and the draft receives it as a new shared
    // object. saveSelection works from the draft, so this has to come first.
    model.draft().setFolder(std::make_shared<FolderSelection>(model.draft().folder()->with(chosen)));
    // saveSelection is handed the model's save as a function to use for the single items, with the
    // cancellation it passes in.
    session.perform([&model](Cancel cancel) {
        return saveSelection(
            model, [&model](Cancel each) { return tl::save(model, each); }, cancel);
    });
    output.report({{u"message"_s, model.message()}}, model.message());
}

} // namespace

// Describes the project commands and ties each to its function above. The project and item
// arguments and the keep and revision options are made once and shared, so these commands take
// them in the same form. The order of a command's arguments matters: the functions read the
// project as positional 0, then the item, file or folder as 1, and export's path as 2.
QList<CommandSpec> projectCommands() {
    const ArgumentSpec project = projectArgument();
    const ArgumentSpec item = itemArgument();
    const OptionSpec keep = keepOption();
    const OptionSpec revision = revisionOption();
    // Added to the help of every command in this list, since each of them opens a project and may
    // need the key.
    const QString keyNote = QCoreApplication::translate(
        "Tessaloom",
        "The project’s recovery key is read from standard input (a hidden prompt in a terminal), unless your "
        "keyring holds it (see open --keep).");

    CommandSpec openCommand{
        u"open"_s,
        Group::opening,
        QCoreApplication::translate("Tessaloom", "Open a project with your recovery key, or make your first one."),
        QCoreApplication::translate(
            "Tessaloom",
            "Without --new-key, open reads your recovery key (twice on this computer’s first visit, to check it) "
            "and opens the project with it; a key kept in your keyring is used without asking.\n\n"
            "With --new-key, for your first visit to a project only, a new recovery key is made and printed once; "
            "write it down, then type it back to show that you have it. It is the only way into your data in this "
            "project: nobody else, the service included, can recover it. What --new-key reads from standard input is "
            "only the new key typed back, never an existing one.\n\n") +
            keyNote,
        {project},
        {{u"new-key"_s, QString(),
          QCoreApplication::translate("Tessaloom", "Make and print a new recovery key (first visit only).")},
         keep}};
    openCommand.runOnline = open;
    CommandSpec deviceCommand{
        u"device"_s,
        Group::opening,
        QCoreApplication::translate("Tessaloom",
                                    "Show your device ID and signing key with their safety codes, and your person ID."),
        QCoreApplication::translate(
            "Tessaloom", "A teammate needs your device ID to allow you an item, and your signing key to receive "
                         "one from you. Beside each is its safety code: twenty digits that you and your teammate "
                         "read to each other, by phone or in person, to check that what arrived is yours. The "
                         "person ID, project and storage mode are what the offline commands take.\n\n") +
            keyNote,
        {project},
        {keep}};
    deviceCommand.runOnline = device;
    // The option's name is the constant findOption, which items also reads, so the two cannot
    // drift apart.
    CommandSpec itemsCommand{
        u"items"_s,
        Group::items,
        QCoreApplication::translate("Tessaloom", "List a project’s items."),
        QCoreApplication::translate("Tessaloom",
                                    "The state says whether this computer holds the newest revision or an update is "
                                    "available (receive it or restore it). ") +
            keyNote,
        {project},
        {{findOption, QCoreApplication::translate("Tessaloom", "TEXT"),
          QCoreApplication::translate(
              "Tessaloom", "List only the items whose title contains TEXT, as the window finds them (ignoring "
                           "case, in your language).")},
         keep}};
    itemsCommand.runOnline = items;
    CommandSpec showCommand{
        u"show"_s,
        Group::items,
        QCoreApplication::translate("Tessaloom", "Print an item’s title and text."),
        QCoreApplication::translate("Tessaloom",
                                    "A credential is shown after owner authentication (your own password). ") +
            keyNote,
        {project, item},
        {revision,
         {copyFlag, QString(),
          QCoreApplication::translate(
              "Tessaloom", "Copy the text to the desktop’s clipboard instead of printing it (a credential after "
                           "owner authentication, cleared 30 seconds later); the command waits until then.")},
         keep}};
    showCommand.runOnline = show;
    // --title is required only for a new item, which the option cannot express by itself; it is
    // declared optional and save makes the check. The kind choices are the two constants that save
    // accepts.
    CommandSpec saveCommand{
        u"save"_s,
        Group::items,
        QCoreApplication::translate("Tessaloom", "Save an item, or its next revision."),
        QCoreApplication::translate(
            "Tessaloom",
            "The text is read from standard input to its end (for a credential on a hidden prompt in a terminal), "
            "or from --file. A new item needs --title; --item saves the next revision of an existing one, which must "
            "start from its newest revision. Saving a credential asks for owner authentication. ") +
            keyNote +
            QCoreApplication::translate(
                "Tessaloom",
                " Once the keyring holds the key, standard input that starts with a recovery key is refused, so that "
                "a script cannot seal the key into an item."),
        {project},
        {{u"item"_s, QCoreApplication::translate("Tessaloom", "ITEM"),
          QCoreApplication::translate("Tessaloom", "Save the next revision of this item (its id or title).")},
         {u"revision"_s, u"N"_s,
          QCoreApplication::translate(
              "Tessaloom", "The revision of --item that the edit starts from; refused unless it is the newest.")},
         {u"title"_s, QCoreApplication::translate("Tessaloom", "TITLE"),
          QCoreApplication::translate("Tessaloom", "The item’s title (required for a new item).")},
         {u"kind"_s,
          QCoreApplication::translate("Tessaloom", "KIND"),
          QCoreApplication::translate("Tessaloom",
                                      "vault for a credential, context for a note or AI output (the default)."),
          false,
          false,
          Completion::choice,
          {kindCredential, kindNote}},
         {u"file"_s, QCoreApplication::translate("Tessaloom", "FILE"),
          QCoreApplication::translate("Tessaloom", "Read the text from this UTF-8 file, up to 40,000 bytes."), false,
          false, Completion::file},
         keep}};
    saveCommand.runOnline = save;
    CommandSpec importCommand{
        u"import"_s,
        Group::items,
        QCoreApplication::translate("Tessaloom", "Save a Markdown or text file as an item."),
        QCoreApplication::translate(
            "Tessaloom",
            "Takes one regular UTF-8 file (.md, .txt or .text) under 39,000 bytes and saves it at once, as a new "
            "item titled by its name, or as the next revision of --item. ") +
            keyNote,
        {project,
         {QCoreApplication::translate("Tessaloom", "FILE"),
          QCoreApplication::translate("Tessaloom", "The file to import."), Completion::file}},
        {{u"item"_s, QCoreApplication::translate("Tessaloom", "ITEM"),
          QCoreApplication::translate("Tessaloom", "Save it as the next revision of this item.")},
         {u"revision"_s, u"N"_s,
          QCoreApplication::translate(
              "Tessaloom", "The revision of --item that the edit starts from; refused unless it is the newest.")},
         keep}};
    importCommand.runOnline = import;
    // This --file names a path inside the item's bundle and not a file on the computer, so it has
    // no file completion, unlike the one of save.
    CommandSpec exportCommand{
        u"export"_s,
        Group::items,
        QCoreApplication::translate("Tessaloom", "Write an item to a new file, unencrypted."),
        QCoreApplication::translate("Tessaloom",
                                    "Never replaces an existing file; credentials have no unencrypted export. ") +
            keyNote,
        {project,
         item,
         {QCoreApplication::translate("Tessaloom", "PATH"),
          QCoreApplication::translate("Tessaloom", "The new file to write."), Completion::file}},
        {revision,
         {u"file"_s, QCoreApplication::translate("Tessaloom", "BUNDLED-PATH"),
          QCoreApplication::translate("Tessaloom", "Export this file of a file item instead of its whole text.")},
         keep}};
    exportCommand.runOnline = exportItem;
    // The second of the two flags on --select lets it take several values, which chosenFiles reads
    // as a list.
    CommandSpec filesCommand{
        u"files"_s,
        Group::items,
        QCoreApplication::translate("Tessaloom", "List a folder’s files that can be saved, or save them."),
        QCoreApplication::translate(
            "Tessaloom",
            "Without --select or --all, lists the eligible files: regular, visible files up to 29,500 bytes, outside "
            "key, secret, build and dependency folders, never through a link; what was left out is counted on "
            "standard error. --select saves the files named (as listed), --all every listed file, each as an item "
            "of its own. ") +
            keyNote,
        {project,
         {QCoreApplication::translate("Tessaloom", "FOLDER"),
          QCoreApplication::translate("Tessaloom", "The project folder to look at."), Completion::folder}},
        {{u"select"_s, QCoreApplication::translate("Tessaloom", "PATH"),
          QCoreApplication::translate("Tessaloom", "Save these listed files (give several after it, or repeat it)."),
          false, true},
         {u"all"_s, QString(), QCoreApplication::translate("Tessaloom", "Save every listed file.")},
         keep}};
    // Names the option that may be followed by several paths, as in --select a.txt b.txt. It must
    // stay equal to the option's name above.
    filesCommand.trailingList = u"select"_s;
    filesCommand.runOnline = files;
    return {openCommand, deviceCommand, itemsCommand,  showCommand,
            saveCommand, importCommand, exportCommand, filesCommand};
}

} // namespace tl::cli
