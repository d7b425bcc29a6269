// SPDX-License-Identifier: GPL-3.0-or-later
#include "model/Keys.h"

#include "vault/Encoding.h"

namespace tl {

// Keeps keys and the remembered login in the key store, under a service and account. Keys reports
// failed reads and writes through require, while LoginStore answers with false or nothing.
// Resuming needs two parts that agree: the saved session and a marker in the preferences holding
// its digest, written by allowResume after a login is saved and compared by canResume.
void Keys::store(const QString &account, const QByteArray &data) const {
    // add() never replaces: an existing item makes it fail as a duplicate and stays as it was.
    const KeyStoreStatus status = keyStore.add(service, account, data, true);
    require(status == KeyStoreStatus::ok, keyNotAdded);
}

QByteArray Keys::load(const QString &account) const {
    const KeyStoreResult result = keyStore.read(service, account);
    require(result.status == KeyStoreStatus::ok, keyUnavailable);
    return result.data;
}

Keys::Availability Keys::availability(const QString &account) const {
    switch (keyStore.probe(service, account)) {
    case KeyStoreStatus::ok: return Availability::stored;
    case KeyStoreStatus::notFound: return Availability::missing;
    case KeyStoreStatus::duplicate:
    // A probe that gives no clear answer counts as unavailable, not missing, so a caller does not
    // take the key for absent.
    case KeyStoreStatus::unavailable: break;
    }
    return Availability::unavailable;
}

std::optional<SavedLogin> LoginStore::load() const {
    const KeyStoreResult result = keyStore.read(service, account);
    if (result.status != KeyStoreStatus::ok)
        return std::nullopt;
    try {
        return SavedLogin::decode(result.data);
    } catch (const Failure &) {
        // An item that cannot be decoded is treated like no saved login.
        return std::nullopt;
    }
}

bool LoginStore::save(const SavedLogin &login) const {
    QByteArray encoded;
    try {
        encoded = login.encoded();
    } catch (const Failure &) {
        return false;
    }
    // Update first, add only on notFound: an existing item is replaced in place, and other
    // failures are not retried as an add.
    const KeyStoreStatus updated = keyStore.update(service, account, encoded);
    if (updated == KeyStoreStatus::notFound)
        return keyStore.add(service, account, encoded, false) == KeyStoreStatus::ok;
    return updated == KeyStoreStatus::ok;
}

bool LoginStore::allowResume(const SavedLogin &login) const {
    if (!login.session)
        return false;
    try {
        preferences.setString(marker, digest(utf(*login.session)));
        return true;
    } catch (const Failure &) {
        return false;
    }
}

bool LoginStore::canResume(const SavedLogin &login) const {
    if (!login.session)
        return false;
    const std::optional<QString> marked = preferences.string(marker);
    // A marker left from an earlier session has another digest, so it does not allow a newer
    // session to resume.
    return marked && *marked == digest(utf(*login.session));
}

bool LoginStore::hasMarker() const { return preferences.string(marker).has_value(); }

void LoginStore::forgetSession() const {
    try {
        preferences.remove(marker);
    } catch (const Failure &) {
        // The session value goes below all the same, and a marker without it resumes nothing.
    }
    const std::optional<SavedLogin> login = load();
    if (!login || !login->session)
        return;
    // If the session cannot be stripped from the item, the whole item is removed, giving up the
    // device value too.
    if (!save(SavedLogin{login->device, std::nullopt}))
        keyStore.remove(service, account);
}

} // namespace tl
