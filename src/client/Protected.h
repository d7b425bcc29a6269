// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Records of the protected project API (the answer of "status").

#include "vault/Asset.h"
#include "vault/Json.h"

#include <QList>
#include <QString>

#include <optional>

namespace tl {

// A delivery permission for one revision to one teammate device.
struct Grant {
    QString item;
    QString recipient;   // person identifier
    QString device;      // 128-hex device identity
    qint64 received = 0; // the revision that device acknowledged
    bool active = false;
    QString expires; // as the service formats it

    static Grant fromJson(const json::Object &object);
    bool operator==(const Grant &) const = default;
};

// An encrypted cloud copy of one revision.
struct Backup {
    QString item;
    QString saved; // as the service formats it
    qint64 revision = 0;

    static Backup fromJson(const json::Object &object);
    bool operator==(const Backup &) const = default;
};

struct Person {
    QString id;
    QString email;
    bool owner = false;

    static Person fromJson(const json::Object &object);
    bool operator==(const Person &) const = default;
};

// A revision already delivered to a device.
struct Exposure {
    QString item;
    QString recipient;
    QString device;
    qint64 revision = 0;

    static Exposure fromJson(const json::Object &object);
    bool operator==(const Exposure &) const = default;
};

// The caller's view of one project. An absent list stays absent (nullopt), which readers treat as empty.
struct Status {
    QString person;
    QString mode;
    bool owner = false;
    bool storageConfigured = false;
    std::optional<QList<Asset>> assets;
    std::optional<QList<Grant>> grants;
    std::optional<QList<Backup>> backups;
    std::optional<QList<Person>> members;
    std::optional<QList<Exposure>> exposure;

    // An item id equal to one in `known` (the local history) is that very string, not a copy of it:
    // with thousands of items, one copy of each id instead of two.
    static Status fromJson(const json::Object &object, const QList<Asset> &known = {});
    bool operator==(const Status &) const = default;
};

} // namespace tl
