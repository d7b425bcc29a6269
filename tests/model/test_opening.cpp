// SPDX-License-Identifier: GPL-3.0-or-later
// The open-project flow: its initial stage, the generated key and the key material of each stage.

#include "ProblemText.h"

#include "model/Opening.h"
#include "vault/Encoding.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace tl {
namespace {

using namespace Qt::Literals::StringLiterals;
using Stage = Opening::Stage;
using Availability = Keys::Availability;

// Follows one Opening record from its first stage to the 32 bytes of key material it yields. The
// constructor's three facts choose the stage, and generate, recover and reset move between stages.
// The material function then either returns the key for the current stage or throws the text that
// tells the person what is missing. The sample key has 64 hex digits, two for each byte, and
// contains letters, so changing its case gives a different text for the same key.
const QString key = u"00112233445566778899aabbccddeeff00112233445566778899aabbccddeeff"_s;

using test::problemText;

TEST(OpeningTest, InitialStage) {
    struct Case {
        bool local, backed;
        Availability saved;
        Stage stage;
    };
    // A stored key wins over everything and gives the device stage, even with a local copy.
    // Otherwise a local copy or a backup leads to recover, and only when there is neither does the
    // flow begin at start.
    const Case cases[] = {
        {false, false, Availability::unavailable, Stage::start},  {false, false, Availability::missing, Stage::start},
        {false, false, Availability::stored, Stage::device},      {true, false, Availability::missing, Stage::recover},
        {false, true, Availability::unavailable, Stage::recover}, {true, true, Availability::stored, Stage::device},
    };
    for (const Case &c : cases) {
        const Opening opening(c.local, c.backed, c.saved);
        EXPECT_EQ(opening.stage, c.stage) << c.local << c.backed << int(c.saved);
        // Typing the key twice is needed when there is neither a local copy nor a backup, which
        // holds even if the device has a stored key.
        EXPECT_EQ(opening.needsConfirmation(), !(c.local || c.backed));
        EXPECT_TRUE(opening.remember);
        EXPECT_FALSE(opening.accessed || opening.savedCopy);
    }
}

TEST(OpeningTest, GenerateOnlyOnAFirstVisit) {
    Opening first;
    first.generate();
    EXPECT_EQ(first.stage, Stage::save);
    EXPECT_EQ(first.generated.size(), 64);
    // Parsing the text and writing it out again must give the same text, so the generated key is
    // valid hex in the form that hex() writes.
    EXPECT_EQ(first.generated, hex(parseHex(first.generated, 32)));
    Opening again;
    again.generate();
    EXPECT_NE(again.generated, first.generated);

    // The last entry has already generated its key: a second call must not replace one that the
    // person may have written down.
    const Opening refused[] = {Opening(true, false, Availability::missing), Opening(false, true, Availability::missing),
                               Opening(false, false, Availability::stored), first};
    for (Opening opening : refused) {
        // The comparison covers the whole record, so a refusal may not leave even a partial change
        // behind.
        const Opening before = opening;
        EXPECT_EQ(problemText([&] { opening.generate(); }), useSavedKey);
        EXPECT_EQ(opening, before);
    }
}

TEST(OpeningTest, RecoverAndReset) {
    Opening device(false, false, Availability::stored);
    device.recover();
    EXPECT_EQ(device.stage, Stage::recover);
    device.entered = key;
    device.remember = false;
    device.reset();
    // Reset goes back to the stage the constructor chose, here device and not start, so the record
    // has to remember the facts it was built from.
    EXPECT_EQ(device, Opening(false, false, Availability::stored));

    Opening saving;
    saving.generate();
    saving.accessed = saving.savedCopy = true;
    saving.recover();
    EXPECT_EQ(saving.stage, Stage::save) << "recover does nothing while saving";
    saving.reset();
    EXPECT_EQ(saving, Opening());
    EXPECT_TRUE(saving.generated.isEmpty());
}

TEST(OpeningTest, MaterialOfTheRecoverStage) {
    struct Case {
        const char *name;
        bool verified;
        QString entered, repeat;
        QString problem; // empty: accepted
    };
    const QString upper = key.toUpper();
    // Outer white space and case are forgiven, but a space inside makes 65 characters and is
    // refused. The length is judged before the digits: 62 digits and an emoji fill 64 code units
    // but count as 63 characters, so the text is called incomplete. With CR LF inside, 32 + 1 + 31
    // = 64 characters pass that test and fail as hex.
    const Case cases[] = {
        {"plain", true, key, {}, {}},
        {"spaces, line break, upper case", true, u"  "_s + upper + u"\n"_s, {}, {}},
        {"space inside", true, key.left(32) + u" "_s + key.mid(32), {}, pasteAllCharacters},
        {"63 characters", true, key.left(63), {}, pasteAllCharacters},
        {"a g inside", true, key.left(63) + u"g"_s, {}, checkKey},
        // Counted as the person sees them: an emoji, a letter with a combining accent and a line break
        // of two code units are one character each.
        {"63 and an emoji", true, key.left(63) + u"😀"_s, {}, checkKey},
        {"62 and an emoji", true, key.left(62) + u"😀"_s, {}, pasteAllCharacters},
        {"63 and a combining accent", true, key.left(63) + u"e\u0301"_s, {}, checkKey},
        {"63 and CR LF inside", true, key.left(32) + u"\r\n"_s + key.mid(32, 31), {}, checkKey},
        {"confirmed in other case", false, key, u" "_s + upper + u"\r\n"_s, {}},
        {"entries differ", false, key, key.left(63) + u"0"_s, entriesDiffer},
        {"confirmation missing", false, key, {}, entriesDiffer},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The verified flag is passed as the local copy, which switches the confirmation off;
        // without it the repeated entry must yield the same key.
        Opening opening(c.verified, false, Availability::missing);
        // An unverified record begins at start and would refuse to give any material, so it is
        // moved to the recover stage first.
        opening.recover();
        opening.entered = c.entered;
        opening.repeatEntry = c.repeat;
        if (c.problem.isEmpty())
            EXPECT_EQ(opening.material(), parseHex(key, 32));
        else
            EXPECT_EQ(problemText([&] { opening.material(); }), c.problem);
    }
}

TEST(OpeningTest, MaterialOfTheOtherStages) {
    Opening saving;
    saving.generate();
    EXPECT_EQ(problemText([&] { saving.material(); }), saveKeyFirst);
    // Each flag is set on its own step, to show that the generated key is released only when both
    // are true.
    saving.savedCopy = true;
    EXPECT_EQ(problemText([&] { saving.material(); }), saveKeyFirst) << "savedCopy alone is not enough";
    saving.accessed = true;
    EXPECT_EQ(hex(saving.material()), saving.generated);

    EXPECT_EQ(problemText([] { Opening().material(); }), chooseHowToOpen);
    EXPECT_EQ(problemText([] { Opening(false, false, Availability::stored).material(); }), chooseHowToOpen);
}

// The key texts are the root key in hex. Reset zeroes them in place; the emptied texts keep their
// allocations until they are released, which is what lets this test look at them.
TEST(OpeningTest, ResetWipesTheKeyTexts) {
    Opening saving;
    saving.generate();
    // Detaching gives the text a buffer of its own, so the pointer taken below refers to memory
    // that no other string shares.
    saving.generated.detach();
    // Changing the case builds a new text. Assigning the constant itself would share its buffer,
    // and the check would then look at the constant's memory.
    saving.entered = QString(key).toUpper();
    saving.repeatEntry = QString(key).toUpper();
    // The addresses are taken through constData because a mutable access could detach and move the
    // text.
    const QChar *texts[] = {saving.generated.constData(), saving.entered.constData(), saving.repeatEntry.constData()};
    saving.reset();
    EXPECT_TRUE(saving.generated.isEmpty() && saving.entered.isEmpty() && saving.repeatEntry.isEmpty());
    for (const QChar *text : texts)
        EXPECT_TRUE(std::all_of(text, text + key.size(), [](QChar c) { return c.unicode() == 0; }));
}

// Copies of the record share their texts: the one that goes or is overwritten leaves the other's intact,
// and reading the key material leaves the entries as typed.
TEST(OpeningTest, CopiesAndMaterialLeaveTheKeyTextsOfOthers) {
    Opening typed(true, false, Availability::missing);
    typed.recover();
    typed.entered = QString(key).toUpper();
    {
        // Each record in this block starts out sharing the typed text. One is simply destroyed,
        // the others are overwritten by an empty record; a wipe that wrote into the shared buffer
        // would turn typed.entered into zeros.
        const Opening copy = typed;
        Opening overwritten = typed;
        overwritten = Opening();
        Opening moved = Opening(typed);
        moved = Opening();
    }
    EXPECT_EQ(typed.entered, key.toUpper());

    // The entries cover input that material accepts unchanged, input it has to normalise, and one
    // of 63 characters that it refuses. The refusal is swallowed, since only the untouched entry
    // matters here.
    for (const QString &entry : {key, key.toUpper(), u" "_s + key + u"\n"_s, key.left(63)}) {
        typed.entered = entry;
        try {
            typed.material();
        } catch (const Problem &) {
        }
        EXPECT_EQ(typed.entered, entry);
    }
    // With neither a local copy nor a backup both entries are read and compared, so this covers
    // the repeated one as well. Both share their buffer with the constant key.
    Opening confirming(false, false, Availability::missing);
    confirming.recover();
    confirming.entered = key;
    confirming.repeatEntry = key;
    EXPECT_EQ(confirming.material(), parseHex(key, 32));
    EXPECT_EQ(confirming.entered, key);
    EXPECT_EQ(confirming.repeatEntry, key);
}

} // namespace
} // namespace tl
