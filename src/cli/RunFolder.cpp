// SPDX-License-Identifier: GPL-3.0-or-later
#include "RunFolder.h"

#include "vault/Encoding.h"
#include "vault/Problem.h"
#include "vault/Text.h"

#include <QFile>

#include <cerrno>
#include <csignal>
#include <cstring>

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace Qt::Literals::StringLiterals;

namespace tl::cli {

namespace {

// Keeps the files of one run in a folder of its own below the runtime folder, and clears away
// folders whose runs have ended. RuntimeFolder::open checks the parent and holds it open;
// RunFolder creates, locks and fills its folder through that descriptor, so the RuntimeFolder must
// outlive it. Work inside the folders goes through descriptors and bare names rather than full
// paths. Both the end of a run and the clearing of leftovers finish in removeFolder.
constexpr mode_t folderMode = 0700;
constexpr mode_t fileMode = 0600;
constexpr mode_t othersAccess = 077;
constexpr qsizetype nameRandomBytes = 8;
constexpr int nameAttempts = 16;
constexpr std::size_t zeroBlock = 4096;

constexpr Text cannotCreate{
    QT_TRANSLATE_NOOP("Tessaloom", "The folder for the command’s files could not be created in ")};
constexpr Text cannotWrite{QT_TRANSLATE_NOOP("Tessaloom", "A file for the command could not be written in ")};

// The size of the prefix includes its closing NUL, which must not be compared.
bool isRunFolderName(const char *name) { return std::strncmp(name, runFolderPrefix, sizeof runFolderPrefix - 1) == 0; }

// The process id in a run folder's name; 0 when it has none.
pid_t ownerOf(const char *name) {
    // The name must have passed isRunFolderName. "tessaloom-run.4711.ab" gives 4711;
    // "tessaloom-run.x" and "tessaloom-run.4711" give 0, since digits followed by a dot are
    // required.
    const char *digits = name + sizeof runFolderPrefix - 1;
    char *end = nullptr;
    const long pid = std::strtol(digits, &end, 10);
    return end != digits && *end == '.' && pid > 0 ? pid_t(pid) : 0;
}

// Signal 0 sends nothing and only tests for the process. EPERM means that it exists but belongs to
// someone else.
bool alive(pid_t pid) { return ::kill(pid, 0) == 0 || errno == EPERM; }

// Overwrites a regular file's bytes with zeros before it is unlinked, so that what it held does not
// stay in pages or blocks that the file system frees.
void overwrite(int dir, const char *name) {
    // Opened without O_TRUNC, which would free the old blocks before the zeros reach them.
    // O_NONBLOCK keeps a FIFO from holding up the open, and the type is checked again on the
    // opened file.
    const files::Descriptor file(::openat(dir, name, O_WRONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    struct stat info {};
    if (!file.valid() || ::fstat(file.get(), &info) != 0 || !S_ISREG(info.st_mode))
        return;
    static const char zeros[zeroBlock] = {};
    // A file of 5000 bytes gets 4096 zeros at 0, then 904 at 4096.
    for (off_t at = 0; at < info.st_size;) {
        const ssize_t wrote =
            ::pwrite(file.get(), zeros, std::size_t(std::min<off_t>(off_t(zeroBlock), info.st_size - at)), at);
        if (wrote <= 0)
            break;
        at += wrote;
    }
    ::fdatasync(file.get());
}
// Calls visit with the name of each entry of the open folder dir but "." and "..", on a listing of its own so
// that dir's own offset stays as it is.
template <typename Visit>
void forEachEntry(int dir, Visit visit) {
    // closedir closes the descriptor it was given, so a duplicate is handed over and dir stays
    // open for the caller.
    const int listing = ::dup(dir);
    if (listing < 0)
        return;
    // On success the listing owns the descriptor; on failure it is still ours to close.
    DIR *entries = ::fdopendir(listing);
    if (!entries) {
        ::close(listing);
        return;
    }
    ::rewinddir(entries);
    while (const dirent *entry = ::readdir(entries)) {
        const char *name = entry->d_name;
        if (std::strcmp(name, ".") != 0 && std::strcmp(name, "..") != 0)
            visit(name);
    }
    ::closedir(entries);
}

// Removes everything in the open folder dir, never following a link out of it.
void empty(int dir) {
    forEachEntry(dir, [dir](const char *name) {
        struct stat info {};
        if (::fstatat(dir, name, &info, AT_SYMLINK_NOFOLLOW) != 0)
            return;
        // A folder can only be unlinked when empty, so its contents go first.
        if (S_ISDIR(info.st_mode)) {
            const files::Descriptor inner(::openat(dir, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
            if (inner.valid())
                empty(inner.get());
            ::unlinkat(dir, name, AT_REMOVEDIR);
            return;
        }
        // A link is neither folder nor regular file here, so it is unlinked without touching its
        // target.
        if (S_ISREG(info.st_mode))
            overwrite(dir, name);
        ::unlinkat(dir, name, 0);
    });
}

void removeFolder(int runtime, const char *name, int fd) {
    empty(fd);
    ::unlinkat(runtime, name, AT_REMOVEDIR);
}

} // namespace

RuntimeFolder RuntimeFolder::open() {
    const QByteArray path = qgetenv("XDG_RUNTIME_DIR");
    if (path.isEmpty())
        throw Problem(runtimeUnsetText);
    const QString shown = QFile::decodeName(path);
    files::Descriptor fd(::open(path.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!fd.valid())
        throw Problem(runtimeMissingText.arg(shown));
    struct stat info {};
    // Checks the opened folder, not the path, so the folder examined is the one used later.
    if (::fstat(fd.get(), &info) != 0)
        throw Problem(runtimeMissingText.arg(shown));
    // Any permission bit for group or others is refused: 0700 & 077 is 0, but 0750 & 077 is 050.
    if (info.st_uid != ::geteuid() || (info.st_mode & othersAccess) != 0)
        throw Problem(runtimeNotOwnText.arg(shown));
    return RuntimeFolder(shown, std::move(fd));
}

void RuntimeFolder::removeLeftovers() const {
    const int runtime = fd.get();
    forEachEntry(runtime, [runtime](const char *name) {
        if (!isRunFolderName(name))
            return;
        const pid_t owner = ownerOf(name);
        // Folders without a readable process id are left alone. The process test also spares a run
        // that has made its folder but not locked it yet.
        if (owner == 0 || alive(owner))
            return;
        const files::Descriptor folder(::openat(runtime, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        struct stat info {};
        if (!folder.valid() || ::fstat(folder.get(), &info) != 0 || info.st_uid != ::geteuid())
            return;
        // A run that lives holds its lock, even where its process id means another process here.
        if (::flock(folder.get(), LOCK_EX | LOCK_NB) != 0)
            return;
        removeFolder(runtime, name, folder.get());
    });
}
RunFolder::RunFolder(const RuntimeFolder &runtime) : runtime(runtime.descriptor()) {
    for (int attempt = 0; attempt < nameAttempts; ++attempt) {
        // The process id comes right after the prefix and ends with a dot, as ownerOf expects.
        const QByteArray candidate = QByteArray(runFolderPrefix) + QByteArray::number(::getpid()) + '.' +
                                     hex(random(nameRandomBytes)).toLatin1();
        if (::mkdirat(this->runtime, candidate.constData(), folderMode) == 0) {
            name = candidate;
            break;
        }
        // Only a name already taken is worth another try with new random bytes.
        if (errno != EEXIST)
            throw SystemError::fromErrno(errno, cannotCreate + runtime.path());
    }
    if (name.isEmpty())
        throw SystemError::fromErrno(EEXIST, cannotCreate + runtime.path());
    fd = files::Descriptor(::openat(this->runtime, name.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    // fchmod sets the exact mode, since the umask can take bits from the one given to mkdirat. The
    // lock lasts as long as the descriptor is open.
    if (!fd.valid() || ::fchmod(fd.get(), folderMode) != 0 || ::flock(fd.get(), LOCK_EX) != 0) {
        // Saved first, because unlinkat can change errno. The destructor does not run when a
        // constructor throws, so the folder is removed here.
        const int error = errno;
        ::unlinkat(this->runtime, name.constData(), AT_REMOVEDIR);
        throw SystemError::fromErrno(error, cannotCreate + runtime.path());
    }
    where = QFile::encodeName(runtime.path()) + '/' + name;
}

RunFolder::~RunFolder() { remove(); }

QByteArray RunFolder::write(const QByteArray &file, QByteArrayView bytes) {
    // O_EXCL makes a name that already exists an error instead of writing into that file.
    const files::Descriptor out(
        ::openat(fd.get(), file.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, fileMode));
    if (!out.valid() || ::fchmod(out.get(), fileMode) != 0)
        throw SystemError::fromErrno(errno, cannotWrite + QFile::decodeName(where));
    // write may take only part of the bytes, so the loop goes on from where it stopped. An
    // interrupted call is repeated, and a result of 0 is reported as EIO.
    for (qsizetype at = 0; at < bytes.size();) {
        const ssize_t wrote = ::write(out.get(), bytes.data() + at, std::size_t(bytes.size() - at));
        if (wrote < 0 && errno == EINTR)
            continue;
        if (wrote <= 0)
            throw SystemError::fromErrno(wrote < 0 ? errno : EIO, cannotWrite + QFile::decodeName(where));
        at += wrote;
    }
    return where + '/' + file;
}

void RunFolder::remove() {
    if (!fd.valid())
        return;
    removeFolder(runtime, name.constData(), fd.get());
    // Marks the folder as gone, so a second call, such as the destructor's after an explicit
    // remove, does nothing.
    fd = files::Descriptor();
}

} // namespace tl::cli
