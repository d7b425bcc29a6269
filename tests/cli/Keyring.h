// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The shell lines each person's command runs in: a keyring of their own unlocked on their private session
// bus, so that what the command remembers persists between their commands only.

#include <QString>

namespace tl::test {

// sh -c keyringWrapper sh PROGRAM ARGS…, with KEYRING_PASSWORD in the environment (unset before PROGRAM runs).
inline const QString keyringWrapper = QStringLiteral(R"(
printf %s "$KEYRING_PASSWORD" | gnome-keyring-daemon --unlock --components=secrets >/dev/null
unset KEYRING_PASSWORD
for _ in $(seq 50); do
  dbus-send --session --print-reply --dest=org.freedesktop.DBus /org/freedesktop/DBus \
    org.freedesktop.DBus.NameHasOwner string:org.freedesktop.secrets 2>/dev/null | grep -q true && break
  sleep 0.1
done
exec "$@")");

} // namespace tl::test
