// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The clipboard's copies of one window or command. A concealed copy (a credential) carries the markers
// that keep it out of clipboard managers' histories and is cleared after its lifetime, but only when the
// clipboard still holds that copy, which the clipboard's change count right after it tells: a later copy
// of ours takes over the clearing, and whatever the person copied since is never cleared. A plain copy
// (a note, a public key) stays.

#include "platform/Clipboard.h"
#include "platform/Clock.h"
#include "platform/Subscription.h"

#include <QObject>
#include <QString>

#include <algorithm>
#include <chrono>
#include <memory>
#include <optional>

namespace tl {

// How long a copied credential stays on the clipboard.
inline constexpr std::chrono::seconds copyLifetime{30};

class Copier : public QObject {
    Q_OBJECT
public:
    Copier(Clipboard &clipboard, Clock &clock, QObject *parent = nullptr);
    // Clears the pending copy, if the clipboard still holds it.
    ~Copier() override;

    // Puts text on the clipboard with the concealed markers, and clears it after lifetime() if nothing
    // was put there since. The clipboard's SystemError passes through, changing nothing.
    void copySecret(const QString &text);
    // How long a concealed copy stays: copyLifetime, or less (--clipboard-seconds, for tests).
    std::chrono::milliseconds lifetime() const { return keep; }
    void setLifetime(std::chrono::milliseconds value) {
        keep = std::min<std::chrono::milliseconds>(value, copyLifetime);
    }
    // Puts text on the clipboard to stay; a pending copy is forgotten, since this one replaced it.
    void copyPlain(const QString &text);
    // Clears the clipboard at once if it still holds the pending copy; forgets the copy either way.
    void clearNow();
    // A concealed copy waits to be cleared.
    bool pending() const { return copied.has_value(); }

Q_SIGNALS:
    void pendingChanged();
    // The clipboard was cleared of the pending copy (just before pending turns false).
    void cleared();

private:
    void setCopied(std::optional<int> count);

    Clipboard &clipboard;
    Clock &clock;
    // The clipboard's change count right after the pending copy.
    std::optional<int> copied;
    std::unique_ptr<Subscription> timer;
    std::chrono::milliseconds keep = copyLifetime;
};

} // namespace tl
