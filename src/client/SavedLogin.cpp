// SPDX-License-Identifier: GPL-3.0-or-later
#include "SavedLogin.h"

#include "vault/Json.h"

namespace tl {

namespace {
// Converts the remembered login to and from a JSON object through one shared pair of member names;
// a missing session is left out when written, so it reads back as missing.
const QString deviceMember = QStringLiteral("device");
const QString sessionMember = QStringLiteral("session");
} // namespace

QByteArray SavedLogin::encoded() const {
    json::Object object{{deviceMember, device}};
    if (session)
        object.set(sessionMember, *session);
    return json::write(object);
}

SavedLogin SavedLogin::decode(QByteArrayView json) {
    const json::Object object = json::parseObject(json);
    return {object.string(deviceMember), object.optionalString(sessionMember)};
}

} // namespace tl
