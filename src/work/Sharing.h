// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The sharing actions on the item open in the editor, and what the sharing panel reads.

#include "client/Protected.h"
#include "model/Model.h"
#include "platform/Cancel.h"
#include "vault/Text.h"

#include <QList>
#include <QString>

#include <QCoro/QCoroTask>

#include <optional>

namespace tl {

// The sharing actions, as the sharing panel starts them. Identifiers: actionName gives the words shown.
inline const QString actionAnnounce = QStringLiteral("Announce");
inline const QString actionBackUp =
    QStringLiteral("Back up"); // untranslated: an identifier; actionName gives the words
inline const QString actionRestore = QStringLiteral("Restore");
inline const QString actionGrant = QStringLiteral("Grant 24h");
inline const QString actionSend = QStringLiteral("Send");
inline const QString actionRevoke = QStringLiteral("Revoke");
inline const QString actionReceive = QStringLiteral("Receive");

inline constexpr Text saveOrDiscardText{QT_TRANSLATE_NOOP("Tessaloom", "Save or discard draft edits first.")};
inline constexpr Text confirmRecipientText{
    QT_TRANSLATE_NOOP("Tessaloom", "Confirm the recipient’s device identity before sharing.")};
inline constexpr Text verifySenderText{QT_TRANSLATE_NOOP("Tessaloom", "Verify the sender key before receiving.")};
inline constexpr Text noActiveGrantText{QT_TRANSLATE_NOOP("Tessaloom", "No active grant")};
inline constexpr Text unknownOperationText{QT_TRANSLATE_NOOP("Tessaloom", "Unknown operation")};
// %1: the action's name; %2: a note, or nothing.
inline constexpr Text completedFormat{QT_TRANSLATE_NOOP("Tessaloom", "%1 completed. %2")};
inline constexpr Text rotateNote{
    QT_TRANSLATE_NOOP("Tessaloom", "Rotate any previously disclosed credential at its provider.")};
inline constexpr Text acknowledgementNote{
    QT_TRANSLATE_NOOP("Tessaloom", "Check the acknowledgement before assuming receipt.")};

// The action's name as messages and reasons give it: "Announce", "Back up", "Grant 24h" …
QString actionName(const QString &action);
// "Confirm Back up for this protected item": the reason owner authentication shows for action.
QString confirmReason(const QString &action);

// The project's members other than this person, in the service's order.
QList<Person> people(const Model &model);
// The first grant for the selected item and the chosen recipient, active or not.
std::optional<Grant> currentGrant(const Model &model);

// Runs one sharing action on the selected item; then reloads the status (and, after Receive or
// Restore, the editor) and reports completion.
QCoro::Task<void> act(Model &model, QString action, Cancel cancel);

} // namespace tl
