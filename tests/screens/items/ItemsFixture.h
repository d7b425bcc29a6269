// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The workspace of an open project on screen: a window signed in with a project open and its vault
// unlocked, the rows of its item list, and a member who joins the owner's project.

#include "ScreenFixture.h"

#include "screens/items/ItemList.h"
#include "screens/items/ProjectItems.h"
#include "work/Items.h"

#include <QListView>
#include <QTest>

namespace tl::test {

class ItemsScreenTest : public ScreenTest {
protected:
    // Signed in, a new project of this mode open and unlocked: the workspace is on screen.
    Window &atProjectItems(const QString &mode = QStringLiteral("hybrid"),
                           const QString &role = QStringLiteral("owner")) {
        Window &person = window(role);
        signIn(person);
        project = createAndOpen(person, mode, QStringLiteral("Road ") + mode);
        unlockWithNewKey(person);
        EXPECT_TRUE(person.shows(screens::projectItemsName));
        return person;
    }

    // The owner invites a new member into the owner's selected project; the member joins, opens it from
    // project home and unlocks it with a new key.
    Window &joinAsMember(Window &owner) {
        Window &member = window(QStringLiteral("member"));
        signIn(member);
        const Project shared = *owner.m().selected();
        await(owner.m().session().client()->invite(member.email(), shared));
        QString key;
        for (const DevService::Invitation &invitation : service->outbox())
            if (invitation.email == member.email())
                key = invitation.key;
        EXPECT_FALSE(key.isEmpty()) << "no invitation in the outbox";
        EXPECT_EQ(await(member.m().session().client()->joinProject(key)), shared.id);
        const QList<Project> listed = await(member.m().session().client()->list());
        member.m().session().setProjects(listed);
        for (const Project &project : listed) {
            if (project.id == shared.id) {
                EXPECT_TRUE(member.click(QStringLiteral("Open ") + project.label()));
            }
        }
        unlockWithNewKey(member);
        EXPECT_TRUE(member.shows(screens::projectItemsName));
        return member;
    }

    // A new item of this kind saved through the model; the editor keeps it open.
    static Asset saveItem(Window &person, const QString &kind, const QString &title, const QString &body) {
        Model &model = person.m();
        model.clear();
        model.draft().setKind(kind);
        editTitle(model, title);
        editBody(model, body);
        model.run([&model](Cancel cancel) { return save(model, cancel); });
        EXPECT_TRUE(person.settle());
        EXPECT_EQ(model.message(), savedHereText);
        return *model.draft().selectedItem();
    }

    static screens::ItemList *itemList(const Window &window) { return window.root().findChild<screens::ItemList *>(); }
    // The shown rows: title, then detail.
    static QList<QPair<QString, QString>> rows(const Window &window) {
        pump();
        QList<QPair<QString, QString>> shown;
        screens::ItemListModel *items = itemList(window)->items();
        for (int row = 0; row < items->rowCount(); ++row) {
            const QModelIndex index = items->index(row);
            shown.append({index.data().toString(), index.data(screens::ItemListModel::DetailRole).toString()});
        }
        return shown;
    }
    // Clicks the row with this title as a person would; false when no row has it.
    static bool clickRow(const Window &window, const QString &title) {
        pump();
        QListView *view = itemList(window)->view();
        screens::ItemListModel *items = itemList(window)->items();
        for (int row = 0; row < items->rowCount(); ++row) {
            const QModelIndex index = items->index(row);
            if (index.data().toString() != title)
                continue;
            view->scrollTo(index);
            QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, view->visualRect(index).center());
            return window.settle();
        }
        return false;
    }

    Project project;
};

} // namespace tl::test
