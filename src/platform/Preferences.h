#pragma once

#include <QString>

#include <optional>

namespace tl {

// The per-user preferences domain: string values by key.
class Preferences {
public:
    virtual ~Preferences() = default;
    virtual std::optional<QString> string(const QString &key) const = 0;
    virtual void setString(const QString &key, const QString &value) = 0;
    virtual void remove(const QString &key) = 0;
};

} // namespace tl
