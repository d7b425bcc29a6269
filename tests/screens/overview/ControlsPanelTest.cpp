// SPDX-License-Identifier: GPL-3.0-or-later
// The project controls against a scripted service, for what the development service cannot show:
// the exact bodies of the changes, answers held back so that reads overtake each other or arrive after
// another project was selected, refusals and failures of each kind, and titles of items stored here.

#include "ControlsHelpers.h"

#include "screens/overview/ItemGroup.h"
#include "screens/overview/Organise.h"
#include "screens/overview/ProjectControls.h"
#include "screens/theme/Theme.h"
#include "screens/widgets/LazyRows.h"
#include "support/ScriptedServer.h"
#include "vault/Encoding.h"
#include "work/Items.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPalette>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QStyleFactory>
#include <QTemporaryDir>
#include <QVBoxLayout>

#include <atomic>
#include <mutex>

using namespace Qt::Literals::StringLiterals;

namespace tl::test {
namespace {

using screens::ProjectControls;

// Drives a ProjectControls panel with simulated clicks and keys against a scripted server, and
// compares the request bodies, the panel's own state and the model's status message with what each
// step should leave. The fixture routes directory requests to a shared queue of answers; a test
// fills the queue, then calls show(), and the new panel reads the directory by itself. Tests wait
// for that first read with loaded() and for operations begun by a click with settle(). Held
// answers stay open until server.release(), which lets a test fix the order in which reads finish.
// The last tests repeat this with 4000 items, where rows are built as they come into view.
const Project harbour{u"ws-0123456789abcdef0123456789abcdef"_s, u"Harbour"_s, u"hybrid"_s, true, true};
const Project lighthouse{u"ws-fedcba9876543210fedcba9876543210"_s, u"Lighthouse"_s, u"hybrid"_s, true, true};
const QString person = u"11111111111111111111111111111111"_s;
const QString viewerId = u"22222222222222222222222222222222"_s;
const QString designId = u"d0d0d0d0d0d0d0d0d0d0d0d0d0d0d0d0"_s;
const QString noteId = u"aaaaaaaaaaaaaaaaaaaaaaaaaaaa1234"_s;
// The endings matter: an item with neither a label nor a readable title is shown by the last eight
// characters of its id, so this one appears as "Item bbbb5678".
const QString keyId = u"bbbbbbbbbbbbbbbbbbbbbbbbbbbb5678"_s;

json::Object member(const QString &id, const QString &email, bool contributor) {
    return {{u"id"_s, id}, {u"email"_s, email}, {u"contributor"_s, contributor}};
}
json::Object folder(const QString &id, const QString &label) { return {{u"id"_s, id}, {u"label"_s, label}}; }
json::Object item(const QString &id, const QString &kind, std::optional<QString> in = {},
                  std::optional<QString> label = {}, bool output = false, qint64 revision = 1) {
    json::Object object{{u"id"_s, id},
                        {u"kind"_s, kind},
                        {u"updated"_s, u"2025-03-14 09:26:53 UTC"_s},
                        {u"output"_s, output},
                        {u"revision"_s, revision}};
    // Both keys are written in every item, with a default value when the argument is absent. An
    // empty QString is a given label, not an absent one, and the title test depends on that
    // difference.
    object.set(u"folder"_s, in ? json::Value(*in) : json::Value());
    object.set(u"label"_s, label ? json::Value(*label) : json::Value());
    return object;
}
json::Object limit(const QString &who, const QString &scope, qint64 level) {
    return {{u"person"_s, who}, {u"scope"_s, scope}, {u"level"_s, level}};
}
// All four lists are written even when empty, because an answer that holds "people" alone is
// refused as a directory. Called without arguments it gives a valid, empty project.
QByteArray directory(json::Array people = {}, json::Array folders = {}, json::Array items = {},
                     json::Array limits = {}) {
    return json::write(json::Object{{u"people"_s, std::move(people)},
                                    {u"folders"_s, std::move(folders)},
                                    {u"items"_s, std::move(items)},
                                    {u"limits"_s, std::move(limits)}});
}

// The directory's answers: a queue of scripted ones, then the standing one. Served on the server's
// threads, set from the test's.
class DirectoryAnswers {
public:
    // Replaces only the fallback: answers already queued with next() are still served first.
    void standing(ScriptedAnswer answer) {
        std::lock_guard lock(mutex);
        otherwise = std::move(answer);
    }
    void next(ScriptedAnswer answer) {
        std::lock_guard lock(mutex);
        queued.append(std::move(answer));
    }
    ScriptedAnswer take() {
        std::lock_guard lock(mutex);
        // Counts the request when it arrives, before its answer is sent. A held answer is
        // therefore counted while the panel is still waiting, and count() alone does not show that
        // the panel has the data.
        ++served;
        return queued.isEmpty() ? otherwise : queued.takeFirst();
    }
    int count() const {
        std::lock_guard lock(mutex);
        return served;
    }

private:
    // Mutable so that the const count() can lock it too; the server's threads call take() while
    // the test's thread queues and counts.
    mutable std::mutex mutex;
    QList<ScriptedAnswer> queued;
    // A test that scripts nothing still loads, with an empty directory.
    ScriptedAnswer otherwise = ScriptedAnswer::json(directory());
    int served = 0;
};

class ControlsPanel : public ::testing::Test {
protected:
    void SetUp() override {
        http = makeSystemHttp();
        Client::setBase(server.base());
        Client::setNetwork(http.get());
        answers = std::make_shared<DirectoryAnswers>();
        // The handler holds its own shared pointer, so the queue lives as long as the server can
        // still call it, whatever the fixture has let go by then.
        server.handle(u"account/directory"_s, [answers = answers](const ReceivedRequest &) { return answers->take(); });
        for (const QString &path :
             {u"account/invite-many"_s, u"account/folder"_s, u"account/organize"_s, u"account/permission"_s})
            server.answer(path, ScriptedAnswer::json("{}"));
        platform = std::make_unique<MemoryPlatform>(support.path());
        model = std::make_unique<Model>(*platform);
        // Must come before show(), which dereferences the session's client.
        model->session().setClient(Client{u"a0"_s.repeated(32)});
        model->setSelected(harbour);
    }
    void TearDown() override {
        // The panel is built on the model, so it goes first. The events left over are then run,
        // the held answers are let go, and the network is cleared before the fixture's destructor
        // deletes the session it points to.
        host.reset();
        model.reset();
        pump();
        server.release();
        Client::setNetwork(nullptr);
    }

    // The panel as the overview holds it: in a scrolling column of the window's width, with the theme.
    ProjectControls &show(int height = 900) {
        // A second call in the same test destroys the earlier scroll area and, through Qt's parent
        // chain, its panel. References from an earlier show() must not be used after that; tests
        // that loop take a new one in each pass.
        host = std::make_unique<QScrollArea>();
        host->setWidgetResizable(true);
        host->resize(780, height);
        auto *content = new QWidget;
        auto *column = new QVBoxLayout(content);
        column->setContentsMargins(22, 22, 22, 22);
        // The panel is for harbour whatever the model has selected, which lets a test select
        // something else while this panel's read is still under way.
        panel = new ProjectControls(*model, *model->session().client(), harbour, content);
        column->addWidget(panel);
        column->addStretch(1);
        host->setWidget(content);
        screens::theme::install(host.get());
        host->show();
        pump();
        return *panel;
    }
    // True at once when a directory is already there, so it waits for the first read only. Later
    // reads are awaited through answers->count() or settle().
    bool loaded() const {
        return spin([this] { return panel->directory().has_value(); });
    }
    // Covers an operation started by a click, including the read that follows a successful change.
    // The automatic read does not hold the model busy, so it needs loaded().
    bool settle() const {
        return spin([this] { return !model->busy(); });
    }
    json::Object body(const QString &path) const {
        // Only the latest request to the path is seen, so a test must look before it sends
        // another. With no request at all, the failure is recorded and an empty object lets the
        // remaining checks run.
        const std::optional<ReceivedRequest> request = server.last(path);
        EXPECT_TRUE(request) << "no request to " << path.toStdString();
        return request ? json::parseObject(request->body) : json::Object();
    }
    // A vault of this project in the test's folder, with the model's local history.
    Vault openVault() {
        // The files go into the fixture's temporary folder and vanish with it. The model gets the
        // same vault that is returned, so what a test saves through store() can be opened by the
        // panel.
        const Vault vault(harbour.id, harbour.storage, person, random(32), support.filePath(u"stores"_s), {});
        model->setVault(vault);
        return vault;
    }
    Asset store(const Vault &vault, const QString &id, const QString &kind, const QString &title, qint64 revision = 1) {
        const Asset asset{id, kind, vault.issuer(), revision};
        vault.save(asset, vault.seal(asset, Content{title, u"content of "_s + title}));
        // Hands the model the new history; without it the model would go on with the list it had
        // before the save.
        model->setLocal(vault.history());
        return asset;
    }

    // Declared first and so destroyed last, after the panel, the model and the HTTP session that
    // talk to it.
    ScriptedServer server;
    std::unique_ptr<HttpSession> http;
    std::shared_ptr<DirectoryAnswers> answers;
    QTemporaryDir support;
    std::unique_ptr<MemoryPlatform> platform;
    std::unique_ptr<Model> model;
    std::unique_ptr<QScrollArea> host;
    ProjectControls *panel = nullptr;
};

TEST_F(ControlsPanel, InvitationsGoOutSplitAtEveryCommaAndTheFieldEmptiesAfterSuccess) {
    struct Case {
        QString typed;
        bool contributor;
        QStringList sent;
    };
    // The text is cut at the commas and nothing is trimmed or dropped. The first case has three
    // commas and so gives four entries: ana, ben with the leading space, and two empty ones. Two
    // bare commas give three empty entries, and three spaces are one entry.
    const Case cases[] = {
        {u"ana@example.com, ben@example.com,,"_s,
         true,
         {u"ana@example.com"_s, u" ben@example.com"_s, QString(), QString()}},
        {u"   "_s, false, {u"   "_s}},
        {u",,"_s, false, {QString(), QString(), QString()}},
        {u"cleo@example.com"_s, false, {u"cleo@example.com"_s}},
    };
    ProjectControls &controls = show();
    ASSERT_TRUE(loaded());
    expand(&controls, screens::invitePeopleText);
    auto *send = oneIn<QPushButton>(&controls, screens::sendInvitationsText);
    ASSERT_TRUE(send);
    EXPECT_FALSE(send->isEnabled()) << "nothing typed";
    for (const Case &c : cases) {
        SCOPED_TRACE(c.typed.toStdString());
        typeIn(&controls, screens::emailAddressesText, c.typed);
        choose(oneIn<QComboBox>(&controls, screens::projectRoleText),
               c.contributor ? u"Can contribute"_s : u"Can view"_s);
        EXPECT_EQ(controls.contributor(), c.contributor);
        // Taken just before the click, so the one extra request counted below is the read that
        // follows this invitation and not the panel's first one.
        const int reads = answers->count();
        // Spaces or commas alone are enough to turn the button on here, unlike the folder name
        // field.
        ASSERT_TRUE(send->isEnabled());
        QTest::mouseClick(send, Qt::LeftButton);
        ASSERT_TRUE(settle());
        const json::Object sent = body(u"account/invite-many"_s);
        QStringList emails;
        for (const json::Value &email : sent.array(u"emails"_s))
            emails.append(email.toString());
        EXPECT_EQ(emails, c.sent);
        EXPECT_EQ(sent.boolean(u"contributor"_s), c.contributor);
        EXPECT_EQ(sent.string(u"tenant"_s), harbour.id);
        EXPECT_EQ(model->message(), screens::invitationsQueuedText);
        EXPECT_EQ(controls.emails(), QString());
        // The field is looked up again and checked beside emails(), so neither the stored text nor
        // the visible one may stay behind.
        EXPECT_EQ(oneIn<QLineEdit>(&controls, screens::emailAddressesText)->text(), QString());
        EXPECT_EQ(answers->count(), reads + 1) << "each change is followed by a read";
    }
}

TEST_F(ControlsPanel, AFolderNameGoesOutAsTypedAndOnlySpacesKeepTheButtonOff) {
    ProjectControls &controls = show();
    ASSERT_TRUE(loaded());
    expand(&controls, screens::createProjectFolderText);
    auto *create = oneIn<QPushButton>(&controls, screens::createFolderText);
    ASSERT_TRUE(create);
    // Three spaces are text for the invitation field but no name for a folder. Once there is
    // another character, the spaces around it are kept: "  Design  " reaches the service with two
    // on each side.
    typeIn(&controls, screens::folderNameText, u"   "_s);
    EXPECT_FALSE(create->isEnabled());
    typeIn(&controls, screens::folderNameText, u"  Design  "_s);
    ASSERT_TRUE(create->isEnabled());
    // Return in the field creates the folder, as the button does.
    QTest::keyClick(oneIn<QLineEdit>(&controls, screens::folderNameText), Qt::Key_Return);
    ASSERT_TRUE(settle());
    EXPECT_EQ(body(u"account/folder"_s).string(u"name"_s), u"  Design  "_s);
    EXPECT_EQ(controls.folderName(), QString());
    EXPECT_EQ(model->message(), screens::projectUpdatedText);
}

TEST_F(ControlsPanel, AFailedChangeKeepsTheTypedTextAndReadsNothing) {
    // These replace the successful answers that SetUp gave the two paths; the directory still
    // answers normally, so a read after a failed change would show up in the count.
    server.answer(u"account/folder"_s, ScriptedAnswer::empty(422));
    server.answer(u"account/invite-many"_s, ScriptedAnswer::empty(403));
    ProjectControls &controls = show();
    ASSERT_TRUE(loaded());
    // Compared at the end of the test, after both failures: the number must not have moved.
    const int reads = answers->count();

    expand(&controls, screens::createProjectFolderText);
    typeIn(&controls, screens::folderNameText, u"Design"_s);
    ASSERT_TRUE(clickIn(&controls, screens::createFolderText));
    ASSERT_TRUE(settle());
    EXPECT_EQ(model->message(), u"Request failed (422)."_s);
    EXPECT_EQ(controls.folderName(), u"Design"_s);

    expand(&controls, screens::invitePeopleText);
    typeIn(&controls, screens::emailAddressesText, u"ana@example.com"_s);
    ASSERT_TRUE(clickIn(&controls, screens::sendInvitationsText));
    ASSERT_TRUE(settle());
    // A 403 has a text of its own, while the 422 above falls under the general form that names the
    // status.
    EXPECT_EQ(model->message(), u"Access denied. Check membership and device approval."_s);
    EXPECT_EQ(controls.emails(), u"ana@example.com"_s);
    EXPECT_EQ(answers->count(), reads);
    EXPECT_EQ(controls.error(), QString()) << "a change's failure goes to the status line only";
}

TEST_F(ControlsPanel, AChangeMadeWhoseReadFailsKeepsTheOldDirectoryAndShowsTheReadsFailure) {
    // The first read takes this queued answer and every later one gets the 500. The folder request
    // itself still succeeds, so only the read after it fails.
    answers->next(ScriptedAnswer::json(directory({}, {folder(designId, u"Design"_s)})));
    answers->standing(ScriptedAnswer::empty(500));
    ProjectControls &controls = show();
    ASSERT_TRUE(loaded());
    // A copy, not a reference, since the panel's directory is what might change.
    const ProjectDirectory before = *controls.directory();

    expand(&controls, screens::createProjectFolderText);
    typeIn(&controls, screens::folderNameText, u"Notes"_s);
    ASSERT_TRUE(clickIn(&controls, screens::createFolderText));
    ASSERT_TRUE(settle());
    // One operation with two results: the message comes from the failed read, while the name field
    // is empty because the change before it went through.
    EXPECT_EQ(model->message(), u"Request failed (500)."_s);
    EXPECT_EQ(controls.folderName(), QString()) << "the folder was made";
    EXPECT_EQ(*controls.directory(), before);
    EXPECT_FALSE(groupsIn(&controls, u"Design"_s).isEmpty());
    EXPECT_EQ(controls.error(), QString());
    shotOf(host.get(), u"read-after-change-failed"_s);
}

TEST_F(ControlsPanel, TheAutomaticReadShowsItsFailureInThePanelOnly) {
    const std::pair<int, QString> cases[] = {
        {500, u"Request failed (500)."_s},
        {401, u"Session expired. Sign in again."_s},
        {403, u"Access denied. Check membership and device approval."_s},
    };
    for (const auto &[status, text] : cases) {
        SCOPED_TRACE(status);
        // Exactly one failing answer for each pass, used up by the new panel's own read. The
        // standing answer stays a valid directory, which the refresh after the loop relies on.
        answers->next(ScriptedAnswer::empty(status));
        // Cleared before the panel exists, so that an empty message below proves this pass wrote
        // none.
        model->setMessage(QString());
        ProjectControls &controls = show();
        ASSERT_TRUE(spin([&] { return !controls.error().isEmpty(); }));
        EXPECT_EQ(controls.error(), text);
        EXPECT_EQ(model->message(), QString());
        // Matters most for the 401: the same status met by "Refresh project" does end the session,
        // as the refresh test shows.
        EXPECT_TRUE(model->session().client()) << "the automatic read never signs out";
        EXPECT_FALSE(controls.directory());
        EXPECT_TRUE(namedIn(&controls, screens::loadingDetailsText).isEmpty());
        EXPECT_FALSE(textsStartingWith(&controls, text).isEmpty()) << "the error line shows";
        if (status == 500)
            shotOf(host.get(), u"error"_s);
    }
    // "Refresh project" reads through run: success clears the error and says so.
    ASSERT_TRUE(clickIn(panel, screens::refreshProjectText));
    ASSERT_TRUE(settle());
    // This is the panel of the last pass, the one that met the 403. It had no directory until now.
    EXPECT_TRUE(panel->directory());
    EXPECT_EQ(panel->error(), QString());
    EXPECT_EQ(model->message(), screens::projectUpdatedText);
    EXPECT_FALSE(textsStartingWith(panel, screens::onlyYouText).isEmpty());
}

TEST_F(ControlsPanel, ARefreshThatFailsShowsItInTheStatusLineAndKeepsTheDirectory) {
    // Served in this order: a good directory for the first read, an object that lacks three of the
    // four lists for the first refresh, and a 401 for the second refresh.
    answers->next(ScriptedAnswer::json(directory({member(viewerId, u"ana@example.com"_s, false)})));
    answers->next(ScriptedAnswer::json("{\"people\": []}"));
    answers->standing(ScriptedAnswer::empty(401));
    ProjectControls &controls = show();
    ASSERT_TRUE(loaded());
    const ProjectDirectory before = *controls.directory();
    ASSERT_TRUE(clickIn(&controls, screens::refreshProjectText));
    ASSERT_TRUE(settle());
    // The wording of this failure is left open; the message must only be neither the success text
    // nor the one shown while work is going on.
    EXPECT_NE(model->message(), screens::projectUpdatedText) << "an answer that is no directory fails";
    EXPECT_NE(model->message(), workingText);
    EXPECT_EQ(*controls.directory(), before);
    EXPECT_EQ(controls.error(), QString());
    // An expired session met by the refresh signs out, as every operation's does.
    ASSERT_TRUE(clickIn(&controls, screens::refreshProjectText));
    ASSERT_TRUE(settle());
    EXPECT_FALSE(model->session().client());
    EXPECT_EQ(model->message(), u"Session expired. Sign in again."_s);
}

TEST_F(ControlsPanel, AnOvertakenReadChangesNothing) {
    const QByteArray first = directory({member(viewerId, u"first@example.com"_s, false)});
    const QByteArray second = directory({member(viewerId, u"second@example.com"_s, true)});
    // The last field holds the answer back until server.release(), so the first read is sure to be
    // unfinished when the refresh begins.
    answers->next({200, first, {}, true});
    answers->standing(ScriptedAnswer::json(second));
    ProjectControls &controls = show();
    // Clicking before the request has reached the server would not prove that one read overtook
    // another.
    ASSERT_TRUE(spin([&] { return server.hanging() == 1; }));
    shotOf(host.get(), u"loading"_s);
    EXPECT_FALSE(namedIn(&controls, screens::loadingDetailsText).isEmpty());

    ASSERT_TRUE(clickIn(&controls, screens::refreshProjectText));
    ASSERT_TRUE(settle());
    ASSERT_TRUE(controls.directory());
    EXPECT_EQ(controls.directory()->people.first().email, u"second@example.com"_s);

    server.release();
    ASSERT_TRUE(spin([&] { return server.hanging() == 0; }));
    // A condition that is never true makes spin run events for the full 300 ms. Nothing signals
    // that a late answer was ignored, so the test gives it time to do harm and then looks.
    spin([] { return false; }, 300ms);
    EXPECT_EQ(controls.directory()->people.first().email, u"second@example.com"_s);
    EXPECT_EQ(controls.error(), QString());
    EXPECT_EQ(model->message(), screens::projectUpdatedText);
}

TEST_F(ControlsPanel, AReadThatArrivesAfterAnotherProjectWasSelectedChangesNothing) {
    Project renamed = harbour;
    renamed.name = u"Harbour renamed"_s;
    struct Case {
        const char *what;
        std::optional<Project> selected;
        bool stored;
    };
    // The whole project is compared, not its id alone: the renamed harbour has the same id and its
    // read is still dropped. The last case shows that the same delay with an unchanged selection
    // does store the answer.
    const Case cases[] = {
        {"another project", lighthouse, false},
        {"no project", std::nullopt, false},
        {"the same project with other fields", renamed, false},
        {"the same project still", harbour, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // The case before may have left another project or none selected, and the new panel's read
        // must start under harbour.
        model->setSelected(harbour);
        answers->next({200, directory({member(viewerId, u"late@example.com"_s, false)}), {}, true});
        ProjectControls &controls = show();
        ASSERT_TRUE(spin([&] { return server.hanging() == 1; }));
        // Changed while the answer is held, so the request was sent for harbour and its reply
        // arrives under the new selection.
        model->setSelected(c.selected);
        server.release();
        ASSERT_TRUE(spin([&] { return server.hanging() == 0; }));
        // The result is not checked here: the wait ends early when a directory appears and
        // otherwise runs its 500 ms, as it must where nothing may be stored.
        spin([&] { return controls.directory().has_value(); }, 500ms);
        EXPECT_EQ(controls.directory().has_value(), c.stored);
        EXPECT_EQ(controls.error(), QString());
    }
}

TEST_F(ControlsPanel, TheAutomaticReadStartsAgainWhenTheNumberOfAnnouncedRevisionsChanges) {
    answers->next({200, directory({member(viewerId, u"stale@example.com"_s, false)}), {}, true});
    // Differs from the held answer only in the address, which tells which of the two reads the
    // panel kept.
    answers->standing(ScriptedAnswer::json(directory({member(viewerId, u"fresh@example.com"_s, false)})));
    ProjectControls &controls = show();
    ASSERT_TRUE(spin([&] { return server.hanging() == 1; }));

    Status status;
    status.person = person;
    status.owner = true;
    status.assets = QList<Asset>{{noteId, kindNote, u"c"_s.repeated(64), 1}};
    model->setState(status); // -1 (no status) to 1: the held read is cancelled, a new one starts
    ASSERT_TRUE(loaded());
    EXPECT_EQ(controls.directory()->people.first().email, u"fresh@example.com"_s);
    // The held read and its replacement. The first was counted when it reached the server, though
    // its answer never reaches the panel.
    EXPECT_EQ(answers->count(), 2);
    server.release();
    spin([] { return false; }, 300ms);
    EXPECT_EQ(controls.directory()->people.first().email, u"fresh@example.com"_s);
    EXPECT_EQ(controls.error(), QString()) << "the cancelled read shows nothing";

    // Another field changes but the list still has one entry, so the count must still be 2 after
    // the wait.
    status.storageConfigured = true; // the same number of revisions: no new read
    model->setState(status);
    spin([] { return false; }, 200ms);
    EXPECT_EQ(answers->count(), 2);
    status.assets->append({keyId, kindCredential, u"c"_s.repeated(64), 1});
    model->setState(status);
    // From one revision to two gives the third read; dropping the list then goes from 2 to -1 and
    // gives the fourth.
    ASSERT_TRUE(spin([&] { return answers->count() == 3; }));
    status.assets.reset(); // an absent list counts as -1
    model->setState(status);
    ASSERT_TRUE(spin([&] { return answers->count() == 4; }));
    EXPECT_EQ(model->message(), QString()) << "the automatic read writes no status line";
}

TEST_F(ControlsPanel, AHiddenPanelReadsOnceWhenItShowsAgain) {
    answers->standing(ScriptedAnswer::json(directory({member(viewerId, u"fresh@example.com"_s, false)})));
    ProjectControls &controls = show();
    ASSERT_TRUE(loaded());
    // The baseline for the counts that follow: the first read is done before the panel is hidden.
    ASSERT_EQ(answers->count(), 1);

    // Behind the project's files: the status changes twice, and nothing is read meanwhile.
    host->hide();
    Status status;
    status.person = person;
    status.owner = true;
    status.assets = QList<Asset>{{noteId, kindNote, u"c"_s.repeated(64), 1}};
    model->setState(status);
    // While hidden, the number goes from -1 to 1 and then to 2. Read at once, these would be two
    // requests; they must become one when the panel shows.
    status.assets->append({keyId, kindCredential, u"c"_s.repeated(64), 1});
    model->setState(status);
    spin([] { return false; }, 200ms);
    EXPECT_EQ(answers->count(), 1);

    // Shown again: one read for both changes, then none while nothing changes.
    host->show();
    // Waits on the count because loaded() is already true from the first read.
    ASSERT_TRUE(spin([&] { return answers->count() == 2; }));
    ASSERT_TRUE(loaded());
    host->hide();
    host->show();
    // Hiding and showing alone must cause no request, so the count stays 2 after a full wait.
    spin([] { return false; }, 200ms);
    EXPECT_EQ(answers->count(), 2);
    EXPECT_EQ(controls.error(), QString());
}
TEST_F(ControlsPanel, AChoiceThatTheServiceRefusesShowsTheOldLevelAgain) {
    server.answer(u"account/permission"_s, ScriptedAnswer::empty(403));
    // No limits are listed, so the picker for this person in the folder starts at "Inherit".
    answers->standing(ScriptedAnswer::json(
        directory({member(viewerId, u"ana@example.com"_s, false)}, {folder(designId, u"Design"_s)})));
    ProjectControls &controls = show();
    ASSERT_TRUE(loaded());
    screens::Collapsible *design = expand(&controls, u"Design"_s);
    ASSERT_TRUE(design);
    expand(design, screens::manageAccessText);
    // Searched inside the folder's group, since the project roles have a picker with the same name
    // and oneIn takes the first it finds in the tree.
    auto *picker = oneIn<QComboBox>(design, u"ana@example.com"_s);
    ASSERT_TRUE(picker);
    EXPECT_EQ(choicesOf(picker), (QStringList{u"Inherit"_s, u"No access"_s, u"Can view"_s, u"Can contribute"_s}));
    EXPECT_EQ(picker->currentText(), u"Inherit"_s);
    choose(picker, u"Can contribute"_s);
    ASSERT_TRUE(settle());
    const json::Object sent = body(u"account/permission"_s);
    EXPECT_EQ(sent.string(u"scope"_s), designId);
    EXPECT_EQ(sent.string(u"target"_s), viewerId);
    // The level is not the position in the list: "Can contribute" stands at index 3 of the four
    // choices and is sent as 2.
    EXPECT_EQ(sent.integer(u"level"_s), 2);
    EXPECT_EQ(model->message(), u"Access denied. Check membership and device approval."_s);
    // A refused change is followed by no read, so the picker has to go back to the old level by
    // itself.
    EXPECT_EQ(picker->currentText(), u"Inherit"_s);

    // The project role picker offers the two roles only, and sends the empty scope.
    server.answer(u"account/permission"_s, ScriptedAnswer::json("{}"));
    expand(&controls, screens::projectRolesText);
    auto *role = groupsIn(&controls, screens::projectRolesText).first();
    auto *rolePicker = oneIn<QComboBox>(role, u"ana@example.com"_s);
    ASSERT_TRUE(rolePicker);
    EXPECT_EQ(choicesOf(rolePicker), (QStringList{u"Can view"_s, u"Can contribute"_s}));
    EXPECT_TRUE(textsStartingWith(role, screens::effectiveAccessPrefix).isEmpty());
    choose(rolePicker, u"Can contribute"_s);
    // This change succeeds, but the read after it gets the standing answer, which still has the
    // person as no contributor. The picker follows the directory and not the choice just made.
    ASSERT_TRUE(settle());
    EXPECT_EQ(body(u"account/permission"_s).string(u"scope"_s), QString());
    EXPECT_EQ(rolePicker->currentText(), u"Can view"_s) << "the directory still says so";
}

TEST_F(ControlsPanel, ItemsAreTitledByLabelStoredTitleOrId) {
    const Vault vault = openVault();
    const QString storedNote = u"cccccccccccccccccccccccccccc0001"_s;
    const QString storedKey = u"cccccccccccccccccccccccccccc0002"_s;
    const QString newerElsewhere = u"cccccccccccccccccccccccccccc0003"_s;
    const QString untitledHere = u"cccccccccccccccccccccccccccc0004"_s;
    store(vault, storedNote, kindNote, u"Release notes"_s);
    store(vault, storedKey, kindCredential, u"Deploy key"_s);
    store(vault, newerElsewhere, kindNote, u"Old draft"_s);
    // Has a title in the vault and an empty label in the directory, to show which of them wins.
    store(vault, untitledHere, kindNote, u"Labelled anyway"_s);
    Status status;
    status.person = person;
    status.owner = true;
    // Revision 2 of one note is announced but not stored here: its title cannot be read.
    status.assets = QList<Asset>{{newerElsewhere, kindNote, vault.issuer(), 2}};
    model->setState(status);
    answers->standing(ScriptedAnswer::json(directory(
        {}, {},
        {item(storedNote, kindNote), item(storedKey, kindCredential), item(newerElsewhere, kindNote, {}, {}, false, 2),
         item(untitledHere, kindNote, {}, QString()), item(noteId, kindNote, {}, u"Brief"_s, true)})));
    ProjectControls &controls = show();
    ASSERT_TRUE(loaded());
    const ProjectDirectory &shown = *controls.directory();
    // The title is the label when there is one, then the title of a stored note at the announced
    // revision, then "Item " with the last eight characters of the id: the one ending in 0002
    // gives "Item cccc0002".
    EXPECT_EQ(controls.title(shown.items[0]), u"Release notes"_s);
    EXPECT_EQ(controls.title(shown.items[1]), u"Item cccc0002"_s) << "a credential is never decrypted to be titled";
    EXPECT_EQ(controls.title(shown.items[2]), u"Item cccc0003"_s);
    EXPECT_EQ(controls.title(shown.items[3]), QString()) << "an empty label is a label";
    EXPECT_EQ(controls.title(shown.items[4]), u"Brief"_s);
    // A group adds " · v" and the revision to the title, so the empty label leaves just that
    // ending.
    EXPECT_FALSE(groupsIn(&controls, u" · v1"_s).isEmpty());
    EXPECT_FALSE(groupsIn(&controls, u"Release notes · v1"_s).isEmpty());

    // Without the vault nothing is decrypted.
    model->setVault(std::nullopt);
    // The title changes at once with the vault gone, without a new read of the directory.
    EXPECT_EQ(controls.title(shown.items[0]), u"Item cccc0001"_s);
    EXPECT_FALSE(groupsIn(&controls, u"Item cccc0001 · v1"_s).isEmpty());
}

TEST_F(ControlsPanel, OpenItemNeedsTheVaultAKnownRevisionAndNoUnsavedEdits) {
    const Vault vault = openVault();
    const Asset note = store(vault, noteId, kindNote, u"Release notes"_s);
    // Both items are in the directory, but only the note was stored, so no revision of the
    // credential is known.
    answers->standing(ScriptedAnswer::json(directory({}, {}, {item(noteId, kindNote), item(keyId, kindCredential)})));
    ProjectControls &controls = show();
    ASSERT_TRUE(loaded());
    screens::Collapsible *known = expand(&controls, u"Release notes · v1"_s);
    screens::Collapsible *unknown = expand(&controls, u"Item bbbb5678 · v1"_s);
    ASSERT_TRUE(known && unknown);
    EXPECT_TRUE(namedIn(unknown, screens::openItemText).isEmpty()) << "no revision of it is known here";
    auto *open = oneIn<QPushButton>(known, screens::openItemText);
    ASSERT_TRUE(open);
    EXPECT_TRUE(open->isEnabled());
    // Unsaved edits disable the button but leave it in place; a closed vault, further down, takes
    // it out of sight, and namedIn then finds nothing.
    model->draft().setDirty(true);
    EXPECT_FALSE(open->isEnabled());
    model->draft().setDirty(false);
    EXPECT_TRUE(open->isEnabled());
    model->setVault(std::nullopt);
    EXPECT_TRUE(namedIn(known, screens::openItemText).isEmpty()) << "no open vault";
    model->setVault(vault);
    // Found by name again after the vault was closed and reopened, instead of through the pointer
    // taken earlier.
    ASSERT_TRUE(clickIn(known, screens::openItemText));
    ASSERT_TRUE(settle());
    EXPECT_EQ(model->draft().selectedItem(), note);
    EXPECT_EQ(model->draft().title(), u"Release notes"_s);
    EXPECT_EQ(model->message(), u"Local revision 1"_s);
    EXPECT_FALSE(model->detailsVisible()) << "the desk shows the workspace";
}

TEST_F(ControlsPanel, ACredentialsDetailsKeepItsFolderAndMark) {
    answers->standing(
        ScriptedAnswer::json(directory({}, {folder(designId, u"Design"_s)},
                                       {item(keyId, kindCredential, designId, {}, true), item(noteId, kindNote)})));
    ProjectControls &controls = show();
    ASSERT_TRUE(loaded());
    // Filed in Design and (as the service says) marked: listed in its folder, under AI outputs and
    // under the passwords.
    EXPECT_EQ(groupsIn(&controls, u"Item bbbb5678 · v1"_s).size(), 2) << "folders start closed";
    expand(&controls, u"Design"_s);
    // namedIn and groupsIn see visible widgets only: the copy inside the closed folder was missing
    // from the first count and makes the third now.
    EXPECT_EQ(groupsIn(&controls, u"Item bbbb5678 · v1"_s).size(), 3);
    const QList<screens::Collapsible *> groups = groupsIn(&controls, u"Item bbbb5678 · v1"_s);
    // groupsIn sorts by height, so this is the lowest of the three copies on the panel.
    screens::Collapsible *credential = groups.last();
    QTest::mouseClick(credential->header(), Qt::LeftButton);
    // The form offers neither a folder nor the mark for a credential, yet the request must carry
    // both. The scope and output checked below can only come from the directory; leaving them out
    // would change what the service has on record.
    EXPECT_TRUE(namedIn(credential, screens::folderPickerText).isEmpty());
    EXPECT_TRUE(namedIn(credential, screens::aiOutputText).isEmpty());
    typeIn(credential, screens::displayLabelText, u"Deploy key"_s);
    shotOf(host.get(), u"credential-details"_s);
    ASSERT_TRUE(clickIn(credential, screens::saveDetailsText));
    ASSERT_TRUE(settle());
    const json::Object sent = body(u"account/organize"_s);
    EXPECT_EQ(sent.string(u"target"_s), keyId);
    EXPECT_EQ(sent.string(u"name"_s), u"Deploy key"_s);
    EXPECT_EQ(sent.string(u"scope"_s), designId);
    EXPECT_TRUE(sent.boolean(u"output"_s));
    EXPECT_EQ(sent.string(u"tenant"_s), harbour.id);
    EXPECT_EQ(model->message(), screens::projectUpdatedText);
}

TEST_F(ControlsPanel, AReadThatLeavesAnItemAsItWasKeepsWhatWasTypedInItsForm) {
    answers->standing(
        ScriptedAnswer::json(directory({}, {folder(designId, u"Design"_s)}, {item(noteId, kindNote, {}, u"Brief"_s)})));
    ProjectControls &controls = show();
    ASSERT_TRUE(loaded());
    screens::Collapsible *group = expand(&controls, u"Brief · v1"_s);
    ASSERT_TRUE(group);
    typeIn(group, screens::displayLabelText, u"Typed, not saved"_s);
    choose(oneIn<QComboBox>(group, screens::folderPickerText), u"Design"_s);

    // Another folder and a new revision change none of the form's four values: the form stays.
    answers->standing(
        ScriptedAnswer::json(directory({}, {folder(designId, u"Design"_s), folder(u"e"_s.repeated(32), u"Later"_s)},
                                       {item(noteId, kindNote, {}, u"Brief"_s, false, 2)})));
    ASSERT_TRUE(clickIn(&controls, screens::refreshProjectText));
    ASSERT_TRUE(settle());
    // Looked up again by its new title, since the revision is part of it. value(0) gives null for
    // an empty list, which the next check turns into a failure.
    group = groupsIn(&controls, u"Brief · v2"_s).value(0);
    ASSERT_TRUE(group);
    EXPECT_EQ(oneIn<QLineEdit>(group, screens::displayLabelText)->text(), u"Typed, not saved"_s);
    auto *picker = oneIn<QComboBox>(group, screens::folderPickerText);
    EXPECT_EQ(picker->currentText(), u"Design"_s);
    // The new folder joins the choices although the form was not rebuilt, and the unsaved choice
    // of "Design" survives that.
    EXPECT_EQ(choicesOf(picker), (QStringList{u"No folder"_s, u"Design"_s, u"Later"_s}));

    // A read that changes the label starts the form afresh with the new values.
    answers->standing(ScriptedAnswer::json(
        directory({}, {folder(designId, u"Design"_s)}, {item(noteId, kindNote, {}, u"Summary"_s, false, 2)})));
    ASSERT_TRUE(clickIn(&controls, screens::refreshProjectText));
    ASSERT_TRUE(settle());
    group = groupsIn(&controls, u"Summary · v2"_s).value(0);
    ASSERT_TRUE(group);
    EXPECT_TRUE(group->expanded()) << "the group itself stays open";
    // The typed label and the chosen folder are both gone: once a value of the form changes on the
    // service, the new values replace the unsaved ones.
    EXPECT_EQ(oneIn<QLineEdit>(group, screens::displayLabelText)->text(), u"Summary"_s);
    EXPECT_EQ(oneIn<QComboBox>(group, screens::folderPickerText)->currentText(), u"No folder"_s);
    EXPECT_FALSE(oneIn<QCheckBox>(group, screens::aiOutputText)->isChecked());
}

TEST_F(ControlsPanel, ManyFoldersAndItemsStayReadable) {
    json::Array people, folders, items, limits;
    for (int i = 0; i < 6; ++i)
        people.emplace_back(member(QString::number(i).repeated(32), u"person%1@example.com"_s.arg(i), i % 2 == 0));
    // The number is padded to 32 characters with the letter f, so folder 7 has 31 of them and a 7.
    // The items and the limit below build folder ids in the same way and must keep to it.
    for (int f = 0; f < 30; ++f)
        folders.emplace_back(folder(u"%1"_s.arg(f, 32, 10, QChar(u'f')), u"Folder %1"_s.arg(f + 1)));
    // Every third item is filed: 40 of the 120, four in each of the ten folders numbered 0, 3 and
    // so on up to 27, whose labels are one higher. Kinds, labels, marks and revisions change at
    // other intervals, so that the combinations mix.
    for (int i = 0; i < 120; ++i) {
        const QString id = u"%1"_s.arg(i, 32, 10, QChar(u'a'));
        std::optional<QString> in;
        if (i % 3 == 0)
            in = u"%1"_s.arg(i % 30, 32, 10, QChar(u'f'));
        items.emplace_back(item(id, i % 5 == 0 ? kindCredential : kindNote, in,
                                i % 4 == 0 ? std::optional<QString>(u"Item label %1"_s.arg(i)) : std::nullopt,
                                i % 7 == 0, 1 + i % 4));
    }
    // Sets person1 to level 0 in the folder labelled "Folder 1", the one whose access group is
    // opened below.
    limits.emplace_back(limit(QString::number(1).repeated(32), u"%1"_s.arg(0, 32, 10, QChar(u'f')), 0));
    answers->standing(ScriptedAnswer::json(directory(people, folders, items, limits)));
    ProjectControls &controls = show(2600);
    ASSERT_TRUE(loaded());
    EXPECT_EQ(groupsIn(&controls, u"Folder 1"_s).size(), 1);
    screens::Collapsible *first = expand(&controls, u"Folder 1"_s);
    expand(first, screens::manageAccessText);
    expand(&controls, screens::recentActivityText);
    // Both labels such as "Item label 4" and the titles made from ids begin this way, so a lower
    // bound is enough.
    EXPECT_EQ(textsStartingWith(&controls, u"Item "_s).size() >= 15, true);
    shotOf(host.get(), u"many"_s);
}

TEST_F(ControlsPanel, ADarkPaletteStaysReadable) {
    // The palette belongs to the whole application, so the old one is kept and set again at the
    // end. The dark one is in place before the panel is built.
    const QPalette before = QApplication::palette();
    QApplication::setPalette(darkPalette());
    answers->standing(
        ScriptedAnswer::json(directory({member(viewerId, u"ana@example.com"_s, false)}, {folder(designId, u"Design"_s)},
                                       {item(noteId, kindNote, designId, u"Brief"_s, true)})));
    ProjectControls &controls = show();
    ASSERT_TRUE(loaded());
    screens::Collapsible *design = expand(&controls, u"Design"_s);
    expand(design, screens::manageAccessText);
    expand(design, u"Brief · v1"_s);
    shotOf(host.get(), u"dark"_s);
    QApplication::setPalette(before);
}

// A project of this many unfiled notes is far longer than the window: its groups are built as they
// come into view.
constexpr int thousands = 4000;
// Far fewer than thousands: what a window's height and the screens above and below it hold.
constexpr qsizetype fewGroups = 300;

// Pads with the letter a to 32 characters, so 2500 becomes 28 of them and the number; every index
// below 4000 gets an id of its own.
QString manyId(int i) { return u"%1"_s.arg(i, 32, 10, QChar(u'a')); }
QByteArray manyItems(const QString &labels) {
    json::Array items;
    for (int i = 0; i < thousands; ++i)
        items.emplace_back(item(manyId(i), kindNote, std::nullopt, labels + QString::number(i)));
    return directory({}, {}, std::move(items));
}
// The lazy rows of the unfiled items.
screens::LazyRows *unfiledRows(ProjectControls &controls) {
    // Recognised by its number of rows, which works because every item of manyItems is an unfiled,
    // unmarked note. Before the directory has loaded there is no such list and the result is null.
    for (screens::LazyRows *rows : controls.findChildren<screens::LazyRows *>())
        if (rows->count() == thousands)
            return rows;
    return nullptr;
}
screens::ItemGroup *shownGroup(screens::LazyRows *rows, qsizetype index) {
    // The cast is unchecked, so rows must be a list whose widgets are item groups, such as the one
    // from unfiledRows.
    return static_cast<screens::ItemGroup *>(rows->reveal(index));
}

TEST_F(ControlsPanel, ThousandsOfItemsBuildOnlyTheGroupsInView) {
    answers->standing(ScriptedAnswer::json(manyItems(u"Note "_s)));
    ProjectControls &controls = show();
    ASSERT_TRUE(loaded());
    screens::LazyRows *rows = unfiledRows(controls);
    ASSERT_TRUE(rows);
    EXPECT_LT(controls.findChildren<screens::ItemGroup *>().size(), fewGroups);
    shotOf(host.get(), u"thousands"_s);

    // The keyboard walks the groups in their order, from the first.
    rows->row(0)->findChild<QToolButton *>()->setFocus(Qt::TabFocusReason);
    // Each press goes to whichever widget has the focus by then. Three presses lead from row 0 to
    // row 3, so a closed group is a single stop for Tab.
    for (int i = 0; i < 3; ++i)
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    pump();
    EXPECT_EQ(rows->row(3)->findChild<QToolButton *>(), QApplication::focusWidget());

    // Scrolled to the end, the last groups are there, and still only those in view.
    host->verticalScrollBar()->setValue(host->verticalScrollBar()->maximum());
    pump();
    EXPECT_EQ(groupsIn(&controls, u"Note 3999 · v1"_s).size(), 1);
    EXPECT_EQ(groupsIn(&controls, u"Note 3998 · v1"_s).size(), 1);
    // Checked again after the jump to the end, so the groups built on the way must not pile up
    // beyond the bound.
    EXPECT_LT(controls.findChildren<screens::ItemGroup *>().size(), fewGroups);
    shotOf(host.get(), u"thousands-end"_s);

    const QPalette before = QApplication::palette();
    // Here the palette changes while the panel is on screen; moving to the middle then brings
    // other rows into view under it.
    QApplication::setPalette(darkPalette());
    host->verticalScrollBar()->setValue(host->verticalScrollBar()->maximum() / 2);
    pump();
    shotOf(host.get(), u"thousands-dark"_s);
    QApplication::setPalette(before);
}

TEST_F(ControlsPanel, WithThousandsOfItemsAnOvertakenReadChangesNoRow) {
    answers->next({200, manyItems(u"Old "_s), {}, true});
    answers->standing(ScriptedAnswer::json(manyItems(u"New "_s)));
    ProjectControls &controls = show();
    ASSERT_TRUE(spin([&] { return server.hanging() == 1; }));
    ASSERT_TRUE(clickIn(&controls, screens::refreshProjectText));
    ASSERT_TRUE(settle());
    server.release();
    ASSERT_TRUE(spin([&] { return server.hanging() == 0; }));
    spin([] { return false; }, 300ms);

    screens::LazyRows *rows = unfiledRows(controls);
    ASSERT_TRUE(rows);
    // The first two, one in the middle and the last. Rows far from the top are built only when
    // revealed, after the late answer came in, so they show which of the two directories the list
    // holds.
    for (const int index : {0, 1, 1999, 3999}) {
        SCOPED_TRACE(index);
        const screens::ItemGroup *group = shownGroup(rows, index);
        ASSERT_TRUE(group);
        EXPECT_EQ(group->title(), u"New %1 · v1"_s.arg(index));
        EXPECT_EQ(group->item().id, manyId(index));
    }
    EXPECT_EQ(controls.error(), QString());
}

TEST_F(ControlsPanel, WithThousandsOfItemsAnOpenedGroupKeepsItsFormThroughReadsAndScrolling) {
    answers->standing(ScriptedAnswer::json(manyItems(u"Note "_s)));
    ProjectControls &controls = show();
    ASSERT_TRUE(loaded());
    screens::LazyRows *rows = unfiledRows(controls);
    ASSERT_TRUE(rows);
    screens::ItemGroup *opened = shownGroup(rows, 2500);
    ASSERT_TRUE(opened);
    QTest::mouseClick(opened->header(), Qt::LeftButton);
    pump();
    typeIn(opened, screens::displayLabelText, u"Typed label"_s);

    // A read that leaves the item as it was, one that renames another, and the list scrolled away.
    ASSERT_TRUE(clickIn(&controls, screens::refreshProjectText));
    ASSERT_TRUE(settle());
    QByteArray renamed = manyItems(u"Note "_s);
    // The quotes are part of the pattern, so only the label "Note 7" matches, and not "Note 70" or
    // "Note 700".
    renamed.replace("\"Note 7\"", "\"Renamed\"");
    answers->standing(ScriptedAnswer::json(renamed));
    ASSERT_TRUE(clickIn(&controls, screens::refreshProjectText));
    ASSERT_TRUE(settle());
    // Takes the opened row 2500 far out of view and brings the renamed row 7 into it, where
    // groupsIn can find it.
    host->verticalScrollBar()->setValue(0);
    pump();
    EXPECT_EQ(groupsIn(&controls, u"Renamed · v1"_s).size(), 1);
    EXPECT_LT(controls.findChildren<screens::ItemGroup *>().size(), fewGroups);

    screens::ItemGroup *again = shownGroup(rows, 2500);
    // The same widget must come back, not a new one with the same title, because the typed text
    // lives in its form.
    ASSERT_EQ(again, opened);
    EXPECT_TRUE(again->expanded());
    EXPECT_EQ(oneIn<QLineEdit>(again, screens::displayLabelText)->text(), u"Typed label"_s);
    // The groups after it stand below all of it.
    const screens::ItemGroup *next = shownGroup(rows, 2501);
    ASSERT_TRUE(next);
    // An opened group is taller than a closed one, so the row after it must be placed by the real
    // height.
    EXPECT_GT(next->geometry().top(), again->geometry().bottom());
    EXPECT_EQ(next->title(), u"Note 2501 · v1"_s);
    shotOf(host.get(), u"thousands-opened"_s);
}

} // namespace
} // namespace tl::test
