// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The two kinds of secret that survive a restart, both in the platform key store: a project's
// recovery key material (Keys) and the remembered login (LoginStore), with the resume marker that
// records which remembered session this application itself last accepted.

#include "client/SavedLogin.h"
#include "platform/KeyStore.h"
#include "platform/Preferences.h"
#include "vault/Text.h"

#include <QByteArray>
#include <QString>

#include <optional>

namespace tl {

inline constexpr Text keyNotAdded{QT_TRANSLATE_NOOP(
    "Tessaloom", "Could not add a device-only key. Keep the offline recovery key. Existing keys were not replaced.")};
inline constexpr Text keyUnavailable{
    QT_TRANSLATE_NOOP("Tessaloom", "Device key unavailable. Enter your offline recovery key.")};

// Recovery-key items: written once per project and person, never replaced or deleted.
class Keys {
public:
    enum class Availability { stored, missing, unavailable };

    static inline const QString service = QStringLiteral("com.tessaloom.vault.v1");

    explicit Keys(KeyStore &store) : keyStore(store) {}

    // Adds a device-only item; Problem(keyNotAdded) on any failure, a duplicate included.
    void store(const QString &account, const QByteArray &data) const;
    // The item's bytes; Problem(keyUnavailable) on any failure.
    QByteArray load(const QString &account) const;
    // Never reads the secret and never fails.
    Availability availability(const QString &account) const;

private:
    KeyStore &keyStore;
};

// The remembered login and the resume marker. Every failure is silent.
class LoginStore {
public:
    static inline const QString service = QStringLiteral("com.tessaloom.login.v1");
    static inline const QString account = QStringLiteral("member");
    static inline const QString marker = QStringLiteral("tessaloom.resume.digest");

    LoginStore(KeyStore &store, Preferences &preferences) : keyStore(store), preferences(preferences) {}

    std::optional<SavedLogin> load() const;
    // True when the key store now holds login as the value.
    bool save(const SavedLogin &login) const;
    // Records the marker for login's session; false when it has none or the marker was not written.
    bool allowResume(const SavedLogin &login) const;
    bool canResume(const SavedLogin &login) const;
    bool hasMarker() const;
    // Drops the remembered session and the marker, keeps the device value.
    void forgetSession() const;

private:
    KeyStore &keyStore;
    Preferences &preferences;
};

} // namespace tl
