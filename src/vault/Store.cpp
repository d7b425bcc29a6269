// SPDX-License-Identifier: GPL-3.0-or-later
// The local sealed store: one create-only file per revision, never overwritten.

#include "Store.h"

#include "Encoding.h"
#include "Files.h"
#include "VaultKeys.h"

#include <QCoreApplication>
#include <QHash>

#include <algorithm>
#include <cerrno>
#include <cstring>

using namespace Qt::Literals::StringLiterals;

namespace tl {

namespace {

const QString assetMember = u"asset"_s;
const QString boxMember = u"box"_s;

crypto::Secret localKey(const Vault::Keys &keys, const QString &ctx) {
    return crypto::Secret(keys.derivation.key(localLabel + ctx + u'|' + keys.person));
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

using store::sealedName;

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

Content Vault::stored(const Asset &asset) const { return readStored(*this, asset).second; }

namespace {

// The revision a sealed file named `name` holds, with its title; nullopt when the bytes are not a record
// of this store under its own name, or do not open to content.
std::optional<store::Verified> verified(const Vault &vault, const Vault::Keys &keys, std::string_view name,
                                        QByteArrayView bytes) {
    try {
        const LocalRecord record = LocalRecord::decode(bytes);
        const QString ctx = vault.context(record.asset);
        if (sealedName(record.asset).toUtf8() != QByteArrayView(name.data(), qsizetype(name.size())))
            return std::nullopt;
        // The plaintext is wiped as soon as the title is out of it.
        return store::Verified{record.asset,
                               Content::titleOf(plaintextOf(localKey(keys, ctx), record.box, utf(ctx)).bytes())};
    } catch (const Failure &) {
        return std::nullopt; // unreadable entries are not part of the store
    }
}

// The items a project announced, by value: the string of an announced item replaces an equal one, so that
// the two are one copy. The table is built the first time it is asked, and goes with it.
class AnnouncedItems {
public:
    explicit AnnouncedItems(const QList<Asset> &announced) : announced(announced) {}

    // The announced string equal to this item; the item itself when it was not announced.
    QString shared(const QString &item) {
        if (byItem.isEmpty())
            build();
        const QString *found = byItem.value(item);
        return found ? *found : item;
    }

private:
    void build() {
        byItem.reserve(announced.size());
        for (const Asset &asset : announced)
            byItem.insert(asset.item, &asset.item);
    }

    const QList<Asset> &announced;
    QHash<QStringView, const QString *> byItem; // views of the items of `announced`
};

} // namespace

QList<Asset> Vault::history() const { return history(QList<Asset>()); }

QList<Asset> Vault::history(const QList<Asset> &announced) const {
    AnnouncedItems items(announced);
    const auto verify = [&](std::string_view name, QByteArrayView bytes) {
        std::optional<store::Verified> revision = verified(*this, *keys, name, bytes);
        if (revision && !announced.isEmpty())
            revision->asset.item = items.shared(revision->asset.item);
        return revision;
    };
    store::ShareItem share;
    if (!announced.isEmpty())
        share = [&](const QString &item) { return items.shared(item); };
    return keys->index->history(keys->folder, verify, share);
}

std::optional<QString> Vault::title(const Asset &asset) const { return keys->index->title(asset); }

namespace store {

void save(const Vault &vault, const Asset &asset, const QByteArray &box, const MoveAside &moveAside) {
    const Content fresh = vault.open(asset, box);
    const QString target = vault.file(asset);
    store::Index &index = *VaultParts::of(vault).index;
    index.removeLeftovers(vault.folder());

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
        const QByteArray record = LocalRecord{asset, box}.encoded();
        if (files::publish(vault.folder(), target, record, fileMode)) {
            index.saved(vault.folder(), Verified{asset, fresh.title}, record);
            return;
        }
        // Another writer linked the same revision first: settle against its copy, never replacing it.
    }
    throw SystemError::fromErrno(EAGAIN, QCoreApplication::translate("Tessaloom", "Couldn’t save ") + target);
}

} // namespace store

void Vault::save(const Asset &asset, const QByteArray &box) const { store::save(*this, asset, box, files::moveAside); }

} // namespace tl
