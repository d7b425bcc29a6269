// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>

#include <optional>

namespace tl {

// The per-user preferences domain: string values by key. string() yields nullopt when the key holds
// no string. setString and remove throw SystemError when the change could not be written.
class Preferences {
public:
    virtual ~Preferences() = default;
    virtual std::optional<QString> string(const QString &key) const = 0;
    virtual void setString(const QString &key, const QString &value) = 0;
    virtual void remove(const QString &key) = 0;
};

} // namespace tl
