// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// An opened project: the person's root key for it, the device keys derived from it, and the folder of
// its local sealed store. Immutable after construction but for what history() keeps of the store
// between calls; copies share the keys and that.

#include "Asset.h"
#include "vault/Text.h"

#include <QByteArray>
#include <QList>
#include <QSet>
#include <QString>

#include <memory>
#include <optional>

namespace tl {

inline constexpr Text useExistingKey{
    QT_TRANSLATE_NOOP("Tessaloom", "Use an existing local key or a key matching a backup.")};
inline constexpr Text wrongLocalKey{
    QT_TRANSLATE_NOOP("Tessaloom", "Wrong local key. Existing files were left intact.")};
inline constexpr Text notYourBackups{QT_TRANSLATE_NOOP("Tessaloom", "This key does not match your backups.")};
inline constexpr Text encryptionFailed{QT_TRANSLATE_NOOP("Tessaloom", "Encryption failed")};
inline constexpr Text twoCopies{
    QT_TRANSLATE_NOOP("Tessaloom", "Two different copies have the same revision. Nothing was overwritten.")};
inline constexpr Text staleRevision{QT_TRANSLATE_NOOP("Tessaloom", "Stale revision or changed issuer.")};
// The platform error of a box that does not authenticate (wrong key, wrong context or damaged bytes).
inline constexpr Text notDecrypted{
    QT_TRANSLATE_NOOP("Tessaloom", "The data couldn’t be decrypted. It is damaged or sealed for another key.")};

// The content of one sealed file: {"asset":{...},"box":"<Base64>"}.
struct LocalRecord {
    Asset asset;
    QByteArray box; // nonce 12 ‖ ciphertext ‖ tag 16

    QByteArray encoded() const;                     // compact JSON, members in the order above
    static LocalRecord decode(QByteArrayView json); // DecodeError when it is not such a record

    bool operator==(const LocalRecord &) const = default;
};

class Vault {
public:
    // Binds the root key to this project, mode and person (see the construction steps in Vault.cpp).
    Vault(const QString &project, const QString &mode, const QString &person, const QByteArray &root,
          const QString &inside, const QSet<QString> &expectedIssuers);

    static QString identityFile(const QString &project, const QString &mode, const QString &person,
                                const QString &inside);

    // Opens the vault of a store that this key already holds, creating nothing: the shared or the
    // key-specific directory must hold an identity file equal to this key's device, else nullopt.
    // Invalid arguments raise as in the constructor.
    static std::optional<Vault> existing(const QString &project, const QString &mode, const QString &person,
                                         const QByteArray &root, const QString &inside);

    const QString &project() const;
    const QString &mode() const;
    const QString &person() const;
    const QString &folder() const;
    const QString &issuer() const; // 64 hex
    const QString &device() const; // 128 hex: issuer ‖ key-agreement key
    // The root key itself, for storing it in the key store; the bytes wipe themselves with the vault.
    const QByteArray &root() const;

    QString context(const Asset &asset) const;
    QString sign(const QString &message) const; // 128 hex

    // Local sealed store.
    QByteArray seal(const Asset &asset, const Content &content) const;
    Content open(const Asset &asset, QByteArrayView box) const;
    QString file(const Asset &asset) const;
    QByteArray local(const Asset &asset) const;
    // The content of the local copy of a revision: its file read, checked and opened once. Raises as
    // local() does.
    Content stored(const Asset &asset) const;
    // Every readable revision, highest first. Opens and verifies only the files that are new or changed
    // since the last call on this vault or a copy of it.
    QList<Asset> history() const;
    // The same. A revision that this call verifies, and whose item is the item of one of `announced`,
    // keeps that announced string itself (implicitly shared), so that the project's status and the store
    // hold one copy of the item between them. Revisions verified before keep what they have.
    QList<Asset> history(const QList<Asset> &announced) const;
    // The title of a revision as history() (or save) last verified it, with no disk access and no
    // decryption; nullopt when it was not among them. Only titles are kept, never a text.
    std::optional<QString> title(const Asset &asset) const;
    void save(const Asset &asset, const QByteArray &box) const;
    QString scope(const Asset &asset, const QString &recipient, const QString &device) const;

    // Relay packets.
    QByteArray transfer(const Asset &asset, const QString &toDevice, const QString &recipient,
                        const QString &nonce) const;
    void accept(const Asset &asset, const QString &fromIssuer, const QString &nonce, QByteArrayView packet) const;

    struct Keys;

private:
    friend struct VaultParts;
    explicit Vault(std::shared_ptr<const Keys> keys) : keys(std::move(keys)) {}
    std::shared_ptr<const Keys> keys;
};

} // namespace tl
