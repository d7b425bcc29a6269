// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The sharing panel of the selected revision: its number and item, its grants, its local and backup
// history, and the controls of the sharing actions. The issuer of the revision sees publishing, backups
// and the transfer to a teammate; anyone else sees how to receive it from its author.

#include "model/Model.h"
#include "vault/Text.h"

#include <QList>
#include <QString>
#include <QWidget>

class QLabel;
class QMenu;
class QPushButton;
class QToolButton;
class QVBoxLayout;

namespace tl::screens {

class BackupBlock;
class Collapsible;
class KeyCheck;
class ReceiveBlock;
class TransferBlock;
class ValueText;

inline constexpr Text itemIdText{QT_TRANSLATE_NOOP("Tessaloom", "Item ID")};
inline constexpr Text localHistoryText{QT_TRANSLATE_NOOP("Tessaloom", "Local history")};
inline constexpr Text backupHistoryText{QT_TRANSLATE_NOOP("Tessaloom", "Backup history")};
inline constexpr Text noBackupText{QT_TRANSLATE_NOOP("Tessaloom", "No verified backup for this revision")};
inline constexpr Text consentText{
    QT_TRANSLATE_NOOP("Tessaloom", "Allow encrypted cloud storage for this credential revision")};
inline constexpr Text transferText{QT_TRANSLATE_NOOP("Tessaloom", "Transfer to a teammate")};
inline constexpr Text recipientText{QT_TRANSLATE_NOOP("Tessaloom", "Recipient")};
inline constexpr Text chooseText{QT_TRANSLATE_NOOP("Tessaloom", "Choose…")};
inline constexpr Text askDeviceText{QT_TRANSLATE_NOOP(
    "Tessaloom", "Ask your teammate to open Device details for sharing and send you their device ID.")};
inline constexpr Text pasteDeviceText{QT_TRANSLATE_NOOP("Tessaloom", "Paste their device ID")};
inline constexpr Text receiveHeadText{QT_TRANSLATE_NOOP("Tessaloom", "Receive from the author")};
inline constexpr Text askSigningText{QT_TRANSLATE_NOOP(
    "Tessaloom", "Ask the sender for the signing key under Device details for sharing. Never share a recovery key.")};
inline constexpr Text pasteSigningText{QT_TRANSLATE_NOOP("Tessaloom", "Paste their signing key")};
inline constexpr Text checkedText{
    QT_TRANSLATE_NOOP("Tessaloom", "I checked these details with my teammate by phone or in person.")};
inline constexpr Text sendWithinText{QT_TRANSLATE_NOOP(
    "Tessaloom", "Allow access first. Ask your teammate to click Receive, then click Send within 18 seconds.")};

// The revision's number as its line and the history menus show it, "Revision %1".
inline constexpr Text revisionFormat{QT_TRANSLATE_NOOP("Tessaloom", "Revision %1")};

// The title of a sharing action's button: "Allow access for 24 hours" for "Grant 24h", "Remove access"
// for "Revoke", "Publish update" for "Announce", the action's own name otherwise.
QString actionTitle(const QString &action);
// The button of a sharing action: pressing it runs act(action) through run.
QPushButton *actionButton(Model &model, const QString &action, QWidget *parent);
// A menu entry "Revision N" that loads asset into the editor through run.
void addRevision(QMenu *menu, Model &model, const Asset &asset);

// "owner@example.com · Expires 2025-01-02 10:00" for one grant, with the recipient's id when no member
// has it.
QString grantLine(const Status &status, const Grant &grant);
// "v2 acknowledged · expires …" or "… · expired".
QString acknowledgedLine(const Grant &grant);
// "Encrypted backup · " and the time of the backup of this revision, or noBackupText.
QString backupCaption(const Status &status, const Asset &asset);

// The panel is a column of blocks: the revision with its item id, grants, local history and "Publish
// update"; the backups; then, on the issuer's side the transfer to a teammate, on anyone else's how to
// receive from the author; and last the check of the teammate's key with the actions it allows.
class SharingPanel : public QWidget {
    Q_OBJECT
public:
    SharingPanel(Model &model, QWidget *parent = nullptr);

private:
    void buildRevision(QVBoxLayout *column);
    void showSelected();
    void showGrants();
    void showLocalHistory();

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
    BackupBlock *backup;
    TransferBlock *transfer;
    ReceiveBlock *receive;
    KeyCheck *check;
};

} // namespace tl::screens
