// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/PreferencesMemory.h"

#include "vault/Problem.h"

#include <QCoreApplication>

using namespace Qt::Literals::StringLiterals;

namespace tl {

// Keeps preferences in a map, where a stored empty string still counts as a value and only a
// missing key yields nullopt. Both writing methods test failWrites before they touch the map, so a
// refused change leaves the old content readable.
std::optional<QString> PreferencesMemory::string(const QString &key) const {
    auto found = values.constFind(key);
    if (found == values.constEnd())
        return std::nullopt;
    return *found;
}

void PreferencesMemory::setString(const QString &key, const QString &value) {
    if (failWrites)
        throw SystemError(QCoreApplication::translate("Tessaloom", "The preferences could not be saved."));
    values.insert(key, value);
}

void PreferencesMemory::remove(const QString &key) {
    if (failWrites)
        throw SystemError(QCoreApplication::translate("Tessaloom", "The preferences could not be saved."));
    values.remove(key);
}

} // namespace tl
