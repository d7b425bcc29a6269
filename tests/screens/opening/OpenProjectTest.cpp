// SPDX-License-Identifier: GPL-3.0-or-later
// The open-project screen: what each stage shows and enables by the key store's availability and the
// identity there is to check against, the saving of a new key (shown only on request, copied
// concealed, the clipboard cleared by the rules), Return, a wrong key, the keyring toggle, "Try again"
// and the stored key that fails.

#include "ScreenFixture.h"

#include "model/Keys.h"
#include "platform/MachineTexts.h"
#include "screens/opening/OpenProject.h"
#include "screens/shell/ProjectDesk.h"
#include "screens/widgets/KeyText.h"
#include "vault/Encoding.h"
#include "work/OpenProject.h"

#include <QCheckBox>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QLabel>
#include <QPushButton>
#include <QTest>

#include <functional>

using namespace Qt::Literals::StringLiterals;

namespace tl::test {
namespace {

using screens::OpenProject;
using Availability = Keys::Availability;
using Stage = Opening::Stage;

// These texts are spelled out here and have to match the screen character by character, including
// the typographic apostrophe in the one about the unavailable keyring.
const QString rememberText = u"Remember on this computer using the keyring"_s;
const QString rememberNoteText = u"Next time, open this project directly. Keep your recovery key separately."_s;
const QString unavailableText =
    u"The keyring is unavailable. You’ll need your saved key each time you open this project."_s;
const QString confirmNoteText =
    u"This computer has no saved copy to check against. Confirm the key before continuing."_s;
const QString useThisComputerText = u"Use this computer instead"_s;
const QString backToSetupText = u"Back to setup"_s;

// A recovery key of our own: 32 bytes, in hex.
QString someKey(char fill) { return hex(QByteArray(32, fill)); }

// The fixture's two starting points are atOpenScreen() for a first visit and returning() for
// somebody who has opened the project before. The static helpers read the screen or put it into a
// state that would be slow or hard to reach by clicking.
class OpenScreen : public ScreenTest {
protected:
    // Signed in, with a new project chosen and "Project files" clicked: the open-project screen, with
    // the status loaded unless breakStatus makes it fail.
    Window &atOpenScreen(bool breakStatus = false) {
        // The order follows a person's path: sign in, create and choose a project, then open its
        // files. The project is kept in the fixture because later steps need its label and ID to
        // choose it again.
        Window &person = window();
        signIn(person);
        project = createAndOpen(person, storageHybrid, u"Road to Lisbon"_s);
        if (breakStatus) {
            // The status will name another storage mode than the chosen project: refused.
            Project other = *person.m().selected();
            // The project was created with hybrid storage, so selecting a copy that says cloud
            // makes it disagree with the status that the service returns.
            other.storage = storageCloud;
            person.m().setSelected(other);
        }
        EXPECT_TRUE(person.click(u"Project files"_s));
        EXPECT_TRUE(person.settle());
        EXPECT_TRUE(screen(person));
        return person;
    }
    // Opens the project once with a typed key (the identity file is then on this machine), then locks
    // and chooses it again: the screen of a returning person.
    Window &returning(const QString &key, bool remember) {
        // What the caller gets depends on remember. With true, the stored key has opened the
        // project again by the time this returns, so the vault is open. With false, the recovery
        // stage is waiting for a typed key.
        Window &person = atOpenScreen();
        EXPECT_TRUE(person.click(u"I already have a recovery key"_s));
        person.type(screens::recoveryKeyPlaceholder, key);
        person.type(screens::confirmKeyPlaceholder, key);
        // The toggle starts switched on, so a click is needed only to turn it off.
        if (!remember) {
            EXPECT_TRUE(person.click(rememberText));
        }
        EXPECT_TRUE(openButton(person) && person.click(screens::openProjectText));
        EXPECT_TRUE(person.settle());
        EXPECT_TRUE(person.m().vault()) << person.m().message().toStdString();
        // Locking closes the vault but leaves the identity file, and that file is what makes the
        // next visit a returning one.
        person.m().lock();
        EXPECT_TRUE(person.click(u"Open "_s + project.label()));
        EXPECT_TRUE(person.click(u"Project files"_s));
        EXPECT_TRUE(person.settle());
        return person;
    }

    // Gives the visible screen or null. A null result is used by the tests as the sign that the
    // screen has been left, for example when the workspace has taken its place.
    static OpenProject *screen(const Window &window) {
        for (auto *found : window.root().findChildren<OpenProject *>())
            if (found->isVisible())
                return found;
        return nullptr;
    }
    // The visible button named name, or null.
    static QAbstractButton *button(const Window &window, const QString &name) {
        for (QWidget *widget : window.all(name))
            if (auto *found = qobject_cast<QAbstractButton *>(widget))
                return found;
        return nullptr;
    }
    // Null means that the stage has no such button, which the tests tell apart from a button that
    // is there but disabled.
    static QAbstractButton *openButton(const Window &window) { return button(window, screens::openProjectText); }
    // The icon's name is read from a property of the label, since the picture itself could not be
    // compared with a name.
    static QString symbol(const Window &window) {
        return window.root().findChild<QLabel *>(u"openProjectIcon"_s)->property("symbol").toString();
    }
    // Finds the widget even while it is hidden. The tests rely on this to check that a hidden key
    // is also gone from the widget's text.
    static screens::KeyText *keyText(const Window &window) {
        return window.root().findChild<screens::KeyText *>(u"recoveryKeyText"_s);
    }
    // The opening flow replaced as a status with this identity and key store would have built it.
    static void reopen(Window &window, bool local, bool backed, Availability saved, bool recover) {
        Opening opening(local, backed, saved);
        if (recover)
            opening.recover();
        window.m().setOpening(opening);
    }
    // The card's status line as shown; empty when hidden.
    static QString statusLine(const Window &window) {
        for (QLabel *label : window.statusLines())
            if (label->objectName() == u"openProjectMessage"_s)
                return label->text();
        return {};
    }
    // The key goes to the widget that has the focus, as it would for a person, and to the window
    // itself when nothing has it.
    static void pressReturn(const Window &window) {
        QWidget *focused = QApplication::focusWidget();
        QTest::keyClick(focused ? focused : &window.root(), Qt::Key_Return);
    }
    // Emits the application's signal directly, because the test cannot make another application
    // active. Those connected to the signal are told of the new state, but the application's own
    // state does not change. It is also used with the active state, for coming back.
    static void deactivate(Qt::ApplicationState state) {
        Q_EMIT static_cast<QGuiApplication *>(QCoreApplication::instance())->applicationStateChanged(state);
    }

    // Set by atOpenScreen() or by the test itself, and used afterwards to find the project's
    // "Open" button and its entry in the key store.
    Project project;
};

TEST_F(OpenScreen, EachStageShowsItsControls) {
    struct Case {
        QString name;
        std::function<void(Window &)> setUp;
        QString symbol;
        QString title;
        QStringList shown;
        QStringList hidden;
        int openEnabled; // "Open project": 1 enabled, 0 disabled, -1 absent
    };
    // The texts that the stages can show. Each case lists just the ones it expects, and the loop
    // requires the rest to be absent, so a control that turns up in the wrong stage fails the
    // test.
    const QStringList everything{u"Try again"_s,
                                 u"Create my recovery key"_s,
                                 u"I already have a recovery key"_s,
                                 screens::copyKeyText,
                                 screens::showKeyText,
                                 screens::savedCopyText,
                                 screens::alreadyHaveKeyText,
                                 u"Use my recovery key instead"_s,
                                 screens::recoveryKeyPlaceholder,
                                 screens::confirmKeyPlaceholder,
                                 confirmNoteText,
                                 rememberText,
                                 rememberNoteText,
                                 unavailableText,
                                 useThisComputerText,
                                 backToSetupText};
    // The recovery rows follow a few rules. The confirmation field and its note appear when there
    // is neither a local nor a backed-up identity. A missing key brings the remember toggle, an
    // unavailable store its warning, and a stored key the way back to this computer. "Back to
    // setup" needs both a new identity and no stored key.
    const Case cases[] = {
        {u"failed"_s, [](Window &) {}, u"folder"_s, u"Couldn’t open project"_s, {u"Try again"_s}, {}, -1},
        {u"opening"_s, [](Window &w) { w.m().setBusy(true); }, u"folder"_s, u"Opening project…"_s, {}, {}, -1},
        {u"start"_s,
         [](Window &w) { reopen(w, false, false, Availability::missing, false); },
         u"lock.shield"_s,
         u"Set up this computer"_s,
         {u"Create my recovery key"_s, u"I already have a recovery key"_s},
         {},
         -1},
        {u"save"_s,
         [](Window &w) { w.click(u"Create my recovery key"_s); },
         u"key"_s,
         u"Save your recovery key"_s,
         {screens::copyKeyText, screens::showKeyText, screens::savedCopyText, rememberText, rememberNoteText,
          screens::alreadyHaveKeyText},
         {},
         0},
        {u"save-keyring-unavailable"_s,
         [](Window &w) {
             // The flow has to be replaced before the click, since the save stage takes the key
             // store's availability from the flow it starts in.
             reopen(w, false, false, Availability::unavailable, false);
             w.click(u"Create my recovery key"_s);
         },
         u"key"_s,
         u"Save your recovery key"_s,
         {screens::copyKeyText, screens::showKeyText, screens::savedCopyText, unavailableText,
          screens::alreadyHaveKeyText},
         {},
         0},
        {u"device"_s,
         [](Window &w) { reopen(w, true, false, Availability::stored, false); },
         u"lock.open"_s,
         u"Check your saved key"_s,
         {u"Use my recovery key instead"_s},
         {},
         1},
        // The recovery stage by the key store's availability and the identity to check against.
        {u"recover-missing-new"_s,
         [](Window &w) { reopen(w, false, false, Availability::missing, true); },
         u"key"_s,
         u"Enter your recovery key"_s,
         {screens::recoveryKeyPlaceholder, confirmNoteText, screens::confirmKeyPlaceholder, rememberText,
          rememberNoteText, backToSetupText},
         {},
         0},
        {u"recover-unavailable-new"_s,
         [](Window &w) { reopen(w, false, false, Availability::unavailable, true); },
         u"key"_s,
         u"Enter your recovery key"_s,
         {screens::recoveryKeyPlaceholder, confirmNoteText, screens::confirmKeyPlaceholder, unavailableText,
          backToSetupText},
         {},
         0},
        {u"recover-stored-new"_s,
         [](Window &w) { reopen(w, false, false, Availability::stored, true); },
         u"key"_s,
         u"Enter your recovery key"_s,
         {screens::recoveryKeyPlaceholder, confirmNoteText, screens::confirmKeyPlaceholder, useThisComputerText},
         {},
         0},
        {u"recover-missing-local"_s,
         [](Window &w) { reopen(w, true, false, Availability::missing, true); },
         u"key"_s,
         u"Enter your recovery key"_s,
         {screens::recoveryKeyPlaceholder, rememberText, rememberNoteText},
         {},
         0},
        {u"recover-unavailable-backed"_s,
         [](Window &w) { reopen(w, false, true, Availability::unavailable, true); },
         u"key"_s,
         u"Enter your recovery key"_s,
         {screens::recoveryKeyPlaceholder, unavailableText},
         {},
         0},
        {u"recover-stored-local"_s,
         [](Window &w) { reopen(w, true, true, Availability::stored, true); },
         u"key"_s,
         u"Enter your recovery key"_s,
         {screens::recoveryKeyPlaceholder, useThisComputerText},
         {},
         0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name.toStdString());
        // The first two rows describe a screen without a loaded status, so the status is made to
        // fail for them; the others start from a loaded one.
        Window &person = atOpenScreen(c.name == u"failed"_s || c.name == u"opening"_s);
        c.setUp(person);
        EXPECT_EQ(symbol(person), c.symbol);
        EXPECT_TRUE(person.shows(c.title));
        for (const QString &name : everything) {
            SCOPED_TRACE(name.toStdString());
            EXPECT_EQ(person.shows(name), c.shown.contains(name));
        }
        QAbstractButton *open = openButton(person);
        // Folds three situations into one number: -1 for no button, otherwise 0 or 1 for its
        // enabled state.
        EXPECT_EQ(open ? int(open->isEnabled()) : -1, c.openEnabled);
        EXPECT_EQ(person.shows(u"In progress"_s), person.m().busy());
        shot(person, QString(c.name).replace(u' ', u'-'));
        // The opening row set the busy state by hand and no job will end it, so it is reset before
        // the window is closed.
        person.m().setBusy(false);
        close(person);
    }
}

TEST_F(OpenScreen, TheNewKeyIsShownOnlyOnRequestAndSavedBeforeUse) {
    // The toggle waits until the key was copied or shown; "Open project" waits for the toggle.
    for (const QString &access : QStringList{screens::showKeyText, screens::copyKeyText}) {
        SCOPED_TRACE(access.toStdString());
        Window &person = atOpenScreen();
        ASSERT_TRUE(person.click(u"Create my recovery key"_s));
        // A copy is taken now because the model empties its own once the project is open, and the
        // test still has to compare the clipboard and the key store with it.
        const QString generated = person.m().opening().generated;
        // 32 random bytes would not be told apart from other text here, but their hex form has to
        // be 64 characters long.
        ASSERT_EQ(generated.size(), 64);
        EXPECT_FALSE(keyText(person)->isVisible());
        EXPECT_TRUE(keyText(person)->text().isEmpty()) << "the key is not in a widget until shown";
        auto *saved = person.find<QCheckBox>(screens::savedCopyText);
        ASSERT_TRUE(saved);
        EXPECT_FALSE(saved->isEnabled());
        EXPECT_FALSE(openButton(person)->isEnabled());
        shot(person, u"fresh"_s);

        ASSERT_TRUE(person.click(access));
        // Showing and copying both set this flag, and it unlocks the toggle. It is not enough to
        // open the project, which also needs the toggle to be checked.
        EXPECT_TRUE(person.m().opening().accessed);
        EXPECT_TRUE(saved->isEnabled());
        EXPECT_FALSE(openButton(person)->isEnabled());
        pressReturn(person);
        ASSERT_TRUE(person.settle());
        EXPECT_FALSE(person.m().vault()) << "Return does nothing while the button is disabled";

        if (access == screens::showKeyText) {
            screens::KeyText *key = keyText(person);
            ASSERT_TRUE(key->isVisible());
            EXPECT_TRUE(person.shows(screens::hideKeyText));
            // The widget breaks the key into lines, so the line breaks are taken out before it is
            // compared with the generated one.
            EXPECT_EQ(key->text().remove(u'\n'), generated) << "shown whole";
            EXPECT_EQ(key->font().family(), QFontDatabase::systemFont(QFontDatabase::FixedFont).family());
            // Never truncated: every line fits the card, and the widget is as tall as its lines.
            const QStringList lines = key->text().split(u'\n');
            // At least two lines prove that the key was wrapped; the checks that follow then have
            // more than one line to measure.
            EXPECT_GE(lines.size(), 2);
            for (const QString &line : lines)
                EXPECT_LE(key->fontMetrics().horizontalAdvance(line), key->contentsRect().width());
            EXPECT_GE(key->height(), int(lines.size()) * key->fontMetrics().lineSpacing());
            EXPECT_EQ(key->textInteractionFlags(), Qt::NoTextInteraction) << "no selection into the X11 selection";
            shot(person, u"shown"_s);
            ASSERT_TRUE(person.click(screens::hideKeyText));
            EXPECT_FALSE(key->isVisible());
            EXPECT_TRUE(key->text().isEmpty());
        } else {
            // The button changes its text after copying, so its former name is no longer found in
            // the window.
            EXPECT_TRUE(person.shows(screens::copiedText));
            EXPECT_FALSE(person.shows(screens::copyKeyText));
            EXPECT_EQ(person.platform().board.contents, generated);
            // The copy must be marked as concealed as well as being correct, so the flag is
            // checked apart from the contents.
            EXPECT_TRUE(person.platform().board.concealed);
            shot(person, u"copied"_s);
        }

        ASSERT_TRUE(person.click(screens::savedCopyText));
        EXPECT_TRUE(person.m().opening().savedCopy);
        EXPECT_TRUE(openButton(person)->isEnabled());
        shot(person, u"confirmed"_s);
        // Parsed from the test's own copy before Return is pressed, to compare the bytes in the
        // key store with the key that was on screen.
        const QByteArray root = parseHex(generated, 32);
        pressReturn(person);
        ASSERT_TRUE(person.settle());
        ASSERT_TRUE(person.m().vault()) << person.m().message().toStdString();
        // Opened with the generated key, which the keyring now keeps.
        EXPECT_EQ(person.platform().keys.value(Keys::service, person.m().keyID()), std::optional<QByteArray>(root));
        EXPECT_FALSE(screen(person)) << "the workspace took the screen's place";
        EXPECT_TRUE(person.m().opening().generated.isEmpty());
        EXPECT_EQ(person.m().message(), openKeySavedText);
        // Leaving the screen took the copied key off the clipboard.
        EXPECT_TRUE(person.platform().board.contents.isEmpty());
        shot(person, u"open"_s);
        close(person);
    }
}

TEST_F(OpenScreen, TheClipboardIsClearedOnlyWhileItHoldsOurCopy) {
    using Step = std::function<void(Window &)>;
    // The button reads "Copied" while a copy is pending, and copies again.
    const Step copy = [](Window &w) {
        // Looks for whichever text the button has at the moment, so the same step serves for a
        // first and a repeated copy.
        ASSERT_TRUE(w.click(w.shows(screens::copiedText) ? screens::copiedText : screens::copyKeyText));
    };
    // Replaces the clipboard's contents as another application would, so that they are no longer
    // the copy made by the screen.
    const Step copyElsewhere = [](Window &w) { w.platform().board.copyElsewhere(u"meeting at 10"_s); };
    // Makes a step that moves the test's clock forward, so the cases need no real waiting.
    const auto wait = [](std::chrono::seconds seconds) -> Step {
        return [seconds](Window &w) { w.platform().time.advance(seconds); };
    };
    const Step alreadyHave = [](Window &w) { ASSERT_TRUE(w.click(screens::alreadyHaveKeyText)); };
    const Step leave = [](Window &w) { ASSERT_TRUE(w.click(u"Overview"_s)); };
    struct Case {
        QString name;
        std::vector<Step> steps;
        QString left; // what the clipboard holds at the end; "key" for the generated key
        int clears;   // clear() calls
    };
    // Stands for the generated key, which differs on each run and is not known when the table is
    // written.
    const QString key = u"key"_s;
    // The limit is 60 seconds from the latest copy: 59 keep the key and 60 clear it. With copies
    // at 0 and 40 seconds, a further 40 reach second 80, which is 40 after the second copy, so the
    // key stays. A further 60 reach second 100 and clear it once, which shows that the first
    // copy's minute no longer counts.
    const Case cases[] = {
        {u"kept for a minute"_s, {copy, wait(59s)}, key, 0},
        {u"cleared after a minute"_s, {copy, wait(60s)}, QString(), 1},
        {u"other text survives"_s, {copy, wait(30s), copyElsewhere, wait(30s)}, u"meeting at 10"_s, 0},
        {u"a second copy restarts the minute"_s, {copy, wait(40s), copy, wait(40s)}, key, 0},
        {u"the second copy's minute"_s, {copy, wait(40s), copy, wait(60s)}, QString(), 1},
        {u"already have a key clears at once"_s, {copy, wait(5s), alreadyHave}, QString(), 1},
        {u"already have a key spares other text"_s, {copy, copyElsewhere, alreadyHave}, u"meeting at 10"_s, 0},
        {u"leaving clears at once"_s, {copy, leave}, QString(), 1},
        {u"leaving spares other text"_s, {copy, copyElsewhere, leave}, u"meeting at 10"_s, 0},
        {u"nothing copied, nothing cleared"_s, {copyElsewhere, alreadyHave, wait(120s)}, u"meeting at 10"_s, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name.toStdString());
        Window &person = atOpenScreen();
        ASSERT_TRUE(person.click(u"Create my recovery key"_s));
        const QString generated = person.m().opening().generated;
        for (const Step &step : c.steps)
            step(person);
        EXPECT_EQ(person.platform().board.contents, c.left == key ? generated : c.left);
        // The count matters beside the contents: an empty clipboard alone would not show whether
        // it was cleared once or twice.
        EXPECT_EQ(person.platform().board.clears, c.clears);
        // The rows that leave by "Overview" have no screen to ask any more. In the others the copy
        // time exists, and the button reads "Copied", exactly while the key is still on the
        // clipboard.
        if (OpenProject *shown = screen(person)) {
            EXPECT_EQ(shown->copiedAt().has_value(), c.left == key);
            EXPECT_EQ(person.shows(screens::copiedText), c.left == key);
        }
        // Nothing runs later: a pending timer would be a clear nobody asked for.
        person.platform().time.advance(600s);
        EXPECT_EQ(person.platform().board.clears, c.clears + (c.left == key ? 1 : 0));
        close(person);
    }
}

TEST_F(OpenScreen, ACopyThatFailsSaysSoAndChangesNothing) {
    Window &person = atOpenScreen();
    ASSERT_TRUE(person.click(u"Create my recovery key"_s));
    // Set after the key was created and before the click, so that the write to the clipboard is
    // the step that fails.
    person.platform().board.failWrites = true;
    ASSERT_TRUE(person.click(screens::copyKeyText));
    EXPECT_EQ(person.m().message(), screens::copyFailedText);
    EXPECT_EQ(statusLine(person), screens::copyFailedText);
    // A failed copy does not count as access to the key, so the toggle stays disabled and nobody
    // can confirm having saved a key they never received.
    EXPECT_FALSE(person.m().opening().accessed);
    EXPECT_FALSE(screen(person)->copiedAt());
    EXPECT_TRUE(person.shows(screens::copyKeyText));
    EXPECT_FALSE(person.find<QCheckBox>(screens::savedCopyText)->isEnabled());
    shot(person, u"copy-failed"_s);
    // No timer may be left behind, as there is no copy on the clipboard to clear.
    EXPECT_EQ(person.platform().time.pending(), 0);
}

TEST_F(OpenScreen, TheShownKeyHidesWhenTheApplicationIsLeft) {
    Window &person = atOpenScreen();
    ASSERT_TRUE(person.click(u"Create my recovery key"_s));
    // Each of the three states has to hide the key by itself, so the key is shown again at the
    // start of each round.
    for (Qt::ApplicationState away : {Qt::ApplicationInactive, Qt::ApplicationHidden, Qt::ApplicationSuspended}) {
        SCOPED_TRACE(int(away));
        ASSERT_TRUE(person.click(screens::showKeyText));
        EXPECT_TRUE(keyText(person)->isVisible());
        deactivate(away);
        EXPECT_FALSE(keyText(person)->isVisible());
        // Hiding also empties the widget, so the key does not stay in it while it is out of sight.
        EXPECT_TRUE(keyText(person)->text().isEmpty());
        deactivate(Qt::ApplicationActive);
        EXPECT_FALSE(keyText(person)->isVisible()) << "coming back does not show it again";
        EXPECT_TRUE(person.shows(screens::showKeyText));
    }
    shot(person, u"hidden-again"_s);
    // Still shown and saved-for once: the toggle stays available.
    EXPECT_TRUE(person.find<QCheckBox>(screens::savedCopyText)->isEnabled());
}

TEST_F(OpenScreen, ATypedKeyOpensOnReturnAndTheKeyringKeepsItWhenAsked) {
    struct Case {
        QString name;
        bool remember;
        bool locked; // the key store cannot be used
        QString message;
        bool stored;
    };
    // The last row leaves the remember flag on, yet nothing is stored and the message is that of a
    // key not kept: the wish alone is not enough when the key store cannot be used.
    const Case cases[] = {
        {u"remembered"_s, true, false, openKeySavedText, true},
        {u"not remembered"_s, false, false, openLocksText, false},
        {u"keyring unavailable"_s, true, true, openLocksText, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name.toStdString());
        // In hex this is "5a" 32 times. It contains a letter, so the upper-case entry below really
        // differs from the lower-case key.
        const QString key = someKey('\x5a');
        Window &person = window();
        signIn(person);
        // This has to be set before the project's files are opened, when the screen learns whether
        // the key store can be used. That is why this test goes through the steps itself and does
        // not call atOpenScreen().
        person.platform().keys.locked = c.locked;
        project = createAndOpen(person, storageHybrid, u"Road to Lisbon"_s);
        ASSERT_TRUE(person.click(u"Project files"_s));
        ASSERT_TRUE(person.settle());
        ASSERT_TRUE(person.click(u"I already have a recovery key"_s));
        EXPECT_EQ(person.shows(rememberText), !c.locked);
        EXPECT_EQ(person.shows(unavailableText), c.locked);
        if (!c.remember) {
            ASSERT_TRUE(person.click(rememberText));
        }
        EXPECT_EQ(person.m().opening().remember, c.remember);
        // Pasted with surrounding white space, in upper case: still the key.
        person.type(screens::recoveryKeyPlaceholder, u"  "_s + key.toUpper() + u" "_s);
        // The second entry is the plain key, so the two differ as typed and match only once spaces
        // and case are evened out.
        person.type(screens::confirmKeyPlaceholder, key);
        EXPECT_EQ(person.find<QLineEdit>(screens::recoveryKeyPlaceholder)->echoMode(), QLineEdit::Password);
        shot(person, u"typed-"_s + QString(c.name).replace(u' ', u'-'));
        QTest::keyClick(person.find<QLineEdit>(screens::confirmKeyPlaceholder), Qt::Key_Return);
        ASSERT_TRUE(person.settle());
        ASSERT_TRUE(person.m().vault()) << person.m().message().toStdString();
        EXPECT_EQ(person.m().message(), c.message);
        // The store is made usable again so that its contents can be read; in the last row this
        // proves that nothing was written while it was locked.
        person.platform().keys.locked = false;
        EXPECT_EQ(person.platform().keys.value(Keys::service, person.m().keyID()),
                  c.stored ? std::optional<QByteArray>(parseHex(key, 32)) : std::nullopt);
        EXPECT_TRUE(person.shows(screens::lockProjectText));
        shot(person, u"open-"_s + QString(c.name).replace(u' ', u'-'));

        // Chosen again: a remembered key opens it at once; otherwise the key is asked for once more,
        // once only, since this computer now has the identity to check it against.
        person.m().lock();
        ASSERT_TRUE(person.click(u"Open "_s + project.label()));
        ASSERT_TRUE(person.click(u"Project files"_s));
        ASSERT_TRUE(person.settle());
        // Without a stored key the vault stays closed here and the recovery stage asks for it
        // again.
        EXPECT_EQ(person.m().vault().has_value(), c.stored);
        if (!c.stored) {
            EXPECT_TRUE(person.shows(screens::recoveryKeyPlaceholder));
            EXPECT_FALSE(person.shows(screens::confirmKeyPlaceholder));
            EXPECT_FALSE(person.shows(backToSetupText));
        }
        close(person);
    }
}

TEST_F(OpenScreen, AWrongKeyIsRefusedAndTheEntriesStay) {
    struct Case {
        QString name;
        bool returning; // a person with an identity on this computer
        QString entered;
        QString repeated;
        QString message;
    };
    // "21" 32 times in hex. The table derives the wrong entries from it, so that each is wrong in
    // one way.
    const QString key = someKey('\x21');
    // A key of 63 characters and one with a space in the middle, which makes 65, are refused for
    // their length. Putting "g" in the last place keeps the 64 characters and gets the message
    // about the key itself. A well-formed but different key gets as far as the check against the
    // identity. The last two rows fail because the entries do not match, an empty second one
    // included.
    const Case cases[] = {
        {u"another key"_s, true, someKey('\x22'), QString(), useExistingKey},
        {u"too short"_s, true, key.left(63), QString(), pasteAllCharacters},
        {u"a space inside"_s, true, key.left(32) + u' ' + key.mid(32), QString(), pasteAllCharacters},
        {u"not hex"_s, true, key.left(63) + u'g', QString(), checkKey},
        {u"entries differ"_s, false, key, someKey('\x22'), entriesDiffer},
        {u"no confirmation"_s, false, key, QString(), entriesDiffer},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name.toStdString());
        // returning() is called without remembering the key, as a stored one would open the
        // project and leave no field to type into.
        Window &person = c.returning ? returning(key, false) : atOpenScreen();
        if (!c.returning) {
            ASSERT_TRUE(person.click(u"I already have a recovery key"_s));
        }
        ASSERT_TRUE(person.shows(screens::recoveryKeyPlaceholder));
        person.type(screens::recoveryKeyPlaceholder, c.entered);
        // The confirmation field exists only where there is no identity to check the key against,
        // so it is filled in for the new person alone.
        if (!c.returning)
            person.type(screens::confirmKeyPlaceholder, c.repeated);
        ASSERT_TRUE(person.click(screens::openProjectText));
        ASSERT_TRUE(person.settle());
        EXPECT_FALSE(person.m().vault());
        EXPECT_EQ(person.m().message(), c.message);
        EXPECT_EQ(statusLine(person), c.message) << "shown on the card";
        EXPECT_EQ(person.m().opening().stage, Stage::recover);
        // The entry stays as typed, so that a single wrong character can be corrected without
        // pasting the key again.
        EXPECT_EQ(person.find<QLineEdit>(screens::recoveryKeyPlaceholder)->text(), c.entered);
        EXPECT_EQ(QApplication::focusWidget(), person.find<QLineEdit>(screens::recoveryKeyPlaceholder))
            << "back in the field to correct it";
        shot(person, QString(c.name).replace(u' ', u'-'));
        close(person);
    }
}

TEST_F(OpenScreen, LeavingTheRecoveryStageGoesBackWhereItCameFrom) {
    // From the first visit's choice, and from a stored key that failed.
    Window &person = atOpenScreen();
    ASSERT_TRUE(person.click(u"I already have a recovery key"_s));
    person.type(screens::recoveryKeyPlaceholder, someKey('\x01'));
    ASSERT_TRUE(person.click(backToSetupText));
    EXPECT_EQ(person.m().opening().stage, Stage::start);
    // Going back drops the typed key from the model; entering the stage again then shows an empty
    // field, which is checked below.
    EXPECT_TRUE(person.m().opening().entered.isEmpty());
    ASSERT_TRUE(person.click(u"I already have a recovery key"_s));
    EXPECT_TRUE(person.find<QLineEdit>(screens::recoveryKeyPlaceholder)->text().isEmpty());

    // Stage save: "I already have a key" forgets the generated key and goes to typing one.
    ASSERT_TRUE(person.click(backToSetupText));
    ASSERT_TRUE(person.click(u"Create my recovery key"_s));
    ASSERT_TRUE(person.click(screens::showKeyText));
    ASSERT_TRUE(person.click(screens::alreadyHaveKeyText));
    EXPECT_EQ(person.m().opening().stage, Stage::recover);
    EXPECT_TRUE(person.m().opening().generated.isEmpty());
    EXPECT_FALSE(screen(person)->revealed());
    // The detour through the save stage leaves the remember choice at its initial value, switched
    // on.
    EXPECT_TRUE(person.m().opening().remember);
}

TEST_F(OpenScreen, AStoredKeyThatFailsCanBeRetriedOrReplacedByTyping) {
    const QString key = someKey('\x33');
    Window &person = returning(key, true);
    ASSERT_TRUE(person.m().vault()) << "a remembered key opens the project by itself";
    // The entry's name is built while the project is open and kept, since the test needs it after
    // locking.
    const KeyStoreMemory::Key item{Keys::service, person.m().keyID()};
    person.m().lock();

    // The stored item now holds another key: the vault refuses it.
    KeyStoreMemory &keys = person.platform().keys;
    // Without this check, the indexing on the next line would quietly create a missing entry, and
    // the test would go on with a store that the program had never filled.
    ASSERT_TRUE(keys.items.contains(item));
    keys.items[item].data = parseHex(someKey('\x34'), 32);
    ASSERT_TRUE(person.click(u"Open "_s + project.label()));
    ASSERT_TRUE(person.click(u"Project files"_s));
    ASSERT_TRUE(person.settle());
    EXPECT_FALSE(person.m().vault());
    // The stored key was tried without being asked for and failed. The screen stays at the stage
    // that offers to use it again and does not switch to typing by itself.
    EXPECT_EQ(person.m().opening().stage, Stage::device);
    EXPECT_EQ(symbol(person), u"lock.open"_s);
    EXPECT_EQ(statusLine(person), useExistingKey);
    shot(person, u"stored-key-failed"_s);

    // Retried with the key store put right: "Open project" (and Return) use the stored key again.
    keys.items[item].data = parseHex(key, 32);
    pressReturn(person);
    ASSERT_TRUE(person.settle());
    ASSERT_TRUE(person.m().vault()) << person.m().message().toStdString();
    // The message is the one for an opening that saved nothing, as the key was in the store
    // already.
    EXPECT_EQ(person.m().message(), openLocksText);
    person.m().lock();

    // Or typed instead: the stored item stays as it is.
    keys.items[item].data = parseHex(someKey('\x34'), 32);
    ASSERT_TRUE(person.click(u"Open "_s + project.label()));
    ASSERT_TRUE(person.click(u"Project files"_s));
    ASSERT_TRUE(person.settle());
    ASSERT_TRUE(person.click(u"Use my recovery key instead"_s));
    // The refusal of the stored key says nothing about the typed one, so its message is gone once
    // the person switches.
    EXPECT_TRUE(person.m().message().isEmpty());
    EXPECT_TRUE(person.shows(useThisComputerText));
    // The identity from the first opening is on this computer and the key can be checked against
    // it, so it is asked for once.
    EXPECT_FALSE(person.shows(screens::confirmKeyPlaceholder));
    person.type(screens::recoveryKeyPlaceholder, key);
    shot(person, u"typed-instead"_s);
    pressReturn(person);
    ASSERT_TRUE(person.settle());
    ASSERT_TRUE(person.m().vault()) << person.m().message().toStdString();
    EXPECT_EQ(keys.items[item].data, parseHex(someKey('\x34'), 32)) << "the stored item is never replaced";
}

TEST_F(OpenScreen, TryAgainLoadsTheStatusAgain) {
    // "Try again" checks the status again and nothing more: with a stored key the screen then offers to
    // open with it, and "Open project" does.
    for (const bool stored : {false, true}) {
        SCOPED_TRACE(stored ? "a stored key" : "no stored key");
        Window &person = atOpenScreen(true);
        EXPECT_FALSE(person.m().state());
        EXPECT_TRUE(person.shows(u"Couldn’t open project"_s));
        EXPECT_EQ(statusLine(person), verificationFailed);
        // The selected project still names the wrong storage mode, so the first retry has to fail
        // in the same way. This shows that retrying does not cover up the disagreement.
        ASSERT_TRUE(person.click(u"Try again"_s));
        ASSERT_TRUE(person.settle());
        EXPECT_TRUE(person.shows(u"Couldn’t open project"_s)) << "the status still disagrees";

        if (stored) {
            // The model has no status while loading fails, so the person's ID is fetched directly
            // from the service. Joined to the project's ID by a dot, it gives the account name
            // under which the key store is searched.
            const Status status = await(person.m().session().client()->status(project.id));
            person.platform().keys.items[{Keys::service, project.id + u'.' + status.person}] = {
                parseHex(someKey('\x44'), 32), true};
        }
        person.m().setSelected(project); // the project as the service has it
        ASSERT_TRUE(person.click(u"Try again"_s));
        ASSERT_TRUE(person.settle());
        ASSERT_TRUE(person.m().state());
        EXPECT_FALSE(person.m().vault().has_value()) << "the status alone opens nothing";
        EXPECT_EQ(statusLine(person), QString());
        if (stored) {
            // The stored key changes the stage that follows the same retry: the device stage with
            // it, the first-time setup without it. In both cases the vault is still closed at this
            // point.
            EXPECT_EQ(person.m().opening().stage, Stage::device);
            EXPECT_TRUE(person.shows(savedKeyFailedText));
            shot(person, u"loaded-stored"_s);
            ASSERT_TRUE(person.click(u"Open project"_s));
            ASSERT_TRUE(person.settle());
            // The project has never been opened on this computer, so there is no earlier identity
            // for the stored key to disagree with, and it opens the project.
            EXPECT_TRUE(person.m().vault().has_value()) << person.m().message().toStdString();
            EXPECT_EQ(person.m().message(), openLocksText);
            EXPECT_FALSE(screen(person));
        } else {
            // With no stored key and no identity, the person is at the very beginning, where a key
            // is created or typed.
            EXPECT_EQ(person.m().opening().stage, Stage::start);
            EXPECT_TRUE(person.shows(u"Set up this computer"_s));
            shot(person, u"loaded"_s);
        }
        close(person);
    }
}

} // namespace
} // namespace tl::test
