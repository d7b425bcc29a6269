// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The draft of one item: loading a stored revision, saving the next one and announcing it, importing
// a text file, plaintext exports and the credential reveal.

#include "model/Model.h"
#include "platform/Cancel.h"
#include "platform/MachineTexts.h"
#include "vault/Asset.h"
#include "vault/Text.h"
#include "work/FolderSelection.h"

#include <QList>
#include <QString>

#include <vector>

#include <QCoro/QCoroTask>

namespace tl {

inline constexpr Text noLocalCopyText{
    QT_TRANSLATE_NOOP("Tessaloom", "No verified local copy. Receive this version or restore a backup.")};
inline constexpr Text localRevisionText{QT_TRANSLATE_NOOP("Tessaloom", "Local revision ")};
inline constexpr Text loadNewestText{QT_TRANSLATE_NOOP("Tessaloom", "Load the newest revision before editing.")};
inline constexpr Text saveCredentialReason{QT_TRANSLATE_NOOP("Tessaloom", "Save a credential revision")};
inline constexpr Text savedLocallyText{QT_TRANSLATE_NOOP("Tessaloom", "Saved locally. Sign in again to publish.")};
inline constexpr Text importRuleText{
    QT_TRANSLATE_NOOP("Tessaloom", "Choose a regular UTF-8 Markdown or text file under 39 KB.")};
inline constexpr Text importReviewText{QT_TRANSLATE_NOOP("Tessaloom", "Review this local copy before saving.")};
inline constexpr Text importFilter{QT_TRANSLATE_NOOP("Tessaloom", "Markdown or plain text (*.md *.txt *.text)")};
inline const QString contentExportName = QStringLiteral("context.md");
inline constexpr Text contentExportWarning{QT_TRANSLATE_NOOP(
    "Tessaloom", "This creates an unencrypted file. Keep sensitive material out of AI prompts and source control.")};
inline constexpr Text exportCancelledText{QT_TRANSLATE_NOOP("Tessaloom", "Export cancelled.")};
inline constexpr Text plaintextSavedText{QT_TRANSLATE_NOOP("Tessaloom", "Saved a plaintext copy.")};
inline const QString bundleFileExportName = QStringLiteral("shared-file.bin");
inline constexpr Text bundleFileExportWarning{
    QT_TRANSLATE_NOOP("Tessaloom", "Save an unencrypted copy. Only open files from trusted sources.")};
inline constexpr Text localCopySavedText{QT_TRANSLATE_NOOP("Tessaloom", "Saved a local copy.")};
inline constexpr Text revealReason{QT_TRANSLATE_NOOP("Tessaloom", "Reveal this credential")};
inline constexpr Text useCredentialsReason{QT_TRANSLATE_NOOP("Tessaloom", "Use credentials in a command")};
inline constexpr Text keepCredentialsOutText{QT_TRANSLATE_NOOP("Tessaloom", "Keep credentials out of AI chats.")};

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
