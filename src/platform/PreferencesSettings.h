// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The per-user preferences through QSettings (on Linux ~/.config/Tessaloom/Tessaloom.conf).

#include "platform/Preferences.h"

#include <QSettings>

namespace tl {

class PreferencesSettings : public Preferences {
public:
    PreferencesSettings();
    std::optional<QString> string(const QString &key) const override;
    void setString(const QString &key, const QString &value) override;
    void remove(const QString &key) override;

private:
    void commit();
    mutable QSettings settings;
};

} // namespace tl
