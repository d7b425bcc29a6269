// SPDX-License-Identifier: GPL-3.0-or-later
// Safety codes, pinned by values computed outside this code base:
//     printf 'Tessaloom/safety-code/v1' > input; printf '\x00\x01…\x1f' >> input; openssl dgst -sha256 input
// and the first 20 bytes of the digest read as four 5-byte big-endian numbers modulo 100000.

#include "vault/Encoding.h"
#include "vault/SafetyCode.h"

#include <gtest/gtest.h>

using namespace tl;
using namespace Qt::Literals::StringLiterals;

namespace {

// The bytes 0, 1, 2, … count - 1 in hex.
QString counting(int count) {
    QByteArray bytes;
    for (int i = 0; i < count; ++i)
        bytes.append(char(i));
    return hex(bytes);
}

TEST(SafetyCode, KnownValues) {
    // SHA-256 6021a61638 d935d253cb d06caf11c3 4b5345f8ab … over the label and the 32 bytes.
    EXPECT_EQ(safetyCode(counting(32)), u"93208 79691 10243 41771"_s);
    // SHA-256 f317e1db68 3ec4970e8f 523fddc2e1 27998079f8 …; the second group keeps its leading zero.
    EXPECT_EQ(safetyCode(counting(64)), u"30664 06351 16225 58424"_s);
    EXPECT_EQ(safetyCodeLine(counting(32)), u"Safety code 93208 79691 10243 41771"_s);
    EXPECT_STREQ(safetyCodeLabel, "Tessaloom/safety-code/v1");
}

TEST(SafetyCode, OnlyDeviceIdsAndSigningKeys) {
    const QString key = counting(32);
    const QString cases[] = {
        QString(),
        key.left(63),
        key + u'0',
        counting(48),  // neither length
        key.toUpper(), // hex is lower case
        key.left(63) + u'g',
        key.left(31) + u' ' + key.mid(32),
        u" "_s + key.left(63),
    };
    for (const QString &value : cases) {
        SCOPED_TRACE(value.toStdString());
        try {
            safetyCode(value);
            ADD_FAILURE() << "accepted";
        } catch (const Problem &problem) {
            EXPECT_EQ(problem.text(), checkKey);
        }
    }
}

TEST(SafetyCode, EveryCharacterCounts) {
    // A device ID and the signing key it begins with, and keys one character apart, all differ.
    const QString device = counting(64);
    const QString issuer = device.left(64);
    QString changed = issuer;
    changed[63] = u'e';
    EXPECT_NE(safetyCode(device), safetyCode(issuer));
    EXPECT_NE(safetyCode(issuer), safetyCode(changed));
    EXPECT_EQ(safetyCode(issuer).size(), 23);
}

} // namespace
