// SPDX-License-Identifier: GPL-3.0-or-later
// The store's index file between processes: whatever happens to the store or to the index file between
// one process and the next, the next lists what a full rebuild lists, titles included, and verifies
// only the files that changed, or every file when the index file cannot be trusted.

#include "VaultFixtures.h"

#include "vault/Files.h"
#include "vault/StoreIndex.h"
#include "vault/VaultKeys.h"

#include <sys/wait.h>

#include <functional>
#include <thread>

namespace tl {
// gtest prints a revision readably.
inline void PrintTo(const Asset &asset, std::ostream *os) {
    *os << asset.item.toStdString() << '-' << asset.revision << ' ' << asset.kind.toStdString();
}
} // namespace tl

using namespace tl;
using namespace tl::testing;
using namespace Qt::Literals::StringLiterals;

namespace {

// Longer than the time after its last change that a file must have been read to be trusted by its
// identity alone, and so to be listed in the index file.
constexpr auto settlingWait = std::chrono::milliseconds(3300);

// Records of the same size before and after, so that one can overwrite the other in place.
const Content before{u"before-title"_s, u"text-before"_s};
const Content after{u"after!-title"_s, u"text-after!"_s};

constexpr int revisions = 4;
constexpr int filesAtFirst = revisions + 1; // and one file under a sealed name that is no revision

QString itemOf(int i) { return QStringLiteral("%1").arg(i, 32, 16, QChar(u'0')); }

// What one process's first history() gives: the revisions and their titles, and how many files it read
// and verified to give them.
struct Listing {
    QList<Asset> assets;
    QStringList titles;
    quint64 verified = 0;

    QByteArray encoded() const {
        QByteArray out = QByteArray::number(verified) + '\n';
        for (qsizetype i = 0; i < assets.size(); ++i)
            out += (QStringList{assets[i].item, assets[i].kind, QString::number(assets[i].revision), assets[i].issuer,
                                titles[i]}
                        .join(u'\t') +
                    u'\n')
                       .toUtf8();
        return out;
    }
    static Listing decode(const QByteArray &text) {
        QList<QByteArray> lines = text.split('\n');
        Listing listing{{}, {}, lines.takeFirst().toULongLong()};
        for (const QByteArray &line : lines) {
            if (line.isEmpty())
                continue;
            const QStringList f = QString::fromUtf8(line).split(u'\t');
            listing.assets.append(Asset{f[0], f[1], f[3], f[2].toLongLong()});
            listing.titles.append(f[4]);
        }
        return listing;
    }
};

Listing listingOf(const Vault &vault) {
    Listing listing{vault.history(), {}, 0};
    for (const Asset &asset : listing.assets)
        listing.titles.append(vault.title(asset).value_or(u"(none)"_s));
    listing.verified = VaultParts::of(vault).index->verifications();
    return listing;
}

// The first history() of a process that opens the store anew: run in a child process, which holds
// nothing of what this one or an earlier child verified, but what the folder holds.
Listing nextProcess(const Person &p, const QString &stores) {
    int pipeEnds[2];
    if (::pipe(pipeEnds) != 0)
        throw std::runtime_error("pipe failed");
    const pid_t child = ::fork();
    if (child < 0)
        throw std::runtime_error("fork failed");
    if (child == 0) {
        ::close(pipeEnds[0]);
        int status = 0;
        try {
            const QByteArray out = listingOf(Vault(p.project, p.mode, p.person, p.root, stores, {})).encoded();
            status = ::write(pipeEnds[1], out.constData(), size_t(out.size())) == out.size() ? 0 : 1;
        } catch (...) {
            status = 2;
        }
        ::_exit(status);
    }
    ::close(pipeEnds[1]);
    QByteArray text;
    char buffer[4096];
    for (ssize_t n; (n = ::read(pipeEnds[0], buffer, sizeof buffer)) != 0;)
        if (n > 0)
            text.append(buffer, n);
        else if (errno != EINTR)
            break;
    ::close(pipeEnds[0]);
    int status = 0;
    ::waitpid(child, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        throw std::runtime_error("the child process failed");
    return Listing::decode(text);
}

QByteArray recordOf(const Vault &vault, const Asset &asset, const Content &content) {
    return LocalRecord{asset, vault.seal(asset, content)}.encoded();
}

// Another file under the name, as an editor or a copy tool puts it there.
void replaceWith(const QString &path, const QByteArray &bytes) {
    writeBytes(path + u".new"_s, bytes);
    ASSERT_EQ(::rename(QFile::encodeName(path + u".new"_s).constData(), QFile::encodeName(path).constData()), 0);
}

// The same file written over, without truncating it.
void rewriteInPlace(const QString &path, const QByteArray &bytes) {
    const int fd = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::pwrite(fd, bytes.constData(), size_t(bytes.size()), 0), bytes.size());
    ::close(fd);
}

void flipByteAt(const QString &path, qsizetype at) {
    QByteArray bytes = readBytes(path);
    bytes[at] = char(bytes[at] ^ 0x20);
    rewriteInPlace(path, bytes);
}

// One store of the table, in a stores folder of its own.
struct Case {
    Person person;
    QString stores;
    Vault vault;
    std::vector<Asset> assets;
    // The index file as the first process wrote it, and that of another project's store.
    QByteArray firstIndex, otherProjectIndex;

    QString index() const { return vault.folder() + u'/' + QLatin1StringView(store::indexName); }
    QString file(int i) const { return vault.file(assets[std::size_t(i)]); }
};

struct Row {
    const char *name;
    std::function<void(Case &)> change; // between the first process and the second
    quint64 second;                     // files the second process verifies
    quint64 third;                      // files a third process verifies after the second
};

std::vector<Row> rows() {
    const auto added = [](Case &c) {
        const Asset asset{itemOf(revisions), kindNote, c.vault.issuer(), 1};
        writeBytes(c.vault.file(asset), recordOf(c.vault, asset, after));
    };
    const auto replaced = [](Case &c) { replaceWith(c.file(1), recordOf(c.vault, c.assets[1], after)); };
    return {
        {"nothing changed", [](Case &) {}, 0, 0},
        {"a file added", added, 1, 1},
        {"a file removed", [](Case &c) { QFile::remove(c.file(1)); }, 0, 0},
        {"a file replaced by another under its name", replaced, 1, 1},
        {"a file rewritten in place with the same size",
         [](Case &c) { rewriteInPlace(c.file(1), recordOf(c.vault, c.assets[1], after)); }, 1, 1},
        {"a file rewritten in place with its own bytes",
         [](Case &c) { rewriteInPlace(c.file(1), readBytes(c.file(1))); }, 1, 1},
        {"a file truncated", [](Case &c) { ASSERT_EQ(::truncate(QFile::encodeName(c.file(1)).constData(), 100), 0); },
         1, 1},
        {"a file damaged in place", [](Case &c) { flipByteAt(c.file(1), readBytes(c.file(1)).size() - 10); }, 1, 1},
        {"the index removed", [](Case &c) { QFile::remove(c.index()); }, filesAtFirst, 0},
        {"the index truncated",
         [](Case &c) { ASSERT_EQ(::truncate(QFile::encodeName(c.index()).constData(), 100), 0); }, filesAtFirst, 0},
        {"the index damaged", [](Case &c) { flipByteAt(c.index(), readBytes(c.index()).size() / 2); }, filesAtFirst, 0},
        {"the index replaced by an older copy",
         [replaced, added](Case &c) {
             // Since the older copy: one file replaced, one added and one removed, and the index
             // written anew by a process that saw them.
             replaced(c);
             added(c);
             QFile::remove(c.file(2));
             nextProcess(c.person, c.stores);
             ASSERT_NE(readBytes(c.index()), c.firstIndex);
             replaceWith(c.index(), c.firstIndex);
         },
         2, 2},
        {"the index from another project", [](Case &c) { replaceWith(c.index(), c.otherProjectIndex); }, filesAtFirst,
         0},
        {"the index swapped for a link to a good copy",
         [](Case &c) {
             const QString outside = c.stores + u"/outside-index"_s;
             writeBytes(outside, c.firstIndex);
             QFile::remove(c.index());
             ASSERT_TRUE(QFile::link(outside, c.index()));
         },
         filesAtFirst, 0},
    };
}

class IndexFileTest : public Stores {
protected:
    // A store of `revisions` revisions and one file that is no revision, in a stores folder of its own.
    Case makeCase(const QString &stores, const Person &p) const {
        Case c{p, stores, Vault(p.project, p.mode, p.person, p.root, stores, {}), {}, {}, {}};
        for (int i = 0; i < revisions; ++i) {
            c.assets.push_back(Asset{itemOf(i), i % 2 ? kindCredential : kindNote, c.vault.issuer(), 1 + i});
            c.vault.save(c.assets.back(), c.vault.seal(c.assets.back(), before));
        }
        writeBytes(c.vault.folder() + u'/' + itemOf(99) + u"-1.sealed"_s, "not a sealed record");
        return c;
    }
};

TEST_F(IndexFileTest, EveryChangeBetweenProcessesListsWhatAFullRebuildLists) {
    const std::vector<Row> table = rows();
    const Person alice = person(u"alice"_s);
    // The same key in another project, whose store holds the very same files (hard links): its index
    // file lists them with the identities they have here, but none as a revision of its own.
    Person other = alice;
    other.project = u"ws-"_s + QString(32, u'7');
    std::vector<Case> cases;
    for (std::size_t i = 0; i < table.size(); ++i) {
        const QString folder = temp.path() + u"/case-"_s + QString::number(i);
        cases.push_back(makeCase(folder, alice));
        const Vault elsewhere(other.project, other.mode, other.person, other.root, folder + u"-other"_s, {});
        for (const QString &name : entries(cases.back().vault.folder()).filter(u".sealed"_s))
            ASSERT_EQ(::link(QFile::encodeName(cases.back().vault.folder() + u'/' + name).constData(),
                             QFile::encodeName(elsewhere.folder() + u'/' + name).constData()),
                      0);
    }
    std::this_thread::sleep_for(settlingWait);

    for (std::size_t i = 0; i < table.size(); ++i) {
        SCOPED_TRACE(table[i].name);
        Case &c = cases[i];
        const Listing first = nextProcess(c.person, c.stores);
        EXPECT_EQ(first.verified, quint64(filesAtFirst));
        EXPECT_EQ(first.assets.size(), revisions);
        c.firstIndex = readBytes(c.index());
        const Listing there = nextProcess(other, c.stores + u"-other"_s);
        EXPECT_EQ(there.verified, quint64(filesAtFirst));
        EXPECT_TRUE(there.assets.isEmpty());
        c.otherProjectIndex =
            readBytes(Vault(other.project, other.mode, other.person, other.root, c.stores + u"-other"_s, {}).folder() +
                      u'/' + QLatin1StringView(store::indexName));

        table[i].change(c);
        const Listing second = nextProcess(c.person, c.stores);
        const Listing third = nextProcess(c.person, c.stores);
        QFile::remove(c.index());
        const Listing rebuilt = nextProcess(c.person, c.stores);

        EXPECT_EQ(second.verified, table[i].second);
        EXPECT_EQ(third.verified, table[i].third);
        EXPECT_EQ(second.assets, rebuilt.assets);
        EXPECT_EQ(second.titles, rebuilt.titles);
        EXPECT_EQ(third.assets, rebuilt.assets);
        EXPECT_EQ(third.titles, rebuilt.titles);
        // The rebuild read every file there is.
        EXPECT_EQ(rebuilt.verified, quint64(entries(c.vault.folder()).filter(u".sealed"_s).size()));
    }
}

// What the index file holds is sealed: no title or text, in UTF-8 or UTF-16, and nothing else left
// beside it.
TEST_F(IndexFileTest, TheIndexFileHoldsNoTitleOrText) {
    const Case c = makeCase(stores(), person(u"alice"_s));
    std::this_thread::sleep_for(settlingWait);
    const QStringList files = entries(c.vault.folder());
    nextProcess(c.person, c.stores);
    QStringList expected = files;
    expected.append(QString::fromLatin1(store::indexName));
    expected.sort();
    EXPECT_EQ(entries(c.vault.folder()), expected);
    EXPECT_EQ(permissions(c.index()), 0600u);
    const QByteArray bytes = readBytes(c.index());
    for (const QString &plain : {before.title, before.text}) {
        EXPECT_FALSE(bytes.contains(plain.toUtf8()));
        EXPECT_FALSE(bytes.contains(QByteArray(reinterpret_cast<const char *>(plain.utf16()), plain.size() * 2)));
    }
}

} // namespace
