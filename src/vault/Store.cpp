// The local sealed store: one create-only file per revision, never overwritten.

#include "Vault.h"

#include "Encoding.h"
#include "Files.h"
#include "VaultKeys.h"

#include <dirent.h>

#include <algorithm>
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

} // namespace

std::pair<QByteArray, Content> readStored(const Vault &vault, const Asset &asset) {
    LocalRecord record = LocalRecord::decode(files::read(vault.file(asset)));
    require(record.asset == asset);
    Content content = vault.open(asset, record.box);
    return {std::move(record.box), std::move(content)};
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

void Vault::save(const Asset &asset, const QByteArray &box) const {
    const Content fresh = open(asset, box);
    const QString target = file(asset);

    // The content of the stored copy of this revision; nullopt when it is missing or unreadable.
    auto stored = [&]() -> std::optional<Content> {
        try {
            return readStored(*this, asset).second;
        } catch (const Failure &) {
            return std::nullopt;
        }
    };

    if (files::exists(target)) {
        if (const auto existing = stored()) {
            // An equal copy makes the save a no-op; a different one is never replaced.
            require(*existing == fresh, twoCopies);
            return;
        }
        const QString aside = keys->folder + u'/' + files::freshName() + damagedSuffix;
        // ENOENT: another writer has moved it aside already.
        if (int error = files::moveNoReplace(target, aside); error && error != ENOENT)
            throw SystemError::fromErrno(error, u"Couldn’t move aside "_s + target);
    }

    if (files::publish(keys->folder, target, LocalRecord{asset, box}.encoded(), fileMode))
        return;
    // Another writer linked the same revision first: settle it as above, never replacing it.
    const auto existing = stored();
    require(existing && *existing == fresh, twoCopies);
}

} // namespace tl
