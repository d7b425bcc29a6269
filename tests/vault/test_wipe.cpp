// SPDX-License-Identifier: GPL-3.0-or-later
// Wiping secrets this code holds: the characters go in place when no one else shares them, and a
// holder that shares them keeps them intact.

#include "vault/Wipe.h"

#include <gtest/gtest.h>

#include <algorithm>

using namespace Qt::Literals::StringLiterals;

namespace tl {
namespace {

const QString key = u"00112233445566778899aabbccddeeff00112233445566778899aabbccddeeff"_s;

// The characters of an allocation that its holder still owns, though its size is now 0.
bool allZero(const QChar *data, qsizetype count) {
    return std::all_of(data, data + count, [](QChar c) { return c.unicode() == 0; });
}

TEST(Wipe, ZeroesTextThatNoOneSharesAndEmptiesIt) {
    QString only = key;
    only.detach();
    const QChar *characters = only.constData();
    wipe(only);
    EXPECT_TRUE(only.isEmpty());
    ASSERT_EQ(only.constData(), characters) << "the emptied holder keeps its zeroed allocation";
    EXPECT_TRUE(allZero(characters, key.size()));

    // What an earlier shortening left past the end goes too.
    QString shortened = key;
    shortened.detach();
    shortened.chop(32);
    const QChar *kept = shortened.constData();
    wipe(shortened);
    EXPECT_TRUE(allZero(kept, key.size()));
}

TEST(Wipe, LeavesSharedAndStaticTextToItsOtherHolders) {
    QString shared = key;
    const QString other = shared; // a widget's copy, say
    wipe(shared);
    EXPECT_TRUE(shared.isEmpty());
    EXPECT_EQ(other, key);

    QString literal = u"written into the program"_s; // static data: writing it would crash
    wipe(literal);
    EXPECT_TRUE(literal.isEmpty());

    QString none;
    wipe(none);
    EXPECT_TRUE(none.isEmpty());
}

TEST(Wipe, ZeroesBytesThatNoOneShares) {
    QByteArray only = key.toLatin1();
    const char *bytes = only.constData();
    wipe(only);
    EXPECT_TRUE(only.isEmpty());
    ASSERT_EQ(only.constData(), bytes);
    EXPECT_TRUE(std::all_of(bytes, bytes + key.size(), [](char c) { return c == 0; }));

    QByteArray shared = key.toLatin1();
    const QByteArray other = shared;
    wipe(shared);
    EXPECT_EQ(other, key.toLatin1());
}

TEST(Wipe, ReplacingAndLocalsLeaveTextThatIsStillHeldElsewhere) {
    QString member = key;
    member.detach();
    const QChar *old = member.constData();
    QString held = member; // the old value is still held here: replacing must leave it intact
    replaceWiping(member, u"next"_s);
    EXPECT_EQ(member, u"next"_s);
    EXPECT_EQ(held, key);
    EXPECT_EQ(held.constData(), old);

    const QString outer = key;
    {
        const SecretText local(outer);
        EXPECT_EQ(local.text(), key);
    }
    EXPECT_EQ(outer, key) << "a local that shares its text leaves it to its holder";
}

} // namespace
} // namespace tl
