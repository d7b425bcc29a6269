// SPDX-License-Identifier: GPL-3.0-or-later
#include "Asset.h"

#include "Encoding.h"
#include "Text.h"

#include <algorithm>

namespace tl {

namespace {

// Converts assets and contents to and from JSON, and joins an asset's members into one context
// string. Data read from JSON is checked by check(), which throws DecodeError, while context() and
// encoded() test values through require() before giving output. Sizes here count raw bytes; the
// hex text is twice as long.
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
    // Called for its checks alone. Hex has no separator in it, so these members cannot shift the
    // fields after them.
    parseHex(item, itemBytes);
    parseHex(issuer, issuerBytes);
    require((kind == kindNote || kind == kindCredential) && revision > 0);
    return QStringList{contextVersion, project, mode, item, kind, QString::number(revision), issuer}.join(separator);
}

json::Object Asset::fields() const {
    return json::Object{{itemKey, item}, {kindKey, kind}, {issuerKey, issuer}, {revisionKey, revision}};
}

namespace {

bool lowerHex(const QString &text, qsizetype bytes) {
    return text.size() == 2 * bytes && std::all_of(text.begin(), text.end(), [](QChar c) {
               return (c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f');
           });
}

// The detail of a decode error, as the JSON reader's are.
DecodeError badMember(const QString &name) {
    // arg() fills both markers, giving “revision” is not a valid revision.
    return DecodeError(QStringLiteral("“%1” is not a valid %1").arg(name)); // untranslated: a decode error's detail
}

} // namespace

Asset Asset::fromJson(const json::Object &object) {
    Asset asset{object.string(itemKey), object.string(kindKey), object.string(issuerKey), object.integer(revisionKey)};
    asset.check();
    return asset;
}

void Asset::check() const {
    if (!lowerHex(item, itemBytes))
        throw badMember(itemKey);
    if (kind != kindNote && kind != kindCredential)
        throw badMember(kindKey);
    if (!lowerHex(issuer, issuerBytes))
        throw badMember(issuerKey);
    if (revision < 1)
        throw badMember(revisionKey);
}

size_t qHash(const Asset &asset, size_t seed) {
    // Hashes the same four members that operator== compares, so equal assets hash alike; a new
    // member belongs in both.
    return qHashMulti(seed, asset.item, asset.kind, asset.issuer, asset.revision);
}

QByteArray Content::encoded() const {
    QByteArray json = json::write(json::Object{{titleKey, title}, {textKey, text}});
    // The limit applies to the written JSON, so keys, quotes and escapes count too: compact
    // framing alone takes 22 bytes.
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
    // Called only for the error it raises. The title is read first, as in decode(), so the same
    // member is reported.
    if (!text)
        object.string(textKey);
    return title;
}

} // namespace tl
