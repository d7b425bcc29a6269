// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Records of the account API.

#include "vault/Json.h"

#include <QHash>
#include <QString>

namespace tl {

inline const QString storageHybrid = QStringLiteral("hybrid");
inline const QString storageCloud = QStringLiteral("cloud");
inline const QString storagePrivate = QStringLiteral("private");
inline const QString storageLegacy = QStringLiteral("legacy");

// One project as the account API lists it. Every member is required.
struct Project {
    QString id;
    QString name;
    QString storage; // "hybrid", "cloud", "private" or "legacy"
    bool owner = false;
    bool active = false;

    // Used on the service's website only; never opened here.
    bool isWeb() const { return storage == storageLegacy; }
    // The name, and for a website project " · " and the last six characters of its id.
    QString label() const;

    static Project fromJson(const json::Object &object);
    bool operator==(const Project &) const = default;
};

size_t qHash(const Project &project, size_t seed = 0);

// Whether the storage mode is one of the four this application knows.
bool knownStorage(const QString &storage);

// One member as "account/members" lists it.
struct ProjectMember {
    QString email;
    bool owner = false;

    // "owner:" or "access:" followed by the e-mail.
    QString id() const;

    static ProjectMember fromJson(const json::Object &object);
    bool operator==(const ProjectMember &) const = default;
};

} // namespace tl
