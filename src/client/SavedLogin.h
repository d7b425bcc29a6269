// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The remembered login: the values of the service's device cookie and, optionally, of its
// remembered-session cookie. Kept in the key store by the model; sent as cookies by Client::request.

#include <QByteArray>
#include <QString>

#include <optional>

namespace tl {

struct SavedLogin {
    QString device;                 // 64 lower-case hex
    std::optional<QString> session; // 184 lower-case hex

    // Compact JSON {"device":…} or {"device":…,"session":…}.
    QByteArray encoded() const;
    // Members in any order; "device" required, "session" optional. Throws DecodeError.
    static SavedLogin decode(QByteArrayView json);

    bool operator==(const SavedLogin &) const = default;
};

} // namespace tl
