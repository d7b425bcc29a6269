// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "Json.h"
#include "vault/Text.h"

#include <QByteArray>
#include <QHash>
#include <QString>

namespace tl {

inline const QString kindCredential = QStringLiteral("vault");
inline const QString kindNote = QStringLiteral("context");

// One revision of one item.
struct Asset {
    QString item;   // 32 lower-case hex
    QString kind;   // "vault" or "context"
    QString issuer; // 64 lower-case hex: the issuing device's signing key
    qint64 revision = 0;

    // "tl1|project|mode|item|kind|revision|issuer", after validating the asset.
    QString context(const QString &project, const QString &mode) const;
    // "item", "kind", "issuer", "revision", in that order.
    json::Object fields() const;
    // All four members required, and well formed (check); DecodeError otherwise.
    static Asset fromJson(const json::Object &object);
    // Throws DecodeError naming the member unless the item is 32 and the issuer 64 lower-case hex
    // characters, the kind is one of the two and the revision is 1 or more.
    void check() const;

    bool operator==(const Asset &) const = default;
};

size_t qHash(const Asset &asset, size_t seed = 0);

inline constexpr Text contentRule{QT_TRANSLATE_NOOP(
    "Tessaloom", "Supply a label and content. The encrypted pilot supports up to 40 KB before encryption.")};

// The plaintext of one revision.
struct Content {
    static constexpr qsizetype maximumBytes = 40000;

    QString title;
    QString text;

    // Compact JSON {"title","text"}; both non-empty and at most 40000 bytes, else Problem(contentRule).
    QByteArray encoded() const;
    static Content decode(QByteArrayView json); // both members required; DecodeError otherwise
    // Raises exactly where decode does, without building the text: for callers that only need to know.
    static void check(QByteArrayView json);
    // The same check, giving the title alone: for callers that show the title and must not keep the text.
    static QString titleOf(QByteArrayView json);

    bool operator==(const Content &) const = default;
};

} // namespace tl
