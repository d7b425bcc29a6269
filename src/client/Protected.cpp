// SPDX-License-Identifier: GPL-3.0-or-later
#include "Protected.h"

#include <QHash>
#include <QSet>

using namespace Qt::Literals::StringLiterals;

namespace tl {

namespace {

template <typename Record>
std::optional<QList<Record>> optionalList(const json::Object &object, const QString &name) {
    const json::Array *array = object.optionalArray(name);
    if (!array)
        return std::nullopt;
    QList<Record> records;
    records.reserve(qsizetype(array->size()));
    for (const auto &entry : *array)
        records.append(Record::fromJson(entry.toObject()));
    return records;
}

// A string that shares no storage with the one it copies.
QString ownCopy(const QString &text) { return QString(text.constData(), text.size()); }

} // namespace

Grant Grant::fromJson(const json::Object &object) {
    return {object.string(u"item"_s),      object.string(u"recipient"_s), object.string(u"device"_s),
            object.integer(u"received"_s), object.boolean(u"active"_s),   object.string(u"expires"_s)};
}

Backup Backup::fromJson(const json::Object &object) {
    return {object.string(u"item"_s), object.string(u"saved"_s), object.integer(u"revision"_s)};
}

Person Person::fromJson(const json::Object &object) {
    return {object.string(u"id"_s), object.string(u"email"_s), object.boolean(u"owner"_s)};
}

Exposure Exposure::fromJson(const json::Object &object) {
    return {object.string(u"item"_s), object.string(u"recipient"_s), object.string(u"device"_s),
            object.integer(u"revision"_s)};
}

Status Status::fromJson(const json::Object &object, const QList<Asset> &known) {
    Status status;
    status.person = object.string(u"person"_s);
    status.mode = object.string(u"mode"_s);
    status.owner = object.boolean(u"owner"_s);
    status.storageConfigured = object.boolean(u"storageConfigured"_s);
    status.assets = optionalList<Asset>(object, u"assets"_s);
    // A project's items share few issuers and two kinds: one copy of each, however many items. What
    // is kept is copied out of the parsed document, so that the document's memory, freed next, is one
    // free stretch that the allocator can reuse or give back instead of holes between kept strings.
    if (status.assets) {
        QHash<QStringView, const QString *> ids;
        if (!status.assets->isEmpty()) {
            ids.reserve(known.size());
            for (const Asset &asset : known)
                ids.insert(asset.item, &asset.item);
        }
        QSet<QString> shared;
        // Neighbours mostly share their issuer and kind: the previous asset's copy is tried first.
        const Asset *previous = nullptr;
        for (Asset &asset : *status.assets) {
            const QString *same = ids.value(asset.item);
            asset.item = same ? *same : ownCopy(asset.item);
            const auto share = [&shared](QString &text, const QString *before) {
                if (before && *before == text) {
                    text = *before;
                    return;
                }
                const auto found = shared.constFind(text);
                text = found != shared.constEnd() ? *found : *shared.insert(ownCopy(text));
            };
            share(asset.issuer, previous ? &previous->issuer : nullptr);
            share(asset.kind, previous ? &previous->kind : nullptr);
            previous = &asset;
        }
    }
    status.grants = optionalList<Grant>(object, u"grants"_s);
    status.backups = optionalList<Backup>(object, u"backups"_s);
    status.members = optionalList<Person>(object, u"members"_s);
    status.exposure = optionalList<Exposure>(object, u"exposure"_s);
    return status;
}

} // namespace tl
