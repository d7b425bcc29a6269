// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// What history() verified of a store folder, kept between calls so that a call opens and verifies only
// the files that are new or changed since; and kept between processes in the folder's index file, sealed,
// so that the first call of a process opens only what changed since another wrote it. Shared by the
// copies of one Vault; internal to tl_vault.

#include "Asset.h"
#include "Crypto.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QString>

#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

struct stat;

namespace tl::store {

// The name of a revision's sealed file: item, "-", revision, ".sealed".
QString sealedName(const Asset &asset);
// Whether a file's name is one that a sealed file may have: anything that ends in ".sealed".
bool isSealedName(std::string_view name);

// A revision that opened to content: its asset and its content's title. The text is never kept.
struct Verified {
    Asset asset;
    QString title;
    bool operator==(const Verified &) const = default;
};

// Judges the bytes of the sealed file `name`: the revision they hold, or nullopt when they are not one
// of this store's revisions.
using Verifier = std::function<std::optional<Verified>(std::string_view name, QByteArrayView bytes)>;
// The string the caller keeps for an item, so that a revision read from the index file shares it; the
// item itself when the caller has none.
using ShareItem = std::function<QString(const QString &item)>;

// The index file's name in the store folder: no revision's name, and never a temporary file's.
inline constexpr std::string_view indexName = "index";

// How a folder's index file is sealed: AES-256-GCM under `key`, with `context` as associated data, so
// that only this store's own index opens.
struct IndexSeal {
    crypto::Secret key;
    QByteArray context;
};

// Tells files apart, and one file before and after a change: another file, or the same file written,
// truncated, renamed over or touched, has another identity. Times in nanoseconds since the epoch.
struct Identity {
    quint64 device = 0;
    quint64 inode = 0;
    qint64 size = 0;
    qint64 modified = 0;
    qint64 changed = 0;

    static Identity of(const struct stat &info);
    bool operator==(const Identity &) const = default;
};

// The index file holds, for each settled file of the folder, its name, identity and verdict: the
// revision's item, revision, kind, issuer and title, or that it is no revision. Its entries are trusted
// one by one, each only while the file under its name has the identity it lists; an index file that does
// not open, or decode, is not used at all. It is written to a new temporary file, then renamed over the
// last one, and only when what it would hold has changed; a failure to write it is no failure of
// history(), whose result never depends on it.
class Index {
public:
    // An index kept in memory only.
    Index() = default;
    // One that the first history() reads from the folder's index file, and every history() that
    // changes what it holds writes back.
    explicit Index(IndexSeal seal);
    Index(const Index &) = delete;
    Index &operator=(const Index &) = delete;
    // The titles it kept are wiped with it: when the vault is dropped, they go too.
    ~Index();

    // Every revision of the folder that opens, highest revision first (equal ones in listing order):
    // lists the folder, takes the status of each sealed name without opening it, and reads and
    // verifies only the names whose file is new, changed or not yet settled. Raises the platform error
    // when the folder cannot be listed. The revisions read from the index file keep share(item).
    QList<Asset> history(const QString &folder, const Verifier &verify, const ShareItem &share = {});

    // Reads the folder's index file into this index, which must not hold anything yet; false, holding
    // nothing, when there is none or it does not open or decode. history() does this on its first call.
    bool load(const QString &folder, const ShareItem &share = {});

    // How many files the walks of this index have read and verified: what a test or a benchmark watches
    // to see that the index file spared them.
    quint64 verifications() const;

    // Records a revision that save has just written to its file in `folder`, with the bytes it wrote, so that the
    // next history() need not open it to content again.
    void saved(const QString &folder, const Verified &revision, const QByteArray &bytes);

    // The title of a revision as it was last verified; nullopt when it was not.
    std::optional<QString> title(const Asset &asset) const;

    // Removes the temporary files of our own naming that were left behind by saves killed before their
    // clean-up, once they are old enough that no writer can still be using them.
    void removeLeftovers(const QString &folder);

private:
    // A verified revision as an entry keeps it: its issuer and kind are one shared copy each, in `texts`;
    // its title a stretch of `titles`.
    struct Known {
        QString item;
        qint64 revision = 0;
        quint32 issuer = 0;
        quint32 kind = 0;
        quint32 titleAt = 0;
        quint32 titleSize = 0;
    };

    // One of these for every name listed: the members go largest first, so that they pack without gaps.
    struct Entry {
        Identity identity;
        Known known; // when isRevision; empty otherwise
        // The bytes that were verified, while the file has not settled (within keptBudget).
        std::unique_ptr<QByteArray> kept;
        // Its name, in `names`: a file name has at most 255 bytes, and the names of one folder fit in
        // 32 bits of offset many times over.
        quint32 nameAt = 0;
        quint32 pass = 0; // the last history() that found it
        quint16 nameSize = 0;
        // Settled: changed long enough before it was read that any later change gets another identity.
        bool settled = false;
        bool gone = false;       // no longer in the folder; its slot waits for the next compaction
        bool isRevision = false; // false: not a revision of this store

        // Makes it hold this revision, nullopt for none.
        void setRevision(std::optional<Known> revision);
    };

    // The entry a listed name had, found where the order of the last listing puts it when it can be.
    std::optional<std::size_t> find(std::string_view name, std::size_t &cursor) const;
    // This entry, under this name, at the end.
    std::size_t add(std::string_view name, Entry entry);
    std::string_view nameOf(const Entry &entry) const;
    // The entry under this name that is still in the folder: the first one added when there are two.
    std::optional<std::size_t> lookup(std::string_view name) const;
    // Gives the entry just added at the end its slot, with more slots when they are crowded.
    void addSlot(std::size_t index);
    void place(std::size_t index);
    // Slots for every entry, with room for this many.
    void rebuildSlots(std::size_t room);
    // Brings an entry up to date with the file now under its name, reading it when it is new, changed
    // or not settled (`seen`: its status as listed, when taken). false when it could not be read this
    // time: it is then left out, and forgotten. Called by the walk without `mutex`, which it takes
    // only to change the entry.
    bool refresh(Entry &entry, int dir, const char *name, const struct stat *seen, qint64 settledBefore,
                 const Verifier &verify, bool &changed);
    // The revision as an entry keeps it, and back.
    Known know(const Verified &revision);
    Asset assetOf(const Known &revision) const;
    QStringView titleOf(const Known &revision) const;
    // Whether the entry holds this revision with the same title (wherever in `titles` each keeps it),
    // or none when nullopt.
    bool holds(const Entry &entry, const std::optional<Known> &revision) const;
    // Adds a title to `titles`, wiping the block it outgrows.
    void keepTitle(Known &revision, QStringView title);
    // Copies the titles still in use into a block of their own once most of `titles` is left over from
    // revisions that are gone or changed.
    void repackTitles();
    // The index of this issuer or kind in `texts`, added when it is new.
    quint32 textIndex(const QString &text);
    // Keeps these bytes with the entry, within keptBudget; empty bytes keep none.
    void keep(Entry &entry, const QByteArray &bytes);
    // Puts the entries found by a listing in its order, with their names side by side.
    void compact(const std::vector<std::size_t> &listing);
    // Back to holding nothing, with the titles wiped.
    void clear();

    // The index file: its content before sealing, read back into the entries (false, having added some
    // of them, when it does not decode), read from the folder, and written there. StoreIndexFile.cpp.
    QByteArray encoded() const;
    bool decode(QByteArrayView plain, const ShareItem &share);
    bool loadAt(int dir, const ShareItem &share);
    void write(const QString &folder, const QByteArray &plain) const;

    // A walk of the folder, or a change beside it, holds `walking` throughout; whoever changes the data
    // below holds `mutex` too, and whoever reads it without `walking` holds `mutex`: a walk takes it
    // only for each change it makes.
    std::mutex walking;
    mutable std::mutex mutex;
    // The entries in the order of the listing that last compacted them, then those added since. A call
    // over an unchanged folder walks them and their names straight through.
    std::vector<Entry> entries;
    std::size_t ordered = 0; // entries before this are in listing order
    std::size_t gone = 0;
    // The names of the entries side by side: the ordered ones in their order, then those added since.
    std::string names;
    // Entries by name, in open addressing with linear probing: each slot holds an entry's index + 1, or
    // 0 when free; at least a quarter of them are free. A gone entry keeps its slot until the next compaction.
    std::vector<quint32> nameSlots;
    qint64 keptBytes = 0;
    quint32 passes = 0;
    // One copy of each issuer and kind, shared by every revision that has it.
    QList<QString> texts;
    QHash<QString, quint32> textIndices;
    // The titles of the revisions side by side, in one block: a block per title, made while the first
    // walk reads and frees the bytes of each file, would stay between the freed ones and keep their
    // pages resident.
    QString titles;
    // The result of the last pass, kept while nothing in it changes.
    std::vector<std::size_t> order;
    QList<Asset> result;
    bool stale = true;
    // Temporary-file names the last listing found; whether the folder was listed at all.
    std::vector<std::string> leftovers;
    bool listed = false;
    // The index file's seal, when there is one; whether it was read; whether the settled entries have
    // changed since it was read or written.
    std::optional<IndexSeal> seal;
    bool loaded = false;
    bool unsaved = false;
    quint64 verified = 0;
};

} // namespace tl::store
