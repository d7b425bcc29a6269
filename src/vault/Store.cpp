// The local sealed store: one create-only file per revision, never overwritten.

#include "Store.h"

#include "Encoding.h"
#include "Files.h"
#include "VaultKeys.h"

#include <dirent.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

using namespace Qt::Literals::StringLiterals;

namespace tl {

namespace {

const QString assetMember = u"asset"_s;
const QString boxMember = u"box"_s;

crypto::Secret localKey(const Vault::Keys &keys, const QString &ctx) {
    return crypto::Secret(derive(keys.root.bytes(), localLabel + ctx + u'|' + keys.person));
}

// The plaintext of a box, wiped when the last holder lets go.
crypto::Secret plaintextOf(const crypto::Secret &key, QByteArrayView box, const QByteArray &aad) {
    if (box.size() < boxOverhead)
        throw SystemError(notDecrypted);
    auto plain = crypto::open(key.bytes(), box, aad);
    if (!plain)
        throw SystemError(notDecrypted);
    return crypto::Secret(std::move(*plain));
}

Content openWith(const crypto::Secret &key, QByteArrayView box, const QByteArray &aad) {
    return Content::decode(plaintextOf(key, box, aad).bytes());
}

QString sealedName(const Asset &asset) { return asset.item + u'-' + QString::number(asset.revision) + sealedSuffix; }

struct DirCloser {
    void operator()(DIR *dir) const { ::closedir(dir); }
};

// Rounds of save before it gives up on a target name that other writers keep changing.
constexpr int saveRounds = 8;

std::pair<QByteArray, Content> openRecord(const Vault &vault, const Asset &asset, QByteArrayView bytes) {
    LocalRecord record = LocalRecord::decode(bytes);
    require(record.asset == asset);
    Content content = vault.open(asset, record.box);
    return {std::move(record.box), std::move(content)};
}

// The content of a stored copy of `asset`; nullopt when it is unreadable or not such a record.
std::optional<Content> storedContent(const Vault &vault, const Asset &asset, const std::optional<QByteArray> &bytes) {
    if (!bytes)
        return std::nullopt;
    try {
        return openRecord(vault, asset, *bytes).second;
    } catch (const Failure &) {
        return std::nullopt;
    }
}

} // namespace

std::pair<QByteArray, Content> readStored(const Vault &vault, const Asset &asset) {
    return openRecord(vault, asset, files::read(vault.file(asset)));
}

QByteArray LocalRecord::encoded() const {
    return json::write(json::Object{{assetMember, asset.fields()}, {boxMember, QString::fromLatin1(base64(box))}});
}

LocalRecord LocalRecord::decode(QByteArrayView text) {
    const auto [record, box] = json::parseObjectKeeping(text, boxMember);
    LocalRecord result{Asset::fromJson(record.object(assetMember)), {}};
    // A box with escapes goes through its text; Latin-1 keeps any non-ASCII character invalid.
    auto bytes = box ? unbase64(*box) : unbase64(record.string(boxMember).toLatin1());
    if (!bytes)
        throw DecodeError(boxMember);
    result.box = std::move(*bytes);
    return result;
}

QByteArray Vault::seal(const Asset &asset, const Content &content) const {
    const QString ctx = context(asset);
    const crypto::Secret key = localKey(*keys, ctx);
    const crypto::Secret plaintext(content.encoded());
    QByteArray box = crypto::seal(key.bytes(), plaintext.bytes(), utf(ctx));
    require(box.size() == plaintext.size() + boxOverhead, encryptionFailed);
    return box;
}

Content Vault::open(const Asset &asset, QByteArrayView box) const {
    const QString ctx = context(asset);
    return openWith(localKey(*keys, ctx), box, utf(ctx));
}

QString Vault::file(const Asset &asset) const {
    context(asset);
    return keys->folder + u'/' + sealedName(asset);
}

QByteArray Vault::local(const Asset &asset) const { return readStored(*this, asset).first; }

QList<Asset> Vault::history() const {
    const QByteArray path = files::encodedPath(keys->folder);
    std::unique_ptr<DIR, DirCloser> dir(::opendir(path.constData()));
    if (!dir)
        throw SystemError::fromErrno(errno, u"Couldn’t list "_s + keys->folder);
    const int fd = ::dirfd(dir.get());
    constexpr std::string_view suffix = ".sealed";

    QList<Asset> assets;
    for (;;) {
        errno = 0;
        const dirent *entry = ::readdir(dir.get());
        if (!entry) {
            if (errno != 0)
                throw SystemError::fromErrno(errno, u"Couldn’t list "_s + keys->folder);
            break;
        }
        const std::string_view name(entry->d_name);
        if (name.size() <= suffix.size() || !name.ends_with(suffix))
            continue;
        try {
            const auto bytes = files::readAt(fd, entry->d_name);
            if (!bytes)
                continue;
            const LocalRecord record = LocalRecord::decode(*bytes);
            const QString ctx = context(record.asset);
            if (QString::fromUtf8(name.data(), qsizetype(name.size())) != sealedName(record.asset))
                continue;
            // Listed revisions open to content; the content itself is not needed here.
            Content::check(plaintextOf(localKey(*keys, ctx), record.box, utf(ctx)).bytes());
            assets.append(record.asset);
        } catch (const Failure &) {
            // Unreadable entries are not part of the store.
        }
    }
    std::stable_sort(assets.begin(), assets.end(),
                     [](const Asset &a, const Asset &b) { return a.revision > b.revision; });
    return assets;
}

namespace store {

void save(const Vault &vault, const Asset &asset, const QByteArray &box, const MoveAside &moveAside) {
    const Content fresh = vault.open(asset, box);
    const QString target = vault.file(asset);

    // Each round settles against the one file found at the target name, judged from one descriptor.
    for (int round = 0; round < saveRounds; ++round) {
        if (const auto existing = files::judge(target)) {
            if (const auto content = storedContent(vault, asset, existing->bytes)) {
                // An equal copy makes the save a no-op; a different one is never replaced.
                require(*content == fresh, twoCopies);
                return;
            }
            const QString aside = vault.folder() + u'/' + files::freshName() + damagedSuffix;
            // other: another writer replaced the damaged copy meanwhile; what it left is judged anew.
            if (moveAside(target, aside, existing->id) == files::Aside::other)
                continue;
        }
        if (files::publish(vault.folder(), target, LocalRecord{asset, box}.encoded(), fileMode))
            return;
        // Another writer linked the same revision first: settle against its copy, never replacing it.
    }
    throw SystemError::fromErrno(EAGAIN, u"Couldn’t save "_s + target);
}

} // namespace store

void Vault::save(const Asset &asset, const QByteArray &box) const { store::save(*this, asset, box, files::moveAside); }

} // namespace tl
