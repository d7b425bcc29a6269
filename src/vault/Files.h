// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// POSIX file operations of the local store: no-follow reads, create-only durable writes, hard links.
// Every failure raises SystemError naming the operation and the path, never the content.

#include <QByteArray>
#include <QString>

#include <optional>
#include <string_view>

struct stat;

namespace tl::files {

// An owned file descriptor.
class Descriptor {
public:
    explicit Descriptor(int fd = -1) : fd(fd) {}
    ~Descriptor();
    Descriptor(Descriptor &&other) noexcept : fd(other.release()) {}
    Descriptor &operator=(Descriptor &&other) noexcept;
    Descriptor(const Descriptor &) = delete;
    Descriptor &operator=(const Descriptor &) = delete;

    int get() const { return fd; }
    bool valid() const { return fd >= 0; }
    int release() {
        int f = fd;
        fd = -1;
        return f;
    }

private:
    int fd;
};

QByteArray encodedPath(const QString &path);

// No file of a local store is larger, so none is read beyond it: a sealed record of the largest content
// (40000 bytes, 53,372 characters of Base64) is under 54 KB, and under 108 KB even when its writer
// escapes every "/" of the Base64. A larger file is unreadable (EFBIG), and a planted one of any size
// costs no more memory than this.
inline constexpr qsizetype largestFile = 128 * 1024;

// Reads the whole file open at fd, at most largestFile bytes; false with errno set when it is not a
// regular file (EINVAL), is larger than that (EFBIG) or a read fails.
bool readAll(int fd, QByteArray &out);
// The same for a descriptor whose status the caller has just taken, with another limit when given.
bool readAll(int fd, const struct stat &info, QByteArray &out, qsizetype limit = largestFile);

// Reads a whole regular file without following a final symbolic link and without blocking on a FIFO;
// anything else is refused. nullopt when it does not exist.
std::optional<QByteArray> readIfExists(const QString &path);
// The same, raising when it does not exist.
QByteArray read(const QString &path);
// Opens `name` in the open directory `dir` for reading, without following a link and without blocking
// on a FIFO; invalid (errno set) on failure.
Descriptor openAt(int dir, const char *name);

bool exists(const QString &path); // lstat; raises for failures other than "not found"

// Creates the directory and every missing parent with exactly the given mode, whatever the umask;
// existing ones are kept as they are.
void makeDirectories(const QString &path, unsigned mode);

// Creates `path` (failing when the name exists), writes all bytes, sets `mode` and flushes the file to
// disk. On failure the partial file is removed before raising.
void createOnly(const QString &path, QByteArrayView bytes, unsigned mode);

// Flushes a directory's entries to disk.
void syncFolder(const QString &path);

// Hard link; returns 0 or the errno of the failure (EEXIST when `to` exists).
int link(const QString &from, const QString &to);
// Removes a file, ignoring failures.
void removeQuietly(const QString &path);
// Moves `from` to `to` without ever replacing `to`; returns 0 or errno.
int moveNoReplace(const QString &from, const QString &to);

// Tells files apart: two names of one file have equal ids.
struct FileId {
    quint64 device = 0;
    quint64 inode = 0;
    bool operator==(const FileId &) const = default;
};

// The file at a name, judged as one file: its id and, when it is a regular file that opens and reads,
// its bytes.
struct Judged {
    FileId id;
    std::optional<QByteArray> bytes;
};

// Judges the file at `path` from one descriptor (no link followed, never blocking); one that cannot be
// opened is judged by lstat, provided the name held that file before and after the attempt. nullopt
// when nothing is there. Raises when the name cannot be inspected or descriptors run out.
std::optional<Judged> judge(const QString &path);

enum class Aside {
    moved, // the judged file is now under the new name
    gone,  // nothing was at `from` any more
    other, // another file was at `from`: it was put back and nothing moved
};

// Moves the file `judged` from `from` to the new name `to`, never replacing anything. A different file
// found under `from` is linked back there; when that fails (another file took the name meanwhile) it
// stays under `to` and this raises.
Aside moveAside(const QString &from, const QString &to, FileId judged);

// Durable create-only publication of a complete file: a create-only temporary file in `folder`
// (fresh UUID name), flushed, linked to `target` and always removed; the folder is flushed after the
// link. Returns false, having written nothing under `target`, when `target` already exists.
bool publish(const QString &folder, const QString &target, QByteArrayView bytes, unsigned mode);

// A fresh upper-case UUID without braces (36 characters): the names of temporary files.
QString freshName();
inline constexpr std::size_t freshNameLength = 36;
// Whether a name has that form exactly.
bool isFreshName(std::string_view name);

} // namespace tl::files
