// SPDX-License-Identifier: GPL-3.0-or-later
// The sealed-file record, as read from the local store: decoding agrees with a plain full parse and
// round-trips; alice's vault opens it or refuses it; as a .sealed file in her folder, history() lists it
// only when it opens there.

#include "Check.h"
#include "Vaults.h"

#include "vault/Encoding.h"
#include "vault/Json.h"

#include <QFile>
#include <QRegularExpression>

#include <cstddef>
#include <cstdint>
#include <optional>

using namespace tl;
using namespace Qt::Literals::StringLiterals;

namespace {

// The record as the format describes it, without the member-keeping shortcut.
std::optional<LocalRecord> plainly(QByteArrayView text) {
    try {
        const json::Object object = json::parseObject(text);
        const auto box = unbase64(object.string(u"box"_s).toLatin1());
        if (!box)
            return std::nullopt;
        return LocalRecord{Asset::fromJson(object.object(u"asset"_s)), *box};
    } catch (const DecodeError &) {
        return std::nullopt;
    }
}

std::optional<Content> opened(const Vault &vault, const Asset &asset, QByteArrayView box) {
    try {
        return vault.open(asset, box);
    } catch (const Failure &) {
        return std::nullopt;
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    const QByteArrayView text(data, qsizetype(size));
    const fuzz::Vaults &fixed = fuzz::vaults();

    std::optional<LocalRecord> record;
    try {
        record = LocalRecord::decode(text);
    } catch (const DecodeError &) {
    }
    const std::optional<LocalRecord> expected = plainly(text);
    FUZZ_CHECK(record.has_value() == expected.has_value());
    if (record) {
        FUZZ_CHECK(*record == *expected);
        FUZZ_CHECK(LocalRecord::decode(record->encoded()) == *record);
        opened(fixed.alice, record->asset, record->box);
    }

    // The name the store gives this record; any other .sealed name is never listed.
    static const QRegularExpression item(u"^[0-9a-f]{32}$"_s);
    const QString name = record && item.match(record->asset.item).hasMatch()
                             ? record->asset.item + u'-' + QString::number(record->asset.revision) + u".sealed"_s
                             : u"0-1.sealed"_s;
    const QString path = fixed.alice.folder() + u'/' + name;
    {
        QFile file(path);
        FUZZ_CHECK(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        FUZZ_CHECK(file.write(text.data(), text.size()) == text.size());
    }
    const QList<Asset> listed = fixed.alice.history();
    QFile::remove(path);
    FUZZ_CHECK(listed.size() <= 1);
    if (!listed.isEmpty()) {
        FUZZ_CHECK(record && listed.first() == record->asset);
        FUZZ_CHECK(opened(fixed.alice, record->asset, record->box).has_value());
    }
    return 0;
}
