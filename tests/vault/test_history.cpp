// SPDX-License-Identifier: GPL-3.0-or-later
// history() keeps what it verified between calls: whatever another process does to the store in between,
// a later call gives what a fresh vault on the same folder gives, titles included.

#include "VaultFixtures.h"

#include "vault/Files.h"

#include <algorithm>
#include <atomic>
#include <functional>
#include <set>
#include <thread>

using namespace tl;
using namespace tl::testing;
using namespace Qt::Literals::StringLiterals;

namespace {

// Longer than the time after its last change that a file must have been read to be trusted by its
// identity alone.
constexpr auto settlingWait = std::chrono::milliseconds(3300);

// Records of the same size before and after, so that one can overwrite the other in place.
const Content before{u"before-title"_s, u"text-before"_s};
const Content after{u"after!-title"_s, u"text-after!"_s};

QString itemOf(int i) { return QStringLiteral("%1").arg(i, 32, 16, QChar(u'0')); }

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

void saveBefore(const Vault &vault, const Asset &asset) { vault.save(asset, vault.seal(asset, before)); }

struct Stamp {
    struct stat info {};
    bool operator==(const Stamp &other) const {
        return info.st_ino == other.info.st_ino && info.st_size == other.info.st_size &&
               info.st_mtim.tv_sec == other.info.st_mtim.tv_sec && info.st_mtim.tv_nsec == other.info.st_mtim.tv_nsec &&
               info.st_ctim.tv_sec == other.info.st_ctim.tv_sec && info.st_ctim.tv_nsec == other.info.st_ctim.tv_nsec;
    }
};

Stamp stampOf(const QString &path) {
    Stamp stamp;
    ::lstat(QFile::encodeName(path).constData(), &stamp.info);
    return stamp;
}

class HistoryTest : public Stores {
protected:
    // Both vaults list the same revisions in the same order, with the same titles.
    void expectLikeAFreshVault(const Vault &kept, const QList<Asset> &listed) const {
        const Vault fresh = alice();
        EXPECT_EQ(listed, fresh.history());
        for (const Asset &asset : listed)
            EXPECT_EQ(kept.title(asset), fresh.title(asset));
    }
};

struct Change {
    const char *name;
    std::function<void(const Vault &, const Asset &)> before; // what the kept vault verified
    std::function<void(const Vault &, const Asset &)> change; // what another process does then
    std::optional<QString> title;                             // the revision's title afterwards, if listed
};

std::vector<Change> changes(const QString &outside) {
    const auto remove = [](const Vault &v, const Asset &a) { QFile::remove(v.file(a)); };
    return {
        {"added", [](const Vault &, const Asset &) {},
         [](const Vault &v, const Asset &a) { writeBytes(v.file(a), recordOf(v, a, after)); }, after.title},
        {"removed", saveBefore, remove, std::nullopt},
        {"replaced by another file under its name", saveBefore,
         [](const Vault &v, const Asset &a) { replaceWith(v.file(a), recordOf(v, a, after)); }, after.title},
        {"rewritten in place with the same size", saveBefore,
         [](const Vault &v, const Asset &a) { rewriteInPlace(v.file(a), recordOf(v, a, after)); }, after.title},
        {"rewritten in place with the same bytes", saveBefore,
         [](const Vault &v, const Asset &a) { rewriteInPlace(v.file(a), readBytes(v.file(a))); }, before.title},
        {"truncated", saveBefore,
         [](const Vault &v, const Asset &a) {
             ASSERT_EQ(::truncate(QFile::encodeName(v.file(a)).constData(), 100), 0);
         },
         std::nullopt},
        {"damaged in place", saveBefore,
         [](const Vault &v, const Asset &a) {
             QByteArray bytes = readBytes(v.file(a));
             const qsizetype at = bytes.size() - 10;
             bytes[at] = bytes[at] == 'A' ? 'B' : 'A';
             rewriteInPlace(v.file(a), bytes);
         },
         std::nullopt},
        {"grown past the largest record", saveBefore,
         [](const Vault &v, const Asset &a) {
             const QByteArray bytes = readBytes(v.file(a));
             rewriteInPlace(v.file(a), bytes + QByteArray(files::largestFile + 1 - bytes.size(), ' '));
         },
         std::nullopt},
        {"swapped for a link to a good copy", saveBefore,
         [outside](const Vault &v, const Asset &a) {
             writeBytes(outside, readBytes(v.file(a)));
             ASSERT_TRUE(QFile::link(outside, v.file(a) + u".link"_s));
             ASSERT_EQ(::rename(QFile::encodeName(v.file(a) + u".link"_s).constData(),
                                QFile::encodeName(v.file(a)).constData()),
                       0);
         },
         std::nullopt},
        {"swapped for a FIFO", saveBefore,
         [remove](const Vault &v, const Asset &a) {
             remove(v, a);
             makeFifo(v.file(a));
         },
         std::nullopt},
        {"replaced by a folder", saveBefore,
         [remove](const Vault &v, const Asset &a) {
             remove(v, a);
             QDir().mkdir(v.file(a));
         },
         std::nullopt},
        {"a damaged copy repaired",
         [](const Vault &v, const Asset &a) { writeBytes(v.file(a), recordOf(v, a, before).left(200)); },
         [](const Vault &v, const Asset &a) { replaceWith(v.file(a), recordOf(v, a, after)); }, after.title},
        {"renamed to the next revision's name", saveBefore,
         [](const Vault &v, const Asset &a) {
             Asset next = a;
             next.revision = 2;
             QFile::rename(v.file(a), v.file(next));
         },
         std::nullopt},
        {"touched", saveBefore, [](const Vault &v, const Asset &a) { backdate(v.file(a), 60); }, before.title},
    };
}

TEST_F(HistoryTest, EveryChangeBetweenCallsIsSeenAsByAFreshVault) {
    const QString outside = temp.path() + u"/outside"_s;
    const std::vector<Change> table = changes(outside);
    // Settled: each file was read long after its last change; just written: read right after it.
    for (const bool settled : {true, false}) {
        SCOPED_TRACE(settled ? "settled files" : "files just written");
        QDir(stores()).removeRecursively();
        QFile::remove(outside);
        const Vault kept = alice();
        std::vector<Asset> assets;
        for (std::size_t i = 0; i < table.size(); ++i) {
            assets.push_back(Asset{itemOf(int(i)), kindNote, kept.issuer(), 1});
            table[i].before(kept, assets[i]);
        }
        if (settled)
            std::this_thread::sleep_for(settlingWait);
        kept.history();
        for (std::size_t i = 0; i < table.size(); ++i)
            table[i].change(kept, assets[i]);

        // The FIFO is never opened; if it were, the call fails instead of hanging.
        const auto fifoCase = std::find_if(table.begin(), table.end(),
                                           [](const Change &c) { return std::string_view(c.name).ends_with("FIFO"); });
        const QString fifo = kept.file(assets[std::size_t(fifoCase - table.begin())]);
        const QList<Asset> listed = withoutBlockingOn(fifo, [&] { return kept.history(); });
        expectLikeAFreshVault(kept, listed);
        for (std::size_t i = 0; i < table.size(); ++i) {
            SCOPED_TRACE(table[i].name);
            EXPECT_EQ(listed.contains(assets[i]), table[i].title.has_value());
            EXPECT_EQ(kept.title(assets[i]), table[i].title);
        }
        // Nothing changed since: the same again.
        EXPECT_EQ(withoutBlockingOn(fifo, [&] { return kept.history(); }), listed);
    }
}

// What save writes is known to history() at once, with its title; what history() no longer finds
// leaves its result and its titles.
TEST_F(HistoryTest, SavedRevisionsJoinAndRemovedOnesLeave) {
    const Vault kept = alice();
    const Vault copy = kept; // copies share what was verified
    const Asset one{itemOf(1), kindCredential, kept.issuer(), 1}, two{itemOf(1), kindCredential, kept.issuer(), 2};
    saveBefore(kept, one);
    EXPECT_EQ(copy.title(one), before.title);
    kept.save(two, kept.seal(two, after));
    EXPECT_EQ(copy.history(), (QList<Asset>{two, one}));
    EXPECT_EQ(kept.title(two), after.title);
    expectLikeAFreshVault(kept, kept.history());

    QFile::remove(kept.file(two));
    EXPECT_EQ(kept.history(), QList<Asset>{one});
    EXPECT_EQ(copy.title(two), std::nullopt);
    // A title is given only for the exact revision that was verified.
    Asset otherIssuer = one;
    otherIssuer.issuer = person(u"bob"_s).issuer;
    EXPECT_EQ(kept.title(otherIssuer), std::nullopt);
}

// The same revisions with their items in strings of their own, as a decoded status holds them: equal
// to the stored items, sharing nothing with them.
QList<Asset> announcedCopies(const QList<Asset> &assets) {
    QList<Asset> announced;
    for (Asset asset : assets) {
        asset.item = QString(asset.item.constData(), asset.item.size());
        announced.append(asset);
    }
    return announced;
}

// Given the project's announced items, a revision that the call verifies keeps the announced item's
// string itself, so that the two are one copy; one verified before keeps its own. Otherwise the call
// lists what it lists without them.
TEST_F(HistoryTest, NewlyVerifiedRevisionsShareTheAnnouncedItemStrings) {
    const Vault kept = alice();
    const auto assetOf = [&](int item, qint64 revision) {
        return Asset{itemOf(item), kindNote, kept.issuer(), revision};
    };
    const Asset one = assetOf(1, 1), two = assetOf(1, 2), other = assetOf(2, 1), saved = assetOf(3, 1),
                unstored = assetOf(4, 1);
    for (const Asset &asset : {one, two, other})
        writeBytes(kept.file(asset), recordOf(kept, asset, before));
    saveBefore(kept, saved); // known from its save, never verified by a listing

    // The status announces the newest revision of one stored item, the saved one, and one not stored.
    const QList<Asset> announced = announcedCopies({two, saved, unstored});
    const QList<Asset> listed = kept.history(announced);
    expectLikeAFreshVault(kept, listed);
    ASSERT_EQ(QSet<Asset>(listed.begin(), listed.end()), (QSet<Asset>{one, two, other, saved}));
    const auto itemIn = [](const QList<Asset> &list, const Asset &asset) {
        return list.at(list.indexOf(asset)).item.constData();
    };
    // Both revisions of the announced item share its string.
    EXPECT_EQ(itemIn(listed, one), announced[0].item.constData());
    EXPECT_EQ(itemIn(listed, two), announced[0].item.constData());
    for (const Asset &asset : announced)
        EXPECT_NE(itemIn(listed, other), asset.item.constData());
    EXPECT_EQ(itemIn(listed, saved), saved.item.constData());
    EXPECT_EQ(kept.history(), listed);

    // A later call shares only what it verifies itself.
    const Asset three = assetOf(2, 3);
    writeBytes(kept.file(three), recordOf(kept, three, after));
    const QList<Asset> later = announcedCopies({other, one});
    const QList<Asset> again = kept.history(later);
    expectLikeAFreshVault(kept, again);
    EXPECT_EQ(itemIn(again, three), later[0].item.constData());
    EXPECT_EQ(itemIn(again, other), itemIn(listed, other));
    EXPECT_EQ(itemIn(again, one), announced[0].item.constData());
}

// A title asked for while another thread lists the store comes without waiting for the whole listing:
// the revisions read so far have theirs, and every title given is the right one.
TEST_F(HistoryTest, TitlesComeWhileAnotherThreadListsTheStore) {
    constexpr int count = 3000;
    const Vault writer = alice();
    std::vector<Asset> assets;
    for (int i = 0; i < count; ++i)
        assets.push_back(Asset{itemOf(i), kindNote, writer.issuer(), 1});
    saveBefore(writer, assets.front());
    for (int i = 1; i < count; ++i)
        writeBytes(writer.file(assets[std::size_t(i)]), recordOf(writer, assets[std::size_t(i)], before));

    const Vault fresh = alice();
    std::atomic<bool> done = false;
    std::thread walk([&] {
        EXPECT_EQ(fresh.history().size(), count);
        done = true;
    });
    std::set<int> titledDuringTheWalk;
    for (int i = 0; !done; i = (i + 1) % count) {
        const std::optional<QString> title = fresh.title(assets[std::size_t(i)]);
        if (title) {
            EXPECT_EQ(*title, before.title);
            if (!done)
                titledDuringTheWalk.insert(i);
        }
    }
    walk.join();
    EXPECT_GE(titledDuringTheWalk.size(), 10u) << "title() waited for the whole listing";
    for (const Asset &asset : assets)
        EXPECT_EQ(fresh.title(asset), before.title);
}

// Round after round of saves, arrivals from other writers, removals and damage, in a store that keeps
// what it verified across all of them: after each round it lists what a fresh vault lists.
TEST_F(HistoryTest, ManyRoundsOfChangesStayLikeAFreshVault) {
    const Vault kept = alice();
    const Vault writer = alice();
    const Content small{u"t"_s, u"x"_s};
    std::vector<Asset> present;
    int next = 0;
    const auto newAsset = [&] { return Asset{itemOf(next++), kindNote, kept.issuer(), 1 + next % 5}; };
    for (int i = 0; i < 20; ++i) {
        present.push_back(newAsset());
        kept.save(present.back(), kept.seal(present.back(), small));
    }
    for (int round = 0; round < 120; ++round) {
        SCOPED_TRACE(round);
        present.push_back(newAsset());
        kept.save(present.back(), kept.seal(present.back(), small));
        present.push_back(newAsset());
        writer.save(present.back(), writer.seal(present.back(), small));
        const std::size_t victim = std::size_t(round * 7) % present.size();
        QFile::remove(kept.file(present[victim]));
        present.erase(present.begin() + qsizetype(victim));
        if (round % 3 == 0)
            writeBytes(kept.file(present[std::size_t(round) % present.size()]), "{}");
        expectLikeAFreshVault(kept, kept.history());
    }
}

// The titles of revisions that went are dropped from what the index keeps once they are most of it; the
// titles left must still be each revision's own.
TEST_F(HistoryTest, TitlesStayTheirRevisionsOwnWhenMostRevisionsGo) {
    const Vault kept = alice();
    const auto titled = [](int i) { return Content{u"title %1 "_s.arg(i).leftJustified(80, u'~'), u"x"_s}; };
    std::vector<Asset> present;
    for (int i = 0; i < 60; ++i) {
        present.push_back(Asset{itemOf(i), kindCredential, kept.issuer(), 1});
        kept.save(present.back(), kept.seal(present.back(), titled(i)));
    }
    expectLikeAFreshVault(kept, kept.history());
    for (std::size_t i = 0; i < 50; ++i)
        QFile::remove(kept.file(present[i]));
    const QList<Asset> left = kept.history();
    ASSERT_EQ(left.size(), 10);
    expectLikeAFreshVault(kept, left);
    for (std::size_t i = 50; i < 60; ++i)
        EXPECT_EQ(kept.title(present[i]), titled(int(i)).title);
    // New ones after that, and one rewritten with another title.
    for (int i = 60; i < 70; ++i) {
        const Asset asset{itemOf(i), kindCredential, kept.issuer(), 1};
        kept.save(asset, kept.seal(asset, titled(i)));
    }
    replaceWith(kept.file(present[55]), recordOf(kept, present[55], titled(1000)));
    expectLikeAFreshVault(kept, kept.history());
    EXPECT_EQ(kept.title(present[55]), titled(1000).title);
}

// On a file system that stamps times in coarse ticks, a file rewritten within the tick in which it was
// read keeps its identity. It is not trusted by its identity until it has settled, so the rewrite is
// still seen.
class CoarseClock : public Mounted {
protected:
    CoarseClock() : Mounted("ramfs", "mode=0700") {}
};

TEST_F(CoarseClock, RewriteWithinOneTimeStampTickIsSeen) {
    const Person p = person(u"alice"_s);
    const QString stores = mountPoint + u"/Stores"_s;
    const Vault kept(p.project, p.mode, p.person, p.root, stores, {});
    const Vault writer(p.project, p.mode, p.person, p.root, stores, {});
    for (const bool ownSave : {true, false}) {
        SCOPED_TRACE(ownSave ? "saved by this vault" : "saved by another");
        bool sameTick = false;
        for (int attempt = 0; attempt < 20 && !sameTick; ++attempt) {
            const Asset asset{itemOf(attempt + (ownSave ? 0 : 100)), kindNote, kept.issuer(), 1};
            saveBefore(ownSave ? kept : writer, asset);
            kept.history();
            const Stamp read = stampOf(kept.file(asset));
            rewriteInPlace(kept.file(asset), recordOf(kept, asset, after));
            sameTick = stampOf(kept.file(asset)) == read;
            if (!sameTick) {
                // The clock ticked in between: another file, another try, with nothing else to read.
                QFile::remove(kept.file(asset));
                continue;
            }
            const QList<Asset> listed = kept.history();
            EXPECT_EQ(kept.title(asset), after.title);
            const Vault fresh(p.project, p.mode, p.person, p.root, stores, {});
            EXPECT_EQ(listed, fresh.history());
            EXPECT_EQ(fresh.title(asset), after.title);
        }
        if (!sameTick)
            GTEST_SKIP() << "the time stamp changed with every rewrite";
    }
}

} // namespace
