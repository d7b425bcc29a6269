// SPDX-License-Identifier: GPL-3.0-or-later
// The file picker: the toggles of a listed folder with their prefix rule, the sizes, the count, and
// "Save selection", which saves each ticked file as its own item with the picker hidden meanwhile.

#include "ItemsFixture.h"

#include "screens/items/FilePicker.h"
#include "screens/items/ItemList.h"
#include "work/Items.h"
#include "work/Selection.h"

#include <QDir>
#include <QFile>

using namespace Qt::Literals::StringLiterals;

namespace tl::test {
namespace {

using namespace screens;

class ItemsPicker : public ItemsScreenTest {
protected:
    static FilePicker *picker(const Window &window) { return window.root().findChild<FilePicker *>(); }
    // The toggles as shown: label and state; the divider as "—".
    static QStringList toggles(const Window &window) {
        pump();
        QStringList shown;
        SelectionToggles *rows = picker(window)->toggles();
        for (int row = 0; row < rows->rowCount(); ++row) {
            const QModelIndex index = rows->index(row);
            if (index.data(SelectionToggles::DividerRole).toBool()) {
                shown.append(u"—"_s);
                continue;
            }
            const bool on = index.data(Qt::CheckStateRole).toInt() == Qt::Checked;
            const bool enabled = rows->flags(index) & Qt::ItemIsEnabled;
            shown.append((on ? u"[x] "_s : u"[ ] "_s) + index.data().toString() + (enabled ? u""_s : u" (off)"_s));
        }
        return shown;
    }
    // Clicks the toggle with this label as a person would.
    static void click(const Window &window, const QString &label) {
        QListView *view = picker(window)->view();
        const int row = picker(window)->toggles()->row(label);
        ASSERT_GE(row, 0) << label.toStdString();
        const QModelIndex index = picker(window)->toggles()->index(row);
        view->scrollTo(index);
        QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, view->visualRect(index).center());
    }
    static void write(const QString &path, qsizetype bytes) {
        QDir().mkpath(QFileInfo(path).path());
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(QByteArray(bytes, 'x'));
    }
    // Chooses the folder through "Choose an existing folder…" and its panel.
    static void chooseFolder(Window &person, const QString &folder) {
        person.platform().panel.openAnswers = {folder};
        ASSERT_TRUE(person.click(chooseFolderText));
        ASSERT_TRUE(person.settle());
        ASSERT_EQ(person.m().message(), reviewFilesText);
    }
};

TEST_F(ItemsPicker, TogglesSelectFoldersAndFilesAndTheSelectionIsSaved) {
    Window &owner = atProjectItems(u"hybrid"_s);
    QTemporaryDir files;
    const QDir root(files.path());
    write(root.filePath(u"a/b/c.txt"_s), 10);
    write(root.filePath(u"a/d.txt"_s), 20);
    write(root.filePath(u"ab/x"_s), 30);
    write(root.filePath(u"e.txt"_s), 1024);
    write(root.filePath(u".hidden"_s), 5);

    EXPECT_FALSE(owner.shows(saveSelectionText));
    ASSERT_NO_FATAL_FAILURE(chooseFolder(owner, files.path()));
    EXPECT_TRUE(owner.shows(fileRulesText));
    EXPECT_TRUE(owner.shows(selectedCountText(0)));
    EXPECT_FALSE(owner.find(saveSelectionText)->isEnabled());
    EXPECT_EQ(toggles(owner), (QStringList{u"[ ] All eligible files"_s, u"[ ] Folder · a"_s, u"[ ] Folder · a/b"_s,
                                           u"[ ] Folder · ab"_s, u"—"_s, u"[ ] a/b/c.txt · 10 B"_s,
                                           u"[ ] a/d.txt · 20 B"_s, u"[ ] ab/x · 30 B"_s, u"[ ] e.txt · 1024 B"_s}));
    shot(owner, u"listed"_s);

    // A folder takes every file below it at any depth, and none of a sibling that merely starts alike.
    ASSERT_NO_FATAL_FAILURE(click(owner, u"Folder · a"_s));
    EXPECT_EQ(owner.m().draft().folder()->selected, (QSet<QString>{u"a/b/c.txt"_s, u"a/d.txt"_s}));
    EXPECT_EQ(toggles(owner), (QStringList{u"[ ] All eligible files"_s, u"[x] Folder · a"_s, u"[x] Folder · a/b"_s,
                                           u"[ ] Folder · ab"_s, u"—"_s, u"[x] a/b/c.txt · 10 B"_s,
                                           u"[x] a/d.txt · 20 B"_s, u"[ ] ab/x · 30 B"_s, u"[ ] e.txt · 1024 B"_s}));
    EXPECT_TRUE(owner.shows(selectedCountText(2)));
    EXPECT_TRUE(owner.find(saveSelectionText)->isEnabled());
    shot(owner, u"folder-a"_s);

    // One file off turns its folders off and leaves the others.
    ASSERT_NO_FATAL_FAILURE(click(owner, u"a/d.txt · 20 B"_s));
    EXPECT_EQ(owner.m().draft().folder()->selected, (QSet<QString>{u"a/b/c.txt"_s}));
    EXPECT_EQ(toggles(owner).mid(0, 3),
              (QStringList{u"[ ] All eligible files"_s, u"[ ] Folder · a"_s, u"[x] Folder · a/b"_s}));

    // All on, then all off.
    ASSERT_NO_FATAL_FAILURE(click(owner, allFilesText));
    EXPECT_EQ(owner.m().draft().folder()->selected.size(), 4);
    EXPECT_TRUE(toggles(owner).first().startsWith(u"[x]"_s));
    ASSERT_NO_FATAL_FAILURE(click(owner, allFilesText));
    EXPECT_TRUE(owner.m().draft().folder()->selected.isEmpty());

    // Unsaved edits disable "Save selection", so saving files cannot overwrite a draft.
    ASSERT_NO_FATAL_FAILURE(click(owner, u"e.txt · 1024 B"_s));
    ASSERT_NO_FATAL_FAILURE(click(owner, u"ab/x · 30 B"_s));
    editTitle(owner.m(), u"draft"_s);
    EXPECT_FALSE(owner.find(saveSelectionText)->isEnabled());
    owner.m().draft().setDirty(false);
    owner.m().draft().setTitle(QString());
    ASSERT_TRUE(owner.find(saveSelectionText)->isEnabled());

    // Each file is saved as its own item, in path order, with the picker hidden while it saves.
    QStringList whileSaving;
    QObject::connect(&owner.m().draft(), &Draft::dirtyChanged, picker(owner), [&] {
        if (owner.m().draft().dirty())
            whileSaving.append(owner.m().draft().title() + (picker(owner)->isVisible() ? u" (picker shown)"_s : u""_s));
    });
    ASSERT_TRUE(owner.click(saveSelectionText));
    ASSERT_TRUE(owner.settle());
    EXPECT_EQ(owner.m().message(), savedFilesText(2));
    EXPECT_EQ(whileSaving, (QStringList{u"ab/x"_s, u"e.txt"_s}));
    EXPECT_FALSE(owner.m().draft().folder());
    EXPECT_FALSE(owner.shows(saveSelectionText));
    QStringList titles;
    for (const auto &[title, detail] : rows(owner))
        titles.append(title);
    titles.sort();
    EXPECT_EQ(titles, (QStringList{u"ab/x"_s, u"e.txt"_s}));
    shot(owner, u"saved"_s);

    // "Cancel" drops the listing and saves nothing.
    ASSERT_NO_FATAL_FAILURE(chooseFolder(owner, files.path()));
    ASSERT_NO_FATAL_FAILURE(click(owner, allFilesText));
    ASSERT_TRUE(owner.click(cancelText));
    EXPECT_FALSE(owner.m().draft().folder());
    EXPECT_FALSE(owner.shows(saveSelectionText));
    EXPECT_EQ(rows(owner).size(), 2);
}

TEST_F(ItemsPicker, AnEmptyListingOffersNothing) {
    Window &owner = atProjectItems(u"hybrid"_s);
    QTemporaryDir files;
    write(QDir(files.path()).filePath(u".env"_s), 5);
    write(QDir(files.path()).filePath(u"node_modules/x.js"_s), 5);
    ASSERT_NO_FATAL_FAILURE(chooseFolder(owner, files.path()));
    EXPECT_EQ(toggles(owner), (QStringList{u"[ ] All eligible files (off)"_s, u"—"_s}));
    EXPECT_FALSE(owner.find(saveSelectionText)->isEnabled());
    ASSERT_NO_FATAL_FAILURE(click(owner, allFilesText));
    EXPECT_TRUE(owner.m().draft().folder()->selected.isEmpty());
    shot(owner, u"empty"_s);
}

} // namespace
} // namespace tl::test
