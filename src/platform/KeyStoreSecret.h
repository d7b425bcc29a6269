// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The key store of a Linux desktop: the Secret Service (gnome-keyring, KWallet's bridge) through
// libsecret. Items are generic secrets with the attributes "service" and "account", kept in the default
// collection. No call ever asks to unlock a collection: a locked or absent keyring is `unavailable`.

#include "platform/KeyStore.h"

namespace tl {

class KeyStoreSecret : public KeyStore {
public:
    KeyStoreStatus add(const QString &service, const QString &account, const QByteArray &data,
                       bool deviceOnly) override;
    KeyStoreStatus update(const QString &service, const QString &account, const QByteArray &data) override;
    KeyStoreResult read(const QString &service, const QString &account) override;
    KeyStoreStatus probe(const QString &service, const QString &account) override;
    KeyStoreStatus remove(const QString &service, const QString &account) override;

    // The second half of add, once its own item (ownPath, a D-Bus object path) exists. The service keeps
    // every item it is asked to create, so adders racing in several processes may each leave one; of all
    // items for service and account the oldest stands (ties: the object path), the same one read
    // returns. ok when ownPath is that item; otherwise ownPath is deleted and the answer is duplicate.
    static KeyStoreStatus settleAdded(const QString &service, const QString &account, const QString &ownPath);

    // The readable label an item of this service gets in the keyring manager.
    static QString label(const QString &service);
};

} // namespace tl
