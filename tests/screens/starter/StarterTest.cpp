// SPDX-License-Identifier: GPL-3.0-or-later
// The starter prompt: on project home with the general introduction, in the desk's sheet with the
// selected project, a new choice cancelling the request of the earlier one, a failure hiding the old
// prompt, and copying it as ordinary text.

#include "ScreenFixture.h"

#include "screens/home/ProjectHome.h"
#include "screens/shell/ProjectDesk.h"
#include "screens/starter/StarterPrompt.h"
#include "support/ScriptedServer.h"
#include "vault/Json.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>

using namespace Qt::Literals::StringLiterals;

namespace tl::test {
namespace {

using screens::Desk;
using screens::ProjectHome;
using screens::StarterPrompt;

// Opens the starter prompt from project home or from an open project, picks entries in its picker
// and checks which prompt is loaded, shown and copied. The first tests talk to the fixture's
// service; those about overtaken and failing requests sign in there first and then point Client at
// a ScriptedServer. That base address belongs to the Client class, so it is set back to the
// service before such a test, or a round of it, ends. loaded() tells which selection the prompt in
// hand belongs to and has no value while a request runs or after it failed, so tests wait on it
// with loads() before they read prompt().
class StarterScreen : public ScreenTest {
protected:
    Window &atHome() {
        Window &person = window();
        signIn(person);
        return person;
    }
    // Null while another screen is current, for example an open project, so the helpers that go
    // through it need project home to be up.
    static ProjectHome *home(const Window &window) { return qobject_cast<ProjectHome *>(window.root().current()); }
    // The starter prompt of project home's page, opened from the sidebar.
    static StarterPrompt *openPage(const Window &window) {
        EXPECT_TRUE(window.click(u"Starter Prompt for AI"_s));
        // The page is made by the click above, so it has to be looked up afterwards. A fatal
        // assertion cannot be used in a function that returns a value; a missing page is recorded
        // as a failure and returned as null.
        StarterPrompt *starter = home(window)->starterPrompt();
        EXPECT_TRUE(starter);
        return starter;
    }
    // The general introduction is selected by an empty string, which still differs from loaded()
    // having no value, so waiting for QString() does not succeed before its prompt is there.
    static bool loads(StarterPrompt *starter, const QString &selection) {
        return spin([&] { return starter->loaded() == selection; });
    }
    // The picker "Project". (On Linux assistive technology reads a picker's current text as its name and
    // its label through the label's buddy relation.)
    static QComboBox *projectPicker(const Window &window) {
        // Hidden pickers of the same name are passed over, so the one found is the one a person
        // could use now.
        for (auto *picker : window.root().findChildren<QComboBox *>())
            if (picker->isVisible() && picker->accessibleName() == u"Project"_s)
                return picker;
        ADD_FAILURE() << "no project picker";
        return nullptr;
    }
    // Chooses the entry with this text in the picker's list, as a person would with the mouse (the
    // keyboard would pass, and so fetch, every entry in between).
    static void choose(const Window &window, const QString &label) {
        auto *picker = projectPicker(window);
        // A fatal assertion in a helper leaves the helper and not the test, so a caller goes on to
        // its next check even if nothing was chosen.
        ASSERT_TRUE(picker);
        const int wanted = picker->findText(label);
        ASSERT_GE(wanted, 0) << label.toStdString();
        picker->showPopup();
        QAbstractItemView *list = picker->view();
        ASSERT_TRUE(spin([&] { return list->isVisible(); }));
        // visualRect() is in the viewport's coordinates, which is why the click goes to the
        // viewport and not to the list itself.
        const QRect entry = list->visualRect(list->model()->index(wanted, 0));
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, entry.center());
        ASSERT_TRUE(spin([&] { return !list->isVisible(); }));
        EXPECT_EQ(picker->currentIndex(), wanted);
    }
    static QStringList choices(const Window &window) {
        QStringList texts;
        auto *picker = projectPicker(window);
        // Without a picker the loop does not run, and the empty list then fails the caller's
        // comparison.
        for (int index = 0; picker && index < picker->count(); ++index)
            texts.append(picker->itemText(index));
        return texts;
    }
    static bool promptShown(const Window &window) {
        return window.shows(u"Prompt"_s) && window.shows(u"Copy prompt"_s);
    }
    // Reads which project a starter request asked for. A body without a "tenant" text gives
    // "(none)", so it cannot pass for the empty tenant that stands for the general introduction.
    static QString tenantOf(const ReceivedRequest &request) {
        return QJsonDocument::fromJson(request.body).object().value(u"tenant"_s).toString(u"(none)"_s);
    }
};

TEST_F(StarterScreen, ProjectHomeStartsWithTheGeneralIntroduction) {
    Window &person = atHome();
    StarterPrompt *starter = openPage(person);
    ASSERT_TRUE(starter);
    EXPECT_TRUE(person.find(u"Starter Prompt for AI"_s)->property("active").toBool());
    EXPECT_EQ(choices(person), QStringList{screens::generalIntroductionText}) << "no projects, one choice";
    ASSERT_TRUE(loads(starter, QString()));
    // The same prompt is fetched directly through the client, so the text on screen is compared
    // with the service's own answer and not with a copy kept here.
    const QString general = await(person.m().session().client()->starter(QString())).prompt;
    EXPECT_FALSE(general.isEmpty());
    EXPECT_EQ(starter->prompt(), general);
    EXPECT_TRUE(promptShown(person));
    EXPECT_TRUE(starter->status().isEmpty());
    // The request is the screen's own: no busy window, no message.
    EXPECT_FALSE(person.m().busy());
    EXPECT_TRUE(person.m().message().isEmpty());
    shot(person, u"general"_s);

    // Leaving the page ends it; coming back starts afresh, with the projects listed meanwhile.
    const QString id = await(person.m().session().client()->createProject(storageCloud, u"Design"_s));
    await(person.m().session().client()->createProject(storageLegacy, u"Wiki"_s));
    // The two projects were made through the client, past the screens, so the session is handed
    // the fresh list that the picker is compared with below.
    person.m().session().setProjects(await(person.m().session().client()->list()));
    ASSERT_TRUE(person.click(u"Projects"_s));
    // The page went away with its StarterPrompt, so the old pointer must not be used again;
    // openPage() fetches the new one.
    EXPECT_FALSE(home(person)->starterPrompt());
    starter = openPage(person);
    QStringList expected{screens::generalIntroductionText};
    for (const Project &project : person.m().session().projects())
        expected.append(project.label());
    EXPECT_EQ(choices(person), expected) << "every project, web projects too";
    EXPECT_EQ(starter->selection(), QString());
    ASSERT_TRUE(loads(starter, QString()));

    choose(person, u"Design"_s);
    EXPECT_EQ(starter->selection(), id);
    ASSERT_TRUE(loads(starter, id));
    const QString project = await(person.m().session().client()->starter(id)).prompt;
    // Were both prompts alike, the next check could not tell that the choice had changed the text.
    EXPECT_NE(project, general);
    EXPECT_EQ(starter->prompt(), project);
    EXPECT_TRUE(promptShown(person));
    shot(person, u"project"_s);

    // Copy: the clipboard's old content is replaced by the prompt, as ordinary text.
    ClipboardMemory &board = person.platform().board;
    board.copyElsewhere(u"an earlier copy"_s);
    ASSERT_TRUE(person.click(u"Copy prompt"_s));
    EXPECT_EQ(board.contents, project);
    EXPECT_FALSE(board.concealed);
    EXPECT_EQ(starter->status(), screens::promptCopiedText);
    EXPECT_TRUE(person.shows(screens::promptCopiedText));
    shot(person, u"copied"_s);

    board.failWrites = true;
    ASSERT_TRUE(person.click(u"Copy prompt"_s));
    EXPECT_EQ(starter->status(), screens::copyManuallyText);
    EXPECT_TRUE(promptShown(person)) << "the prompt stays to be copied by hand";
    shot(person, u"copy-failed"_s);
    EXPECT_FALSE(person.m().busy());
    EXPECT_TRUE(person.m().message().isEmpty());
}

TEST_F(StarterScreen, TheDeskSheetStartsWithTheSelectedProject) {
    Window &person = atHome();
    const Project project = createAndOpen(person, storagePrivate, u"Field notes"_s);
    ASSERT_TRUE(person.click(u"Starter Prompt for AI"_s));
    // Here the prompt lives in a sheet of the desk, so it is reached through starter(); home()
    // would give null.
    auto *desk = qobject_cast<screens::ProjectDesk *>(person.root().current());
    ASSERT_TRUE(desk && desk->starter());
    auto *starter = desk->starter()->findChild<StarterPrompt *>();
    ASSERT_TRUE(starter);
    EXPECT_EQ(starter->selection(), project.id);
    ASSERT_TRUE(projectPicker(person));
    EXPECT_EQ(projectPicker(person)->currentText(), project.label());
    ASSERT_TRUE(loads(starter, project.id));
    EXPECT_EQ(starter->prompt(), await(person.m().session().client()->starter(project.id)).prompt);
    EXPECT_TRUE(promptShown(person));
    shot(person, u"sheet"_s, desk->starter());
}

TEST_F(StarterScreen, ANewChoiceCancelsTheEarlierRequest) {
    Window &person = atHome();
    const Project slow{u"ws-0000000000000000000000000000000a"_s, u"Slow"_s, storageHybrid, true, true};
    const Project quick{u"ws-0000000000000000000000000000000b"_s, u"Quick"_s, storageCloud, false, true};
    // These projects exist in the session alone; the service does not know them, so from here on
    // the scripted server has to answer.
    person.m().session().setProjects({slow, quick});
    ScriptedServer server;
    server.handle(u"account/starter"_s, [&](const ReceivedRequest &request) {
        const QString tenant = tenantOf(request);
        // The tenant is echoed in the prompt, so the text proves whose answer is shown: "For ."
        // for the general introduction, and "For " with the project's id and a full stop for a
        // project.
        ScriptedAnswer answer = ScriptedAnswer::json(R"({"prompt":"For )" + tenant.toUtf8() + R"(."})");
        answer.hang = tenant == slow.id;
        return answer;
    });
    Client::setBase(server.base());

    StarterPrompt *starter = openPage(person);
    ASSERT_TRUE(loads(starter, QString()));
    EXPECT_EQ(starter->prompt(), u"For ."_s);

    choose(person, u"Slow"_s);
    // Waits until the server is holding the request, so that the next choice really overtakes one
    // under way and not one still to be sent.
    ASSERT_TRUE(spin([&] { return server.hanging() == 1; }));
    EXPECT_FALSE(starter->loaded());
    EXPECT_EQ(starter->status(), screens::preparingPromptText);
    EXPECT_FALSE(promptShown(person)) << "the earlier prompt is not shown for the new choice";
    EXPECT_TRUE(person.shows(screens::preparingPromptText));
    shot(person, u"loading"_s);

    choose(person, u"Quick"_s);
    ASSERT_TRUE(loads(starter, quick.id));
    EXPECT_EQ(starter->prompt(), u"For "_s + quick.id + u'.');
    // The overtaken answer comes out now: it changes nothing.
    server.release();
    // There is no change to wait for, so the late answer simply gets 200 ms in which it could do
    // harm.
    QTest::qWait(200);
    EXPECT_EQ(starter->loaded(), quick.id);
    EXPECT_EQ(starter->prompt(), u"For "_s + quick.id + u'.');
    EXPECT_TRUE(starter->status().isEmpty());

    // Nothing is kept across choices: an earlier choice is fetched again.
    choose(person, screens::generalIntroductionText);
    ASSERT_TRUE(loads(starter, QString()));
    QStringList tenants;
    for (const ReceivedRequest &request : server.requests(u"account/starter"_s))
        tenants.append(tenantOf(request));
    // Four requests for four choices: the overtaken one counts as well, since it had reached the
    // server, and the second empty tenant shows the general prompt being fetched anew.
    EXPECT_EQ(tenants, (QStringList{QString(), slow.id, quick.id, QString()}));
    EXPECT_FALSE(person.m().busy());
    Client::setBase(QUrl(service->baseUrl()));
}

TEST_F(StarterScreen, AFailureHidesTheOldPrompt) {
    struct Case {
        const char *what;
        ScriptedAnswer answer;
    };
    const Case cases[] = {
        {"refused", ScriptedAnswer::empty(500)},
        {"session expired", ScriptedAnswer::empty(401)},
        {"not a prompt", ScriptedAnswer::json(R"({"text":"x"})")},
        {"not JSON", ScriptedAnswer::json("<html>")},
    };
    const Project project{u"ws-0000000000000000000000000000000c"_s, u"Plan"_s, storageHybrid, true, true};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        Window &person = atHome();
        person.m().session().setProjects({project});
        ScriptedServer server;
        server.handle(u"account/starter"_s, [&](const ReceivedRequest &request) {
            // The general introduction is answered properly in each case, so there is an old
            // prompt on screen for the failure to hide.
            return tenantOf(request).isEmpty() ? ScriptedAnswer::json(R"({"prompt":"General."})") : c.answer;
        });
        Client::setBase(server.base());
        StarterPrompt *starter = openPage(person);
        ASSERT_TRUE(loads(starter, QString()));

        choose(person, u"Plan"_s);
        // All four cases must end in the same text, whether the answer was an error status, JSON
        // without a prompt or no JSON at all.
        ASSERT_TRUE(spin([&] { return starter->status() == screens::promptFailedText; }));
        EXPECT_FALSE(starter->loaded());
        EXPECT_FALSE(promptShown(person));
        EXPECT_EQ(starter->prompt(), u"General."_s) << "kept, but hidden";
        EXPECT_TRUE(person.shows(screens::promptFailedText));
        // The failure is the screen's own: the session, the message and the window stay as they were.
        EXPECT_TRUE(person.m().session().client());
        EXPECT_EQ(person.root().screen(), Desk::Screen::home);
        EXPECT_TRUE(person.m().message().isEmpty());
        EXPECT_FALSE(person.m().busy());
        if (c.answer.status == 500) {
            shot(person, u"failed"_s);
        }

        // A failure does not block the page: the next choice sends a request of its own and brings
        // the prompt back.
        choose(person, screens::generalIntroductionText);
        ASSERT_TRUE(loads(starter, QString()));
        EXPECT_TRUE(promptShown(person));
        // Must come before the next round, whose atHome() signs in and needs the service for that.
        Client::setBase(QUrl(service->baseUrl()));
        close(person);
    }
}

} // namespace
} // namespace tl::test
