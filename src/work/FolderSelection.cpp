// SPDX-License-Identifier: GPL-3.0-or-later
#include "FolderSelection.h"

#include "vault/Encoding.h"
#include "vault/Files.h"
#include "vault/Json.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QStringDecoder>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <vector>

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

using namespace Qt::Literals::StringLiterals;

namespace tl {

namespace {

// Build and dependency folders, and the usual names of private keys and secrets.
const QStringList excludedNames = {
    u"node_modules"_s, u"vendor"_s,        u"target"_s,      u"dist"_s,       u"build"_s,
    u"secrets"_s,      u"credentials"_s,   u"id_rsa"_s,      u"id_ed25519"_s, u"id_dsa"_s,
    u"id_ecdsa"_s,     u"id_ed25519_sk"_s, u"id_ecdsa_sk"_s,
};
const QStringList excludedExtensions = {
    u"pem"_s, u"key"_s, u"env"_s, u"p12"_s, u"pfx"_s, u"keystore"_s, u"jks"_s,
};

bool secretLooking(const QString &lower) {
    return lower.startsWith(u'.') || lower.contains(u"credential"_s) || lower.contains(u"secret"_s);
}

// The text after the last dot, unless the dot starts the name.
QString extension(const QString &lower) {
    qsizetype dot = lower.lastIndexOf(u'.');
    return dot > 0 ? lower.mid(dot + 1) : QString();
}

bool excluded(const QString &lower) {
    return secretLooking(lower) || excludedNames.contains(lower) || excludedExtensions.contains(extension(lower));
}

// A file name as text, or nullopt when it cannot be written back byte for byte: not valid UTF-8, or
// holding a control character (Unicode Cc) or a character no name may contain.
std::optional<QString> nameText(QByteArrayView bytes) {
    // ConvertInitialBom: a leading U+FEFF is part of the name, not a marker to drop.
    QStringDecoder decoder(QStringDecoder::Utf8,
                           QStringDecoder::Flag::Stateless | QStringDecoder::Flag::ConvertInitialBom);
    QString text = decoder(bytes);
    if (decoder.hasError() || text.isEmpty())
        return std::nullopt;
    for (QChar c : std::as_const(text))
        if (c.category() == QChar::Other_Control || c == u'/')
            return std::nullopt;
    return text;
}

struct DirCloser {
    void operator()(DIR *dir) const { ::closedir(dir); }
};
using Directory = std::unique_ptr<DIR, DirCloser>;

constexpr int folderFlags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC;

// The visible names of an open folder, in directory order; the folder's own descriptor stays open. Each
// name counts as an entry of the scan as it is read: every name read is examined later, so the scan
// stops at the limit before a huge folder is read whole. hidden counts the names passed over.
QList<QByteArray> visibleNames(int fd, int &entries, int &hidden) {
    const int copy = ::dup(fd);
    if (copy < 0)
        throw SystemError::fromErrno(errno, QCoreApplication::translate("Tessaloom", "Couldn’t list a folder"));
    Directory dir(::fdopendir(copy));
    if (!dir) {
        ::close(copy);
        throw Problem(cannotList);
    }
    QList<QByteArray> names;
    for (;;) {
        errno = 0;
        const dirent *entry = ::readdir(dir.get());
        if (!entry) {
            if (errno != 0)
                throw Problem(cannotList);
            return names;
        }
        if (entry->d_name[0] == '.') { // hidden, and "." and ".."
            if (std::strcmp(entry->d_name, ".") != 0 && std::strcmp(entry->d_name, "..") != 0)
                ++hidden;
            continue;
        }
        if (++entries >= FolderSelection::entryLimit)
            throw Problem(smallerProject);
        names.append(QByteArray(entry->d_name));
    }
}

// The recursive listing, depth first in directory order, as a platform enumerator that skips hidden
// entries would yield it. Linux has no package directories (folders shown as one file), so every
// directory that is not excluded is entered. The walk keeps its own stack, so a tree of any depth
// within the entry limit is listed without deep recursion, and only the deepest few folders stay open:
// one passed over is opened again from an open ancestor, and must be the same folder.
class Scan {
public:
    explicit Scan(QString root) : root(std::move(root)) {}

    QList<FileChoice> files;
    FolderSelection::Skipped skipped;

    // Takes ownership of fd, the chosen folder.
    void run(int fd) {
        Frame top;
        top.fd = files::Descriptor(fd);
        identify(top);
        top.names = visibleNames(top.fd.get(), entries, skipped.hidden);
        stack.push_back(std::move(top));
        while (!stack.empty()) {
            Frame &current = stack.back();
            if (current.next == current.names.size()) {
                stack.pop_back();
                continue;
            }
            const QByteArray name = current.names[current.next++];
            entry(descriptor(stack.size() - 1), name);
        }
    }

private:
    // Folders kept open below the chosen one while the walk is inside them.
    static constexpr std::size_t keptOpen = 32;

    struct Frame {
        QByteArray name;      // in its parent; empty for the chosen folder
        QString text;         // the name as text, when nameable
        bool nameable = true; // every piece of the path from the root can be written back
        dev_t device = 0;
        ino_t inode = 0;
        files::Descriptor fd; // open for the chosen folder and the deepest few
        QList<QByteArray> names;
        qsizetype next = 0;
    };

    QString root;
    int entries = 0; // names read so far, each examined in turn
    std::vector<Frame> stack;

    static void identify(Frame &frame) {
        struct stat info {};
        if (::fstat(frame.fd.get(), &info) != 0)
            throw Problem(cannotList);
        frame.device = info.st_dev;
        frame.inode = info.st_ino;
    }

    // The path below the root of a name in the current folder, when everything on the way is nameable.
    QString pathOf(const QString &text) const {
        QString path;
        for (std::size_t k = 1; k < stack.size(); ++k)
            path += stack[k].text + u'/';
        return path + text;
    }

    // The open descriptor of the folder at index, opened again from its nearest open ancestor when the
    // walk had passed it over.
    int descriptor(std::size_t index) {
        if (stack[index].fd.valid())
            return stack[index].fd.get();
        std::size_t from = index;
        while (!stack[from].fd.valid())
            --from;                // the chosen folder's is always open
        files::Descriptor walking; // a folder on the way that is not kept, closed once its child is open
        int parent = stack[from].fd.get();
        for (std::size_t k = from + 1; k <= index; ++k) {
            files::Descriptor child(::openat(parent, stack[k].name.constData(), folderFlags));
            struct stat now {};
            // Moved or replaced while it was being listed.
            if (!child.valid() || ::fstat(child.get(), &now) != 0 || now.st_dev != stack[k].device ||
                now.st_ino != stack[k].inode)
                throw Problem(cannotList);
            if (index - k < keptOpen) {
                stack[k].fd = std::move(child);
                parent = stack[k].fd.get();
            } else {
                walking = std::move(child);
                parent = walking.get();
            }
        }
        return stack[index].fd.get();
    }

    void enter(int fd, const QByteArray &name, const std::optional<QString> &text, bool nameable) {
        Frame frame;
        frame.name = name;
        frame.text = text.value_or(QString());
        frame.nameable = nameable;
        frame.fd = files::Descriptor(fd);
        identify(frame);
        frame.names = visibleNames(frame.fd.get(), entries, skipped.hidden);
        stack.push_back(std::move(frame));
        if (stack.size() > keptOpen + 1)
            stack[stack.size() - 1 - keptOpen].fd = files::Descriptor();
    }

    void entry(int parent, const QByteArray &name) {
        const QString lower = QString::fromUtf8(name).toLower();
        const std::optional<QString> text = nameText(QByteArrayView(name));
        const bool childNameable = stack.back().nameable && text.has_value();

        struct stat info {};
        if (::fstatat(parent, name.constData(), &info, AT_SYMLINK_NOFOLLOW) != 0) {
            // Gone since the folder was read (a temporary file, say): passed over, as it is no longer there.
            if (errno == ENOENT || errno == ENOTDIR)
                return;
            throw SystemError::fromErrno(errno,
                                         root + u'/' + (childNameable ? pathOf(*text) : QString::fromUtf8(name)));
        }
        if (S_ISLNK(info.st_mode)) {
            ++skipped.links;
            return;
        }
        if (excluded(lower)) {
            ++skipped.excluded;
            return;
        }

        if (S_ISDIR(info.st_mode)) {
            int fd = ::openat(parent, name.constData(), folderFlags);
            if (fd < 0) {
                // A folder that cannot be entered (no permission, gone meanwhile) is passed over;
                // running out of descriptors or memory is not.
                if (errno == EACCES || errno == EPERM || errno == ENOENT || errno == ELOOP || errno == ENOTDIR) {
                    ++skipped.closedFolders;
                    return;
                }
                throw SystemError::fromErrno(errno,
                                             root + u'/' + (childNameable ? pathOf(*text) : QString::fromUtf8(name)));
            }
            enter(fd, name, text, childNameable);
            return;
        }
        if (!S_ISREG(info.st_mode)) {
            ++skipped.special;
            return;
        }
        if (info.st_nlink != 1) {
            ++skipped.hardLinked;
            return;
        }
        if (info.st_size > FolderSelection::fileBytes) {
            ++skipped.large;
            return;
        }
        if (!childNameable) {
            ++skipped.unnamed;
            return;
        }
        if (files.size() >= FolderSelection::fileLimit)
            throw Problem(smallerFolder);
        files.append(FileChoice{pathOf(*text), info});
    }
};

// The sort key of a path: the code points of its canonical composition.
QList<uint> pathKey(const QString &path) { return path.normalized(QString::NormalizationForm_C).toUcs4(); }

bool keyBefore(const QList<uint> &a, const QList<uint> &b) {
    return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end());
}

void verify(int fd, const struct stat &listed) {
    struct stat now {};
    bool same = ::fstat(fd, &now) == 0 && S_ISREG(now.st_mode) && now.st_nlink == 1 && now.st_dev == listed.st_dev &&
                now.st_ino == listed.st_ino && now.st_size == listed.st_size &&
                now.st_mtim.tv_sec == listed.st_mtim.tv_sec && now.st_mtim.tv_nsec == listed.st_mtim.tv_nsec;
    if (!same)
        throw Problem(fileChanged);
}

QString resolve(const QString &chosen) {
    std::unique_ptr<char, decltype(&std::free)> resolved(::realpath(files::encodedPath(chosen).constData(), nullptr),
                                                         &std::free);
    if (!resolved)
        throw Problem(cannotList);
    QStringDecoder decoder(QStringDecoder::Utf8,
                           QStringDecoder::Flag::Stateless | QStringDecoder::Flag::ConvertInitialBom);
    QString text = decoder(QByteArrayView(resolved.get()));
    if (decoder.hasError())
        throw Problem(cannotList);
    return text;
}

} // namespace

FolderSelection::FolderSelection(const QString &chosen) {
    const QString resolved = resolve(chosen);
    for (const QString &piece : resolved.split(u'/', Qt::SkipEmptyParts))
        if (secretLooking(piece.toLower()))
            throw Problem(folderOutsideSecrets);
    root = resolved;

    int fd = ::open(files::encodedPath(root).constData(), folderFlags);
    if (fd < 0)
        throw Problem(cannotList);
    Scan scan(root);
    scan.run(fd);
    skipped = scan.skipped;

    // Sort and compare by the code points of the canonical composition, so that one name in composed
    // and decomposed form cannot stand for two files.
    struct Keyed {
        QList<uint> key;
        FileChoice choice;
    };
    QList<Keyed> keyed;
    keyed.reserve(scan.files.size());
    QSet<QString> canonical;
    for (FileChoice &choice : scan.files) {
        const QString normal = choice.path.normalized(QString::NormalizationForm_C);
        if (canonical.contains(normal))
            throw Problem(ambiguousNames);
        canonical.insert(normal);
        keyed.append(Keyed{normal.toUcs4(), std::move(choice)});
    }
    std::sort(keyed.begin(), keyed.end(), [](const Keyed &a, const Keyed &b) { return keyBefore(a.key, b.key); });
    files.reserve(keyed.size());
    for (Keyed &k : keyed)
        files.append(std::move(k.choice));
}

QStringList sortedPaths(const QSet<QString> &paths) {
    QList<std::pair<QList<uint>, QString>> keyed;
    keyed.reserve(paths.size());
    for (const QString &path : paths)
        keyed.append({pathKey(path), path});
    std::sort(keyed.begin(), keyed.end(), [](const auto &a, const auto &b) {
        // Canonically equivalent paths (never both listed) keep a fixed order by their UTF-16 text.
        return keyBefore(a.first, b.first) || (a.first == b.first && a.second < b.second);
    });
    QStringList sorted;
    sorted.reserve(keyed.size());
    for (const auto &[key, path] : keyed)
        sorted.append(path);
    return sorted;
}

QStringList FolderSelection::folders() const {
    QSet<QString> found;
    for (const FileChoice &choice : files) {
        const QStringList pieces = choice.path.split(u'/', Qt::SkipEmptyParts);
        for (qsizetype k = pieces.size() - 1; k >= 1; --k)
            found.insert(pieces.first(k).join(u'/'));
    }
    return sortedPaths(found);
}

QSet<QString> FolderSelection::paths(const QString &prefix) const {
    QSet<QString> found;
    const QString inside = prefix + u'/';
    for (const FileChoice &choice : files)
        if (prefix.isEmpty() || choice.path.startsWith(inside))
            found.insert(choice.path);
    return found;
}

FolderSelection FolderSelection::with(QSet<QString> selection) const {
    FolderSelection copy = *this;
    copy.selected = std::move(selection);
    return copy;
}

SharedFile FolderSelection::read(const FileChoice &choice) const {
    files::Descriptor current(
        ::open(files::encodedPath(root).constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    if (!current.valid())
        throw Problem(folderUnavailable);

    const QStringList pieces = choice.path.split(u'/', Qt::SkipEmptyParts);
    if (pieces.isEmpty())
        throw Problem(pathChanged);
    for (qsizetype i = 0; i < pieces.size(); ++i) {
        const QString &piece = pieces[i];
        if (piece == u"."_s || piece == u".."_s)
            throw Problem(pathChanged);
        const bool last = i + 1 == pieces.size();
        const int flags = O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | (last ? 0 : O_DIRECTORY);
        files::Descriptor child(::openat(current.get(), piece.toUtf8().constData(), flags));
        if (!child.valid())
            throw Problem(pathChanged);
        current = std::move(child); // the parent is closed here
    }

    verify(current.get(), choice.info);
    const qsizetype size = qsizetype(choice.info.st_size);
    QByteArray content(size + 1, '\0');
    ssize_t got;
    do
        got = ::read(current.get(), content.data(), size_t(size + 1));
    while (got < 0 && errno == EINTR);
    if (got != size)
        throw Problem(fileChangedOrUnavailable);
    verify(current.get(), choice.info);
    content.truncate(size);
    return SharedFile{choice.path, content};
}

Content FolderSelection::bundle() const {
    QList<const FileChoice *> chosen;
    qint64 total = 0;
    for (const FileChoice &choice : files)
        if (selected.contains(choice.path)) {
            chosen.append(&choice);
            total += choice.info.st_size;
        }
    if (chosen.isEmpty() || total > fileBytes)
        throw Problem(snapshotSize);

    QList<SharedFile> shared;
    for (const FileChoice *choice : chosen)
        shared.append(read(*choice));

    QString name = QFileInfo(root).fileName();
    if (name.isEmpty())
        name = u"/"_s;
    // %1: the folder's name, %2: the number of files.
    Content content{
        QCoreApplication::translate("Tessaloom", "Files · %1 · %2").arg(name, QString::number(chosen.size())),
        SharedFile::text(shared)};
    try {
        (void)content.encoded();
    } catch (const Problem &) {
        throw Problem(snapshotEncoded);
    }
    return content;
}

QString SharedFile::text(const QList<SharedFile> &files) {
    json::Array list;
    list.reserve(files.size());
    for (const SharedFile &file : files)
        list.push_back(json::Object{{u"path"_s, file.path}, {u"data"_s, QString::fromLatin1(base64(file.data))}});
    return prefix + QString::fromUtf8(json::write(json::Value(std::move(list))));
}

std::optional<QList<SharedFile>> SharedFile::decode(const QString &text) {
    if (!text.startsWith(prefix))
        return std::nullopt;
    try {
        const json::Value value = json::parse(text.mid(prefix.size()).toUtf8());
        QList<SharedFile> files;
        for (const json::Value &element : value.toArray()) {
            const json::Object &object = element.toObject();
            const QString data = object.string(u"data"_s);
            std::optional<QByteArray> bytes = unbase64(data.toLatin1());
            if (!bytes)
                return std::nullopt;
            files.append(SharedFile{object.string(u"path"_s), std::move(*bytes)});
        }
        return files;
    } catch (const Failure &) {
        return std::nullopt;
    }
}

} // namespace tl
