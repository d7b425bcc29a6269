// SPDX-License-Identifier: GPL-3.0-or-later
#include "screens/widgets/StorageChoice.h"

#include "client/Account.h"

#include <QCoreApplication>

using namespace Qt::Literals::StringLiterals;

namespace tl::screens {

// Ties each storage mode to its raw string and to the title, symbol and explanation shown for it.
// storageChoice() reads raw text by walking this list and comparing rawValue(), so a case missing
// here could not be read back. The switches have no default, which lets a compiler warn when a new
// case is not handled.
QList<StorageChoice> storageChoices() {
    return {StorageChoice::hybrid, StorageChoice::cloud, StorageChoice::privately, StorageChoice::legacy};
}

// Leaves out legacy, which storageChoice() still recognises, so a project already in that mode can
// be shown.
QList<StorageChoice> offeredStorageChoices() {
    return {StorageChoice::hybrid, StorageChoice::cloud, StorageChoice::privately};
}

// Uses rawValue() in reverse, so both directions share one table: the raw string of cloud fails
// against hybrid and matches on the second try. Callers have to test the result, since unknown
// text gives nullopt.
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
    // Reached only by a value outside the enum, such as one made by a cast; the result is then an
    // empty string, as in the functions below.
    return {};
}

// Translated at each call, so a caller that keeps the string must ask again after a change of
// language.
QString title(StorageChoice choice) {
    switch (choice) {
    case StorageChoice::hybrid: return QCoreApplication::translate("Tessaloom", "Back up project files");
    case StorageChoice::cloud: return QCoreApplication::translate("Tessaloom", "Back up files and passwords");
    case StorageChoice::privately: return QCoreApplication::translate("Tessaloom", "Share securely via devices");
    case StorageChoice::legacy: return QCoreApplication::translate("Tessaloom", "Shared web project");
    }
    return {};
}

// These are names of symbols and not words to read, so they are not translated.
QString symbol(StorageChoice choice) {
    switch (choice) {
    case StorageChoice::hybrid: return u"doc.badge.arrow.up"_s;
    case StorageChoice::cloud: return u"lock.icloud"_s;
    case StorageChoice::privately: return u"laptopcomputer"_s;
    case StorageChoice::legacy: return u"globe"_s;
    }
    return {};
}

// The texts tell people what is stored where and who can read it, so a change in how a mode works
// needs a change here too. The adjacent literals join into one string, and that whole string is
// the key for its translation: any edit to the wording needs a new translation.
QString explanation(StorageChoice choice) {
    switch (choice) {
    case StorageChoice::hybrid:
        return QCoreApplication::translate(
            "Tessaloom", "Choose which files and AI outputs to back up online with encryption. Passwords stay on your "
                         "devices.");
    case StorageChoice::cloud:
        return QCoreApplication::translate(
            "Tessaloom", "Back up selected files and notes with encryption. Approve each encrypted password backup "
                         "separately.");
    case StorageChoice::privately:
        return QCoreApplication::translate(
            "Tessaloom", "Tessaloom securely transfers files between devices while both are online. No copies of your "
                         "files are stored on our platform.");
    case StorageChoice::legacy:
        return QCoreApplication::translate(
            "Tessaloom",
            "Edit shared notes in a browser. All members and Tessaloom can read them. Never add passwords or "
            "secrets.");
    }
    return {};
}

} // namespace tl::screens
