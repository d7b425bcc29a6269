// SPDX-License-Identifier: GPL-3.0-or-later
#include "SafetyCode.h"

#include "Crypto.h"
#include "Encoding.h"

namespace tl {

namespace {
constexpr qsizetype signingKeyBytes = 32;
constexpr qsizetype deviceBytes = 64;
constexpr int groups = 4;
constexpr int groupBytes = 5;
constexpr quint64 groupModulus = 100000;
constexpr int groupDigits = 5;
} // namespace

QString safetyCode(const QString &value) {
    // Only the length picks the kind: 128 characters mean 64 bytes, and any other length is left
    // for parseHex to judge as 32.
    const qsizetype bytes = value.size() == 2 * deviceBytes ? deviceBytes : signingKeyBytes;
    const QByteArray decoded = parseHex(value, bytes);
    // QByteArray stops at the label's terminating zero, which is therefore not hashed.
    const QByteArray digest = crypto::sha256(QByteArray(safetyCodeLabel) + decoded);
    QString code;
    for (int group = 0; group < groups; ++group) {
        quint64 number = 0;
        for (int at = 0; at < groupBytes; ++at)
            number = (number << 8) | quint8(digest[group * groupBytes + at]);
        if (group > 0)
            code += u' ';
        // Zero padding keeps the width fixed: bytes 00 00 01 86 A1 make 100001, which leaves 1 and
        // is written "00001".
        code += QStringLiteral("%1").arg(number % groupModulus, groupDigits, 10, QLatin1Char('0'));
    }
    return code;
}

QString safetyCodeLine(const QString &value) { return safetyCodePrefix + safetyCode(value); }

} // namespace tl
