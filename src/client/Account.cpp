// SPDX-License-Identifier: GPL-3.0-or-later
#include "Account.h"

using namespace Qt::Literals::StringLiterals;

namespace tl {

namespace {
// Turns objects of the account API into records and derives their display label and member id.
constexpr qsizetype webSuffixLength = 6;
const QString webSeparator = u" \u00B7 "_s;
} // namespace

QString Project::label() const {
    if (!isWeb())
        return name;
    // With the name "Plan" and the id "abc123456789" the label is "Plan · 456789"; an id of six
    // characters or fewer appears whole.
    return name + webSeparator + id.right(webSuffixLength);
}

Project Project::fromJson(const json::Object &object) {
    return {object.string(u"id"_s), object.string(u"name"_s), object.string(u"storage"_s), object.boolean(u"owner"_s),
            object.boolean(u"active"_s)};
}

size_t qHash(const Project &project, size_t seed) {
    // Covers the same fields as the defaulted operator==, so equal projects hash alike.
    return qHashMulti(seed, project.id, project.name, project.storage, project.owner, project.active);
}

bool knownStorage(const QString &storage) {
    return storage == storagePrivate || storage == storageCloud || storage == storageHybrid || storage == storageLegacy;
}

// The prefix keeps the ids apart when one e-mail is listed in both roles.
QString ProjectMember::id() const { return (owner ? u"owner:"_s : u"access:"_s) + email; }

ProjectMember ProjectMember::fromJson(const json::Object &object) {
    return {object.string(u"email"_s), object.boolean(u"owner"_s)};
}

} // namespace tl
