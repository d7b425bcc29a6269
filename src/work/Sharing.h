// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The sharing actions on the item open in the editor, and what the sharing panel reads.

#include "client/Protected.h"
#include "model/Model.h"
#include "platform/Cancel.h"

#include <QList>
#include <QString>

#include <QCoro/QCoroTask>

#include <optional>

namespace tl {

// The action names, as the sharing panel starts them.
inline const QString actionAnnounce = QStringLiteral("Announce");
inline const QString actionBackUp = QStringLiteral("Back up");
inline const QString actionRestore = QStringLiteral("Restore");
inline const QString actionGrant = QStringLiteral("Grant 24h");
inline const QString actionSend = QStringLiteral("Send");
inline const QString actionRevoke = QStringLiteral("Revoke");
inline const QString actionReceive = QStringLiteral("Receive");

inline const QString saveOrDiscardText = QStringLiteral("Save or discard draft edits first.");
inline const QString confirmRecipientText = QStringLiteral("Confirm the recipient’s device identity before sharing.");
inline const QString verifySenderText = QStringLiteral("Verify the sender key before receiving.");
inline const QString noActiveGrantText = QStringLiteral("No active grant");
inline const QString unknownOperationText = QStringLiteral("Unknown operation");
inline const QString completedText = QStringLiteral(" completed. ");
inline const QString rotateNote = QStringLiteral("Rotate any previously disclosed credential at its provider.");
inline const QString acknowledgementNote = QStringLiteral("Check the acknowledgement before assuming receipt.");

// "Confirm " + action + " for this protected item"
QString confirmReason(const QString &action);

// The project's members other than this person, in the service's order.
QList<Person> people(const Model &model);
// The first grant for the selected item and the chosen recipient, active or not.
std::optional<Grant> currentGrant(const Model &model);

// Runs one sharing action on the selected item; then reloads the status (and, after Receive or
// Restore, the editor) and reports completion.
QCoro::Task<void> act(Model &model, QString action, Cancel cancel);

} // namespace tl
