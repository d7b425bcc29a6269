// SPDX-License-Identifier: GPL-3.0-or-later
// The texts that name the machine and its key store, in this system's words.

#include "platform/MachineTexts.h"

#include <gtest/gtest.h>

#include <QRegularExpression>

using namespace Qt::Literals::StringLiterals;

namespace {

// Checks that texts shown to people speak of the computer and the keyring. One test compares a
// table of texts with the exact sentences expected, and the other searches a wider list for whole
// words that belong to another system. Both convert tl::Text to QString first, so they judge the
// converted text and not its source. The texts in the table are also in the wider list.
struct Case {
    // A reference, so the table copies no text and the conversion to QString waits until the test
    // body runs.
    const tl::Text &text;
    const char16_t *expected;
};

// Placeholders stay unfilled: a text is expected to still hold its %1 here, since the test passes
// no values.
const Case cases[] = {
    {tl::rememberDaysText, u"Remember this computer for %1 days"},
    {tl::openLocksText, u"Project open. It locks when your computer sleeps."},
    {tl::savedKeyFailedText, u"This computer couldn’t open your saved key. Try again or use your recovery key."},
    {tl::keyOpensText, u"This secret key opens your project if you switch computers or lose access to this one. "
                       u"Copy it somewhere safe and label it “%1”."},
    {tl::onThisComputerText, u"On this computer"},
    {tl::keyStoreUnavailableText,
     u"The keyring is unavailable. You’ll need your saved key each time you open this project."},
    {tl::openKeyNotSavedText,
     u"Project open. The keyring couldn’t save your key. Use your saved recovery key next time."},
    {tl::rememberKeyText, u"Remember my personal key in the keyring"},
    {tl::rememberInKeyStoreText, u"Remember on this computer using the keyring"},
};

TEST(MachineTexts, NameTheComputerAndTheKeyring) {
    for (const Case &c : cases)
        EXPECT_EQ(QString(c.text), QString::fromUtf16(c.expected));
}

// No text of this build speaks of the machine or its key store in another system's words.
TEST(MachineTexts, NoneInAnotherSystemsWords) {
    // The list is kept by hand, so a new text about the machine is checked only once it is added
    // here.
    const tl::Text all[] = {
        tl::notRememberedText,       tl::savedHereText,           tl::openKeySavedText,    tl::openKeyNotSavedText,
        tl::openLocksText,           tl::unreadableFolderText,    tl::rememberKeyText,     tl::storeKeyReason,
        tl::storedKeyText,           tl::onThisComputerText,      tl::rememberDayText,     tl::rememberDaysText,
        tl::privateComputerText,     tl::setUpComputerText,       tl::firstKeyText,        tl::keyOpensText,
        tl::savedKeyFailedText,      tl::noSavedCopyText,         tl::useThisComputerText, tl::rememberInKeyStoreText,
        tl::keyStoreUnavailableText, tl::localTitleText,          tl::lockingNoteText,     tl::anotherComputerText,
        tl::draftBeforeSleepText,    tl::chooseExistingFolderText};
    // The word boundaries let "Machine" and "MacBook" pass while "Mac" and "Macs" are caught.
    const QRegularExpression other(u"\\b(Macs?|Keychain)\\b"_s);
    for (const tl::Text &text : all)
        EXPECT_FALSE(QString(text).contains(other)) << text.source();
}

} // namespace
