// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Generic secret items addressed by (service, account), as the system key store keeps them.

#include <QByteArray>
#include <QString>

#include <optional>

namespace tl {

enum class KeyStoreStatus { ok, notFound, duplicate, unavailable };

struct KeyStoreResult {
    KeyStoreStatus status = KeyStoreStatus::unavailable;
    QByteArray data; // only for a successful read
};

class KeyStore {
public:
    virtual ~KeyStore() = default;
    // Adds an item; never replaces one: an existing item for the same service and account gives duplicate.
    // deviceOnly asks for an item that is never synchronised or migrated off this machine.
    virtual KeyStoreStatus add(const QString &service, const QString &account, const QByteArray &data,
                               bool deviceOnly) = 0;
    // Replaces the value of an existing item; notFound when there is none.
    virtual KeyStoreStatus update(const QString &service, const QString &account, const QByteArray &data) = 0;
    virtual KeyStoreResult read(const QString &service, const QString &account) = 0;
    // Looks at the item's attributes only; the secret itself is not read. ok, notFound or unavailable
    // (no service, a locked collection, any other error).
    virtual KeyStoreStatus probe(const QString &service, const QString &account) = 0;
    virtual KeyStoreStatus remove(const QString &service, const QString &account) = 0;
};

} // namespace tl
