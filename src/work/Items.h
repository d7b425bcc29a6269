// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The draft of one item: loading a stored revision, saving the next one and announcing it, importing
// a text file, plaintext exports and the credential reveal.

#include "model/Model.h"
#include "platform/Cancel.h"
#include "platform/Words.h"
#include "vault/Asset.h"
#include "work/FolderSelection.h"

#include <QList>
#include <QString>

#include <vector>

#include <QCoro/QCoroTask>

namespace tl {

inline const QString noLocalCopyText =
    QStringLiteral("No verified local copy. Receive this version or restore a backup.");
inline const QString localRevisionText = QStringLiteral("Local revision ");
inline const QString loadNewestText = QStringLiteral("Load the newest revision before editing.");
// A save that stopped between writing its revision here and announcing it (the process was killed, the
// announcement failed): the revision is the newest, but the project does not list it yet.
inline const QString publishFirstText = systemWords(u"This revision is saved on this Mac but was never announced. "
                                                    u"Discard edits, open the item again and choose Publish update, "
                                                    u"then edit it.");
inline const QString saveCredentialReason = QStringLiteral("Save a credential revision");
inline const QString savedLocallyText = QStringLiteral("Saved locally. Sign in again to publish.");
inline const QString savedOnMacText =
    systemWords(u"Saved on this Mac. Choose Back up to keep an online copy if your project allows it.");
inline const QString importRuleText = QStringLiteral("Choose a regular UTF-8 Markdown or text file under 39 KB.");
inline const QString importReviewText = QStringLiteral("Review this local copy before saving.");
inline const QString importFilter = QStringLiteral("Markdown or plain text (*.md *.txt *.text)");
inline const QString contentExportName = QStringLiteral("context.md");
inline const QString contentExportWarning =
    QStringLiteral("This creates an unencrypted file. Keep sensitive material out of AI prompts and source control.");
inline const QString exportCancelledText = QStringLiteral("Export cancelled.");
inline const QString plaintextSavedText = QStringLiteral("Saved a plaintext copy.");
inline const QString bundleFileExportName = QStringLiteral("shared-file.bin");
inline const QString bundleFileExportWarning =
    QStringLiteral("Save an unencrypted copy. Only open files from trusted sources.");
inline const QString localCopySavedText = QStringLiteral("Saved a local copy.");
inline const QString revealReason = QStringLiteral("Reveal this credential");
inline const QString keepCredentialsOutText = QStringLiteral("Keep credentials out of AI chats.");

inline constexpr qint64 importBytes = 39000;
inline constexpr qsizetype itemIdBytes = 16;
// Exports hold plaintext: readable by their owner only.
inline constexpr unsigned exportMode = 0600;

// One asset per item at its highest revision, highest first, of the announced ones and the local ones
// (of equal revisions, the first announced, then the first local), with whether each is in the local
// history. It holds the two lists it was taken from and points into them, copying no asset.
class Newest {
public:
    explicit Newest(const Model &model);
    Newest() = default;

    qsizetype size() const { return qsizetype(order.size()); }
    const Asset &operator[](qsizetype row) const { return at(order[std::size_t(row)]); }
    // This very revision is in the local history.
    bool stored(qsizetype row) const { return here[std::size_t(row)]; }

private:
    const Asset &at(qsizetype i) const { return i < announced.size() ? announced[i] : local[i - announced.size()]; }

    QList<Asset> announced;
    QList<Asset> local;
    std::vector<qsizetype> order; // into announced, then local
    std::vector<bool> here;       // by row
};

// The assets of Newest, in its order.
QList<Asset> assets(const Model &model);
// Whether the draft may be saved by this device: a new item, or a revision this vault issued.
bool mine(const Model &model);

// The editor's bindings: they set the text and mark the draft as edited.
void editTitle(Model &model, const QString &title);
void editBody(Model &model, const QString &body);

// Loads one stored revision into the draft. A missing or unverifiable local copy is a message, not a
// failure; a copy that does not decrypt raises.
void read(Model &model, Asset asset);

// Seals the draft as the next revision, stores it on this machine, then announces it.
QCoro::Task<void> save(Model &model, Cancel cancel);

// Replaces the draft's title and body with a chosen text file.
QCoro::Task<void> importFile(Model &model, Cancel cancel);

// Unencrypted copies, written only to a new file.
QCoro::Task<void> exportContent(Model &model, Cancel cancel);
QCoro::Task<void> exportBundleFile(Model &model, SharedFile file, Cancel cancel);

// Shows a credential after owner authentication, or hides it.
QCoro::Task<void> revealCredential(Model &model, Cancel cancel);

} // namespace tl
