// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Copying an item's value to the clipboard. A credential is copied only after owner authentication,
// concealed (with the markers that keep it out of clipboard managers' histories) and for 30 seconds:
// then the clipboard is cleared, but only when it still holds that copy, which the clipboard's change
// count right after the copy tells. A later copy of ours takes over; whatever the person copied since
// is never cleared. Notes and AI outputs are copied as they are, and stay. The value goes from the
// draft to the clipboard alone: it never enters the reveal state, a message or the screen.

#include "model/Model.h"
#include "platform/Cancel.h"
#include "platform/Clipboard.h"
#include "platform/Clock.h"
#include "platform/Subscription.h"
#include "vault/Text.h"

#include <QObject>
#include <QString>

#include <QCoro/QCoroTask>

#include <chrono>
#include <memory>
#include <optional>

namespace tl {

inline constexpr Text copyReason{QT_TRANSLATE_NOOP("Tessaloom", "Copy this credential")};
inline constexpr Text copiedCredentialText{
    QT_TRANSLATE_NOOP("Tessaloom", "Copied. The clipboard clears in 30 seconds.")};
inline constexpr Text copiedItemText{QT_TRANSLATE_NOOP("Tessaloom", "Copied.")};
inline constexpr Text nothingToCopyText{
    QT_TRANSLATE_NOOP("Tessaloom", "There is nothing to copy: the value is empty.")};

// How long a copied credential stays on the clipboard.
inline constexpr std::chrono::seconds copyLifetime{30};

// The clipboard's copies of one window or command, and the clearing of the concealed one.
class Copier : public QObject {
    Q_OBJECT
public:
    Copier(Clipboard &clipboard, Clock &clock, QObject *parent = nullptr);
    // Also clears the pending copy when the model locks or signs out.
    explicit Copier(Model &model, QObject *parent = nullptr);
    // Clears the pending copy, if the clipboard still holds it.
    ~Copier() override;

    // Puts text on the clipboard with the concealed markers, and clears it after lifetime if nothing
    // was put there since. The clipboard's SystemError passes through, changing nothing.
    void copySecret(const QString &text, std::chrono::milliseconds lifetime = copyLifetime);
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
};

// Copies the draft's value: a credential after owner authentication with copyReason, concealed, for
// copyLifetime; any other kind at once, to stay. Says so in the status line. Problem(nothingToCopyText)
// for an empty value; a refusal is Problem(localAuthenticationText) and leaves the clipboard as it was.
QCoro::Task<void> copyValue(Model &model, Copier &copier, Cancel cancel);

} // namespace tl
