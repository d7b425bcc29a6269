#include "StoreIndex.h"

#include "Files.h"
#include "Problem.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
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
        throw SystemError::fromErrno(errno, u"Couldn’t list "_s + folder);
    return dir;
}

// The next entry's name; nullptr at the end. Raises when the listing fails.
const char *nextName(DIR *dir, const QString &folder) {
    errno = 0;
    if (const dirent *entry = ::readdir(dir))
        return entry->d_name;
    if (errno != 0)
        throw SystemError::fromErrno(errno, u"Couldn’t list "_s + folder);
    return nullptr;
}

bool isSealedName(std::string_view name) {
    return name.size() > sealedSuffix.size() && name.ends_with(sealedSuffix);
}

} // namespace

QString sealedName(const Asset &asset) {
    return asset.item + u'-' + QString::number(asset.revision) + QLatin1StringView(sealedSuffix);
}

Identity Identity::of(const struct stat &info) {
    return Identity{quint64(info.st_dev), quint64(info.st_ino), qint64(info.st_size), nanoseconds(info.st_mtim),
                    nanoseconds(info.st_ctim)};
}

QList<Asset> Index::history(const QString &folder, const Verifier &verify) {
    std::lock_guard lock(mutex);
    const Directory dir = openFolder(folder);
    const int fd = ::dirfd(dir.get());
    // Taken before any file is looked at: a file whose last change is older than this when it is read
    // has settled.
    const qint64 settledBefore = now() - settleNanoseconds;
    ++passes;
    bool changed = stale;
    std::vector<const Entry *> found;
    found.reserve(order.size());
    std::vector<std::string> temporary;

    while (const char *name = nextName(dir.get(), folder)) {
        const std::string_view view(name);
        if (files::isFreshName(view)) {
            temporary.emplace_back(view);
            continue;
        }
        if (!isSealedName(view))
            continue;
        struct stat info {};
        // Links, FIFOs, folders and names gone meanwhile are no revisions, and are never opened.
        if (::fstatat(fd, name, &info, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(info.st_mode))
            continue;
        if (const Entry *entry = refresh(fd, name, info, settledBefore, verify, changed); entry && entry->revision)
            found.push_back(entry);
    }

    // What this pass did not find has left the folder.
    for (auto it = entries.begin(); it != entries.end();) {
        if (it->second.pass == passes) {
            ++it;
            continue;
        }
        changed = changed || it->second.revision.has_value();
        keptBytes -= it->second.kept.size();
        it = entries.erase(it);
    }
    leftovers = std::move(temporary);
    listed = true;

    if (changed || found != order) {
        QList<Asset> assets;
        assets.reserve(qsizetype(found.size()));
        for (const Entry *entry : found)
            assets.append(entry->revision->asset);
        std::stable_sort(assets.begin(), assets.end(),
                         [](const Asset &a, const Asset &b) { return a.revision > b.revision; });
        result = std::move(assets);
        order = std::move(found);
        stale = false;
    }
    return result;
}

const Index::Entry *Index::refresh(int dir, const char *name, const struct stat &seen, qint64 settledBefore,
                                   const Verifier &verify, bool &changed) {
    const std::string_view view(name);
    auto it = entries.find(view);
    if (it != entries.end() && it->second.settled && it->second.identity == Identity::of(seen)) {
        it->second.pass = passes;
        return &it->second;
    }

    // New, changed or not settled: read it. What could not be opened or read this time (gone, no
    // descriptors left) is left out and judged again next time.
    const files::Descriptor file = files::openAt(dir, name);
    struct stat info {};
    if (!file.valid() || ::fstat(file.get(), &info) != 0)
        return nullptr;
    QByteArray bytes;
    const bool read = files::readAll(file.get(), bytes);
    if (!read && errno != EFBIG)
        return nullptr;

    if (it == entries.end())
        it = entries.emplace(std::string(view), Entry{}).first;
    Entry &entry = it->second;
    std::optional<Verified> verdict;
    if (read)
        verdict = !entry.kept.isEmpty() && entry.kept == bytes ? entry.revision : verify(view, bytes);
    changed = changed || entry.revision != verdict;
    entry.identity = Identity::of(info);
    entry.revision = std::move(verdict);
    entry.settled = entry.identity.changed < settledBefore;
    keep(entry, entry.settled ? QByteArray() : bytes);
    entry.pass = passes;
    return &entry;
}

void Index::keep(Entry &entry, const QByteArray &bytes) {
    keptBytes -= entry.kept.size();
    entry.kept.clear();
    if (!bytes.isEmpty() && keptBytes + bytes.size() <= keptBudget) {
        entry.kept = bytes;
        keptBytes += bytes.size();
    }
}

void Index::saved(const QString &folder, const Verified &revision, const QByteArray &bytes) {
    const std::string name = sealedName(revision.asset).toStdString();
    struct stat info {};
    if (::lstat(files::encodedPath(folder + u'/' + QString::fromStdString(name)).constData(), &info) != 0 ||
        !S_ISREG(info.st_mode))
        return;
    std::lock_guard lock(mutex);
    Entry &entry = entries[name];
    entry.identity = Identity::of(info);
    entry.revision = revision;
    // Just written, so not settled: the next call reads it again and compares it with these bytes.
    entry.settled = false;
    keep(entry, bytes);
    entry.pass = passes;
    stale = true;
}

std::optional<QString> Index::title(const Asset &asset) const {
    const std::string name = sealedName(asset).toStdString();
    std::lock_guard lock(mutex);
    const auto it = entries.find(std::string_view(name));
    if (it == entries.end() || !it->second.revision || it->second.revision->asset != asset)
        return std::nullopt;
    return it->second.revision->title;
}

void Index::removeLeftovers(const QString &folder) {
    std::lock_guard lock(mutex);
    if (listed && leftovers.empty())
        return;
    Directory dir(::opendir(files::encodedPath(folder).constData()));
    if (!dir)
        return; // the save that follows reports what is wrong with the folder
    const int fd = ::dirfd(dir.get());
    if (!listed) {
        try {
            while (const char *name = nextName(dir.get(), folder))
                if (files::isFreshName(name))
                    leftovers.emplace_back(name);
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
