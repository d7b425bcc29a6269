// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The private state of a Vault and the domain-separation labels of its keys. Internal to tl_vault.

#include "Crypto.h"
#include "Encoding.h"
#include "StoreIndex.h"
#include "Vault.h"

#include <QString>

#include <utility>

namespace tl {

// Each derived key is bound to its use by a label prefix, so one root never yields the same key for two
// purposes (signing, key agreement, local sealing).
inline const QString signLabel = QStringLiteral("sign|");
inline const QString receiveLabel = QStringLiteral("receive|");
inline const QString localLabel = QStringLiteral("local|");
// The key that seals the store's index file.
inline const QString indexLabel = QStringLiteral("index|");
// Prefix of the message a relay packet signature covers, so a packet signature can never pass for a
// signed service statement ("publish|", "grant|", …).
inline const QString boxLabel = QStringLiteral("box|");
// HKDF salt of the relay key: separates it from every local derive (salt "Tessaloom/v1").
inline constexpr char relaySalt[] = "kx7/ferry";

inline const QString projectPrefix = QStringLiteral("ws-");
inline const QString identityName = QStringLiteral("identity");
inline const QString damagedSuffix = QStringLiteral(".damaged");

inline constexpr qsizetype rootBytes = 32;
inline constexpr qsizetype identifierBytes = 16;
inline constexpr qsizetype deviceBytes = 64;
inline constexpr qsizetype challengeBytes = 32;
inline constexpr qsizetype boxOverhead = crypto::nonceBytes + crypto::tagBytes; // 28

inline constexpr unsigned folderMode = 0700;
inline constexpr unsigned fileMode = 0600;

struct Vault::Keys {
    QString project;
    QString mode;
    QString person;
    crypto::Secret root;
    // derive(root, …) with the root's intermediate key made once: one HMAC per sealed file.
    Derivation derivation;
    crypto::SigningKey signer;
    crypto::AgreementKey agreement;
    QString issuer;
    QString device;
    QString folder;
    // What history() verified of `folder`, kept in its index file: the one piece that changes, shared
    // like the keys.
    std::shared_ptr<store::Index> index;
};

// The private state of a vault, for the parts of tl_vault that are not its members.
struct VaultParts {
    static const Vault::Keys &of(const Vault &vault) { return *vault.keys; }
};

// local(asset) together with the content it opens to (one decryption instead of two).
std::pair<QByteArray, Content> readStored(const Vault &vault, const Asset &asset);

} // namespace tl
