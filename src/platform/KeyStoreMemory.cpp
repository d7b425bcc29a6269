// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/KeyStoreMemory.h"

namespace tl {

namespace {
// Hands over a pending failure once: it is copied to status and cleared, so the write after it can
// succeed. Without one, status stays unset and must not be read.
bool takeFailure(std::optional<KeyStoreStatus> &failure, KeyStoreStatus &status) {
    if (!failure)
        return false;
    status = *failure;
    failure.reset();
    return true;
}
} // namespace

KeyStoreStatus KeyStoreMemory::add(const QString &service, const QString &account, const QByteArray &data,
                                   bool deviceOnly) {
    if (locked)
        return KeyStoreStatus::unavailable;
    if (items.contains({service, account}))
        return KeyStoreStatus::duplicate;
    KeyStoreStatus failure;
    // Comes after the lock and duplicate checks, so a call refused there leaves the failure
    // pending: adding an existing key gives duplicate, and the next add of a new key then fails.
    if (takeFailure(failNextWrite, failure))
        return failure;
    items.insert({service, account}, Item{data, deviceOnly});
    return KeyStoreStatus::ok;
}

KeyStoreStatus KeyStoreMemory::update(const QString &service, const QString &account, const QByteArray &data) {
    if (locked)
        return KeyStoreStatus::unavailable;
    auto found = items.find({service, account});
    if (found == items.end())
        return KeyStoreStatus::notFound;
    KeyStoreStatus failure;
    if (takeFailure(failNextWrite, failure))
        return failure;
    // Only the bytes change; deviceOnly keeps what add stored.
    found->data = data;
    return KeyStoreStatus::ok;
}

KeyStoreResult KeyStoreMemory::read(const QString &service, const QString &account) {
    if (locked)
        return {};
    auto found = items.constFind({service, account});
    if (found == items.constEnd())
        return {KeyStoreStatus::notFound, {}};
    // Locked and missing items return earlier and are not counted.
    ++secretReads;
    return {KeyStoreStatus::ok, found->data};
}

KeyStoreStatus KeyStoreMemory::probe(const QString &service, const QString &account) {
    if (locked)
        return KeyStoreStatus::unavailable;
    return items.contains({service, account}) ? KeyStoreStatus::ok : KeyStoreStatus::notFound;
}

KeyStoreStatus KeyStoreMemory::remove(const QString &service, const QString &account) {
    if (locked)
        return KeyStoreStatus::unavailable;
    // The count removed is 0 or 1, as keys are unique; a pending write failure is neither
    // consulted nor cleared.
    return items.remove({service, account}) > 0 ? KeyStoreStatus::ok : KeyStoreStatus::notFound;
}

// Ignores locked and leaves secretReads alone, so inspecting does not disturb the state.
std::optional<QByteArray> KeyStoreMemory::value(const QString &service, const QString &account) const {
    auto found = items.constFind({service, account});
    if (found == items.constEnd())
        return std::nullopt;
    return found->data;
}

} // namespace tl
