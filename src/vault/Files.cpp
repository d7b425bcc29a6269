// SPDX-License-Identifier: GPL-3.0-or-later
#include "Files.h"

#include "Problem.h"

#include <QCoreApplication>
#include <QFile>
#include <QUuid>

#include <algorithm>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace Qt::Literals::StringLiterals;

namespace tl::files {

namespace {

// Reads, creates, links and moves files through POSIX calls, with most failures raised as
// SystemError and the rest handed back as errno values or plain results. A file read by path goes
// from openRead into a Descriptor and on to readAll, which caps its size. publish runs createOnly,
// link and syncFolder in that order, so a target name appears only with complete contents. judge
// yields the file id that moveAside later compares, to notice a file that changed in between.
// errno is the state these functions share, so it has to be taken before another call overwrites
// it.
[[noreturn]] void fail(const QString &operation, const QString &path, int error = errno) {
    throw SystemError::fromErrno(error, operation + u" "_s + path);
}

// write may accept fewer bytes than asked: of 100 bytes it may take 60, and the next pass offers
// the other 40. False leaves errno from the failed write for the caller.
bool writeAll(int fd, QByteArrayView bytes) {
    const char *p = bytes.data();
    qsizetype left = bytes.size();
    while (left > 0) {
        ssize_t n = ::write(fd, p, size_t(left));
        if (n < 0) {
            // A signal that arrives before anything is written is no failure; the same bytes are
            // offered again.
            if (errno == EINTR)
                continue;
            return false;
        }
        p += n;
        left -= n;
    }
    return true;
}

// O_NONBLOCK: opening a FIFO would otherwise wait for a writer; reads of regular files never block.
constexpr int readFlags = O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK;

int openRead(const QByteArray &path) {
    int fd;
    do
        fd = ::open(path.constData(), readFlags);
    while (fd < 0 && errno == EINTR);
    return fd;
}

// An inode number is unique only within its device, so both are needed to tell files apart.
FileId idOf(const struct stat &info) { return FileId{quint64(info.st_dev), quint64(info.st_ino)}; }

// lstat of `name`: false when it does not exist; raises for other failures.
bool inspect(const QByteArray &name, struct stat &info) {
    if (::lstat(name.constData(), &info) == 0)
        return true;
    if (errno == ENOENT)
        return false;
    fail(QCoreApplication::translate("Tessaloom", "Couldn’t inspect"), QFile::decodeName(name));
}

} // namespace

// Takes the status from the open descriptor, not from a path, so it describes the very file that
// is read.
bool readAll(int fd, QByteArray &out) {
    struct stat info {};
    if (::fstat(fd, &info) != 0)
        return false;
    return readAll(fd, info, out);
}

// `out` holds the file only when this returns true; after a failed read it may still have its
// working size.
bool readAll(int fd, const struct stat &info, QByteArray &out, qsizetype limit) {
    if (!S_ISREG(info.st_mode)) {
        errno = EINVAL;
        return false;
    }
    // Sized from fstat, with room to notice a file that grew meanwhile, and never beyond the limit: the
    // size a file claims costs no memory of its own.
    qsizetype capacity = qsizetype(std::min<qint64>(qint64(info.st_size), limit)) + 1;
    out.resize(capacity);
    qsizetype filled = 0;
    for (;;) {
        if (filled == capacity) {
            // The buffer can hold limit + 1 bytes, so filling it that far proves the file too
            // large without reading the rest.
            if (filled > limit) {
                out.clear();
                errno = EFBIG;
                return false;
            }
            // Here filled is at most limit, so the new capacity is larger than filled and the next
            // read asks for at least one byte. A zero-length read would look like end of file.
            capacity = std::min(capacity * 2, limit + 1);
            out.resize(capacity);
        }
        ssize_t n = ::read(fd, out.data() + filled, size_t(capacity - filled));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        if (n == 0)
            break;
        filled += n;
    }
    if (filled > limit) {
        out.clear();
        errno = EFBIG;
        return false;
    }
    out.resize(filled);
    return true;
}

Descriptor::~Descriptor() {
    if (fd >= 0)
        ::close(fd);
}

// Closes the descriptor held so far before taking the other one. Without the self-check, assigning
// an object to itself would close its own descriptor.
Descriptor &Descriptor::operator=(Descriptor &&other) noexcept {
    if (this != &other) {
        if (fd >= 0)
            ::close(fd);
        fd = other.release();
    }
    return *this;
}

QByteArray encodedPath(const QString &path) { return QFile::encodeName(path); }

// The open itself decides whether the file exists, so there is no gap between a check and the
// read. A missing parent folder also gives ENOENT and so nullopt, while a symbolic link as the
// last component is an error.
std::optional<QByteArray> readIfExists(const QString &path) {
    Descriptor fd(openRead(encodedPath(path)));
    if (!fd.valid()) {
        if (errno == ENOENT)
            return std::nullopt;
        fail(QCoreApplication::translate("Tessaloom", "Couldn’t open"), path);
    }
    QByteArray bytes;
    if (!readAll(fd.get(), bytes))
        fail(QCoreApplication::translate("Tessaloom", "Couldn’t read"), path);
    return bytes;
}

QByteArray read(const QString &path) {
    Descriptor fd(openRead(encodedPath(path)));
    if (!fd.valid())
        fail(QCoreApplication::translate("Tessaloom", "Couldn’t open"), path);
    QByteArray bytes;
    if (!readAll(fd.get(), bytes))
        fail(QCoreApplication::translate("Tessaloom", "Couldn’t read"), path);
    return bytes;
}

// `name` is resolved against `dir` and not the working directory, unless it is an absolute path.
Descriptor openAt(int dir, const char *name) {
    int fd;
    do
        fd = ::openat(dir, name, readFlags);
    while (fd < 0 && errno == EINTR);
    return Descriptor(fd);
}

// Looks at the name itself, so a symbolic link counts as existing even when its target is gone.
bool exists(const QString &path) {
    struct stat info {};
    return inspect(encodedPath(path), info);
}

void makeDirectories(const QString &path, unsigned mode) {
    const QByteArray full = encodedPath(path);
    // Walk the components; every one that is missing is created with `mode`.
    for (qsizetype end = 1; end <= full.size(); ++end) {
        if (end != full.size() && full[end] != '/')
            continue;
        const QByteArray part = full.left(end);
        if (part.endsWith('/'))
            continue;
        if (::mkdir(part.constData(), mode_t(mode)) == 0) {
            // The umask may have cleared bits of `mode`: a created folder gets exactly `mode`.
            if (::chmod(part.constData(), mode_t(mode)) != 0)
                fail(QCoreApplication::translate("Tessaloom", "Couldn’t set permissions of"), QFile::decodeName(part));
            continue;
        }
        int error = errno;
        struct stat info {};
        // stat follows links here, so a symbolic link to a folder is accepted as an existing
        // component. If the name is taken by something else, the error raised is ENOTDIR and not
        // the less telling EEXIST.
        if (error == EEXIST && ::stat(part.constData(), &info) == 0 && S_ISDIR(info.st_mode))
            continue;
        fail(QCoreApplication::translate("Tessaloom", "Couldn’t create the folder"), QFile::decodeName(part),
             error == EEXIST ? ENOTDIR : error);
    }
}

// O_EXCL makes the open fail if the name is taken, so the removals below can only concern a file
// this call created.
void createOnly(const QString &path, QByteArrayView bytes, unsigned mode) {
    const QByteArray name = encodedPath(path);
    Descriptor fd(::open(name.constData(), O_CREAT | O_EXCL | O_WRONLY | O_CLOEXEC | O_NOFOLLOW, mode_t(mode)));
    if (!fd.valid())
        fail(QCoreApplication::translate("Tessaloom", "Couldn’t create"), path);
    // Each step runs only if the one before it succeeded, and `operation` names the first that
    // failed. fchmod is needed because the umask may have cleared bits of the mode given to open.
    const char *operation = nullptr;
    if (!writeAll(fd.get(), bytes))
        operation = "write";
    else if (::fchmod(fd.get(), mode_t(mode)) != 0)
        operation = "set permissions";
    else if (::fsync(fd.get()) != 0)
        operation = "flush";
    if (operation) {
        // Saved first, because closing and unlinking may overwrite errno.
        int error = errno;
        fd = Descriptor();
        ::unlink(name.constData());
        fail(QCoreApplication::translate("Tessaloom", "Couldn’t ") + QString::fromLatin1(operation), path, error);
    }
    // close can still report a failed write, so its result counts. release gives up ownership
    // first, otherwise the destructor would close the same number a second time.
    if (::close(fd.release()) != 0) {
        int error = errno;
        ::unlink(name.constData());
        fail(QCoreApplication::translate("Tessaloom", "Couldn’t write"), path, error);
    }
}

// Flushing a file does not by itself make its name durable; the folder that holds the entry needs
// its own fsync.
void syncFolder(const QString &path) {
    Descriptor fd(::open(encodedPath(path).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!fd.valid())
        fail(QCoreApplication::translate("Tessaloom", "Couldn’t open the folder"), path);
    if (::fsync(fd.get()) != 0)
        fail(QCoreApplication::translate("Tessaloom", "Couldn’t flush the folder"), path);
}

int link(const QString &from, const QString &to) {
    if (::link(encodedPath(from).constData(), encodedPath(to).constData()) == 0)
        return 0;
    return errno;
}

void removeQuietly(const QString &path) { ::unlink(encodedPath(path).constData()); }

int moveNoReplace(const QString &from, const QString &to) {
    const QByteArray source = encodedPath(from), target = encodedPath(to);
    if (::renameat2(AT_FDCWD, source.constData(), AT_FDCWD, target.constData(), RENAME_NOREPLACE) == 0)
        return 0;
    // Only these two errors mean that the flag is not supported; others, such as EEXIST, go back
    // to the caller. In the fallback both names exist for a moment, between the link and the
    // unlink.
    if (errno != EINVAL && errno != ENOSYS)
        return errno;
    // A file system without RENAME_NOREPLACE: a link never replaces either.
    if (::link(source.constData(), target.constData()) != 0)
        return errno;
    ::unlink(source.constData());
    return 0;
}

std::optional<Judged> judge(const QString &path) {
    const QByteArray name = encodedPath(path);
    // A failed open is put down to the file lstat finds only when the name held it before and after;
    // a name that keeps changing meanwhile is judged again, a few times at most.
    for (int attempt = 0; attempt < 4; ++attempt) {
        struct stat before {};
        if (!inspect(name, before))
            return std::nullopt;
        Descriptor fd(openRead(name));
        if (fd.valid()) {
            struct stat info {};
            if (::fstat(fd.get(), &info) != 0)
                fail(QCoreApplication::translate("Tessaloom", "Couldn’t inspect"), path);
            // The id comes from the descriptor and not from the earlier lstat, so id and bytes
            // belong to the same file. A folder opens but is refused by readAll, and is returned
            // without bytes.
            Judged judged{idOf(info), std::nullopt};
            QByteArray bytes;
            if (readAll(fd.get(), bytes))
                judged.bytes = std::move(bytes);
            return judged;
        }
        const int error = errno;
        if (error == ENOENT)
            return std::nullopt;
        // Running out of descriptors or memory says nothing about the file.
        if (error == EMFILE || error == ENFILE || error == ENOMEM)
            fail(QCoreApplication::translate("Tessaloom", "Couldn’t open"), path, error);
        struct stat after {};
        if (!inspect(name, after))
            return std::nullopt;
        // A symbolic link ends up here: the open refuses it, lstat finds the same link before and
        // after, and the link's own id is returned.
        if (idOf(after) == idOf(before))
            return Judged{idOf(after), std::nullopt};
    }
    fail(QCoreApplication::translate("Tessaloom", "Couldn’t inspect"), path, EAGAIN);
}

Aside moveAside(const QString &from, const QString &to, FileId judged) {
    if (int error = moveNoReplace(from, to)) {
        if (error == ENOENT)
            return Aside::gone;
        fail(QCoreApplication::translate("Tessaloom", "Couldn’t move aside"), from, error);
    }
    // A rename or hard link keeps device and inode, so the id under the new name shows which file
    // was really moved.
    struct stat moved {};
    if (::lstat(encodedPath(to).constData(), &moved) != 0)
        fail(QCoreApplication::translate("Tessaloom", "Couldn’t inspect"), to);
    if (idOf(moved) == judged)
        return Aside::moved;
    // Another writer's file had taken the name after the judgement: it goes back, over nothing.
    if (int error = link(to, from))
        fail(QCoreApplication::translate("Tessaloom", "Couldn’t put back"), from, error);
    // The file has both names at this point; dropping the new one completes the return.
    removeQuietly(to);
    return Aside::other;
}

bool publish(const QString &folder, const QString &target, QByteArrayView bytes, unsigned mode) {
    const QString temp = folder + u'/' + freshName();
    // Set up before the file is created, so the temporary name is removed on every way out,
    // exceptions included. The reference stays valid because `temp` is declared earlier and so
    // destroyed later.
    struct Cleanup {
        const QString &path;
        ~Cleanup() { removeQuietly(path); }
    } cleanup{temp};
    createOnly(temp, bytes, mode);
    // The link shows the finished file under its target name in one step, and fails if that name
    // is taken. Hard links need both names on one file system.
    if (int error = link(temp, target)) {
        if (error == EEXIST)
            return false;
        fail(QCoreApplication::translate("Tessaloom", "Couldn’t link"), target, error);
    }
    // Removed before the flush so that the flush covers this change too; the later attempt by
    // cleanup finds nothing and is ignored.
    removeQuietly(temp);
    syncFolder(folder);
    return true;
}

QString freshName() { return QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper(); }

bool isFreshName(std::string_view name) {
    constexpr std::string_view digits = "0123456789ABCDEF";
    if (name.size() != freshNameLength)
        return false;
    for (std::size_t i = 0; i < name.size(); ++i) {
        // The groups have 8, 4, 4, 4 and 12 digits, which puts hyphens at 8, 13, 18 and 23 and
        // makes 36 characters in total. Lower-case digits are refused.
        const bool hyphen = i == 8 || i == 13 || i == 18 || i == 23;
        if (hyphen ? name[i] != '-' : digits.find(name[i]) == std::string_view::npos)
            return false;
    }
    return true;
}

} // namespace tl::files
