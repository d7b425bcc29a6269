// SPDX-License-Identifier: GPL-3.0-or-later
#include "screens/widgets/StorageChoice.h"

#include "client/Account.h"

using namespace Qt::Literals::StringLiterals;

namespace tl::screens {

QList<StorageChoice> storageChoices() {
    return {StorageChoice::hybrid, StorageChoice::cloud, StorageChoice::privately, StorageChoice::legacy};
}

QList<StorageChoice> offeredStorageChoices() {
    return {StorageChoice::hybrid, StorageChoice::cloud, StorageChoice::privately};
}

std::optional<StorageChoice> storageChoice(const QString &raw) {
    for (StorageChoice choice : storageChoices())
        if (rawValue(choice) == raw)
            return choice;
    return std::nullopt;
}

QString rawValue(StorageChoice choice) {
    switch (choice) {
    case StorageChoice::hybrid: return storageHybrid;
    case StorageChoice::cloud: return storageCloud;
    case StorageChoice::privately: return storagePrivate;
    case StorageChoice::legacy: return storageLegacy;
    }
    return {};
}

QString title(StorageChoice choice) {
    switch (choice) {
    case StorageChoice::hybrid: return u"Back up project files"_s;
    case StorageChoice::cloud: return u"Back up files and passwords"_s;
    case StorageChoice::privately: return u"Share securely via devices"_s;
    case StorageChoice::legacy: return u"Shared web project"_s;
    }
    return {};
}

QString symbol(StorageChoice choice) {
    switch (choice) {
    case StorageChoice::hybrid: return u"doc.badge.arrow.up"_s;
    case StorageChoice::cloud: return u"lock.icloud"_s;
    case StorageChoice::privately: return u"laptopcomputer"_s;
    case StorageChoice::legacy: return u"globe"_s;
    }
    return {};
}

QString explanation(StorageChoice choice) {
    switch (choice) {
    case StorageChoice::hybrid:
        return u"Choose which files and AI outputs to back up online with encryption. Passwords stay on your "
               u"devices."_s;
    case StorageChoice::cloud:
        return u"Back up selected files and notes with encryption. Approve each encrypted password backup "
               u"separately."_s;
    case StorageChoice::privately:
        return u"Tessaloom securely transfers files between devices while both are online. No copies of your "
               u"files are stored on our platform."_s;
    case StorageChoice::legacy:
        return u"Edit shared notes in a browser. All members and Tessaloom can read them. Never add passwords or "
               u"secrets."_s;
    }
    return {};
}

} // namespace tl::screens
