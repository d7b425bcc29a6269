// SPDX-License-Identifier: GPL-3.0-or-later
// Choosing a folder and saving its ticked files as items.

#include "WorkFixture.h"

#include "work/FolderSelection.h"
#include "work/Items.h"
#include "work/Selection.h"

#include <QDir>
#include <QFile>

#include <atomic>

using namespace Qt::Literals::StringLiterals;

namespace tl {
namespace {

using test::failureOf;
using test::noFailure;
using test::ScriptedAnswer;

// Runs folder choosing and saving against a scripted panel and server. A test calls choose() to
// put the folder into the draft, tickAll() to select its files, then saveSelection() with
// saveAction(). Results are read from the local vault, the publish requests and what is left in
// the draft.
class SelectionTest : public test::WorkFixture {
protected:
    std::optional<Vault> vault;
    QString folder;

    // The base SetUp() comes first, since the server and the temporary folder are used right after
    // it.
    void SetUp() override {
        WorkFixture::SetUp();
        vault = openVault();
        server.answer(path(u"publish"_s), ScriptedAnswer::json("{}"));
        folder = tmp.filePath(u"project"_s);
        // Created out of path order, so a sorted result can't come from the order of creation.
        // Each file holds its own relative path as content, which lets a test check title and
        // bytes against one string.
        for (const QString &name : {u"b.txt"_s, u"a/one.md"_s, u"c.txt"_s}) {
            QDir().mkpath(QFileInfo(folder + u'/' + name).path());
            QFile file(folder + u'/' + name);
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            file.write(name.toUtf8());
        }
    }
    // The folder is listed at this point, so files a test adds must exist before the call. A
    // failed ASSERT in here leaves only this helper, not the test that called it.
    void choose() {
        platform->panel.openAnswers = {folder};
        ASSERT_EQ(failureOf(chooseFolder(*model, {})), noFailure);
        ASSERT_TRUE(model->draft().folder());
    }
    // Works on a copy of the selection and puts that back as the draft's folder. The empty
    // argument to paths() selects from the top of the folder, subfolders included.
    void tickAll() {
        FolderSelection ticked = *model->draft().folder();
        ticked.selected = ticked.paths(QString());
        model->draft().setFolder(std::make_shared<FolderSelection>(ticked));
    }
    // saveSelection() gets the saving of one file as a parameter, which lets the lock test below
    // wrap it and see how it ends.
    SaveAction saveAction() {
        return [this](Cancel cancel) { return save(*model, cancel); };
    }
};

TEST_F(SelectionTest, ChoosingAFolder) {
    // An empty answer stands for a cancelled panel. That is no failure: the task ends normally and
    // only the message tells of it.
    platform->panel.openAnswers = {std::nullopt};
    EXPECT_EQ(failureOf(chooseFolder(*model, {})), noFailure);
    EXPECT_EQ(model->message(), folderCancelledText);
    EXPECT_FALSE(model->draft().folder());
    EXPECT_TRUE(platform->panel.openRequests.last().directories);

    choose();
    EXPECT_EQ(model->message(), reviewFilesText);
    EXPECT_EQ(model->draft().folder()->files.size(), 3);

    // A refused folder leaves none.
    const QString hidden = tmp.filePath(u".hidden"_s);
    QDir().mkpath(hidden);
    // The draft still holds the folder from choose() here, so this shows that a refusal also drops
    // an earlier choice.
    platform->panel.openAnswers = {hidden};
    EXPECT_EQ(failureOf(chooseFolder(*model, {})), folderOutsideSecrets);
    EXPECT_FALSE(model->draft().folder());
}

// Follows three files from the selection to the server and back: each publish body is parsed as an
// asset, and its content is opened from the local copy.
TEST_F(SelectionTest, EachFileBecomesItsOwnItemInPathOrder) {
    choose();
    tickAll();
    EXPECT_EQ(failureOf(saveSelection(*model, saveAction(), {})), noFailure);
    EXPECT_EQ(model->message(), u"Saved 3 encrypted files. Use Project overview to organise them."_s);
    EXPECT_FALSE(model->draft().folder());

    const QList<Asset> saved = vault->history();
    ASSERT_EQ(saved.size(), 3);
    QStringList titles;
    QSet<QString> items;
    const auto publishes = server.requests(path(u"publish"_s));
    ASSERT_EQ(publishes.size(), 3);
    for (const auto &request : publishes) {
        const Asset asset = Asset::fromJson(json::parseObject(request.body));
        // Revision 1 together with three distinct item ids shows that each file starts a new item,
        // rather than adding a revision to a shared one.
        EXPECT_EQ(asset.revision, 1);
        EXPECT_EQ(asset.kind, kindNote);
        items.insert(asset.item);
        const Content content = vault->open(asset, vault->local(asset));
        titles.append(content.title);
        const auto files = SharedFile::decode(content.text);
        ASSERT_TRUE(files.has_value());
        // The title is the path relative to the folder, and the stored text decodes to exactly one
        // file with that name and its original bytes.
        EXPECT_EQ(*files, (QList<SharedFile>{{content.title, content.title.toUtf8()}}));
    }
    EXPECT_EQ(titles, (QStringList{u"a/one.md"_s, u"b.txt"_s, u"c.txt"_s}));
    EXPECT_EQ(items.size(), 3);
}

TEST_F(SelectionTest, SavesInTheOrderOfTheListing) {
    // By the code points of the composed form: a decomposed é after f, U+FF5E before U+1F600, though
    // their UTF-16 text sorts the other way.
    for (const QString &name : {u"e\u0301.txt"_s, u"f.txt"_s, u"\U0001F600.txt"_s, u"\uFF5E.txt"_s}) {
        QFile file(folder + u'/' + name);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("x");
    }
    choose();
    tickAll();
    // Plain UTF-16 order would put e (0065) before f (0066), and the emoji, which starts with
    // D83D, before FF5E. Composed, é is 00E9 and follows f; by code point, 1F600 follows FF5E.
    const QStringList expected = {u"a/one.md"_s,    u"b.txt"_s,      u"c.txt"_s,         u"f.txt"_s,
                                  u"e\u0301.txt"_s, u"\uFF5E.txt"_s, u"\U0001F600.txt"_s};
    QStringList listing;
    for (const FileChoice &choice : model->draft().folder()->files)
        listing.append(choice.path);
    // The listing is checked before the save, so a failure tells whether the order went wrong in
    // the listing or in the saving.
    EXPECT_EQ(listing, expected);

    EXPECT_EQ(failureOf(saveSelection(*model, saveAction(), {})), noFailure);
    QStringList titles;
    for (const auto &request : server.requests(path(u"publish"_s))) {
        const Asset asset = Asset::fromJson(json::parseObject(request.body));
        titles.append(vault->open(asset, vault->local(asset)).title);
    }
    EXPECT_EQ(titles, expected);
}

TEST_F(SelectionTest, EmptySelectionSavesNothing) {
    choose();
    // Nothing is ticked after choose(), and that counts as success: the message reports 0 files.
    EXPECT_EQ(failureOf(saveSelection(*model, saveAction(), {})), noFailure);
    EXPECT_EQ(model->message(), u"Saved 0 encrypted files. Use Project overview to organise them."_s);
    EXPECT_TRUE(vault->history().isEmpty());
}

// Without a vault or a status, saveSelection() ends without failure and leaves message, selection,
// draft and vault as they were.
TEST_F(SelectionTest, NothingIsSavedOrCountedWithoutAnOpenProject) {
    choose();
    tickAll();
    const auto ticked = model->draft().folder();
    for (const char *missing : {"vault", "status"}) {
        SCOPED_TRACE(missing);
        // Opened again in each pass, so that the second case lacks only the status and not also
        // the vault the first one took away.
        openVault();
        if (std::string_view(missing) == "vault")
            model->setVault(std::nullopt);
        else
            model->setState(std::nullopt);
        // A marker text: if it survives, no "Saved 0" message was written over it.
        model->setMessage(u"before"_s);
        EXPECT_EQ(failureOf(saveSelection(*model, saveAction(), {})), noFailure);
        EXPECT_EQ(model->message(), u"before"_s);
        EXPECT_EQ(model->draft().folder(), ticked);
        EXPECT_EQ(model->draft().body(), QString()) << "no file was put into the draft";
    }
    EXPECT_TRUE(vault->history().isEmpty());
    EXPECT_TRUE(server.requests(path(u"publish"_s)).isEmpty());
}

TEST_F(SelectionTest, AFailingBundleKeepsTheSelection) {
    choose();
    tickAll();
    // Removed after the listing was made, so the selection still names it and the failure comes
    // only when its turn to be saved arrives.
    QFile::remove(folder + u"/b.txt"_s);
    EXPECT_EQ(failureOf(saveSelection(*model, saveAction(), {})), pathChanged);
    ASSERT_TRUE(model->draft().folder());
    // a/one.md sorts first, was saved and lost its tick. b.txt failed and c.txt was never reached,
    // so both stay ticked and a retry would not save the first file twice.
    EXPECT_EQ(model->draft().folder()->selected, (QSet<QString>{u"b.txt"_s, u"c.txt"_s}));
    EXPECT_EQ(vault->history().size(), 1);
}

TEST_F(SelectionTest, LockWhileSavingTheSecondFileStops) {
    choose();
    tickAll();
    // Shared ownership lets the server's handler keep the counter for as long as it needs it, and
    // the atomic allows the handler to count on another thread.
    auto publishes = std::make_shared<std::atomic<int>>(0);
    server.handle(path(u"publish"_s), [publishes](const test::ReceivedRequest &) {
        // The increment gives the new count, so the first file is answered and the second is left
        // waiting.
        return ++*publishes == 2 ? ScriptedAnswer::hanging() : ScriptedAnswer::json("{}");
    });
    auto ended = std::make_shared<bool>(false);
    // Notes that a save ended by an exception, then rethrows so that saveSelection() still sees
    // it. A lambda coroutine's captures live in the lambda object, not in the coroutine, so the
    // object must outlive each save it starts.
    const SaveAction tracked = [this, ended](Cancel cancel) -> QCoro::Task<void> {
        try {
            co_await save(*model, cancel);
        } catch (...) {
            *ended = true;
            throw;
        }
    };
    // Started through run() and not awaited, because the test has to lock the model while the save
    // is still going on.
    model->run([this, tracked](Cancel cancel) { return saveSelection(*model, tracked, cancel); });
    // Locking before this point could stop the first save instead of the second.
    ASSERT_TRUE(test::spinUntil([&] { return server.hanging() == 1; }));
    model->lock();
    ASSERT_TRUE(test::spinUntil([&] { return *ended; }));
    // The condition is never true, so this keeps events running for the full 50 ms and gives a
    // wrongly continued loop the time to publish a third file.
    test::spinUntil([] { return false; }, std::chrono::milliseconds(50));

    EXPECT_EQ(vault->history().size(), 2) << "the second file was stored before its announcement";
    EXPECT_EQ(publishes->load(), 2) << "the third file was never saved";
    EXPECT_FALSE(model->draft().folder());
    EXPECT_FALSE(model->busy());
    EXPECT_EQ(model->message(), lockedText);
}

} // namespace
} // namespace tl
