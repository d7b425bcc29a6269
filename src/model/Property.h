// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// How the model and its parts store a property: the value, then its change signal, and nothing at all
// when the value does not change (values without equality, the vault, always notify).

#include "vault/Wipe.h"

#include <QString>

#include <concepts>

namespace tl {

template <typename Owner, typename T>
void assign(Owner *owner, T &member, const T &value, void (Owner::*signal)()) {
    if constexpr (std::equality_comparable<T>) {
        if (member == value)
            return;
    }
    member = value;
    Q_EMIT(owner->*signal)();
}

// assign() for a text that holds a secret: the value it replaces is wiped.
template <typename Owner>
void assignSecret(Owner *owner, QString &member, const QString &value, void (Owner::*signal)()) {
    if (member == value)
        return;
    replaceWiping(member, value);
    Q_EMIT(owner->*signal)();
}

} // namespace tl
