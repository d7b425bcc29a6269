// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// An in-memory key store for tests, with switches that imitate a locked key store and failed writes.

#include "platform/KeyStore.h"

#include <QMap>
#include <QPair>

#include <optional>

namespace tl {

class KeyStoreMemory : public KeyStore {
public:
    struct Item {
        QByteArray data;
        bool deviceOnly = false;
    };
    using Key = QPair<QString, QString>; // service, account

    KeyStoreStatus add(const QString &service, const QString &account, const QByteArray &data,
                       bool deviceOnly) override;
    KeyStoreStatus update(const QString &service, const QString &account, const QByteArray &data) override;
    KeyStoreResult read(const QString &service, const QString &account) override;
    KeyStoreStatus probe(const QString &service, const QString &account) override;
    KeyStoreStatus remove(const QString &service, const QString &account) override;

    // Switches. While locked, every call is unavailable and nothing changes.
    bool locked = false;
    // The next add or update fails with this status (one time) and stores nothing.
    std::optional<KeyStoreStatus> failNextWrite;

    // Inspection.
    QMap<Key, Item> items;
    int secretReads = 0; // read() calls that returned a secret
    std::optional<QByteArray> value(const QString &service, const QString &account) const;
};

} // namespace tl
