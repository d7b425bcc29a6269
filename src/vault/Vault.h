#pragma once

// An opened project: the person's root key for it, the device keys derived from it, and the folder of
// its local sealed store. Immutable after construction; copies share the same keys.

#include "Asset.h"

#include <QByteArray>
#include <QList>
#include <QSet>
#include <QString>

#include <memory>

namespace tl {

struct LocalRecord {
    Asset asset;
    QByteArray box; // nonce 12 ‖ ciphertext ‖ tag 16
};

class Vault {
public:
    // Binds the root key to this project, mode and person (see the construction steps in Vault.cpp).
    Vault(const QString &project, const QString &mode, const QString &person, const QByteArray &root,
          const QString &inside, const QSet<QString> &expectedIssuers);

    static QString identityFile(const QString &project, const QString &mode, const QString &person,
                                const QString &inside);

    const QString &project() const;
    const QString &mode() const;
    const QString &person() const;
    const QString &folder() const;
    const QString &issuer() const; // 64 hex
    const QString &device() const; // 128 hex: issuer ‖ key-agreement key

    QString context(const Asset &asset) const;
    QString sign(const QString &message) const; // 128 hex

    // Local sealed store.
    QByteArray seal(const Asset &asset, const Content &content) const;
    Content open(const Asset &asset, QByteArrayView box) const;
    QString file(const Asset &asset) const;
    QByteArray local(const Asset &asset) const;
    QList<Asset> history() const;
    void save(const Asset &asset, const QByteArray &box) const;
    QString scope(const Asset &asset, const QString &recipient, const QString &device) const;

    // Relay packets.
    QByteArray transfer(const Asset &asset, const QString &toDevice, const QString &recipient,
                        const QString &nonce) const;
    void accept(const Asset &asset, const QString &fromIssuer, const QString &nonce, QByteArrayView packet) const;

private:
    struct Keys;
    std::shared_ptr<const Keys> keys;
};

} // namespace tl
