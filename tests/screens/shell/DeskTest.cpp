// SPDX-License-Identifier: GPL-3.0-or-later
// The desk: the screen switch, the project desk's enable rules while dirty and busy, the overview kept
// built while hidden, the draft-rescue pane of an expired session, and the starter sheet.

#include "ScreenFixture.h"

#include "platform/MachineTexts.h"
#include "screens/opening/OpenProject.h"
#include "screens/overview/Overview.h"
#include "screens/shell/DraftRescue.h"
#include "screens/shell/ProjectDesk.h"
#include "screens/starter/StarterSheet.h"
#include "work/Items.h"

#include <QDirIterator>
#include <QLabel>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTest>
#include <QVBoxLayout>

using namespace Qt::Literals::StringLiterals;

namespace tl::test {
namespace {

using screens::Desk;

// Checks the desk from outside: a test changes the model or clicks a control, then looks at which
// screen is current, which parts show and which are enabled. Most of them start at atProject,
// which signs in, opens a new project and keeps it in the fixture; unlockWithNewKey is added where
// a vault has to be open. Tests that sign in anew for each row of a table close the window at the
// end of the row. Whether a draft was saved is judged by counting sealed files on disk.
class DeskScreen : public ScreenTest {
protected:
    // Signed in, with a new project of this mode open on the desk (overview showing).
    Window &atProject(const QString &mode = storageHybrid, const QString &role = u"owner"_s) {
        Window &person = window(role);
        signIn(person);
        project = createAndOpen(person, mode, u"Road "_s + mode);
        EXPECT_EQ(person.root().screen(), Desk::Screen::project);
        return person;
    }
    static screens::ProjectDesk *projectDesk(const Window &window) {
        // Gives null when another screen is current, so the result can be used just while a
        // project is open.
        return qobject_cast<screens::ProjectDesk *>(window.root().current());
    }
    static QString headerTitle(const Window &window) {
        // Needs a screen with a header, since the label is used without a null check. The rescue
        // pane has none.
        return window.root().findChild<QLabel *>(u"deskTitle"_s)->text();
    }
    static int sealedFiles(const Window &window) {
        int count = 0;
        // Counts through all subfolders, so the total can include files from earlier steps.
        // Compare a count taken before an action with one taken after it.
        QDirIterator it(window.m().stores(), {u"*.sealed"_s}, QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            // next() is what advances the iterator; without it the loop would not end.
            it.next();
            ++count;
        }
        return count;
    }
    // Set by atProject and replaced on each call, so in a table test it belongs to the current
    // row.
    Project project;
};

// The screen value is home throughout, so the widget's identity is what tells a kept project home
// from a rebuilt one.
TEST_F(DeskScreen, ProjectHomeStartsAfreshForEveryGeneration) {
    Window &person = window();
    signIn(person);
    QWidget *home = person.root().current();
    ASSERT_EQ(person.root().screen(), Desk::Screen::home);

    person.m().setMessage(u"Something"_s);
    // Lets queued updates run first, so that a rebuild caused by the message would be seen by the
    // check below.
    QApplication::processEvents();
    EXPECT_EQ(person.root().current(), home) << "a change within one generation keeps project home";

    person.m().lock();
    EXPECT_EQ(person.root().screen(), Desk::Screen::home);
    EXPECT_NE(person.root().current(), home);
    // The new widget becomes the reference for the second lock.
    home = person.root().current();
    person.m().lock(); // a second lock changes no property but still starts a new generation
    EXPECT_NE(person.root().current(), home);
}

// Covers leaving a project by each control, with the vault closed and open where the control
// allows it. Locking needs an open vault, so it has one row.
TEST_F(DeskScreen, LockAndSignOutReturnToTheRightScreen) {
    struct Case {
        QString control;
        bool unlocked; // the project's vault is open first
        Desk::Screen after;
    };
    const Case cases[] = {
        {u"Projects"_s, false, Desk::Screen::home},
        {screens::lockProjectText, true, Desk::Screen::home},
        {u"Sign out"_s, false, Desk::Screen::signIn},
        {u"Sign out"_s, true, Desk::Screen::signIn},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.control.toStdString() + (c.unlocked ? " (open)" : ""));
        Window &person = atProject();
        if (c.unlocked)
            unlockWithNewKey(person);
        // The lock control is there just while a vault is open.
        EXPECT_EQ(person.shows(screens::lockProjectText), c.unlocked);
        if (c.unlocked)
            shot(person, u"unlocked"_s);
        ASSERT_TRUE(person.click(c.control));
        EXPECT_EQ(person.root().screen(), c.after);
        // The same message follows in every row, even where no vault had been opened.
        EXPECT_EQ(person.m().message(), lockedText);
        EXPECT_FALSE(person.m().vault());
        EXPECT_FALSE(person.m().selected());
        // Going home keeps the person signed in, while signing out drops the client. Locking an
        // open project therefore leaves a client, and signing out of the same project leaves none.
        EXPECT_EQ(person.m().session().client().has_value(), c.after == Desk::Screen::home);
        if (c.after == Desk::Screen::home) {
            EXPECT_TRUE(person.shows(u"Open "_s + project.label()));
        }
        shot(person, (c.after == Desk::Screen::home ? u"home-after-"_s : u"sign-in-after-"_s) +
                         (c.unlocked ? u"open"_s : u"closed"_s));
        // The next row signs in again from the start, so this window has to go first.
        close(person);
    }
}

TEST_F(DeskScreen, ControlsFollowTheDraftAndTheRunningOperation) {
    Window &person = atProject();
    unlockWithNewKey(person);
    // Unlocking switches to the workspace; this brings the overview back, so the rows are checked
    // with the vault open and the overview showing.
    person.m().setDetailsVisible(true);
    // The two flags to set, then whether each control should be enabled.
    struct Expected {
        bool dirty, busy;
        bool projects, starter, overview, files, signOut, lock, content;
    };
    // Unsaved edits block whatever would leave the draft: Projects, Overview, Sign out and the
    // lock. A running operation blocks Overview, Project files and the content, but leaves
    // Projects, Sign out and the lock usable. With both flags set, a control is off if either flag
    // alone turns it off, which leaves the starter prompt as the one still enabled.
    const Expected cases[] = {
        {false, false, true, true, true, true, true, true, true},
        {true, false, false, true, false, true, false, false, true},
        {false, true, true, true, false, false, true, true, false},
        {true, true, false, true, false, false, false, false, false},
    };
    auto *content = person.root().findChild<QWidget *>(u"content"_s);
    for (const Expected &c : cases) {
        SCOPED_TRACE(std::string("dirty ") + (c.dirty ? "on" : "off") + ", busy " + (c.busy ? "on" : "off"));
        person.m().draft().setDirty(c.dirty);
        person.m().setBusy(c.busy);
        EXPECT_EQ(person.find(u"Projects"_s)->isEnabled(), c.projects);
        EXPECT_EQ(person.find(u"Starter Prompt for AI"_s)->isEnabled(), c.starter);
        EXPECT_EQ(person.find(u"Overview"_s)->isEnabled(), c.overview);
        EXPECT_EQ(person.find(u"Project files"_s)->isEnabled(), c.files);
        EXPECT_EQ(person.find(u"Sign out"_s)->isEnabled(), c.signOut);
        EXPECT_EQ(person.find(screens::lockProjectText)->isEnabled(), c.lock);
        EXPECT_EQ(content->isEnabled(), c.content);
        EXPECT_EQ(person.shows(u"In progress"_s), c.busy);
        shot(person, u"dirty-"_s + (c.dirty ? u"on"_s : u"off"_s) + u"-busy-"_s + (c.busy ? u"on"_s : u"off"_s));
    }
    // The last row leaves both flags set, so they are cleared before the window is torn down.
    person.m().setBusy(false);
    person.m().draft().setDirty(false);
}

// Follows one overview widget through the file screen and the workspace and back. Its scroll
// position serves as the sign that it was not rebuilt.
TEST_F(DeskScreen, TheOverviewIsHiddenNotRemoved) {
    Window &person = atProject();
    EXPECT_EQ(headerTitle(person), screens::projectOverviewText);
    EXPECT_TRUE(person.find(u"Overview"_s)->property("active").toBool());
    EXPECT_FALSE(person.shows(screens::lockProjectText));
    screens::Overview *overview = projectDesk(person)->overview();
    ASSERT_TRUE(overview);
    // Content taller than the window, scrolled down.
    auto *filler = new QWidget;
    filler->setMinimumHeight(2000);
    // addWidget gives the filler to the overview's content widget, which deletes it later.
    qobject_cast<QVBoxLayout *>(overview->widget()->layout())->addWidget(filler);
    // The project controls fill in as their directory arrives; the range follows after a layout pass.
    ASSERT_TRUE(spin([overview] { return overview->verticalScrollBar()->maximum() >= 300; }));
    // A scroll bar clamps its value to its range, so setting 300 before the maximum has reached
    // 300 would store less.
    overview->verticalScrollBar()->setValue(300);
    ASSERT_EQ(overview->verticalScrollBar()->value(), 300);

    ASSERT_TRUE(person.click(u"Project files"_s));
    ASSERT_TRUE(person.settle());
    EXPECT_FALSE(person.m().detailsVisible());
    // Still the same object, now both hidden and disabled.
    EXPECT_EQ(projectDesk(person)->overview(), overview);
    EXPECT_FALSE(overview->isVisible());
    EXPECT_FALSE(overview->isEnabled());
    EXPECT_TRUE(person.shows(screens::openScreenName)); // without a vault
    // The header names the project here, and carries the overview's own title while the overview
    // shows.
    EXPECT_EQ(headerTitle(person), project.name);
    EXPECT_TRUE(person.find(u"Project files"_s)->property("active").toBool());
    shot(person, u"open-project"_s);

    unlockWithNewKey(person);
    EXPECT_TRUE(person.shows(u"Project workspace"_s));
    EXPECT_FALSE(person.shows(screens::openScreenName));
    EXPECT_TRUE(person.shows(screens::lockProjectText));
    EXPECT_TRUE(person.status()); // the footer, while a vault is open
    shot(person, u"workspace"_s);

    ASSERT_TRUE(person.click(u"Overview"_s));
    EXPECT_EQ(projectDesk(person)->overview(), overview);
    EXPECT_TRUE(overview->isVisible());
    EXPECT_TRUE(overview->isEnabled());
    // Nothing sets the position again: it survives because the widget and its content were kept.
    EXPECT_EQ(overview->verticalScrollBar()->value(), 300);
    EXPECT_FALSE(person.shows(u"Project workspace"_s));
    EXPECT_EQ(headerTitle(person), screens::projectOverviewText);
}

TEST_F(DeskScreen, TheOverviewShowsTheStorageAndWhoManagesAccess) {
    // What the project is given, and the box that should follow from it.
    struct Case {
        QString storage;
        bool owner;
        QString box; // the storage box's title; empty: no box
    };
    // The last two rows have no box: "Hybrid" with a capital letter and the unknown "archive" both
    // match no storage mode.
    const Case cases[] = {
        {storageHybrid, true, u"Back up project files"_s},
        {storageCloud, true, u"Back up files and passwords"_s},
        {storagePrivate, false, u"Share securely via devices"_s},
        {u"Hybrid"_s, true, {}},
        {u"archive"_s, false, {}},
    };
    Window &person = window();
    signIn(person);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.storage.toStdString());
        // Closes the project of the row before, so each row starts from project home.
        person.m().lock();
        // Built by hand instead of created on the service, which allows storage values and roles
        // that createAndOpen would not give.
        const Project shown{u"ws-0123456789abcdef0123456789abcdef"_s, u"Design notes"_s, c.storage, c.owner, true};
        person.m().showDetails(shown);
        ASSERT_EQ(person.root().screen(), Desk::Screen::project);
        EXPECT_TRUE(person.shows(u"Design notes"_s));
        EXPECT_TRUE(person.shows(c.owner ? u"Project owner"_s : u"Project member"_s));
        EXPECT_TRUE(person.shows(
            u"Open project files to choose an existing folder on this computer or work with shared files."_s));
        bool boxShown = false;
        // findChildren also returns hidden widgets, so finding a box is not enough; at least one
        // has to be visible.
        for (QWidget *box : person.root().findChildren<QWidget *>(u"storageBox"_s))
            boxShown = boxShown || box->isVisible();
        EXPECT_EQ(boxShown, !c.box.isEmpty());
        if (!c.box.isEmpty()) {
            EXPECT_TRUE(person.shows(c.box));
        }
        // The controls and the note that the owner manages access exclude each other: each row
        // shows one of the two.
        EXPECT_EQ(person.shows(u"Project controls"_s), c.owner);
        EXPECT_EQ(person.shows(screens::ownerManagesText), !c.owner);
        shot(person, c.storage + (c.owner ? u"-owner"_s : u"-member"_s));
    }
}

// Each row leaves an unsaved draft in an open vault, lets the session expire and then takes one
// way out, saving or discarding.
TEST_F(DeskScreen, AnExpiredSessionOffersToRescueTheDraft) {
    struct Case {
        QString kind;
        QString button;
        bool saved; // the draft is in the local store afterwards
        QString message;
    };
    const Case cases[] = {
        {kindCredential, screens::saveLocallyText, true, savedLocallyText},
        {kindNote, screens::saveLocallyText, true, savedLocallyText},
        {kindNote, screens::discardDraftText, false, lockedText},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE((c.kind + u" · "_s + c.button).toStdString());
        Window &person = atProject();
        unlockWithNewKey(person);
        Model &model = person.m();
        model.draft().setKind(c.kind);
        editTitle(model, u"Deploy key"_s);
        editBody(model, u"s3cr3t-draft"_s);
        // The deadline passes with the edits unsaved.
        model.session().setDeadline(distantPast);
        // The expiry is noticed on a tick, so one is made by hand instead of waiting for it.
        person.root().session().tick();
        ASSERT_TRUE(model.session().sessionExpired());
        // The client outlives the expiry and is dropped once the draft has been saved or
        // discarded, as the checks after the click show.
        ASSERT_TRUE(model.session().client());
        EXPECT_TRUE(person.shows(screens::draftExpiredText));
        EXPECT_FALSE(person.shows(u"Projects"_s)) << "no sidebar";
        EXPECT_FALSE(person.shows(screens::lockProjectText)) << "no header";
        EXPECT_TRUE(person.status()) << "the footer";
        EXPECT_EQ(person.find<QLineEdit>(u"Title on this computer"_s)->text(), u"Deploy key"_s);
        EXPECT_TRUE(person.shows(u"Save your draft before this computer sleeps."_s));
        if (c.kind == kindCredential) {
            auto *secret = person.find<QLineEdit>(u"Password or access key"_s);
            ASSERT_TRUE(secret);
            // The field masks the secret on screen, but text() still returns it in full.
            EXPECT_EQ(secret->echoMode(), QLineEdit::Password);
            EXPECT_EQ(secret->text(), u"s3cr3t-draft"_s);
            EXPECT_FALSE(person.shows(u"Draft content"_s));
        } else {
            auto *editor = person.find<QPlainTextEdit>(u"Draft content"_s);
            ASSERT_TRUE(editor);
            EXPECT_EQ(editor->toPlainText(), u"s3cr3t-draft"_s);
            EXPECT_FALSE(person.shows(u"Password or access key"_s));
            // Still editable: the rescue saves what is typed here.
            editor->moveCursor(QTextCursor::End);
            // The cursor was moved to the end first, so the typed character follows the existing
            // text and reaches the model's draft at once.
            QTest::keyClicks(editor, u"!"_s);
            EXPECT_EQ(model.draft().body(), u"s3cr3t-draft!"_s);
        }
        shot(person, c.kind);

        // Taken just before the click, so files stored while the vault was set up do not count.
        // Saving has to add exactly one, discarding none.
        const int before = sealedFiles(person);
        ASSERT_TRUE(person.click(c.button));
        ASSERT_TRUE(person.settle());
        EXPECT_EQ(person.root().screen(), Desk::Screen::signIn);
        EXPECT_FALSE(model.session().client());
        // The flag has to be cleared as well, since it alone is enough to bring up the rescue
        // pane, as the next test shows.
        EXPECT_FALSE(model.session().sessionExpired());
        EXPECT_EQ(model.message(), c.message);
        EXPECT_EQ(sealedFiles(person), before + (c.saved ? 1 : 0));
        shot(person, c.saved ? u"saved-"_s + c.kind : u"discarded"_s);
        close(person);
    }
}

TEST_F(DeskScreen, AnExpiredSessionWithoutAProjectStillShowsTheRescue) {
    Window &person = window();
    signIn(person);
    person.m().setMessage(sessionExpiredText);
    // Set directly: no project, vault or draft exists here, so the flag by itself has to switch
    // the screen.
    person.m().session().setSessionExpired(true);
    // The rescue is shown by the project screen, which is therefore current although no project
    // was opened.
    EXPECT_EQ(person.root().screen(), Desk::Screen::project);
    EXPECT_TRUE(person.shows(screens::draftExpiredText));
    EXPECT_FALSE(person.shows(u"Projects"_s));
    EXPECT_FALSE(person.shows(screens::projectOverviewText));
    EXPECT_TRUE(person.status());
    shot(person, u"rescue"_s);
}

// Opens the sheet three times, once for each way it can go: Escape, its Done button, and a lock of
// the project beneath it.
TEST_F(DeskScreen, TheStarterSheetOpensOverTheDeskAndGoesWithIt) {
    Window &person = atProject();
    ASSERT_TRUE(person.click(u"Starter Prompt for AI"_s));
    // The click returned: the sheet is open without a nested event loop.
    screens::StarterSheet *sheet = projectDesk(person)->starter();
    ASSERT_TRUE(sheet);
    EXPECT_TRUE(sheet->isVisible());
    // Window modality blocks input to the desk beneath without holding up the code that opened the
    // sheet.
    EXPECT_EQ(sheet->windowModality(), Qt::WindowModal);
    EXPECT_EQ(sheet->size(), QSize(620, 530));
    EXPECT_TRUE(person.shows(u"Done"_s));
    shot(person, u"sheet"_s, sheet);

    QTest::keyClick(sheet, Qt::Key_Escape);
    // The sheet may go a little after the key press, so the test waits until the desk no longer
    // reports one.
    EXPECT_TRUE(spin([&] { return !projectDesk(person)->starter(); }));

    ASSERT_TRUE(person.click(u"Starter Prompt for AI"_s));
    ASSERT_TRUE(person.click(u"Done"_s));
    EXPECT_TRUE(spin([&] { return !projectDesk(person)->starter(); }));

    ASSERT_TRUE(person.click(u"Starter Prompt for AI"_s));
    // Locking removes the project desk, after which projectDesk returns null and cannot be asked
    // for its sheet. The QPointer follows the sheet itself and turns null when it is deleted.
    QPointer<QWidget> open = projectDesk(person)->starter();
    ASSERT_TRUE(open);
    person.m().lock();
    EXPECT_TRUE(spin([&] { return open.isNull(); })) << "the sheet goes with the project desk";
}

} // namespace
} // namespace tl::test
