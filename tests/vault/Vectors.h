// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Reading the shared test vectors (tests/vectors) with the application's own JSON reader.

#include "vault/Json.h"

#include <QFile>
#include <QString>

#include <stdexcept>

namespace tl::test {

inline json::Object readVectors(const QString &relativePath) {
    QFile file(QStringLiteral(TL_VECTORS_DIR "/") + relativePath);
    if (!file.open(QIODevice::ReadOnly))
        throw std::runtime_error("cannot open test vectors: " + relativePath.toStdString());
    return json::parseObject(file.readAll());
}

// A hex member of a vector (the vectors are trusted, so the lenient Qt parser is enough).
inline QByteArray hexMember(const json::Object &object, const QString &name) {
    return QByteArray::fromHex(object.string(name).toLatin1());
}

} // namespace tl::test
