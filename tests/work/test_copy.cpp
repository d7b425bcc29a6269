// SPDX-License-Identifier: GPL-3.0-or-later
// Copying an item's value: a credential only after the owner approves, concealed, and cleared 30
// seconds later only while the clipboard still holds it; a note at once, to stay. The value never
// reaches the reveal state or the status line.

#include "WorkFixture.h"

#include "model/Copier.h"
#include "work/Copy.h"
#include "work/Items.h"

using namespace Qt::Literals::StringLiterals;

namespace tl {
namespace {

using test::failureOf;
using test::noFailure;
using Outcome = OwnerAuthMemory::Outcome;

// The default text of open(), and the text that status messages are searched for after a refused
// prompt.
const QString secretValue = u"hunter2-correct-horse"_s;

class CopyTest : public test::WorkFixture {
protected:
    // Optional because a vault can be opened only after the base SetUp has made the model and the
    // project.
    std::optional<Vault> vault;
    // Points into the model, so it must not be used once a test has reset the model.
    Copier *copier = nullptr;

    void SetUp() override {
        WorkFixture::SetUp();
        vault = openVault();
        copier = &model->copier();
    }
    ClipboardMemory &board() { return platform->board; }
    // No item id is passed on, so each call stores and reads a new item, even with the same kind
    // and text.
    void open(const QString &kind, const QString &text = secretValue) {
        read(*model, stored(*vault, kind, 1, {}, u"Router"_s, text));
    }
    // Gives the failure as text instead of throwing, so success and refusal are both checked by
    // comparing strings.
    QString copy() { return failureOf(copyValue(*model, {})); }
};

TEST_F(CopyTest, ACredentialIsCopiedConcealedAfterTheOwnerApproves) {
    open(kindCredential);
    EXPECT_EQ(copy(), noFailure);
    // Comparing the whole list also proves that the owner was asked exactly once.
    EXPECT_EQ(platform->auth.reasons, QStringList{copyReason});
    EXPECT_EQ(board().contents, secretValue);
    EXPECT_TRUE(board().concealed);
    EXPECT_EQ(model->message(), copiedCredentialText);
    EXPECT_FALSE(model->draft().reveal());
    EXPECT_FALSE(model->draft().dirty());
    EXPECT_TRUE(copier->pending());
}

TEST_F(CopyTest, ARefusedOrFailedPromptLeavesTheClipboardAsItWas) {
    open(kindCredential);
    // Something is on the clipboard beforehand, so that a copy that clears or overwrites it before
    // the approval would show.
    board().copyElsewhere(u"what the person had"_s);
    const struct {
        Outcome outcome;
        QString failure;
    } cases[] = {
        {Outcome::refuse, localAuthenticationText},
        {Outcome::cancel, ownerAuthCancelledText},
        {Outcome::fail, ownerAuthUnavailableText},
    };
    for (const auto &c : cases) {
        // Assigned anew in each round, so that an outcome from the round before cannot answer this
        // prompt.
        platform->auth.outcomes = {c.outcome};
        EXPECT_EQ(copy(), c.failure);
        EXPECT_EQ(board().contents, u"what the person had"_s);
        EXPECT_FALSE(copier->pending());
        EXPECT_FALSE(model->message().contains(secretValue));
    }
    EXPECT_EQ(board().clears, 0);
}

TEST_F(CopyTest, TheClipboardIsClearedAfter30SecondsOnlyWhileItHoldsTheCopy) {
    open(kindCredential);
    ASSERT_EQ(copy(), noFailure);
    // Time is the platform's own and moves only through advance(). At 29 seconds the value is
    // still there; the next second makes it 30 and the clipboard is cleared.
    platform->time.advance(copyLifetime - std::chrono::seconds(1));
    EXPECT_EQ(board().contents, secretValue);
    platform->time.advance(std::chrono::seconds(1));
    EXPECT_TRUE(board().contents.isEmpty());
    EXPECT_EQ(board().clears, 1);
    EXPECT_FALSE(copier->pending());

    // The person copies something else meanwhile: it stays.
    ASSERT_EQ(copy(), noFailure);
    // Ten seconds in, the other text replaces the credential; 30 more lead to second 40, well past
    // the moment the clearing was due. The count stays at 1, from the first half of the test.
    platform->time.advance(std::chrono::seconds(10));
    board().copyElsewhere(u"a link"_s);
    platform->time.advance(copyLifetime);
    EXPECT_EQ(board().contents, u"a link"_s);
    EXPECT_EQ(board().clears, 1);
    EXPECT_FALSE(copier->pending());
}

TEST_F(CopyTest, ALaterCopyTakesOverTheClearing) {
    open(kindCredential);
    ASSERT_EQ(copy(), noFailure);
    platform->time.advance(std::chrono::seconds(20));
    // The first copy would be cleared at second 30, this one at second 50. The checks below fall
    // on seconds 35 and 50, and a count of 1 shows that the first clearing was dropped and did not
    // run as well.
    ASSERT_EQ(copy(), noFailure);
    // The first copy's 30 seconds are up; the second's are not.
    platform->time.advance(std::chrono::seconds(15));
    EXPECT_EQ(board().contents, secretValue);
    platform->time.advance(std::chrono::seconds(15));
    EXPECT_TRUE(board().contents.isEmpty());
    EXPECT_EQ(board().clears, 1);
}

TEST_F(CopyTest, ANoteIsCopiedAtOnceAndStays) {
    open(kindNote, u"Meeting notes"_s);
    EXPECT_EQ(copy(), noFailure);
    EXPECT_TRUE(platform->auth.reasons.isEmpty());
    EXPECT_EQ(board().contents, u"Meeting notes"_s);
    EXPECT_FALSE(board().concealed);
    EXPECT_EQ(model->message(), copiedItemText);
    EXPECT_FALSE(copier->pending());
    // Twice the lifetime, so a clearing wrongly set up for a note would have run by now.
    platform->time.advance(copyLifetime * 2);
    EXPECT_EQ(board().contents, u"Meeting notes"_s);

    // A note copied over a pending credential: the note stays, the credential's clearing is off.
    open(kindCredential);
    ASSERT_EQ(copy(), noFailure);
    open(kindNote, u"Meeting notes"_s);
    ASSERT_EQ(copy(), noFailure);
    platform->time.advance(copyLifetime);
    EXPECT_EQ(board().contents, u"Meeting notes"_s);
    // The note alone would also survive a clearing that looks at the contents first; `pending` and
    // this count are what show whether one took place.
    EXPECT_EQ(board().clears, 0);
}

TEST_F(CopyTest, LockingAndClosingClearAPendingCopy) {
    open(kindCredential);
    ASSERT_EQ(copy(), noFailure);
    model->lock();
    EXPECT_TRUE(board().contents.isEmpty());
    EXPECT_FALSE(copier->pending());

    // Gives the model a vault again after the lock. open() goes on storing through the vault from
    // SetUp, which has the same project and key.
    openVault();
    open(kindCredential);
    ASSERT_EQ(copy(), noFailure);
    // The platform outlives the model, so the clipboard can still be read afterwards, but `copier`
    // cannot. The count of 2 is one clearing for the lock and one for this.
    model.reset();
    EXPECT_TRUE(board().contents.isEmpty());
    EXPECT_EQ(board().clears, 2);
}

TEST_F(CopyTest, NothingIsCopiedWhereNothingCan) {
    // An empty value: no prompt, nothing copied.
    editBody(*model, QString());
    // A credential, since a note would not prompt anyway: the empty list of reasons then shows
    // that the value is checked before the owner is asked.
    model->draft().setKind(kindCredential);
    EXPECT_EQ(copy(), nothingToCopyText);
    EXPECT_TRUE(platform->auth.reasons.isEmpty());

    // A clipboard that cannot be written: its error, nothing pending.
    open(kindCredential);
    board().failWrites = true;
    EXPECT_EQ(copy(), u"The clipboard could not be written."_s);
    EXPECT_FALSE(copier->pending());
    EXPECT_NE(model->message(), copiedCredentialText);
}

TEST_F(CopyTest, ThePromptCopiesWhatWasThereWhenItWasAskedFor) {
    open(kindCredential);
    // Runs while the prompt is open and changes the draft under it. If the value were read after
    // the approval, the owner would have approved one text and copied another.
    platform->auth.duringPrompt = [this] { editBody(*model, u"typed during the prompt"_s); };
    EXPECT_EQ(copy(), noFailure);
    EXPECT_EQ(board().contents, secretValue);
}

} // namespace
} // namespace tl
