// SPDX-License-Identifier: GPL-3.0-or-later
// The libsecret key store against the throw-away keyring of the test session bus, and against buses
// where no usable Secret Service is.

#include "Child.h"
#include "Print.h"

#include "support/PrivateBus.h"

#include "platform/KeyStoreSecret.h"

#include <QDir>
#include <QUuid>

#include <gtest/gtest.h>
#include <libsecret/secret.h>

using namespace Qt::Literals::StringLiterals;
using tl::KeyStoreSecret;
using tl::KeyStoreStatus;

namespace {

const QString service = u"com.tessaloom.test.v1"_s;

// Only ever a keyring of a temporary HOME: never the key store of the person running the tests.
class KeyStoreSecretTest : public ::testing::Test {
protected:
    void SetUp() override {
        const QString home = QDir::homePath();
        if (!home.startsWith(QDir::tempPath() + u'/') && !home.startsWith(u"/tmp/"_s))
            GTEST_SKIP() << "HOME is not a temporary folder; run under scripts/test's private keyring";
        if (store.probe(service, fresh()) != KeyStoreStatus::notFound)
            GTEST_SKIP() << "no unlocked Secret Service on this session bus";
    }
    void TearDown() override {
        for (const QString &account : accounts)
            store.remove(service, account);
    }
    // Tests run in parallel against one keyring: every account is new.
    QString fresh() {
        accounts.append(QUuid::createUuid().toString(QUuid::WithoutBraces));
        return accounts.constLast();
    }

    KeyStoreSecret store;
    QStringList accounts;
};

TEST_F(KeyStoreSecretTest, AddsOnceAndNeverReplaces) {
    const QString account = fresh();
    EXPECT_EQ(store.add(service, account, "first"_ba, true), KeyStoreStatus::ok);
    EXPECT_EQ(store.add(service, account, "second"_ba, true), KeyStoreStatus::duplicate);
    const auto read = store.read(service, account);
    EXPECT_EQ(read.status, KeyStoreStatus::ok);
    EXPECT_EQ(read.data, "first"_ba);
}

TEST_F(KeyStoreSecretTest, TellsMissingFromStoredWithoutReading) {
    const QString stored = fresh();
    const QString missing = fresh();
    ASSERT_EQ(store.add(service, stored, "value"_ba, false), KeyStoreStatus::ok);
    EXPECT_EQ(store.probe(service, stored), KeyStoreStatus::ok);
    EXPECT_EQ(store.probe(service, missing), KeyStoreStatus::notFound);
    const auto read = store.read(service, missing);
    EXPECT_EQ(read.status, KeyStoreStatus::notFound);
    EXPECT_TRUE(read.data.isEmpty());
    // The same account name under another service is another item.
    EXPECT_EQ(store.probe(u"com.tessaloom.other.v1"_s, stored), KeyStoreStatus::notFound);
}

TEST_F(KeyStoreSecretTest, UpdatesOnlyAnExistingItem) {
    const QString account = fresh();
    EXPECT_EQ(store.update(service, account, "nothing there"_ba), KeyStoreStatus::notFound);
    EXPECT_EQ(store.probe(service, account), KeyStoreStatus::notFound);
    ASSERT_EQ(store.add(service, account, "old"_ba, false), KeyStoreStatus::ok);
    EXPECT_EQ(store.update(service, account, "new"_ba), KeyStoreStatus::ok);
    EXPECT_EQ(store.read(service, account).data, "new"_ba);
}

TEST_F(KeyStoreSecretTest, RemovesAndThenReportsMissing) {
    const QString account = fresh();
    EXPECT_EQ(store.remove(service, account), KeyStoreStatus::notFound);
    ASSERT_EQ(store.add(service, account, "value"_ba, false), KeyStoreStatus::ok);
    EXPECT_EQ(store.remove(service, account), KeyStoreStatus::ok);
    EXPECT_EQ(store.probe(service, account), KeyStoreStatus::notFound);
    EXPECT_EQ(store.add(service, account, "again"_ba, false), KeyStoreStatus::ok);
}

TEST_F(KeyStoreSecretTest, KeepsEveryByteOfBinaryAndTextValues) {
    QByteArray everyByte;
    for (int value = 0; value < 256; ++value)
        everyByte.append(char(value));
    const QByteArray values[] = {
        QByteArray(32, '\0'),                                  // a recovery key may hold zero bytes
        everyByte,                                             // and any other byte
        u"{\"device\":\"ab\",\"session\":\"ü’…\"}"_s.toUtf8(), // the remembered login's UTF-8 JSON
    };
    for (const QByteArray &value : values) {
        const QString account = fresh();
        ASSERT_EQ(store.add(service, account, value, true), KeyStoreStatus::ok);
        const auto read = store.read(service, account);
        EXPECT_EQ(read.status, KeyStoreStatus::ok);
        EXPECT_EQ(read.data, value);
        ASSERT_EQ(store.update(service, account, value + value), KeyStoreStatus::ok);
        EXPECT_EQ(store.read(service, account).data, value + value);
    }
}

// Writes to the keyring straight through libsecret, as another process whose add races this one's: it
// creates without the replace flag, so the service keeps one more item for the same attributes.
class KeyStoreSecretRaceTest : public KeyStoreSecretTest {
protected:
    void SetUp() override {
        KeyStoreSecretTest::SetUp();
        if (IsSkipped())
            return;
        connection = secret_service_get_sync(SECRET_SERVICE_NONE, nullptr, nullptr);
        ASSERT_NE(connection, nullptr);
        collection = secret_collection_for_alias_sync(connection, SECRET_COLLECTION_DEFAULT, SECRET_COLLECTION_NONE,
                                                      nullptr, nullptr);
        ASSERT_NE(collection, nullptr);
    }
    void TearDown() override {
        KeyStoreSecretTest::TearDown();
        g_clear_object(&collection);
        g_clear_object(&connection);
    }

    static GHashTable *attributes(const QString &account) {
        GHashTable *table = g_hash_table_new_full(g_str_hash, g_str_equal, g_free, g_free);
        g_hash_table_insert(table, g_strdup("service"), g_strdup(service.toUtf8().constData()));
        g_hash_table_insert(table, g_strdup("account"), g_strdup(account.toUtf8().constData()));
        return table;
    }
    // The new item's object path; empty when it could not be created.
    QString createDirectly(const QString &account, const QByteArray &data) {
        GHashTable *table = attributes(account);
        SecretValue *value = secret_value_new(data.constData(), data.size(), "application/octet-stream");
        SecretItem *item = secret_item_create_sync(collection, nullptr, table, "racing adder", value,
                                                   SECRET_ITEM_CREATE_NONE, nullptr, nullptr);
        secret_value_unref(value);
        g_hash_table_unref(table);
        if (!item)
            return {};
        const QString path = QString::fromUtf8(g_dbus_proxy_get_object_path(G_DBUS_PROXY(item)));
        g_object_unref(item);
        return path;
    }
    int itemCount(const QString &account) {
        GHashTable *table = attributes(account);
        GList *found = secret_service_search_sync(connection, nullptr, table, SECRET_SEARCH_ALL, nullptr, nullptr);
        g_hash_table_unref(table);
        const int count = static_cast<int>(g_list_length(found));
        g_list_free_full(found, g_object_unref);
        return count;
    }

    SecretService *connection = nullptr;
    SecretCollection *collection = nullptr;
};

// The service lists matching items in no particular order: with several of them, the first one added is
// still the one that reads and probes.
TEST_F(KeyStoreSecretRaceTest, ReadsTheFirstOfItemsLeftByRacingAdders) {
    const QString account = fresh();
    ASSERT_EQ(store.add(service, account, "first"_ba, true), KeyStoreStatus::ok);
    const QByteArray later[] = {"second"_ba, "third"_ba, "fourth"_ba, "fifth"_ba, "sixth"_ba};
    for (const QByteArray &value : later)
        ASSERT_FALSE(createDirectly(account, value).isEmpty());
    ASSERT_EQ(itemCount(account), 1 + int(std::size(later)));
    const auto read = store.read(service, account);
    EXPECT_EQ(read.status, KeyStoreStatus::ok);
    EXPECT_EQ(read.data, "first"_ba);
    EXPECT_EQ(store.probe(service, account), KeyStoreStatus::ok);
}

// Two adders both created their item; whichever settles first, the first item stands and the other
// adder is told duplicate and takes its item away again.
TEST_F(KeyStoreSecretRaceTest, RacingAddersSettleOnTheFirstItem) {
    const struct {
        const char *name;
        bool firstSettlesFirst;
    } cases[] = {{"first adder settles first", true}, {"second adder settles first", false}};
    for (const auto &race : cases) {
        SCOPED_TRACE(race.name);
        const QString account = fresh();
        const QString first = createDirectly(account, "first"_ba);
        const QString second = createDirectly(account, "second"_ba);
        ASSERT_FALSE(first.isEmpty());
        ASSERT_FALSE(second.isEmpty());
        if (race.firstSettlesFirst) {
            EXPECT_EQ(KeyStoreSecret::settleAdded(service, account, first), KeyStoreStatus::ok);
            EXPECT_EQ(KeyStoreSecret::settleAdded(service, account, second), KeyStoreStatus::duplicate);
        } else {
            EXPECT_EQ(KeyStoreSecret::settleAdded(service, account, second), KeyStoreStatus::duplicate);
            EXPECT_EQ(KeyStoreSecret::settleAdded(service, account, first), KeyStoreStatus::ok);
        }
        EXPECT_EQ(itemCount(account), 1);
        EXPECT_EQ(store.read(service, account).data, "first"_ba);
    }
}

TEST(KeyStoreSecretLabel, NamesTheItemsReadably) {
    EXPECT_EQ(KeyStoreSecret::label(u"com.tessaloom.vault.v1"_s), u"Tessaloom project key"_s);
    EXPECT_EQ(KeyStoreSecret::label(u"com.tessaloom.login.v1"_s), u"Tessaloom sign-in"_s);
}

// Without a Secret Service every operation is unavailable, never notFound, and nothing waits for a
// prompt: no bus at all, and a bus on which nobody provides the service.
TEST(KeyStoreSecretUnreachable, EveryOperationIsUnavailable) {
    const QString expected =
        u"add=unavailable update=unavailable read=unavailable probe=unavailable remove=unavailable"_s;
    tl::test::PrivateBus bus;
    ASSERT_TRUE(bus.running());

    QProcessEnvironment noBus = bus.childEnvironment();
    noBus.insert(u"DBUS_SESSION_BUS_ADDRESS"_s, u"unix:path="_s + bus.directory() + u"/no-such-socket"_s);
    const auto withoutBus = tl::test::startChild(u"unreachable"_s, noBus);
    ASSERT_TRUE(withoutBus.finished);
    EXPECT_EQ(withoutBus.output, expected);

    const auto withoutService = tl::test::startChild(u"unreachable"_s, bus.childEnvironment());
    ASSERT_TRUE(withoutService.finished);
    EXPECT_EQ(withoutService.output, expected);
}

// A locked keyring holds items that cannot be read now: neither they nor absent ones look missing,
// and nothing is written into it.
TEST(KeyStoreSecretLocked, EveryOperationIsUnavailable) {
    tl::test::PrivateBus bus;
    ASSERT_TRUE(bus.running());
    if (!bus.startKeyring())
        GTEST_SKIP() << "gnome-keyring-daemon could not be started";
    const auto result = tl::test::startChild(u"locked"_s, bus.childEnvironment());
    ASSERT_TRUE(result.finished);
    EXPECT_EQ(result.output, u"ready=notFound added=ok stored=unavailable missing=unavailable read=unavailable "
                             u"add=unavailable update=unavailable remove=unavailable"_s);
}

} // namespace
