// SPDX-License-Identifier: GPL-3.0-or-later
// Storage faults: two processes racing for one revision, another writer acting while a damaged copy is
// moved aside, and a file system that runs out of space.

#include "VaultFixtures.h"

#include "vault/Files.h"
#include "vault/Store.h"

#include <QUuid>

#include <csignal>
#include <sys/wait.h>
#include <unistd.h>
#include <utility>

using namespace tl;
using namespace tl::testing;
using namespace Qt::Literals::StringLiterals;

namespace {

constexpr int childSeconds = 20; // a child that hangs is killed instead of blocking the test
constexpr int childSucceeded = 0, childTwoCopies = 3, childOtherFailure = 4;

// Runs each job in its own process, released together through a pipe; returns their exit codes.
std::vector<int> raceInProcesses(const std::vector<std::function<void()>> &jobs) {
    int gate[2];
    if (::pipe(gate) != 0)
        throw std::runtime_error("pipe");
    std::vector<pid_t> children;
    for (const auto &job : jobs) {
        const pid_t pid = ::fork();
        if (pid == 0) {
            ::alarm(childSeconds);
            ::close(gate[1]);
            char byte;
            while (::read(gate[0], &byte, 1) < 0 && errno == EINTR) {
            }
            int code = childSucceeded;
            try {
                job();
            } catch (const Problem &problem) {
                code = problem.text() == twoCopies ? childTwoCopies : childOtherFailure;
            } catch (...) {
                code = childOtherFailure;
            }
            ::_exit(code);
        }
        children.push_back(pid);
    }
    ::close(gate[0]);
    ::close(gate[1]); // EOF releases every child at once
    std::vector<int> codes;
    for (pid_t pid : children) {
        int status = 0;
        ::waitpid(pid, &status, 0);
        codes.push_back(WIFEXITED(status) ? WEXITSTATUS(status) : -1);
    }
    return codes;
}

class FaultTest : public Stores {};

TEST_F(FaultTest, TwoProcessesSavingTheSameRevisionLeaveOneFile) {
    const Vault vault = alice();
    constexpr int rounds = 12;
    for (int round = 1; round <= rounds; ++round) {
        SCOPED_TRACE(round);
        const bool equal = round % 2 == 0;
        const Asset asset{u"00112233445566778899aabbccddeeff"_s, kindCredential, vault.issuer(), round};
        const QByteArray first = vault.seal(asset, Content{u"k"_s, u"first"_s});
        const QByteArray second = vault.seal(asset, Content{u"k"_s, equal ? u"first"_s : u"second"_s});
        const auto codes = raceInProcesses({[&] { vault.save(asset, first); }, [&] { vault.save(asset, second); }});

        if (equal) {
            EXPECT_EQ(codes, (std::vector<int>{childSucceeded, childSucceeded}));
        } else {
            std::vector<int> sorted = codes;
            std::sort(sorted.begin(), sorted.end());
            EXPECT_EQ(sorted, (std::vector<int>{childSucceeded, childTwoCopies}));
        }
        // Exactly one complete file: with different content, the one of the process that succeeded.
        const QByteArray stored = vault.local(asset);
        if (equal) {
            EXPECT_TRUE(stored == first || stored == second);
        } else {
            EXPECT_EQ(stored, codes[0] == childSucceeded ? first : second);
        }
    }
    QStringList names = entries(vault.folder());
    names.removeAll(u"identity"_s);
    EXPECT_EQ(names.size(), rounds);
    for (const QString &name : names)
        EXPECT_TRUE(name.endsWith(u".sealed"_s)) << name.toStdString();
    EXPECT_EQ(vault.history().size(), rounds);
}

// Another writer acts between save's judgement of a damaged copy and its move aside: whatever it leaves
// under the name is settled against as if it had been there first, and only damaged copies end up under
// ".damaged" names.
TEST_F(FaultTest, WriterActingWhileADamagedCopyIsMovedAside) {
    const Asset asset{u"00112233445566778899aabbccddeeff"_s, kindCredential, alice().issuer(), 1};
    const QByteArray ours = LocalRecord{asset, alice().seal(asset, Content{u"k"_s, u"ours"_s})}.encoded();
    const QByteArray equal = LocalRecord{asset, alice().seal(asset, Content{u"k"_s, u"ours"_s})}.encoded();
    const QByteArray different = LocalRecord{asset, alice().seal(asset, Content{u"k"_s, u"theirs"_s})}.encoded();
    const QByteArray damaged = ours.left(ours.size() / 2), alsoDamaged = "{}";
    const QString elsewhere = temp.path() + u"/elsewhere"_s;
    writeBytes(elsewhere, damaged);

    struct Case {
        const char *name;
        bool symlink;     // the damaged copy is a link, which does not even open
        bool otherWriter; // it moves the damaged copy aside, then links `left` (if any) under the name
        QByteArray left;
        QString text;
        QByteArray atTarget;
        QList<QByteArray> aside; // the bytes under ".damaged" names
    } cases[] = {
        {"nobody meanwhile", false, false, {}, {}, ours, {damaged}},
        {"the other writer only moved it aside", false, true, {}, {}, ours, {damaged}},
        {"the other writer linked a different copy", false, true, different, twoCopies, different, {damaged}},
        {"the other writer linked an equal copy", false, true, equal, {}, equal, {damaged}},
        {"the other writer left another damaged copy", false, true, alsoDamaged, {}, ours, {alsoDamaged, damaged}},
        {"a link, nobody meanwhile", true, false, {}, {}, ours, {damaged}},
        {"a link, the other writer linked a different copy", true, true, different, twoCopies, different, {damaged}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QDir(stores()).removeRecursively();
        const Vault vault = alice();
        const QString folder = vault.folder(), target = vault.file(asset);
        if (c.symlink)
            QFile::link(elsewhere, target);
        else
            writeBytes(target, damaged);

        bool first = true;
        const auto moveAside = [&](const QString &from, const QString &to, files::FileId judged) {
            if (std::exchange(first, false) && c.otherWriter) {
                EXPECT_EQ(files::moveNoReplace(from, folder + u'/' + files::freshName() + u".damaged"_s), 0);
                if (!c.left.isEmpty())
                    files::publish(folder, from, c.left, 0600);
            }
            return files::moveAside(from, to, judged);
        };
        const LocalRecord record = LocalRecord::decode(ours);
        EXPECT_EQ(failureOf([&] { store::save(vault, asset, record.box, moveAside); }), c.text);

        EXPECT_EQ(readBytes(target), c.atTarget);
        const QStringList names = QDir(folder).entryList({u"*.damaged"_s}, QDir::Files | QDir::System);
        QList<QByteArray> aside;
        for (const QString &name : names)
            aside.append(readBytes(folder + u'/' + name));
        QList<QByteArray> expected = c.aside;
        std::sort(aside.begin(), aside.end());
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(aside, expected);
        EXPECT_EQ(entries(folder).size(), 2 + names.size()); // the identity, the revision, nothing else
    }
}

// A tmpfs of a few pages.
class FullDisk : public Mounted {
protected:
    FullDisk() : Mounted("tmpfs", "size=64k,mode=0700") {}
};

TEST_F(FullDisk, SaveIntoAFullFileSystemFailsAndKeepsEarlierRevisions) {
    const Person p = person(u"alice"_s);
    const Vault vault(p.project, p.mode, p.person, p.root, mountPoint + u"/Stores"_s, {});
    const QString item = u"00112233445566778899aabbccddeeff"_s;
    const Content big = contentOfSize(12000);

    QList<Asset> saved;
    QString failure;
    for (qint64 revision = 1; revision <= 20 && failure.isEmpty(); ++revision) {
        const Asset asset{item, kindNote, vault.issuer(), revision};
        const QByteArray box = vault.seal(asset, big);
        try {
            vault.save(asset, box);
            saved.append(asset);
        } catch (const SystemError &error) {
            failure = error.text();
            // No partial record: the revision is absent, and nothing but complete files is left.
            EXPECT_FALSE(QFileInfo::exists(vault.file(asset)));
        }
    }
    ASSERT_FALSE(failure.isEmpty()) << "the small file system never filled up";
    EXPECT_TRUE(failure.contains(QString::fromLocal8Bit(std::strerror(ENOSPC)))) << failure.toStdString();
    EXPECT_FALSE(failure.contains(big.text.left(100))); // never the content
    ASSERT_FALSE(saved.isEmpty());

    QStringList names = entries(vault.folder());
    names.removeAll(u"identity"_s);
    EXPECT_EQ(names.size(), saved.size()); // no temporary file left behind
    QList<Asset> expected = saved;
    std::reverse(expected.begin(), expected.end());
    EXPECT_EQ(vault.history(), expected);
    for (const Asset &asset : saved)
        EXPECT_EQ(vault.open(asset, vault.local(asset)), big);
}

} // namespace
