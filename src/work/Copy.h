// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Copying to the clipboard through the model's copier (model/Copier.h). A credential is copied only
// after owner authentication, concealed and for 30 seconds; notes and AI outputs, and the public keys
// that people carry to each other, are copied as they are and stay. A value goes from the draft to the
// clipboard alone: it never enters the reveal state, a message or the screen.

#include "model/Model.h"
#include "platform/Cancel.h"
#include "vault/Text.h"

#include <QString>

#include <QCoro/QCoroTask>

namespace tl {

inline constexpr Text copyReason{QT_TRANSLATE_NOOP("Tessaloom", "Copy this credential")};
inline constexpr Text copiedCredentialText{
    QT_TRANSLATE_NOOP("Tessaloom", "Copied. The clipboard clears in 30 seconds.")};
// The same, for a copier told to keep a copy for less (%1 seconds).
inline constexpr Text copiedForFormat{QT_TRANSLATE_NOOP("Tessaloom", "Copied. The clipboard clears in %1 seconds.")};
inline constexpr Text copiedItemText{QT_TRANSLATE_NOOP("Tessaloom", "Copied.")};
inline constexpr Text nothingToCopyText{
    QT_TRANSLATE_NOOP("Tessaloom", "There is nothing to copy: the value is empty.")};

// Copies the draft's value: a credential after owner authentication with copyReason, concealed, for
// copyLifetime; any other kind at once, to stay. Says so in the status line. Problem(nothingToCopyText)
// for an empty value; a refusal is Problem(localAuthenticationText) and leaves the clipboard as it was.
QCoro::Task<void> copyValue(Model &model, Cancel cancel);

// Copies a public value (a device ID, a signing key) to stay, with copied as the status line; a
// clipboard that cannot be written is a failure there.
void copyPublic(Model &model, const QString &value, const QString &copied);

} // namespace tl
