// SPDX-License-Identifier: GPL-3.0-or-later
// The sign-in screen: its two faces with a real authenticator code, the remembered computer, the resume
// at launch, "Back to sign in", the days label, the busy rule and the links.

#include "ScreenFixture.h"

#include "platform/MachineTexts.h"
#include "screens/signin/SignIn.h"

#include <QCheckBox>
#include <QLabel>
#include <QTest>

using namespace Qt::Literals::StringLiterals;

namespace tl::test {
namespace {

using screens::Desk;
using screens::rememberLabel;

// Types into and clicks the sign-in screen as a person would, then compares what the widgets show
// with what the model's form, message and session hold. The password step and the code step are
// two faces of one screen, and the form's challenge decides which is up. Steps that send a request
// are followed by settle(), because widgets of the next step are looked up right after it. Where a
// test is about drawing alone, the form, the message or the busy state is set directly. A
// remembered login is tried by signing out in the same window, or by restart(), which gives a
// second window to go on with.
class SignInScreen : public ScreenTest {};

// Both faces share this heading label, so its text tells the steps apart. The result of the lookup
// is read at once, so call this only while the sign-in screen exists.
QString title(const Window &window) { return window.root().findChild<QLabel *>(u"signInTitle"_s)->text(); }

TEST_F(SignInScreen, PasswordThenCodeReachesProjectHome) {
    Window &person = window();
    EXPECT_EQ(person.root().screen(), Desk::Screen::signIn);
    EXPECT_EQ(title(person), u"Sign in to Tessaloom"_s);
    // The set-up link depends on the form's needsSetup, which a fresh form does not have set.
    EXPECT_FALSE(person.shows(u"Set up your authenticator online"_s));
    shot(person, u"password"_s);

    person.type(u"Email"_s, person.email());
    person.type(u"Password"_s, screenPassword);
    EXPECT_EQ(person.m().form().email(), person.email());
    shot(person, u"password-typed"_s);
    // Return is the face's default action.
    QTest::keyClick(person.find<QLineEdit>(u"Password"_s), Qt::Key_Return);
    // Fatal, because the lines below look up widgets of the code step and read through the
    // pointers they get.
    ASSERT_TRUE(person.settle());

    EXPECT_EQ(title(person), u"Verify your sign-in"_s);
    EXPECT_EQ(person.m().message(), enterCodeText);
    // The password is used up once the challenge is there, so the form must not carry it through
    // the code step.
    EXPECT_TRUE(person.m().form().password().isEmpty());
    EXPECT_FALSE(person.shows(u"Email"_s));
    // The address is now a label to read: no "Email" field is shown any more, and the address
    // itself finds a QLabel.
    EXPECT_EQ(person.find<QLabel>(person.email())->text(), person.email());
    EXPECT_TRUE(person.shows(u"Remember this computer for 30 days"_s));
    EXPECT_TRUE(person.shows(u"Only choose this on a private computer."_s));
    shot(person, u"code"_s);

    // Five digits, one short: the answer is sixDigitsText, the field is emptied, and the step
    // stays up so that a full code can be typed next.
    person.type(u"Authenticator code"_s, u"12345"_s);
    ASSERT_TRUE(person.click(u"Verify and sign in"_s));
    ASSERT_TRUE(person.settle());
    EXPECT_EQ(person.m().message(), sixDigitsText);
    EXPECT_TRUE(person.find<QLineEdit>(u"Authenticator code"_s)->text().isEmpty());
    shot(person, u"code-malformed"_s);

    // The code is asked of the service just before it is typed, so the test carries no fixed code
    // of its own.
    person.type(u"Authenticator code"_s, service->code(person.email()));
    QTest::keyClick(person.find<QLineEdit>(u"Authenticator code"_s), Qt::Key_Return);
    ASSERT_TRUE(person.settle());
    ASSERT_TRUE(person.m().session().client());
    EXPECT_EQ(person.root().screen(), Desk::Screen::home);
    shot(person, u"home"_s);
}

TEST_F(SignInScreen, WrongPasswordStaysOnThePasswordStep) {
    Window &person = window();
    person.type(u"Email"_s, person.email());
    person.type(u"Password"_s, u"not the password"_s);
    ASSERT_TRUE(person.click(u"Continue"_s));
    ASSERT_TRUE(person.settle());
    EXPECT_EQ(title(person), u"Sign in to Tessaloom"_s);
    EXPECT_EQ(person.status()->text(), u"Check your email and password."_s);
    // A screen reader reads the heading and the message themselves, not a word standing for them.
    EXPECT_EQ(accessibleName(person.root().findChild<QLabel *>(u"signInTitle"_s)), u"Sign in to Tessaloom"_s);
    EXPECT_EQ(accessibleName(person.status()), u"Check your email and password."_s);
    // The two fields part ways after a refusal: the password must be typed again, the email stays
    // for another try.
    EXPECT_TRUE(person.find<QLineEdit>(u"Password"_s)->text().isEmpty());
    EXPECT_EQ(person.find<QLineEdit>(u"Email"_s)->text(), person.email());
    shot(person, u"refused"_s);
}

TEST_F(SignInScreen, ARememberedComputerSkipsTheCodeStep) {
    Window &person = window();
    signIn(person, true);
    // Without a persistent session the second sign-in would rightly ask for a code, so the test
    // stops here rather than fail later for another reason.
    ASSERT_TRUE(person.m().session().persistent());
    // Signing out forgets the session but keeps the device.
    person.m().signout(false);
    ASSERT_EQ(person.root().screen(), Desk::Screen::signIn);
    EXPECT_EQ(person.status()->text(), lockedText);
    shot(person, u"signed-out"_s);

    person.type(u"Email"_s, person.email());
    person.type(u"Password"_s, screenPassword);
    ASSERT_TRUE(person.click(u"Continue"_s));
    ASSERT_TRUE(person.settle());
    // One "Continue" and no code typed: the session has its client straight after the password
    // step.
    EXPECT_TRUE(person.m().session().client());
    EXPECT_EQ(person.root().screen(), Desk::Screen::home);
}

TEST_F(SignInScreen, ResumesARememberedSessionAtLaunch) {
    Window &first = window();
    signIn(first, true);
    ASSERT_TRUE(first.m().session().persistent());

    Window &next = restart(first);
    EXPECT_TRUE(next.m().session().client());
    // Nothing was typed in the new window, so this email can only come from the remembered login.
    EXPECT_EQ(next.m().form().email(), next.email());
    EXPECT_EQ(next.root().screen(), Desk::Screen::home);
    shot(next, u"resumed"_s);
}

TEST_F(SignInScreen, ALaunchThatCannotResumeAsksToSignIn) {
    Window &first = window();
    signIn(first, true);
    // The session ends on the service while the machine keeps its remembered login.
    await(first.m().session().client()->logout());

    // The logout was awaited, so this launch meets a session that has already ended on the
    // service.
    Window &next = restart(first);
    EXPECT_FALSE(next.m().session().client());
    EXPECT_EQ(next.root().screen(), Desk::Screen::signIn);
    // A launch that could not resume has its own message, unlike signing out, which leaves
    // lockedText.
    EXPECT_EQ(next.status()->text(), signInToContinueText);
    shot(next, u"not-resumed"_s);
}

TEST_F(SignInScreen, BackToSignInKeepsTheEmailAndTheRememberChoice) {
    Window &person = window();
    person.type(u"Email"_s, person.email());
    person.type(u"Password"_s, screenPassword);
    ASSERT_TRUE(person.click(u"Continue"_s));
    ASSERT_TRUE(person.settle());
    // An unfinished code and a ticked box, so that going back has one thing to drop and one to
    // keep.
    person.type(u"Authenticator code"_s, u"123"_s);
    ASSERT_TRUE(person.click(rememberLabel(30)));
    ASSERT_TRUE(person.m().form().remember());

    ASSERT_TRUE(person.click(screens::backToSignInText));
    // The challenge must go with the code: as long as it is set, the screen shows its code step.
    EXPECT_FALSE(person.m().form().challenge());
    EXPECT_TRUE(person.m().form().code().isEmpty());
    EXPECT_TRUE(person.m().message().isEmpty());
    EXPECT_EQ(person.m().form().email(), person.email());
    EXPECT_TRUE(person.m().form().remember());
    EXPECT_EQ(title(person), u"Sign in to Tessaloom"_s);
    EXPECT_EQ(person.find<QLineEdit>(u"Email"_s)->text(), person.email());
    // status() gives null when there is no message to show, so here the pointer is tested and not
    // its text.
    EXPECT_FALSE(person.status());
    shot(person, u"back"_s);
}

TEST_F(SignInScreen, TheRememberChoiceFollowsTheOfferedDays) {
    struct Case {
        int days;
        QString label; // empty: no check box and no note
    };
    const Case cases[] = {
        {1, u"Remember this computer for 1 day"_s},
        {30, u"Remember this computer for 30 days"_s},
        {0, {}},
    };
    Window &person = window();
    // A challenge set by hand brings up the code step without a request, so the offered days can
    // be varied freely below.
    person.m().form().setChallenge(u"ticket"_s);
    for (const Case &c : cases) {
        person.m().form().setDays(c.days);
        pump();
        const QString note = u"Only choose this on a private computer."_s;
        // For 0 days there is no label to expect, so the text rememberLabel(0) would give is
        // looked for and must be absent, together with the note.
        if (c.label.isEmpty()) {
            EXPECT_FALSE(person.shows(rememberLabel(c.days))) << c.days;
            EXPECT_FALSE(person.shows(note)) << c.days;
        } else {
            EXPECT_TRUE(person.shows(c.label)) << c.days;
            EXPECT_TRUE(person.shows(note)) << c.days;
        }
        shot(person, u"days-"_s + QString::number(c.days));
    }
}

TEST_F(SignInScreen, EverythingWaitsWhileARequestRuns) {
    Window &person = window();
    // Makes the set-up link part of the screen, so that the loop below can find it and see it
    // disabled.
    person.m().form().setNeedsSetup(true);
    person.m().setMessage(u"Earlier text"_s);
    person.m().setBusy(true);
    pump();
    for (const QString &name : {u"Email"_s, u"Password"_s, u"Continue"_s, u"Set up your authenticator online"_s,
                                u"Forgot password?"_s, u"Create an account"_s})
        EXPECT_FALSE(person.find<QWidget>(name)->isEnabled()) << name.toStdString();
    EXPECT_TRUE(person.shows(u"In progress"_s));
    // Being busy hides the message but does not drop it: "Earlier text" is back once busy is false
    // again.
    EXPECT_FALSE(person.status());
    shot(person, u"busy"_s);

    QTest::keyClicks(person.find<QLineEdit>(u"Email"_s), u"typed"_s);
    EXPECT_TRUE(person.m().form().email().isEmpty());
    // click() reports false for a disabled link, and the empty list of opened addresses confirms
    // that nothing went out.
    EXPECT_FALSE(person.click(u"Forgot password?"_s));
    EXPECT_TRUE(opened().empty());

    person.m().setBusy(false);
    pump();
    EXPECT_TRUE(person.find<QWidget>(u"Email"_s)->isEnabled());
    EXPECT_FALSE(person.shows(u"In progress"_s));
    EXPECT_EQ(person.status()->text(), u"Earlier text"_s);
}

TEST_F(SignInScreen, LinksOpenTheAccountPage) {
    struct Case {
        QString link;
        QString fragment;
    };
    const Case cases[] = {
        {u"Set up your authenticator online"_s, {}},
        {u"Forgot password?"_s, u"reset"_s},
        {u"Create an account"_s, u"register"_s},
    };
    Window &person = window();
    person.m().form().setNeedsSetup(true);
    pump();
    shot(person, u"set-up"_s);
    for (const Case &c : cases) {
        ASSERT_TRUE(person.click(c.link)) << c.link.toStdString();
        ASSERT_FALSE(opened().empty());
        const QUrl url = opened().back();
        // The address is compared in two halves: without its fragment it must be the account page,
        // and the fragment alone picks the part of it, "reset" for "Forgot password?".
        EXPECT_EQ(url.adjusted(QUrl::RemoveFragment), QUrl(service->accountPage())) << c.link.toStdString();
        EXPECT_EQ(url.fragment(), c.fragment) << c.link.toStdString();
    }
    // Three links, three addresses: a click that opened two would pass the checks on back() but
    // not this one.
    EXPECT_EQ(opened().size(), std::size(cases));
}

TEST_F(SignInScreen, AFieldBeingTypedIntoKeepsItsCursor) {
    Window &person = window();
    auto *email = person.find<QLineEdit>(u"Email"_s);
    email->setFocus();
    QTest::keyClicks(email, u"ab@example.com"_s);
    email->setCursorPosition(2);
    QTest::keyClicks(email, u"c"_s);
    EXPECT_EQ(person.m().form().email(), u"abc@example.com"_s);
    EXPECT_EQ(email->cursorPosition(), 3);
    // A change from elsewhere does reach the field.
    person.m().form().setEmail(u"other@example.com"_s);
    EXPECT_EQ(email->text(), u"other@example.com"_s);
}

} // namespace
} // namespace tl::test
