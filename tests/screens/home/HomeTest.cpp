// SPDX-License-Identifier: GPL-3.0-or-later
// Project home: the welcome page, the project rows and the filter, creating and joining a project, the
// people page with its invite rules and the removal alert, the reset of every input by go(), and the
// rules for answers that come back late or fail after a change went through.

#include "ScreenFixture.h"

#include "platform/MachineTexts.h"
#include "screens/home/ProjectHome.h"
#include "screens/home/ProjectList.h"
#include "screens/theme/StyleParts.h"
#include "screens/widgets/ChoiceCard.h"
#include "screens/widgets/ConfirmDialog.h"
#include "screens/widgets/ElidedButton.h"
#include "support/ScriptedServer.h"

#include <QLabel>
#include <QPushButton>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>

using namespace Qt::Literals::StringLiterals;

namespace tl::test {
namespace {

using screens::Desk;
using screens::offeredStorageChoices;
using screens::ProjectHome;
using screens::rawValue;
using screens::StorageChoice;
using screens::title;
using Page = ProjectHome::Page;

// Fixture for the project home tests. atHome() and addProject() go through the development
// service, while listed() and home() read what the screen holds. talkTo() redirects Client through
// a static call, not one window's session, so a window has to be signed in before it is called,
// and a loop that opens further windows has to put the service's address back first.
class HomeScreen : public ScreenTest {
protected:
    // A signed-in window on project home.
    Window &atHome(const QString &role = u"owner"_s) {
        // Each call makes a fresh account, so calling atHome twice in one test gives two people,
        // and a new window starts without projects.
        Window &person = window(role);
        signIn(person);
        // EXPECT rather than ASSERT: googletest's ASSERT macros return without a value, which does
        // not compile in a function that returns a reference.
        EXPECT_EQ(person.root().screen(), Desk::Screen::home);
        return person;
    }
    static ProjectHome *home(const Window &window) {
        // The cast gives null when another screen is current, for instance after a project has
        // opened. Callers here use the result directly, so check root().screen() first wherever a
        // step may have left project home.
        auto *screen = qobject_cast<ProjectHome *>(window.root().current());
        EXPECT_TRUE(screen) << "project home is not on screen";
        return screen;
    }
    // A project created on the service for the window's account, then listed on the screen.
    static Project addProject(Window &window, const QString &mode, const QString &name) {
        // Needs a signed-in window: the session has no client after sign-out, and there would be
        // nothing to dereference.
        const Client &client = *window.m().session().client();
        // Creating gives back only the id, so the whole Project, with its storage, owner and
        // active fields, is looked up in the list read afterwards.
        const QString id = await(client.createProject(mode, name));
        // Replaces the session's list directly instead of going through the form or the refresh
        // shortcut, so the window stays on project home and nothing opens on the desk.
        window.m().session().setProjects(await(client.list()));
        for (const Project &project : window.m().session().projects())
            if (project.id == id)
                return project;
        // The empty Project lets the caller run on, but the failure is already recorded against
        // the test.
        ADD_FAILURE() << "the new project is not listed";
        return {};
    }
    // The key of the newest invitation sent to address.
    static QString invitationFor(const QString &address) {
        QString key;
        // There is no break on purpose: a later invitation overwrites an earlier one, so the last
        // match in the outbox wins. The join test relies on this when it invites the same member
        // twice. The address is compared exactly, so an address sent with spaces around it would
        // not be found.
        for (const DevService::Invitation &invitation : service->outbox())
            if (invitation.email == address)
                key = invitation.key;
        EXPECT_FALSE(key.isEmpty()) << "no invitation for " << address.toStdString();
        return key;
    }
    // The labels of the rows the list shows, in order.
    static QStringList listed(const Window &window) {
        QStringList labels;
        // Reads the list widget, not the session, so the result follows the filter and the order
        // on screen.
        for (const Project &project : home(window)->projectList()->projects())
            labels.append(project.label());
        return labels;
    }
    static QString rowText(const Window &window, const QString &name) {
        return window.find<QLabel>(name) ? window.find<QLabel>(name)->text() : QString();
    }
    // Types text into the named field as an input method would, so that any character can be typed.
    static void enter(const Window &window, const QString &name, const QString &text) {
        auto *field = window.find<QLineEdit>(name);
        // A failed ASSERT leaves only this helper; the test that called it goes on and fails at
        // its next check.
        ASSERT_TRUE(field);
        field->setFocus(Qt::OtherFocusReason);
        // Selecting everything and pressing Backspace empties the field first. With an empty text
        // the key event below then inserts nothing, which is how the filter test gets back to an
        // empty query.
        field->selectAll();
        QTest::keyClick(field, Qt::Key_Backspace);
        // One key press carries the whole string as its text, and the line edit inserts it at
        // once. That way letters such as ß or a separate accent mark need no key of their own.
        QKeyEvent typed(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, text);
        QApplication::sendEvent(field, &typed);
    }
    // Points the window's session at server instead of the development service.
    static void talkTo(const ScriptedServer &server) { Client::setBase(server.base()); }
};

QByteArray projectJson(const Project &project) {
    // The first arg call fills %1 to %3, and the second fills the lowest markers left, %4 and %5.
    // Those two stand without quotes so that they are JSON booleans. Nothing is escaped, so use it
    // only with names free of quotes, backslashes and percent markers.
    return u"{\"id\":\"%1\",\"name\":\"%2\",\"storage\":\"%3\",\"owner\":%4,\"active\":%5}"_s
        .arg(project.id, project.name, project.storage)
        .arg(project.owner ? u"true"_s : u"false"_s, project.active ? u"true"_s : u"false"_s)
        .toUtf8();
}

// ---------------------------------------------------------------------------------------------------

TEST_F(HomeScreen, WithoutProjectsTheWelcomePageShows) {
    // A fresh account owns nothing, which is the state the welcome page is for; the filter field
    // and its "no match" text belong to a list that has projects.
    Window &person = atHome();
    EXPECT_TRUE(person.shows(screens::firstProjectText));
    EXPECT_TRUE(person.shows(screens::welcomeText));
    EXPECT_TRUE(person.shows(screens::joinWithKeyText));
    EXPECT_TRUE(person.shows(screens::createProjectText));
    EXPECT_FALSE(person.shows(screens::findProjectText));
    EXPECT_FALSE(person.shows(screens::noMatchingText));
    EXPECT_TRUE(person.find(u"Projects"_s)->property("active").toBool());
    EXPECT_FALSE(person.status()) << "no status bar without a message";
    shot(person, u"welcome"_s);
    // Its lines 3 pixels further apart than the font's own line spacing: n lines take n line spacings
    // and n - 1 times 3 pixels.
    auto *words = person.root().findChild<QLabel *>(u"welcomeText"_s);
    ASSERT_TRUE(words);
    const int line = QFontMetrics(words->font()).lineSpacing();
    // At a width of 10000 the text fits on one line, and one line has no gap, so the height is
    // exactly the line spacing.
    EXPECT_EQ(words->heightForWidth(10000), line);
    const int height = words->heightForWidth(words->width());
    EXPECT_EQ(words->height(), height);
    EXPECT_GT(height, line) << "the text wraps at the width it is given";
    // With a line spacing of 16, three lines take 3 × 16 + 2 × 3 = 54 pixels; adding the one
    // missing gap gives 57, which is 3 × 19. Any other gap between the lines would normally leave
    // a remainder.
    EXPECT_EQ((height + 3) % (line + 3), 0) << height << " for lines of " << line;

    // Ctrl+N is the action button's: it leads to the creation page, which takes the keyboard.
    person.root().activateWindow();
    // Qt delivers shortcuts only in the active window, so without this wait Ctrl+N could go
    // nowhere.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&person.root()));
    QTest::keyClick(home(person), Qt::Key_N, Qt::ControlModifier);
    // A button answers its shortcut with an animated click, a moment later.
    EXPECT_TRUE(spin([&] { return home(person)->page() == Page::create(); }));
    // The page is awaited before this because find() records a failure each time the field is not
    // visible. The focus may arrive some turns of the event loop later, hence the second spin.
    EXPECT_TRUE(spin([&] { return person.root().focusWidget() == person.find<QLineEdit>(u"Project name"_s); }));
    ASSERT_TRUE(person.click(u"Projects"_s));
    ASSERT_TRUE(person.click(screens::joinWithKeyText));
    EXPECT_EQ(home(person)->page(), Page::join());

    // Ctrl+R only while the list's top bar shows it.
    QTest::keyClick(home(person), Qt::Key_R, Qt::ControlModifier);
    // Nothing is expected to happen, so there is no state to wait for. The fixed wait gives an
    // animated click, which answers a moment after the key, time to show itself if the shortcut
    // were still live.
    QTest::qWait(300);
    EXPECT_FALSE(person.m().busy());
    EXPECT_TRUE(person.m().message().isEmpty());
    ASSERT_TRUE(person.click(u"Projects"_s));
    // The project exists on the service, but the next line empties the window's own list again, so
    // only a real refresh can bring it back.
    addProject(person, storageHybrid, u"Made elsewhere"_s);
    person.m().session().setProjects({});
    // Seen by its signal: on loopback the whole refresh can begin and end between two looks at busy.
    QSignalSpy started(&person.m(), &Model::busyChanged);
    QTest::keyClick(home(person), Qt::Key_R, Qt::ControlModifier);
    // Has to come before settle(): the shortcut acts a moment later, and settle() would return at
    // once while the model is still idle, before the refresh has begun.
    ASSERT_TRUE(spin([&] { return !started.isEmpty(); }));
    ASSERT_TRUE(person.settle());
    EXPECT_EQ(person.m().message(), screens::projectsUpdatedText);
    EXPECT_EQ(listed(person), QStringList{u"Made elsewhere"_s});
    EXPECT_FALSE(person.shows(screens::firstProjectText));
    EXPECT_TRUE(person.status());
    shot(person, u"refreshed"_s);
}

TEST_F(HomeScreen, RowsShowRoleStorageAndWhatCanBeDone) {
    Window &owner = atHome();
    Window &member = atHome(u"member"_s);
    // A project the member only joined, one paused, one on the web, one of a storage this client
    // shows by its raw name.
    const Project shared = addProject(owner, storageCloud, u"Shared notes"_s);
    // The invitation's key does not come back from this call; the next line reads it from the
    // service's outbox, as the member would from their mail.
    await(owner.m().session().client()->invite(member.email(), shared));
    await(member.m().session().client()->joinProject(invitationFor(member.email())));
    const Project mine = addProject(member, storageHybrid, u"Road trip"_s);
    const Project paused = addProject(member, storagePrivate, u"Old archive"_s);
    // Pausing happens on the service, so the local copy named paused still says active. The table
    // below therefore spells that project out with active set to false.
    service->pause(paused.id);
    const Project web = addProject(member, storageLegacy, u"Wiki"_s);
    member.m().session().setProjects(await(member.m().session().client()->list()));
    // The same project as the member sees it: shared came from the owner's list and says owner,
    // which would not compare equal to the row's project.
    const Project joined{shared.id, shared.name, shared.storage, false, true};

    struct Row {
        Project project;
        QString role;
        bool nameOpens, people;
        QString action; // the row's last control
    };
    // One row for each combination that matters: joined, owned, paused and web. The name opens
    // only the first two, and the people button is there only for the owner.
    const Row rows[] = {
        {joined, u"Member · Back up files and passwords"_s, true, false, u"Open "_s + shared.label()},
        {mine, u"Owner · Back up project files"_s, true, true, u"Open "_s + mine.label()},
        {{paused.id, paused.name, paused.storage, true, false},
         u"Owner · Share securely via devices"_s,
         false,
         true,
         u"Sync paused"_s},
        {web, u"Owner · Shared web project"_s, false, true, u"Open in browser ↗"_s},
    };
    ASSERT_EQ(member.m().session().projects().size(), 4);
    // Two web projects may share a name, so the label also carries the end of the id: an id ending
    // in 3fa9c1 gives a label that starts with "Wiki · " and ends with 3fa9c1.
    EXPECT_TRUE(web.label().startsWith(u"Wiki · "_s));
    EXPECT_EQ(web.label().right(6), web.id.right(6));
    shot(member, u"rows"_s);
    for (const Row &row : rows) {
        SCOPED_TRACE(row.project.label().toStdString());
        auto *line = home(member)->projectList()->row(row.project.id);
        ASSERT_TRUE(line);
        // Compares the whole project, so a row built from an older role or paused state fails here
        // even when its label is right.
        EXPECT_EQ(line->project(), row.project);
        EXPECT_EQ(screens::ProjectRow::roleLine(row.project), row.role);
        EXPECT_TRUE(member.shows(row.role));
        // The name is a button only where it opens the project.
        QWidget *name = member.find(row.project.label());
        ASSERT_TRUE(name);
        // Both kinds of name answer to the same accessible name, so the widget's type tells them
        // apart: an ElidedButton where the project can be opened, something else where it cannot.
        EXPECT_EQ(qobject_cast<screens::ElidedButton *>(name) != nullptr, row.nameOpens);
        // The tooltip holds the full label, which matters where the row is too narrow to show all
        // of it.
        EXPECT_EQ(name->toolTip(), row.project.label());
        EXPECT_EQ(member.shows(u"People in "_s + row.project.label()), row.people);
        EXPECT_TRUE(member.shows(row.action));
    }
    EXPECT_EQ(member.all(u"Sync paused"_s).size(), 1);

    ASSERT_TRUE(member.click(u"Open in browser ↗"_s));
    ASSERT_EQ(opened().size(), 1u);
    EXPECT_EQ(opened().back().fragment(), u"workspaces"_s);
    // The fragment is checked on its own above and removed here, so the rest must be the account
    // page's address exactly.
    EXPECT_EQ(opened().back().adjusted(QUrl::RemoveFragment), QUrl(service->accountPage()));
    EXPECT_EQ(member.root().screen(), Desk::Screen::home) << "a web project never opens here";

    // The name opens the project as "Open" does.
    member.m().setMessage(u"Something earlier"_s);
    // The message set just before is there to be cleared: without it, the empty message expected
    // below would prove nothing about opening a project.
    ASSERT_TRUE(member.click(mine.label()));
    EXPECT_EQ(member.root().screen(), Desk::Screen::project);
    EXPECT_EQ(member.m().selected(), mine);
    EXPECT_TRUE(member.m().message().isEmpty());
}

TEST_F(HomeScreen, TheFilterMatchesTheLabelIgnoringCase) {
    Window &person = atHome();
    const Project road = addProject(person, storageHybrid, u"Road trip"_s);
    const Project street = addProject(person, storageCloud, u"Straße 5"_s);
    // Stored with é as one character, while a query below writes it as e followed by a combining
    // accent. The two match only if both are brought to the same form before they are compared.
    const Project cafe = addProject(person, storagePrivate, u"Caf\u00e9 menu"_s);
    const Project web = addProject(person, storageLegacy, u"Team wiki"_s);
    const QString all[] = {road.label(), street.label(), cafe.label(), web.label()};
    struct Case {
        QString query;
        QStringList shown;
    };
    // The labels are searched, not just the names. "t" finds Road trip, Straße 5 and Team wiki but
    // not Café menu; the last six characters of the id, in capitals, find the web project through
    // its label; and " · " finds it too, as the other labels have no such separator.
    const Case cases[] = {
        {u""_s, {all[0], all[1], all[2], all[3]}},
        {u"ROAD"_s, {all[0]}},
        {u"t"_s, {all[0], all[1], all[3]}},
        {u" trip"_s, {all[0]}},      // not trimmed: the space counts
        {u"trip "_s, {}},            // nor at the end
        {u"STRASSE"_s, {all[1]}},    // compared in the language's case, not letter by letter
        {u"cafe\u0301"_s, {all[2]}}, // the accent written as a separate mark
        {u"cafe "_s, {}},            // without the accent it is another word
        {web.id.right(6).toUpper(), {all[3]}},
        {u" · "_s, {all[3]}},
        {u"zzz"_s, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.query.toStdString());
        enter(person, screens::findProjectText, c.query);
        // The query is kept exactly as typed, spaces included, since " trip" and "trip " give
        // different results.
        EXPECT_EQ(home(person)->query(), c.query);
        QStringList filtered;
        for (const Project &project : home(person)->filtered())
            filtered.append(project.label());
        // Checked twice, once as the screen's own filter result and once as what the list was
        // given, so a list that was not updated after the query changed is noticed.
        EXPECT_EQ(filtered, c.shown);
        EXPECT_EQ(listed(person), c.shown);
        EXPECT_EQ(person.shows(screens::noMatchingText), c.shown.isEmpty());
        // Goes through all four labels, not just the expected ones, to catch a row that was
        // filtered out but is still visible.
        for (const QString &label : all)
            EXPECT_EQ(person.shows(label), c.shown.contains(label)) << label.toStdString();
    }
    shot(person, u"no-match"_s);
    person.type(screens::findProjectText, u"a"_s);
    shot(person, u"filtered"_s);

    // Where the field and the buttons do not fit in a row, the buttons go below the field.
    auto *field = person.find<QLineEdit>(screens::findProjectText);
    auto *create = person.find<QPushButton>(screens::createProjectText);
    ASSERT_TRUE(field && create);
    // The field and the button may have different parents, so their tops are compared in the
    // coordinates of the window.
    const auto top = [&](QWidget *widget) { return widget->mapTo(&person.root(), QPoint()).y(); };
    // Side by side means the button starts above the field's bottom edge; the check after the
    // resize is the exact opposite, the button starting at or below that edge.
    EXPECT_LT(top(create), top(field) + field->height());
    person.root().resize(Desk::minimumWidth, Desk::minimumHeight);
    // The resize is laid out while the event loop turns; measured before that, the positions could
    // still be those of the wide window.
    pump();
    EXPECT_GE(top(create), top(field) + field->height());
    // The visible region shrinks when a parent or the window edge clips the button, so equal sizes
    // mean that the whole button can be seen.
    EXPECT_TRUE(create->visibleRegion().boundingRect().size() == create->size()) << "not cut off";
    EXPECT_TRUE(person.shows(road.label()));
    shot(person, u"narrow"_s);
}

TEST_F(HomeScreen, ALongListBuildsOnlyTheRowsNearTheView) {
    Window &person = atHome();
    QList<Project> many;
    // The ids are the index in hexadecimal, padded with zeros to 32 digits, so 399 ends in 18f.
    // The remainders mix owned, joined and paused rows; the last project is both owned and paused,
    // as 399 divides by 3 and by 7.
    for (int index = 0; index < 400; ++index)
        many.append({u"ws-%1"_s.arg(index, 32, 16, QChar(u'0')), u"Project %1"_s.arg(index), storageHybrid,
                     index % 3 == 0, index % 7 != 0});
    // These projects exist only in the window's session, not on the service, so a refresh in this
    // test would lose them.
    person.m().session().setProjects(many);
    screens::ProjectList *list = home(person)->projectList();
    pump();
    // The bound is loose on purpose, as the number depends on the row height and the window size.
    // What counts is that it stays far below 400.
    EXPECT_LT(list->builtRows(), 60);
    EXPECT_TRUE(person.shows(u"Project 0"_s));
    // row() gives null for a project whose row has not been built, though the project is in the
    // list.
    EXPECT_FALSE(list->row(many.last().id));
    // The list has its whole length before its rows exist.
    const int step = list->rowHeight() + screens::ProjectList::spacing;
    // Four hundred rows have 399 gaps, so one spacing comes off the end. With rows of 60 pixels
    // and a spacing of 8 that is 400 × 68 − 8 = 27192. The scroll bar needs this full length to
    // reach rows that do not exist yet.
    EXPECT_EQ(list->widget()->height(), 400 * step - screens::ProjectList::spacing);

    list->verticalScrollBar()->setValue(list->verticalScrollBar()->maximum());
    pump();
    EXPECT_TRUE(list->row(many.last().id));
    EXPECT_TRUE(person.shows(u"Project 399"_s));
    // A higher bound than before, since rows built at the top may stay while those at the bottom
    // are added.
    EXPECT_LT(list->builtRows(), 120);
    shot(person, u"scrolled"_s);

    // Filtering keeps the rows built so far and places them anew.
    QPointer<screens::ProjectRow> kept = list->row(many.last().id);
    person.type(screens::findProjectText, u"Project 399"_s);
    EXPECT_EQ(list->row(many.last().id), kept.data());
    // The only match moves from the far end of the list to its top.
    EXPECT_EQ(kept->y(), 0);
    EXPECT_TRUE(person.shows(u"Project 399"_s));

    // A changed project gets a new row; one gone loses its row.
    many.last().owner = !many.last().owner;
    many.removeFirst();
    person.m().session().setProjects(many);
    // The event loop is not pumped first, so an old row merely left for later deletion would still
    // be found here.
    EXPECT_TRUE(kept.isNull());
    ASSERT_TRUE(list->row(many.last().id));
    EXPECT_EQ(list->row(many.last().id)->project(), many.last());
    EXPECT_TRUE(person.shows(u"Project 399"_s));
    EXPECT_FALSE(list->row(u"ws-%1"_s.arg(0, 32, 16, QChar(u'0'))));
}

TEST_F(HomeScreen, CreatesAProjectWithTheTrimmedNameAndTheChosenMode) {
    const StorageChoice choices[] = {StorageChoice::hybrid, StorageChoice::cloud, StorageChoice::privately};
    for (const StorageChoice choice : choices) {
        SCOPED_TRACE(rawValue(choice).toStdString());
        // A new account for each mode, so that the project count at the end of the round is
        // exactly 1.
        Window &person = atHome();
        // The same name is on the button that opens the page and on the one that submits it, so
        // this click opens the form and the identical click further down creates the project.
        ASSERT_TRUE(person.click(screens::createProjectText));
        EXPECT_EQ(home(person)->page(), Page::create());
        EXPECT_TRUE(person.shows(u"New project"_s));
        EXPECT_TRUE(person.shows(u"Next, save your recovery key so you can open this project on another computer."_s));
        EXPECT_FALSE(person.shows(title(StorageChoice::legacy)));
        auto *create = person.find<QPushButton>(screens::createProjectText);
        ASSERT_TRUE(create);
        EXPECT_FALSE(create->isEnabled());
        person.type(u"Project name"_s, u"   "_s);
        EXPECT_FALSE(create->isEnabled()) << "a name of spaces only";
        EXPECT_TRUE(person.find<screens::ChoiceCard>(title(StorageChoice::hybrid))->isChecked());
        // Hybrid is never clicked, so that round also shows that the card checked at the start is
        // the mode really sent.
        if (choice != StorageChoice::hybrid) {
            ASSERT_TRUE(person.click(title(choice)));
        }
        // The cards exclude one another: the chosen one is checked and each other offered one is
        // not.
        for (const StorageChoice other : offeredStorageChoices())
            EXPECT_EQ(person.find<screens::ChoiceCard>(title(other))->isChecked(), other == choice);
        person.type(u"Project name"_s, u"  Launch plan  "_s);
        EXPECT_TRUE(create->isEnabled());
        shot(person, u"form-"_s + rawValue(choice));

        ASSERT_TRUE(person.click(screens::createProjectText));
        ASSERT_TRUE(person.settle());
        // The new project opens on the desk.
        EXPECT_EQ(person.root().screen(), Desk::Screen::project) << person.m().message().toStdString();
        ASSERT_TRUE(person.m().selected());
        // Typed as "  Launch plan  ", so the spaces around the name are gone by the time the
        // project exists, while the one inside stays.
        EXPECT_EQ(person.m().selected()->name, u"Launch plan"_s);
        EXPECT_EQ(person.m().selected()->storage, rawValue(choice));
        EXPECT_TRUE(person.m().selected()->owner);
        EXPECT_TRUE(person.m().message().isEmpty());
        EXPECT_EQ(person.m().session().projects().size(), 1);
        close(person);
    }
}

// A page whose one field is the page: Enter in the field does what its button does, once there is
// something to do.
TEST_F(HomeScreen, EnterSubmitsAPageOfOneField) {
    Window &person = atHome();
    const Project team = addProject(person, storageHybrid, u"Team plan"_s);
    ASSERT_TRUE(person.click(u"People in "_s + team.label()));
    ASSERT_TRUE(person.settle());
    auto *address = person.find<QLineEdit>(u"Teammate’s email"_s);
    ASSERT_TRUE(address);
    QTest::keyClick(address, Qt::Key_Return);
    // As nothing should start, there is no event to wait for; a short fixed wait gives a wrongly
    // sent request the chance to make the model busy.
    QTest::qWait(100);
    EXPECT_FALSE(person.m().busy()) << "nothing to send yet";
    person.type(u"Teammate’s email"_s, u"mate@example.com"_s);
    QTest::keyClick(address, Qt::Key_Return);
    ASSERT_TRUE(person.settle());
    // The helper fails by itself when no invitation went to exactly this address, so this also
    // shows that Enter really sent one.
    EXPECT_FALSE(invitationFor(u"mate@example.com"_s).isEmpty());

    ASSERT_TRUE(person.click(u"Projects"_s));
    ASSERT_TRUE(person.click(screens::createProjectText));
    person.type(u"Project name"_s, u"Launch plan"_s);
    QTest::keyClick(person.find<QLineEdit>(u"Project name"_s), Qt::Key_Return);
    ASSERT_TRUE(spin([&] { return person.root().screen() == Desk::Screen::project; }));
    ASSERT_TRUE(person.m().selected());
    EXPECT_EQ(person.m().selected()->name, u"Launch plan"_s);
}

TEST_F(HomeScreen, ARefusedNameStaysOnTheForm) {
    Window &person = atHome();
    ASSERT_TRUE(person.click(screens::createProjectText));
    // Each x is one byte in UTF-8, so this name has 81 bytes, one more than the 80 the message
    // allows. The button stays enabled for it: the refusal comes only after the click.
    person.type(u"Project name"_s, QString(81, u'x'));
    ASSERT_TRUE(person.click(title(StorageChoice::cloud)));
    ASSERT_TRUE(person.click(screens::createProjectText));
    ASSERT_TRUE(person.settle());
    EXPECT_EQ(person.m().message(), u"Check the project name. Use up to 80 bytes."_s);
    EXPECT_EQ(home(person)->page(), Page::create());
    EXPECT_EQ(home(person)->name(), QString(81, u'x')) << "nothing typed is lost";
    // Cloud was chosen because it is not the mode preselected on the form; a form that had been
    // reset would show hybrid here.
    EXPECT_EQ(home(person)->mode(), StorageChoice::cloud);
    shot(person, u"refused"_s);
}

TEST_F(HomeScreen, JoinsWithAnInvitationKey) {
    Window &owner = atHome();
    Window &member = atHome(u"member"_s);
    const Project project = addProject(owner, storageHybrid, u"Shared plan"_s);
    const Project web = addProject(owner, storageLegacy, u"Shared wiki"_s);

    ASSERT_TRUE(member.click(screens::joinWithKeyText));
    EXPECT_TRUE(member.shows(u"Join a project"_s));
    EXPECT_TRUE(member.shows(u"Ask a teammate for an invitation key sent to "_s + member.email() + u'.'));
    auto *key = member.find<QLineEdit>(u"Invitation key"_s);
    ASSERT_TRUE(key);
    EXPECT_EQ(key->echoMode(), QLineEdit::Password);
    EXPECT_EQ(key->contextMenuPolicy(), Qt::NoContextMenu);
    auto *join = member.find<QPushButton>(u"Join project"_s);
    EXPECT_FALSE(join->isEnabled());
    // Like a project's name, a key of spaces only counts as empty.
    member.type(u"Invitation key"_s, u"   "_s);
    EXPECT_FALSE(join->isEnabled());

    // A key that is not valid for this account: the page and the key stay.
    member.type(u"Invitation key"_s, u"not-a-key"_s);
    // Return is pressed in the field itself, which stays on the page after the refusal, so the
    // same pointer serves for the next attempt.
    QTest::keyClick(key, Qt::Key_Return);
    ASSERT_TRUE(member.settle());
    EXPECT_EQ(member.m().message(), u"Check that the invitation is still valid and was sent to your sign-in email."_s);
    EXPECT_EQ(home(member)->page(), Page::join());
    EXPECT_EQ(key->text(), u"not-a-key"_s);
    shot(member, u"refused"_s);

    // The web project's key: added, listed, and project home stays.
    await(owner.m().session().client()->invite(member.email(), web));
    // The spaces stand for what is easily copied along with a key; the join succeeds only if they
    // are removed.
    member.type(u"Invitation key"_s, u"  "_s + invitationFor(member.email()) + u"  "_s);
    shot(member, u"typed"_s);
    QTest::keyClick(key, Qt::Key_Return); // Return is the page's default action
    ASSERT_TRUE(member.settle());
    EXPECT_EQ(member.root().screen(), Desk::Screen::home);
    EXPECT_EQ(home(member)->page(), Page::home());
    EXPECT_EQ(member.m().message(), screens::projectAddedText);
    EXPECT_EQ(listed(member), QStringList{web.label()});
    shot(member, u"web-added"_s);

    // A project this application opens: it opens on the desk.
    await(owner.m().session().client()->invite(member.email(), project));
    ASSERT_TRUE(member.click(screens::joinWithKeyText));
    member.type(u"Invitation key"_s, invitationFor(member.email()));
    ASSERT_TRUE(member.click(u"Join project"_s));
    ASSERT_TRUE(member.settle());
    EXPECT_EQ(member.root().screen(), Desk::Screen::project);
    ASSERT_TRUE(member.m().selected());
    // Only the id is compared: the owner's copy says owner, while the member's must not, as the
    // next check shows.
    EXPECT_EQ(member.m().selected()->id, project.id);
    EXPECT_FALSE(member.m().selected()->owner);
}

TEST_F(HomeScreen, AJoinWithoutAProjectIdStaysOnProjectHome) {
    Window &person = atHome();
    ScriptedServer server;
    const Project joined{u"ws-0123456789abcdef0123456789abcdef"_s, u"Joined"_s, storageHybrid, false, true};
    // The join is accepted, but the answer names no project, so the client cannot tell which one
    // to open.
    server.answer(u"account/accept"_s, ScriptedAnswer::json("{}"));
    server.answer(u"account/workspaces"_s, ScriptedAnswer::json("[" + projectJson(joined) + "]"));
    // Comes after atHome(), since the password and code steps need the development service; from
    // here on the requests go to the scripted answers.
    talkTo(server);
    ASSERT_TRUE(person.click(screens::joinWithKeyText));
    person.type(u"Invitation key"_s, u" key-without-project "_s);
    ASSERT_TRUE(person.click(u"Join project"_s));
    ASSERT_TRUE(person.settle());
    ASSERT_TRUE(server.last(u"account/accept"_s));
    // Typed with a space on either side, the key arrives without them.
    EXPECT_EQ(server.last(u"account/accept"_s)->body, R"({"ticket":"key-without-project"})");
    EXPECT_EQ(person.root().screen(), Desk::Screen::home);
    EXPECT_EQ(home(person)->page(), Page::home());
    EXPECT_EQ(person.m().message(), screens::projectAddedText);
    EXPECT_EQ(listed(person), QStringList{u"Joined"_s});
    // The list holds exactly one project, yet it is not taken to be the one just joined: without
    // an id nothing is selected.
    EXPECT_FALSE(person.m().selected());
}

TEST_F(HomeScreen, FailuresAfterAChangeSayWhatHappened) {
    struct Case {
        const char *what;
        QString page; // "create" or "people"
        ScriptedAnswer reload;
        QString message;
        bool signedIn;
    };
    // In each case the change itself succeeds and only the reading afterwards fails. The message
    // must then say that the project was added or the invitation queued, so that nobody repeats
    // it, except for a 401, which ends the session and shows its own text.
    const Case cases[] = {
        {"list fails", u"create"_s, ScriptedAnswer::empty(500), screens::projectAddedRefreshText, true},
        {"list undecodable", u"create"_s, ScriptedAnswer::json("{}"), screens::projectAddedRefreshText, true},
        {"session expired", u"create"_s, ScriptedAnswer::empty(401), sessionExpiredText, false},
        {"members fail", u"people"_s, ScriptedAnswer::empty(500),
         screens::invitationQueuedText + screens::checkMembersText, true},
        {"members: session expired", u"people"_s, ScriptedAnswer::empty(401), sessionExpiredText, false},
    };
    const Project project{u"ws-00000000000000000000000000000001"_s, u"Plan"_s, storageHybrid, true, true};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        Window &person = atHome();
        ScriptedServer server;
        server.answer(u"account/create"_s, ScriptedAnswer::json(R"({"id":"ws-00000000000000000000000000000001"})"));
        server.answer(u"account/invite"_s, ScriptedAnswer::json("{}"));
        // The first reading of the members has to succeed, so that the page opens normally; the
        // failing answer takes its place only just before the invitation is sent.
        server.answer(u"account/members"_s, ScriptedAnswer::json(R"([{"email":"a@example.com","owner":true}])"));
        talkTo(server);
        // Gives the screen its row for Plan, and so its "People in Plan" button, without asking
        // the server for a list.
        person.m().session().setProjects({project});
        if (c.page == u"create"_s) {
            server.answer(u"account/workspaces"_s, c.reload);
            ASSERT_TRUE(person.click(screens::createProjectText));
            person.type(u"Project name"_s, u"Plan"_s);
            ASSERT_TRUE(person.click(screens::createProjectText));
        } else {
            ASSERT_TRUE(person.click(u"People in Plan"_s));
            ASSERT_TRUE(person.settle());
            // Replaces the earlier answer, so the reading that follows the invitation is the one
            // that fails.
            server.answer(u"account/members"_s, c.reload);
            person.type(u"Teammate’s email"_s, u"mate@example.com"_s);
            ASSERT_TRUE(person.click(u"Send invitation"_s));
        }
        ASSERT_TRUE(person.settle());
        EXPECT_EQ(person.m().message(), c.message);
        EXPECT_EQ(person.m().session().client().has_value(), c.signedIn);
        EXPECT_EQ(person.root().screen(), c.signedIn ? Desk::Screen::home : Desk::Screen::signIn);
        if (c.signedIn) {
            // The case's name becomes the picture's name: "list undecodable" is saved with the
            // ending list-undecodable.
            shot(person, QString::fromLatin1(c.what).replace(u' ', u'-').remove(u':'));
        }
        if (c.signedIn && c.page == u"people"_s) {
            // The invitation went out, so its address is cleared, and the members are emptied as
            // well: the list read before would lack the new invitation.
            EXPECT_TRUE(home(person)->email().isEmpty());
            EXPECT_TRUE(home(person)->members().isEmpty());
        }
        // The address is set for Client as a whole, so without this the next round's sign-in would
        // go to the scripted server, which has no answer for it.
        Client::setBase(QUrl(service->baseUrl()));
        close(person);
    }
}

TEST_F(HomeScreen, ThePeoplePageInvitesAndRemoves) {
    Window &person = atHome();
    const Project project = addProject(person, storageHybrid, u"Team plan"_s);
    const Project web = addProject(person, storageLegacy, u"Team wiki"_s);
    ASSERT_TRUE(person.click(u"People in "_s + project.label()));
    ASSERT_TRUE(person.settle());
    EXPECT_EQ(home(person)->page(), Page::members(project));
    EXPECT_TRUE(person.shows(u"People & invitations"_s));
    EXPECT_TRUE(person.shows(project.label()));
    EXPECT_TRUE(person.shows(u"Members need separate permission to receive encrypted items."_s));
    EXPECT_TRUE(person.m().message().isEmpty());
    ASSERT_EQ(home(person)->members().size(), 1);
    EXPECT_TRUE(person.shows(person.email()));
    EXPECT_TRUE(person.shows(u"Owner"_s));
    // The owner has no such button in their own row, so the project cannot lose its owner here.
    EXPECT_FALSE(person.shows(u"Remove or revoke "_s + person.email()));
    EXPECT_TRUE(spin([&] { return person.root().focusWidget() == person.find<QLineEdit>(u"Teammate’s email"_s); }));
    shot(person, u"people"_s);

    const QString own = person.email();
    struct Rule {
        QString typed;
        bool sendable, hint;
    };
    // Spaces around the address are ignored, the text must contain an @, and it must not be the
    // person's own address in any mix of capitals. "@" alone is enough to enable the button: the
    // form does not check an address beyond that. The hint appears only for the own address.
    const Rule rules[] = {
        {u""_s, false, false},
        {u"   "_s, false, false},
        {u"teammate"_s, false, false},
        {u"teammate.example.com"_s, false, false},
        {own, false, true},
        {u"  "_s + own.toUpper() + u"  "_s, false, true},
        {own.left(1).toUpper() + own.mid(1), false, true},
        {u"mate@example.com"_s, true, false},
        {u"  mate@example.com "_s, true, false},
        {u"@"_s, true, false},
    };
    auto *send = person.find<QPushButton>(u"Send invitation"_s);
    ASSERT_TRUE(send);
    for (const Rule &rule : rules) {
        SCOPED_TRACE((u'"' + rule.typed + u'"').toStdString());
        person.type(u"Teammate’s email"_s, rule.typed);
        EXPECT_EQ(send->isEnabled(), rule.sendable);
        EXPECT_EQ(person.shows(screens::ownAddressText), rule.hint);
        // The two respelled forms of the own address share one picture name, so the later one
        // remains in the folder.
        if (rule.hint && rule.typed != own) {
            shot(person, u"own-address"_s);
        }
    }

    person.type(u"Teammate’s email"_s, u"  mate@example.com "_s);
    ASSERT_TRUE(person.click(u"Send invitation"_s));
    ASSERT_TRUE(person.settle());
    EXPECT_EQ(person.m().message(), screens::invitationQueuedText);
    EXPECT_TRUE(person.find<QLineEdit>(u"Teammate’s email"_s)->text().isEmpty());
    // Called for the check inside it: the outbox is searched for the address without spaces, so an
    // untrimmed one would fail here.
    invitationFor(u"mate@example.com"_s); // sent trimmed
    // An open invitation counts as a row of its own beside the owner, before anybody has accepted
    // it.
    ASSERT_EQ(home(person)->members().size(), 2);
    EXPECT_TRUE(person.shows(u"mate@example.com"_s));
    shot(person, u"invited"_s);

    // Cancel, then Escape: nothing is removed.
    for (const bool escape : {false, true}) {
        ASSERT_TRUE(person.click(u"Remove or revoke mate@example.com"_s));
        auto *alert = qobject_cast<screens::ConfirmDialog *>(home(person)->removalAlert());
        ASSERT_TRUE(alert);
        EXPECT_TRUE(alert->isVisible());
        EXPECT_EQ(alert->title(), u"Remove access to "_s + project.label() + u'?');
        EXPECT_EQ(alert->message(),
                  u"This removes mate@example.com or cancels their invitation. They may still have copies of shared "
                  u"files."_s);
        EXPECT_EQ(home(person)->removal()->email, u"mate@example.com"_s);
        ASSERT_TRUE(person.find<QPushButton>(u"Remove access"_s));
        EXPECT_EQ(alert->actionButton(), person.find<QPushButton>(u"Remove access"_s));
        EXPECT_EQ(screens::style::roleOf(alert->actionButton()), screens::style::Role::destructive);
        if (!escape) {
            // The alert is passed along so that the picture shows the sheet instead of the window
            // behind it.
            shot(person, u"alert"_s, alert);
        }
        if (escape)
            QTest::keyClick(alert, Qt::Key_Escape);
        else
            ASSERT_TRUE(person.click(u"Cancel"_s));
        // The alert may go away some turns of the event loop after the click or key, so it is
        // awaited; once it has gone, the pending removal must be gone too.
        EXPECT_TRUE(spin([&] { return !home(person)->removalAlert(); }));
        EXPECT_FALSE(home(person)->removal());
        EXPECT_FALSE(person.m().busy());
        EXPECT_EQ(home(person)->members().size(), 2);
    }

    ASSERT_TRUE(person.click(u"Remove or revoke mate@example.com"_s));
    ASSERT_TRUE(person.click(u"Remove access"_s));
    ASSERT_TRUE(person.settle());
    EXPECT_EQ(person.m().message(), screens::accessRemovedText);
    EXPECT_FALSE(home(person)->removal());
    ASSERT_EQ(home(person)->members().size(), 1);
    EXPECT_FALSE(person.shows(u"mate@example.com"_s));
    shot(person, u"removed"_s);

    // A pending removal ends with the page; the alert goes with it.
    person.type(u"Teammate’s email"_s, u"other@example.com"_s);
    ASSERT_TRUE(person.click(u"Send invitation"_s));
    ASSERT_TRUE(person.settle());
    ASSERT_TRUE(person.click(u"Remove or revoke other@example.com"_s));
    ASSERT_TRUE(home(person)->removalAlert());
    // Leaves by calling go() directly while the alert is still open, so the page change itself has
    // to close it and drop the pending removal.
    home(person)->go(Page::home());
    EXPECT_TRUE(spin([&] { return !home(person)->removalAlert(); }));
    EXPECT_EQ(home(person)->members().size(), 0);
    EXPECT_EQ(await(person.m().session().client()->members(project)).size(), 2) << "nothing was removed";

    ASSERT_TRUE(person.click(u"People in "_s + web.label()));
    ASSERT_TRUE(person.settle());
    EXPECT_TRUE(person.shows(u"Everyone can read and edit this project."_s));
    EXPECT_TRUE(person.shows(web.label()));
    shot(person, u"web"_s);
}

TEST_F(HomeScreen, GoingElsewhereClearsEveryInput) {
    Window &person = atHome();
    const Project project = addProject(person, storageHybrid, u"Plan"_s);
    struct Case {
        QString opens;  // the control that leads to the page
        QString field;  // what is typed there
        QString leaves; // the control that leaves it
    };
    // The last case opens nothing, as the filter field is on project home itself. The ways out
    // differ, so that the clearing is shown to belong to the page change and not to one button.
    const Case cases[] = {
        {screens::createProjectText, u"Project name"_s, u"Projects"_s},
        {screens::joinWithKeyText, u"Invitation key"_s, u"Starter Prompt for AI"_s},
        {u"People in Plan"_s, u"Teammate’s email"_s, u"Projects"_s},
        {u""_s, screens::findProjectText, screens::createProjectText},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.field.toStdString());
        if (!c.opens.isEmpty()) {
            ASSERT_TRUE(person.click(c.opens));
            // The people page reads its members when it opens, and the screen is disabled while
            // that runs, so typing has to wait.
            ASSERT_TRUE(person.settle());
        }
        person.type(c.field, u"typed text"_s);
        if (c.field == u"Project name"_s) {
            // The mode is an input too. It is moved away from hybrid so that its return to hybrid
            // can be noticed.
            ASSERT_TRUE(person.click(title(StorageChoice::privately)));
        }
        person.m().setMessage(u"A message"_s);
        ASSERT_TRUE(person.click(c.leaves));
        // All the inputs are checked in each round, not only the one typed into, so a value that
        // turned up in another page's field would fail as well.
        ProjectHome *screen = home(person);
        EXPECT_TRUE(screen->name().isEmpty());
        EXPECT_TRUE(screen->invitationKey().isEmpty());
        EXPECT_TRUE(screen->email().isEmpty());
        EXPECT_TRUE(screen->query().isEmpty());
        EXPECT_TRUE(screen->members().isEmpty());
        EXPECT_FALSE(screen->removal());
        EXPECT_EQ(screen->mode(), StorageChoice::hybrid);
        EXPECT_TRUE(person.m().message().isEmpty());
        // Back on the page, its field is empty again.
        screen->go(Page::home());
        if (!c.opens.isEmpty()) {
            ASSERT_TRUE(person.click(c.opens));
            ASSERT_TRUE(person.settle());
        }
        EXPECT_TRUE(person.find<QLineEdit>(c.field)->text().isEmpty());
        if (c.field == u"Project name"_s) {
            EXPECT_TRUE(person.find<screens::ChoiceCard>(title(StorageChoice::hybrid))->isChecked());
            EXPECT_FALSE(person.find<screens::ChoiceCard>(title(StorageChoice::privately))->isChecked());
        }
        screen->go(Page::home());
    }
    // Only what was typed is cleared; the session's projects stay listed through every page
    // change.
    EXPECT_EQ(listed(person), QStringList{project.label()});
}

TEST_F(HomeScreen, AMemberListThatComesLateIsDiscarded) {
    const Project project{u"ws-00000000000000000000000000000002"_s, u"Plan"_s, storageHybrid, true, true};
    for (const bool signOut : {false, true}) {
        SCOPED_TRACE(signOut ? "signed out meanwhile" : "left the page meanwhile");
        Window &person = atHome();
        ScriptedServer server;
        // The request is accepted but left without an answer, which holds the window in its
        // waiting state for as long as the test needs it.
        server.answer(u"account/members"_s, ScriptedAnswer::hanging());
        talkTo(server);
        person.m().session().setProjects({project});
        // A guarded pointer, because signing out replaces project home and deletes it; a plain
        // pointer could not be asked afterwards.
        QPointer<ProjectHome> screen = home(person);
        ASSERT_TRUE(person.click(u"People in Plan"_s));
        // Waits until the request has reached the server, so that the checks for busy below do not
        // depend on timing.
        ASSERT_TRUE(spin([&] { return server.hanging() == 1; }));
        EXPECT_TRUE(person.m().busy());
        // With the screen disabled no button on it can be clicked, which is why both ways of
        // leaving below are direct calls.
        EXPECT_FALSE(screen->isEnabled()) << "the whole screen waits";
        shot(person, u"waiting"_s);
        if (signOut)
            person.m().signout(false);
        else
            screen->go(Page::home());
        // The late list is set before release() lets the request go. Its one address is used
        // nowhere else, so finding it on screen would mean that the old answer was applied.
        server.answer(u"account/members"_s, ScriptedAnswer::json(R"([{"email":"late@example.com","owner":false}])"));
        server.release();
        EXPECT_TRUE(spin([&] { return !person.m().busy(); }));
        // One more turn of the event loop after the model is idle carries out deletions still
        // waiting, so that the pointer to the old screen can be null.
        pump();
        if (signOut) {
            EXPECT_EQ(person.root().screen(), Desk::Screen::signIn);
            EXPECT_TRUE(screen.isNull());
        } else {
            ASSERT_TRUE(screen);
            // The page chosen while the request was running wins; the answer neither brings the
            // people page back nor fills the members.
            EXPECT_EQ(screen->page(), Page::home());
            EXPECT_TRUE(screen->members().isEmpty());
            EXPECT_FALSE(person.shows(u"late@example.com"_s));
        }
        Client::setBase(QUrl(service->baseUrl()));
        close(person);
    }
}

} // namespace
} // namespace tl::test
