// SPDX-License-Identifier: GPL-3.0-or-later
// The owner's project controls in a real window against the development service: two people invited
// and joined, their roles and limits set and read back, folders and item details, recent activity,
// "Open item", and the panel kept while the workspace shows.

#include "ControlsHelpers.h"

#include "screens/overview/Organise.h"
#include "screens/overview/ProjectControls.h"
#include "screens/shell/ProjectDesk.h"
#include "vault/Encoding.h"
#include "work/Items.h"
#include "work/OpenProject.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QRegularExpression>

using namespace Qt::Literals::StringLiterals;

namespace tl::test {
namespace {

using screens::ProjectControls;

// Drives the overview's project controls through a signed-in owner's window and compares what they
// show with the directory the panel holds. A test starts at atOwnProject, which creates the
// project and waits for the panel to load. Changes then come by two paths: typing and clicking in
// the panel, or direct client calls that act for other people or prepare a state. Changes of the
// second kind reach the panel through a refresh. Sealing an item needs an open vault, so the tests
// that publish unlock first.
class ControlsScreen : public ScreenTest {
protected:
    // The owner signed in, on the overview of a new project of theirs.
    Window &atOwnProject() {
        Window &owner = window();
        signIn(owner);
        project = createAndOpen(owner, storageHybrid, u"Harbour"_s);
        // EXPECT rather than ASSERT, because the fatal macros return without a value and do not
        // compile in a function that returns a reference.
        EXPECT_TRUE(loaded(owner));
        return owner;
    }
    // Searches the widget tree on each call, so the result follows a panel that was replaced, and
    // is null while there is none. After a project is closed and reopened, call this again instead
    // of keeping the earlier pointer.
    static ProjectControls *panel(const Window &window) { return window.root().findChild<ProjectControls *>(); }
    static bool loaded(const Window &window) {
        // The panel can exist before its directory has arrived, so both are waited for. The first
        // half also keeps directory() from being called on a null panel.
        return spin([&] { return panel(window) && panel(window)->directory(); });
    }
    // "Refresh project", as the owner clicks it.
    static void refresh(Window &window) {
        // A failed ASSERT here leaves this helper but not the calling test, which goes on with the
        // old directory.
        ASSERT_TRUE(clickIn(panel(window), screens::refreshProjectText));
        ASSERT_TRUE(window.settle());
        ASSERT_EQ(window.m().message(), screens::projectUpdatedText);
    }
    // A person with an account of their own, signed in without a window.
    static Client person(const QString &email) {
        service->addAccount(email, screenPassword);
        // Sign-in takes two steps: begin answers with a challenge, and verify hands it back
        // together with the code the service holds for this address. The code is read after begin
        // for that reason.
        const Client::Challenge first = await(Client::begin(email, screenPassword, std::nullopt));
        const Client::Challenge granted = await(Client::verify(email, *first.challenge, service->code(email), false));
        return await(granted.member());
    }
    // The invitation key the outbox holds for email.
    static QString invitation(const QString &email) {
        // The first letter to the address wins, so each invited person needs an address of their
        // own, which fresh provides. Without a match the test is marked as failed but continues
        // with a null key.
        for (const DevService::Invitation &letter : service->outbox())
            if (letter.email == email)
                return letter.key;
        ADD_FAILURE() << "no invitation for " << email.toStdString();
        return {};
    }
    static QString fresh(const QString &role) {
        // The counter lives as long as the process, so addresses differ between tests of one run
        // as well as within a test. If the first two calls ask for a viewer and a contributor, the
        // names end in joined1 and joined2.
        static int people = 0;
        return role + u"-joined"_s + QString::number(++people) + u"@example.com"_s;
    }
    // Seals a new item in the owner's vault, announces it and refreshes the project status.
    static Asset publish(Window &owner, const QString &kind, const QString &title) {
        Model &model = owner.m();
        // Needs an open vault: the optional is dereferenced directly.
        const Vault vault = *model.vault();
        // A new random id for each call keeps items apart even when kind and title are equal.
        const Asset asset{hex(random(16)), kind, vault.issuer(), 1};
        // The sealed content is stored before the announcement, because publish below is given the
        // vault and the asset but not the content. The panel later takes a note's title from this
        // stored revision.
        vault.save(asset, vault.seal(asset, Content{title, u"Text of "_s + title}));
        await(model.session().client()->publish(vault, asset));
        // The tl:: is needed: inside this class a plain refresh would find the static member
        // above, which takes a Window. settle then waits for the operation that run started.
        model.run([&model](Cancel cancel) { return tl::refresh(model, cancel); });
        EXPECT_TRUE(owner.settle());
        return asset;
    }
    // The owner's vault opened, and the overview shown again.
    void unlockAndReturn(Window &owner) {
        // Unlocking leaves the workspace showing, so the overview has to be chosen again before
        // the panel can be used.
        unlockWithNewKey(owner);
        ASSERT_TRUE(owner.click(u"Overview"_s));
        ASSERT_TRUE(owner.m().detailsVisible());
    }
    const ProjectDirectory::Item *itemOf(const Window &owner, const QString &id) const {
        // The returned pointer leads into the panel's current directory. Look the item up again
        // after a refresh or a save instead of holding the pointer across one.
        for (const ProjectDirectory::Item &item : panel(owner)->directory()->items)
            if (item.id == id)
                return &item;
        return nullptr;
    }

    // Set by atOwnProject. Its id goes into the direct client calls, and its label finds the
    // project's button after a lock.
    Project project;
};

// One project grows step by step: the owner alone, two members, a folder with a note, limits set
// through the service, then changes made on screen. Each step builds on the one before, so their
// order matters.
TEST_F(ControlsScreen, TheOwnerInvitesTwoPeopleAndSetsTheirAccess) {
    Window &owner = atOwnProject();
    ProjectControls *controls = panel(owner);
    EXPECT_FALSE(textsStartingWith(controls, screens::onlyYouText).isEmpty());
    expand(controls, screens::projectRolesText);
    EXPECT_FALSE(textsStartingWith(controls, screens::accessHelpText).isEmpty()) << "only the help text";
    shot(owner, u"alone"_s);

    // Two invitations: a viewer typed with a space and a trailing comma, then a contributor.
    const QString viewer = fresh(u"viewer"_s);
    const QString contributor = fresh(u"contributor"_s);
    expand(controls, screens::invitePeopleText);
    // The panel has to strip the space and the comma: invitation(viewer) below looks for a letter
    // to the bare address.
    typeIn(controls, screens::emailAddressesText, u" "_s + viewer + u","_s);
    ASSERT_TRUE(clickIn(controls, screens::sendInvitationsText));
    ASSERT_TRUE(owner.settle());
    EXPECT_EQ(owner.m().message(), screens::invitationsQueuedText);
    EXPECT_EQ(oneIn<QLineEdit>(controls, screens::emailAddressesText)->text(), QString());
    typeIn(controls, screens::emailAddressesText, contributor);
    // The first invitation left this picker untouched and yields a member who is not a
    // contributor, so the role has to be chosen here.
    choose(oneIn<QComboBox>(controls, screens::projectRoleText), u"Can contribute"_s);
    ASSERT_TRUE(clickIn(controls, screens::sendInvitationsText));
    ASSERT_TRUE(owner.settle());
    EXPECT_EQ(owner.m().message(), screens::invitationsQueuedText);
    // Both join through clients of their own, which the owner's window does not notice until the
    // refresh below. The viewer joins first, and the checks expect the viewer at index 0.
    await(person(viewer).joinProject(invitation(viewer)));
    await(person(contributor).joinProject(invitation(contributor)));
    refresh(owner);
    // A copy, so the ids stay usable while later refreshes replace the directory. It does not
    // follow later role changes.
    const QList<ProjectDirectory::Member> people = controls->directory()->people;
    // Two, not three: the owner is not counted among the people.
    ASSERT_EQ(people.size(), 2);
    EXPECT_EQ(people[0].email, viewer);
    EXPECT_FALSE(people[0].contributor);
    EXPECT_EQ(people[1].email, contributor);
    EXPECT_TRUE(people[1].contributor);
    EXPECT_TRUE(textsStartingWith(controls, screens::onlyYouText).isEmpty());

    // A folder with a note filed in it.
    unlockAndReturn(owner);
    const Client client = *owner.m().session().client();
    await(client.folder(project.id, u"Design"_s));
    const Asset note = publish(owner, kindNote, u"Release notes"_s);
    // The folder was created by a direct call, so its id can be read from the directory after this
    // refresh. Filing the note needs that id.
    refresh(owner);
    const QString folder = controls->directory()->folders.first().id;
    // One call sets the label, the folder and the AI output mark. With a null label the note keeps
    // the title from its content, as the group opened below shows.
    await(client.organize(project.id, note.item, QString(), folder, false));
    refresh(owner);

    screens::Collapsible *design = expand(controls, u"Design"_s);
    ASSERT_TRUE(design);
    screens::Collapsible *folderAccess = expand(design, screens::manageAccessText);
    screens::Collapsible *item = expand(design, u"Release notes · v1"_s);
    ASSERT_TRUE(folderAccess && item);
    // The folder's access block has the same title, so the search starts from the item's own
    // group.
    screens::Collapsible *itemAccess = expand(item, screens::manageAccessText);
    ASSERT_TRUE(itemAccess);

    // Four limits to set and the four levels of access that should result. Level 0 is no access, 1
    // is view and 2 is contribute.
    struct Case {
        const char *what;
        qint64 viewerFolder, viewerItem, contributorFolder, contributorItem; // -1: no limit
        QString viewerOnFolder, viewerOnItem, contributorOnFolder, contributorOnItem;
    };
    // In these rows the result is the lowest of the person's role, the folder's limit and the
    // item's limit, with -1 left out. In the third row the contributor has role 2, folder 0 and
    // item 2, which gives 0, "None". In the fourth the viewer's role 1 caps an item limit of 2,
    // which gives "Can view".
    const Case cases[] = {
        {"no limits", -1, -1, -1, -1, u"Can view"_s, u"Can view"_s, u"Can contribute"_s, u"Can contribute"_s},
        {"contributor viewing the folder, item inherits", -1, -1, 1, -1, u"Can view"_s, u"Can view"_s, u"Can view"_s,
         u"Can view"_s},
        {"no access on the folder, whatever the item's level", -1, -1, 0, 2, u"Can view"_s, u"Can view"_s, u"None"_s,
         u"None"_s},
        {"a viewer given Can contribute on the item", -1, 2, -1, -1, u"Can view"_s, u"Can view"_s, u"Can contribute"_s,
         u"Can contribute"_s},
        {"a viewer shut out of the item only", -1, 0, -1, 1, u"Can view"_s, u"None"_s, u"Can contribute"_s,
         u"Can view"_s},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // Every row writes all four limits, so nothing carries over from the row before; -1 takes
        // an earlier limit away.
        await(client.permission(project.id, folder, people[0].id, c.viewerFolder));
        await(client.permission(project.id, note.item, people[0].id, c.viewerItem));
        await(client.permission(project.id, folder, people[1].id, c.contributorFolder));
        await(client.permission(project.id, note.item, people[1].id, c.contributorItem));
        refresh(owner);
        // The access groups were found before the loop, so the panel has to keep these widgets
        // alive through each refresh and update them in place.
        EXPECT_EQ(effectiveIn(folderAccess, viewer), c.viewerOnFolder);
        EXPECT_EQ(effectiveIn(itemAccess, viewer), c.viewerOnItem);
        EXPECT_EQ(effectiveIn(folderAccess, contributor), c.contributorOnFolder);
        EXPECT_EQ(effectiveIn(itemAccess, contributor), c.contributorOnItem);
        // The pickers show each person's own limit, "Inherit" where there is none.
        const auto shown = [](qint64 level) { return screens::levelChoices(u"x"_s)[int(level + 1)].label; };
        // shown shifts a level by one to index the choices: -1 reads entry 0 and 2 reads entry 3.
        // A picker can differ from the effective access: in the third row the contributor's item
        // picker shows entry 3 while the result is "None".
        EXPECT_EQ(oneIn<QComboBox>(folderAccess, viewer)->currentText(), shown(c.viewerFolder));
        EXPECT_EQ(oneIn<QComboBox>(itemAccess, contributor)->currentText(), shown(c.contributorItem));
    }
    shot(owner, u"access"_s, panel(owner));

    // Chosen on screen: the service keeps it, and the picker shows it after the read.
    choose(oneIn<QComboBox>(folderAccess, viewer), u"No access"_s);
    // There is no save button here: the choice itself starts the write and the read that follows
    // it.
    ASSERT_TRUE(owner.settle());
    EXPECT_EQ(owner.m().message(), screens::projectUpdatedText);
    EXPECT_EQ(controls->directory()->level(people[0].id, folder), 0);
    EXPECT_EQ(oneIn<QComboBox>(folderAccess, viewer)->currentText(), u"No access"_s);
    EXPECT_EQ(effectiveIn(folderAccess, viewer), u"None"_s);
    EXPECT_EQ(effectiveIn(itemAccess, viewer), u"None"_s);

    // The viewer's address also names pickers in the access blocks, so the search is confined to
    // the roles group. value(0) gives null if the group is missing, which the next line catches.
    screens::Collapsible *roles = groupsIn(controls, screens::projectRolesText).value(0);
    ASSERT_TRUE(roles);
    choose(oneIn<QComboBox>(roles, viewer), u"Can contribute"_s);
    ASSERT_TRUE(owner.settle());
    // Read from the current directory, because the people list copied earlier still holds the old
    // role.
    EXPECT_TRUE(controls->directory()->people[0].contributor);
    EXPECT_EQ(textsStartingWith(controls, u"Can contribute"_s).size(), 2) << "both people's roles read so";
    shot(owner, u"roles"_s, panel(owner));
}

// A note's form has a label, a folder and an AI output mark, a credential's form just the label.
// Both are saved, and the directory is then checked for the fields the shorter form does not show.
TEST_F(ControlsScreen, FoldersAndTheDetailsOfANoteAndACredential) {
    Window &owner = atOwnProject();
    ProjectControls *controls = panel(owner);
    unlockAndReturn(owner);
    const Asset note = publish(owner, kindNote, u"Release notes"_s);
    const Asset key = publish(owner, kindCredential, u"Deploy key"_s);
    refresh(owner);

    // The folder goes out with its surrounding spaces, and is shown so.
    expand(controls, screens::createProjectFolderText);
    // Spaces alone do not count as a name, although a real name keeps the spaces around it.
    typeIn(controls, screens::folderNameText, u"   "_s);
    EXPECT_FALSE(oneIn<QPushButton>(controls, screens::createFolderText)->isEnabled());
    typeIn(controls, screens::folderNameText, u"  Design  "_s);
    ASSERT_TRUE(clickIn(controls, screens::createFolderText));
    ASSERT_TRUE(owner.settle());
    EXPECT_EQ(owner.m().message(), screens::projectUpdatedText);
    EXPECT_EQ(controls->folderName(), QString());
    ASSERT_EQ(controls->directory()->folders.size(), 1);
    EXPECT_EQ(controls->directory()->folders.first().label, u"  Design  "_s);
    const QString folder = controls->directory()->folders.first().id;
    screens::Collapsible *design = expand(controls, u"  Design  "_s);
    ASSERT_TRUE(design);
    EXPECT_FALSE(textsStartingWith(design, screens::emptyFolderText).isEmpty());

    // The note, unfiled and titled from its stored revision; the credential titled by its id only.
    const QString keyTitle = u"Item "_s + key.item.right(8) + u" · v1"_s;
    EXPECT_EQ(groupsIn(controls, u"Release notes · v1"_s).size(), 1);
    // One group for now; filing the credential in a folder later adds a second.
    EXPECT_EQ(groupsIn(controls, keyTitle).size(), 1);
    EXPECT_FALSE(textsStartingWith(controls, screens::noOutputsText).isEmpty());

    screens::Collapsible *noteGroup = expand(controls, u"Release notes · v1"_s);
    EXPECT_FALSE(textsStartingWith(noteGroup, note.item).isEmpty()) << "the id";
    // The label, the folder and the mark are changed first and go out together with one click on
    // save.
    typeIn(noteGroup, screens::displayLabelText, u"Brief"_s);
    choose(oneIn<QComboBox>(noteGroup, screens::folderPickerText), u"  Design  "_s);
    QTest::mouseClick(oneIn<QCheckBox>(noteGroup, screens::aiOutputText), Qt::LeftButton);
    shot(owner, u"note-details"_s, panel(owner));
    ASSERT_TRUE(clickIn(noteGroup, screens::saveDetailsText));
    ASSERT_TRUE(owner.settle());
    EXPECT_EQ(owner.m().message(), screens::projectUpdatedText);
    // Looked up after the save has settled, so that it comes from the directory read afterwards.
    const ProjectDirectory::Item *filed = itemOf(owner, note.item);
    ASSERT_TRUE(filed);
    EXPECT_EQ(filed->label, u"Brief"_s);
    EXPECT_EQ(filed->folder, folder);
    EXPECT_TRUE(filed->output);
    // Listed in its folder and under AI outputs, no longer unfiled.
    EXPECT_EQ(groupsIn(controls, u"Brief · v1"_s).size(), 2);
    // The label takes the place of the stored title, although the note's content and revision are
    // unchanged.
    EXPECT_TRUE(groupsIn(controls, u"Release notes · v1"_s).isEmpty());
    EXPECT_TRUE(textsStartingWith(controls, screens::noOutputsText).isEmpty());
    EXPECT_TRUE(textsStartingWith(design, screens::emptyFolderText).isEmpty());

    // The credential, filed in the folder by the service, keeps its folder and mark when labelled.
    await(owner.m().session().client()->organize(project.id, key.item, QString(), folder, false));
    refresh(owner);
    EXPECT_EQ(groupsIn(controls, keyTitle).size(), 2) << "in its folder and under the passwords";
    // Two groups now share this title, so one is picked by position and opened by its own header
    // instead of by title.
    screens::Collapsible *keyGroup = groupsIn(controls, keyTitle).last();
    QTest::mouseClick(keyGroup->header(), Qt::LeftButton);
    EXPECT_TRUE(namedIn(keyGroup, screens::folderPickerText).isEmpty());
    EXPECT_TRUE(namedIn(keyGroup, screens::aiOutputText).isEmpty());
    typeIn(keyGroup, screens::displayLabelText, u"Deploy"_s);
    ASSERT_TRUE(clickIn(keyGroup, screens::saveDetailsText));
    ASSERT_TRUE(owner.settle());
    const ProjectDirectory::Item *labelled = itemOf(owner, key.item);
    ASSERT_TRUE(labelled);
    EXPECT_EQ(labelled->label, u"Deploy"_s);
    EXPECT_EQ(labelled->folder, folder);
    EXPECT_FALSE(labelled->output);
    EXPECT_EQ(groupsIn(controls, u"Deploy · v1"_s).size(), 2);
    shot(owner, u"filed"_s, panel(owner));
}

TEST_F(ControlsScreen, RecentActivityListsTheFirstFifteenItems) {
    Window &owner = atOwnProject();
    ProjectControls *controls = panel(owner);
    unlockAndReturn(owner);
    // One more than the list shows, so the cut is visible: the directory holds 16 items and the
    // list 15 lines.
    for (int i = 1; i <= 16; ++i)
        publish(owner, kindNote, u"Note %1"_s.arg(i));
    refresh(owner);
    ASSERT_EQ(controls->directory()->items.size(), 16);
    expand(controls, screens::recentActivityText);
    // Note titles also appear in the item groups elsewhere in the panel, so the search stays
    // inside this group.
    const QStringList lines = textsStartingWith(groupsIn(controls, screens::recentActivityText).first(), u"Note "_s);
    ASSERT_EQ(lines.size(), 15);
    const QRegularExpression form(u"^Note \\d+ · v1 · \\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d$"_s);
    for (qsizetype i = 0; i < lines.size(); ++i) {
        SCOPED_TRACE(lines[i].toStdString());
        EXPECT_TRUE(form.match(lines[i]).hasMatch());
        const ProjectDirectory::Item &item = controls->directory()->items[i];
        // left(16) keeps the time to the minute: ten characters of date, one space and five for
        // hour and minute. Equal indexes on both sides show that the list does not sort again.
        EXPECT_EQ(lines[i], controls->title(item) + u" · v1 · "_s + item.updated.left(16)) << "in the service's order";
    }
    shot(owner, u"recent"_s, panel(owner));
}

TEST_F(ControlsScreen, OpenItemAndThePanelKeptWhileTheItemsShow) {
    Window &owner = atOwnProject();
    ProjectControls *controls = panel(owner);
    expand(controls, screens::invitePeopleText);
    // Typed but not sent. This text and the folder name below serve as marks that tell the kept
    // panel from a new one.
    typeIn(controls, screens::emailAddressesText, u"later@example.com"_s);
    expand(controls, screens::createProjectFolderText);
    typeIn(controls, screens::folderNameText, u"Drafts"_s);

    // The vault opens on the workspace; a revision announced meanwhile reaches the hidden panel once it
    // shows again (hidden, it reads nothing).
    unlockWithNewKey(owner);
    ASSERT_FALSE(owner.m().detailsVisible());
    const Asset note = publish(owner, kindNote, u"Release notes"_s);
    ASSERT_TRUE(owner.click(u"Overview"_s));
    EXPECT_EQ(panel(owner), controls) << "the same panel, not a new one";
    // No refresh is clicked: showing the panel again has to start the read by itself.
    ASSERT_TRUE(spin([&] { return controls->directory() && controls->directory()->items.size() == 1; }));
    EXPECT_EQ(oneIn<QLineEdit>(controls, screens::emailAddressesText)->text(), u"later@example.com"_s);
    EXPECT_EQ(oneIn<QLineEdit>(controls, screens::folderNameText)->text(), u"Drafts"_s);

    screens::Collapsible *group = expand(controls, u"Release notes · v1"_s);
    ASSERT_TRUE(group);
    auto *open = oneIn<QPushButton>(group, screens::openItemText);
    ASSERT_TRUE(open);
    EXPECT_TRUE(open->isEnabled());
    // The flag is set directly, without an edit, to show that the button follows it without a
    // refresh. It has to be cleared again before the click below can work.
    owner.m().draft().setDirty(true);
    EXPECT_FALSE(open->isEnabled()) << "unsaved edits in the editor";
    shot(owner, u"open-item-disabled"_s);
    owner.m().draft().setDirty(false);
    ASSERT_TRUE(clickIn(group, screens::openItemText));
    ASSERT_TRUE(owner.settle());
    EXPECT_FALSE(owner.m().detailsVisible());
    EXPECT_EQ(owner.m().draft().selectedItem(), note);
    EXPECT_EQ(owner.m().draft().title(), u"Release notes"_s);

    // Locked and opened again: a fresh panel, with no vault to open or title the item. (The fresh panel
    // may take the place the old one left in memory: the old one is followed, not its address.)
    const QPointer<ProjectControls> first(controls);
    // Locking removes the project's desk and the panel with it, so controls must not be used from
    // here on.
    ASSERT_TRUE(owner.click(screens::lockProjectText));
    ASSERT_TRUE(owner.click(u"Open "_s + project.label()));
    ASSERT_TRUE(loaded(owner));
    ProjectControls *again = panel(owner);
    ASSERT_TRUE(again);
    // A QPointer turns null when its object is deleted, so this accepts an old panel that is gone,
    // or one that still exists beside the new one.
    EXPECT_TRUE(first.isNull() || first.data() != again);
    expand(again, screens::invitePeopleText);
    // Unsent text belongs to the panel and does not outlive it.
    EXPECT_EQ(oneIn<QLineEdit>(again, screens::emailAddressesText)->text(), QString());
    // Without a vault the note's content cannot supply a title, so the last eight characters of
    // its id stand in.
    screens::Collapsible *closed = expand(again, u"Item "_s + note.item.right(8) + u" · v1"_s);
    ASSERT_TRUE(closed);
    EXPECT_TRUE(namedIn(closed, screens::openItemText).isEmpty()) << "no open vault";
}

} // namespace
} // namespace tl::test
