// SPDX-License-Identifier: GPL-3.0-or-later
// A generated password fills the draft as typing would, and goes nowhere else: not the status line,
// not the reveal state, not a diagnostic message.

#include "WorkFixture.h"

#include "work/Generate.h"
#include "work/Items.h"

#include <QtGlobal>

using namespace Qt::Literals::StringLiterals;

namespace tl {
namespace {

// Fills a draft with twenty generated passwords while a temporary Qt message handler records log
// output, then checks that no password shows in the status message, the reveal flag or a recorded
// line. A Qt message handler is a plain function without state of its own, so it reaches the
// test's local list through this pointer; while it is null, messages are dropped.
QStringList *captured = nullptr;

void capture(QtMsgType, const QMessageLogContext &, const QString &message) {
    if (captured)
        captured->append(message);
}

class GenerateTest : public test::WorkFixture {};

TEST_F(GenerateTest, FillsTheDraftAsTypingWouldAndNowhereElse) {
    QStringList messages;
    captured = &messages;
    const QtMessageHandler previous = qInstallMessageHandler(capture);
    model->draft().setKind(kindCredential);
    editTitle(*model, u"Router"_s);
    // Editing the title marked the draft as edited, so the flag is cleared to let the later check
    // show that filling sets it.
    model->draft().setDirty(false);
    QStringList generated;
    for (int i = 0; i < 20; ++i) {
        fillPassword(*model, PasswordOptions{});
        generated.append(model->draft().body());
    }
    const PasswordOptions tooShort{4};
    EXPECT_THROW(fillPassword(*model, tooShort), Problem);
    qInstallMessageHandler(previous);
    captured = nullptr;

    EXPECT_TRUE(model->draft().dirty());
    EXPECT_EQ(model->draft().title(), u"Router"_s);
    EXPECT_EQ(model->draft().body(), generated.last()) << "a refused length changes nothing";
    EXPECT_FALSE(model->draft().reveal());
    // A repeated password would make the set smaller than the list.
    EXPECT_EQ(QSet<QString>(generated.begin(), generated.end()).size(), generated.size());
    for (const QString &password : generated) {
        EXPECT_EQ(password.size(), passwordDefaultLength);
        EXPECT_FALSE(model->message().contains(password));
        for (const QString &message : messages)
            EXPECT_FALSE(message.contains(password));
    }
    EXPECT_EQ(strengthText(PasswordOptions{}), u"Strength: 130 bits"_s);
    // Ten possible characters in eight places make 8 × log2(10), about 26.6 bits; the text drops
    // the fraction.
    EXPECT_EQ(strengthText(PasswordOptions{8, false, false, true, false}), u"Strength: 26 bits"_s);
}

} // namespace
} // namespace tl
