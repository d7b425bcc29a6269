// SPDX-License-Identifier: GPL-3.0-or-later
#include "Vault.h"

#include "Encoding.h"
#include "Files.h"
#include "VaultKeys.h"

#include <QCoreApplication>

#include <cerrno>

using namespace Qt::Literals::StringLiterals;

namespace tl {

namespace {

// Opens or creates the local store of one project, mode and person for a given root key. Both ways
// in start with deriveKeys, which checks the arguments and derives the device keys before the disk
// is touched. They then choose between two folders, a shared one and one specific to the key, by
// comparing the identity file there with the device derived from the key. The constructor may
// create the folder and identity; existing only looks. Once the folder is known, keepIndex
// attaches the index, and the keys become const, shared by copies of the vault.
const QSet<QString> storageModes = {u"private"_s, u"hybrid"_s, u"cloud"_s};

QString join(const QString &folder, const QString &name) { return folder + u'/' + name; }

QString sharedName(const QString &s) { return digest(utf(s)); }
// The issuer in the digest gives each key its own folder: a second key for the same project, mode
// and person shares sharedName but not this name.
QString keyName(const QString &s, const QString &issuer) { return digest(utf(s + u'|' + issuer)); }

// Steps 1 to 6 of construction: validation and the device keys; touches no disk.
std::shared_ptr<Vault::Keys> deriveKeys(const QString &project, const QString &mode, const QString &person,
                                        const QByteArray &root) {
    require(project.startsWith(projectPrefix) && storageModes.contains(mode) && root.size() == rootBytes);
    parseHex(project.mid(projectPrefix.size()), identifierBytes);
    parseHex(person, identifierBytes);
    // The same joined string goes into both derivations, so changing the project, mode or person
    // gives other device keys from the same root.
    const QString s = project + u'|' + mode + u'|' + person;
    Derivation derivation(root);
    // Both derived keys must be taken before derivation is moved into the new object below.
    crypto::Secret seed(derivation.key(signLabel + s));
    crypto::Secret scalar(derivation.key(receiveLabel + s));
    auto keys = std::make_shared<Vault::Keys>(Vault::Keys{project,
                                                          mode,
                                                          person,
                                                          crypto::Secret(root),
                                                          std::move(derivation),
                                                          crypto::SigningKey(seed.bytes()),
                                                          crypto::AgreementKey(scalar.bytes()),
                                                          {},
                                                          {},
                                                          {},
                                                          {}});
    // Issuer and device are the hex of the public keys, so they can only be filled once the key
    // objects exist. Folder and index are left for the caller.
    keys->issuer = hex(keys->signer.publicKey());
    keys->device = keys->issuer + hex(keys->agreement.publicKey());
    return keys;
}

// The index of the store in keys.folder, sealed under its own key and bound to this store: an index
// file copied from another project, person or folder does not open.
void keepIndex(Vault::Keys &keys) {
    const QString s = keys.project + u'|' + keys.mode + u'|' + keys.person;
    // Needs keys.folder to be set already. Only the last path part is bound: for /a/b/c it is c,
    // so moving the parent directory keeps the index readable, while renaming the folder itself
    // does not.
    const QString folderName = keys.folder.section(u'/', -1);
    keys.index =
        std::make_shared<store::Index>(store::IndexSeal{crypto::Secret(keys.derivation.key(indexLabel + s)),
                                                        utf(indexLabel + s + u'|' + keys.issuer + u'|' + folderName)});
}

// The identity file's text; empty when the file does not exist.
QByteArray identityText(const QString &folder) {
    // A missing and an empty file look alike here, which suits existing: neither can equal a
    // device.
    return files::readIfExists(join(folder, identityName)).value_or(QByteArray());
}

// The identity file read as UTF-8 text; nullopt when it does not exist. Bytes that are not UTF-8 are a
// read failure, raised like any other.
std::optional<QByteArray> identityAt(const QString &folder) {
    const QString path = join(folder, identityName);
    auto bytes = files::readIfExists(path);
    if (bytes && !QByteArrayView(*bytes).isValidUtf8())
        throw SystemError::fromErrno(EILSEQ, QCoreApplication::translate("Tessaloom", "Couldn’t read ") + path);
    return bytes;
}

} // namespace

Vault::Vault(const QString &project, const QString &mode, const QString &person, const QByteArray &root,
             const QString &inside, const QSet<QString> &expectedIssuers) {
    auto made = deriveKeys(project, mode, person, root);
    const QByteArray device = made->device.toLatin1();
    const QString s = project + u'|' + mode + u'|' + person;

    const QString shared = join(inside, sharedName(s));
    const QByteArray claim = identityAt(shared).value_or(QByteArray());
    // The shared folder goes to the first key that claims it. A key that finds another device
    // there falls through to its own folder.
    if (claim.isEmpty() || claim == device) {
        made->folder = shared;
    } else {
        made->folder = join(inside, keyName(s, made->issuer));
        // A new key-specific folder is started only for an issuer the caller expects. This is
        // checked before any directory is made, so a refusal leaves the disk as it was.
        if (!files::exists(join(made->folder, identityName)) && !expectedIssuers.contains(made->issuer))
            throw Problem(useExistingKey);
    }

    files::makeDirectories(made->folder, folderMode);

    const QString identity = join(made->folder, identityName);
    // An identity file that exists but is empty passes the claim test above, yet fails here with
    // wrongLocalKey, since it is present and differs from the device.
    if (const auto text = identityAt(made->folder)) {
        require(*text == device, wrongLocalKey);
    } else {
        require(expectedIssuers.isEmpty() || expectedIssuers.contains(made->issuer), notYourBackups);
        // A racing first construction that wrote the identity meanwhile makes this fail: never replaced.
        if (!files::publish(made->folder, identity, device, fileMode))
            throw SystemError::fromErrno(EEXIST,
                                         QCoreApplication::translate("Tessaloom", "Couldn’t create ") + identity);
    }
    keepIndex(*made);
    keys = std::move(made);
}

std::optional<Vault> Vault::existing(const QString &project, const QString &mode, const QString &person,
                                     const QByteArray &root, const QString &inside) {
    auto made = deriveKeys(project, mode, person, root);
    const QByteArray device = made->device.toLatin1();
    const QString s = project + u'|' + mode + u'|' + person;
    // The shared folder is tried first, in the same order as the constructor.
    for (const QString &name : {sharedName(s), keyName(s, made->issuer)}) {
        const QString folder = join(inside, name);
        if (identityText(folder) == device) {
            made->folder = folder;
            keepIndex(*made);
            return Vault(std::shared_ptr<const Keys>(std::move(made)));
        }
    }
    return std::nullopt;
}

// Names the shared folder's identity only: the key-specific path depends on the issuer, which
// cannot be known without the root key.
QString Vault::identityFile(const QString &project, const QString &mode, const QString &person, const QString &inside) {
    return join(join(inside, sharedName(project + u'|' + mode + u'|' + person)), identityName);
}

// These accessors return references into the shared keys, valid only while some copy of the vault
// still holds them.
const QString &Vault::project() const { return keys->project; }
const QString &Vault::mode() const { return keys->mode; }
const QString &Vault::person() const { return keys->person; }
const QString &Vault::folder() const { return keys->folder; }
const QString &Vault::issuer() const { return keys->issuer; }
const QString &Vault::device() const { return keys->device; }
const QByteArray &Vault::root() const { return keys->root.bytes(); }

QString Vault::context(const Asset &asset) const { return asset.context(keys->project, keys->mode); }

QString Vault::sign(const QString &message) const { return hex(keys->signer.sign(utf(message))); }

QString Vault::scope(const Asset &asset, const QString &recipient, const QString &device) const {
    // The parsed bytes are dropped; the calls serve only to check both arguments before they are
    // joined. Here device is the argument, not this vault's own device().
    parseHex(recipient, identifierBytes);
    parseHex(device, deviceBytes);
    return context(asset) + u'|' + recipient + u'|' + device;
}

} // namespace tl
