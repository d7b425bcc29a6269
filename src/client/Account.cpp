// SPDX-License-Identifier: GPL-3.0-or-later
#include "Account.h"

using namespace Qt::Literals::StringLiterals;

namespace tl {

namespace {
constexpr qsizetype webSuffixLength = 6;
const QString webSeparator = u" \u00B7 "_s;
} // namespace

QString Workspace::label() const {
    if (!isWeb())
        return name;
    return name + webSeparator + id.right(webSuffixLength);
}

Workspace Workspace::fromJson(const json::Object &object) {
    return {object.string(u"id"_s), object.string(u"name"_s), object.string(u"storage"_s), object.boolean(u"owner"_s),
            object.boolean(u"active"_s)};
}

size_t qHash(const Workspace &workspace, size_t seed) {
    return qHashMulti(seed, workspace.id, workspace.name, workspace.storage, workspace.owner, workspace.active);
}

bool knownStorage(const QString &storage) {
    return storage == storagePrivate || storage == storageCloud || storage == storageHybrid || storage == storageLegacy;
}

QString WorkspaceMember::id() const { return (owner ? u"owner:"_s : u"access:"_s) + email; }

WorkspaceMember WorkspaceMember::fromJson(const json::Object &object) {
    return {object.string(u"email"_s), object.boolean(u"owner"_s)};
}

} // namespace tl
