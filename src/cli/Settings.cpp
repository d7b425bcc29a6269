// SPDX-License-Identifier: GPL-3.0-or-later
#include "Settings.h"

#include <QCoreApplication>
#include <QSettings>

using namespace Qt::Literals::StringLiterals;

namespace tl::cli {

namespace {

// Remembers the login service between runs in the user's own QSettings.
const QString organisation = QCoreApplication::translate("Tessaloom", "Tessaloom");
const QString application = u"tessaloom-cli"_s;
const QString serviceKey = u"login/service"_s;

} // namespace

std::optional<QString> rememberedService() {
    const QSettings settings(QSettings::NativeFormat, QSettings::UserScope, organisation, application);
    const QVariant value = settings.value(serviceKey);
    // A stored value of another type, or an empty one, counts as nothing remembered.
    if (value.typeId() != QMetaType::QString || value.toString().isEmpty())
        return std::nullopt;
    return value.toString();
}

bool rememberService(const QString &address) {
    QSettings settings(QSettings::NativeFormat, QSettings::UserScope, organisation, application);
    // An unchanged address needs no write and counts as success.
    if (settings.value(serviceKey).toString() == address)
        return true;
    settings.setValue(serviceKey, address);
    // Writes at once, so that status() can report a failed write.
    settings.sync();
    return settings.status() == QSettings::NoError;
}

} // namespace tl::cli
