// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Wiping the text and bytes of a secret (a recovery key, a password) that this code holds, before their
// memory goes back. Only what the code owns can be wiped: characters that another holder shares (a
// copy kept by a widget or by the network library) are left intact for that holder.

#include <QByteArray>
#include <QString>

#include <utility>

namespace tl {

// Zeroes the characters in place when text is their only holder, then empties text; its zeroed
// allocation goes with it. A text that shares its characters is only emptied.
void wipe(QString &text);
void wipe(QByteArray &bytes);

// Assigns value to member, then wipes what member held before.
inline void replaceWiping(QString &member, const QString &value) {
    QString old = std::exchange(member, value);
    wipe(old);
}

// A local text that holds a secret and wipes it when it goes, on every path out.
class SecretText {
public:
    SecretText() = default;
    explicit SecretText(QString text) : value(std::move(text)) {}
    ~SecretText() { wipe(value); }
    SecretText(const SecretText &) = delete;
    SecretText &operator=(const SecretText &) = delete;

    const QString &text() const { return value; }

private:
    QString value;
};

} // namespace tl
