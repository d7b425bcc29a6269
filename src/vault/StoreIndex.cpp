// SPDX-License-Identifier: GPL-3.0-or-later
#include "StoreIndex.h"

#include "Files.h"
#include "Problem.h"
#include "Wipe.h"

#include <QCoreApplication>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <bit>
#include <cerrno>
#include <memory>

using namespace Qt::Literals::StringLiterals;

namespace tl::store {

namespace {

constexpr std::string_view sealedSuffix = ".sealed";
constexpr qint64 nanosecondsPerSecond = 1'000'000'000;

// A file changed this recently when it is read may change again and keep its identity: file systems
// stamp times in ticks (a few milliseconds apart, two seconds on some), and a writer may still be
// busy with it. Such a file is read again on every call until it was read at least this long after its
// last change; from then on any change gets a later time stamp.
constexpr qint64 settleNanoseconds = 3 * nanosecondsPerSecond;

// A save holds its temporary file for milliseconds: one unchanged for this long was left by a save
// that was killed, and no writer is still using it.
constexpr qint64 leftoverNanoseconds = 5 * 60 * nanosecondsPerSecond;

// The bytes of files that have not settled yet are kept, so that reading one again tells whether it
// changed without opening it to content. They are sealed records (ciphertext), at most this much in
// all: a burst of saves; the files of a larger burst are verified again instead.
constexpr qint64 keptBudget = 4 * 1024 * 1024;

// The smallest block of titles, in characters: a few dozen titles.
constexpr qsizetype titlesMinimumBlock = 1024;

// Entries out of listing order, gone or added, that a store keeps before it is put in order again: the
// walk stays straight through, and the reordering (linear in the store) stays rare.
constexpr std::size_t compactionSlack = 64;

// The name lookup's table is never smaller, so that a small store does not grow it step by step.
constexpr std::size_t minimumSlots = 16;

std::size_t slotOf(std::string_view name) { return std::hash<std::string_view>()(name); }

// Linear probing stays short while at most three quarters of the slots are taken.
bool crowded(std::size_t taken, std::size_t capacity) { return taken * 4 > capacity * 3; }

// Slots for this many entries, a power of two so that a hash is cut down to one with a mask.
std::size_t slotsFor(std::size_t entries) { return std::bit_ceil(std::max(minimumSlots, entries * 4 / 3 + 1)); }

qint64 nanoseconds(const timespec &t) { return qint64(t.tv_sec) * nanosecondsPerSecond + t.tv_nsec; }

qint64 now() {
    timespec t{};
    ::clock_gettime(CLOCK_REALTIME, &t);
    return nanoseconds(t);
}

struct DirCloser {
    void operator()(DIR *dir) const { ::closedir(dir); }
};
using Directory = std::unique_ptr<DIR, DirCloser>;

Directory openFolder(const QString &folder) {
    Directory dir(::opendir(files::encodedPath(folder).constData()));
    if (!dir)
        throw SystemError::fromErrno(errno, QCoreApplication::translate("Tessaloom", "Couldn’t list ") + folder);
    return dir;
}

// The next entry; nullptr at the end. Raises when the listing fails.
const dirent *nextEntry(DIR *dir, const QString &folder) {
    errno = 0;
    if (const dirent *entry = ::readdir(dir))
        return entry;
    if (errno != 0)
        throw SystemError::fromErrno(errno, QCoreApplication::translate("Tessaloom", "Couldn’t list ") + folder);
    return nullptr;
}

} // namespace

bool isSealedName(std::string_view name) { return name.size() > sealedSuffix.size() && name.ends_with(sealedSuffix); }

QString sealedName(const Asset &asset) {
    return asset.item + u'-' + QString::number(asset.revision) + QLatin1StringView(sealedSuffix);
}

Identity Identity::of(const struct stat &info) {
    return Identity{quint64(info.st_dev), quint64(info.st_ino), qint64(info.st_size), nanoseconds(info.st_mtim),
                    nanoseconds(info.st_ctim)};
}

Index::Index(IndexSeal seal) : seal(std::move(seal)) {}

Index::~Index() { wipe(titles); }

void Index::Entry::setRevision(std::optional<Known> revision) {
    isRevision = revision.has_value();
    known = revision ? std::move(*revision) : Known();
}

QList<Asset> Index::history(const QString &folder, const Verifier &verify, const ShareItem &share) {
    // The walk holds the data only for each change it makes, so that title() never waits for a listing.
    std::lock_guard walk(walking);
    const Directory dir = openFolder(folder);
    const int fd = ::dirfd(dir.get());
    // Taken before any file is looked at: a file whose last change is older than this when it is read
    // has settled.
    const qint64 settledBefore = now() - settleNanoseconds;
    std::unique_lock lock(mutex);
    if (seal && !loaded) {
        loaded = true;
        // Without an index file that opens, every file is read, and the index file written anew.
        unsaved = !loadAt(fd, share);
    }
    ++passes;
    bool changed = stale;
    std::vector<std::size_t> listing; // the entries found, in listing order
    listing.reserve(entries.size() - gone);
    std::vector<std::string> temporary;
    std::size_t cursor = 0, misplaced = 0;
    lock.unlock();

    // Only the walk changes the entries, so it reads them unlocked; it takes `mutex` only to change
    // them, never while it reads or verifies a file.
    while (const dirent *item = nextEntry(dir.get(), folder)) {
        const char *name = item->d_name;
        const std::string_view view(name);
        if (files::isFreshName(view)) {
            temporary.emplace_back(view);
            continue;
        }
        // Links, FIFOs, folders and names gone meanwhile are no revisions, and are never opened.
        if (!isSealedName(view) || (item->d_type != DT_REG && item->d_type != DT_UNKNOWN))
            continue;
        const std::size_t before = cursor;
        std::optional<std::size_t> at = find(view, cursor);
        if (at && entries[*at].pass == passes)
            at.reset(); // listed twice while the folder changed: judged like a new name
        misplaced += !at || cursor != before + 1;
        // A known name is judged by its status; a new one is read in any case, unless the listing could
        // not tell that it is a regular file.
        struct stat info {};
        if ((at || item->d_type == DT_UNKNOWN) &&
            (::fstatat(fd, name, &info, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(info.st_mode)))
            continue;
        if (at) {
            if (!refresh(entries[*at], fd, name, &info, settledBefore, verify, changed))
                continue; // not stamped: forgotten below
        } else {
            Entry entry;
            if (!refresh(entry, fd, name, nullptr, settledBefore, verify, changed))
                continue;
            const std::lock_guard one(mutex);
            at = add(view, std::move(entry));
        }
        entries[*at].pass = passes;
        listing.push_back(*at);
    }

    lock.lock();
    // What this listing did not find has left the folder.
    const bool missing = listing.size() != entries.size() - gone;
    for (std::size_t i = 0; missing && i < entries.size(); ++i) {
        Entry &entry = entries[i];
        if (entry.gone || entry.pass == passes)
            continue;
        changed = changed || entry.isRevision;
        unsaved = unsaved || entry.settled;
        keep(entry, QByteArray());
        entry.setRevision(std::nullopt);
        entry.gone = true;
        ++gone;
    }
    // Put in listing order again once enough has moved that the walk would no longer run straight.
    if (misplaced + gone + (entries.size() - ordered) > compactionSlack + entries.size() / 8) {
        compact(listing);
        for (std::size_t i = 0; i < listing.size(); ++i)
            listing[i] = i;
    }
    leftovers = std::move(temporary);
    listed = true;
    repackTitles();

    std::vector<std::size_t> found;
    found.reserve(listing.size());
    for (const std::size_t i : listing)
        if (entries[i].isRevision)
            found.push_back(i);
    if (changed || found != order) {
        std::vector<std::pair<qint64, std::size_t>> ranked;
        ranked.reserve(found.size());
        for (const std::size_t i : found)
            ranked.emplace_back(entries[i].known.revision, i);
        std::stable_sort(ranked.begin(), ranked.end(), [](const auto &a, const auto &b) { return a.first > b.first; });
        QList<Asset> assets;
        assets.reserve(qsizetype(ranked.size()));
        for (const auto &[revision, i] : ranked)
            assets.append(assetOf(entries[i].known));
        result = std::move(assets);
        order = std::move(found);
        stale = false;
    }
    QList<Asset> listed = result;
    if (seal && unsaved) {
        unsaved = false;
        QByteArray plain = encoded();
        // title() need not wait for the file; saved() and other walks do, holding `walking`.
        lock.unlock();
        write(folder, plain);
        wipe(plain);
    }
    return listed;
}

std::optional<std::size_t> Index::find(std::string_view name, std::size_t &cursor) const {
    // Most often the entry after the last one found; after a removal, the one after that.
    for (std::size_t at = cursor; at < std::min(cursor + 2, ordered); ++at) {
        if (!entries[at].gone && nameOf(entries[at]) == name) {
            cursor = at + 1;
            return at;
        }
    }
    const std::optional<std::size_t> found = lookup(name);
    // Further on in the order: the walk goes on from there. Added since: it does not move.
    if (found && *found >= cursor && *found < ordered)
        cursor = *found + 1;
    return found;
}

std::string_view Index::nameOf(const Entry &entry) const {
    return std::string_view(names.data() + entry.nameAt, entry.nameSize);
}

std::optional<std::size_t> Index::lookup(std::string_view name) const {
    if (nameSlots.empty())
        return std::nullopt;
    const std::size_t mask = nameSlots.size() - 1;
    for (std::size_t at = slotOf(name) & mask; nameSlots[at] != 0; at = (at + 1) & mask) {
        const std::size_t i = nameSlots[at] - 1;
        if (!entries[i].gone && nameOf(entries[i]) == name)
            return i;
    }
    return std::nullopt;
}

std::size_t Index::add(std::string_view name, Entry entry) {
    entry.nameAt = quint32(names.size());
    entry.nameSize = quint16(name.size());
    names.append(name);
    entries.push_back(std::move(entry));
    addSlot(entries.size() - 1);
    return entries.size() - 1;
}

void Index::addSlot(std::size_t i) {
    if (crowded(entries.size(), nameSlots.size()))
        rebuildSlots(2 * entries.size()); // with this one among them
    else
        place(i);
}

void Index::place(std::size_t i) {
    const std::size_t mask = nameSlots.size() - 1;
    std::size_t at = slotOf(nameOf(entries[i])) & mask;
    while (nameSlots[at] != 0)
        at = (at + 1) & mask;
    nameSlots[at] = quint32(i + 1);
}

void Index::rebuildSlots(std::size_t room) {
    nameSlots.assign(slotsFor(room), 0);
    // In the order of the entries, so that of two under one name the first is found first.
    for (std::size_t i = 0; i < entries.size(); ++i)
        place(i);
}

void Index::clear() {
    entries.clear();
    names.clear();
    nameSlots.clear();
    ordered = 0;
    gone = 0;
    keptBytes = 0;
    texts.clear();
    textIndices.clear();
    wipe(titles);
    order.clear();
    result.clear();
    stale = true;
}

void Index::compact(const std::vector<std::size_t> &listing) {
    std::size_t size = 0;
    for (const std::size_t i : listing)
        size += entries[i].nameSize;
    std::string text;
    text.reserve(size);
    std::vector<Entry> next;
    next.reserve(listing.size());
    for (const std::size_t i : listing) {
        Entry &entry = entries[i];
        const std::string_view name = nameOf(entry);
        entry.nameAt = quint32(text.size());
        text.append(name);
        next.push_back(std::move(entry));
    }
    entries = std::move(next);
    names = std::move(text);
    ordered = entries.size();
    gone = 0;
    rebuildSlots(entries.size());
}

bool Index::refresh(Entry &entry, int dir, const char *name, const struct stat *seen, qint64 settledBefore,
                    const Verifier &verify, bool &changed) {
    if (seen && entry.settled && entry.identity == Identity::of(*seen))
        return true;

    // New, changed or not settled: read it. What could not be opened or read this time (gone, no
    // descriptors left) is left out and judged again next time. An entry that the index file holds,
    // or will, makes it out of date.
    unsaved = unsaved || entry.settled;
    const files::Descriptor file = files::openAt(dir, name);
    struct stat info {};
    if (!file.valid() || ::fstat(file.get(), &info) != 0)
        return false;
    QByteArray bytes;
    const bool read = files::readAll(file.get(), info, bytes);
    if (!read && errno != EFBIG)
        return false;

    const bool same = read && entry.kept && *entry.kept == bytes;
    std::optional<Verified> judged;
    if (read && !same)
        judged = verify(name, bytes);

    const std::lock_guard lock(mutex);
    std::optional<Known> verdict;
    if (same) {
        if (entry.isRevision)
            verdict = entry.known;
    } else if (read) {
        ++verified;
        if (judged)
            verdict = know(*judged);
    }
    changed = changed || !holds(entry, verdict);
    entry.identity = Identity::of(info);
    entry.setRevision(std::move(verdict));
    entry.settled = entry.identity.changed < settledBefore;
    unsaved = unsaved || entry.settled;
    keep(entry, entry.settled ? QByteArray() : bytes);
    return true;
}

quint32 Index::textIndex(const QString &text) {
    const auto found = textIndices.constFind(text);
    if (found != textIndices.constEnd())
        return *found;
    texts.append(text);
    textIndices.insert(text, quint32(texts.size() - 1));
    return quint32(texts.size() - 1);
}

Index::Known Index::know(const Verified &revision) {
    Known known{revision.asset.item, revision.asset.revision, textIndex(revision.asset.issuer),
                textIndex(revision.asset.kind)};
    keepTitle(known, revision.title);
    return known;
}

Asset Index::assetOf(const Known &revision) const {
    return Asset{revision.item, texts.at(revision.kind), texts.at(revision.issuer), revision.revision};
}

QStringView Index::titleOf(const Known &revision) const {
    return QStringView(titles).mid(revision.titleAt, revision.titleSize);
}

bool Index::holds(const Entry &entry, const std::optional<Known> &revision) const {
    if (!revision)
        return !entry.isRevision;
    const Known &known = entry.known;
    return entry.isRevision && known.item == revision->item && known.revision == revision->revision &&
           known.issuer == revision->issuer && known.kind == revision->kind && titleOf(known) == titleOf(*revision);
}

void Index::keepTitle(Known &revision, QStringView title) {
    if (titles.size() + title.size() > titles.capacity()) {
        QString grown;
        grown.reserve(std::max({titles.capacity() * 2, titles.size() + title.size(), titlesMinimumBlock}));
        grown.append(titles);
        wipe(titles);
        titles = std::move(grown);
    }
    revision.titleAt = quint32(titles.size());
    revision.titleSize = quint32(title.size());
    titles.append(title);
}

void Index::repackTitles() {
    // A walk over the entries in memory: little beside the listing that precedes it.
    qsizetype inUse = 0;
    for (const Entry &entry : entries)
        if (entry.isRevision)
            inUse += entry.known.titleSize;
    if (titles.size() <= 2 * inUse + titlesMinimumBlock)
        return;
    QString packed;
    packed.reserve(inUse);
    for (Entry &entry : entries)
        if (entry.isRevision) {
            const QStringView title = titleOf(entry.known);
            entry.known.titleAt = quint32(packed.size());
            packed.append(title);
        }
    wipe(titles);
    titles = std::move(packed);
}

void Index::keep(Entry &entry, const QByteArray &bytes) {
    if (entry.kept)
        keptBytes -= entry.kept->size();
    entry.kept.reset();
    if (!bytes.isEmpty() && keptBytes + bytes.size() <= keptBudget) {
        entry.kept = std::make_unique<QByteArray>(bytes);
        keptBytes += bytes.size();
    }
}

void Index::saved(const QString &folder, const Verified &revision, const QByteArray &bytes) {
    const std::string name = sealedName(revision.asset).toStdString();
    struct stat info {};
    if (::lstat(files::encodedPath(folder + u'/' + QString::fromStdString(name)).constData(), &info) != 0 ||
        !S_ISREG(info.st_mode))
        return;
    std::scoped_lock lock(walking, mutex);
    const std::optional<std::size_t> found = lookup(name);
    // A new one goes at the end for now; the next listing finds it there.
    Entry &entry = entries[found ? *found : add(name, Entry())];
    unsaved = unsaved || entry.settled;
    entry.identity = Identity::of(info);
    entry.setRevision(know(revision));
    // Just written, so not settled: the next call reads it again and compares it with these bytes.
    entry.settled = false;
    keep(entry, bytes);
    entry.pass = passes;
    stale = true;
}

quint64 Index::verifications() const {
    std::lock_guard lock(mutex);
    return verified;
}

std::optional<QString> Index::title(const Asset &asset) const {
    const std::string name = sealedName(asset).toStdString();
    std::lock_guard lock(mutex);
    const std::optional<std::size_t> found = lookup(name);
    if (!found)
        return std::nullopt;
    const Entry &entry = entries[*found];
    if (!entry.isRevision || assetOf(entry.known) != asset)
        return std::nullopt;
    return titleOf(entry.known).toString();
}

void Index::removeLeftovers(const QString &folder) {
    std::scoped_lock lock(walking, mutex);
    if (listed && leftovers.empty())
        return;
    Directory dir(::opendir(files::encodedPath(folder).constData()));
    if (!dir)
        return; // the save that follows reports what is wrong with the folder
    const int fd = ::dirfd(dir.get());
    if (!listed) {
        try {
            while (const dirent *entry = nextEntry(dir.get(), folder))
                if (files::isFreshName(entry->d_name))
                    leftovers.emplace_back(entry->d_name);
        } catch (const Failure &) {
            return;
        }
        listed = true;
    }
    const qint64 oldBefore = now() - leftoverNanoseconds;
    std::vector<std::string> young;
    for (const std::string &name : leftovers) {
        struct stat info {};
        // Only regular files: a link or folder of that name is not one of ours.
        if (::fstatat(fd, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(info.st_mode))
            continue;
        // Its writer would have changed it since: a file still being written is never this old.
        if (nanoseconds(info.st_mtim) < oldBefore)
            ::unlinkat(fd, name.c_str(), 0);
        else
            young.push_back(name);
    }
    leftovers = std::move(young);
}

} // namespace tl::store
