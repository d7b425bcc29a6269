// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/Preferences.h"

#include <QMap>

namespace tl {

// In-memory preferences for tests; failWrites imitates a preferences file that cannot be written.
class PreferencesMemory : public Preferences {
public:
    std::optional<QString> string(const QString &key) const override;
    void setString(const QString &key, const QString &value) override;
    void remove(const QString &key) override;

    QMap<QString, QString> values;
    bool failWrites = false;
};

} // namespace tl
