// SPDX-License-Identifier: GPL-3.0-or-later
// The store index on its own, with a verifier that counts its calls: a file is verified again only when
// its bytes change or its name comes back after it left, however the entries around it move.

#include "VaultFixtures.h"

#include "vault/StoreIndex.h"

#include <map>
#include <thread>

using namespace tl;
using namespace tl::testing;
using namespace Qt::Literals::StringLiterals;

namespace {

const QString issuer = QString(64, u'a');
// The bytes of a file that is not a revision; any others are a revision whose title they are.
const QByteArray notARevision = "not a revision";

QString itemOf(int i) { return QStringLiteral("%1").arg(i, 32, 16, QChar(u'0')); }

class IndexTest : public ::testing::Test {
protected:
    QTemporaryDir temp;
    store::Index index;
    std::map<std::string, Asset> named;    // the revision each name ever used stands for
    std::map<std::string, QByteArray> now; // what the folder holds
    std::map<std::string, int> verified, expected;
    int next = 0;

    const store::Verifier verify = [this](std::string_view name, QByteArrayView bytes) {
        ++verified[std::string(name)];
        std::optional<store::Verified> revision;
        if (bytes != notARevision)
            revision = store::Verified{named.at(std::string(name)), QString::fromUtf8(bytes)};
        return revision;
    };

    QString path(const std::string &name) const { return temp.path() + u'/' + QString::fromStdString(name); }

    // Another file under the name: a new one, so that no identity can match the one it replaces.
    void put(const std::string &name, const QByteArray &bytes) {
        writeBytes(path(name) + u".new"_s, bytes);
        ASSERT_EQ(
            ::rename(QFile::encodeName(path(name) + u".new"_s).constData(), QFile::encodeName(path(name)).constData()),
            0);
        now[name] = bytes;
    }
    std::string newName() {
        const Asset asset{itemOf(next), kindNote, issuer, 1 + next % 5};
        ++next;
        const std::string name = store::sealedName(asset).toStdString();
        named[name] = asset;
        return name;
    }
    // Written by another process: the next listing verifies it.
    void rewrite(const std::string &name, const QByteArray &bytes) {
        put(name, bytes);
        ++expected[name];
    }
    void arrive(const QByteArray &bytes) { rewrite(newName(), bytes); }
    // Written by a save of our own, which tells the index: it is never verified again.
    void save(const std::string &name, const QByteArray &bytes) {
        put(name, bytes);
        index.saved(temp.path(), store::Verified{named.at(name), QString::fromUtf8(bytes)}, bytes);
        EXPECT_EQ(index.title(named.at(name)), QString::fromUtf8(bytes)) << name;
    }
    void remove(const std::string &name) {
        ASSERT_TRUE(QFile::remove(path(name)));
        now.erase(name);
    }

    // A listing gives what the folder holds, and titles only for what it holds; nothing was verified
    // more often than its changes called for.
    void expectListed() {
        const QList<Asset> listed = index.history(temp.path(), verify);
        QList<Asset> revisions;
        for (const auto &[name, bytes] : now)
            if (bytes != notARevision)
                revisions.append(named.at(name));
        EXPECT_EQ(QSet<Asset>(listed.begin(), listed.end()), QSet<Asset>(revisions.begin(), revisions.end()));
        EXPECT_EQ(listed.size(), revisions.size());
        for (qsizetype i = 1; i < listed.size(); ++i)
            EXPECT_GE(listed[i - 1].revision, listed[i].revision);
        for (const auto &[name, asset] : named) {
            const auto held = now.find(name);
            const bool revision = held != now.end() && held->second != notARevision;
            EXPECT_EQ(index.title(asset), revision ? std::optional(QString::fromUtf8(held->second)) : std::nullopt)
                << name;
        }
        EXPECT_EQ(verified, expected);
    }
};

TEST_F(IndexTest, FilesAreVerifiedAgainOnlyWhenTheyChangeOrComeBack) {
    save(newName(), "saved before any listing");
    for (int i = 0; i < 400; ++i)
        arrive(i % 10 == 0 ? notARevision : "first " + QByteArray::number(i));
    expectListed();

    std::vector<std::string> left;
    for (int round = 0; round < 40; ++round) {
        SCOPED_TRACE(round);
        const QByteArray mark = " in round " + QByteArray::number(round);
        std::vector<std::string> names;
        for (const auto &[name, bytes] : now)
            names.push_back(name);
        // Spread over the order of the names, so that the walk finds gaps and newcomers everywhere.
        for (std::size_t i = std::size_t(round) % 11; i < names.size(); i += 53) {
            remove(names[i]);
            left.push_back(names[i]);
        }
        // Either may be a name just removed: it is then back before the index noticed it left.
        const std::size_t rewritten = std::size_t(round * 31) % names.size();
        rewrite(names[rewritten], "rewritten" + mark);
        save(names[(rewritten + 1 + std::size_t(round)) % names.size()], "saved over" + mark);
        for (int i = 0; i < 9; ++i)
            arrive(i == 4 ? notARevision : "arrived" + mark);
        save(newName(), "saved" + mark);
        // A name that left comes back: a new entry, verified again.
        for (int i = 0; i < 2 && left.size() > 10; ++i) {
            const std::string back = left[std::size_t(round * 7 + i) % (left.size() - 10)];
            if (now.count(back) == 0)
                rewrite(back, "back" + mark);
        }
        expectListed();
        // Nothing changed since: nothing is read to content again.
        expectListed();
    }
}

// The index file as history() writes it, and any part of it: only the whole file spares a file its
// verification, and a part of it is never half trusted.
TEST_F(IndexTest, AnIndexFileCutAnywhereIsNotUsed) {
    const store::IndexSeal seal{crypto::Secret(random(crypto::keyBytes)), "this folder's index"};
    for (int i = 0; i < 6; ++i)
        arrive(i == 3 ? notARevision : "title " + QByteArray::number(i));
    // Settled, so that the index file lists them.
    std::this_thread::sleep_for(std::chrono::milliseconds(3300));
    const QString file = path(std::string(store::indexName));
    QList<Asset> full;
    {
        store::Index first(seal);
        full = first.history(temp.path(), verify);
        EXPECT_EQ(first.verifications(), 6u);
    }
    const std::optional<QByteArray> plain = crypto::open(seal.key.bytes(), readBytes(file), seal.context);
    ASSERT_TRUE(plain);
    {
        store::Index next(seal);
        EXPECT_EQ(next.history(temp.path(), verify), full);
        EXPECT_EQ(next.verifications(), 0u);
    }
    for (qsizetype size = 0; size <= plain->size() + 1; ++size) {
        if (size == plain->size())
            continue;
        SCOPED_TRACE(size);
        const QByteArray part = size < plain->size() ? plain->left(size) : *plain + '\0';
        writeBytes(file, crypto::seal(seal.key.bytes(), part, seal.context));
        store::Index next(seal);
        EXPECT_EQ(next.history(temp.path(), verify), full);
        EXPECT_EQ(next.verifications(), 6u);
        for (const Asset &asset : full)
            EXPECT_EQ(next.title(asset), QString::fromUtf8(now.at(store::sealedName(asset).toStdString())));
    }
}

} // namespace
