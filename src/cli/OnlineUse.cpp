// SPDX-License-Identifier: GPL-3.0-or-later
// Using a project's items without showing them: run hands credentials to a command (in its environment
// or in private files, concealed in its output), and context prints what an AI assistant may read.

#include "Child.h"
#include "Masker.h"
#include "Online.h"
#include "OnlineProject.h"
#include "RunFolder.h"
#include "SecretBuffer.h"

#include "vault/Text.h"
#include "vault/Wipe.h"
#include "work/FolderSelection.h"
#include "work/Items.h"

#include <QCoreApplication>
#include <QCoro/QCoroTask>

#include <QRegularExpression>

#include <memory>
#include <optional>

// The process's environment as POSIX provides it: an array of "NAME=value" strings that ends with
// a null pointer.
extern char **environ;

using namespace Qt::Literals::StringLiterals;

namespace tl::cli {

namespace {

// These names also tell the two kinds of binding apart: Binding::option holds one of envOption and
// fileOption, and place() compares against them.
const QString envOption = u"env"_s;
const QString fileOption = u"file"_s;
const QString noMaskOption = u"no-mask"_s;
const QString keepFlag = u"keep"_s;

constexpr Text bindingRule{QT_TRANSLATE_NOOP(
    "Tessaloom",
    "Give --env and --file as NAME=ITEM, NAME made of letters, digits and _ and not starting with a digit.")};
constexpr Text nameTwiceText{QT_TRANSLATE_NOOP("Tessaloom", "The variable %1 is given twice.")};
constexpr Text noSuchCommandText{QT_TRANSLATE_NOOP("Tessaloom", "No such command: %1")};
constexpr Text noteNotCredentialText{QT_TRANSLATE_NOOP(
    "Tessaloom",
    "This item is a note or AI output, not a credential: run passes credentials only (context gives notes to an "
    "assistant).")};
// Environment entries are C strings, which end at the first NUL, so the command would see the
// value cut short.
constexpr Text nulInValueText{QT_TRANSLATE_NOOP(
    "Tessaloom", "This credential holds a NUL character, which an environment variable cannot hold: use --file.")};
constexpr Text starterHeading{QT_TRANSLATE_NOOP("Tessaloom", "Starter prompt")};
constexpr Text notesHeading{QT_TRANSLATE_NOOP("Tessaloom", "Notes and AI outputs")};
constexpr Text noNotesText{
    QT_TRANSLATE_NOOP("Tessaloom", "This computer holds no notes or AI outputs of this project.")};

// DB_PASS is accepted; 2FA and an empty name are not. The names are plain ASCII, which is why
// toLatin1() loses nothing where they are turned into bytes.
const QRegularExpression variableName(u"^[A-Za-z_][A-Za-z0-9_]*$"_s);

// NAME=ITEM of --env or --file.
struct Binding {
    QString option;
    QString name;
    QString item;
    // Empty until findCredentials() fills it in; takeValue() relies on that having happened.
    Asset asset{};

    // For messages, for example --env DB_PASS=“Database”. It shows the item as typed, not the
    // credential's value.
    QString shown() const { return u"--"_s + option + u' ' + name + u"=“"_s + item + u'”'; }
};

// Turns the options into a list, the --env bindings first and then the --file ones, whatever their
// order on the command line. Later steps pair this list with Values::bytes by index, so it must
// not be reordered after the values are read.
QList<Binding> bindings(const Arguments &arguments) {
    QList<Binding> found;
    QSet<QString> names;
    for (const QString &option : {envOption, fileOption})
        for (const QString &given : arguments.list(option)) {
            // Splits at the first equals sign, so that an item's title may contain one: A=b=c
            // gives the name A and the item "b=c". Without any sign the item stays empty and the
            // rule is shown.
            const qsizetype equals = given.indexOf(u'=');
            const QString name = given.left(equals);
            const QString item = equals < 0 ? QString() : given.mid(equals + 1);
            if (equals < 0 || !variableName.match(name).hasMatch() || item.isEmpty())
                throw UsageError(bindingRule);
            // The set spans both options, so a name given to --env and again to --file is refused
            // as well. One item under two different names is allowed.
            if (names.contains(name))
                throw UsageError(nameTwiceText.arg(name));
            names.insert(name);
            found.append({option, name, item});
        }
    return found;
}

// A refusal that says which of the bindings it is about.
[[noreturn]] void refuse(const Binding &binding, const QString &text) {
    throw Problem(binding.shown() + u": "_s + text);
}

// Each binding's credential, as the item list finds it; refused before anyone is asked when one is
// unknown, ambiguous, a note, or not on this computer.
void findCredentials(const Model &model, QList<Binding> &wanted) {
    for (Binding &binding : wanted) {
        // With several bindings, the text from findAsset() alone would not say which one it is
        // about, so it is raised again with the binding in front.
        try {
            // No revision is asked for here: NAME=ITEM has no place for one, and run offers no
            // --revision.
            binding.asset = findAsset(model, binding.item, std::nullopt);
        } catch (const Problem &problem) {
            refuse(binding, problem.text());
        }
        if (binding.asset.kind != kindCredential)
            refuse(binding, noteNotCredentialText);
        if (!model.local().contains(binding.asset))
            refuse(binding, noLocalCopyText);
    }
}

// The credential's text as UTF-8, taken out of the draft, which keeps no copy.
SecretBuffer takeValue(Model &model, const Binding &binding) {
    // Uses the model's single draft as a passage: load the credential, copy its text, clear the
    // draft. Bindings are therefore read one after another, and whatever the draft held before is
    // gone.
    load(model, binding.asset, true);
    QString text = model.draft().body();
    // The draft lets go before the text is wiped. Copies of a QString share one buffer, and
    // writing to a shared one first detaches it, which would overwrite a new copy and leave the
    // original characters in memory.
    model.clear();
    QByteArray bytes = text.toUtf8();
    wipe(text);
    SecretBuffer value(bytes);
    // The UTF-8 copy is wiped once the SecretBuffer has been made from it, as the UTF-16 text was
    // once the bytes existed.
    wipe(bytes);
    return value;
}

// The values, read after the one owner authentication.
struct Values {
    // Entry i belongs to binding i of the list from bindings().
    std::vector<SecretBuffer> bytes;             // by binding
    // environmentFor() hands out pointers into these entries and the paths below, so neither
    // vector may grow or be destroyed while that environment is in use.
    std::vector<SecretBuffer> environmentValues; // NAME=value, of --env
    std::vector<QByteArray> environmentPaths;    // NAME=path, of --file

    // The views borrow the bytes and copy nothing: they are of use only until wipeAll() runs or
    // the vector changes.
    std::vector<QByteArrayView> views() const {
        std::vector<QByteArrayView> all;
        for (const SecretBuffer &value : bytes)
            all.push_back(value.view());
        return all;
    }
    // Covers both places a value is stored in, the plain bytes and the NAME=value entries. The
    // paths are left, as they hold only names and file locations.
    void wipeAll() {
        for (SecretBuffer &value : bytes)
            value.wipe();
        for (SecretBuffer &entry : environmentValues)
            entry.wipe();
    }
};

// This process's environment without the names given, then NAME=value for each.
std::vector<const char *> environmentFor(const QList<Binding> &wanted, const Values &values) {
    // An inherited variable of the same name is dropped, not followed by a second entry: with two
    // entries for one name, it would depend on the reader which of them counts.
    QSet<QByteArray> names;
    for (const Binding &binding : wanted)
        names.insert(binding.name.toLatin1());
    std::vector<const char *> entries;
    for (char **entry = environ; *entry; ++entry) {
        // An entry without an equals sign is compared as a whole. Inherited entries are passed on
        // by pointer, not copied.
        const char *equals = std::strchr(*entry, '=');
        const QByteArray name = equals ? QByteArray(*entry, equals - *entry) : QByteArray(*entry);
        if (!names.contains(name))
            entries.push_back(*entry);
    }
    for (const SecretBuffer &entry : values.environmentValues)
        entries.push_back(entry.data());
    for (const QByteArray &entry : values.environmentPaths)
        entries.push_back(entry.constData());
    return entries;
}

// The runtime folder: required for --file; without it only tidied, where there is one.
std::optional<RuntimeFolder> runtimeFolder(bool needsFiles) {
    // For --file, a Problem from open() goes on to the caller and ends the run. With --env alone
    // nothing needs the folder, so the same Problem is ignored and the result is empty.
    std::optional<RuntimeFolder> runtime;
    if (needsFiles)
        runtime.emplace(RuntimeFolder::open());
    else
        try {
            runtime.emplace(RuntimeFolder::open());
        } catch (const Problem &) {
        }
    // Runs before this run creates a folder of its own, and also for runs without --file, so
    // leftovers do not wait for the next run that uses files.
    if (runtime)
        runtime->removeLeftovers();
    return runtime;
}

// Each value where its binding puts it: NAME=value for --env; a file, and NAME=its path, for --file.
void place(const QList<Binding> &wanted, Values &values, std::optional<RunFolder> &folder) {
    // A pass of its own, so that a value that cannot be passed is refused before any file has been
    // written. Files can hold any byte, so only --env is checked.
    for (qsizetype i = 0; i < wanted.size(); ++i)
        if (wanted[i].option == envOption && values.bytes[std::size_t(i)].view().contains('\0'))
            refuse(wanted[i], nulInValueText);
    for (qsizetype i = 0; i < wanted.size(); ++i) {
        const QByteArray name = wanted[i].name.toLatin1();
        const SecretBuffer &value = values.bytes[std::size_t(i)];
        // The folder is there whenever this branch is taken: run() creates it if the command line
        // has any --file.
        if (wanted[i].option == fileOption) {
            values.environmentPaths.push_back(name + '=' + folder->write(name, value.view()));
            continue;
        }
        // The buffer starts with the name and is told the length to come: for DB= and a value of 5
        // bytes that makes 8 in all. The value is appended straight from one SecretBuffer to the
        // other, so no ordinary byte array holds the joined text.
        SecretBuffer entry(name + '=', value.size());
        entry.append(value.view());
        values.environmentValues.push_back(std::move(entry));
    }
}

// Goes from refusals to secrets: bindings, program and runtime folder are checked before the
// project is opened, credentials are looked up before owner authentication, and values are read
// only after it. arguments.command must hold at least one word, since constFirst() needs one.
int run(OnlineSession &session, const Arguments &arguments, const Output &output) {
    // First of all, so that it is in effect before the recovery key and the credentials enter
    // memory.
    protectProcessMemory();
    QList<Binding> wanted = bindings(arguments);
    const QByteArray program = findProgram(arguments.command.constFirst());
    if (program.isEmpty())
        throw Problem(noSuchCommandText.arg(arguments.command.constFirst()));
    // Opened this early so that a missing runtime folder refuses a --file run before anyone is
    // asked for a key or password.
    const bool needsFiles = !arguments.list(fileOption).isEmpty();
    const std::optional<RuntimeFolder> runtime = runtimeFolder(needsFiles);

    Model &model = session.model();
    openProject(session, findProject(model, arguments.positional(0)), output, {false, arguments.flag(keepFlag)});
    findCredentials(model, wanted);
    // One authentication covers all the bindings. Without any, no credential is read and nobody is
    // asked.
    if (!wanted.isEmpty())
        session.perform([&model](Cancel cancel) { return model.authenticate(useCredentialsReason, cancel); });
    // Declared ahead of the folder and the command, and so destroyed after them: the environment's
    // pointers and the views below lead into this object.
    Values values;
    for (const Binding &binding : std::as_const(wanted))
        values.bytes.push_back(takeValue(model, binding));

    // From here on an interrupt waits for the command, and the files go on every way out.
    SignalRelay relay;
    // Locals are destroyed in reverse order, so the folder goes while the relay still exists, and
    // an interrupt during the removal still meets the relay.
    std::optional<RunFolder> folder;
    if (needsFiles)
        folder.emplace(*runtime);
    // Has to be complete before environmentFor() takes pointers, because adding entries can move
    // those already stored.
    place(wanted, values, folder);

    ChildCommand command;
    command.program = program;
    // The list includes the command word as it was typed, which becomes the child's argument 0,
    // while program is what findProgram() found for it. For "ls -l" the arguments are "ls" and
    // "-l".
    for (const QString &word : arguments.command)
        command.arguments.append(word.toLocal8Bit());
    command.environment = environmentFor(wanted, values);
    // The maskers keep copies of their own for as long as the command runs; these go once it has them.
    const bool masked = !arguments.flag(noMaskOption);
    const std::vector<QByteArrayView> conceal = masked ? values.views() : std::vector<QByteArrayView>();
    // Must be called only when the child has its environment and the maskers their copies, since
    // it overwrites the very memory that command.environment and the views point into. The
    // reference stays valid because runChild() returns before values is destroyed.
    command.handedOver = [&values] { values.wipeAll(); };
    ChildStreams streams;
    // The recovery key and the command can use the same standard input. What was read from it
    // ahead is handed to runChild(), and wiped once the command has ended.
    streams.inputAhead = takeInputAhead();
    // A null pointer stands for --no-mask. Masking with no bindings is a different case: a pointer
    // to an empty list.
    streams.conceal = masked ? &conceal : nullptr;
    const int status = runChild(relay, command, streams);
    wipe(streams.inputAhead);
    return status;
}

// A model operation returns nothing, so the answer leaves through the shared string. It is written
// last, after the cancellation check, and stays untouched if the request fails.
QCoro::Task<void> fetchStarter(Model &model, QString project, std::shared_ptr<QString> prompt, Cancel cancel) {
    if (!model.session().client())
        throw Problem(signInToContinueText);
    // A copy, so that the request does not depend on the session still holding its client when the
    // coroutine resumes.
    const Client client = *model.session().client();
    const StarterPromptAnswer answer = co_await client.starter(std::move(project), cancel);
    cancel.check();
    *prompt = answer.prompt;
}

// The newest revision this computer holds of each note and AI output, in the order of the item list;
// file bundles are not notes.
QList<Asset> heldNotes(const Model &model) {
    // First the newest held revision of each item is picked, then the item list gives the order.
    // With revisions 2 and 5 of a note on this computer, 5 is kept whichever comes first.
    QHash<QString, Asset> newest;
    for (const Asset &asset : model.local())
        if (asset.kind == kindNote && (!newest.contains(asset.item) || newest[asset.item].revision < asset.revision))
            newest.insert(asset.item, asset);
    QList<Asset> notes;
    for (const Asset &asset : assets(model))
        if (newest.contains(asset.item))
            notes.append(newest.take(asset.item));
    return notes;
}

// What must never reach an assistant, concealed wherever a note quotes it: the project's recovery key
// and every credential this computer holds, in each revision.
std::vector<SecretBuffer> neverShown(Model &model) {
    // Loads each credential through the model's draft and clears it again, so it has to finish
    // before context() starts to load notes into that draft.
    std::vector<SecretBuffer> secrets;
    // toHex() writes small letters. The form in capitals is added as a second secret, so that a
    // note quoting the key either way is covered.
    const QByteArray key = model.vault()->root().toHex();
    secrets.emplace_back(key);
    secrets.emplace_back(key.toUpper());
    for (const Asset &asset : model.local()) {
        if (asset.kind != kindCredential)
            continue;
        load(model, asset, true);
        QString text = model.draft().body();
        // Same order as in takeValue(): the draft lets go of the text first, then each plain copy
        // is wiped.
        model.clear();
        QByteArray bytes = text.toUtf8();
        wipe(text);
        secrets.emplace_back(bytes);
        wipe(bytes);
    }
    return secrets;
}

// Works on UTF-8, the form the secrets are held in. Each text gets a new Masker, so the end of one
// note and the start of the next cannot be taken for a secret together; finish() completes the
// output before it is decoded.
QString concealed(const std::vector<QByteArrayView> &secrets, const QString &text) {
    Masker masker(secrets);
    QByteArray out;
    masker.feed(text.toUtf8(), out);
    masker.finish(out);
    return QString::fromUtf8(out);
}

// Gathers the secrets to conceal before the first record or text goes out, then passes the starter
// prompt and every title and body through concealed(). Records are handed over note by note, while
// the readable text is collected and printed once at the end.
void context(OnlineSession &session, const Arguments &arguments, const Output &output) {
    protectProcessMemory();
    Model &model = session.model();
    const Project project = findProject(model, arguments.positional(0));
    openProject(session, project, output, {false, arguments.flag(keepFlag)});
    // Shared with the operation, which fills it in; perform() returns only on success, so it holds
    // the answer when it is read below.
    auto prompt = std::make_shared<QString>();
    session.perform(
        [&model, id = project.id, prompt](Cancel cancel) { return fetchStarter(model, id, prompt, cancel); });

    const std::vector<SecretBuffer> secrets = neverShown(model);
    // The views point into secrets, which is constant and lives to the end of the function, so
    // they hold for all the notes.
    std::vector<QByteArrayView> views;
    for (const SecretBuffer &secret : secrets)
        views.push_back(secret.view());

    // The prompt comes from the service and is treated like a note.
    const QString starter = concealed(views, *prompt);
    output.record({{u"section"_s, u"starter"_s}, {u"title"_s, QString(starterHeading)}, {u"text"_s, starter}});
    // Only the readable text is trimmed; the record above keeps the prompt's own spacing.
    QString text = u"# "_s + starterHeading + u"\n\n"_s + starter.trimmed() + u'\n';
    int notes = 0;
    for (const Asset &asset : heldNotes(model)) {
        load(model, asset, true);
        // Bundles are stored with the same kind as notes, so only decoding the body tells them
        // apart. They are skipped before being counted.
        if (SharedFile::decode(model.draft().body()))
            continue;
        const QString title = concealed(views, model.draft().title());
        const QString body = concealed(views, model.draft().body());
        output.record({{u"section"_s, u"note"_s},
                       {u"item"_s, asset.item},
                       {u"revision"_s, asset.revision},
                       {u"title"_s, title},
                       {u"text"_s, body}});
        // The count is 0 only at the first note that is really shown, so the section heading
        // appears once, and not at all if there were only bundles.
        if (notes++ == 0)
            text += u"\n# "_s + notesHeading + u'\n';
        // The title is reduced to one line, or a line break in it would end the heading early. A
        // body without a final line end gets one, so that the next heading does not join its last
        // line.
        text += u"\n## "_s + oneLine(title) + u"\n\n"_s + body + (body.endsWith(u'\n') ? QString() : u"\n"_s);
    }
    model.clear();
    // As the notes were written: not through say, which tidies text for people.
    if (!output.isJson())
        print(text);
    // Sent to standard error, with --json too, so that standard output carries nothing but the
    // context itself.
    if (notes == 0)
        writeError(noNotesText);
}

} // namespace

// Describes run and context, which share the note on the recovery key. Neither offers --revision:
// run takes the credentials the item list finds, context the newest note held here.
QList<CommandSpec> usingCommands() {
    const QString keyNote = QCoreApplication::translate(
        "Tessaloom",
        "The project’s recovery key is read from standard input (a hidden prompt in a terminal), unless your "
        "keyring holds it (see open --keep).");
    // --env and --file are optional and may be repeated, which is why bindings() reads them as
    // lists. A run without either still opens the project and starts the command.
    CommandSpec runCommand{
        u"run"_s,
        Group::use,
        QCoreApplication::translate(
            "Tessaloom", "Run a command with credentials in its environment or in files, concealed in its output."),
        QCoreApplication::translate(
            "Tessaloom",
            "Asks for owner authentication once (your own password), then starts COMMAND with each --env NAME set "
            "to the newest revision of a credential and each --file NAME set to the path of a file that holds it. "
            "The values are never on a command line, in a message or on the screen: wherever COMMAND prints one, on "
            "its standard output or error, “<concealed>” stands instead. Where standard output is a terminal, "
            "COMMAND writes to a terminal of its own, so that it still shows colours and asks questions.\n\n"
            "The files are readable by you alone, in a private folder in your runtime folder (XDG_RUNTIME_DIR); they "
            "are overwritten and removed when COMMAND ends, and what a run that was killed left there goes with the "
            "next run. SIGINT, SIGTERM and SIGHUP sent to run reach COMMAND, and run waits for it to end.\n\n"
            "The exit status is COMMAND’s, or 128 + the number of the signal that ended it. ") +
            keyNote,
        {projectArgument()},
        {{envOption, QCoreApplication::translate("Tessaloom", "NAME=ITEM"),
          QCoreApplication::translate(
              "Tessaloom",
              "Set the environment variable NAME to the credential ITEM (its id, or its title when no other item has "
              "it)."),
          false, true},
         {fileOption, QCoreApplication::translate("Tessaloom", "NAME=ITEM"),
          QCoreApplication::translate(
              "Tessaloom", "Write the credential ITEM to a file that only you can read, and set NAME to its path."),
          false, true},
         {noMaskOption, QString(),
          QCoreApplication::translate(
              "Tessaloom", "Pass COMMAND’s output through unchanged (binary output): nothing is concealed.")},
         keepOption()}};
    // Names the words after the options in the help; run() reads them as arguments.command.
    runCommand.trailingCommand = QCoreApplication::translate("Tessaloom", "COMMAND [ARGS…]");
    // run() returns the command's exit status, so it uses the entry that takes a status. context()
    // returns nothing and uses the plain one.
    runCommand.runOnlineWithStatus = run;

    CommandSpec contextCommand{
        u"context"_s,
        Group::use,
        QCoreApplication::translate(
            "Tessaloom",
            "Print what an AI assistant may read about a project: its starter prompt, notes and AI outputs."),
        QCoreApplication::translate(
            "Tessaloom",
            "The starter prompt for the project, from the service, then the title and text of each note and AI "
            "output that this computer holds, each under a heading: never a credential, nor your recovery key "
            "(where a note quotes one, “<concealed>” stands instead). Project-file bundles are left out. With "
            "--json, one record per line: the starter prompt, then each note. ") +
            keyNote,
        {projectArgument()},
        {keepOption()}};
    contextCommand.runOnline = context;
    return {runCommand, contextCommand};
}

} // namespace tl::cli
