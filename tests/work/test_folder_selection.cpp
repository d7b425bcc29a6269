// SPDX-License-Identifier: GPL-3.0-or-later
// The folder scan, the change checks between listing and reading, and the bundle text.

#include "work/FolderSelection.h"

#include "vault/Json.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace Qt::Literals::StringLiterals;

namespace tl {
namespace {

// Whatever the action returns is dropped; only a Failure becomes text, and other exceptions reach
// gtest.
QString problemText(const std::function<void()> &action) {
    try {
        action();
    } catch (const Failure &failure) {
        return failure.text();
    }
    return u"(no failure)"_s;
}

// Keeps the order of the selection, so comparisons with the result check the sorting as well as
// the contents.
QStringList listed(const FolderSelection &selection) {
    QStringList paths;
    for (const FileChoice &choice : selection.files)
        paths.append(choice.path);
    return paths;
}

// Reading the folder takes a descriptor itself, which is counted too, so only the difference
// between two calls means anything. QDir::System is needed for entries such as pipes and sockets,
// whose links lead to no ordinary file.
int openDescriptors() {
    return int(QDir(u"/proc/self/fd"_s).entryList(QDir::NoDotAndDotDot | QDir::AllEntries | QDir::System).size());
}

class FolderTest : public ::testing::Test {
protected:
    QTemporaryDir tmp;
    // One level below the temporary folder, which leaves room beside it for link targets and
    // outside files. Its name, proj, turns up in the bundle titles.
    QString project;

    void SetUp() override {
        ASSERT_TRUE(tmp.isValid());
        project = tmp.filePath(u"proj"_s);
        ASSERT_TRUE(QDir().mkpath(project));
    }

    QString at(const QString &relative) const { return project + u'/' + relative; }

    // Creates missing parent folders. NewOnly makes a name used twice fail here instead of
    // silently replacing the earlier file.
    void write(const QString &relative, const QByteArray &bytes) const {
        const QString path = at(relative);
        ASSERT_TRUE(QDir().mkpath(QFileInfo(path).path()));
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::NewOnly));
        ASSERT_EQ(file.write(bytes), bytes.size());
    }
    // Names that QFile would not take byte for byte.
    void writeRaw(const QByteArray &relative, const QByteArray &bytes) const {
        // Only the part below the project is taken as raw bytes. Unlike write(), this makes no
        // parent folders, so they must exist already.
        const QByteArray path = QFile::encodeName(project) + '/' + relative;
        int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_EXCL, 0600);
        ASSERT_GE(fd, 0) << path.constData();
        ASSERT_EQ(::write(fd, bytes.constData(), size_t(bytes.size())), bytes.size());
        ::close(fd);
    }
    // Walks the disk anew on each call. A selection taken earlier keeps what it saw, which the
    // tests of later changes rely on.
    FolderSelection scan() const { return FolderSelection(project); }
};

TEST_F(FolderTest, ExampleFolderListsOnlyThePlainFiles) {
    for (const QString &path : {u"node_modules/x.js"_s, u".git/config"_s, u"build/out.o"_s, u"keys/server.PEM"_s,
                                u"app.env"_s, u"id_rsa"_s, u"id_rsa.pub"_s, u"my-secret-notes.txt"_s, u"src/main.c"_s})
        write(path, "x");
    const FolderSelection selection = scan();
    // id_rsa is left out but id_rsa.pub is not, so that name is matched whole, not as a beginning.
    // server.PEM shows that case does not matter for the ending.
    EXPECT_EQ(listed(selection), (QStringList{u"id_rsa.pub"_s, u"src/main.c"_s}));
    EXPECT_TRUE(selection.selected.isEmpty());
    // The root is stored resolved, so it must be compared with the canonical path: the temporary
    // folder may itself lie behind a link.
    EXPECT_EQ(selection.root, QFileInfo(project).canonicalFilePath());
}

TEST_F(FolderTest, OnlySmallSingleLinkedRegularFilesWithPlainNamesAreListed) {
    // 29500 bytes is the largest size that is listed; the next file, one byte longer, is left out.
    write(u"limit.txt"_s, QByteArray(29500, 'a'));
    write(u"over.txt"_s, QByteArray(29501, 'a'));
    write(u"empty.txt"_s, {});
    write(u"linked.txt"_s, "same");
    // After this both names have a link count of 2, so neither is listed, not even the one that
    // was there first.
    ASSERT_EQ(::link(QFile::encodeName(at(u"linked.txt"_s)).constData(),
                     QFile::encodeName(at(u"linked-copy.txt"_s)).constData()),
              0);
    write(u"target.txt"_s, "small");
    // A symbolic link does not raise the link count of its target, so target.txt stays listed and
    // only link.txt drops out.
    ASSERT_TRUE(QFile::link(at(u"target.txt"_s), at(u"link.txt"_s)));
    ASSERT_TRUE(QDir().mkpath(at(u"real"_s)));
    write(u"real/inner.txt"_s, "in");
    // The file inside is listed once, through real/, because the walk does not enter linked
    // folders.
    ASSERT_TRUE(QFile::link(at(u"real"_s), at(u"linked-folder"_s)));
    ASSERT_EQ(::mkfifo(QFile::encodeName(at(u"pipe"_s)).constData(), 0600), 0);
    writeRaw("line\nfeed.txt", "x");
    writeRaw("tab\there.txt", "x");
    writeRaw("bad-\xff-utf8.txt", "x");
    // The control character is in the folder's name only; the plain file inside is left out with
    // it.
    ASSERT_TRUE(QDir().mkpath(at(u"ctl\x01dir"_s)));
    write(u"ctl\x01dir/x.txt"_s, "x");
    write(u"Credentials/x.txt"_s, "x");
    write(u"MySecretStuff.md"_s, "x");
    write(u"cert.KEY"_s, "x");
    write(u"store.jks"_s, "x");
    write(u"Dist/out.js"_s, "x");
    // Only the last ending counts: this is a .txt file, so it is listed, while cert.KEY is not.
    write(u"ok.key.txt"_s, "x");

    EXPECT_EQ(listed(scan()),
              (QStringList{u"empty.txt"_s, u"limit.txt"_s, u"ok.key.txt"_s, u"real/inner.txt"_s, u"target.txt"_s}));
}

TEST_F(FolderTest, SortsByCodePointsOfTheComposedForm) {
    // U+FF5E sorts before U+1F600 by code point, though its UTF-16 unit is above the surrogates.
    for (const QString &name :
         {u"b.txt"_s, u"B.txt"_s, u"a/z.txt"_s, u"\U0001F600.txt"_s, u"\uFF5E.txt"_s, u"e\u0301.txt"_s})
        write(name, "x");
    // U+1F600 is stored in UTF-16 as D83D DE00, so comparing units would put it before U+FF5E.
    // Whole paths are compared, which is why a/z.txt comes between B.txt and b.txt, and the
    // decomposed name is listed as it was written.
    EXPECT_EQ(listed(scan()), (QStringList{u"B.txt"_s, u"a/z.txt"_s, u"b.txt"_s, u"e\u0301.txt"_s, u"\uFF5E.txt"_s,
                                           u"\U0001F600.txt"_s}));
}

TEST_F(FolderTest, OneNameInComposedAndDecomposedFormIsAmbiguous) {
    write(u"notes/\u00e9.md"_s, "composed");
    write(u"notes/e\u0301.md"_s, "decomposed");
    // The two names differ in their bytes, so both files exist, but they compose to the same path.
    // The scan fails as a whole instead of choosing one of them.
    EXPECT_EQ(problemText([&] { scan(); }), ambiguousNames);
}

TEST_F(FolderTest, RootChecksApplyToTheResolvedPath) {
    struct Case {
        QString root;
        bool refused;
    };
    // In the first three the last folder is plain and a parent is refused, so checking the chosen
    // folder alone would not do. "Secretary" and "top-SECRET" show that the word counts inside a
    // longer name and in any case.
    const QList<Case> cases = {
        {u"Secretary/proj"_s, true}, {u".hidden/proj"_s, true},   {u"My Credentials/proj"_s, true},
        {u"top-SECRET"_s, true},     {u"plain/project"_s, false},
    };
    for (const Case &c : cases) {
        const QString root = tmp.filePath(c.root);
        ASSERT_TRUE(QDir().mkpath(root));
        const QString text = problemText([&] { (void)FolderSelection(root); });
        // One expectation covers both directions: the refused roots must give exactly this text,
        // and the plain one must not.
        EXPECT_EQ(text == folderOutsideSecrets, c.refused) << c.root.toStdString() << ": " << text.toStdString();
    }

    // A link to a refused folder is refused; a link to a plain one is stored resolved.
    ASSERT_TRUE(QFile::link(tmp.filePath(u"Secretary/proj"_s), tmp.filePath(u"innocent"_s)));
    // Nothing in the link's own path is objectionable, so this refusal can come only from the
    // folder it leads to.
    EXPECT_EQ(problemText([&] { (void)FolderSelection(tmp.filePath(u"innocent"_s)); }), folderOutsideSecrets);
    ASSERT_TRUE(QFile::link(tmp.filePath(u"plain/project"_s), tmp.filePath(u"shortcut"_s)));
    EXPECT_EQ(FolderSelection(tmp.filePath(u"shortcut"_s)).root,
              QFileInfo(tmp.filePath(u"plain/project"_s)).canonicalFilePath());

    // A folder that does not exist and a file in place of a folder are reported alike.
    EXPECT_EQ(problemText([&] { (void)FolderSelection(tmp.filePath(u"missing"_s)); }), cannotList);
    write(u"file.txt"_s, "x");
    EXPECT_EQ(problemText([&] { (void)FolderSelection(at(u"file.txt"_s)); }), cannotList);
}

TEST_F(FolderTest, ListsUpTo2000Files) {
    // Empty files are enough, as they are listed like others. Exactly fileLimit of them pass, and
    // one more makes the scan throw instead of cutting the list short.
    for (int i = 0; i < FolderSelection::fileLimit; ++i)
        writeRaw("f" + QByteArray::number(i), {});
    EXPECT_EQ(scan().files.size(), FolderSelection::fileLimit);
    writeRaw("one-more", {});
    EXPECT_EQ(problemText([&] { scan(); }), smallerFolder);
}

TEST_F(FolderTest, TheTwentyThousandthEntryFailsCountingExcludedOnes) {
    // Entries inside a folder that is not entered do not count.
    ASSERT_TRUE(QDir().mkpath(at(u"node_modules"_s)));
    // If these 50 counted, the first scan below would already be over the limit.
    for (int i = 0; i < 50; ++i)
        writeRaw("node_modules/m" + QByteArray::number(i), {});
    ASSERT_TRUE(QDir().mkpath(at(u"keys"_s)));
    // node_modules, keys, and the excluded files in keys: 19999 entries.
    for (int i = 0; i < FolderSelection::entryLimit - 3; ++i)
        writeRaw("keys/k" + QByteArray::number(i) + ".pem", {});
    // All the files in keys are excluded by their ending, so the limit on listed files plays no
    // part here.
    EXPECT_TRUE(scan().files.isEmpty());
    // This is entry 20000. The scan fails on reaching entryLimit, unlike fileLimit, which may be
    // reached and only not exceeded.
    writeRaw("keys/last.pem", {});
    EXPECT_EQ(problemText([&] { scan(); }), smallerProject);
}

// Names count as they are read, so the scan stops at the limit instead of reading a huge folder whole:
// here it stops before any entry is examined, where the 2001st file would otherwise be refused first.
TEST_F(FolderTest, TheEntryLimitStopsTheReadingOfAFolder) {
    for (int i = 0; i < FolderSelection::entryLimit; ++i)
        writeRaw("f" + QByteArray::number(i), {});
    // These files break both limits, so the text tells which check came first: smallerProject, not
    // smallerFolder.
    EXPECT_EQ(problemText([&] { scan(); }), smallerProject);
}

// A tree far deeper than the descriptors a process may hold: each level has a file and the next level,
// so the walk comes back up to levels it had to close. Every file is listed, nothing stays open.
TEST_F(FolderTest, DeepTreesAreListedWithinTheDescriptorLimit) {
    // With one-letter names the deepest folder path takes 2999 bytes below the project, which
    // stays within the 4096 Linux allows for a path. Longer names or more levels would make mkdir
    // fail.
    constexpr int depth = 1500;
    constexpr rlim_t descriptorLimit = 256;
    QByteArray level;
    for (int i = 0; i < depth; ++i) {
        // Level 2, for example, is d/d/d and holds the file f2.
        level += i == 0 ? "d" : "/d";
        ASSERT_EQ(::mkdir((QFile::encodeName(project) + '/' + level).constData(), 0700), 0) << i;
        writeRaw(level + "/f" + QByteArray::number(i), "x");
    }
    struct rlimit saved {};
    ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &saved), 0);
    struct rlimit lowered = saved;
    // Only the soft limit is lowered, so the process may raise it back without privileges. min()
    // keeps a limit that is already below 256.
    lowered.rlim_cur = std::min(saved.rlim_cur, descriptorLimit);
    // This holds for the whole process, so nothing may leave the test before the limit is restored
    // below. That is why the scan's failure is caught as text and checked only afterwards.
    ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &lowered), 0);
    const int before = openDescriptors();
    QString failure;
    QStringList paths;
    try {
        paths = listed(scan());
    } catch (const Failure &problem) {
        failure = problem.text();
    }
    // Counted right after the scan and before any check, so that it can be compared with the count
    // taken just before it.
    const int after = openDescriptors();
    ::setrlimit(RLIMIT_NOFILE, &saved);
    ASSERT_EQ(failure, QString());
    EXPECT_EQ(after, before);
    // One file per level; fewer would mean that the walk lost its place on the way back up.
    ASSERT_EQ(paths.size(), depth);
    QString deepest;
    // 1500 times "d/", then f1499, the file on the last level.
    for (int i = 0; i < depth; ++i)
        deepest += u"d/"_s;
    EXPECT_TRUE(paths.contains(deepest + u"f"_s + QString::number(depth - 1)));
    EXPECT_TRUE(paths.contains(u"d/f0"_s));
}

TEST_F(FolderTest, FoldersAndPaths) {
    for (const QString &path : {u"a/b/c.txt"_s, u"a/d.txt"_s, u"e.txt"_s, u"ab/x"_s})
        write(path, "x");
    const FolderSelection selection = scan();
    // a/b comes before ab because the slash, 47, is lower than b, 98.
    EXPECT_EQ(selection.folders(), (QStringList{u"a"_s, u"a/b"_s, u"ab"_s}));
    // ab/x is not among them, so the match goes by whole folder names and not by the first letters
    // of the path.
    EXPECT_EQ(selection.paths(u"a"_s), (QSet<QString>{u"a/b/c.txt"_s, u"a/d.txt"_s}));
    EXPECT_EQ(selection.paths(u"a/b"_s), (QSet<QString>{u"a/b/c.txt"_s}));
    // An empty folder name stands for the whole project, and so gives all four files.
    EXPECT_EQ(selection.paths(QString()).size(), 4);
    // A file's own path is not a folder, so it yields an empty set and no failure.
    EXPECT_TRUE(selection.paths(u"e.txt"_s).isEmpty());
}

TEST_F(FolderTest, FoldersSortLikeTheFiles) {
    for (const QString &dir : {u"f"_s, u"e\u0301"_s, u"\U0001F600"_s, u"\uFF5E"_s, u"a"_s, u"B"_s, u"a/Z"_s, u"a/y"_s})
        write(dir + u"/x.txt"_s, "x");
    // f comes before the accented e because that one is compared as U+00E9; by its first stored
    // character, a plain e, it would come first. Z before y shows that case is not folded.
    EXPECT_EQ(scan().folders(),
              (QStringList{u"B"_s, u"a"_s, u"a/Z"_s, u"a/y"_s, u"f"_s, u"e\u0301"_s, u"\uFF5E"_s, u"\U0001F600"_s}));
    // The accents decide here: composed, the last two are U+00E8 and U+00E9. Compared as stored,
    // the decomposed one would begin with a plain e and come before U+00E8.
    EXPECT_EQ(sortedPaths({u"b"_s, u"\u00e8"_s, u"e\u0301"_s, u"A"_s}),
              (QStringList{u"A"_s, u"b"_s, u"\u00e8"_s, u"e\u0301"_s}));
}

TEST_F(FolderTest, BundleOfOneFileMatchesByteForByte) {
    write(u"docs/a.md"_s, "hi");
    // with() gives a selection with just these paths selected; scan() alone selects nothing.
    const FolderSelection selection = scan().with({u"docs/a.md"_s});
    const Content content = selection.bundle();
    // The title is made of the project folder's name and the number of files in the bundle.
    EXPECT_EQ(content.title, u"Files · proj · 1"_s);
    // Pins what a decoder elsewhere may depend on: the header line, path before data, no spaces
    // between the parts, and padded base64, where "hi" becomes aGk=.
    EXPECT_EQ(content.text.toUtf8(), QByteArray("Tessaloom files v1\n[{\"path\":\"docs/a.md\",\"data\":\"aGk=\"}]"));
    const auto decoded = SharedFile::decode(content.text);
    ASSERT_TRUE(decoded.has_value());
    EXPECT_EQ(*decoded, (QList<SharedFile>{{u"docs/a.md"_s, "hi"}}));
}

TEST_F(FolderTest, BundleOfTheVectorFilesMatchesByteForByte) {
    // TL_VECTORS_DIR must be a string literal defined by the build, since it is joined to the file
    // name at compile time.
    QFile file(QStringLiteral(TL_VECTORS_DIR "/formats.json"));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const json::Object vector = json::parseObject(file.readAll()).object(u"bundle"_s);
    QList<SharedFile> expected;
    for (const json::Value &entry : vector.array(u"files"_s)) {
        const json::Object &object = entry.toObject();
        expected.append({object.string(u"path"_s), QByteArray::fromBase64(object.string(u"data_b64"_s).toLatin1())});
        // Each vector file is also written to disk, so the same expected text can be checked for
        // the encoder alone and for a full scan and read.
        write(expected.last().path, expected.last().data);
    }
    const QString text = vector.string(u"text"_s);

    EXPECT_EQ(SharedFile::text(expected).toUtf8(), text.toUtf8());
    FolderSelection selection = scan();
    // Selects every listed file by hand, the other way to fill a selection besides with().
    selection.selected = selection.paths(QString());
    const Content content = selection.bundle();
    EXPECT_EQ(content.text.toUtf8(), text.toUtf8());
    EXPECT_EQ(content.title, u"Files · proj · 2"_s);
    EXPECT_EQ(SharedFile::decode(text), expected);
}

TEST(SharedFileDecode, RefusesWhatIsNotABundle) {
    const QString p = SharedFile::prefix;
    // In order: no header, another version, an unclosed array, an object instead of an array,
    // missing data, a missing path, base64 without its padding, a path that is a number, an entry
    // that is not an object, and text after the array.
    const QList<QString> refused = {
        u"[{\"path\":\"a\",\"data\":\"aGk=\"}]"_s,
        u"Tessaloom files v2\n[]"_s,
        p + u"[{\"path\":\"a\",\"data\":\"aGk=\"}"_s,
        p + u"{\"path\":\"a\",\"data\":\"aGk=\"}"_s,
        p + u"[{\"path\":\"a\"}]"_s,
        p + u"[{\"data\":\"aGk=\"}]"_s,
        p + u"[{\"path\":\"a\",\"data\":\"aGk\"}]"_s,
        p + u"[{\"path\":1,\"data\":\"aGk=\"}]"_s,
        p + u"[\"a\"]"_s,
        p + u"[] x"_s,
    };
    for (const QString &text : refused)
        EXPECT_FALSE(SharedFile::decode(text).has_value()) << text.toStdString();
    // A bundle of no files is valid: the result holds an empty list, which differs from no result
    // at all.
    EXPECT_EQ(SharedFile::decode(p + u"[]"_s), QList<SharedFile>{});
    // 18 visible characters and the line feed, which belongs to the prefix.
    EXPECT_EQ(SharedFile::prefix.size(), 19);
}

TEST_F(FolderTest, BundleSizeRules) {
    // The two halves make exactly 29500 bytes, the most a bundle may hold; more.txt adds one byte
    // and tips it over. Each file is well below the limit for a single file, so only the sum can
    // be the cause.
    write(u"half1.txt"_s, QByteArray(14750, 'a'));
    write(u"half2.txt"_s, QByteArray(14750, 'b'));
    write(u"more.txt"_s, "c");
    const FolderSelection selection = scan();
    // Nothing is selected here, and an empty bundle is refused with the same text as one that is
    // too large.
    EXPECT_EQ(problemText([&] { selection.bundle(); }), snapshotSize);
    EXPECT_NO_THROW(selection.with({u"half1.txt"_s, u"half2.txt"_s}).bundle());
    EXPECT_EQ(problemText([&] {
                  selection.with({u"half1.txt"_s, u"half2.txt"_s, u"more.txt"_s}).bundle();
              }),
              snapshotSize);
    // A path that was not listed is refused as well, with the same text as an empty selection.
    EXPECT_EQ(problemText([&] { selection.with({u"not-listed.txt"_s}).bundle(); }), snapshotSize);
}

TEST_F(FolderTest, LongPathsCountTowardsTheEncodedLimit) {
    const QString deep =
        QString(200, u'd') + u'/' + QString(200, u'e') + u'/' + QString(200, u'f') + u'/' + QString(200, u'g');
    // 29500 bytes pass the size rule, but as base64 they take 39336 characters, and with the 811
    // of the path and the framing the text comes to 40189. The file of 29000 bytes comes to 39522
    // and still fits.
    write(deep + u"/big.bin"_s, QByteArray(29500, '\x01'));
    write(deep + u"/fits.bin"_s, QByteArray(29000, '\x01'));
    const FolderSelection selection = scan();
    EXPECT_EQ(problemText([&] { selection.with({deep + u"/big.bin"_s}).bundle(); }), snapshotEncoded);
    EXPECT_NO_THROW(selection.with({deep + u"/fits.bin"_s}).bundle());
}

// Changes between listing and reading.
class FolderRaceTest : public FolderTest {
protected:
    // Must be called before the test changes anything: the selection remembers the files as they
    // are at this point, and reading compares against that.
    FolderSelection listing() {
        write(u"docs/a.md"_s, "hi");
        write(u"top.txt"_s, "top");
        return scan();
    }
    QString readFails(const FolderSelection &selection, const QString &path) {
        // Each refusal leaves the reading at a different step, so the descriptor count is compared
        // every time and not in one test alone.
        const int before = openDescriptors();
        const QString text = problemText([&] { selection.with({path}).bundle(); });
        EXPECT_EQ(openDescriptors(), before) << "a descriptor was left open";
        return text;
    }
};

TEST_F(FolderRaceTest, FileEditedWithTheSameSizeAndANewTime) {
    const FolderSelection selection = listing();
    {
        QFile file(at(u"docs/a.md"_s));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write("ho");
    }
    // The first entry is the access time, left as it is, the second the modification time. It is
    // set by hand because a rewrite right after the listing could fall into the same clock tick,
    // and the size, two bytes, does not give the edit away.
    const struct timespec times[2] = {{0, UTIME_OMIT}, {1700000000, 123}};
    ASSERT_EQ(::utimensat(AT_FDCWD, QFile::encodeName(at(u"docs/a.md"_s)).constData(), times, 0), 0);
    EXPECT_EQ(readFails(selection, u"docs/a.md"_s), fileChanged);
}

TEST_F(FolderRaceTest, FileGrownOrHardLinkedOrReplaced) {
    // One listing serves all the changes below; each read is measured against the files as first
    // seen, not against the step before.
    FolderSelection selection = listing();
    {
        QFile file(at(u"top.txt"_s));
        ASSERT_TRUE(file.open(QIODevice::Append));
        file.write("!");
    }
    EXPECT_EQ(readFails(selection, u"top.txt"_s), fileChanged);

    // The contents stay the same, but the link count goes from 1 to 2, and the file no longer
    // passes as single-linked.
    ASSERT_EQ(::link(QFile::encodeName(at(u"docs/a.md"_s)).constData(), QFile::encodeName(at(u"copy"_s)).constData()),
              0);
    EXPECT_EQ(readFails(selection, u"docs/a.md"_s), fileChanged);

    // A FIFO in place of the file is opened without blocking and refused.
    ASSERT_TRUE(QFile::remove(at(u"docs/a.md"_s)));
    // Opening a FIFO for reading normally waits for a writer. There is none here, so a blocking
    // open would hang the test instead of failing it.
    ASSERT_EQ(::mkfifo(QFile::encodeName(at(u"docs/a.md"_s)).constData(), 0600), 0);
    EXPECT_EQ(readFails(selection, u"docs/a.md"_s), fileChanged);

    ASSERT_TRUE(QFile::remove(at(u"docs/a.md"_s)));
    // With the name gone there is no file to compare, so the failure is about the path and not
    // about the file.
    EXPECT_EQ(readFails(selection, u"docs/a.md"_s), pathChanged);
}

TEST_F(FolderRaceTest, IntermediateFolderReplacedByALinkToTheSamePlace) {
    const FolderSelection selection = listing();
    ASSERT_TRUE(QDir().rename(at(u"docs"_s), at(u"docs-moved"_s)));
    // The link leads to the very same file, with its size and times unchanged, so checking the
    // file alone would let it pass. The refusal has to come from the folder on the way being a
    // link.
    ASSERT_TRUE(QFile::link(at(u"docs-moved"_s), at(u"docs"_s)));
    EXPECT_EQ(readFails(selection, u"docs/a.md"_s), pathChanged);
}

TEST_F(FolderRaceTest, LinksToOutsideThingsAreNeverFollowed) {
    const FolderSelection selection = listing();
    // Outside the root, a file of the same name and size, and a secret.
    const QString outside = tmp.filePath(u"outside"_s);
    ASSERT_TRUE(QDir().mkpath(outside));
    {
        QFile file(outside + u"/a.md"_s);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        // Two bytes, like the listed "hi", so a difference in size cannot be what refuses it.
        file.write("XX");
        QFile secret(outside + u"/secret"_s);
        ASSERT_TRUE(secret.open(QIODevice::WriteOnly));
        // The same three bytes as top.txt. Following the link would give the expected text, so the
        // failure below shows that the link itself is refused.
        secret.write("top");
    }
    ASSERT_TRUE(QDir(at(u"docs"_s)).removeRecursively());
    ASSERT_TRUE(QFile::link(outside, at(u"docs"_s)));
    EXPECT_EQ(readFails(selection, u"docs/a.md"_s), pathChanged);

    ASSERT_TRUE(QFile::remove(at(u"top.txt"_s)));
    ASSERT_TRUE(QFile::link(outside + u"/secret"_s, at(u"top.txt"_s)));
    // Here the link is the last part of the path, and it is refused with the same text as a linked
    // folder further up.
    EXPECT_EQ(readFails(selection, u"top.txt"_s), pathChanged);

    // The root itself swapped for a link.
    ASSERT_TRUE(QDir().rename(project, tmp.filePath(u"proj-moved"_s)));
    ASSERT_TRUE(QFile::link(outside, project));
    // top.txt is missing from the new target, yet the failure names the folder and not the path:
    // the root is checked before anything below it.
    EXPECT_EQ(readFails(selection, u"top.txt"_s), folderUnavailable);
}

} // namespace
} // namespace tl
