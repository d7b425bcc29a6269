#include "Offline.h"
#include "Terminal.h"

#include "vault/Crypto.h"
#include "vault/Encoding.h"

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

// One line of output: control characters (tabs, line ends) in a title would break the columns.
QString oneLine(QString text) {
    for (QChar &c : text)
        if (c.category() == QChar::Other_Control)
            c = u' ';
    return text;
}

void identity(const Options &options) {
    const Vault vault = openExisting(options);
    print(u"Device ID: "_s + vault.device() + u"\nSigning key: "_s + vault.issuer() + u'\n');
}

void history(const Options &options) {
    const Vault vault = openExisting(options);
    for (const Asset &asset : vault.history()) {
        const QString title = vault.title(asset).value_or(QString());
        print(asset.item + u'\t' + asset.kind + u'\t' + QString::number(asset.revision) + u'\t' + asset.issuer +
              u'\t' + oneLine(title) + u'\n');
    }
}

void show(const Options &options) {
    const QString item = options.required(u"item"_s);
    bool ok = false;
    const qint64 revision = options.required(u"revision"_s).toLongLong(&ok);
    if (!ok || revision < 1)
        throw UsageError(u"The revision is a number from 1."_s);
    parseHex(item, 16);
    const Vault vault = openExisting(options);
    for (const Asset &asset : vault.history()) {
        if (asset.item != item || asset.revision != revision)
            continue;
        const Content content = vault.open(asset, vault.local(asset));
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

QStringList vaultOptions() { return {u"project"_s, u"mode"_s, u"person"_s, u"stores"_s}; }

Vault openExisting(const Options &options) {
    const QString project = options.required(u"project"_s);
    const QString mode = options.required(u"mode"_s);
    const QString person = options.required(u"person"_s);
    const QString stores = options.value(u"stores"_s, defaultStores());
    const crypto::Secret root(readRecoveryKey());
    auto vault = Vault::existing(project, mode, person, root.bytes(), stores);
    if (!vault)
        throw Problem(noLocalStore);
    return *vault;
}

QList<Command> offlineCommands() {
    const QString common = u"--project P --mode M --person X [--stores DIR]"_s;
    return {
        {u"identity"_s, common, vaultOptions(), identity},
        {u"history"_s, common, vaultOptions(), history},
        {u"show"_s, common + u" --item I --revision N"_s, vaultOptions() + QStringList{u"item"_s, u"revision"_s},
         show},
    };
}

} // namespace tl::cli
