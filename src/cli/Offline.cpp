// SPDX-License-Identifier: GPL-3.0-or-later
#include "Offline.h"
#include "Terminal.h"

#include "vault/Crypto.h"
#include "vault/Encoding.h"
#include "vault/SafetyCode.h"
#include "vault/Text.h"

#include <QCoreApplication>
#include <QStandardPaths>

#include <openssl/crypto.h>

#include <iostream>
#include <string>

using namespace Qt::Literals::StringLiterals;

namespace tl::cli {

namespace {

// Runs the commands that read a local store with nothing but options and the recovery key.
// offlineCommands ties each handler to its options, and each handler gets its own Vault from
// openExisting, which checks the options, reads the key and then looks for the store. Failures
// leave as exceptions: UsageError for an unknown mode, Problem when the store or the revision is
// not there. Results go out through Output, except that show prints its plain text directly.
constexpr qsizetype recoveryKeyBytes = 32;
// Starts with a slash because defaultStores appends it directly to the data folder's path.
const QString storesBelowData = u"/Tessaloom/Stores"_s;
constexpr Text recoveryKeyPrompt{QT_TRANSLATE_NOOP("Tessaloom", "Recovery key:")};
// One list serves the check in openExisting, the choices named in its error and the completion of
// the mode option, so a mode added here reaches all three.
const QStringList localModes = {u"hybrid"_s, u"cloud"_s, u"private"_s};
// %1: the mode given, %2: the modes there are.
constexpr Text unknownModeText{
    QT_TRANSLATE_NOOP("Tessaloom", "“%1” is not a storage mode of a local store: give one of %2.")};

void identity(const Arguments &arguments, const Output &output) {
    const Vault vault = openExisting(arguments);
    // The same four facts are given twice, as named fields and as readable text; a fact added to
    // one form belongs in the other too.
    output.report({{u"device"_s, vault.device()},
                   {u"deviceSafetyCode"_s, safetyCode(vault.device())},
                   {u"signingKey"_s, vault.issuer()},
                   {u"signingKeySafetyCode"_s, safetyCode(vault.issuer())}},
                  QCoreApplication::translate("Tessaloom", "Device ID: ") + vault.device() + u"\n  "_s +
                      safetyCodeLine(vault.device()) + QCoreApplication::translate("Tessaloom", "\nSigning key: ") +
                      vault.issuer() + u"\n  "_s + safetyCodeLine(vault.issuer()));
}

// Builds rows for the table and records for JSON side by side in one loop, so both keep the order
// of vault.history(). The cells of a row must follow the order of the headings passed to list
// below.
void history(const Arguments &arguments, const Output &output) {
    const Vault vault = openExisting(arguments);
    QList<QStringList> rows;
    QList<json::Object> records;
    for (const Asset &asset : vault.history()) {
        // A revision without a title still gets its line, with an empty title, so every entry of
        // the history is listed.
        const QString title = vault.title(asset).value_or(QString());
        rows.append({asset.item, asset.kind, QString::number(asset.revision), asset.issuer, title});
        records.append({{u"item"_s, asset.item},
                        {u"kind"_s, asset.kind},
                        {u"revision"_s, asset.revision},
                        {u"issuer"_s, asset.issuer},
                        {u"title"_s, title}});
    }
    output.list({QCoreApplication::translate("Tessaloom", "ITEM"), QCoreApplication::translate("Tessaloom", "KIND"),
                 QCoreApplication::translate("Tessaloom", "REVISION"),
                 QCoreApplication::translate("Tessaloom", "ISSUER"), QCoreApplication::translate("Tessaloom", "TITLE")},
                rows, records, QCoreApplication::translate("Tessaloom", "No revisions in the local store yet."));
}

void show(const Arguments &arguments, const Output &output) {
    const QString item = arguments.required(u"item"_s);
    // Dereferenced without a check, which relies on offlineCommands declaring the revision option
    // as one that must be given.
    const qint64 revision = *arguments.revision();
    // The parsed bytes are not used; the call is there to refuse a malformed id before
    // openExisting asks for the recovery key.
    parseHex(item, 16);
    const Vault vault = openExisting(arguments);
    // Both the item and the revision must match, and the item is compared as exact text. The
    // content is fetched for the matching entry alone.
    for (const Asset &asset : vault.history()) {
        if (asset.item != item || asset.revision != revision)
            continue;
        const Content content = vault.stored(asset);
        if (output.isJson()) {
            output.record({{u"item"_s, asset.item},
                           {u"kind"_s, asset.kind},
                           {u"revision"_s, asset.revision},
                           {u"title"_s, content.title},
                           {u"text"_s, content.text}});
            return;
        }
        // Ends the output with a line end without doubling one the text already has: "abc" and
        // "abc\n" print alike. An empty text gives the title followed by a blank line. The JSON
        // form above carries the text unaltered.
        print(content.title + u'\n' + content.text + (content.text.endsWith(u'\n') ? QString() : u"\n"_s));
        return;
    }
    // Reached when no entry matched, an empty history included.
    throw Problem(noSuchRevision);
}

} // namespace

QString defaultStores() {
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + storesBelowData;
}

// Returns the key as raw bytes, made from one line of hexadecimal in which surrounding white space
// and letter case do not matter. A failed read leaves line empty, so it ends in the same refusal
// as a mistyped key.
QByteArray readRecoveryKey() {
    QString line;
    try {
        line = readSecretLine(recoveryKeyPrompt);
    } catch (const Problem &) {
        // Nothing readable given: refused below as any malformed key is.
    }
    QString text = line.trimmed().toLower();
    line.fill(u'0');
    // 32 bytes are 64 hexadecimal digits. Parsing has to come before the fill below, which
    // overwrites the digits.
    QByteArray root = parseHex(text, recoveryKeyBytes);
    text.fill(u'0');
    return root;
}

// Everything that can be wrong with the options is found before the key is read, so nobody types a
// key only to learn of a missing option. Callers get a vault or an exception, never an empty
// result.
Vault openExisting(const Arguments &arguments) {
    const QString project = arguments.required(u"project"_s);
    // An unknown mode such as "team" is answered with the choices "hybrid, cloud, private". Both
    // values go into the message in one arg call, so a "%2" typed as part of the mode is not
    // itself replaced.
    const QString mode = arguments.required(u"mode"_s);
    // Named before the recovery key is asked for: a local store has one of these three.
    if (!localModes.contains(mode))
        throw UsageError(unknownModeText.toString().arg(mode, localModes.join(u", "_s)));
    const QString person = arguments.required(u"person"_s);
    const QString stores = arguments.value(u"stores"_s).value_or(defaultStores());
    const crypto::Secret root(readRecoveryKey());
    // An empty result means that no store was found for this combination of project, mode, person,
    // key and folder.
    auto vault = Vault::existing(project, mode, person, root.bytes(), stores);
    if (!vault)
        throw Problem(noLocalStore);
    return *vault;
}

QList<CommandSpec> offlineCommands() {
    // Shared by all three commands, since openExisting reads these options by the same names;
    // renaming one here means renaming it there. The stores option alone may be left out, and
    // defaultStores then fills in.
    const QList<OptionSpec> common = {
        {u"project"_s, QCoreApplication::translate("Tessaloom", "PROJECT-ID"),
         QCoreApplication::translate("Tessaloom", "The project’s id (ws- and 32 hexadecimal characters)."), true},
        {u"mode"_s, QCoreApplication::translate("Tessaloom", "MODE"),
         QCoreApplication::translate("Tessaloom", "The project’s storage mode, as device shows it."), true, false,
         Completion::choice, localModes},
        {u"person"_s, QCoreApplication::translate("Tessaloom", "PERSON-ID"),
         QCoreApplication::translate("Tessaloom", "Your person ID in the project, as device shows it."), true},
        {u"stores"_s, QCoreApplication::translate("Tessaloom", "DIR"),
         QCoreApplication::translate("Tessaloom", "The local stores folder instead of the application’s."), false,
         false, Completion::folder},
    };
    const QString keyNote = QCoreApplication::translate(
        "Tessaloom", "Reads the recovery key from standard input (a hidden prompt in a terminal); needs no "
                     "service and creates nothing.");
    CommandSpec identityCommand{
        u"identity"_s,
        Group::offline,
        QCoreApplication::translate("Tessaloom",
                                    "Print a local store’s device ID and signing key, each with its safety code."),
        keyNote,
        {},
        common,
        false,
        false};
    identityCommand.runOffline = identity;
    CommandSpec historyCommand{u"history"_s,
                               Group::offline,
                               QCoreApplication::translate("Tessaloom", "List the revisions in a local store."),
                               keyNote,
                               {},
                               common,
                               false,
                               false};
    historyCommand.runOffline = history;
    // Adds item and revision to the common options. The extra note begins with a space because it
    // is joined straight onto keyNote.
    CommandSpec showCommand{
        u"show"_s,
        Group::offline,
        QCoreApplication::translate("Tessaloom", "Print a revision from a local store."),
        keyNote + QCoreApplication::translate(
                      "Tessaloom", " A credential is printed without owner authentication: the recovery key is "
                                   "the stronger proof."),
        {},
        common +
            QList<OptionSpec>{{u"item"_s, QCoreApplication::translate("Tessaloom", "ITEM-ID"),
                               QCoreApplication::translate("Tessaloom", "The item’s id."), true},
                              {u"revision"_s, u"N"_s, QCoreApplication::translate("Tessaloom", "The revision."), true}},
        false,
        false};
    showCommand.runOffline = show;
    return {identityCommand, historyCommand, showCommand};
}

} // namespace tl::cli
