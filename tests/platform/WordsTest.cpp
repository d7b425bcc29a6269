// SPDX-License-Identifier: GPL-3.0-or-later
// The machine's and the key store's names in this system's words.

#include "platform/Words.h"

#include <gtest/gtest.h>

using namespace Qt::Literals::StringLiterals;

namespace {

// Checks tl::systemWords, which rewrites sentences naming another system's machine and key store
// into this system's words. Each Case pairs an input with the full sentence expected, and the
// suite below runs the one test body once for each pair.
struct Case {
    const char16_t *text;
    const char16_t *expected;
};

class SystemWords : public testing::TestWithParam<Case> {};

TEST_P(SystemWords, NameTheComputerAndTheKeyring) {
    EXPECT_EQ(tl::systemWords(GetParam().text), QString::fromUtf16(GetParam().expected));
}

// The rows show that context matters. "On Mac" gains "this", and "Keychain" becomes "The keyring"
// at the start of a sentence, even after another sentence, but "the keyring" in the middle of one.
// An empty text stays empty.
INSTANTIATE_TEST_SUITE_P(
    Texts, SystemWords,
    testing::Values(
        Case{u"Remember this Mac for 30 days", u"Remember this computer for 30 days"},
        Case{u"Project open. It locks when your Mac sleeps.", u"Project open. It locks when your computer sleeps."},
        Case{u"This Mac couldn’t open your saved key.", u"This computer couldn’t open your saved key."},
        Case{u"if you switch Macs or lose access", u"if you switch computers or lose access"},
        Case{u"On Mac", u"On this computer"}, Case{u"Keychain is unavailable.", u"The keyring is unavailable."},
        Case{u"Project open. Keychain couldn’t save your key.", u"Project open. The keyring couldn’t save your key."},
        Case{u"Remember my personal key in Keychain", u"Remember my personal key in the keyring"},
        Case{u"Remember on this Mac using Keychain", u"Remember on this computer using the keyring"},
        // Only whole words: other words that contain the name stay as they are.
        Case{u"Machine, MacBook, iMac and Keychains", u"Machine, MacBook, iMac and Keychains"}, Case{u"", u""}));

} // namespace
