// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/PreferencesSettings.h"

#include "vault/Problem.h"
#include "vault/Text.h"

using namespace Qt::Literals::StringLiterals;

namespace tl {

namespace {
const QString organisation = u"Tessaloom"_s;
const QString application = u"Tessaloom"_s;
constexpr Text writeFailed{QT_TRANSLATE_NOOP("Tessaloom", "The preferences could not be saved.")};
} // namespace

PreferencesSettings::PreferencesSettings()
    : settings(QSettings::NativeFormat, QSettings::UserScope, organisation, application) {}

std::optional<QString> PreferencesSettings::string(const QString &key) const {
    // Another process (a second window, the command-line tool) may have changed the file.
    settings.sync();
    const QVariant value = settings.value(key);
    if (value.typeId() != QMetaType::QString)
        return std::nullopt;
    return value.toString();
}

void PreferencesSettings::setString(const QString &key, const QString &value) {
    settings.setValue(key, value);
    commit();
}

void PreferencesSettings::remove(const QString &key) {
    settings.remove(key);
    commit();
}

// Written through at once, so that a crash never leaves a stale value behind.
void PreferencesSettings::commit() {
    settings.sync();
    if (settings.status() != QSettings::NoError)
        throw SystemError(writeFailed);
}

} // namespace tl
