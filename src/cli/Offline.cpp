// SPDX-License-Identifier: GPL-3.0-or-later
#include "Offline.h"
#include "Terminal.h"

#include "vault/Crypto.h"
#include "vault/Encoding.h"
#include "vault/SafetyCode.h"

#include <QStandardPaths>

#include <openssl/crypto.h>

#include <iostream>
#include <string>

using namespace Qt::Literals::StringLiterals;

namespace tl::cli {

namespace {

constexpr qsizetype recoveryKeyBytes = 32;
const QString storesBelowData = u"/Tessaloom/Stores"_s;
const QString recoveryKeyPrompt = u"Recovery key:"_s;
const QStringList localModes = {u"hybrid"_s, u"cloud"_s, u"private"_s};
const QString unknownModeText = u"“%1” is not a storage mode of a local store: give one of %2."_s;

void identity(const Arguments &arguments, const Output &output) {
    const Vault vault = openExisting(arguments);
    output.report({{u"device"_s, vault.device()},
                   {u"deviceSafetyCode"_s, safetyCode(vault.device())},
                   {u"signingKey"_s, vault.issuer()},
                   {u"signingKeySafetyCode"_s, safetyCode(vault.issuer())}},
                  u"Device ID: "_s + vault.device() + u"\n  "_s + safetyCodeLine(vault.device()) +
                      u"\nSigning key: "_s + vault.issuer() + u"\n  "_s + safetyCodeLine(vault.issuer()));
}

void history(const Arguments &arguments, const Output &output) {
    const Vault vault = openExisting(arguments);
    QList<QStringList> rows;
    QList<json::Object> records;
    for (const Asset &asset : vault.history()) {
        const QString title = vault.title(asset).value_or(QString());
        rows.append({asset.item, asset.kind, QString::number(asset.revision), asset.issuer, title});
        records.append({{u"item"_s, asset.item},
                        {u"kind"_s, asset.kind},
                        {u"revision"_s, asset.revision},
                        {u"issuer"_s, asset.issuer},
                        {u"title"_s, title}});
    }
    output.list({u"ITEM"_s, u"KIND"_s, u"REVISION"_s, u"ISSUER"_s, u"TITLE"_s}, rows, records,
                u"No revisions in the local store yet."_s);
}

void show(const Arguments &arguments, const Output &output) {
    const QString item = arguments.required(u"item"_s);
    const qint64 revision = *arguments.revision();
    parseHex(item, 16);
    const Vault vault = openExisting(arguments);
    for (const Asset &asset : vault.history()) {
        if (asset.item != item || asset.revision != revision)
            continue;
        const Content content = vault.open(asset, vault.local(asset));
        if (output.isJson()) {
            output.record({{u"item"_s, asset.item},
                           {u"kind"_s, asset.kind},
                           {u"revision"_s, asset.revision},
                           {u"title"_s, content.title},
                           {u"text"_s, content.text}});
            return;
        }
        print(content.title + u'\n' + content.text + (content.text.endsWith(u'\n') ? QString() : u"\n"_s));
        return;
    }
    throw Problem(noSuchRevision);
}

} // namespace

QString defaultStores() {
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + storesBelowData;
}

QByteArray readRecoveryKey() {
    QString line;
    try {
        line = readSecretLine(recoveryKeyPrompt);
    } catch (const Problem &) {
        // Nothing readable given: refused below as any malformed key is.
    }
    QString text = line.trimmed().toLower();
    line.fill(u'0');
    QByteArray root = parseHex(text, recoveryKeyBytes);
    text.fill(u'0');
    return root;
}

Vault openExisting(const Arguments &arguments) {
    const QString project = arguments.required(u"project"_s);
    const QString mode = arguments.required(u"mode"_s);
    // Named before the recovery key is asked for: a local store has one of these three.
    if (!localModes.contains(mode))
        throw UsageError(unknownModeText.arg(mode, localModes.join(u", "_s)));
    const QString person = arguments.required(u"person"_s);
    const QString stores = arguments.value(u"stores"_s).value_or(defaultStores());
    const crypto::Secret root(readRecoveryKey());
    auto vault = Vault::existing(project, mode, person, root.bytes(), stores);
    if (!vault)
        throw Problem(noLocalStore);
    return *vault;
}

QList<CommandSpec> offlineCommands() {
    const QList<OptionSpec> common = {
        {u"project"_s, u"PROJECT-ID"_s, u"The project’s id (ws- and 32 hexadecimal characters)."_s, true},
        {u"mode"_s, u"MODE"_s, u"The project’s storage mode, as device shows it."_s, true, false, Completion::choice,
         localModes},
        {u"person"_s, u"PERSON-ID"_s, u"Your person ID in the project, as device shows it."_s, true},
        {u"stores"_s, u"DIR"_s, u"The local stores folder instead of the application’s."_s, false, false,
         Completion::folder},
    };
    const QString keyNote = u"Reads the recovery key from standard input (a hidden prompt in a terminal); needs no "
                            u"service and creates nothing."_s;
    CommandSpec identityCommand{u"identity"_s,
                                Group::offline,
                                u"Print a local store’s device ID and signing key, each with its safety code."_s,
                                keyNote,
                                {},
                                common,
                                false,
                                false};
    identityCommand.runOffline = identity;
    CommandSpec historyCommand{
        u"history"_s, Group::offline, u"List the revisions in a local store."_s, keyNote, {}, common, false, false};
    historyCommand.runOffline = history;
    CommandSpec showCommand{u"show"_s,
                            Group::offline,
                            u"Print a revision from a local store."_s,
                            keyNote + u" A credential is printed without owner authentication: the recovery key is "
                                      u"the stronger proof."_s,
                            {},
                            common + QList<OptionSpec>{{u"item"_s, u"ITEM-ID"_s, u"The item’s id."_s, true},
                                                       {u"revision"_s, u"N"_s, u"The revision."_s, true}},
                            false,
                            false};
    showCommand.runOffline = show;
    return {identityCommand, historyCommand, showCommand};
}

} // namespace tl::cli
