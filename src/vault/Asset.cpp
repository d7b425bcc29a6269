// SPDX-License-Identifier: GPL-3.0-or-later
#include "Asset.h"

#include "Encoding.h"

namespace tl {

namespace {

constexpr qsizetype itemBytes = 16;
constexpr qsizetype issuerBytes = 32;
const QString contextVersion = QStringLiteral("tl1");
constexpr QChar separator = u'|';

const QString itemKey = QStringLiteral("item");
const QString kindKey = QStringLiteral("kind");
const QString issuerKey = QStringLiteral("issuer");
const QString revisionKey = QStringLiteral("revision");
const QString titleKey = QStringLiteral("title");
const QString textKey = QStringLiteral("text");

} // namespace

QString Asset::context(const QString &project, const QString &mode) const {
    parseHex(item, itemBytes);
    parseHex(issuer, issuerBytes);
    require((kind == kindNote || kind == kindCredential) && revision > 0);
    return QStringList{contextVersion, project, mode, item, kind, QString::number(revision), issuer}.join(separator);
}

json::Object Asset::fields() const {
    return json::Object{{itemKey, item}, {kindKey, kind}, {issuerKey, issuer}, {revisionKey, revision}};
}

Asset Asset::fromJson(const json::Object &object) {
    return Asset{object.string(itemKey), object.string(kindKey), object.string(issuerKey), object.integer(revisionKey)};
}

size_t qHash(const Asset &asset, size_t seed) {
    return qHashMulti(seed, asset.item, asset.kind, asset.issuer, asset.revision);
}

QByteArray Content::encoded() const {
    QByteArray json = json::write(json::Object{{titleKey, title}, {textKey, text}});
    require(!title.isEmpty() && !text.isEmpty() && json.size() <= maximumBytes, contentRule);
    return json;
}

Content Content::decode(QByteArrayView json) {
    const json::Object object = json::parseObject(json);
    return Content{object.string(titleKey), object.string(textKey)};
}

void Content::check(QByteArrayView json) { titleOf(json); }

QString Content::titleOf(QByteArrayView json) {
    const auto [object, text] = json::parseObjectKeeping(json, textKey);
    QString title = object.string(titleKey);
    if (!text)
        object.string(textKey);
    return title;
}

} // namespace tl
