// SPDX-License-Identifier: GPL-3.0-or-later
// The store index's file: what it verified of the folder, sealed, for the next process.
//
// Its content before sealing, in little-endian integers:
//   u32 format
//   u32 texts, each: u16 size, UTF-8 (the issuers and kinds the entries name)
//   u32 entries, each: u8 verdict (1 a revision, 0 no revision),
//                      u64 device, u64 inode, i64 size, i64 modified, i64 changed (ns),
//     a revision:      16 bytes item, i64 revision, u32 issuer text, u32 kind text, u32 size, UTF-8 title
//     no revision:     u16 size, the file's name
// A revision's file name is its sealed name; only settled entries are written.

#include "StoreIndex.h"

#include "Encoding.h"
#include "Files.h"
#include "Problem.h"
#include "Wipe.h"

#include <QtEndian>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <string>

using namespace Qt::Literals::StringLiterals;

namespace tl::store {

namespace {

// Raised with every change to the layout above: an index file of another format is not read.
constexpr quint32 indexFormat = 1;

// A larger file is never read as an index: far beyond what a store of a million files needs.
constexpr qsizetype largestIndex = 512 * 1024 * 1024;

constexpr qsizetype itemBytes = 16;
constexpr qsizetype issuerCharacters = 64;
constexpr std::size_t longestName = 255; // a file name's limit on Linux
constexpr unsigned indexMode = 0600;

constexpr quint8 noRevision = 0;
// A verdict and an identity, and the least that follows them: a name's size.
constexpr qsizetype smallestEntry = 1 + 5 * 8 + 2;
constexpr quint8 aRevision = 1;

template <typename T>
void put(QByteArray &out, T value) {
    const T little = qToLittleEndian(value);
    out.append(reinterpret_cast<const char *>(&little), sizeof little);
}

void putIdentity(QByteArray &out, const Identity &identity) {
    put(out, identity.device);
    put(out, identity.inode);
    put(out, identity.size);
    put(out, identity.modified);
    put(out, identity.changed);
}

// Reads the content from the front, every step checked against its end.
class Reader {
public:
    explicit Reader(QByteArrayView bytes) : rest(bytes) {}

    template <typename T>
    bool take(T &value) {
        if (rest.size() < qsizetype(sizeof value))
            return false;
        value = qFromLittleEndian<T>(rest.data());
        rest = rest.sliced(sizeof value);
        return true;
    }
    bool take(qsizetype size, QByteArrayView &bytes) {
        if (size < 0 || rest.size() < size)
            return false;
        bytes = rest.first(size);
        rest = rest.sliced(size);
        return true;
    }
    bool takeIdentity(Identity &identity) {
        return take(identity.device) && take(identity.inode) && take(identity.size) && take(identity.modified) &&
               take(identity.changed);
    }
    bool atEnd() const { return rest.isEmpty(); }
    qsizetype left() const { return rest.size(); }

private:
    QByteArrayView rest;
};

bool isLowerHex(QStringView text) {
    return std::all_of(text.begin(), text.end(),
                       [](QChar c) { return (c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f'); });
}

// What a text of the file may stand for.
struct Text {
    quint32 index = 0; // in the index's texts
    bool kind = false;
    bool issuer = false;
};

// A file name that no listing would skip as another kind of file, and that is not a path.
bool isPlainSealedName(std::string_view name) {
    return name.size() <= longestName && isSealedName(name) && name.find('/') == std::string_view::npos &&
           name.find('\0') == std::string_view::npos && !files::isFreshName(name);
}

bool writeAll(int fd, QByteArrayView bytes) {
    while (!bytes.isEmpty()) {
        const ssize_t n = ::write(fd, bytes.data(), size_t(bytes.size()));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        bytes = bytes.sliced(n);
    }
    return true;
}

} // namespace

QByteArray Index::encoded() const {
    QByteArray out;
    put(out, indexFormat);
    put(out, quint32(texts.size()));
    for (const QString &text : texts) {
        const QByteArray utf8 = text.toUtf8();
        put(out, quint16(utf8.size()));
        out.append(utf8);
    }
    const qsizetype countAt = out.size();
    put(out, quint32(0));
    quint32 count = 0;
    for (const Entry &entry : entries) {
        if (entry.gone || !entry.settled)
            continue;
        ++count;
        put(out, entry.isRevision ? aRevision : noRevision);
        putIdentity(out, entry.identity);
        if (entry.isRevision) {
            const Known &known = entry.known;
            out.append(QByteArray::fromHex(known.item.toLatin1()));
            put(out, known.revision);
            put(out, known.issuer);
            put(out, known.kind);
            const QByteArray title = titleOf(known).toUtf8();
            put(out, quint32(title.size()));
            out.append(title);
        } else {
            const std::string_view name = nameOf(entry);
            put(out, quint16(name.size()));
            out.append(name.data(), qsizetype(name.size()));
        }
    }
    qToLittleEndian(count, out.data() + countAt);
    return out;
}

bool Index::decode(QByteArrayView plain, const ShareItem &share) {
    Reader in(plain);
    quint32 format = 0, textCount = 0, count = 0;
    if (!in.take(format) || format != indexFormat || !in.take(textCount))
        return false;
    std::vector<Text> fileTexts;
    for (quint32 i = 0; i < textCount; ++i) {
        quint16 size = 0;
        QByteArrayView utf8;
        if (!in.take(size) || !in.take(size, utf8) || !utf8.isValidUtf8())
            return false;
        const QString text = QString::fromUtf8(utf8);
        fileTexts.push_back(Text{textIndex(text), text == kindCredential || text == kindNote,
                                 text.size() == issuerCharacters && isLowerHex(text)});
    }
    // Room for the entries only when the bytes can hold them: a count says nothing of its own.
    if (!in.take(count) || qsizetype(count) > in.left() / smallestEntry)
        return false;
    entries.reserve(count);
    rebuildSlots(count);
    std::string name;
    for (quint32 i = 0; i < count; ++i) {
        quint8 verdict = 0;
        Entry entry;
        if (!in.take(verdict) || !in.takeIdentity(entry.identity))
            return false;
        if (verdict == aRevision) {
            QByteArrayView item, title;
            Known known;
            quint32 titleSize = 0;
            if (!in.take(itemBytes, item) || !in.take(known.revision) || !in.take(known.issuer) ||
                !in.take(known.kind) || !in.take(titleSize) || titleSize > quint32(Content::maximumBytes) ||
                !in.take(qsizetype(titleSize), title) || !title.isValidUtf8())
                return false;
            if (known.revision <= 0 || known.issuer >= fileTexts.size() || !fileTexts[known.issuer].issuer ||
                known.kind >= fileTexts.size() || !fileTexts[known.kind].kind)
                return false;
            known.issuer = fileTexts[known.issuer].index;
            known.kind = fileTexts[known.kind].index;
            known.item = hex(item);
            if (share)
                known.item = share(known.item);
            keepTitle(known, QString::fromUtf8(title));
            name = sealedName(assetOf(known)).toStdString();
            entry.setRevision(std::move(known));
        } else if (verdict == noRevision) {
            quint16 size = 0;
            QByteArrayView bytes;
            if (!in.take(size) || !in.take(size, bytes))
                return false;
            name.assign(bytes.data(), std::size_t(bytes.size()));
            if (!isPlainSealedName(name))
                return false;
        } else {
            return false;
        }
        // An index file lists a name once.
        if (lookup(name))
            return false;
        entry.settled = true;
        add(name, std::move(entry));
    }
    // The next listing walks them in the order that the last one wrote them.
    ordered = entries.size();
    return in.atEnd();
}

bool Index::load(const QString &folder, const ShareItem &share) {
    const files::Descriptor dir(::open(files::encodedPath(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!dir.valid())
        return false;
    std::scoped_lock lock(walking, mutex);
    loaded = true;
    return loadAt(dir.get(), share);
}

bool Index::loadAt(int dir, const ShareItem &share) {
    if (!entries.empty())
        return false; // what save recorded first stays; the walk reads the rest
    const std::string name(indexName);
    const files::Descriptor file = files::openAt(dir, name.c_str());
    struct stat info {};
    QByteArray box;
    if (!file.valid() || ::fstat(file.get(), &info) != 0 || !files::readAll(file.get(), info, box, largestIndex))
        return false;
    std::optional<crypto::Secret> plain;
    try {
        if (auto opened = crypto::open(seal->key.bytes(), box, seal->context))
            plain.emplace(std::move(*opened));
    } catch (const Failure &) {
    }
    if (!plain)
        return false;
    if (!decode(plain->bytes(), share)) {
        clear();
        return false;
    }
    return true;
}

void Index::write(const QString &folder, const QByteArray &plain) const {
    QByteArray box;
    try {
        box = crypto::seal(seal->key.bytes(), plain, seal->context);
    } catch (const Failure &) {
        return;
    }
    // A file of its own, complete before it takes the index's name: a reader finds the last index or
    // this one, never a part of either. Not flushed: an index lost in a crash is only read anew.
    const QByteArray temporary = files::encodedPath(folder + u'/' + files::freshName());
    const QByteArray target = files::encodedPath(folder + u'/' + QLatin1StringView(indexName));
    const int fd = ::open(temporary.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, indexMode);
    if (fd < 0)
        return;
    bool written = writeAll(fd, box);
    written = ::close(fd) == 0 && written;
    if (!written || ::rename(temporary.constData(), target.constData()) != 0)
        ::unlink(temporary.constData());
}

} // namespace tl::store
