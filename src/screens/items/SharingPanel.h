// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The sharing panel of the selected revision: its number and item, its grants, its local and backup
// history, and the controls of the sharing actions. The issuer of the revision sees publishing, backups
// and the transfer to a teammate; anyone else sees how to receive it from its author.

#include "model/Model.h"

#include <QList>
#include <QString>
#include <QWidget>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QToolButton;
class QVBoxLayout;

namespace tl::screens {

class Collapsible;
class SafetyLabel;
class ValueText;

inline const QString itemIdText = QStringLiteral("Item ID");
inline const QString localHistoryText = QStringLiteral("Local history");
inline const QString backupHistoryText = QStringLiteral("Backup history");
inline const QString noBackupText = QStringLiteral("No verified backup for this revision");
inline const QString consentText = QStringLiteral("Allow encrypted cloud storage for this credential revision");
inline const QString transferText = QStringLiteral("Transfer to a teammate");
inline const QString recipientText = QStringLiteral("Recipient");
inline const QString chooseText = QStringLiteral("Choose…");
inline const QString askDeviceText =
    QStringLiteral("Ask your teammate to open Device details for sharing and send you their device ID.");
inline const QString pasteDeviceText = QStringLiteral("Paste their device ID");
inline const QString receiveHeadText = QStringLiteral("Receive from the author");
inline const QString askSigningText =
    QStringLiteral("Ask the sender for the signing key under Device details for sharing. Never share a recovery key.");
inline const QString pasteSigningText = QStringLiteral("Paste their signing key");
inline const QString checkedText = QStringLiteral("I checked these details with my teammate by phone or in person.");
inline const QString sendWithinText =
    QStringLiteral("Allow access first. Ask your teammate to click Receive, then click Send within 18 seconds.");

// The title of a sharing action's button: "Allow access for 24 hours" for "Grant 24h", "Remove access"
// for "Revoke", "Publish update" for "Announce", the action's own name otherwise.
QString actionTitle(const QString &action);
// The button of a sharing action: pressing it runs act(action) through run.
QPushButton *actionButton(Model &model, const QString &action, QWidget *parent);

// "owner@example.com · Expires 2025-01-02 10:00" for one grant, with the recipient's id when no member
// has it.
QString grantLine(const Status &status, const Grant &grant);
// "v2 acknowledged · expires …" or "… · expired".
QString acknowledgedLine(const Grant &grant);
// "Encrypted backup · " and the time of the backup of this revision, or noBackupText.
QString backupCaption(const Status &status, const Asset &asset);

class SharingPanel : public QWidget {
    Q_OBJECT
public:
    SharingPanel(Model &model, QWidget *parent = nullptr);

private:
    void showSelected();
    void showGrants();
    void showLocalHistory();
    void showBackups();
    void showPeople();

    Model &model;
    QLabel *revision;
    Collapsible *itemGroup;
    ValueText *itemId;
    QWidget *grants;
    QVBoxLayout *grantLines;
    QStringList shownGrants;
    QToolButton *localMenu;
    QList<Asset> shownLocal;
    QPushButton *publish;
    QWidget *backupBlock;
    QToolButton *backupMenu;
    QList<qint64> shownBackups;
    QLabel *backupLine;
    QCheckBox *consent;
    QWidget *backupRow;
    QWidget *transfer;
    QComboBox *recipient;
    QList<Person> shownPeople;
    QLabel *acknowledged;
    QWidget *receive;
    QLineEdit *pasted;
    SafetyLabel *pastedCode;
    QCheckBox *checked;
    QWidget *sendRow;
    QPushButton *receiveButton;
};

} // namespace tl::screens
